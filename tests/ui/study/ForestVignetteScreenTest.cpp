/*
 * Drives the forest band through the main window: the tests log practice hours, open the Study tab
 * and read the band's widgets, panels, stored values or painted pixels. Settling lets the window
 * catch up with the store, and step carries timed effects forward. Tests that depend on finished
 * pixels first call letThePlateWarm, which waits for the warmer and then for the still picture.
 * The presenter, the wash stamp cache and the motion preference are shared by the whole process,
 * so some tests check or reset them.
 */
#include "ui/study/ForestStudyFixture.h"
#include "ui/study/ForestStudyScreen.h"

#include "forest/ForestInkToken.h"
#include "forest/ForestPlateWarmer.h"
#include "forest/ForestPresenter.h"
#include "forest/ForestWashStampCache.h"
#include "practices/HabitStore.h"
#include "practices/PracticeStoreFixture.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "ui/forest/ForestMapView.h"
#include "ui/kit/Motion.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/LaunchGate.h"
#include "ui/study/ForestVignette.h"
#include "ui/study/RenaissanceView.h"
#include "ui/study/WoodNamingSheet.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include "forest/InkPlate.h"

#include <QEnterEvent>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <set>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::MainWindowHarness;

// The main window over a practices store of the test's own, on the Study tab.
class ForestVignetteScreenTest : public test::ForestStudyScreen {
protected:
    // Dates the sessions by the harness's clock, so a harness must exist before anything is
    // planted. The total is sessions times hours: 11 sessions of 2.0 make 22 hours.
    Habit plant(const QString& name, PracticeDomain area, int sessions, double hours)
    {
        return test::plantPractice(*store, name, area, h->clock.now(), sessions, hours);
    }
    // Lets the warmer compose every cell the band shows.
    void letThePlateWarm()
    {
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_TRUE(vignette());
        ForestPlateWarmer& warmer = vignette()->model().warmer();
        // A plate alone is not enough, as it can be there while cells are still being composed.
        // The pump has to be at rest too.
        const auto warm = [&] { return warmer.plate() && !warmer.isPumping(); };
        // A large forest takes a debug build a while on a busy machine.
        for (int i = 0; i < 4 && !warm(); ++i)
            MainWindowHarness::settleUntil(warm);
        EXPECT_TRUE(warm());
        MainWindowHarness::settle();
        // The still picture waits for its sprites, made on the tile workers.
        vignette()->band()->grab();
        // Painting the band is what asks for the still picture, so the grab has to come before
        // this wait.
        for (int i = 0; i < 4 && vignette()->model().isPreparingPicture(); ++i)
            MainWindowHarness::settleUntil([&] { return !vignette()->model().isPreparingPicture(); });
        EXPECT_FALSE(vignette()->model().isPreparingPicture());
    }
    template <typename T = QAbstractButton>
    T* visible(const QString& name) const
    {
        // Null stands for a missing widget as well as a hidden one, so EXPECT_FALSE on the result
        // covers both.
        T* found = h->find<T>(name);
        return found && found->isVisible() ? found : nullptr;
    }

};

