/*
 * Drives runLaunchSequence with its surroundings replaced by recorders, and checks what a launch
 * does, in which order, and how it ends. The fixture gathers log lines, file work and service
 * calls in one list, events, so that the order across all of them can be compared. Process exit is
 * turned into an exception that launch() catches and stores as exitStatus. Tests start from
 * services(), change the pieces they need, launch, and then compare events, alerts, the log and
 * the folder's contents. A last test checks the build description by itself.
 */
#include "FaultInjectingFileManager.h"
#include "StoreFiles.h"

#include "app/LaunchAlerts.h"
#include "app/LaunchSequence.h"
#include "app/MirnUpdaterDelegate.h"
#include "app/StoreDamageNotices.h"
#include "app/WriterStamp.h"
#include "diagnostics/CrashCaptureManager.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "platform/LostChangesNote.h"
#include "platform/ModelContainer.h"
#include "platform/Updater.h"
#include "support/TestSupport.h"

#include "support/UnsyncedDisk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mirn {
namespace {

using platform::Date;
using platform::ModelContainer;

// Thrown in place of ending the process, so an exit stops the sequence where it stands, as a real
// exit would, while the test goes on with the status.
struct LaunchEnded {
    int status;
};

// Keeps each alert instead of showing it, so no test waits for someone to answer a dialog.
class RecordingAlerts : public LaunchAlerts {
public:
    void runModal(const LaunchAlert& alert) override { shown.push_back(alert); }
    std::vector<LaunchAlert> shown;
};

// The real file system, with each step of the launch's own file work noted in the event list.
class RecordingFiles : public test::FaultInjectingFileManager {
public:
    // Holds a reference to the list, which has to outlive this object.
    explicit RecordingFiles(std::vector<QString>& events) : events_(events) {}

