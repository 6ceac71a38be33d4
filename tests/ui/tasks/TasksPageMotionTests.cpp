/*
 * Takes the tasks page through its animations one chosen moment at a time and checks heights,
 * offsets, levels and colours before, during and after a change. A test fills the harness's store,
 * loads it, takes hold of the shared frame clock, builds the page, acts on it through calls, mouse
 * events or the store, then steps the clock and reads what is shown. The hold must begin before
 * the page is built, because the clock's subscribers at that moment are the baseline the page has
 * to return to. Reduced motion is checked by reading the final values with no step in between.
 */
#include "TasksPageHarness.h"

#include "ui/kit/Motion.h"
#include "ui/tasks/TaskRowDetailView.h"
#include "ui/tasks/TaskRowView.h"
#include "ui/tasks/TasksEmptyPages.h"
#include "ui/kit/EmptyState.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace mirn;
using test::TasksPageHarness;

namespace {

// The frame clock stepped by hand for one test, with the desktop's reduce-motion setting pinned.
class SteppedMotion {
public:
    explicit SteppedMotion(bool reduce)
    {
        MirnMotion::setReduceMotionPreference(reduce);
        FrameClock::shared().setManual(true);
        // Counted before the test builds its page, so subscribers that were there already do not
        // make atRest() fail.
        baseline_ = FrameClock::shared().subscriberCount();
    }
    // The clock and the preference are shared by the whole process, so both are given back here. A
    // destructor does this even when a failed ASSERT leaves the test early.
    ~SteppedMotion()
    {
        FrameClock::shared().setManual(false);
        MirnMotion::setReduceMotionPreference(std::nullopt);
    }
    void advance(double seconds)
    {
        FrameClock::shared().advance(seconds);
        // Events posted during the step are delivered before the test reads any geometry or level.
        QCoreApplication::processEvents();
    }
    // Nothing of the page keeps the clock running.
    bool atRest() const { return FrameClock::shared().subscriberCount() == baseline_; }

private:
    int baseline_ = 0;
};

// A point on the row's title line in the surface's coordinates: the row's place, plus the offset
// of its band inside the row, plus 6 across and half a line down. EXPECT does not stop the
// function, so a missing row is returned from by hand, before its place is dereferenced.
QPointF titlePoint(TasksView& page, const QString& id)
{
    const TasksListSurface::RowPlace* place = page.surface()->place(id);
    EXPECT_TRUE(place) << id.toStdString();
    if (!place)
        return {};
    TaskRowView* row = page.rowView(id);
    return place->rect.topLeft() + row->bandRect(place->rect.width()).topLeft() + QPointF(6, TaskRowView::kLineHeight / 2);
}

// A row without a place gives -1, which no row can measure, so the comparisons with kLineHeight
// fail instead of the test crashing.
double rowHeight(TasksView& page, const QString& id)
{
    const TasksListSurface::RowPlace* place = page.surface()->place(id);
    return place ? place->rect.height() : -1;
}

}  // namespace

TEST(TasksPageMotionTest, ARowOpensAndClosesOnItsSpringAndTheClockSleepsAtRest)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString id = h.addTask(work, QStringLiteral("Write the report"), h.at(10, 15));
    h.addTask(work, QStringLiteral("Call the printer"), h.at(10, 16));
    h.load();
    SteppedMotion motion(false);
    auto page = h.makePage();
    // Lets whatever building the page set going run out, so the rest check below starts from a
    // quiet page.
    motion.advance(1.0);
    EXPECT_TRUE(motion.atRest());

    page->setExpanded(id, true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->detailView());
    // An early sample, while the spring is still under way. The later demand for at least 20 more
    // proves that the row had not simply jumped open.
    motion.advance(0.05);
    const double opening = rowHeight(*page, id);
    EXPECT_GT(opening, TaskRowView::kLineHeight);
    motion.advance(1.5);
    const double open = rowHeight(*page, id);
    EXPECT_GT(open, opening + 20);
    // Fully open, the detail area shows whole (no clipping mask left on it).
    EXPECT_TRUE(page->detailView()->mask().isEmpty());
    EXPECT_TRUE(motion.atRest());

    page->collapseExpandedRow();
    QCoreApplication::processEvents();
    motion.advance(0.05);
    const double closing = rowHeight(*page, id);
    // Taller than one line and shorter than fully open: the row is caught between its two ends, so
    // it neither snapped shut nor stayed as it was.
    EXPECT_GT(closing, TaskRowView::kLineHeight);
    EXPECT_LT(closing, open);
    motion.advance(1.5);
    // Compared for equality, not nearness: the spring has to end on the line height itself, not
    // hover beside it.
    EXPECT_DOUBLE_EQ(rowHeight(*page, id), TaskRowView::kLineHeight);
    EXPECT_TRUE(motion.atRest());
}

