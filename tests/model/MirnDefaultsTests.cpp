/*
 * Checks which defaults suite a process gets and which leftover test suites are cleaned up. A test
 * host gets a suite named after its process identifier, emptied before use, while other processes
 * get the standard one. The folder, process identifier, time and process lookup come in through an
 * Environment, so most tests run on a temporary folder with made-up processes. The clean-up tests
 * fill that folder with files, call removeStaleTestSuites and then look at what is left on disk.
 */
#include "model/MirnDefaults.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>
#include <unistd.h>

using namespace mirn;
using platform::Date;
using platform::DefaultsStore;

namespace {

// A failed ASSERT leaves just this helper, not the calling test, which goes on without the file.
// The file is closed on return, so the content is on disk for the code under test.
void writeFile(const QString& path, const QByteArray& content = "{}")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// An unreadable file gives an empty array, so comparing with expected non-empty content fails
// instead of crashing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only the identifiers in running count as alive. By default there are none, not even pid itself.
MirnDefaults::Environment environmentIn(const QString& folder, qint64 pid, std::set<qint64> running = {})
{
    MirnDefaults::Environment environment;
    environment.testHost = true;
    environment.folder = folder;
    environment.pid = pid;
    environment.now = Date::now();
    // Captures the set by value because the lambda outlives this function's parameter.
    environment.processExists = [running](qint64 candidate) { return running.contains(candidate); };
    return environment;
}

}  // namespace

// The store is shared, so both calls must hand out the same object.
TEST(MirnDefaults, SharedStoreIsThisProcessesOwnTestSuite)
{
    DefaultsStore& store = MirnDefaults::store();
    EXPECT_EQ(&store, &MirnDefaults::store());
    EXPECT_EQ(store.suiteName(), QStringLiteral("co.quorix.Mirn.tests.%1").arg(::getpid()));
    EXPECT_EQ(store.filePath(), platform::Paths::defaultsFolder() + "/" + store.suiteName() + ".json");
}

TEST(MirnDefaults, TestSuiteStartsEmptyWhateverAnEarlierRunLeft)
{
    QTemporaryDir folder;
    const QString leftOver = folder.filePath("co.quorix.Mirn.tests.4213.json");
    {
        // Process identifiers get reused, so a new run can find a file under its own suite name.
        // The scope ends before makeStore so that two stores do not work on that file at once.
        DefaultsStore earlier("co.quorix.Mirn.tests.4213", leftOver);
        earlier.setBool("mirn.someFlag", true);
    }
    ASSERT_TRUE(QFile::exists(leftOver));

    auto store = MirnDefaults::makeStore(environmentIn(folder.path(), 4213));
    EXPECT_EQ(store->suiteName(), "co.quorix.Mirn.tests.4213");
    EXPECT_TRUE(store->keys().isEmpty());
    store->setInteger("mirn.count", 3);
    EXPECT_TRUE(store->saveUnsavedChanges());
    // The store is opened by path, so another suite name still reads the same file. This shows
    // that the value reached the disk.
    EXPECT_EQ(DefaultsStore("reload", leftOver).integer("mirn.count"), 3);
}

TEST(MirnDefaults, OutsideATestHostTheStandardSuiteIsUsedAndNothingRemoved)
{
    QTemporaryDir folder;
    const QString standard = folder.filePath("co.quorix.Mirn.json");
    DefaultsStore("co.quorix.Mirn", standard).setString("mirn.name", "kept");
    // Process 77 is not in the running set, so a clean-up would remove this file. It has to
    // survive because a process outside a test host must not clean up.
    writeFile(folder.filePath("co.quorix.Mirn.tests.77.json"));

    auto environment = environmentIn(folder.path(), 4213);
    environment.testHost = false;
    auto store = MirnDefaults::makeStore(environment);
    EXPECT_EQ(store->suiteName(), "co.quorix.Mirn");
    EXPECT_EQ(store->filePath(), standard);
    EXPECT_EQ(store->string("mirn.name"), "kept");
    EXPECT_TRUE(QFile::exists(folder.filePath("co.quorix.Mirn.tests.77.json")));
}