    // The step is noted before the base class gets the call, so a read that then fails on an
    // injected fault still appears in the events. The same holds for the two overrides below;
    // copies, moves and removals are not noted in the events, though the base class records them
    // in calls().
    QByteArray readContents(const QString& path) const override
    {
        events_.push_back(QStringLiteral("read ") + QFileInfo(path).fileName());
        return FaultInjectingFileManager::readContents(path);
    }
    void createDirectory(const QString& path) override
    {
        events_.push_back(QStringLiteral("mkdir ") + QFileInfo(path).fileName());
        FaultInjectingFileManager::createDirectory(path);
    }
    void writeAtomically(const QString& path, const QByteArray& data) override
    {
        events_.push_back(QStringLiteral("write ") + QFileInfo(path).fileName());
        FaultInjectingFileManager::writeAtomically(path, data);
    }

private:
    std::vector<QString>& events_;
};

// Whether another open of the lock file would be refused: the lock is held.
bool lockIsHeld(const QString& lockPath)
{
    // Opened without O_CREAT: a missing lock file counts as not held, and the probe does not leave
    // a file behind.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // An flock belongs to the open file, not to the process, so this second open conflicts with a
    // lock taken through another open even in the same process. LOCK_NB makes the attempt return
    // at once instead of waiting. If the probe does get the lock, closing the descriptor gives it
    // up again.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Has the signature of ladderResult, so a test can assign it directly where the contents of the
// store do not matter.
std::shared_ptr<ModelContainer> inMemoryStore(const platform::ModelSchema& schema)
{
    platform::ModelConfiguration configuration;
    configuration.isStoredInMemoryOnly = true;
    return ModelContainer::open(schema, configuration);
}

const QVariantMap kInfo{
    {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.9")},
    {QStringLiteral("CFBundleVersion"), QStringLiteral("41")},
    {QStringLiteral("MirnBuildOrdinal"), QStringLiteral("41")},
    {QStringLiteral("MirnBuildCommit"), QStringLiteral("abc123def456")},
    {QStringLiteral("MirnBuildBranch"), QStringLiteral("main")},
    {QStringLiteral("MirnBuildDirty"), QStringLiteral("1")},
};
// Built from kInfo: the branch, a middle dot, the commit, and a star because MirnBuildDirty is the
// text 1. The prefix “log ” comes from the fixture's sink.
const QString kBuildLine = QStringLiteral("log build: main \u00B7 abc123def456*");

class LaunchSequenceTest : public ::testing::Test {
protected:
    LaunchSequenceTest()
    {
        files.setApplicationSupport(folder.root());
        // Lines of other categories are left out, as they would break the exact comparisons of the
        // event list. LogCapture is there for checks on the log that do not depend on this list.
        sink = platform::Logger::addSink([this](const platform::LogEntry& entry) {
            if (entry.category == QLatin1String("App"))
                events.push_back(QStringLiteral("log ") + entry.message);
        });
        // The flag is shared by the whole process and a launch may change it, so it is set both
        // before and after each test.
        setComposeRunsEnabled(true);
    }
    ~LaunchSequenceTest() override
    {
        // The sink's lambda captures this fixture; left registered, it would write into a
        // destroyed event list at the next log line.
        platform::Logger::removeSink(sink);
        setComposeRunsEnabled(true);
    }

    // Every piece recorded; the real ladder and container opener unless a test swaps them.
    LaunchServices services()
    {
        LaunchServices s(defaults, clock, files);
        s.info = kInfo;
        s.isTestHost = false;
        s.instanceFolder = folder.path(QStringLiteral("Mirn"));
        // Pauses return at once, so steps that wait between attempts cost the tests no time.
        s.store.pause = [](platform::TimeInterval) {};
        s.store.exitProcess = [](int status) { throw LaunchEnded{status}; };
        s.store.alerts = &alerts;
        s.applyAppearance = [this](const platform::DefaultsStore&) { events.push_back(QStringLiteral("appearance")); };
        // Gives back the fixture's decision, which a test sets beforehand when the launch is to
        // stand down.
        s.claimInstance = [this] {
            events.push_back(QStringLiteral("claim"));
            return decision;
        };
        // Notes whether the launch asked for a started updater, but passes false on to the real
        // controller, whatever was asked.
        s.makeUpdater = [this](MirnUpdaterDelegate& delegate, platform::DefaultsStore& d, bool starting) {
            events.push_back(QStringLiteral("updater start=") + (starting ? QStringLiteral("yes") : QStringLiteral("no")));
            return makeUpdaterController(delegate, d, false);
        };
        s.beginCrashSession = [this](Date moment) {
            events.push_back(QStringLiteral("crash capture at ") + moment.isoText());
        };
        // s.store is copied into the lambda here, so pause, exitProcess and alerts have to be set
        // above. A change a test makes to the store member of the returned services does not reach
        // the ladder run by this lambda.
        s.openStore = [this, store = s.store](const platform::ModelSchema& schema, const std::optional<QString>& primary,
                                              const std::optional<QString>& backups, Date moment,
                                              platform::DefaultsStore& d, platform::FileManager& f) {
            events.push_back(QStringLiteral("ladder"));
            // The addresses are kept so that a test can tell the fixture's own defaults and file
            // manager from copies of them.
            ladderCall = LadderCall{primary, backups, moment, &d, &f};
            if (ladderResult)
                return ladderResult(schema);
            // With no ladderResult set, the real ladder runs on the files in the test folder.
            return MirnApp(store).openStore(schema, primary, backups, moment, d, f);
        };
        return s;
    }

    // The launch as the process runs it; an exit becomes the status.
    std::optional<LaunchedApp> launch(LaunchServices s)
    {
        try {
            return runLaunchSequence(s);
        } catch (const LaunchEnded& ended) {
            // exitStatus is written only on this path and is not cleared by a later launch, so a
            // test that launches several times has to reset it before relying on it being empty.
            exitStatus = ended.status;
            return std::nullopt;
        }
    }

    // Events up to and including the first one equal to `last`.
    std::vector<QString> eventsThrough(const QString& last) const
    {
        // If the event never occurs, the whole list comes back, and a comparison with an expected
        // list then shows everything that did happen.
        std::vector<QString> head;
        for (const QString& event : events) {
            head.push_back(event);
            if (event == last)
                break;
        }
        return head;
    }

    QString storeFolder() const { return folder.path(QStringLiteral("Mirn")); }
    QString stampPath() const { return folder.path(QStringLiteral("Mirn/default.store.writer")); }

    struct LadderCall {
        std::optional<QString> primary;
        std::optional<QString> backups;
        Date moment;
        platform::DefaultsStore* defaults;
        platform::FileManager* files;
    };

    // The quarter second makes the comparisons of the moment notice if it were cut to whole
    // seconds on its way through the launch.
    const Date launchMoment = test::dateIn("UTC", 2025, 6, 1, 8, 30, 0) + 0.25;
    // Members are built in the order they are declared and destroyed in reverse: events has to
    // precede files, which keeps a reference to it, and launchMoment has to precede the clock that
    // starts from it.
    std::vector<QString> events;
    test::StoreFolder folder;
    RecordingFiles files{events};
    platform::DefaultsStore defaults{QStringLiteral("launch-test")};
    platform::ManualClock clock{launchMoment};
    RecordingAlerts alerts;
    platform::LogCapture log;
    // Left at its default, this lets the launch go on; only the stand-down test fills it in.
    platform::InstanceDecision decision;
    // Empty until the ladder is called, which is how tests tell that a launch ended before
    // reaching it.
    std::optional<LadderCall> ladderCall;
    std::function<std::shared_ptr<ModelContainer>(const platform::ModelSchema&)> ladderResult;
    std::optional<int> exitStatus;
    int sink = 0;
};

// Uses the real ladder on an empty folder, so it also shows that a first launch creates its store
// at the expected path.
TEST_F(LaunchSequenceTest, OnDiskTheLockComesFirstAndTheStampIsRewrittenBeforeTheLadderOpensTheStore)
{
    const auto launched = launch(services());
    ASSERT_TRUE(launched);
    EXPECT_FALSE(exitStatus);

    // The claim stands before every file step, so a launch that has to stand down has written
    // nothing by then. The old stamp is read before the new one is written, because the write
    // replaces the schema version that decides whether the store may be opened.
    const std::vector<QString> expected{
        kBuildLine,
        QStringLiteral("appearance"),
        QStringLiteral("claim"),
        QStringLiteral("updater start=yes"),
        QStringLiteral("crash capture at ") + launchMoment.isoText(),
        QStringLiteral("mkdir Mirn"),
        QStringLiteral("read default.store.writer"),
        QStringLiteral("write default.store.writer"),
        QStringLiteral("ladder"),
    };
    // Compared only as far as the ladder, since the real ladder and the steps after it may add
    // events of their own.
    EXPECT_EQ(eventsThrough(QStringLiteral("ladder")), expected);

    ASSERT_TRUE(ladderCall);
    EXPECT_EQ(ladderCall->primary, folder.path(QStringLiteral("Mirn/default.store")));
    EXPECT_EQ(ladderCall->backups, folder.path(QStringLiteral("Mirn/Backups")));
    EXPECT_EQ(ladderCall->moment, launchMoment);
    EXPECT_EQ(ladderCall->defaults, &defaults);
    EXPECT_EQ(ladderCall->files, &files);

    ASSERT_TRUE(launched->sharedModelContainer);
    EXPECT_EQ(launched->sharedModelContainer->configuration().filePath, folder.path(QStringLiteral("Mirn/default.store")));
    EXPECT_TRUE(launched->updaterDelegate && launched->updaterController);
    EXPECT_FALSE(launched->isRunningTests);
    EXPECT_TRUE(composeRunsEnabled());

    // Read back from disk through the same file manager: schema version 7 and the app details that
    // kInfo describes.
    const auto stamp = StoreWriterStamp::read(stampPath(), files);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->schemaVersion, 7);
    EXPECT_EQ(stamp->app, ScheduleWriterStamp::current(kInfo));
}

TEST_F(LaunchSequenceTest, ATestHostGetsAnInMemoryStoreAndTouchesNoFile)
{
    // A stored false would turn composition off in an ordinary launch. The flag is expected to be
    // on afterwards, so a test host does not take over this preference.
    defaults.setBool(QLatin1String(kComposeRunsKey), false);
    LaunchServices s = services();
    s.isTestHost = true;
    const auto launched = launch(s);

    ASSERT_TRUE(launched);
    // The whole list is compared, which also proves what is absent: no appearance, no claim, no
    // crash capture, no file work and no ladder.
    EXPECT_EQ(events, (std::vector<QString>{kBuildLine, QStringLiteral("updater start=no"),
                                            QStringLiteral("log test host mode — lightweight init")}));
    ASSERT_TRUE(launched->sharedModelContainer);
    EXPECT_TRUE(launched->sharedModelContainer->configuration().isStoredInMemoryOnly);
    EXPECT_TRUE(launched->isRunningTests);
    EXPECT_FALSE(launched->instanceGuard);
    EXPECT_TRUE(composeRunsEnabled());
    EXPECT_TRUE(folder.list().isEmpty());
    const auto entries = log.entries();
    // The event list carries no log level, so the captured entries are searched to show that this
    // line is logged as debug.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const platform::LogEntry& entry) {
        return entry.level == platform::LogLevel::debug && entry.message == QStringLiteral("test host mode — lightweight init");
    }));
}

