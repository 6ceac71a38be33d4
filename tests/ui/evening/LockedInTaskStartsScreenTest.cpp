/*
 * Locks in a Thursday through the composed window and checks that the task-start requests waiting
 * in the notification center match the blocks of the sealed plan. Both sides are reduced to the
 * same map, task id to ISO time text, so that one equality catches a missing, stale or extra
 * start. The scheduler is attached to the app state and the preference turned on before the
 * lock-in, then the plan is edited by a delete and a real mouse drag, and the two maps are read
 * and compared again.
 */
#include "RitualSteps.h"
#include "letters/NotificationScheduler.h"
#include "platform/UserNotificationCenter.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/schedule/DayColumn.h"
#include "ui/schedule/WeekGeometry.h"
#include "ui/schedule/WeekGridView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kStartsZone = "Europe/Berlin";

MainWindowHarness::Setup wednesdayEvening()
{
    MainWindowHarness::Setup setup;
    setup.zone = kStartsZone;
    setup.now = test::dateIn(kStartsZone, 2025, 3, 5, 20, 30);
    return setup;
}

// Task → the moment its start fires, as a readable text.
using Starts = std::map<std::string, std::string>;

// Each task's pending start on the day of `dayKey`.
Starts pendingStarts(platform::UserNotificationCenter& center, const QString& dayKey, Date now)
{
    // The trailing dot belongs to the prefix, so that what mid() leaves of
    // "mirn.task.2025-03-06.<id>" is the bare task id, the same key sealedStarts uses.
    const QString prefix = QStringLiteral("mirn.task.") + dayKey + QLatin1Char('.');
    Starts starts;
    // The map is filled by reference and returned straight after, so the center has to run this
    // callback before getPendingRequests returns.
    center.getPendingRequests([&](std::vector<platform::NotificationRequest> requests) {
        for (const platform::NotificationRequest& request : requests) {
            if (!request.identifier.startsWith(prefix))
                continue;
            // A request whose trigger gives no next date is left out, and then shows up as a
            // missing task when the maps are compared.
            if (const std::optional<Date> fires = request.trigger.nextDate(now, test::calendarIn(kStartsZone)))
                starts[request.identifier.mid(prefix.size()).toStdString()] = fires->isoText().toStdString();
        }
    });
    return starts;
}

// Each task's start in the sealed plan of `day`.
Starts sealedStarts(const MainWindowHarness& h, Date day)
{
    Starts starts;
    // at() makes a day that was never sealed fail loudly instead of reading as a day without
    // starts.
    for (const ScheduledBlockRef& block : h.state->sealedSchedules.at(h.calendar().startOfDay(day))) {
        // emplace keeps the first block met for a task, so a task laid in several pieces is
        // represented by the first piece in the day's stored order. Completed blocks are passed
        // over.
        if (isPlainWorkBlock(*block) && !block->isCompleted)
            starts.emplace(block->taskID().toStdString(), block->scheduledTime().isoText().toStdString());
    }
    return starts;
}

