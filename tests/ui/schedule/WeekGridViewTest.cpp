#include "ScheduleHarness.h"

#include "scheduling/UnifiedTask.h"
#include "ui/kit/DeadlineRisk.h"
#include "ui/kit/Motion.h"
#include "ui/kit/OneDayHoursSheet.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/schedule/ScheduleTab.h"
#include "ui/schedule/ScheduleText.h"
#include "ui/schedule/WeekGridView.h"

#include <QThread>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>

#include <map>

namespace mirn {
namespace {

using test::ScheduleHarness;
using test::workBlock;

QImage renderWidget(QWidget& widget, bool dark)
{
    widget.setPalette(test::paperPalette(dark));
    QCoreApplication::processEvents();
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(MirnPalette::paper.resolve(dark));
    widget.render(&image);
    return image;
}

bool nearColour(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The largest difference of any colour channel between two pictures inside `area`.
int largestDifference(const QImage& a, const QImage& b, const QRect& area)
{
    int largest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

std::shared_ptr<platform::Reminder> reminderFor(const QString& id, const QString& title)
{
    auto reminder = std::make_shared<platform::Reminder>();
    reminder->calendarItemIdentifier = id;
    reminder->title = title;
    return reminder;
}

class WeekGridViewTest : public ::testing::Test {
protected:
    WeekGridViewTest()
    {
        MirnMotion::setReduceMotionPreference(true);
        FrameClock::shared().setManual(true);
        grid.setAnchorStore(anchors);
        grid.setPanelPresenter(ownPanels);
        grid.resize(1158, 700);
        grid.setPalette(test::paperPalette(false));
    }
    ~WeekGridViewTest() override
    {
        FrameClock::shared().setManual(false);
        MirnMotion::setReduceMotionPreference(std::nullopt);
    }

    void showGrid()
    {
        grid.show();
        QCoreApplication::processEvents();
        h.clock.advance(0.1);  // the first load settles
    }
    // A plan change plays (quietly, under reduce motion): the new layout shows after 0.15 s; the
    // replan it marks is then taken as over, as the run does at 0.52 s, and its glow goes out.
    void playChange()
    {
        h.clock.advance(0.2);
        h.state->setIsReplanning(false);
        // The glow fades and its band runs out on the frame clock; the state's clock stays put.
        FrameClock::shared().advance(0.92);
    }

    // What a grid that has kept nothing paints for the same state at the same scroll (and hover).
    QImage freshGridImage(bool dark)
    {
        WeekVisibleDayStore otherStore;
        WeekGridView other(*h.state, *h.calendarManager, h.clock, otherStore, h.preferences.get());
        other.setAnchorStore(anchors);
        other.resize(grid.size());
        other.show();
        QCoreApplication::processEvents();
        other.scroller().setContentX(grid.scroller().contentX());
        other.scroller().setContentY(grid.scroller().contentY());
        if (const auto hovered = grid.sliceHover().hoveredTaskID())
            other.sliceHover().setHoveredTaskID(*hovered);
        QImage image = renderWidget(other, dark);
        // The app has one grid: the second one leaving must not mark the week unseen.
        other.hide();
        h.state->setWeekViewIsVisible(true);
        return image;
    }

    ScheduleHarness h;
    WeekVisibleDayStore store;
    MirnPanelAnchorStore anchors;
    PanelPresenter ownPanels;  // panels other tests left open would hold the hover back
    WeekGridView grid{*h.state, *h.calendarManager, h.clock, store, h.preferences.get()};
};

TEST_F(WeekGridViewTest, OpensOnYesterdayAndTracksTheLeadingDay)
{
    showGrid();
    EXPECT_EQ(grid.columnsInView().front(), -1);
    EXPECT_EQ(grid.columnsInView().size(), 7u);
    ASSERT_TRUE(store.day().has_value());
    EXPECT_TRUE(h.calendar().isSameDay(*store.day(), h.at(3, 5, 12)));
    EXPECT_TRUE(h.state->weekViewIsVisible());

    grid.scroller().setContentX(grid.metrics().columnOffset(92));
    EXPECT_TRUE(h.calendar().isSameDay(*store.day(), h.at(3, 8, 12)));
    EXPECT_EQ(grid.columnsInView().front(), 2);

    // A tap on a header cell selects its day; the same day again changes nothing.
    int changes = 0;
    QObject::connect(&grid, &WeekGridView::selectedHeroOffsetChanged, [&changes] { ++changes; });
    const QPointF cell = grid.headerCellRect(3).center();
    QMouseEvent press(QEvent::MouseButtonPress, cell, grid.mapToGlobal(cell), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&grid, &press);
    EXPECT_EQ(grid.selectedHeroOffset(), 3);
    grid.selectDay(3);
    EXPECT_EQ(changes, 1);
    h.state->setCalendarDayKey(h.calendar().startOfDay(h.at(3, 7, 0)));
    EXPECT_EQ(grid.selectedHeroOffset(), 0);
    EXPECT_TRUE(h.calendar().isSameDay(grid.column(0).date(), h.at(3, 7, 12)));
}

TEST_F(WeekGridViewTest, CurrentTimeLineMovesWithTheSteppedClock)
{
    showGrid();
    grid.scroller().setContentY(480);  // 08:00 at the top
    const int x = int(grid.columnOrigin(0).x() + grid.metrics().columnWidth(90) / 2);
    // The gold line stands out from the paper a few points above it.
    auto lineAt = [x](const QImage& image, double y) {
        const int row = int(std::lround(y));
        return image.pixelColor(x, row).saturation() > image.pixelColor(x, row - 4).saturation() + 40;
    };

    const double before = *grid.currentTimeLineY();
    QImage image = renderWidget(grid, false);
    EXPECT_TRUE(lineAt(image, before));

    h.clock.advance(600);  // ten minutes: ten points lower
    const double after = *grid.currentTimeLineY();
    EXPECT_DOUBLE_EQ(after - before, 10);
    image = renderWidget(grid, false);
    EXPECT_TRUE(lineAt(image, after));
    EXPECT_FALSE(lineAt(image, before));
}

TEST_F(WeekGridViewTest, APlanChangeRedoesOnlyTheColumnsItTouches)
{
    ScheduledBlockRef today = workBlock("a", h.at(3, 6, 15), 60, QStringLiteral("Draft"));
    ScheduledBlockRef tomorrow = workBlock("b", h.at(3, 7, 10), 60, QStringLiteral("Review"));
    h.state->setGhostBlocks({today, tomorrow});
    showGrid();
    renderWidget(grid, false);
    ASSERT_EQ(grid.column(0).cards().size(), 1u);
    ASSERT_EQ(grid.column(1).cards().size(), 1u);
    const int todayPasses = grid.column(0).layoutPasses();
    const int tomorrowPasses = grid.column(1).layoutPasses();
    const int laterPasses = grid.column(2).layoutPasses();

    h.state->setGhostBlocks({today, workBlock("b", h.at(3, 7, 14), 60, QStringLiteral("Review"))});
    playChange();
    EXPECT_EQ(grid.column(0).layoutPasses(), todayPasses);
    EXPECT_EQ(grid.column(1).layoutPasses(), tomorrowPasses + 1);
    EXPECT_EQ(grid.column(2).layoutPasses(), laterPasses);
    EXPECT_DOUBLE_EQ(grid.column(1).cards().front().y, 14 * 60 + 2);

    // Equal blocks in new objects lay out nothing again, but the cards hold the new blocks.
    ScheduledBlockRef copy = today->copy();
    h.state->setGhostBlocks({copy, grid.column(1).cards().front().block});
    EXPECT_EQ(grid.column(0).layoutPasses(), todayPasses);
    EXPECT_EQ(grid.column(0).cards().front().block, copy);
}

// While a quiet change holds the shown plan, a column whose cards stay as they are keeps its blocks
// (it is not laid out from the kept copies first and from the new plan after), the moved card waits
// where it was, and a sealed day shows the held plan until the new one is taken.
TEST_F(WeekGridViewTest, AQuietChangeHoldsTheShownPlanAndLaysOutOnlyWhatDiffers)
{
    ScheduledBlockRef today = workBlock("a", h.at(3, 6, 15), 60, QStringLiteral("Draft"));
    ScheduledBlockRef tomorrow = workBlock("b", h.at(3, 7, 10), 60, QStringLiteral("Review"));
    ScheduledBlockRef later = workBlock("c", h.at(3, 8, 9), 60, QStringLiteral("Plan"));
    h.state->sealedSchedules[h.at(3, 8, 0)] = {workBlock("c", h.at(3, 8, 11), 60, QStringLiteral("Plan"))};
    h.state->setGhostBlocks({today, tomorrow, later});
    showGrid();
    renderWidget(grid, false);
    ASSERT_EQ(grid.column(0).cards().size(), 1u);
    ASSERT_EQ(grid.column(2).cards().size(), 1u);
    EXPECT_DOUBLE_EQ(grid.column(2).cards().front().y, 11 * 60 + 2) << "the sealed plan";

    h.state->setGhostBlocks({today, workBlock("b", h.at(3, 7, 14), 60, QStringLiteral("Review")), later});
    ASSERT_TRUE(grid.displayedScheduleOverride()) << "the shown plan is held";
    EXPECT_EQ(grid.column(0).cards().front().block.get(), today.get()) << "an unchanged column is not prepared again";
    EXPECT_DOUBLE_EQ(grid.column(1).cards().front().y, 10 * 60 + 2);
    EXPECT_DOUBLE_EQ(grid.column(2).cards().front().y, 9 * 60 + 2) << "the held plan stands on the sealed day too";

    playChange();
    EXPECT_FALSE(grid.displayedScheduleOverride());
    EXPECT_EQ(grid.column(0).cards().front().block.get(), today.get());
    EXPECT_DOUBLE_EQ(grid.column(1).cards().front().y, 14 * 60 + 2);
    EXPECT_DOUBLE_EQ(grid.column(2).cards().front().y, 11 * 60 + 2);

    // A card edited in place since it was shown is held as it was shown, not as it is now.
    today->taskTitle = QStringLiteral("Draft, renamed");
    h.state->setGhostBlocks({today, workBlock("b", h.at(3, 7, 16), 60, QStringLiteral("Review")), later});
    ASSERT_TRUE(grid.displayedScheduleOverride());
    ASSERT_EQ(grid.column(0).cards().size(), 1u);
    EXPECT_NE(grid.column(0).cards().front().block.get(), today.get());
    EXPECT_EQ(grid.column(0).cards().front().block->taskTitle, QStringLiteral("Draft"));
}

// A block without its own title shows the title of the first task listed with its id, "Task" when no
// task has it, and follows the task list when it changes.
TEST_F(WeekGridViewTest, CardsWithoutATitleTakeTheFirstListedTasksTitle)
{
    const auto titles = [this](int offset) {
        std::vector<QString> shown;
        for (const TaskBlockPainter::Input& input : grid.column(offset).cardInputs())
            shown.push_back(input.title);
        return shown;
    };
    h.state->setUnifiedTasks({UnifiedTask(reminderFor(QStringLiteral("a"), QStringLiteral("Draft"))),
                              UnifiedTask(reminderFor(QStringLiteral("a"), QStringLiteral("Draft again"))),
                              UnifiedTask(reminderFor(QStringLiteral("b"), QStringLiteral("Review")))});
    h.state->setGhostBlocks({workBlock("a", h.at(3, 6, 15), 60), workBlock("b", h.at(3, 7, 10), 60),
                             workBlock("c", h.at(3, 7, 12), 60)});
    showGrid();
    renderWidget(grid, false);
    EXPECT_EQ(titles(0), std::vector<QString>{QStringLiteral("Draft")});
    EXPECT_EQ(titles(1), (std::vector<QString>{QStringLiteral("Review"), QStringLiteral("Task")}));

    h.state->setUnifiedTasks({UnifiedTask(reminderFor(QStringLiteral("b"), QStringLiteral("Review, renamed"))),
                              UnifiedTask(reminderFor(QStringLiteral("c"), QStringLiteral("Call back")))});
    renderWidget(grid, false);
    EXPECT_EQ(titles(0), std::vector<QString>{QStringLiteral("Task")});
    EXPECT_EQ(titles(1), (std::vector<QString>{QStringLiteral("Review, renamed"), QStringLiteral("Call back")}));
}

TEST_F(WeekGridViewTest, EventsLoadInTheBackgroundReadAndComeFromTheCacheAfter)
{
    const platform::StoreCalendar work = h.addCalendar(QStringLiteral("Work"), {0.36, 0.55, 0.75, 1.0});
    h.addEvent(work, QStringLiteral("Standup"), h.at(3, 6, 9, 30), h.at(3, 6, 9, 45));
    h.addEvent(work, QStringLiteral("Offsite"), h.at(3, 6, 0), h.at(3, 7, 0), true);
    h.addEvent(work, QStringLiteral("Night shift"), h.at(3, 5, 23), h.at(3, 6, 1));
    showGrid();
    renderWidget(grid, false);
    ASSERT_EQ(grid.column(0).events().size(), 1u);
    EXPECT_EQ(grid.column(0).events().front().title, QStringLiteral("Standup"));
    ASSERT_EQ(grid.column(-1).events().size(), 1u);  // the overnight event stays on its first day
    EXPECT_TRUE(grid.eventCache().events(h.at(3, 6, 12)).has_value());

    // A new event is not read again until the cache is emptied.
    h.addEvent(work, QStringLiteral("Call"), h.at(3, 6, 16), h.at(3, 6, 17));
    renderWidget(grid, false);
    EXPECT_EQ(grid.column(0).events().size(), 1u);
    grid.eventCache().removeAll();
    renderWidget(grid, false);
    EXPECT_EQ(grid.column(0).events().size(), 2u);

    // Without access no columns read events.
    h.store->setAuthorizationStatus(platform::EntityType::event, platform::AuthorizationStatus::denied);
    h.calendarManager->refreshAuthorization();
    grid.eventCache().removeAll();
    grid.scroller().setContentX(grid.metrics().columnOffset(120));
    renderWidget(grid, false);
    EXPECT_TRUE(grid.column(30).events().empty());
    EXPECT_FALSE(grid.eventCache().events(grid.column(30).date()).has_value());
}

TEST_F(WeekGridViewTest, OpenedBlocksPublishAnchorsThatFollowTheScroll)
{
    ScheduledBlockRef block = workBlock("task-1", h.at(3, 6, 15), 60, QStringLiteral("Draft"));
    ScheduledBlockRef practice = workBlock(QStringLiteral("habit-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                           h.at(3, 6, 17), 30);
    ScheduledBlockRef stranger = workBlock("nobody", h.at(3, 6, 19), 30);
    h.state->setUnifiedTasks({UnifiedTask(reminderFor(QStringLiteral("task-1"), QStringLiteral("Draft")))});
    h.state->setGhostBlocks({block, practice, stranger});
    showGrid();

    const auto& cards = grid.column(0).cards();
    ASSERT_EQ(cards.size(), 3u);
    grid.tapCard(0, cards[2]);  // no task and no practice: nothing opens
    EXPECT_FALSE(grid.selectedTask().has_value());
    EXPECT_FALSE(anchors.rect(MirnPanelAnchor{QStringLiteral("taskBlock")}).has_value());

    grid.tapCard(0, cards[0]);
    ASSERT_TRUE(grid.selectedTask().has_value());
    EXPECT_EQ(grid.selectedTask()->id(), QStringLiteral("task-1"));
    const QRectF opened = *anchors.rect(MirnPanelAnchor{QStringLiteral("taskBlock")});
    EXPECT_EQ(opened.size(), QSizeF(cards[0].width, cards[0].height));
    EXPECT_NEAR(opened.x(), grid.gridOrigin().x() + grid.metrics().columnOffset(90) + cards[0].x, 1e-6);

    grid.tapCard(0, cards[1]);
    ASSERT_TRUE(grid.selectedHabitID().has_value());
    EXPECT_TRUE(anchors.rect(MirnPanelAnchor{QStringLiteral("practiceBlock")}).has_value());

    // Scrolling moves the anchor with the block, without any block report.
    grid.scroller().setContentX(grid.scroller().contentX() + 100);
    grid.scroller().setContentY(grid.scroller().contentY() + 40);
    const QRectF moved = *anchors.rect(MirnPanelAnchor{QStringLiteral("taskBlock")});
    EXPECT_NEAR(moved.x(), opened.x() - 100, 1e-6);
    EXPECT_NEAR(moved.y(), opened.y() - 40, 1e-6);

    // The opened block moving half a second keeps its anchor on it; one a whole second away does not.
    ScheduledBlockRef nudged = workBlock("task-1", h.at(3, 6, 15) + 0.5, 60);
    grid.blockFrameChanged(*nudged, QRectF(10, 20, 30, 40));
    EXPECT_EQ(grid.selectedTaskGridRect(), QRectF(10, 20, 30, 40));
    ScheduledBlockRef other = workBlock("task-1", h.at(3, 6, 15) + 1.0, 60);
    grid.blockFrameChanged(*other, QRectF(50, 60, 70, 80));
    EXPECT_EQ(grid.selectedTaskGridRect(), QRectF(10, 20, 30, 40));
    // An empty rectangle is kept but never published.
    grid.blockFrameChanged(*nudged, QRectF(10, 20, 30, 0));
    EXPECT_EQ(anchors.rect(MirnPanelAnchor{QStringLiteral("taskBlock")})->height(), 40);
}

TEST_F(WeekGridViewTest, HoverRestsHalfASecondAndLightsTheOtherSlices)
{
    h.state->setGhostBlocks({workBlock("a", h.at(3, 6, 15), 60), workBlock("a", h.at(3, 7, 15), 60),
                             workBlock("b", h.at(3, 6, 17), 60)});
    showGrid();
    grid.scroller().setContentY(600);
    renderWidget(grid, false);
    const AccurateTaskLayout& card = grid.column(0).cards().front();
    const QPointF inside = grid.columnOrigin(0) + QPointF(card.x + 10, card.y + 10);
    auto move = [&](const QPointF& point) {
        QMouseEvent event(QEvent::MouseMove, point, grid.mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&grid, &event);
    };
    move(inside);
    h.clock.advance(0.4);
    EXPECT_FALSE(grid.sliceHover().hoveredTaskID().has_value());
    h.clock.advance(0.15);
    EXPECT_EQ(grid.sliceHover().hoveredTaskID(), QStringLiteral("a"));

    // The other slice of "a" is drawn with the gold border; the hovered one is not.
    const QImage image = renderWidget(grid, false);
    const AccurateTaskLayout& sibling = grid.column(1).cards().front();
    const QPointF siblingEdge = grid.columnOrigin(1) + QPointF(sibling.x + sibling.width / 2, sibling.y + 0.3);
    const QPointF ownEdge = grid.columnOrigin(0) + QPointF(card.x + card.width / 2, card.y + 0.3);
    const QColor siblingBorder = image.pixelColor(siblingEdge.toPoint());
    const QColor ownBorder = image.pixelColor(ownEdge.toPoint());
    EXPECT_GT(siblingBorder.saturation(), ownBorder.saturation());

    // A short slip off keeps it; leaving for longer than 0.14 s clears it.
    move(QPointF(grid.width() - 10, grid.height() - 10));
    h.clock.advance(0.1);
    move(inside);
    h.clock.advance(0.1);
    EXPECT_EQ(grid.sliceHover().hoveredTaskID(), QStringLiteral("a"));
    move(QPointF(grid.width() - 10, grid.height() - 10));
    h.clock.advance(0.15);
    EXPECT_FALSE(grid.sliceHover().hoveredTaskID().has_value());
}

TEST_F(WeekGridViewTest, NarrowGridsEndOnAWholeColumnAndEveryCardSaysWhatItIs)
{
    showGrid();
    for (const int width : {1000, 882, 700}) {
        SCOPED_TRACE(width);
        grid.resize(width, 700);
        QCoreApplication::processEvents();
        const int last = grid.columnsInView().back();
        h.state->setGhostBlocks({workBlock("short", h.at(3, 6, 15), 7, QStringLiteral("Stretch")),
                                 workBlock("long", h.at(3, 6, 10, 25) + last * 86400.0, 110,
                                           QStringLiteral("Write the report"))});
        playChange();
        grid.scroller().setContentY(600);
        renderWidget(grid, false);

        // The trailing column in view ends inside the strip, and so does every line of its card.
        const QRectF strip = grid.stripRect();
        EXPECT_LE(grid.columnOrigin(last).x() + grid.metrics().columnWidth(last + WeekGridConfig::todayIndex),
                  strip.right() + 0.5);
        ASSERT_EQ(grid.column(last).cardLayouts().size(), 1u);
        for (const WeekTextRun& run : grid.column(last).cardLayouts().front().runs)
            EXPECT_LE((run.rect.translated(grid.columnOrigin(last))).right(), strip.right() + 0.5) << run.text.toStdString();

        // A 7-minute card shows what its title can; hovering it names it and its time in full.
        const AccurateTaskLayout& card = grid.column(0).cards().front();
        const QPointF inside = grid.columnOrigin(0) + QPointF(card.x + card.width / 2, card.y + card.height / 2);
        const QString named = QStringLiteral("Stretch\n") + taskTimeRangeText(h.at(3, 6, 15), h.at(3, 6, 15, 7), h.calendar());
        EXPECT_EQ(grid.toolTipAt(inside), named);
        QHelpEvent help(QEvent::ToolTip, inside.toPoint(), grid.mapToGlobal(inside.toPoint()));
        QCoreApplication::sendEvent(&grid, &help);
        EXPECT_EQ(QToolTip::text(), named);
        EXPECT_TRUE(grid.toolTipAt(strip.topLeft() + QPointF(2, 2)).isEmpty());
    }
}

TEST_F(WeekGridViewTest, KeptColumnPicturesMatchFreshPaintingAndFollowChanges)
{
    h.state->setGhostBlocks({workBlock("a", h.at(3, 6, 9, 10), 45, QStringLiteral("Draft the brief")),
                             workBlock("b", h.at(3, 5, 10), 30, QStringLiteral("Email Ana")),
                             workBlock("a", h.at(3, 7, 11), 60, QStringLiteral("Draft the brief"))});
    h.addEvent(h.addCalendar(QStringLiteral("Work"), {0.36, 0.55, 0.75, 1.0}), QStringLiteral("Standup"),
               h.at(3, 6, 9, 30), h.at(3, 6, 9, 45));
    showGrid();
    // Offsets off whole pixels, so each column's picture must keep its sub-pixel place.
    grid.scroller().setContentX(grid.metrics().columnOffset(88) + 13.5);
    grid.scroller().setContentY(480.25);
    const QRect strip = grid.stripRect().toAlignedRect().adjusted(0, 0, -1, -1);

    auto fresh = [&] { return freshGridImage(false); };
    // A scroll onto the place, then frames that make the pictures and reuse them: each must match
    // fresh painting.
    auto expectFramesMatch = [&](const char* step) {
        SCOPED_TRACE(step);
        const QImage expected = fresh();
        playChange();
        const double x = grid.scroller().contentX();
        for (int step = 5; step >= 0; --step) {
            grid.scroller().setContentX(x - step);
            renderWidget(grid, false);
        }
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_LE(largestDifference(renderWidget(grid, false), expected, strip), 2) << "frame " << frame;
        int kept = 0;
        for (const int offset : grid.columnsInView())
            kept += grid.column(offset).hasImage() ? 1 : 0;
        EXPECT_GE(kept, 4);
    };

    expectFramesMatch("first frames");
    grid.scroller().setContentX(grid.scroller().contentX() + 37);
    expectFramesMatch("scrolled by whole pixels");
    h.state->setGhostBlocks({workBlock("a", h.at(3, 6, 14), 45, QStringLiteral("Draft the brief")),
                             workBlock("b", h.at(3, 5, 10), 30, QStringLiteral("Email Ana")),
                             workBlock("a", h.at(3, 7, 11), 60, QStringLiteral("Draft the brief"))});
    playChange();
    expectFramesMatch("a block moved");
    grid.sliceHover().setHoveredTaskID(QStringLiteral("a"));
    expectFramesMatch("slices hovered");

    // At rest, a hover or a plan change makes again only the pictures whose content changed.
    auto imagesMade = [&] {
        std::map<int, int> made;
        for (const int offset : grid.columnsInView())
            made[offset] = grid.column(offset).imagesMade();
        return made;
    };
    const std::map<int, int> beforeHover = imagesMade();
    for (const char* hovered : {"b", "a"}) {
        SCOPED_TRACE(hovered);
        grid.sliceHover().setHoveredTaskID(QString::fromLatin1(hovered));
        EXPECT_LE(largestDifference(renderWidget(grid, false), fresh(), strip), 2);
    }
    grid.sliceHover().release(QStringLiteral("a"));
    EXPECT_LE(largestDifference(renderWidget(grid, false), fresh(), strip), 2);
    EXPECT_EQ(imagesMade(), beforeHover);

    ASSERT_EQ(grid.column(1).cards().size(), 1u);
    h.state->setGhostBlocks({workBlock("a", h.at(3, 6, 14), 45, QStringLiteral("Draft the brief")),
                             workBlock("b", h.at(3, 5, 10), 30, QStringLiteral("Email Ana")),
                             workBlock("a", h.at(3, 7, 13), 60, QStringLiteral("Draft the brief"))});
    playChange();
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_LE(largestDifference(renderWidget(grid, false), fresh(), strip), 2) << "frame " << frame;
    const std::map<int, int> afterMove = imagesMade();
    std::vector<int> remade;
    for (const auto& entry : afterMove) {
        if (entry.second != beforeHover.at(entry.first))
            remade.push_back(entry.first);
    }
    EXPECT_EQ(remade, std::vector<int>{1});

    // Columns far from the view let their pictures go.
    grid.scroller().setContentX(grid.metrics().columnOffset(150));
    renderWidget(grid, false);
    EXPECT_FALSE(grid.column(0).hasImage());
}

TEST_F(WeekGridViewTest, KeptPicturesMatchFreshPaintingExactlyInLightAndDark)
{
    // Cards and an event with text, so that the columns' pictures hold glyphs as well as fills.
    h.state->setGhostBlocks({workBlock("a", h.at(3, 6, 9, 10), 45, QStringLiteral("Draft the brief")),
                             workBlock("b", h.at(3, 5, 10), 30, QStringLiteral("Email Ana"))});
    h.addEvent(h.addCalendar(QStringLiteral("Work"), {0.36, 0.55, 0.75, 1.0}), QStringLiteral("Standup"),
               h.at(3, 6, 9, 30), h.at(3, 6, 9, 45));
    showGrid();
    // Off whole pixels both ways, so the pictures must keep their sub-pixel place.
    grid.scroller().setContentX(grid.metrics().columnOffset(88) + 13.5);
    grid.scroller().setContentY(480.25);
    const QRectF strip = grid.stripRect();
    const QRect header = QRectF(0, 0, grid.width(), strip.top()).toAlignedRect().adjusted(0, 0, -1, -1);
    const QRect labels = QRectF(0, strip.top(), strip.left(), strip.height()).toAlignedRect().adjusted(0, 0, -1, -1);
    const QRect columns = strip.toAlignedRect().adjusted(0, 0, -1, -1);
    auto expectFramesMatch = [&](const char* step, bool dark) {
        SCOPED_TRACE(step);
        const QImage expected = freshGridImage(dark);
        playChange();
        for (int frame = 0; frame < 3; ++frame) {
            const QImage shown = renderWidget(grid, dark);
            EXPECT_EQ(largestDifference(shown, expected, header), 0) << "dark " << dark << " frame " << frame;
            EXPECT_EQ(largestDifference(shown, expected, labels), 0) << "dark " << dark << " frame " << frame;
            // Text drawn into a kept column is blended over the paper as it is on screen.
            EXPECT_EQ(largestDifference(shown, expected, columns), 0) << "dark " << dark << " frame " << frame;
        }
        // The hour labels and at least the week's headers are copied from their pictures by now.
        EXPECT_GE(grid.keptMarginPictures(), 8);
    };

    expectFramesMatch("at rest", false);
    expectFramesMatch("at rest", true);
    grid.scroller().setContentX(grid.scroller().contentX() + 37);
    grid.scroller().setContentY(grid.scroller().contentY() + 11.5);
    expectFramesMatch("scrolled", true);
    // A new day renames every header cell and moves today's mark.
    h.state->setCalendarDayKey(h.calendar().startOfDay(h.at(3, 7, 0)));
    expectFramesMatch("the next day", true);
    expectFramesMatch("the next day", false);
}

TEST_F(WeekGridViewTest, DayHeaderMenuOpensTheDaysOwnHoursOnce)
{
    PanelPresenter panels;
    grid.setPanelPresenter(panels);
    showGrid();
    auto titles = [&](int offset) {
        std::vector<QString> result;
        for (const WeekGridView::MenuItem& item : grid.headerMenuItems(offset))
            result.push_back(item.title);
        return result;
    };
    const QString change = QStringLiteral("Change just this day…");
    const QString usual = QStringLiteral("Use my usual hours");
    EXPECT_EQ(titles(1), std::vector<QString>{change});

    grid.headerMenuItems(1).front().action();
    ASSERT_EQ(panels.stack().size(), 1u);
    const QUuid first = panels.stack().front().id;
    EXPECT_EQ(grid.ownHoursPanelID(1), first);
    EXPECT_EQ(panels.stack().front().width, 340);
    EXPECT_EQ(panels.stack().front().placement, MirnPanelPlacement::centered());
    std::unique_ptr<QWidget> content(panels.stack().front().content([] {}));
    auto* sheet = qobject_cast<OneDayHoursSheet*>(content.get());
    ASSERT_NE(sheet, nullptr);

    // The sheet edits that day: once it keeps its own hours, the menu offers the way back.
    sheet->load();
    sheet->setStartHour(sheet->startHour() + 1.5);
    sheet->keep();
    EXPECT_EQ(titles(1), (std::vector<QString>{change, usual}));
    EXPECT_EQ(titles(2), std::vector<QString>{change});

    // Asking again while the panel is up opens nothing more; once it closes, a new one opens.
    grid.headerMenuItems(1).front().action();
    EXPECT_EQ(panels.stack().size(), 1u);
    panels.dismiss(first);
    EXPECT_FALSE(grid.ownHoursPanelID(1).has_value());
    grid.headerMenuItems(1).front().action();
    ASSERT_EQ(panels.stack().size(), 1u);
    EXPECT_NE(panels.stack().front().id, first);

    grid.headerMenuItems(1).back().action();  // "Use my usual hours"
    EXPECT_EQ(titles(1), std::vector<QString>{change});
    panels.dismissAll();
}

TEST_F(WeekGridViewTest, ADayWhoseEventsLoadHasItsSealedPlanReconciled)
{
    const platform::Date friday = h.calendar().startOfDay(h.at(3, 7, 0));
    h.state->sealedSchedules[friday] = {workBlock("a", h.at(3, 7, 10), 60)};
    h.addEvent(h.addCalendar(QStringLiteral("Work"), {0.36, 0.55, 0.75, 1.0}), QStringLiteral("Workshop"),
               h.at(3, 7, 10), h.at(3, 7, 11));
    const int before = h.state->replanCount();
    showGrid();
    renderWidget(grid, false);
    EXPECT_EQ(grid.column(1).events().size(), 1u);
    // Friday was planned again around the workshop, once.
    EXPECT_EQ(h.state->replanCount(), before + 1);
    for (const ScheduledBlockRef& block : h.state->sealedSchedules[friday])
        EXPECT_FALSE(block->scheduledTime() < h.at(3, 7, 11) && h.at(3, 7, 10) < block->endTime());
    // Frames after that read the day from the cache and ask for nothing more.
    renderWidget(grid, false);
    EXPECT_EQ(h.state->replanCount(), before + 1);
}

TEST_F(WeekGridViewTest, UnscheduleTakesATasksCalendarCopyOffAgain)
{
    platform::StoreCalendar list;
    list.title = QStringLiteral("Inbox");
    list.allowsEvents = false;
    list.allowsReminders = true;
    h.store->saveCalendar(list);
    h.calendarManager->refreshAuthorization();
    platform::Reminder reminder;
    reminder.calendar = list;
    reminder.title = QStringLiteral("Write report");
    platform::DueDateComponents due;
    due.components.year = 2025;
    due.components.month = 3;
    due.components.day = 7;
    reminder.dueDateComponents = due;
    h.store->saveReminder(reminder);
    h.state->setUnifiedTasks({UnifiedTask(std::make_shared<platform::Reminder>(reminder))});

    const platform::StoreCalendar work = h.addCalendar(QStringLiteral("Work"), {0.36, 0.55, 0.75, 1.0});
    h.addEvent(work, QStringLiteral("⚡️ Write report"), h.at(3, 7, 9), h.at(3, 7, 10));  // its task by title
    h.addEvent(work, QStringLiteral("⚡️ Old block"), h.at(3, 7, 12), h.at(3, 7, 13));    // no task left
    h.addEvent(work, QStringLiteral("Dentist"), h.at(3, 7, 15), h.at(3, 7, 16));         // not the program's
    showGrid();
    grid.scroller().setContentY(500);
    renderWidget(grid, false);
    std::map<QString, CalendarEventSnapshot> byTitle;
    for (const CalendarEventSnapshot& event : grid.column(1).events())
        byTitle[event.title.value_or(QString())] = event;
    ASSERT_EQ(byTitle.size(), 3u);

    // The menu is offered only on the marked events, found under the pointer.
    const EventGeometry dentist = eventGeometry(byTitle[QStringLiteral("Dentist")], DayColumnGeometry{}, h.calendar());
    const QPointF overDentist = grid.columnOrigin(1) + QPointF(grid.metrics().columnWidth(91) / 2, dentist.y + 10);
    ASSERT_TRUE(grid.eventAt(overDentist).has_value());
    EXPECT_EQ(grid.eventAt(overDentist)->title, QStringLiteral("Dentist"));
    EXPECT_TRUE(grid.eventMenuItems(byTitle[QStringLiteral("Dentist")]).empty());
    const auto items = grid.eventMenuItems(byTitle[QStringLiteral("⚡️ Write report")]);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().title, QStringLiteral("Unschedule"));

    // Through its task: the task's date goes, the event is left to the task's own unscheduling.
    items.front().action();
    EXPECT_FALSE(h.store->reminder(reminder.calendarItemIdentifier)->dueDateComponents.has_value());
    EXPECT_TRUE(h.store->event(*byTitle[QStringLiteral("⚡️ Write report")].eventIdentifier).has_value());

    // With no task linked, the event itself is removed, as the program's own write.
    h.clock.advance(5);
    grid.eventMenuItems(byTitle[QStringLiteral("⚡️ Old block")]).front().action();
    EXPECT_FALSE(h.store->event(*byTitle[QStringLiteral("⚡️ Old block")].eventIdentifier).has_value());
    EXPECT_TRUE(h.store->event(*byTitle[QStringLiteral("Dentist")].eventIdentifier).has_value());
}

// A realistic week: about 25 blocks of several loads, 12 events (one all day), a completed marker,
// today (Thursday) in the middle.
class ScheduleTabScreenshot : public ::testing::Test {
protected:
    ScheduleTabScreenshot() { MirnMotion::setReduceMotionPreference(true); }
    ~ScheduleTabScreenshot() override { MirnMotion::setReduceMotionPreference(std::nullopt); }

    void fillWeek()
    {
        struct Plan {
            int day;
            int hour;
            int minute;
            int minutes;
            const char* task;
            const char* title;
        };
        const Plan plan[] = {
            {3, 9, 0, 90, "t1", "Quarterly report outline"}, {3, 11, 0, 30, "t2", "Reply to Ana"},
            {3, 14, 0, 60, "t3", "Grant budget"},             {4, 8, 30, 120, "t4", "Write chapter three"},
            {4, 13, 0, 45, "t5", "Review pull requests"},     {4, 15, 30, 30, "t2", "Reply to Ana"},
            {5, 9, 0, 60, "t6", "Interview notes"},           {5, 10, 30, 90, "t4", "Write chapter three"},
            {5, 16, 0, 30, "t7", "Book dentist"},             {6, 10, 0, 60, "t8", "Design review prep"},
            {6, 12, 0, 30, "t9", "Pay invoices"},             {6, 14, 0, 90, "t4", "Write chapter three"},
            {6, 16, 0, 45, "t10", "Call the landlord"},       {6, 17, 0, 30, "t11", "Water the plants"},
            {7, 9, 0, 120, "t12", "Slides for Monday"},       {7, 13, 30, 60, "t3", "Grant budget"},
            {7, 15, 0, 30, "t13", "Order printer ink"},       {8, 10, 0, 60, "t14", "Long run"},
            {8, 12, 0, 45, "t15", "Groceries"},               {8, 15, 0, 90, "t4", "Write chapter three"},
            {9, 11, 0, 60, "t16", "Plan next week"},          {9, 14, 0, 30, "t17", "Call Mum"},
            {9, 16, 0, 45, "t18", "Read paper on sleep"},     {7, 16, 30, 30, "t19", "Tidy desk"},
            {5, 12, 0, 30, "t20", "Renew passport form"},
        };
        std::vector<ScheduledBlockRef> blocks;
        for (const Plan& p : plan) {
            ScheduledBlockRef block = workBlock(p.task, h.at(3, p.day, p.hour, p.minute), p.minutes, QString::fromUtf8(p.title));
            if (p.minutes == 90 && QString::fromUtf8(p.task) == QStringLiteral("t4")) {
                block->portionLabel = QStringLiteral("part");
                block->declaredTotalDuration = 6 * 3600.0;
            }
            blocks.push_back(block);
        }
        blocks[12]->crossedEdge = true;
        blocks[9]->isLockedToTime = true;
        blocks[14]->dueDate = h.at(3, 10, 17);  // due soon: two dots
        blocks[15]->dueDate = h.at(3, 7, 17);   // due the same day: three dots
        // Today's plan holds today's events, as the planner leaves it, so loading them asks for no
        // new plan.
        for (const auto& [start, end] : {std::pair(h.at(3, 6, 9, 30), h.at(3, 6, 9, 45)),
                                         std::pair(h.at(3, 6, 11), h.at(3, 6, 12)),
                                         std::pair(h.at(3, 6, 15, 30), h.at(3, 6, 16))}) {
            ScheduledBlockRef event = workBlock(QStringLiteral("event"), start, (end - start) / 60);
            event->isCalendarEvent = true;
            blocks.push_back(event);
        }
        h.state->lastPresentedSchedule = blocks;
        h.state->setGhostBlocks(blocks);

        ScheduledBlockRef done = workBlock("done", h.at(3, 6, 8, 30), 30, QStringLiteral("Inbox sweep"));
        done->isCompleted = true;
        done->completedAt = h.at(3, 6, 9, 5);
        h.state->setCompletedTodayBlocks({done});

        const platform::StoreCalendar work = h.addCalendar(QStringLiteral("Work"), {0.36, 0.55, 0.75, 1.0});
        const platform::StoreCalendar home = h.addCalendar(QStringLiteral("Home"), {0.72, 0.45, 0.40, 1.0});
        h.addEvent(work, QStringLiteral("Standup"), h.at(3, 3, 9, 30), h.at(3, 3, 9, 45));
        h.addEvent(work, QStringLiteral("Standup"), h.at(3, 4, 9, 30), h.at(3, 4, 9, 45));
        h.addEvent(work, QStringLiteral("Team lunch"), h.at(3, 4, 12, 0), h.at(3, 4, 13, 0));
        h.addEvent(work, QStringLiteral("1:1 with Priya"), h.at(3, 5, 14, 0), h.at(3, 5, 14, 30));
        h.addEvent(work, QStringLiteral("Standup"), h.at(3, 6, 9, 30), h.at(3, 6, 9, 45));
        h.addEvent(work, QStringLiteral("Design review"), h.at(3, 6, 11, 0), h.at(3, 6, 12, 0));
        h.addEvent(home, QStringLiteral("School pickup"), h.at(3, 6, 15, 30), h.at(3, 6, 16, 0));
        h.addEvent(work, QStringLiteral("All hands"), h.at(3, 7, 11, 0), h.at(3, 7, 12, 30));
        h.addEvent(home, QStringLiteral("Yoga"), h.at(3, 8, 9, 0), h.at(3, 8, 10, 0));
        h.addEvent(home, QStringLiteral("Dinner at Sam's"), h.at(3, 8, 18, 0), h.at(3, 8, 20, 0));
        h.addEvent(home, QStringLiteral("Market"), h.at(3, 9, 9, 30), h.at(3, 9, 10, 30));
        h.addEvent(home, QStringLiteral("Half-term"), h.at(3, 7, 0), h.at(3, 8, 0), true);
    }

    ScheduleHarness h;
};

TEST_F(ScheduleTabScreenshot, ARealisticWeekInLightAndDark)
{
    fillWeek();
    ScheduleTab tab(*h.state, *h.calendarManager, *h.preferences, h.clock);
    tab.resize(1280, 860);
    tab.setPalette(test::paperPalette(false));
    tab.show();
    QCoreApplication::processEvents();
    h.clock.advance(0.1);
    WeekGridView& grid = *tab.grid();
    grid.scroller().setContentX(grid.metrics().columnOffset(87));  // Monday first, Thursday in the middle
    grid.scroller().setContentY(450);
    EXPECT_EQ(grid.columnsInView(), (std::vector<int>{-3, -2, -1, 0, 1, 2, 3}));
    EXPECT_TRUE(tab.subtitle()->text().startsWith(QStringLiteral("March 2025 · Mar 3-9 · ")));
    // The risk dots have come in (they show one after another as their cards first appear).
    renderWidget(tab, false);
    const double revealed = FrameClock::shared().now() + 0.6;
    while (FrameClock::shared().now() < revealed)
        QThread::msleep(5);

    const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
    for (const bool dark : {false, true}) {
        const QImage image = renderWidget(tab, dark);
        if (!folder.isEmpty() && QDir().mkpath(folder))
            image.save(QStringLiteral("%1/schedule-week-%2.png").arg(folder, dark ? QStringLiteral("dark") : QStringLiteral("light")));

        const QPoint gridAt = grid.mapTo(&tab, QPoint(0, 0));
        int cardsSeen = 0;
        int shortCards = 0;
        int riskCards = 0;
        for (const int offset : grid.columnsInView()) {
            const DayColumn& column = grid.column(offset);
            const QPointF origin = grid.columnOrigin(offset) + gridAt;
            const double width = grid.metrics().columnWidth(offset + 90);
            for (size_t i = 0; i < column.cards().size(); ++i) {
                const AccurateTaskLayout& card = column.cards()[i];
                // Every card lies inside its column.
                EXPECT_GE(card.x, 0);
                EXPECT_LE(card.x + card.width, width);
                const QRectF frame = QRectF(card.x, card.y, card.width, card.height).translated(origin);
                const QRectF visible = frame.intersected(QRectF(grid.stripRect()).translated(gridAt));
                if (visible.height() < card.height)
                    continue;
                ++cardsSeen;
                // The card's own paper shows in its lower right corner.
                const QColor corner = image.pixelColor(int(frame.right() - 4), int(frame.bottom() - 4));
                EXPECT_TRUE(nearColour(corner, MirnPalette::blockPaper.resolve(dark), 6))
                    << offset << " " << column.cards()[i].renderID.toStdString();
                // Nothing of the text is cut: every line lies inside the card.
                for (const WeekTextRun& run : column.cardLayouts()[i].runs)
                    EXPECT_TRUE(QRectF(card.x, card.y, card.width, card.height).contains(run.rect)) << run.text.toStdString();
                if (card.block->dueDate) {
                    // A task with a deadline shows its risk dots in the risk's hue.
                    const auto& dots = column.cardLayouts()[i].signalDots;
                    ASSERT_TRUE(dots.has_value()) << card.renderID.toStdString();
                    const QColor dot = image.pixelColor((dots->topRight() + origin + QPointF(-2, 2)).toPoint());
                    EXPECT_NEAR(dot.hueF(), DeadlineRisk::color(DeadlineRisk::level(*card.block, h.calendar())).hueF(), 0.06);
                    ++riskCards;
                }
                if (card.block->duration() != 30 * 60)
                    continue;
                ++shortCards;
                // In a 30-minute card the title's ink stays clear of the top and bottom edges.
                const QColor paper = MirnPalette::blockPaper.resolve(dark);
                int top = -1;
                int bottom = -1;
                for (int y = int(frame.top()); y < int(frame.bottom()); ++y) {
                    for (int x = int(frame.left() + 16); x < int(frame.right() - 12); ++x) {
                        const QColor pixel = image.pixelColor(x, y);
                        if (std::abs(pixel.lightness() - paper.lightness()) > 90) {
                            top = top < 0 ? y : top;
                            bottom = y;
                        }
                    }
                }
                ASSERT_GE(top, 0) << "no title drawn in " << card.renderID.toStdString();
                EXPECT_GT(top, frame.top() + 1);
                EXPECT_LT(bottom, frame.bottom() - 1);
                ASSERT_FALSE(column.cardLayouts()[i].runs.empty());
            }
        }
        EXPECT_GE(cardsSeen, 15);
        EXPECT_GE(shortCards, 4);
        EXPECT_EQ(riskCards, 2);
        // The all-day event is not drawn as a timed card; the completed marker is.
        EXPECT_EQ(grid.column(1).events().size(), 1u);
        EXPECT_EQ(grid.column(0).markers().size(), 1u);
    }
    EXPECT_TRUE(tab.subtitle()->text().contains(QStringLiteral("5 blocks today"))) << tab.subtitle()->text().toStdString();
}

}  // namespace
}  // namespace mirn
