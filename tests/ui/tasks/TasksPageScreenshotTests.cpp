/*
 * Paints the tasks page to images and compares chosen pixels with the colours that should be
 * there. One fixture fills and loads the harness's store before the page is built; a test then
 * expands, drags or scrolls the page and takes its shots. Sample points are worked out in the
 * page's coordinates and multiplied by the image's device pixel ratio before a pixel is read.
 * Layout and state are checked beside the pixels, so an image of the wrong state does not pass
 * unnoticed.
 */
#include "TasksPageHarness.h"

#include "ui/kit/Motion.h"
#include "ui/tasks/TaskRowView.h"
#include "ui/tasks/TasksListVisibility.h"
#include "ui/tasks/TasksView.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>

using namespace mirn;
using test::TasksPageHarness;

namespace {

// About thirty tasks in four coloured lists: overdue, today, the coming days, later and undated.
struct TasksFixture {
    // Adds 19 dated and 11 undated tasks, 30 in all, the number the first test expects as the open
    // count. A task added or taken away here has to be matched there.
    explicit TasksFixture(TasksPageHarness& h)
    {
        const platform::StoreCalendar work = h.addList(QStringLiteral("Work"), {0.20, 0.45, 0.85, 1});
        const platform::StoreCalendar home = h.addList(QStringLiteral("Home"), {0.90, 0.35, 0.35, 1});
        const platform::StoreCalendar study = h.addList(QStringLiteral("Study"), {0.30, 0.70, 0.35, 1});
        const platform::StoreCalendar errands = h.addList(QStringLiteral("Errands"), {0.85, 0.65, 0.15, 1});
        // The earliest due date of all. Its id is kept because the tests sample and expand this
        // row.
        first = h.addTask(work, QStringLiteral("Send the quarterly numbers"), h.at(7, 17));
        h.addTask(home, QStringLiteral("Renew the car insurance"), h.at(8), false);
        h.addTask(work, QStringLiteral("Prepare the design review"), h.at(10, 14, 30));
        h.addTask(study, QStringLiteral("Read chapter 4"), h.at(10), false);
        h.addTask(errands, QStringLiteral("Pick up the parcel"), h.at(10, 17));
        h.addTask(home, QStringLiteral("Water the plants"), h.at(10), false);
        h.addTask(work, QStringLiteral("Reply to Anna about the launch"), h.at(11, 9));
        h.addTask(study, QStringLiteral("Problem set 3"), h.at(11), false);
        h.addTask(errands, QStringLiteral("Buy birthday card"), h.at(12, 12));
        h.addTask(work, QStringLiteral("Draft the hiring plan"), h.at(12, 16));
        h.addTask(home, QStringLiteral("Call the plumber"), h.at(13, 8, 30));
        h.addTask(study, QStringLiteral("Lab report"), h.at(14, 23, 59));
        h.addTask(work, QStringLiteral("Team retrospective notes"), h.at(14), false);
        h.addTask(errands, QStringLiteral("Return library books"), h.at(15, 11));
        h.addTask(home, QStringLiteral("Clean the gutters"), h.at(16), false);
        h.addTask(work, QStringLiteral("Budget for next quarter"), h.at(19, 10));
        h.addTask(study, QStringLiteral("Midterm revision"), h.at(24), false);
        h.addTask(home, QStringLiteral("Book the summer trip"), h.at(28, 18));
        h.addTask(errands, QStringLiteral("Passport photos"), h.at(31), false);
        for (const char* title : {"Learn the new shortcut keys", "Sort old photos", "Try the bread recipe", "Fix the bike light",
                                  "Write to grandma", "Look into a standing desk", "Tidy the downloads folder",
                                  "Plan the garden beds", "Practice the guitar piece", "Find a new podcast", "Back up the laptop"}) {
            // Static, so the count carries over from one title to the next. Counting from 0, the
            // titles go to work, home, study and errands, and the fifth (4 % 4 = 0) goes to work
            // again.
            static int n = 0;
            const platform::StoreCalendar lists[] = {work, home, study, errands};
            h.addTask(lists[n++ % 4], QString::fromLatin1(title));
        }
        h.load();
    }
    QString first;
};

}  // namespace

TEST(TasksPageScreenshotTest, ThePageInLightAndDark)
{
    TasksPageHarness h;
    TasksFixture fixture(h);
    auto page = h.makePage(1000, 1500);
    for (bool dark : {false, true}) {
        const QImage image = test::tasksShot(*page, dark, QStringLiteral("tasks-page"));
        // The first row's list dot is drawn in its list's colour.
        TaskRowView* row = page->rowView(fixture.first);
        ASSERT_TRUE(row);
        // The row line's corner plus the dot's centre within it. At a ratio of 2, a dot at (40,
        // 120) on the page is read from the image at (80, 240).
        const QPointF dot = page->rowLineRect(fixture.first).topLeft() + row->dotRect().center();
        const QColor expected = row->inputs().listColor.resolve(dark);
        const QColor drawn = image.pixelColor((dot * image.devicePixelRatio()).toPoint());
        // A channel may be off by up to 24 of 255, which leaves room for small differences in
        // painting but not for another list's colour.
        EXPECT_NEAR(drawn.red(), expected.red(), 24);
        EXPECT_NEAR(drawn.green(), expected.green(), 24);
        EXPECT_NEAR(drawn.blue(), expected.blue(), 24);
    }
    EXPECT_EQ(page->model().visibleOpenCount(), 30);
}

