#include "RitualSteps.h"
#include "platform/DefaultsStore.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/UnifiedTask.h"
#include "state/EveningCommitDue.h"
#include "state/MirnArch.h"
#include "support/KilledChild.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/evening/EveningRitual.h"
#include "ui/evening/EveningSelectionView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <unistd.h>

namespace mirn {
namespace {

using platform::Date;
using test::KilledChild;
using test::MainWindowHarness;

constexpr const char* kKilledLockInZone = "Europe/Berlin";

MainWindowHarness::Setup killedLockInEvening(const QString& defaultsFile, const QString& calendars, double minutesLater = 0)
{
    MainWindowHarness::Setup setup;
    setup.zone = kKilledLockInZone;
    setup.now = test::dateIn(kKilledLockInZone, 2025, 3, 5, 20, 30) + minutesLater * 60.0;
    setup.defaultsFile = defaultsFile;
    setup.calendarsFolder = calendars;
    return setup;
}

// The window shown and its first plan settled.
void showAndSettle(MainWindowHarness& h)
{
    h.show();
    h.step(0.05);
    h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
    h.step(2.0);
}

QByteArray sealedTaskList(const std::set<QString>& ids)
{
    QStringList list(ids.begin(), ids.end());
    return list.join(QLatin1Char(' ')).toUtf8();
}

// "Add a task" in the work beat, and the first task it offers.
bool addTheFirstCandidateByHand(MainWindowHarness& h, const EveningSelectionView& view)
{
    auto* add = h.find<QAbstractButton>(QStringLiteral("ritualAddTask"));
    const std::vector<UnifiedTask> offered = view.ritual().addCandidates(1);
    if (!add || offered.empty())
        return false;
    MainWindowHarness::click(*add);
    h.step(0.5);
    auto* first = h.find<QAbstractButton>(QStringLiteral("ritualAddCandidate:") + offered.front().id());
    if (!first)
        return false;
    MainWindowHarness::click(*first);
    h.step(0.5);
    return h.state->tasksAddedByHandForTomorrow.contains(offered.front().id());
}

// The child's evening: Wednesday evening over a home of its own files; the person opens the ritual and
// goes to the evening. The child exits when a step is not there.
EveningSelectionView& openTheEvening(MainWindowHarness& h, bool addOneByHand = false)
{
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    for (const char* title : {"Write report", "Review notes", "Call the bank", "Plan the trip", "Tidy the inbox", "Draft the talk",
                              "Read the paper", "Fix the bike", "Order paint"})
        h.addTask(work, QString::fromLatin1(title));
    h.state->fetchUnifiedTasks();
    showAndSettle(h);
    EveningSelectionView* view = test::openRitualFromSchedule(h);
    if (!view)
        std::_Exit(4);
    h.step(1.0);
    h.settleUntil([&] { return !view->ritual().isShaping(); });
    if (addOneByHand && !addTheFirstCandidateByHand(h, *view))
        std::_Exit(8);
    h.settleUntil([&] { return !view->ritual().isShaping(); });
    if (!test::goToTheEveningAndKeepItOpen(h))
        std::_Exit(5);
    h.settleUntil([&] { return !view->ritual().isShaping(); });
    return *view;
}

MainWindowHarness::Setup childsEvening()
{
    return killedLockInEvening(qEnvironmentVariable("MIRN_LOCKIN_DEFAULTS"), qEnvironmentVariable("MIRN_LOCKIN_CALENDARS"));
}

// `watch` is connected to every preference set from the evening on; then the person locks tomorrow in,
// and the child goes on as the app would until it is killed.
template<typename Watch>
[[noreturn]] void lockInUntilKilled(Watch watch)
{
    MainWindowHarness h(childsEvening());
    openTheEvening(h);
    const Date tomorrow = h.calendar().startOfDay(h.state->startOfTomorrow());
    QObject::connect(&h.defaults, &platform::DefaultsStore::valueChanged,
                     [&h, tomorrow, watch](const QString& key) { watch(h, tomorrow, key); });
    if (!test::lockInTomorrow(h))
        std::_Exit(6);
    for (;;)
        h.step(0.05);
}

// Says which tasks tomorrow was sealed with, in the turn after the commit has sealed it: once every
// change of the commit has returned.
void reportTheSealAfterTheCommit(MainWindowHarness& h, Date tomorrow, const QString& key)
{
    static bool told = false;
    if (told || key != QString::fromLatin1(MirnArch::sealedSchedulesKey) || !h.state->sealedSchedules.contains(tomorrow))
        return;
    told = true;
    QMetaObject::invokeMethod(
        qApp, [&h, tomorrow] { KilledChild::report("sealed " + sealedTaskList(h.state->sealedTaskIDs(tomorrow))); },
        Qt::QueuedConnection);
}

// Killed the moment the evening's lock-in has landed in the preferences, the next launch finds tomorrow
// sealed with the tasks the commit sealed.
TEST(LockInKilledAsItLandsTest, TomorrowIsSealedAtTheRelaunch)
{
    if (KilledChild::role())
        lockInUntilKilled(reportTheSealAfterTheCommit);

    QTemporaryDir home;
    const QString defaults = home.filePath(QStringLiteral("config/co.quorix.Mirn.json"));
    const QString calendars = home.filePath(QStringLiteral("Calendars"));
    ASSERT_TRUE(QDir().mkpath(calendars));
    KilledChild child(QStringLiteral("lock-in"),
                      {{"MIRN_LOCKIN_DEFAULTS", defaults.toStdString()}, {"MIRN_LOCKIN_CALENDARS", calendars.toStdString()}});
    ASSERT_TRUE(child.started());
    const std::optional<QByteArray> sealed = child.nextLine(std::chrono::seconds(120));
    child.kill();
    ASSERT_TRUE(sealed && sealed->startsWith("sealed ")) << "the child never sealed tomorrow";
    const QByteArray committed = sealed->mid(7);
    ASSERT_FALSE(committed.isEmpty());

    MainWindowHarness h(killedLockInEvening(defaults, calendars, 1.0));
    showAndSettle(h);
    const Date tomorrow = h.calendar().startOfDay(h.state->startOfTomorrow());
    EXPECT_TRUE(h.state->sealedSchedules.contains(tomorrow)) << "tomorrow is not sealed";
    EXPECT_EQ(sealedTaskList(h.state->sealedTaskIDs(tomorrow)).toStdString(), committed.toStdString());
    const std::optional<Date> locked = h.state->explicitlyLockedPlanDay();
    EXPECT_TRUE(locked && h.calendar().isSameDay(*locked, tomorrow)) << "the ritual no longer says tomorrow is locked";
}

// A process killed in the middle of the commit, after any one of the preference sets it makes (the
// sealed days, their zone and stamp, the locks of the day's tasks), relaunches with the whole commit or
// none of it: tomorrow sealed with its zone and every sealed task locked to it, or tomorrow neither sealed
// nor holding a lock.
TEST(LockInKilledAsItLandsTest, ACommitKilledBetweenItsSetsIsWholeOrAbsentAtTheRelaunch)
{
    if (KilledChild::role()) {
        // From the seal in memory on, every set counts; the process dies after the chosen one has returned.
        lockInUntilKilled([](MainWindowHarness& h, Date tomorrow, const QString& key) {
            static int counted = 0;
            reportTheSealAfterTheCommit(h, tomorrow, key);
            if (!h.state->sealedSchedules.contains(tomorrow) || ++counted != qEnvironmentVariableIntValue("MIRN_LOCKIN_KILL_AT"))
                return;
            KilledChild::report("killed after " + key.toUtf8());
            ::kill(::getpid(), SIGKILL);
        });
    }

    std::random_device entropy;
    const unsigned seed = entropy();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    for (const int killAt : {1, std::uniform_int_distribution<int>(2, 5)(random)}) {
        SCOPED_TRACE(testing::Message() << "killed after set " << killAt << " of the commit");
        QTemporaryDir home;
        const QString defaults = home.filePath(QStringLiteral("config/co.quorix.Mirn.json"));
        const QString calendars = home.filePath(QStringLiteral("Calendars"));
        ASSERT_TRUE(QDir().mkpath(calendars));
        KilledChild child(QStringLiteral("lock-in-cut"), {{"MIRN_LOCKIN_DEFAULTS", defaults.toStdString()},
                                                          {"MIRN_LOCKIN_CALENDARS", calendars.toStdString()},
                                                          {"MIRN_LOCKIN_KILL_AT", std::to_string(killAt)}});
        ASSERT_TRUE(child.started());
        const std::optional<QByteArray> said = child.nextLine(std::chrono::seconds(120));
        child.kill();
        ASSERT_TRUE(said) << "the child never reached the commit";
        SCOPED_TRACE(said->toStdString());

        MainWindowHarness h(killedLockInEvening(defaults, calendars, 1.0));
        showAndSettle(h);
        const Date tomorrow = h.calendar().startOfDay(h.state->startOfTomorrow());
        const std::set<QString> locked = h.state->lockedIDs(tomorrow);
        if (!h.state->sealedSchedules.contains(tomorrow)) {
            EXPECT_TRUE(locked.empty()) << "tomorrow is not sealed, yet " << locked.size() << " tasks are locked to it";
            continue;
        }
        const std::set<QString> sealed = h.state->sealedTaskIDs(tomorrow);
        EXPECT_FALSE(sealed.empty());
        EXPECT_EQ(sealedTaskList(locked).toStdString(), sealedTaskList(sealed).toStdString()) << "the sealed tasks and their locks";
        EXPECT_EQ(h.defaults.string(QString::fromLatin1(MirnArch::sealedSchedulesZoneKey)), QString::fromLatin1(kKilledLockInZone));
        EXPECT_TRUE(h.defaults.data(QString::fromLatin1(MirnArch::sealedSchedulesWriterKey)));
        if (said->startsWith("sealed ")) {
            EXPECT_EQ(sealedTaskList(sealed).toStdString(), said->mid(7).toStdString());
        }
    }
}

// How the child's evening ends before it is killed: "Lock in" in the evening beat, or the ritual closed
// (its own commit follows 0.6 s later); `byHand` adds a task to tomorrow by hand first.
struct Ending {
    const char* action;
    bool byHand;
    double killFrom;
    double killTo;
    const char* wordsAtTheRelaunch;
};

// The person ends the evening as `MIRN_LOCKIN_ACTION` says and the process is killed
// `MIRN_LOCKIN_KILL_AFTER` seconds later, before the commit: the child says what was chosen and what the
// ritual said, then dies.
[[noreturn]] void endTheEveningAndDieBeforeTheCommit()
{
    MainWindowHarness h(childsEvening());
    const QString action = qEnvironmentVariable("MIRN_LOCKIN_ACTION");
    EveningSelectionView& view = openTheEvening(h, qEnvironmentVariableIntValue("MIRN_LOCKIN_BY_HAND") != 0);
    std::set<QString> chosen;
    std::set_difference(h.state->lockedInForTomorrow().begin(), h.state->lockedInForTomorrow().end(),
                        h.state->setAsideForTomorrow().begin(), h.state->setAsideForTomorrow().end(),
                        std::inserter(chosen, chosen.end()));
    QByteArray said = "closed";
    if (action == QStringLiteral("lock in")) {
        auto* lockIn = h.find<QAbstractButton>(QStringLiteral("ritualLockIn"));
        if (!lockIn)
            std::_Exit(6);
        MainWindowHarness::click(*lockIn);
        said = view.ritual().lockInStatusText().toUtf8();
    } else {
        h.clickTab(QStringLiteral("Tasks"));
        if (h.find<EveningSelectionView>())
            std::_Exit(6);
    }
    if (const double later = qEnvironmentVariable("MIRN_LOCKIN_KILL_AFTER").toDouble(); later > 0)
        h.step(later);
    if (h.state->sealedSchedules.contains(h.calendar().startOfDay(h.state->startOfTomorrow())))
        KilledChild::report("sealed before the kill");
    KilledChild::report("chose " + sealedTaskList(chosen));
    KilledChild::report("said " + said);
    ::kill(::getpid(), SIGKILL);
    std::_Exit(7);
}

// Killed between the end of the evening ("Lock in", or the ritual closed) and the commit it asks for, the
// next launch finishes the commit: tomorrow sealed with what was chosen, each of its tasks locked to it,
// the plan showing it, and the ritual's words true ("Locked" only after "Lock in").
TEST(LockInKilledAsItLandsTest, AnEveningKilledBeforeItsCommitIsSealedAtTheRelaunch)
{
    if (KilledChild::role())
        endTheEveningAndDieBeforeTheCommit();

    std::random_device entropy;
    const unsigned seed = entropy();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const Ending endings[] = {
        {"lock in", false, 0.0, 0.0, "Locked. You can still change it."},
        {"lock in", true, 0.1, 0.9, "Locked. You can still change it."},
        {"close", false, 0.05, 0.55, "Tomorrow is ready."},
    };
    for (const Ending& ending : endings) {
        const double killAfter = std::uniform_real_distribution<double>(ending.killFrom, ending.killTo)(random);
        SCOPED_TRACE(testing::Message() << ending.action << (ending.byHand ? " with a task added by hand" : "") << ", killed "
                                        << killAfter << " s later");
        QTemporaryDir home;
        const QString defaults = home.filePath(QStringLiteral("config/co.quorix.Mirn.json"));
        const QString calendars = home.filePath(QStringLiteral("Calendars"));
        ASSERT_TRUE(QDir().mkpath(calendars));
        KilledChild child(QStringLiteral("evening-before-commit"), {{"MIRN_LOCKIN_DEFAULTS", defaults.toStdString()},
                                                                    {"MIRN_LOCKIN_CALENDARS", calendars.toStdString()},
                                                                    {"MIRN_LOCKIN_ACTION", ending.action},
                                                                    {"MIRN_LOCKIN_BY_HAND", ending.byHand ? "1" : "0"},
                                                                    {"MIRN_LOCKIN_KILL_AFTER", std::to_string(killAfter)}});
        ASSERT_TRUE(child.started());
        const std::optional<QByteArray> chose = child.nextLine(std::chrono::seconds(120));
        const std::optional<QByteArray> said = child.nextLine(std::chrono::seconds(10));
        child.kill();
        ASSERT_TRUE(chose && chose->startsWith("chose ")) << (chose ? chose->toStdString() : "the child never ended its evening");
        ASSERT_TRUE(said) << "the child said nothing of the ritual";
        if (QByteArrayView(ending.action) == "lock in") {
            EXPECT_EQ(said->toStdString(), std::string("said Locked. You can still change it."));
        }
        const QByteArray chosen = chose->mid(6);
        ASSERT_FALSE(chosen.isEmpty());

        MainWindowHarness h(killedLockInEvening(defaults, calendars, 1.0));
        showAndSettle(h);
        const Date tomorrow = h.calendar().startOfDay(h.state->startOfTomorrow());
        const bool sealedAtAll = h.state->sealedSchedules.contains(tomorrow);
        EXPECT_TRUE(sealedAtAll) << "the commit asked for is lost";
        if (!sealedAtAll)
            continue;
        EXPECT_EQ(sealedTaskList(h.state->sealedTaskIDs(tomorrow)).toStdString(), chosen.toStdString());
        EXPECT_EQ(sealedTaskList(h.state->lockedIDs(tomorrow)).toStdString(), chosen.toStdString()) << "the sealed tasks' locks";
        std::set<QString> shown;
        for (const ScheduledBlockRef& block : h.state->blocks(tomorrow)) {
            if (isPlainWorkBlock(*block) && !block->isCompleted)
                shown.insert(block->taskID());
        }
        EXPECT_EQ(sealedTaskList(shown).toStdString(), chosen.toStdString()) << "tomorrow as the plan shows it";
        EXPECT_FALSE(h.defaults.object(QString::fromLatin1(MirnArch::eveningCommitDueKey))) << "the commit is still due";

        EveningSelectionView* view = test::openRitualFromSchedule(h);
        ASSERT_TRUE(view);
        h.step(1.0);
        h.settleUntil([&] { return !view->ritual().isShaping(); });
        EXPECT_EQ(view->ritual().lockInStatusText().toStdString(), std::string(ending.wordsAtTheRelaunch));
        EXPECT_EQ(sealedTaskList(h.state->lockedInForTomorrow()).toStdString(), chosen.toStdString()) << "the ritual's rows";
    }
}

// A commit left due that cannot be finished as asked (its day is today now, or it does not read) is let
// go at the launch: no day is sealed or locked from it, and "Locked" is not said.
TEST(LockInKilledAsItLandsTest, ACommitLeftDueThatCannotStandIsLetGo)
{
    struct Case {
        const char* name;
        Date now;
        bool readable;
    };
    const Case cases[] = {
        {"its day is today now", test::dateIn(kKilledLockInZone, 2025, 3, 6, 0, 30), true},
        {"it does not read", test::dateIn(kKilledLockInZone, 2025, 3, 5, 20, 31), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        MainWindowHarness::Setup setup;
        setup.zone = kKilledLockInZone;
        setup.now = each.now;
        MainWindowHarness h(setup);
        const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
        const QString report = h.addTask(work, QStringLiteral("Write report"));
        h.addTask(work, QStringLiteral("Review notes"));
        const Date lockedDay = test::dateIn(kKilledLockInZone, 2025, 3, 6);
        h.state->setExplicitlyLockedPlanDay(lockedDay);
        const EveningCommitDue due{QStringLiteral("2025-03-06"), {report}, {}, false};
        h.defaults.setData(QString::fromLatin1(MirnArch::eveningCommitDueKey), each.readable ? due.encoded() : QByteArray("{\"day\": 6"));
        h.state->fetchUnifiedTasks();
        showAndSettle(h);

        EXPECT_TRUE(h.state->sealedSchedules.empty()) << "a day was sealed from it";
        EXPECT_TRUE(h.state->lockedIDs(h.state->startOfTomorrow()).empty());
        EXPECT_TRUE(h.state->lockedIDs(lockedDay).empty());
        EXPECT_FALSE(h.defaults.object(QString::fromLatin1(MirnArch::eveningCommitDueKey))) << "it is kept";
        const std::optional<Date> locked = h.state->explicitlyLockedPlanDay();
        EXPECT_FALSE(locked && h.calendar().isSameDay(*locked, h.state->startOfTomorrow())) << "tomorrow reads as locked";
    }
}

}  // namespace
}  // namespace mirn
