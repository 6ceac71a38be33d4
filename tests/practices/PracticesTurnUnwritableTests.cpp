// The practices' file turning unwritable while the program runs (made immutable, a disk gone read-only)
// refuses the writes and says why; nothing of it ends the process, its quit least of all.
#include "practices/PracticeStoreFixture.h"
#include "support/ImmutableFiles.h"
#include "support/UnwritableStoreFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace mirn::test {
namespace {

// The practices' folder of a session, found again by the process the session runs in.
struct SessionHome {
    explicit SessionHome(const QString& root) : files(root), databasePath(root + QStringLiteral("/Mirn/habits.sqlite")) {}
    FolderFileManager files;
    platform::ManualClock clock{platform::Date(788'918'400.0)};  // 2026-01-01 00:00 UTC
    QString databasePath;

    std::unique_ptr<HabitStore> open() { return std::make_unique<HabitStore>(files, clock, true); }
};

bool holds(HabitStore& store, const QString& name)
{
    const std::optional<std::vector<Habit>> practices = store.loadAll();
    return practices && std::any_of(practices->begin(), practices->end(), [&name](const Habit& habit) { return habit.name == name; });
}

// A session whose files turn unwritable after its first save, through to its quit; the process ends with
// 0 only when the refused save was told in the person's words and what the file held still reads.
[[noreturn]] void sessionWhoseFilesTurnUnwritable(SessionHome& home)
{
    UnwritableStoreFiles::install();
    auto store = home.open();
    store->save(makePractice(QStringLiteral("Before"), home.clock.now()));
    store->setOverlooksSeen(2);
    store->waitForForestWrites();
    const UnwritableStoreFiles unwritable;
    store->save(makePractice(QStringLiteral("During"), home.clock.now()));
    const QString told = store->lastPersistenceError().value_or(QString());
    // A mark the forest writes on its own thread is refused quietly.
    store->setOverlooksSeen(3);
    const bool reads = holds(*store, QStringLiteral("Before")) && !holds(*store, QStringLiteral("During"));
    // The quit as the program's: the writer's queue, then the file let go.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    store->closeFileForExit();
    std::_Exit(told.startsWith(QStringLiteral("save: ")) && told.contains(QStringLiteral("their file")) && reads ? 0 : 1);
}

// The session runs in a process of its own, which runs its test again from the start: the folder the
// test made is found by name there.
QString sessionFolder(std::optional<QTemporaryDir>& made)
{
    const char* variable = "MIRN_UNWRITABLE_PRACTICES_FOLDER";
    if (!qEnvironmentVariableIsSet(variable))
        qputenv(variable, QFile::encodeName(made.emplace().path()));
    return qEnvironmentVariable(variable);
}

// Mirn's own practices file keeps its log in a rollback journal; one written by another SQLite program may
// be in WAL mode, whose index of the log SQLite would map from the "-shm" file.
TEST(PracticesTurnUnwritable, TheRefusalIsToldAndTheQuitCompletesWhateverTheFilesJournal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<QTemporaryDir> made;
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        SessionHome home(sessionFolder(made) + QLatin1Char('/') + QLatin1String(journal));
        QDir().mkpath(QFileInfo(home.databasePath).path());
        platform::SqliteConnection(home.databasePath, platform::SqliteConnection::OpenMode::readWriteCreate)
            .execute(QStringLiteral("PRAGMA journal_mode = %1").arg(QLatin1String(journal)));
        EXPECT_EXIT(sessionWhoseFilesTurnUnwritable(home), ::testing::ExitedWithCode(0), "");

        auto next = home.open();
        EXPECT_TRUE(holds(*next, QStringLiteral("Before")));
        EXPECT_EQ(next->overlooksSeen(0), 2);
    }
}

const QStringList kFamily{QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

// The same session with the files made immutable for real, the kernel's refusal and all.
[[noreturn]] void sessionWhoseFilesAreMadeImmutable(SessionHome& home)
{
    auto store = home.open();
    store->save(makePractice(QStringLiteral("Before"), home.clock.now()));
    for (const QString& suffix : kFamily)
        setImmutable(home.databasePath + suffix, true);
    store->save(makePractice(QStringLiteral("During"), home.clock.now()));
    const QString told = store->lastPersistenceError().value_or(QString());
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    store->closeFileForExit();
    std::_Exit(told == QStringLiteral("save: their file is read-only") ? 0 : 1);
}

TEST(PracticesTurnUnwritable, FilesMadeImmutableInWalModeAreRefusedAsReadOnlyAndTheQuitCompletes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<QTemporaryDir> made;
    SessionHome home(sessionFolder(made) + QStringLiteral("/immutable"));
    QDir().mkpath(QFileInfo(home.databasePath).path());
    if (!filesCanBeMadeImmutableIn(QFileInfo(home.databasePath).path()))
        GTEST_SKIP() << "files cannot be made immutable here (needs root on a file system that has the flag)";
    platform::SqliteConnection(home.databasePath, platform::SqliteConnection::OpenMode::readWriteCreate)
        .execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    EXPECT_EXIT(sessionWhoseFilesAreMadeImmutable(home), ::testing::ExitedWithCode(0), "");
    for (const QString& suffix : kFamily)
        setImmutable(home.databasePath + suffix, false);

    EXPECT_TRUE(holds(*home.open(), QStringLiteral("Before")));
}

}  // namespace
}  // namespace mirn::test