TEST_F(ForestVignetteScreenTest, TheBandComesAtTwelveHoursFollowsThePointerAndOpensTheMap)
{
    const Habit violin = plant(QStringLiteral("Violin"), PracticeDomain::craft, 11, 1.0);
    openStudy();
    ASSERT_TRUE(h->find<RenaissanceView>());
    EXPECT_FALSE(vignette()) << "eleven hours keep the gap";

    // Eleven hours and this session's 3600 seconds make exactly twelve, so reaching the limit is
    // enough.
    store->logSession({QUuid::createUuid(), violin.id, h->clock.now() - 3600.0, 3600.0, std::nullopt}, true);
    MainWindowHarness::settle();
    ForestVignette* band = vignette();
    ASSERT_TRUE(band) << "twelve hours bring the band";
    EXPECT_EQ(band->band()->height(), 288);
    EXPECT_EQ(h->find<QLabel>(QStringLiteral("studyAllTimeLine"))->text(), QStringLiteral("12 returns · 12h all time"));

    // The same band lives on while the practices change: it rebuilds its map rather than itself.
    store->logSession({QUuid::createUuid(), violin.id, h->clock.now() - 60.0, 1800.0, std::nullopt}, true);
    MainWindowHarness::settle();
    // Equal pointers show that the widget was kept, which also lets the rest of the test go on
    // using band.
    EXPECT_EQ(vignette(), band);
    EXPECT_EQ(band->model().cachedMap()->branches.front().points.size(), 13u + 1u) << "root and thirteen sessions";

    EXPECT_NEAR(band->hintOpacity(), 0.0, 1e-9);
    // The events go straight to the painted strip, so the real pointer does not matter. The
    // opacities are read without a step in between and so must switch at once.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QCoreApplication::sendEvent(band->band(), &enter);
    EXPECT_TRUE(band->hovering());
    EXPECT_NEAR(band->hintOpacity(), 0.9, 1e-9);
    EXPECT_NEAR(band->glyphOpacity(), 0.85, 1e-9);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(band->band(), &leave);
    EXPECT_NEAR(band->hintOpacity(), 0.0, 1e-9);
    EXPECT_NEAR(band->glyphOpacity(), 0.28, 1e-9);

    // The presenter outlives a single test, so a map left open earlier would make the check after
    // the click worthless.
    ASSERT_FALSE(ForestPresenter::shared().isOpen());
    MainWindowHarness::click(*band->band());
    EXPECT_TRUE(ForestPresenter::shared().isOpen());
}

TEST_F(ForestVignetteScreenTest, TheBandsSeasonFollowsTheAppsDayNotTheMachines)
{
    plant(QStringLiteral("Violin"), PracticeDomain::craft, 12, 1.0);
    openStudy();
    ASSERT_TRUE(vignette());
    letThePlateWarm();
    const std::shared_ptr<InkPlate>& plate = vignette()->model().warmer().plate();
    ASSERT_NE(plate, nullptr);
    // January's 31 days, February's 28 and 5 of March make 64: the day of a common year, counted
    // from 1.
    EXPECT_EQ(plate->season(), 64) << "5 March by the app's clock, whatever the machine's date";
}

TEST_F(ForestVignetteScreenTest, NamingAWoodStoresTheNameAndItStaysAfterARestart)
{
    const Habit violin = plant(QStringLiteral("Violin"), PracticeDomain::craft, 14, 1.0);
    openStudy();
    QAbstractButton* offer = visible(QStringLiteral("woodNamingLine"));
    ASSERT_TRUE(offer) << "a wood walked fourteen hours is offered a name";
    MainWindowHarness::click(*offer);
    ASSERT_EQ(h->panels.stack().size(), 1u);
    EXPECT_EQ(h->panels.stack().front().width, 380);
    EXPECT_EQ(h->panels.stack().front().surface, MirnPanelSurface::forest);
    // The vignette holds the naming as the habit's id, beside the id of the panel that shows it.
    // Both must be empty again once the naming ends.
    EXPECT_EQ(vignette()->namingHabitID(), violin.id);
    auto* sheet = h->find<WoodNamingSheet>();
    ASSERT_TRUE(sheet);
    auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("woodNameField"));
    // The proposal sits in the placeholder, so the field's own text stays empty until something is
    // typed.
    const QString first = field->placeholderText();
    EXPECT_FALSE(first.isEmpty());

    // Typed text gives way to the next proposal, and "Name it" stores that proposal.
    field->setText(QStringLiteral("Something typed"));
    MainWindowHarness::click(*sheet->findChild<QAbstractButton*>(QStringLiteral("woodNameSuggestAnother")));
    EXPECT_TRUE(field->text().isEmpty());
    const QString second = field->placeholderText();
    EXPECT_NE(second, first);
    // The field is empty at this point, so the placeholder is the name that gets stored.
    MainWindowHarness::click(*sheet->findChild<QAbstractButton*>(QStringLiteral("woodNameNameIt")));
    MainWindowHarness::settle();
    EXPECT_EQ(store->woodNames().at(violin.id), second);
    EXPECT_TRUE(h->panels.stack().empty());
    EXPECT_FALSE(vignette()->namingHabitID());
    EXPECT_FALSE(vignette()->namingPanelID());
    EXPECT_FALSE(visible(QStringLiteral("woodNamingLine"))) << "a named wood is not offered again";

    // A restart: a new window over the same practices file.
    h.reset();
    // The window goes before the store because its state was given a plain pointer to it. The new
    // window gets the reopened store before the tab is opened.
    store.reset();
    store = practices.open();
    h = std::make_unique<MainWindowHarness>();
    h->state->setHabitStore(store.get());
    openStudy();
    ASSERT_TRUE(vignette());
    // The name has to come back through the newly built map as well, not just out of the store.
    EXPECT_EQ(vignette()->model().cachedMap()->woodLabels.at(violin.id), second);
    EXPECT_FALSE(visible(QStringLiteral("woodNamingLine")));
}