// The lifted look springs in and back out; under reduce motion it is there at once and gone at once,
// and the drop still locks the task in.
TEST(TasksPageMotionTest, TheDraggedRowLiftsAndSettlesUnlessMotionIsReduced)
{
    // Each pass builds its own harness, clock hold and page, so the task locked in by the first
    // pass is not there in the second.
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
        TasksPageHarness h;
        const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
        const QString today = h.addTask(work, QStringLiteral("Due today"), h.at(10, 15));
        const QString later = h.addTask(work, QStringLiteral("Due Wednesday"), h.at(12, 9));
        h.load();
        SteppedMotion motion(reduce);
        auto page = h.makePage();
        TasksListSurface* surface = page->surface();
        // Both points are taken before the press, from the layout at rest.
        const QPointF start = titlePoint(*page, later);
        const QPointF over = titlePoint(*page, today);

        test::sendMouse(surface, QEvent::MouseButtonPress, start, Qt::LeftButton);
        test::sendMouse(surface, QEvent::MouseMove, over, Qt::LeftButton);
        ASSERT_EQ(page->draggingTaskID(), later);
        if (reduce) {
            // Read with no clock step since the move, so the level must have been set outright.
            EXPECT_DOUBLE_EQ(surface->liftLevel(), 1.0);
        } else {
            EXPECT_LT(surface->liftLevel(), 1.0);
            motion.advance(0.6);
            EXPECT_NEAR(surface->liftLevel(), 1.0, 1e-3);
        }

        // No button is held once the release has happened, hence Qt::NoButton where the press and
        // the move pass Qt::LeftButton.
        test::sendMouse(surface, QEvent::MouseButtonRelease, over, Qt::NoButton);
        // The lock-in is checked before the clock moves again: it belongs to the drop and does not
        // wait for the settling to finish.
        EXPECT_TRUE(h.state->mustDoTaskIDs().contains(later));
        if (reduce) {
            EXPECT_FALSE(surface->settlingTaskID());
            EXPECT_DOUBLE_EQ(surface->liftLevel(), 0.0);
        } else {
            EXPECT_EQ(surface->settlingTaskID(), later);
            // No time has passed since the lift was near 1, so a level above a half shows that the
            // release starts the way down and does not cut it off.
            EXPECT_GT(surface->liftLevel(), 0.5);
            motion.advance(0.6);
            EXPECT_FALSE(surface->settlingTaskID());
            EXPECT_NEAR(surface->liftLevel(), 0.0, 1e-3);
        }
        // Gives the drag's other motions time to end as well, in both modes, before the clock is
        // expected to have lost the page's subscriptions.
        motion.advance(0.5);
        EXPECT_TRUE(motion.atRest());
    }
}