TEST(MirnDefaults, StaleTestSuitesAreRemovedByTheirRules)
{
    QTemporaryDir folder;
    const qint64 ownPid = 4213;
    const std::set<qint64> running = {ownPid, 500};
    struct Case {
        const char* fileName;
        bool removed;
    };
    // The name must match exactly: the prefix, a positive 32-bit number, then .json or
    // .json.journal- with a number. Anything else stays, even when it mentions the dead process
    // 501, such as the .corrupt copy.
    const Case cases[] = {
        {"co.quorix.Mirn.tests.4213.json", false},  // this process
        {"co.quorix.Mirn.tests.500.json", false},   // still running
        {"co.quorix.Mirn.tests.501.json", true},    // gone
        {"co.quorix.Mirn.tests.0.json", false},
        {"co.quorix.Mirn.tests.-501.json", false},
        {"co.quorix.Mirn.tests.abc.json", false},
        {"co.quorix.Mirn.tests.501x.json", false},
        {"co.quorix.Mirn.tests..json", false},
        {"co.quorix.Mirn.tests.99999999999.json", false},  // not a 32-bit process identifier
        {"co.quorix.Mirn.tests.501.plist", false},
        {"co.quorix.Mirn.tests.501.json.corrupt-20240101T000000Z", false},
        {"co.quorix.Mirn.tests.501.json.journal-3", true},  // the gone suite's journal goes with it
        {"co.quorix.Mirn.tests.502.json.journal-0", true},  // a journal alone: killed before its first write
        {"co.quorix.Mirn.tests.500.json.journal-1", false},
        {"co.quorix.Mirn.tests.503.json.journalist", false},
        {"co.quorix.Mirn.json", false},
        {"co.quorix.Mirn.testsX501.json", false},
        {"other.tests.501.json", false},
    };
    // The files share one folder and one clean-up pass, so removing a suite must leave its near
    // namesakes alone.
    for (const Case& c : cases)
        writeFile(folder.filePath(QString::fromLatin1(c.fileName)));

    const QStringList removed = MirnDefaults::removeStaleTestSuites(environmentIn(folder.path(), ownPid, running));
    // Reports suites, not files: 501 loses both its JSON file and its journal but is listed once.
    EXPECT_EQ(removed, (QStringList{"co.quorix.Mirn.tests.501", "co.quorix.Mirn.tests.502"}));
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(folder.filePath(QString::fromLatin1(c.fileName))), !c.removed) << c.fileName;
}

TEST(MirnDefaults, SuiteWithoutProcessIdentifierIsRemovedAfterAnHour)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("co.quorix.Mirn.tests.json");
    const QDateTime modified = QDateTime::currentDateTimeUtc().addDays(-1);
    struct Case {
        int minutesSinceChange;
        bool removed;
    };
    // The two values sit a minute either side of the one-hour limit.
    for (const Case c : {Case{59, false}, Case{61, true}}) {
        writeFile(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Must come after the write, which would set the modification time to the present.
        // setFileTime also needs the file to be open.
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();

        auto environment = environmentIn(folder.path(), 4213);
        // Age is measured from the modification time to environment.now, so moving now replaces
        // waiting.
        environment.now = Date::fromQDateTime(modified) + c.minutesSinceChange * 60.0;
        MirnDefaults::removeStaleTestSuites(environment);
        EXPECT_EQ(QFile::exists(path), !c.removed) << c.minutesSinceChange;
    }
}

TEST(MirnDefaults, CleanUpNeverFollowsLinksOrEntersFolders)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath("precious.json");
    writeFile(outside, "keep me");
    // The link and the folder carry names of processes that are not running, so by name alone both
    // would be removed. Deleting through the link would destroy a file outside the defaults
    // folder.
    ASSERT_TRUE(QFile::link(outside, folder.filePath("co.quorix.Mirn.tests.501.json")));
    ASSERT_TRUE(QDir(folder.path()).mkdir("co.quorix.Mirn.tests.502.json"));

    const QStringList removed = MirnDefaults::removeStaleTestSuites(environmentIn(folder.path(), 4213));
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(readFile(outside), "keep me");
    // isSymLink looks at the link itself, whereas QFile::exists would follow it to the target.
    EXPECT_TRUE(QFileInfo(folder.filePath("co.quorix.Mirn.tests.501.json")).isSymLink());
    EXPECT_TRUE(QFileInfo(folder.filePath("co.quorix.Mirn.tests.502.json")).isDir());
}

TEST(MirnDefaults, CleanUpOfAMissingFolderDoesNothing)
{
    EXPECT_TRUE(MirnDefaults::removeStaleTestSuites(environmentIn("/nonexistent/mirn-defaults", 4213)).isEmpty());
}

TEST(MirnDefaults, ProcessExistenceBySignalZero)
{
    EXPECT_TRUE(MirnDefaults::processExists(::getpid()));
    // Process 1 always exists; without permission to signal it the answer is still yes.
    EXPECT_TRUE(MirnDefaults::processExists(1));
    // Fits in 32 bits but lies far above the identifiers Linux hands out, at most 4194304.
    EXPECT_FALSE(MirnDefaults::processExists(2147483000));
    // To kill(), 0 means the caller's process group and -1 every process it may signal. Passed on
    // unchecked, both could look like a live process.
    EXPECT_FALSE(MirnDefaults::processExists(0));
    EXPECT_FALSE(MirnDefaults::processExists(-1));
}
