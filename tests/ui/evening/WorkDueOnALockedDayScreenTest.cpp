/*
 * Drives the main window through an evening in which tomorrow is locked and today is then sealed,
 * before a new task is typed and its blocks are read back from the state. The order carries the
 * test: both seals are asserted before the typing, because a line laid into an open day would
 * prove nothing here. Steps of the clock alternate with waits for the ritual or the state, so each
 * stage starts from finished work.
 */
#include "RitualSteps.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/KeyPresses.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/evening/EveningRitual.h"
#include "ui/evening/EveningSelectionView.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

// Shared by the window's setup and the dates built below, so that they agree on where a day
// begins.
constexpr const char* kLockedZone = "Europe/London";

// Friday evening: Saturday locked in through the ritual, then a line due on Saturday typed. The locked
// day holds what was locked; the line is laid before it, in the evening still free today.
TEST(WorkDueOnALockedDayScreenTest, ALineDueOnALockedDayIsLaidBeforeItAndNoSlipSaysItDoesNotFit)
{
    MainWindowHarness::Setup setup;
    setup.zone = kLockedZone;
    setup.now = test::dateIn(kLockedZone, 2026, 12, 25, 18, 20);
    setup.preferencesReachTheApp = true;
    MainWindowHarness h(setup);
    const platform::StoreCalendar work = h.addList(QStringLiteral("Home"));
    const Date saturday = test::dateIn(kLockedZone, 2026, 12, 26);
    std::map<QString, double> minutes;
    // The returned ids key the estimates in minutes; two tasks carry Saturday's date and two carry
    // none.
    minutes[h.addTask(work, QStringLiteral("clean the kitchen"), saturday)] = 45;
    minutes[h.addTask(work, QStringLiteral("buy the groceries"), saturday)] = 30;
    minutes[h.addTask(work, QStringLiteral("write to grandma"))] = 30;
    minutes[h.addTask(work, QStringLiteral("sort the photos"))] = 60;
    test::estimateAndPlan(h, minutes, QString(), Date());

    EveningSelectionView* view = test::openRitualFromSchedule(h);
    ASSERT_NE(view, nullptr);
    h.step(1.0);
    h.settleUntil([&] { return !view->ritual().isShaping(); });
    ASSERT_TRUE(test::goToTheEveningAndKeepItOpen(h));
    // Waited for again, so that the lock takes a finished shape rather than one still being worked
    // out.
    h.settleUntil([&] { return !view->ritual().isShaping(); });
    ASSERT_TRUE(test::lockInTomorrow(h));
    // Sealed days are looked up by their start, hence the startOfDay here and for today below.
    ASSERT_TRUE(h.state->sealedSchedules.contains(h.calendar().startOfDay(saturday)));
    // The evening goes on: a block the person did not start goes stale, and today's replan seals today.
    for (int minute = 0; minute < 20; ++minute) {
        // Twenty steps of 60 s bring the clock from about 18:20 to about 18:40.
        h.step(60.0);
        h.settleUntil([&] { return !h.state->isSettling(); });
    }
    h.state->reflowStaleToday();
    h.settleUntil([&] { return !h.state->isSettling(); });
    ASSERT_TRUE(h.state->sealedSchedules.contains(h.calendar().startOfDay(h.clock.now())));

    h.clickTab(QStringLiteral("Tasks"));
    auto* quick = h.find<TasksQuickAddLine>();
    ASSERT_NE(quick, nullptr);
    quick->field()->setFocus();
    // Typed on Friday, so "tomorrow" is the locked Saturday; "15m" is the 900 s that the sums are
    // held against.
    test::typeInto(quick->field(), QStringLiteral("renew library card tomorrow 15m"));
    h.step(0.8);
    h.step(0.6);
    test::pressKey(quick->field(), Qt::Key_Return, QStringLiteral("\r"));
    const QString card = h.state->lastCreatedTaskID.value_or(QString());
    ASSERT_FALSE(card.isEmpty());
    for (int i = 0; i < 6; ++i) {
        h.step(0.5);
        h.settleUntil([&] { return !h.state->isSettling(); });
    }

    // Its time: before Saturday, or on Saturday named as a late addition.
    const platform::Calendar current = h.calendar();
    double before = 0.0;
    double onSaturday = 0.0;
    bool named = false;
    std::ostringstream shown;
    for (const Date day : {current.startOfDay(h.clock.now()), saturday}) {
        for (const ScheduledBlockRef& block : h.state->blocks(day)) {
            if (!isPlainWorkBlock(*block))
                continue;
            // Written before the filter on the card, so a failure lists the plain work of both
            // days.
            shown << "\n  " << current.components(block->scheduledTime()).day.value_or(0) << ' '
                  << current.components(block->scheduledTime()).hour.value_or(0) << ':'
                  << current.components(block->scheduledTime()).minute.value_or(0) << ' ' << int(block->duration() / 60) << "m "
                  << block->taskTitle.value_or(block->taskID()).toStdString();
            // Durations are summed because the card may lie in several blocks.
            if (block->taskID() != card)
                continue;
            (current.isSameDay(day, saturday) ? onSaturday : before) += block->duration();
            named = named || block->explanationText.has_value();
        }
    }
    // One day must hold the whole card, less a second of tolerance: 10 minutes today and 5 on
    // Saturday give 600 s and 300 s, both under 899, and fail.
    EXPECT_TRUE(before >= 15 * 60.0 - 1.0 || (onSaturday >= 15 * 60.0 - 1.0 && named))
        << "the card's time today " << before / 60 << " min, on Saturday " << onSaturday / 60 << " min" << shown.str();
    // The week's slip says what is true: nothing is short with the evening free.
    const std::optional<PlanOverflow::WeekSurface>& slip = h.state->weekShortfallMarkSurface();
    EXPECT_FALSE(slip.has_value()) << (slip ? slip->markLine.toStdString() : std::string());
}

}  // namespace
}  // namespace mirn