TEST_F(LaunchSequenceTest, ATestHostWhoseInMemoryStoreFailsEndsWithStatusOneAndNoAlert)
{
    LaunchServices s = services();
    s.isTestHost = true;
    // Replacing the opener reaches the launch here because a test host opens its in-memory store
    // without going through the ladder lambda, which holds an earlier copy of these services.
    s.store.openContainer = [](const platform::ModelSchema&, const platform::ModelConfiguration&)
        -> std::shared_ptr<ModelContainer> { throw platform::StoreError(QStringLiteral("out of memory")); };
    EXPECT_FALSE(launch(s));
    EXPECT_EQ(exitStatus, 1);
    // The reason goes to the log alone: a dialog in a test host would have nobody to close it.
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(log.contains(QStringLiteral("launch unrecoverable: in-memory container failed: out of memory")));
}

TEST_F(LaunchSequenceTest, AnInstanceThatStandsDownEndsWithStatusZeroBeforeTouchingAnything)
{
    // A decision to stand down, naming the process that already has the store and its folder.
    decision = {true, 4242, QStringLiteral("/home/a/.local/share/Mirn")};
    EXPECT_FALSE(launch(services()));
    EXPECT_EQ(exitStatus, 0);
    // The list ends at the claim: no updater is made, no crash session begins and no stamp is
    // read.
    EXPECT_EQ(events, (std::vector<QString>{kBuildLine, QStringLiteral("appearance"), QStringLiteral("claim")}));
    EXPECT_TRUE(folder.list().isEmpty());
    EXPECT_TRUE(alerts.shown.empty());
}