// Delivers one left-button event at a point in the widget's own coordinates. `buttons` is what is
// still held after the event: the left button for a press or move, none for the release. sendEvent
// returns once the widget has handled it, so the events of a drag keep their order.
void sendMouse(QWidget& widget, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Carries the task's card in the grid's `column` down by `minutes` and drops it, as a hand would.
bool dragCardDown(MainWindowHarness& h, int column, const QString& taskID, double minutes)
{
    auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
    if (!grid)
        return false;
    const std::vector<AccurateTaskLayout>& cards = grid->column(column).cards();
    const auto found =
        std::find_if(cards.begin(), cards.end(), [&](const AccurateTaskLayout& each) { return each.block->taskID() == taskID; });
    if (found == cards.end())
        return false;
    const QRectF card(found->x, found->y, found->width, found->height);  // the column lays its cards anew on a scroll
    // Brings the card to 60 below the top of the view, so that the press lands on a visible part
    // of the grid. A card nearer than that to the top of the day, say at 40, gives 0 rather than a
    // negative offset.
    grid->scroller().setContentY(std::max(0.0, card.top() - 60.0));
    grid->repaint();
    // The card's rectangle is relative to its column. The origin is added only after the scroll
    // and repaint, so that the press point fits the view as it now stands.
    const QPointF from = grid->columnOrigin(column) + card.center();
    // Time becomes distance by the height of an hour: 120 minutes is two hour heights.
    const QPointF by(0, minutes * WeekGridConfig::hourHeight / 60.0);
    sendMouse(*grid, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The pointer travels in four equal moves, at 30, 60, 90 and 120 minutes for a two-hour drag,
    // and the release comes at the last of these points.
    for (int step = 1; step <= 4; ++step)
        sendMouse(*grid, QEvent::MouseMove, from + by * (step / 4.0), Qt::LeftButton);
    sendMouse(*grid, QEvent::MouseButtonRelease, from + by, Qt::NoButton);
    MainWindowHarness::settle();
    h.step(6.0);
    h.settleUntil([&] { return !h.state->isSettling(); });
    // True means only that the gesture was played on a card that was found. Whether the block
    // moved is for the caller to check.
    return true;
}

// Wednesday evening: Thursday is locked in with three tasks and their starts armed. Then one task is
// deleted from its card and another's block is carried two hours later: the deleted task's reminder
// no longer waits to fire, the carried task's fires at its new time, the third's stays, and no other
// day is given starts.
TEST(LockedInTaskStartsScreenTest, DeletingAndDraggingOnTheLockedInDayKeepItsTaskStartsWithItsBlocks)
{
    MainWindowHarness h(wednesdayEvening());
    platform::DesktopNotificationCenter center(h.clock, [] { return test::calendarIn(kStartsZone); },
                                               [](const platform::NotificationRequest&) {},
                                               platform::NotificationAuthorizationStatus::authorized);
    NotificationScheduler::Environment environment;
    environment.clock = &h.clock;
    environment.calendar = [] { return test::calendarIn(kStartsZone); };
    environment.preferences = [&h] { return h.preferences->preferences(); };
    environment.isApplicationActive = [] { return true; };
    NotificationScheduler scheduler(center, environment);
    h.state->notificationScheduler = &scheduler;
    // Locals are destroyed in reverse order, so this clears the state's pointer before the
    // scheduler goes, with the harness still alive. It also covers a failed ASSERT, which returns
    // from the test early.
    struct Unhook {
        MirnArch& arch;
        ~Unhook() { arch.notificationScheduler = nullptr; }
    } unhook{*h.state};
    UserPreferences preferences = h.preferences->preferences();
    preferences.taskStartNotificationsEnabled = true;
    h.preferences->update(preferences);

    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString report = h.addTask(work, QStringLiteral("Write the report"));
    const QString bank = h.addTask(work, QStringLiteral("Call the bank"));
    const QString paper = h.addTask(work, QStringLiteral("Read the paper"));
    test::estimateAndPlan(h, {{report, 30}, {bank, 30}, {paper, 30}}, QString(), h.clock.now());
    ASSERT_NE(test::openRitualFromSchedule(h), nullptr);
    h.step(0.5);
    const std::set<QString> wanted{report, bank, paper};
    // toggleTomorrowByHand flips the choice, so a task the ritual already keeps for tomorrow must
    // be skipped or it would be taken out.
    for (const QString& id : wanted) {
        if (!h.state->lockedInForTomorrow().contains(id))
            h.state->toggleTomorrowByHand(id);
    }
    h.step(0.5);
    ASSERT_TRUE(test::goToTheEveningAndKeepItOpen(h));
    ASSERT_TRUE(test::lockInTomorrow(h));

    const Date thursday = h.state->startOfTomorrow();
    const QString dayKey = QStringLiteral("2025-03-06");
    const Starts locked = sealedStarts(h, thursday);
    // Three starts are required first, since two empty maps would also compare equal.
    ASSERT_EQ(locked.size(), 3u);
    ASSERT_EQ(pendingStarts(center, dayKey, h.clock.now()), locked);

    // Column 1 is Thursday, the day after today. The drag looks its card up afresh, after the
    // replan that follows the deletion.
    ASSERT_TRUE(test::deleteFromItsCard(h, 1, report));
    ASSERT_TRUE(dragCardDown(h, 1, bank, 120));

    const Starts after = sealedStarts(h, thursday);
    // These three checks prove that both edits reached the sealed plan. Without them the
    // comparison below could pass with nothing changed.
    ASSERT_FALSE(after.contains(report.toStdString()));
    ASSERT_TRUE(after.contains(bank.toStdString()));
    ASSERT_NE(after.at(bank.toStdString()), locked.at(bank.toStdString())) << "the drop did not move the block";
    EXPECT_EQ(pendingStarts(center, dayKey, h.clock.now()), after);
    // The edits arm no other day: only the lock-in or the preferences do.
    std::vector<std::string> elsewhere;
    center.getPendingRequests([&](std::vector<platform::NotificationRequest> requests) {
        for (const platform::NotificationRequest& request : requests) {
            const QString& id = request.identifier;
            // Requests of other kinds are ignored. The ids are collected rather than counted, so a
            // failure prints which ones were armed.
            if (id.startsWith(QStringLiteral("mirn.task.")) && !id.startsWith(QStringLiteral("mirn.task.") + dayKey))
                elsewhere.push_back(id.toStdString());
        }
    });
    EXPECT_EQ(elsewhere, std::vector<std::string>{});
}

}  // namespace
}  // namespace mirn