// The two halves run in opposite directions: first the panel is closed and the naming id must
// follow, then the id is cleared and the panel must follow.
TEST_F(ForestVignetteScreenTest, ClosingTheNamingPanelAnyWayClearsTheNaming)
{
    plant(QStringLiteral("Violin"), PracticeDomain::craft, 14, 1.0);
    openStudy();
    MainWindowHarness::click(*visible(QStringLiteral("woodNamingLine")));
    ASSERT_EQ(h->panels.stack().size(), 1u);
    h->panels.dismissAll();
    MainWindowHarness::settle();
    EXPECT_FALSE(vignette()->namingHabitID());
    EXPECT_FALSE(vignette()->namingPanelID());
    EXPECT_TRUE(store->woodNames().empty()) << "closing without naming writes nothing";

    // No name was stored in the first half, so the wood is still on offer and the line can be
    // clicked again.
    MainWindowHarness::click(*visible(QStringLiteral("woodNamingLine")));
    ASSERT_EQ(h->panels.stack().size(), 1u);
    vignette()->setNamingHabitID(std::nullopt);
    MainWindowHarness::settle();
    EXPECT_TRUE(h->panels.stack().empty());
    EXPECT_FALSE(vignette()->namingPanelID());
}

TEST_F(ForestVignetteScreenTest, ANewOverlookIsAnnouncedByTheQuietLineForAWhile)
{
    // Twenty-two hours of craft reach the first overlook; the store remembers none announced yet.
    plant(QStringLiteral("Violin"), PracticeDomain::craft, 11, 2.0);
    // A count has to be stored before the tab opens. With none, the first check would just
    // remember the one overlook and announce nothing; from 0 to 1 is a rise.
    store->setOverlooksSeen(0);
    openStudy();
    ForestVignette* band = vignette();
    ASSERT_TRUE(band);
    // The text is set as soon as the overlook is announced, while the label itself stays hidden
    // through the delay.
    EXPECT_EQ(band->quietLine(), ForestVignette::quietLineText());
    EXPECT_EQ(store->overlooksSeen(-1), 1);
    auto* line = h->find<QLabel>(QStringLiteral("forestQuietLine"));
    EXPECT_FALSE(line->isVisible()) << "the line waits before it comes";
    h->step(3);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("from here, you can see further"));
    // By 3 + 11.5 = 14.5 seconds the line has come and gone, and its text is cleared with it.
    h->step(11.5);
    EXPECT_FALSE(band->quietLine());
    EXPECT_FALSE(line->isVisible());

    // Leaving the screen lets the tinted washes go; coming back announces nothing new.
    letThePlateWarm();
    band->band()->grab();
    // The grab paints with tinted washes. Without this check, the zero after leaving the tab could
    // mean that there were none to let go.
    ASSERT_GT(ForestWashStampCache::shared().tintedCount(), 0u);
    h->clickTab(QStringLiteral("Tasks"));
    EXPECT_EQ(ForestWashStampCache::shared().tintedCount(), 0u);
    // The Study screen is built afresh on its tab, band included.
    h->clickTab(QStringLiteral("Study"));
    ASSERT_TRUE(vignette());
    // The new band compares the counts again, but the store now holds 1 and the map has one
    // overlook, so nothing has risen.
    EXPECT_FALSE(vignette()->quietLine());
}