TEST(TasksPageScreenshotTest, AnExpandedRow)
{
    TasksPageHarness h;
    TasksFixture fixture(h);
    test::StillMotion still;
    auto page = h.makePage(1000, 900);
    page->setExpanded(fixture.first, true);
    // Lets the expansion's pending work run, with no time passing, before the shots are taken.
    h.pass(0);
    for (bool dark : {false, true})
        test::tasksShot(*page, dark, QStringLiteral("tasks-page-expanded"));
    EXPECT_TRUE(page->detailView());
}

// A row lifted over the today section: the section's gold wash, the "Lock in" badge and the lifted card.
TEST(TasksPageScreenshotTest, ARowDraggedOntoToday)
{
    TasksPageHarness h;
    TasksFixture fixture(h);
    test::StillMotion still;
    auto page = h.makePage(1000, 900);
    TasksListSurface* surface = page->surface();
    const auto& sections = surface->sections();
    // Found by kind and not by index, because the overdue tasks also have rows on the page.
    const auto today = std::find_if(sections.begin(), sections.end(),
                                    [](const auto& s) { return s.group.kind == TasksRenderGroup::Kind::today; });
    ASSERT_NE(today, sections.end());
    // The dragged row is the first one of the section after today, so that section has to exist
    // before it is dereferenced.
    ASSERT_NE(today + 1, sections.end());
    const QRectF from = (today + 1)->rows.front().rect;
    const QPointF grab(from.left() + 120, from.top() + TaskRowView::kLineHeight / 2);
    test::sendMouse(surface, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    // Moves straight up or down from the grab point, at the same x, to the middle of the today
    // section.
    test::sendMouse(surface, QEvent::MouseMove, QPointF(grab.x(), today->rect.center().y()), Qt::LeftButton);
    ASSERT_TRUE(page->isDragTarget());
    for (bool dark : {false, true}) {
        const QImage image = test::tasksShot(*page, dark, QStringLiteral("tasks-page-drag-today"));
        // The today section's empty top-left corner carries the faint gold wash; the paper is left bare.
        const QPointF washed = surface->mapTo(page, (today->rect.topLeft() + QPointF(60, 4)).toPoint());
        const QColor paper = MirnPalette::paper.resolve(dark);
        const QColor drawn = image.pixelColor((washed * image.devicePixelRatio()).toPoint());
        // Any difference from the bare paper will do: the wash is faint, and its exact shade is
        // not fixed here.
        EXPECT_NE(drawn, paper);
    }
    // Ends the drag after both shots, so the page is not left holding a lifted row.
    test::sendMouse(surface, QEvent::MouseButtonRelease, QPointF(grab.x(), today->rect.center().y()), Qt::NoButton);
}

TEST(TasksPageScreenshotTest, AScrolledSectionKeepsItsDayLabelBelowTheQuickAddLine)
{
    // Held in place, held below the top fade, pushed out by the section's end.
    struct Case {
        double viewTop;
        double labelTop;
    };
    // The section runs from 16 to 500 and the label is 40 high, so its top may go no lower than
    // 460. At a view top of 15 it is still at 16, at 200 it is held one below, at 201, and at 470
    // the limit of 460 wins over 471.
    for (const Case& c : {Case{0, 16}, Case{15, 16}, Case{200, 201}, Case{470, 460}, Case{900, 460}}) {
        EXPECT_DOUBLE_EQ(TasksListSurface::stickyLabelTop(16, 500, c.viewTop, 40), c.labelTop) << c.viewTop;
    }

    TasksPageHarness h;
    TasksFixture fixture(h);
    test::StillMotion still;
    auto page = h.makePage(1000, 520);
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    const TasksListSurface::SectionPlace& last = page->surface()->sections().back();
    // A scroll bar cuts a value off at its maximum, so without this check a short list would
    // quietly stop before the wanted position.
    ASSERT_GT(bar->maximum(), last.rect.top() + 80);
    // Scrolls 80 past the section's start, so that the label can be in view only by being held
    // there.
    bar->setValue(static_cast<int>(last.rect.top()) + 80);
    const QImage image = test::tasksShot(*page, false, QStringLiteral("tasks-page-scrolled"));

    // Some ink of the label in the header column, just below the list's top fade.
    const QPoint viewTop = page->scrollArea()->viewport()->mapTo(page, QPoint(0, 0));
    const QColor paper = MirnPalette::paper.resolve(false);
    int inked = 0;
    const double dpr = image.devicePixelRatio();
    // Looks at a band 22 high and 86 wide, one sample for each logical pixel whatever the image's
    // ratio.
    for (int y = viewTop.y() + 18; y < viewTop.y() + 40; ++y) {
        for (int x = 34; x < 120; ++x) {
            const QColor c = image.pixelColor(QPoint(static_cast<int>(x * dpr), static_cast<int>(y * dpr)));
            // The three channel differences are added up: 40 + 40 + 40 = 120 counts as ink, while
            // a faint tint of 10 + 10 + 10 = 30 does not.
            if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) + std::abs(c.blue() - paper.blue()) > 90)
                ++inked;
        }
    }
    EXPECT_GT(inked, 10);
}
