/*
 * Drives one evening through the window: plan four tasks, lock tomorrow in from the ritual, drag
 * one card off the locked day, start a second harness over what the first left behind, then type a
 * new task. The day's open work is read as a set of (title, start, minutes) pieces. Titles alone
 * decide what may be on the day after the drag, and the set read at that moment becomes the exact
 * baseline for the two later comparisons. The steps depend on their order: each one works on the
 * state the previous one settled into.
 */
#include "RitualSteps.h"
#include "model/TaskMeta.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/schedule/DayColumn.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/tasks/TasksQuickAddLine.h"
#include "../tasks/QuickAddHarness.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kLockedDayZone = "Europe/Athens";

Date athensInDecember(int day, int hour, int minute = 0)
{
    return test::dateIn(kLockedDayZone, 2026, 12, day, hour, minute);
}

// One piece of a day's open work: its task, start and minutes.
using DayPiece = std::tuple<std::string, qint64, int>;

// Completed blocks and blocks that are not plain work are left out. A task split into two blocks
// gives two pieces, since their starts differ. Starts are cut to whole seconds and lengths to
// whole minutes, so 2700 s reads as 45. A task no longer listed appears under its ID, which keeps
// its piece in the comparison.
std::set<DayPiece> lockedDayWork(const MainWindowHarness& h, Date day)
{
    std::set<DayPiece> work;
    for (const ScheduledBlockRef& block : h.state->blocks(day)) {
        if (isPlainWorkBlock(*block) && !block->isCompleted) {
            const UnifiedTask* task = h.state->firstListedTask(block->taskID());
            work.emplace(task ? task->title().toStdString() : block->taskID().toStdString(),
                         static_cast<qint64>(block->scheduledTime().timeIntervalSince1970()), static_cast<int>(block->duration() / 60.0));
        }
    }
    return work;
}

// Drops times and lengths, so several pieces of one task collapse to one title and a piece that
// merely moved within the day still matches.
std::set<std::string> lockedDayTitles(const std::set<DayPiece>& work)
{
    std::set<std::string> titles;
    for (const DayPiece& piece : work)
        titles.insert(std::get<0>(piece));
    return titles;
}