TEST_F(ForestVignetteScreenTest, WithReducedMotionTheQuietLineComesAtOnceAndStays)
{
    // Set before the tab opens, so the band starts under it. The preference is shared by the whole
    // process, and the last line takes it back for the tests that follow.
    MirnMotion::setReduceMotionPreference(true);
    plant(QStringLiteral("Violin"), PracticeDomain::craft, 11, 2.0);
    store->setOverlooksSeen(0);
    openStudy();
    auto* line = h->find<QLabel>(QStringLiteral("forestQuietLine"));
    EXPECT_TRUE(line->isVisible());
    // Thirty seconds is well past the 14.5 by which the line has gone again when motion is not
    // reduced.
    h->step(30);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(vignette()->quietLine(), ForestVignette::quietLineText());
    MirnMotion::setReduceMotionPreference(std::nullopt);
}

TEST_F(ForestVignetteScreenTest, DarkAppearanceVeilsTheLightPlate)
{
    plant(QStringLiteral("Violin"), PracticeDomain::craft, 13, 1.0);
    openStudy();
    // Until the still picture is ready drawBand paints bare paper, and the veil would then be
    // checked on paper alone.
    letThePlateWarm();
    ForestVignette* band = vignette();
    ASSERT_TRUE(band);
    const QSize size = band->band()->size();
    QImage light(size, QImage::Format_ARGB32_Premultiplied);
    QImage dark(size, QImage::Format_ARGB32_Premultiplied);
    std::set<std::uint64_t> none;
    {
        QPainter painter(&light);
        // Both frames come from the same model at the same size, so the dark flag is what sets
        // them apart.
        band->model().drawBand(painter, QSizeF(size), false, none);
    }
    {
        QPainter painter(&dark);
        band->model().drawBand(painter, QSizeF(size), true, none);
    }
    // Everywhere the same picture, 15 % darker.
    for (const QPoint p : {QPoint(30, 30), QPoint(size.width() / 2, size.height() / 2), QPoint(size.width() - 40, 250)}) {
        const QColor l = light.pixelColor(p);
        const QColor d = dark.pixelColor(p);
        // A light channel of 0.80 must come out near 0.68. The tolerance of 0.01 is about two and
        // a half steps of an 8-bit channel, which leaves room for rounding.
        EXPECT_NEAR(d.redF(), l.redF() * 0.85, 0.01);
        EXPECT_NEAR(d.greenF(), l.greenF() * 0.85, 0.01);
        EXPECT_NEAR(d.blueF(), l.blueF() * 0.85, 0.01);
    }
}

TEST_F(ForestVignetteScreenTest, ScreenshotsOfThreeStagesOfGrowthAndTheNamingSheet)
{
    struct Stage {
        const char* name;
        std::vector<std::pair<PracticeDomain, int>> practices;  // area, daily sessions of 1.5 hours
    };
    // At 1.5 hours a session the stages come to 13.5, 142.5 and 1050 hours, so even the youngest
    // is past the twelve that bring the band.
    const Stage stages[] = {
        {"study-forest-young", {{PracticeDomain::craft, 9}}},
        {"study-forest-growing", {{PracticeDomain::craft, 40}, {PracticeDomain::knowledge, 30}, {PracticeDomain::body, 25}}},
        {"study-forest-mature",
         {{PracticeDomain::craft, 160}, {PracticeDomain::knowledge, 140}, {PracticeDomain::body, 120}, {PracticeDomain::expression, 110},
          {PracticeDomain::attention, 90}, {PracticeDomain::world, 80}}},
    };
    bool first = true;
    for (const Stage& stage : stages) {
        if (!first) {
            h.reset();
            // The store is closed before its tables are emptied and opened again afterwards, so it
            // starts without the last stage's practices. The sessions are deleted before the
            // habits they belong to.
            store.reset();
            practices.execute(QStringLiteral("DELETE FROM habit_sessions; DELETE FROM habits;"));
            store = practices.open();
            h = std::make_unique<MainWindowHarness>();
            h->state->setHabitStore(store.get());
        }
        first = false;
        // Numbering starts over with each stage; the names can repeat because the earlier habits
        // are gone.
        int n = 0;
        for (const auto& [area, sessions] : stage.practices)
            plant(QStringLiteral("Practice %1").arg(++n), area, sessions, 1.5);
        openStudy();
        letThePlateWarm();
        // A first sight grows the forest in; the picture is of the band a person sees once it has grown.
        h->step(8.0);
        // Growing in can leave new cells and a new still picture to make, so the wait is repeated
        // before the screenshot.
        letThePlateWarm();
        ASSERT_TRUE(vignette()) << stage.name;
        EXPECT_GT(vignette()->model().cachedMap()->allPoints().size(), 9u);
        h->screenshot(QString::fromLatin1(stage.name));
    }
    // The window of the last stage is still open, and its long practices have no names yet, so one
    // of them is on offer.
    QAbstractButton* offer = visible(QStringLiteral("woodNamingLine"));
    ASSERT_TRUE(offer);
    MainWindowHarness::click(*offer);
    ASSERT_TRUE(h->find<WoodNamingSheet>());
    h->screenshot(QStringLiteral("study-wood-naming-sheet"));
}