TEST(TasksPageMotionTest, TheTodayHighlightAndBadgeEndWhenTheDragLeavesToday)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString today = h.addTask(work, QStringLiteral("Due today"), h.at(10, 15));
    const QString later = h.addTask(work, QStringLiteral("Due Wednesday"), h.at(12, 9));
    h.load();
    SteppedMotion motion(false);
    auto page = h.makePage();
    TasksListSurface* surface = page->surface();
    const QPointF start = titlePoint(*page, later);

    test::sendMouse(surface, QEvent::MouseButtonPress, start, Qt::LeftButton);
    test::sendMouse(surface, QEvent::MouseMove, titlePoint(*page, today), Qt::LeftButton);
    ASSERT_TRUE(page->isDragTarget());
    // Both levels must have reached exactly 1 here, so that the later values are known to come
    // from a fade out and not from an unfinished fade in.
    motion.advance(0.3);
    EXPECT_DOUBLE_EQ(surface->highlightLevel(), 1.0);
    EXPECT_DOUBLE_EQ(surface->badgeLevel(), 1.0);

    // Back below today while still dragging: both go, and nothing is locked in on release there.
    test::sendMouse(surface, QEvent::MouseMove, start + QPointF(0, 30), Qt::LeftButton);
    EXPECT_FALSE(page->isDragTarget());
    // Short enough to catch the highlight part of the way down; the further 0.3 s then has to
    // bring both levels to exactly 0.
    motion.advance(0.06);
    EXPECT_GT(surface->highlightLevel(), 0.0);
    EXPECT_LT(surface->highlightLevel(), 1.0);
    motion.advance(0.3);
    EXPECT_DOUBLE_EQ(surface->highlightLevel(), 0.0);
    EXPECT_DOUBLE_EQ(surface->badgeLevel(), 0.0);
    // Released at the same spot as the last move, where the page is no longer a drop target, so
    // the task must stay out of the must-do set.
    test::sendMouse(surface, QEvent::MouseButtonRelease, start + QPointF(0, 30), Qt::NoButton);
    EXPECT_FALSE(h.state->mustDoTaskIDs().contains(later));
    motion.advance(1.0);
    EXPECT_TRUE(motion.atRest());
}

// Over a long list the glide is drawn where the page is looked at, scrolled down or not; rows that
// move out of sight go straight to their places.
TEST(TasksPageMotionTest, RowsInSightGlideWhereverTheListIsScrolledAndRowsOutOfSightDoNot)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    std::vector<QString> ids;
    // Due times rise by a minute per task, so the list order follows the index: 0 is due at 8:00,
    // 59 at 8:59, 60 at 9:00 and 119 at 9:59. The padded titles, such as "Task 075", sort the same
    // way.
    for (int i = 0; i < 120; ++i)
        ids.push_back(h.addTask(work, QStringLiteral("Task %1").arg(i, 3, 10, QLatin1Char('0')), h.at(12, 8 + i / 60, i % 60)));
    h.load();
    SteppedMotion motion(false);
    auto page = h.makePage(900, 700);
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    const TasksListSurface::RowPlace* middlePlace = page->surface()->place(ids[60]);
    ASSERT_TRUE(middlePlace);
    // Stops 200 short of row 60's top, which leaves that row inside the view and not at its upper
    // edge.
    bar->setValue(static_cast<int>(middlePlace->rect.top()) - 200);
    QCoreApplication::processEvents();
    ASSERT_GT(bar->value(), 0);

    const double middleBefore = page->surface()->place(ids[60])->rect.top();
    h.state->deleteTaskWithUndo(ids.front());
    // Lets the undo window run out so that the deletion reaches the list. This does not step the
    // frame clock: the offset read next is still the whole distance.
    h.pass(MirnArch::kUndoDeleteWindowSeconds);
    const double middleAfter = page->surface()->place(ids[60])->rect.top();
    // A row is drawn at its place plus its reflow offset. If row 60 moves from 400 up to 370, its
    // offset must start at 30 to keep it drawn at 400.
    ASSERT_LT(middleAfter, middleBefore);
    // In sight, mid-list: drawn where it was, then gliding.
    EXPECT_NEAR(page->surface()->reflowOffset(ids[60]), middleBefore - middleAfter, 1.0);
    // Two screens above and below the part in sight: no glide.
    EXPECT_DOUBLE_EQ(page->surface()->reflowOffset(ids[1]), 0.0);
    // Both rows did move, as they stand below the deleted one. Their zero offsets therefore mean
    // that the glide was left out, not that there was nothing to glide.
    EXPECT_DOUBLE_EQ(page->surface()->reflowOffset(ids.back()), 0.0);
    motion.advance(0.4);
    EXPECT_DOUBLE_EQ(page->surface()->reflowOffset(ids[60]), 0.0);
    EXPECT_TRUE(motion.atRest());
}