// `buttons` is the state after the event: left held for the press and the moves, none for the
// release. Delivery is synchronous, so the grid has handled each event before the next is built.
void sendDragMouse(QWidget& widget, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Carries the task's card from the grid's column `from` to the same hour of column `to` and drops it.
bool dragCardAcross(MainWindowHarness& h, int from, int to, const QString& taskID)
{
    auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
    if (!grid)
        return false;
    const std::vector<AccurateTaskLayout>& cards = grid->column(from).cards();
    const auto found =
        std::find_if(cards.begin(), cards.end(), [&](const AccurateTaskLayout& each) { return each.block->taskID() == taskID; });
    if (found == cards.end())
        return false;
    // Copied out of the layout before the scroll and repaint, so nothing afterwards reads through
    // `found`.
    const QRectF card(found->x, found->y, found->width, found->height);
    // Leaves 60 px above the card: a top at 500 scrolls to 440, while a top at 40 is held at 0.
    grid->scroller().setContentY(std::max(0.0, card.top() - 60.0));
    grid->repaint();
    const QPointF start = grid->columnOrigin(from) + card.center();
    const QPointF end = grid->columnOrigin(to) + card.center();
    sendDragMouse(*grid, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Six equal moves, the last exactly on `end`; across 240 px each would be 40 px.
    for (int step = 1; step <= 6; ++step)
        sendDragMouse(*grid, QEvent::MouseMove, start + (end - start) * (step / 6.0), Qt::LeftButton);
    sendDragMouse(*grid, QEvent::MouseButtonRelease, end, Qt::NoButton);
    MainWindowHarness::settle();
    h.step(6.0);
    h.settleUntil([&] { return !h.state->isSettling(); });
    // True means only that the gesture was sent and the plan settled; whether the task left the
    // day is for the caller to check.
    return true;
}

// Friday 18 December, 20:10 in Athens: the budget review with Tom and the slides kept on Saturday in
// the ritual and locked in, beside an undated five-hour grant budget. The slides are carried from
// their card to Sunday; the app is relaunched, and a line about something else is typed. Saturday
// holds the review as it was locked, takes none of the grant, and nothing on it moves.
TEST(LockedDayHoldsItsWork, ALockedDayKeepsItsWorkStillAfterADragOffItARelaunchAndATypedLine)
{
    QTemporaryDir files;
    MainWindowHarness::Setup setup;
    setup.zone = kLockedDayZone;
    setup.now = athensInDecember(18, 20, 10);
    // `again` is copied from this setup, so both harnesses open the same model file. `files` is
    // declared before them and therefore outlives both.
    setup.modelFile = files.filePath(QStringLiteral("mirn.store"));
    auto h = std::make_unique<MainWindowHarness>(setup);
    h->state->setModelContext(&h->container->mainContext());
    const platform::StoreCalendar work = h->addList(QStringLiteral("Work"));
    const QString review = h->addTask(work, QStringLiteral("review the budget with Tom"), athensInDecember(19, 0), false);
    const QString slides = h->addTask(work, QStringLiteral("draft the slides"), athensInDecember(22, 0), false);
    const QString grant = h->addTask(work, QStringLiteral("write the grant budget"));
    const QString call = h->addTask(work, QStringLiteral("call the printer"), athensInDecember(23, 0), false);
    test::estimateAndPlan(*h, {{review, 60}, {slides, 45}, {grant, 300}, {call, 20}}, QString(), Date());

    ASSERT_NE(test::openRitualFromSchedule(*h), nullptr);
    h->step(1.0);
    // The call is a toggle, so a task already chosen for tomorrow must be skipped or it would be
    // taken out again.
    for (const QString& id : {review, slides}) {
        if (!h->state->lockedInForTomorrow().contains(id))
            h->state->toggleTomorrowByHand(id);
    }
    h->step(1.0);
    ASSERT_TRUE(test::goToTheEveningAndKeepItOpen(*h));
    ASSERT_TRUE(test::lockInTomorrow(*h));
    const Date saturday = athensInDecember(19, 0);
    const std::set<std::string> locked = lockedDayTitles(lockedDayWork(*h, saturday));
    ASSERT_TRUE(locked.contains("draft the slides")) << "the slides are not on Saturday";

    h->clickTab(QStringLiteral("Schedule"));
    h->step(0.5);
    // Column 0 is Friday, today, so this goes from Saturday to Sunday.
    ASSERT_TRUE(dragCardAcross(*h, 1, 2, slides));
    const std::set<DayPiece> afterDrag = lockedDayWork(*h, saturday);
    EXPECT_FALSE(lockedDayTitles(afterDrag).contains("draft the slides")) << "the drag did not take the slides off Saturday";
    for (const std::string& title : lockedDayTitles(afterDrag))
        EXPECT_TRUE(locked.contains(title)) << title << " was laid on the locked Saturday";

    // The relaunch finds what the run kept.
    h->state->abandonCompositions();
    QVariantMap kept;
    // The dereference relies on every listed key having a value.
    for (const QString& key : h->defaults.keys())
        kept.insert(key, *h->defaults.object(key));
    MainWindowHarness::Setup again = setup;
    // Ten minutes on but still Friday, so Saturday is still tomorrow.
    again.now = athensInDecember(18, 20, 20);
    again.storedDefaults = kept;
    again.calendarsFolder = h->store->rootPath();
    auto relaunched = std::make_unique<MainWindowHarness>(again);
    relaunched->show();
    relaunched->step(0.05);
    // Waits for a plan to exist as well as for settling to end, so the day is not read before it
    // has been laid out.
    relaunched->settleUntil([&] { return !relaunched->state->ghostBlocks().empty() && !relaunched->state->isSettling(); });
    relaunched->step(2.0);
    EXPECT_EQ(lockedDayWork(*relaunched, saturday), afterDrag) << "after the relaunch";

    relaunched->clickTab(QStringLiteral("Tasks"));
    auto* quick = relaunched->find<TasksQuickAddLine>();
    ASSERT_NE(quick, nullptr);
    quick->field()->setFocus();
    test::typeInto(quick->field(), QStringLiteral("water the plants 15m"));
    relaunched->step(0.8);
    relaunched->step(0.6);
    test::pressKey(quick->field(), Qt::Key_Return, QStringLiteral("\r"));
    // Without a created task the last comparison would prove nothing about a typed line.
    ASSERT_TRUE(relaunched->state->lastCreatedTaskID);
    // At least three seconds in six rounds, so a replan that starts after one round has settled is
    // still waited for in the next.
    for (int i = 0; i < 6; ++i) {
        relaunched->step(0.5);
        relaunched->settleUntil([&] { return !relaunched->state->isSettling(); });
    }
    EXPECT_EQ(lockedDayWork(*relaunched, saturday), afterDrag) << "after a typed line";
}

}  // namespace
}  // namespace mirn
