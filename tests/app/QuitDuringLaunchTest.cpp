// Quitting the program while a large launch is under way, at each of its phases, by the window's close
// and by SIGTERM: the process ends with status 0 and leaves every file it keeps whole.
#include "MirnProcess.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

// Every item file of the tree reads as a whole calendar, and no temporary of a write is left.
void expectTreeWhole(const QString& root)
{
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int items = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const QString name = QFileInfo(path).fileName();
        EXPECT_FALSE(name.startsWith(QLatin1String(".mirn-"))) << "a write left behind: " << path.toStdString();
        if (!name.endsWith(QLatin1String(".ics")))
            continue;
        ++items;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray text = file.readAll().trimmed();
        EXPECT_TRUE(text.startsWith("BEGIN:VCALENDAR") && text.endsWith("END:VCALENDAR")) << "half-written: " << path.toStdString();
    }
    EXPECT_GT(items, 0);
}

// The store passes SQLite's own check of its pages.
void expectStoreWhole(const QString& dataFolder)
{
    const QString path = dataFolder + QStringLiteral("/default.store");
    if (!QFile::exists(path))
        return;  // quit before the store was made
    sqlite3* store = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &store, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(store, "PRAGMA quick_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(store);
}

TEST(QuitDuringLaunch, EndsCleanlyAtEveryPhaseByTheWindowAndBySigterm)
{
    QTemporaryDir folder;
    const QString root = folder.filePath(QStringLiteral("calendars"));
    // Five lists and a calendar: the phases last long enough to be quit in.
    mirn::test::writeLargeTree(root, 2500, 5, 500);

    struct Phase {
        const char* name;
        const char* logLine;  // the quit is asked for as soon as the log says this
    };
    // In order of the launch: the window shown but not yet painted; the tree being read (the central
    // state has just started observing the store); the first plan being composed; its publication,
    // after which the sealed day is mirrored into the program's own calendar.
    const Phase phases[] = {
        {"before the first paint", "launch: main window shown"},
        {"during the read", "ek-observer: registered"},
        {"during the composition", "regen: pass composes"},
        {"during the first mirror writes", "first plan:"},
    };
    // $MIRN_BINARY runs another build.
    const QString binary = qEnvironmentVariable("MIRN_BINARY", QStringLiteral(MIRN_BINARY_PATH));
    for (const Phase& phase : phases) {
        for (const int signal : {SIGUSR1, SIGTERM}) {
            SCOPED_TRACE(std::string(phase.name) + (signal == SIGUSR1 ? ", the window closed" : ", SIGTERM"));
            mirn::test::MirnProcess app(binary, root, {{"MIRN_CLOSE_ON_SIGUSR1", "1"}});
            ASSERT_TRUE(app.started());
            ASSERT_TRUE(app.waitForLog(phase.logLine, 120s)) << app.log().substr(0, 4000);
            app.signal(signal);
            const std::optional<int> status = app.waitForExit(30s);
            ASSERT_TRUE(status) << "still running";
            EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0) << "\n"
                                            << app.log().substr(app.log().size() > 4000 ? app.log().size() - 4000 : 0);
            EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
            EXPECT_NE(app.log().find("quit: done"), std::string::npos) << "the ordinary quit";
            expectTreeWhole(root);
            expectStoreWhole(app.dataFolder());
        }
    }
}

}  // namespace
