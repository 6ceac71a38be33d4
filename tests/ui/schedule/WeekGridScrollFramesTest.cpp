/*
 * Checks that the week grid reuses what it has already drawn: column pictures across a sideways
 * snap, and header chips across a scroll and a task change. Two clocks drive it by hand. The
 * harness clock lets the first load settle and the rest before a snap run out, while the shared
 * frame clock then steps the spring itself. A test puts its blocks or tasks into the state, calls
 * show(), then scrolls. It compares picture counts or chip pointers taken before and after.
 */
#include "ScheduleHarness.h"

#include "model/MirnPreferencesManager.h"
#include "support/PaperPalette.h"
#include "ui/kit/ListColourCard.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeekScroll.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace mirn {
namespace {

using test::ScheduleHarness;
using test::workBlock;

// A grid 1158 wide (seven columns of 148.57, so column edges fall between pixels) over the harness's
// central state (Thursday 6 March 2025, 13:45 in Berlin), with motion on a frame clock the test moves.
class WeekGridScrollFrames : public ::testing::Test {
protected:
    WeekGridScrollFrames()
    {
        // The snap test needs a spring that takes several frames, so motion is forced on here.
        MirnMotion::setReduceMotionPreference(false);
        FrameClock::shared().setManual(true);
        grid.setPanelPresenter(panels);
        grid.resize(1158, 700);
        grid.setPalette(test::paperPalette(false));
    }
    ~WeekGridScrollFrames() override
    {
        // Both settings are static or shared, so they would outlive this fixture and reach later
        // tests.
        FrameClock::shared().setManual(false);
        MirnMotion::setReduceMotionPreference(std::nullopt);
    }
    void show()
    {
        grid.show();
        QCoreApplication::processEvents();
        h.clock.advance(3);  // the first load settles
    }
    QImage frame()
    {
        // Pending events go first so that the picture shows the state just set. A new QImage holds
        // uninitialised pixels, hence the fill before rendering.
        QCoreApplication::processEvents();
        QImage image(grid.size(), QImage::Format_ARGB32);
        image.fill(MirnPalette::paper.resolve(false));
        grid.render(&image);
        return image;
    }
    // Keyed by column offset, so comparing two of these maps fails when the columns in view differ
    // as well as when a count does.
    std::map<int, int> imagesMade()
    {
        std::map<int, int> made;
        for (const int offset : grid.columnsInView())
            made[offset] = grid.column(offset).imagesMade();
        return made;
    }
    // Adds to `tasks` only; the grid sees nothing until the test passes the vector to
    // setUnifiedTasks().
    void errand(const char* id, const char* title, int day, int hour)
    {
        auto made = std::make_shared<platform::Reminder>();
        made->calendarItemIdentifier = QString::fromUtf8(id);
        made->title = QString::fromUtf8(title);
        platform::StoreCalendar list;
        list.calendarIdentifier = QStringLiteral("errands");
        made->calendar = list;
        platform::DueDateComponents due;
        due.components.year = 2025;
        due.components.month = 3;
        due.components.day = day;
        due.components.hour = hour;
        due.components.minute = 0;
        made->dueDateComponents = due;
        tasks.emplace_back(made);
    }