// When a task leaves, the rows below glide up into its place rather than jumping.
TEST(TasksPageMotionTest, RowsGlideToTheirNewPlacesWhenATaskLeaves)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString first = h.addTask(work, QStringLiteral("First"), h.at(10, 15));
    const QString second = h.addTask(work, QStringLiteral("Second"), h.at(10, 16));
    h.load();
    SteppedMotion motion(false);
    auto page = h.makePage();
    const double before = page->surface()->place(second)->rect.top();

    h.state->deleteTaskWithUndo(first);
    h.pass(MirnArch::kUndoDeleteWindowSeconds);
    // The row must really be gone before the place of the second one says anything about the
    // reflow.
    ASSERT_FALSE(page->rowView(first));
    const double after = page->surface()->place(second)->rect.top();
    ASSERT_LT(after, before);
    EXPECT_NEAR(page->surface()->reflowOffset(second), before - after, 1.0);
    // Part of the way through the glide: the offset has shrunk but is still above 0. After 0.34 s
    // in all it must be exactly 0.
    motion.advance(0.14);
    EXPECT_GT(page->surface()->reflowOffset(second), 0.0);
    EXPECT_LT(page->surface()->reflowOffset(second), before - after);
    motion.advance(0.2);
    EXPECT_DOUBLE_EQ(page->surface()->reflowOffset(second), 0.0);
    EXPECT_TRUE(motion.atRest());
}

// Under reduce motion the rows stand in their new places at once.
TEST(TasksPageMotionTest, RowsStandInTheirNewPlacesAtOnceUnderReduceMotion)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString first = h.addTask(work, QStringLiteral("First"), h.at(10, 15));
    const QString second = h.addTask(work, QStringLiteral("Second"), h.at(10, 16));
    h.load();
    SteppedMotion motion(true);
    auto page = h.makePage();
    motion.advance(1.0);
    const double before = page->surface()->place(second)->rect.top();

    h.state->deleteTaskWithUndo(first);
    h.pass(MirnArch::kUndoDeleteWindowSeconds);
    ASSERT_FALSE(page->rowView(first));
    ASSERT_LT(page->surface()->place(second)->rect.top(), before);
    // Read without stepping the clock after the deletion, so a glide that had merely been started
    // would show up as an offset.
    EXPECT_DOUBLE_EQ(page->surface()->reflowOffset(second), 0.0);
}