// Two launches on one data folder, each with the real guard: the first holds the lock from before
// its crash capture starts; the second stands down, names the first and brings it forward, and
// leaves every file as it was.
TEST_F(LaunchSequenceTest, OfTwoLaunchesOnOneFolderTheLockLetsExactlyOneOpenTheStore)
{
    const QString lockPath = storeFolder() + QStringLiteral("/instance.lock");
    CrashCaptureManager::Setup crashSetup;
    crashSetup.directory = storeFolder() + QStringLiteral("/CrashCapture");
    CrashCaptureManager crashCapture(crashSetup);
    // Optional, so that a crash session that never began differs from one that began without the
    // lock.
    std::optional<bool> lockedAtCrashCapture;

    LaunchServices first = services();
    // Clearing these two hooks makes the launch use its own instance guard and its own way of
    // opening the store in place of the fixture's recorders.
    first.claimInstance = nullptr;
    first.openStore = nullptr;
    first.beginCrashSession = [&](Date moment) {
        // The lock is probed before beginSession, so the answer describes the moment at which
        // crash capture is about to write its first file.
        lockedAtCrashCapture = lockIsHeld(lockPath);
        crashCapture.beginSession(moment);
    };
    // The result is kept in a variable because it owns the instance guard; dropping it would
    // release the lock before the second launch tries to take it.
    auto running = launch(first);
    ASSERT_TRUE(running);
    ASSERT_TRUE(running->instanceGuard);
    EXPECT_EQ(lockedAtCrashCapture, true);
    EXPECT_TRUE(QFile::exists(crashSetup.directory.value() + QStringLiteral("/session.json")));
    ASSERT_TRUE(running->sharedModelContainer);
    int activations = 0;
    // The guard is also the context object, so the connection ends with it and the lambda cannot
    // run after the guard is gone.
    QObject::connect(running->instanceGuard.get(), &platform::InstanceGuard::activationRequested,
                     running->instanceGuard.get(), [&activations] { ++activations; });

    const auto before = folder.snapshot();
    // From here on this list gets just the log lines of the second launch, through the fixture's
    // sink. Its file work goes to secondEvents, because it has a file manager of its own.
    events.clear();
    std::vector<QString> secondEvents;
    RecordingFiles secondFiles(secondEvents);
    secondFiles.setApplicationSupport(folder.root());
    // Built by hand rather than by services(), whose recorders would claim through the fixture's
    // decision instead of the real lock.
    LaunchServices second(defaults, clock, secondFiles);
    second.info = kInfo;
    second.isTestHost = false;
    second.instanceFolder = storeFolder();
    second.store.exitProcess = [](int status) { throw LaunchEnded{status}; };
    second.applyAppearance = [](const platform::DefaultsStore&) {};
    second.beginCrashSession = [&](Date) { secondEvents.push_back(QStringLiteral("crash capture")); };
    EXPECT_FALSE(launch(second));

    EXPECT_EQ(exitStatus, 0);
    // Both launches run in this one process, so the pid the second one reports for the holder of
    // the lock is the test's own.
    EXPECT_EQ(events, (std::vector<QString>{
                          kBuildLine, QStringLiteral("log second instance: standing down, pid %1 already has the store at %2")
                                          .arg(QCoreApplication::applicationPid())
                                          .arg(storeFolder())}));
    EXPECT_TRUE(secondEvents.empty());
    EXPECT_EQ(folder.snapshot(), before);
    // The request to come forward reaches the first guard through the event loop, so the count
    // stays 0 until events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
}

