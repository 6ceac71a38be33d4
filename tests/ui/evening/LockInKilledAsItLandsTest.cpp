#include "RitualSteps.h"
#include "platform/DefaultsStore.h"
#include "state/MirnArch.h"
#include "support/KilledChild.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/evening/EveningRitual.h"
#include "ui/evening/EveningSelectionView.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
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

// The child's evening: Wednesday evening over a home of its own files; the person opens the ritual and
// goes to the evening. `watch` is connected to every preference set from then on; then the person
// locks tomorrow in, and the child goes on as the app would until it is killed.
template<typename Watch>
[[noreturn]] void lockInUntilKilled(Watch watch)
{
    MainWindowHarness h(killedLockInEvening(qEnvironmentVariable("MIRN_LOCKIN_DEFAULTS"), qEnvironmentVariable("MIRN_LOCKIN_CALENDARS")));
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    for (const char* title : {"Write report", "Review notes", "Call the bank", "Plan the trip", "Tidy the inbox", "Draft the talk",
                              "Read the paper", "Fix the bike", "Order paint"})
        h.addTask(work, QString::fromLatin1(title));
    h.state->fetchUnifiedTasks();
    showAndSettle(h);
    const Date tomorrow = h.calendar().startOfDay(h.state->startOfTomorrow());
    EveningSelectionView* view = test::openRitualFromSchedule(h);
    if (!view)
        std::_Exit(4);
    h.step(1.0);
    h.settleUntil([&] { return !view->ritual().isShaping(); });
    if (!test::goToTheEveningAndKeepItOpen(h))
        std::_Exit(5);
    h.settleUntil([&] { return !view->ritual().isShaping(); });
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

}  // namespace
}  // namespace mirn