// A task moved up the list: the rows it passes glide down, the moved row glides up from where it stood
// and the rows before and after stay; moved back while they glide, every row goes on from where it is
// drawn rather than jumping to its place first.
TEST(TasksPageMotionTest, RowsATaskPassesGlideAndASecondMoveTakesThemOnFromWhereTheyAreDrawn)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    std::vector<QString> ids;
    // Due at 12:05, 12:11, 12:17 and so on up to 12:47, six minutes apart, which leaves room to
    // move a task between two others by changing its minute.
    for (int i = 0; i < 8; ++i)
        ids.push_back(h.addTask(work, QStringLiteral("Task %1").arg(i), h.at(11, 12, 5 + 6 * i)));
    h.load();
    SteppedMotion motion(false);
    auto page = h.makePage();
    TasksListSurface* surface = page->surface();
    const auto top = [&](const QString& id) {
        const TasksListSurface::RowPlace* place = surface->place(id);
        EXPECT_TRUE(place) << id.toStdString();
        return place ? place->rect.top() : 0.0;
    };
    // Edits a copy of the task's reminder, saves it to the store, then has the state fetch again,
    // in that order, so the page sees the move as a change in its data. Passing zero seconds lets
    // the page take it up without any time going by. A failed ASSERT here leaves the lambda alone,
    // not the test.
    const auto moveTo = [&](const QString& id, int minute) {
        const UnifiedTask* task = findTask(h.state->unifiedTasks(), id);
        ASSERT_TRUE(task);
        platform::Reminder edited = *task->reminder();
        edited.dueDateComponents = platform::DueDateComponents::minuteOf(h.at(11, 12, minute), h.calendar());
        h.store->saveReminder(edited);
        h.state->fetchUnifiedTasks();
        h.pass(0);
    };
    // The tops at rest, by original index. After the move, ids[5] has to stand at places[2], and
    // the rows it passed one slot lower.
    std::vector<double> places;
    for (const QString& id : ids)
        places.push_back(top(id));

    moveTo(ids[5], 12);  // between the second and the third
    ASSERT_DOUBLE_EQ(top(ids[5]), places[2]);
    for (int i : {0, 1, 6, 7}) {
        EXPECT_DOUBLE_EQ(top(ids[i]), places[i]) << i;
        EXPECT_DOUBLE_EQ(surface->reflowOffset(ids[i]), 0.0) << i;
    }
    // Place plus offset must still give the old top. With slots 30 apart, row 5 goes up three
    // slots and starts with an offset of 90, while rows 2, 3 and 4 go down one and start with -30.
    for (int i : {2, 3, 4, 5})
        EXPECT_NEAR(top(ids[i]) + surface->reflowOffset(ids[i]), places[i], 0.5) << i;

    motion.advance(0.1);
    std::vector<double> drawn;
    for (const QString& id : ids)
        drawn.push_back(top(id) + surface->reflowOffset(id));
    // Makes sure that row 5 is still on its way up. If it had arrived, the second move would not
    // start in the middle of a glide.
    ASSERT_GT(drawn[5], top(ids[5]) + 1);
    // Minute 36 falls between 12:29 and 12:41, so the order is the first one again although the
    // task was due at 12:35.
    moveTo(ids[5], 36);  // back where it was
    ASSERT_DOUBLE_EQ(top(ids[5]), places[5]);
    // The offsets are now measured from the new places. With slots 30 apart from 0, a row 5 drawn
    // at 110 on its way to 60 gets the place 150 and must carry an offset of -40.
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_NEAR(top(ids[i]) + surface->reflowOffset(ids[i]), drawn[i], 0.5) << i;
    motion.advance(0.4);
    for (const QString& id : ids)
        EXPECT_DOUBLE_EQ(surface->reflowOffset(id), 0.0);
    EXPECT_TRUE(motion.atRest());
}

// A new list colour fades in over 0.25 s on the row's dot, from wherever it was drawn.
TEST(TasksPageMotionTest, ARowsListColourFadesToANewColour)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"), {0.1, 0.2, 0.9, 1.0});
    const QString id = h.addTask(work, QStringLiteral("Write the report"), h.at(10, 15));
    h.load();
    SteppedMotion motion(false);
    auto page = h.makePage();
    motion.advance(1.0);
    TaskRowView* row = page->rowView(id);
    const QColor before = row->shownListColor(page->surface());

    UserPreferences prefs = h.preferences->preferences();
    prefs.listColorOverrides[work.calendarIdentifier] = toRaw(MirnListSwatch::ochre);
    h.preferences->setPreferences(prefs);
    page->refreshNow();
    // The same row view has to survive the refresh, since the checks below go on reading through
    // the pointer taken before it.
    ASSERT_EQ(page->rowView(id), row);
    // The row's inputs already hold the new colour, while shownListColor() gives the one being
    // drawn. The fade is the gap between the two.
    const QColor after = row->inputs().listColor.in(page->surface());
    ASSERT_NE(before, after);
    EXPECT_EQ(row->shownListColor(page->surface()), before);
    // Half of the 0.25 s, so the colour must differ from both ends. The next step brings the total
    // to 0.325 s, past the end.
    motion.advance(0.125);
    const QColor midway = row->shownListColor(page->surface());
    EXPECT_NE(midway, before);
    EXPECT_NE(midway, after);
    motion.advance(0.2);
    EXPECT_EQ(row->shownListColor(page->surface()), after);
    EXPECT_TRUE(motion.atRest());
}

