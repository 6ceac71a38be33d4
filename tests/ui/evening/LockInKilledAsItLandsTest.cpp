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
#include <cstdlib>
#include <optional>
#include <set>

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

QByteArray sealedTaskList(const std::set<QString>& ids)
{
    QStringList list(ids.begin(), ids.end());
    return list.join(QLatin1Char(' ')).toUtf8();
}

// The child: Wednesday evening over a home of its own files; the person opens the ritual, goes to the
// evening and locks tomorrow in. The moment the commit has sealed tomorrow into the preferences it says
// which tasks it sealed, and goes on as the app would until it is killed.
[[noreturn]] void lockInUntilKilled()
{
    MainWindowHarness h(killedLockInEvening(qEnvironmentVariable("MIRN_LOCKIN_DEFAULTS"), qEnvironmentVariable("MIRN_LOCKIN_CALENDARS")));
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    for (const char* title : {"Write report", "Review notes", "Call the bank", "Plan the trip", "Tidy the inbox", "Draft the talk",
                              "Read the paper", "Fix the bike", "Order paint"})
        h.addTask(work, QString::fromLatin1(title));
    h.state->fetchUnifiedTasks();
    h.show();
    h.step(0.05);
    h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
    h.step(2.0);
    const Date tomorrow = h.calendar().startOfDay(h.state->startOfTomorrow());
    // Said in the turn after the commit has sealed tomorrow, once every change of it has returned.
    bool told = false;
    QObject::connect(&h.defaults, &platform::DefaultsStore::valueChanged, [&h, &told, tomorrow](const QString& key) {
        if (told || key != QString::fromLatin1(MirnArch::sealedSchedulesKey) || !h.state->sealedSchedules.contains(tomorrow))
            return;
        told = true;
        QMetaObject::invokeMethod(
            qApp, [&h, tomorrow] { KilledChild::report("sealed " + sealedTaskList(h.state->sealedTaskIDs(tomorrow))); },
            Qt::QueuedConnection);
    });
    EveningSelectionView* view = test::openRitualFromSchedule(h);
    if (!view)
        std::_Exit(4);
    h.step(1.0);
    h.settleUntil([&] { return !view->ritual().isShaping(); });
    if (!test::goToTheEveningAndKeepItOpen(h))
        std::_Exit(5);
    h.settleUntil([&] { return !view->ritual().isShaping(); });
    if (!test::lockInTomorrow(h))
        std::_Exit(6);
    for (;;)
        h.step(0.05);
}

// Killed the moment the evening's lock-in has landed in the preferences, the next launch finds tomorrow
// sealed with the tasks the commit sealed.
TEST(LockInKilledAsItLandsTest, TomorrowIsSealedAtTheRelaunch)
{
    if (KilledChild::role())
        lockInUntilKilled();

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
    h.show();
    h.step(0.05);
    h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
    h.step(2.0);
    const Date tomorrow = h.calendar().startOfDay(h.state->startOfTomorrow());
    EXPECT_TRUE(h.state->sealedSchedules.contains(tomorrow)) << "tomorrow is not sealed";
    EXPECT_EQ(sealedTaskList(h.state->sealedTaskIDs(tomorrow)).toStdString(), committed.toStdString());
    const std::optional<Date> locked = h.state->explicitlyLockedPlanDay();
    EXPECT_TRUE(locked && h.calendar().isSameDay(*locked, tomorrow)) << "the ritual no longer says tomorrow is locked";
}

}  // namespace
}  // namespace mirn
