// A launch whose home holds a FIFO in place of one of Mirn's own files: a FIFO is no file of Mirn's, so
// the launch takes it for a damaged one of its kind and goes on (or, for the store, ends with its alert)
// instead of waiting for ever on a writer that never comes.
#include "MirnProcess.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

struct FifoCase {
    const char* path;      // under the home
    const char* launchEnd; // the log line the launch reaches
};

QString logDayFile()
{
    return QStringLiteral("data/Mirn/Logs/mirn-%1.jsonl").arg(QDate::currentDate().toString(Qt::ISODate));
}

TEST(FifoLaunch, EachFileOfMirnsThatIsAFifoIsTakenForDamagedAndNeverWaitedOn)
{
    const std::string shown = "launch: main window shown";
    const std::string refused = "launch unrecoverable";
    const std::string logFile = logDayFile().toStdString();
    const FifoCase cases[] = {
        {"config/Mirn/co.quorix.Mirn.json", shown.c_str()},
        {"data/Mirn/default.store", refused.c_str()},
        {"data/Mirn/default.store-wal", refused.c_str()},
        {"data/Mirn/default.store.writer", shown.c_str()},
        {"data/Mirn/letterbox.json", shown.c_str()},
        {"data/Mirn/CrashCapture/breadcrumbs.json", shown.c_str()},
        {"data/Mirn/CrashCapture/session.json", shown.c_str()},
        {"data/Mirn/CrashCapture/incidents.json", shown.c_str()},
        {"data/Mirn/activity.sqlite", shown.c_str()},
        {"data/Mirn/habits.sqlite", shown.c_str()},
        {"data/Mirn/instance.lock", shown.c_str()},
        // With no store beside it, a backup that is no database ends the launch as a damaged one does.
        {"data/Mirn/Backups/default.store.20260101-000000-000Z.bak", refused.c_str()},
        {logFile.c_str(), shown.c_str()},
    };
    QTemporaryDir folder;
    const QString tree = folder.filePath(QStringLiteral("calendars"));
    mirn::test::writeLargeTree(tree, 3, 1, 2);
    const QString binary = qEnvironmentVariable("MIRN_BINARY", QStringLiteral(MIRN_BINARY_PATH));
    for (const FifoCase& fifo : cases) {
        SCOPED_TRACE(fifo.path);
        const QString relative = QString::fromUtf8(fifo.path);
        mirn::test::MirnProcess app(binary, tree, {}, {}, [&relative](const QString& home) {
            const QString path = QDir(home).filePath(relative);
            QDir().mkpath(QFileInfo(path).path());
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        });
        ASSERT_TRUE(app.started());
        // The bounded wait is the watchdog: a launch held by the FIFO never logs its end.
        EXPECT_TRUE(app.waitForLog(fifo.launchEnd, 60s)) << "the launch waited on " << fifo.path << "\n"
                                                         << app.log().substr(0, 3000);
        app.signal(SIGKILL);
    }
}

}  // namespace