// "Take a look" fades the hidden lists' rows in over 0.2 s; the empty page's emblem follows a change
// of height over 0.2 s, or at once under reduce motion.
TEST(TasksPageMotionTest, TakeALookFadesRowsInAndTheEmptyPageFollowsItsHeight)
{
    {
        TasksPageHarness h;
        const platform::StoreCalendar home = h.addList(QStringLiteral("Home"));
        h.addTask(home, QStringLiteral("Water plants"), h.at(10, 18));
        h.load();
        // Turning off the one list there is leaves nothing to show, which brings up the notice
        // whose button is clicked below.
        h.preferences->setListState(ReminderListState::off, home.calendarIdentifier);
        SteppedMotion motion(false);
        auto page = h.makePage();
        motion.advance(1.0);
        page->everyListOffNotice()->actionButton()->click();
        EXPECT_DOUBLE_EQ(page->surface()->revealLevel(), 0.0);
        motion.advance(0.1);
        EXPECT_GT(page->surface()->revealLevel(), 0.0);
        EXPECT_LT(page->surface()->revealLevel(), 1.0);
        motion.advance(0.15);
        EXPECT_DOUBLE_EQ(page->surface()->revealLevel(), 1.0);
        EXPECT_TRUE(motion.atRest());
    }
    // The block above has closed, so its hold on the shared clock is already given back before a
    // pass here takes its own.
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
        TasksPageHarness h;
        h.load();
        SteppedMotion motion(reduce);
        auto page = h.makePage(900, 700);
        motion.advance(1.0);
        TasksEmptyPage* empty = page->emptyPage();
        ASSERT_TRUE(empty->isVisible());
        // shownTopSpace() is the space as drawn now, topSpace() the one that belongs to a height.
        // At rest the two agree; after the resize they part until the motion ends.
        const double before = empty->shownTopSpace();
        EXPECT_DOUBLE_EQ(before, TasksEmptyPage::topSpace(empty->height()));
        page->resize(900, 500);
        QCoreApplication::processEvents();
        const double target = TasksEmptyPage::topSpace(empty->height());
        ASSERT_LT(target, before);
        // Under reduce motion the clock is not stepped, so the final check also proves that the
        // space changed at once.
        if (!reduce) {
            motion.advance(0.1);
            EXPECT_LT(empty->shownTopSpace(), before);
            EXPECT_GT(empty->shownTopSpace(), target);
            motion.advance(0.15);
        }
        EXPECT_DOUBLE_EQ(empty->shownTopSpace(), target);
        EXPECT_TRUE(motion.atRest());
    }
}

// Giving an undated task a date swaps "add date" for the day word with a 0.15 s cross-fade.
TEST(TasksPageMotionTest, TheDueChipCrossFadesWhenADateIsAdded)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString id = h.addTask(work, QStringLiteral("Someday"));
    h.load();
    SteppedMotion motion(false);
    auto page = h.makePage();
    page->setExpanded(id, true);
    QCoreApplication::processEvents();
    motion.advance(1.0);
    TaskRowDetailView* detail = page->detailView();
    ASSERT_TRUE(detail);
    // At rest the level is 1, the swap complete. Adding a date starts it again from below 1.
    EXPECT_DOUBLE_EQ(detail->dueSwapLevel(), 1.0);

    detail->openDuePopover();
    QCoreApplication::processEvents();
    // Opening the popover is itself what gives the task its date: nothing is picked in it, yet the
    // stored reminder now has one.
    EXPECT_TRUE(h.stored(id)->dueDateComponents.has_value());
    motion.advance(0.05);
    EXPECT_GT(detail->dueSwapLevel(), 0.0);
    EXPECT_LT(detail->dueSwapLevel(), 1.0);
    // The popover may already be gone, so it is looked up again before being hidden.
    if (detail->duePopover())
        detail->duePopover()->hide();
    motion.advance(0.2);
    EXPECT_DOUBLE_EQ(detail->dueSwapLevel(), 1.0);
    EXPECT_TRUE(motion.atRest());
}