TEST_F(LaunchSequenceTest, OnlyAStampOfANewerSchemaRefusesTheStoreAndThenNothingIsWritten)
{
    // Build 900 is far above the 41 in kInfo, yet the schema is the same 7: a newer build by
    // itself must not refuse the store.
    const QByteArray newerBuildSameSchema =
        StoreWriterStamp{7, ScheduleWriterStamp{QStringLiteral("9.0"), QStringLiteral("900"), 900, QStringLiteral("release")}}
            .encoded();
    struct Case {
        const char* name;
        std::optional<QByteArray> stamp;
        bool refused;
    };
    // The boundary lies between 7 and 8. The text that is not JSON lacks its closing brace;
    // although it mentions schema 8 it cannot be read as a stamp, and so counts like no stamp at
    // all.
    const Case cases[] = {
        {"schema 8", StoreWriterStamp{8, ScheduleWriterStamp::current({})}.encoded(), true},
        {"schema 7", StoreWriterStamp{7, ScheduleWriterStamp::current({})}.encoded(), false},
        {"schema 6", StoreWriterStamp{6, ScheduleWriterStamp::current({})}.encoded(), false},
        {"a newer build of schema 7", newerBuildSameSchema, false},
        {"not JSON", QByteArray("{\"schemaVersion\": 8"), false},
        {"no stamp", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the stamp and folder of the one before, and the recorders below
        // are cleared for the same reason: an old exit status or ladder call would pass for this
        // case's result.
        QDir(storeFolder()).removeRecursively();
        if (c.stamp)
            test::writeBytes(stampPath(), *c.stamp);
        events.clear();
        alerts.shown.clear();
        exitStatus.reset();
        ladderCall.reset();
        ladderResult = &inMemoryStore;
        // Taken after the stamp is put in place, so that the refused case can show that the stamp
        // too is left byte for byte.
        const auto before = folder.snapshot();

        const auto launched = launch(services());
        if (c.refused) {
            EXPECT_FALSE(launched);
            EXPECT_EQ(exitStatus, 1);
            ASSERT_EQ(alerts.shown.size(), 1u);
            EXPECT_EQ(alerts.shown[0].style, LaunchAlert::Style::informational);
            EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("A newer version of Mirn saved this data."));
            EXPECT_TRUE(alerts.shown[0].informativeText.contains(storeFolder()));
            // The refusal comes before the ladder, which could otherwise open the store and
            // migrate it.
            EXPECT_FALSE(ladderCall);
            EXPECT_EQ(folder.snapshot(), before);
            EXPECT_EQ(events.back(),
                      QStringLiteral("log launch refused: store written by a newer version of Mirn; not migrating it down"));
        } else {
            EXPECT_TRUE(launched);
            EXPECT_TRUE(ladderCall);
            // Each accepted launch leaves its own stamp, replacing an older one, an unreadable one
            // and that of the newer build alike.
            EXPECT_EQ(StoreWriterStamp::read(stampPath(), files),
                      (StoreWriterStamp{7, ScheduleWriterStamp::current(kInfo)}));
        }
    }
}