    ScheduleHarness h;
    WeekVisibleDayStore store;
    PanelPresenter panels;
    // Declared after the harness, store and presenter it is given, so it is destroyed before them.
    WeekGridView grid{*h.state, *h.calendarManager, h.clock, store, h.preferences.get()};
    std::vector<UnifiedTask> tasks;
};

TEST_F(WeekGridScrollFrames, TheSnapSpringMovesInWholePixelsAndLandsOnPicturesAlreadyKept)
{
    h.state->setGhostBlocks({workBlock("a", h.at(3, 6, 15), 45, QStringLiteral("Draft the brief")),
                             workBlock("b", h.at(3, 8, 15), 30, QStringLiteral("Email Ana"))});
    show();
    grid.scroller().setContentY(grid.scroller().maxContentY() / 2);
    frame();
    frame();

    // A sideways gesture that stops between columns: after 0.15 s of rest the strip springs to the
    // nearest column edge, itself between pixels.
    grid.scroller().scrollBy(0.4 * grid.metrics().columnWidth(0) + 0.3, 0);
    // Taken before the clock moves, while the strip still stands where the gesture left it. The
    // gesture covers about 59.7 (0.4 of 148.57, plus 0.3), less than half a column.
    const double target = grid.scroller().snappedContentX(grid.scroller().contentX());
    ASSERT_GT(std::abs(target - std::round(target)), 0.01) << "the rest must lie between pixels";
    h.clock.advance(0.2);
    const double dpr = grid.devicePixelRatioF();
    int frames = 0;
    std::vector<int> offPixel;  // frames whose place is not whole device pixels from the rest
    // At most 240 steps of 1/60 s, four seconds, so a spring that never lands fails the exact
    // comparison below instead of looping for ever.
    for (; frames < 240 && grid.scroller().contentX() != target; ++frames) {
        FrameClock::shared().advance(1.0 / 60);
        // Measured from the rest, not from zero, because the rest is itself fractional. At a ratio
        // of 1 and a rest of 100.86, 108.86 is 8 away and counts as whole, while 109 is 8.14 away
        // and does not.
        const double away = (grid.scroller().contentX() - target) * dpr;
        if (std::abs(away - std::round(away)) > 1e-6)
            offPixel.push_back(frames);
        frame();
    }
    ASSERT_EQ(grid.scroller().contentX(), target);
    // A jump straight to the target would leave `offPixel` empty too, so the spring must have
    // taken several frames.
    ASSERT_GT(frames, 5);
    EXPECT_TRUE(offPixel.empty()) << offPixel.size() << " of " << frames << " frames between pixels";

    // At rest the frames copy what the spring's frames kept: no column makes its picture again.
    const std::map<int, int> landed = imagesMade();
    frame();
    frame();
    EXPECT_EQ(imagesMade(), landed);
}

TEST_F(WeekGridScrollFrames, HeaderChipsAreKeptThroughAScrollAndRemadeWhenTheTasksChange)
{
    UserPreferences preferences = h.preferences->preferences();
    // Must match the list identifier that errand() gives its reminders.
    preferences.justReminderListIDs = {QStringLiteral("errands")};
    h.preferences->update(preferences);
    errand("r0", "Errand 0", 7, 9);
    errand("r1", "Errand 1", 7, 10);
    errand("s", "Saturday errand", 8, 10);
    h.state->setUnifiedTasks(tasks);
    show();
    ASSERT_EQ(grid.headerChips().size(), 3u);
    // A QPointer turns null when its chip is deleted, so a chip that was replaced can be told from
    // one that was kept.
    std::vector<QPointer<ReminderMarkerChip>> before(grid.headerChips().begin(), grid.headerChips().end());
    std::vector<QPoint> places;
    for (const ReminderMarkerChip* chip : grid.headerChips())
        places.push_back(chip->pos());

    // A scroll within the same days moves the same chips.
    grid.scroller().setContentX(grid.scroller().contentX() + 20);
    // Carries out any pending deleteLater() now; otherwise a discarded chip could still be alive
    // and pass for a kept one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(grid.headerChips().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        ASSERT_TRUE(before[i]) << "chip " << i << " was made again";
        EXPECT_EQ(grid.headerChips()[i], before[i].data());
        // Content scrolled 20 to the right moves the chips 20 to the left.
        EXPECT_EQ(grid.headerChips()[i]->pos(), places[i] - QPoint(20, 0));
    }

    // A changed task shows at once; the chips that still show the same stay.
    tasks.erase(tasks.begin());
    errand("r2", "Errand 2", 7, 11);
    h.state->setUnifiedTasks(tasks);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<QString> titles;
    for (const ReminderMarkerChip* chip : grid.headerChips())
        titles.push_back(chip->shownTitle());
    // The vector now runs Errand 1, Saturday errand, Errand 2, yet Friday's chips are expected
    // together ahead of Saturday's: the order follows the days, not the list.
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("Errand 1"), QStringLiteral("Errand 2"),
                                            QStringLiteral("Saturday errand")}));
    EXPECT_TRUE(before[2]) << "Saturday's chip is unchanged";
    EXPECT_FALSE(before[0]) << "Errand 0 is gone";
}

}  // namespace
}  // namespace mirn