// Counts the paints of a widget and everything inside it.
class StudyPaintCounter : public QObject {
public:
    // A filter on the application sees the events of children created later too, without a filter
    // on each widget. Paints before this moment are not counted.
    explicit StudyPaintCounter(QWidget* root) : root_(root) { qApp->installEventFilter(this); }
    ~StudyPaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The widget test comes before the cast, because the application's filter also sees
        // objects that are no widgets. If the root is deleted, root_ turns null and the counting
        // stops.
        if (event->type() == QEvent::Paint && watched->isWidgetType() && root_ &&
            (watched == root_ || root_->isAncestorOf(static_cast<QWidget*>(watched))))
            ++paints;
        // False lets the event go on to its widget and to the other counter, which runs at the
        // same time.
        return false;
    }

private:
    QPointer<QWidget> root_;
};

TEST_F(ForestVignetteScreenTest, TheStudyScreenUnderTheOpenMapIsNotPaintedWhileTheMapMoves)
{
    plant(QStringLiteral("Violin"), PracticeDomain::craft, 16, 1.0);
    openStudy();
    letThePlateWarm();
    ForestVignette* band = vignette();
    ASSERT_TRUE(band);
    MainWindowHarness::click(*band->band());
    ForestMapView* map = h->content().forestMap();
    ASSERT_TRUE(map && map->isVisible());
    QWidget* layer = h->content().forestMapLayer();
    // While the layer carries its fade effect, the screen beneath may still show through and be
    // painted, so the counters start after the effect is gone.
    EXPECT_TRUE(MainWindowHarness::settleUntil([&] { return !layer->graphicsEffect(); })) << "the map has faded in";
    QWidget* study = h->content().screen();
    ASSERT_TRUE(study && study->isVisible());

    StudyPaintCounter studyPaints(study);
    StudyPaintCounter mapPaints(map);
    // The map is zoomed and painted frame after frame; the screen beneath shows nowhere.
    for (int i = 0; i < 6; ++i) {
        const QPointF at(map->width() / 2.0, map->height() / 2.0);
        // An angle delta of 120 is one notch of an ordinary mouse wheel; the pixel delta is left
        // empty.
        QWheelEvent wheel(at, map->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(map, &wheel);
        // Asks for a paint even if the wheel changed nothing, for example at a zoom limit.
        map->update();
        h->step(0.1);
    }
    // If the map had not been painted either, a zero for the study screen would prove nothing.
    EXPECT_GT(mapPaints.paints, 0);
    EXPECT_EQ(studyPaints.paints, 0);

    // Once the map has gone, the screen is painted again.
    ForestPresenter::shared().setOpen(false);
    EXPECT_TRUE(MainWindowHarness::settleUntil([&] { return !layer->isVisible(); }));
    MainWindowHarness::settle();
    // The same counter stood at 0 while the map was open, so these paints came after it was told
    // to close.
    EXPECT_GT(studyPaints.paints, 0);
}

}  // namespace
}  // namespace mirn