TEST_F(LaunchSequenceTest, WhenTheLadderGivesNothingTheCriticalAlertEndsTheLaunch)
{
    // An empty pointer is how the ladder says that neither the store nor a backup could be opened.
    ladderResult = [](const platform::ModelSchema&) { return std::shared_ptr<ModelContainer>(); };
    EXPECT_FALSE(launch(services()));
    EXPECT_EQ(exitStatus, 1);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].style, LaunchAlert::Style::critical);
    EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("Mirn could not open its data."));
    EXPECT_TRUE(alerts.shown[0].informativeText.contains(storeFolder()));
    EXPECT_TRUE(log.contains(QStringLiteral("launch unrecoverable: primary and backup open both failed")));
    // The stamp went down before the open, as it does for a store that then proves unusable.
    EXPECT_TRUE(QFile::exists(stampPath()));
}

TEST_F(LaunchSequenceTest, AStoreOnADiskThatDoesNotSyncEndsTheLaunchWithTheAlertAndIsLeftAsItWas)
{
    test::UnsyncedDisk::install();
    // A normal launch first, so that there is a store to protect. The app it returns is dropped at
    // the end of this statement, before the snapshot is taken.
    ASSERT_TRUE(launch(services()));
    const QMap<QString, QByteArray> before = folder.snapshot();
    events.clear();
    // Syncs fail for as long as this object lives, which covers the second launch and the checks
    // after it.
    const test::UnsyncedDisk unsynced;
    EXPECT_FALSE(launch(services()));
    EXPECT_EQ(exitStatus, 1);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("Mirn could not open its data."));
    EXPECT_TRUE(log.contains(QStringLiteral("launch unrecoverable: the disk of the data folder does not sync: Input/output error")));
    // The disk is tested before the ladder, so the launch ends without trying to open the store.
    EXPECT_EQ(std::count(events.begin(), events.end(), QStringLiteral("ladder")), 0);
    EXPECT_EQ(folder.snapshot(), before);
}

TEST_F(LaunchSequenceTest, WhatEveryKeeperLostInTheLastSessionIsToldOnceInOneMessage)
{
    ASSERT_TRUE(launch(services()));
    // Empties the shared notices, so that the single message counted below can only come from the
    // next launch.
    StoreDamageNotices::shared().take();
    // The store's room took nothing, and the quit found the preferences' folder refusing writes.
    namespace Note = platform::LostChangesNote;
    // No cause, a count of 0 and no date: the form of a loss that could not be counted. It becomes
    // the first sentence of the message, which gives no number.
    ASSERT_TRUE(Note::record(storeFolder(), {Note::Keeper::store, {}, 0, {}}));
    ASSERT_TRUE(Note::record(storeFolder(), {Note::Keeper::preferences, QStringLiteral("the folder “/home/x/.config” couldn't be written"),
                                             3, launchMoment}));
    ASSERT_TRUE(launch(services()));
    const QStringList told = StoreDamageNotices::shared().take();
    // Two notes from two keepers make one message; the second part begins with “Other changes” and
    // carries the cause, the count of 3 and the date of the preferences' note.
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(told[0].startsWith(
        QStringLiteral("Some changes from your last session couldn't be saved and are lost: Mirn could not set them aside when "
                       "its data file refused them. Other changes couldn't be saved either: the folder “/home/x/.config” "
                       "couldn't be written when Mirn quit. Lost: 3 changes to your settings and saved plans, made since ")))
        << told[0].toStdString();
    // Telling the loss uses the notes up, so a further launch finds nothing left to tell.
    ASSERT_TRUE(launch(services()));
    EXPECT_TRUE(StoreDamageNotices::shared().take().isEmpty()) << "told twice";
}

TEST_F(LaunchSequenceTest, WithoutAnApplicationSupportFolderTheLadderGetsNoPlacesAndNoStampIsKept)
{
    files.setNoApplicationSupport();
    // With no paths to open, the ladder's result is supplied here, so the launch can run to its
    // end.
    ladderResult = &inMemoryStore;
    ASSERT_TRUE(launch(services()));
    ASSERT_TRUE(ladderCall);
    EXPECT_FALSE(ladderCall->primary);
    EXPECT_FALSE(ladderCall->backups);
    // Cuts out the events strictly between the start of crash capture and the ladder, the stretch
    // where a launch with a folder makes it and reads and writes the stamp. Here it has to be
    // empty.
    const std::vector<QString> fileEvents(
        std::find(events.begin(), events.end(), QStringLiteral("crash capture at ") + launchMoment.isoText()) + 1,
        std::find(events.begin(), events.end(), QStringLiteral("ladder")));
    EXPECT_TRUE(fileEvents.empty());

    // And the alert names the folder that is missing.
    alerts.shown.clear();
    ladderResult = [](const platform::ModelSchema&) { return std::shared_ptr<ModelContainer>(); };
    EXPECT_FALSE(launch(services()));
    ASSERT_EQ(alerts.shown.size(), 1u);
    // There is no real path to show, so the alert describes the usual place of the folder in
    // words.
    EXPECT_TRUE(alerts.shown[0].informativeText.contains(QStringLiteral("your Mirn data folder (~/.local/share/Mirn)")));
}

TEST_F(LaunchSequenceTest, OnlyAStoredBoolTurnsRunCompositionOff)
{
    ladderResult = &inMemoryStore;
    struct Case {
        const char* name;
        QVariant stored;
        bool expected;
    };
    // The text false and the number 0 would both become false through QVariant::toBool. They are
    // expected to leave composition on, so the launch has to look at the stored type and not just
    // convert the value.
    const Case cases[] = {
        {"missing", QVariant(), true},
        {"false", QVariant(false), false},
        {"true", QVariant(true), true},
        {"the text false", QVariant(QStringLiteral("false")), true},
        {"the number 0", QVariant(qlonglong(0)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to the opposite of what is expected, so a launch that left the flag alone would
        // fail. For the stored false it starts on and must end off; for the missing value it
        // starts off and must end on.
        setComposeRunsEnabled(!c.expected);
        defaults.set(QLatin1String(kComposeRunsKey), c.stored);
        ASSERT_TRUE(launch(services()));
        EXPECT_EQ(composeRunsEnabled(), c.expected);
    }
}

TEST(BuildDescriptionTest, NamesBranchCommitAndChanges)
{
    const QString commit = QStringLiteral("MirnBuildCommit");
    const QString branch = QStringLiteral("MirnBuildBranch");
    const QString dirty = QStringLiteral("MirnBuildDirty");
    struct Case {
        QVariantMap info;
        const char* expected;
    };
    // A commit that is blank after trimming, or is not text, makes the build unstamped even when a
    // branch is named. Without a branch the line says detached. The star needs the text 1 after
    // trimming: the number 1, the text 0 and the text yes all leave it out.
    const Case cases[] = {
        {{}, "unstamped build"},
        {{{commit, QStringLiteral(" \n ")}, {branch, QStringLiteral("main")}}, "unstamped build"},
        {{{commit, 42}, {branch, QStringLiteral("main")}}, "unstamped build"},
        {{{commit, QStringLiteral("abc")}, {dirty, QStringLiteral("1")}}, "detached \u00B7 abc*"},
        {{{commit, QStringLiteral(" abc\n")}, {branch, QStringLiteral(" main ")}, {dirty, QStringLiteral(" 1 ")}},
         "main \u00B7 abc*"},
        {{{commit, QStringLiteral("abc")}, {branch, QStringLiteral("main")}, {dirty, QStringLiteral("0")}},
         "main \u00B7 abc"},
        {{{commit, QStringLiteral("abc")}, {branch, QStringLiteral("main")}, {dirty, QStringLiteral("yes")}},
         "main \u00B7 abc"},
        {{{commit, QStringLiteral("abc")}, {branch, QStringLiteral("main")}, {dirty, 1}}, "main \u00B7 abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildDescription(c.info), QString::fromUtf8(c.expected));
}

}  // namespace
}  // namespace mirn
