// The full forest map in the composed main window: opened through the forest presenter over a
// practices store past 12 practised hours, steered with drag, wheel, keys and clicks, and closed.
#include "practices/PracticeStoreFixture.h"
#include "support/MainWindowHarness.h"
#include "ui/study/ForestStudyFixture.h"

#include "forest/ForestMapBuilder.h"
#include "forest/ForestPresenter.h"
#include "forest/InkPlate.h"
#include "ui/forest/ForestLandmarkCard.h"
#include "ui/forest/ForestMapView.h"
#include "ui/forest/ForestPathHint.h"
#include "ui/kit/Motion.h"
#include "ui/shell/ContentView.h"

#include "forest/PlateOps.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace mirn {
namespace {

using test::MainWindowHarness;

void mapMouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// A key as the keyboard delivers it: to the widget with the focus (the window or the application without one).
void mapKey(QEvent::Type type, int key, QObject* receiver = nullptr, const QString& text = QString())
{
    QObject* target = receiver;
    if (!target)
        target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        target = qApp;
    QKeyEvent event(type, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &event);
}

void mapWheel(QWidget* target, QPointF at, int notches)
{
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

// Two practices with 28 hour-long sessions between them over the past month.
class ForestMapScreenTest : public ::testing::Test {
protected:
    ForestMapScreenTest()
    {
        FrameClock::shared().setManual(true);
        store = practices.open();
        // A fixed world, so that the pictures and the landmarks are the same on every run.
        store->setMetaValue(QString::number(kForestMapTestSeed), QStringLiteral("seed"));
        h.state->setHabitStore(store.get());
    }
    ~ForestMapScreenTest() override
    {
        ForestPresenter::shared().setOpen(false);
        MainWindowHarness::settle();
        FrameClock::shared().setManual(false);
    }

    void addPractice(const QString& name, int sessions, double hours)
    {
        Habit practice = test::makePractice(name, h.clock.now() - 40 * 86'400.0);
        const auto n = static_cast<uint>(++practicesAdded_);
        practice.id = QUuid(n, 0x2222, 0x4abc, 0x80, 0, 0, 0, 0, 0, 0, 0);
        store->save(practice);
        for (int i = 0; i < sessions; ++i) {
            HabitSession session;
            session.id = QUuid(n, static_cast<ushort>(i), 0x4abc, 0x80, 0, 0, 0, 0, 0, 0, 1);
            session.habitId = practice.id;
            session.startedAt = h.clock.now() - (35 - i) * 86'400.0;
            session.duration = hours * 3600.0;
            if (i % 5 == 2)
                session.note = QStringLiteral("kept going through the hard part");
            store->logSession(session, false);
        }
    }

    ForestMapView* openMap()
    {
        ForestPresenter::shared().setOpen(true);
        MainWindowHarness::settle();
        ForestMapView* map = h.content().forestMap();
        if (map) {
            EXPECT_TRUE(MainWindowHarness::settleUntil([&] { return !map->warmer().isPumping(); }));
        }
        frames(2);
        return map;
    }

    // Opens the map and lets the growth of the sessions it has not shown yet play out (at most 8 s).
    ForestMapView* openMapGrown()
    {
        ForestMapView* map = openMap();
        if (map) {
            h.step(9.0);
            EXPECT_FALSE(map->inkFlow().clock().run.has_value());
            tilesLanded(map);
        }
        return map;
    }

    // Moves the frame clock on, one 60 Hz frame at a time.
    static void frames(int count)
    {
        FrameClock::shared().advance(count / 60.0);
        MainWindowHarness::settle();
    }

    // Runs frames until the map stops ticking (at most ten seconds of them), then lets the tiles made
    // off the main thread land: a still map shows every tile of its view, no stand-in.
    static bool untilStill(ForestMapView* map)
    {
        for (int i = 0; i < 600 && map->isTicking(); ++i) {
            FrameClock::shared().advance(1.0 / 60.0);
            if (map->warmer().isPumping())
                MainWindowHarness::settleUntil([&] { return !map->warmer().isPumping(); });
        }
        MainWindowHarness::settle();
        return !map->isTicking() && tilesLanded(map);
    }

    static bool tilesLanded(ForestMapView* map)
    {
        const bool landed = MainWindowHarness::settleUntil([&] {
            map->repaint();
            return !map->isMakingTiles() && map->showsEveryTile();
        });
        EXPECT_TRUE(landed) << "a still map still shows stand-ins for some of its tiles";
        return landed;
    }

    QPointF viewOf(ForestMapView* map, ForestPoint world) const
    {
        return map->camera().worldTransform(map->size()).map(QPointF(world.x, world.y));
    }

    static constexpr std::uint64_t kForestMapTestSeed = 777;  // a world with an overlook off the paths
    int practicesAdded_ = 0;
    MainWindowHarness h;
    test::PracticeStoreFixture practices;
    std::unique_ptr<HabitStore> store;
};

TEST_F(ForestMapScreenTest, AForestUnderTwelveHoursStaysShut)
{
    addPractice(QStringLiteral("sketching"), 11, 1.0);
    h.show();
    h.step(1.0);  // past the launch splash
    EXPECT_EQ(openMap(), nullptr);
    EXPECT_TRUE(h.content().forestMapLayer()->isHidden());

    // The twelfth hour opens it, while the presenter is still open.
    addPractice(QStringLiteral("reading"), 1, 1.0);
    MainWindowHarness::settle();
    EXPECT_NE(h.content().forestMap(), nullptr);
}

TEST_F(ForestMapScreenTest, APersonPansZoomsWalksAndClosesTheMap)
{
    addPractice(QStringLiteral("violin"), 16, 1.0);
    addPractice(QStringLiteral("morning pages"), 12, 0.5);
    h.show();
    h.step(1.0);  // past the launch splash
    ForestMapView* map = openMapGrown();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->size(), h.content().size());
    ASSERT_NE(map->warmer().plate(), nullptr);
    EXPECT_EQ(map->camera().zoom, 1.0);
    EXPECT_EQ(map->camera().pan, QPointF());
    EXPECT_TRUE(map->redrawButton()->isVisible());
    EXPECT_EQ(map->window()->focusWidget(), map->closeButton());

    // Still, the map runs no timer: no frames, no warming.
    ASSERT_TRUE(untilStill(map));
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
    EXPECT_FALSE(map->warmer().isPumping());

    // A drag moves the world with the pointer; released after a long rest it does not coast.
    const QPointF centre(map->width() / 2.0, map->height() / 2.0);
    mapMouse(map, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 6; ++i) {
        mapMouse(map, QEvent::MouseMove, centre + QPointF(20 * i, 8 * i), Qt::NoButton, Qt::LeftButton);
        frames(1);
    }
    frames(300);
    mapMouse(map, QEvent::MouseButtonRelease, centre + QPointF(120, 48), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(map->camera().panVelocity, QPointF());
    EXPECT_NEAR(map->camera().pan.x(), 120, 0.5);
    EXPECT_NEAR(map->camera().pan.y(), 48, 0.5);

    // A quick flick throws the map, which coasts to a stop.
    mapMouse(map, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    frames(1);
    mapMouse(map, QEvent::MouseMove, centre + QPointF(-30, 0), Qt::NoButton, Qt::LeftButton);
    frames(1);
    mapMouse(map, QEvent::MouseMove, centre + QPointF(-60, 0), Qt::NoButton, Qt::LeftButton);
    frames(1);
    mapMouse(map, QEvent::MouseButtonRelease, centre + QPointF(-60, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_LT(map->camera().panVelocity.x(), -10.0);
    ASSERT_TRUE(untilStill(map));
    EXPECT_LT(map->camera().pan.x(), 120 - 60 - 100);

    // The wheel zooms in about the pointer.
    const QPointF pointer(300, 200);
    mapMouse(map, QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton);
    const QPointF worldUnder = map->camera().viewToWorld(pointer, map->size());
    mapWheel(map, pointer, 20);
    EXPECT_NEAR(map->camera().targetZoom, std::exp(20 * 12 * 0.0025), 1e-9);
    ASSERT_TRUE(untilStill(map));
    EXPECT_NEAR(map->camera().zoom, map->camera().targetZoom, 0.001);
    const QPointF stillUnder = map->camera().viewToWorld(pointer, map->size());
    EXPECT_NEAR(stillUnder.x(), worldUnder.x(), 0.5);
    EXPECT_NEAR(stillUnder.y(), worldUnder.y(), 0.5);

    // Held D pans toward larger world x; its release stops the keys.
    const double panBefore = map->camera().pan.x();
    mapKey(QEvent::KeyPress, Qt::Key_D);
    EXPECT_EQ(map->camera().keyVec, QPointF(1, 0));
    frames(30);
    mapKey(QEvent::KeyRelease, Qt::Key_D);
    EXPECT_EQ(map->camera().keyVec, QPointF());
    EXPECT_LT(map->camera().pan.x(), panBefore - 100);
    ASSERT_TRUE(untilStill(map));

    // 0 recentres at zoom 1.
    mapKey(QEvent::KeyPress, Qt::Key_0);
    ASSERT_TRUE(untilStill(map));
    EXPECT_NEAR(map->camera().zoom, 1.0, 0.001);

    // A click on a node starts a walk there; the arrows step along the path and the camera follows.
    const ForestMap& world = map->model().map();
    const Branch* longest = nullptr;
    for (const Branch& branch : world.branches)
        if (!longest || branch.points.size() > longest->points.size())
            longest = &branch;
    ASSERT_NE(longest, nullptr);
    ASSERT_GE(longest->points.size(), 6u);
    const QPointF node = viewOf(map, longest->points[3].position);
    mapMouse(map, QEvent::MouseButtonPress, node + QPointF(1, 1), Qt::LeftButton, Qt::LeftButton);
    mapMouse(map, QEvent::MouseButtonRelease, node + QPointF(2, 1), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(map->pathWalk().focusedBranchID);
    const QUuid walked = *map->pathWalk().focusedBranchID;
    const Branch* branch = nullptr;
    for (const Branch& b : world.branches)
        if (b.habitID == walked)
            branch = &b;
    ASSERT_NE(branch, nullptr);
    const int count = static_cast<int>(branch->points.size());
    const int first = map->pathWalk().focusedNodeIndex;
    ASSERT_TRUE(map->pathHint()->isVisible());
    mapKey(QEvent::KeyPress, Qt::Key_Right);
    mapKey(QEvent::KeyRelease, Qt::Key_Right);
    const int index = std::min(first + 1, count - 1);
    EXPECT_EQ(map->pathWalk().focusedNodeIndex, index);
    EXPECT_EQ(map->pathHint()->releaseButton()->text(),
              QStringLiteral("\u2190 \u2192 walk this path   \u00B7   step %1 of %2   \u00B7   release").arg(index + 1).arg(count));
    ASSERT_TRUE(untilStill(map));
    const QPointF shown = viewOf(map, branch->points[static_cast<std::size_t>(index)].position);
    EXPECT_NEAR(shown.x(), map->width() / 2.0, 0.6);
    EXPECT_NEAR(shown.y(), map->height() / 2.0, 0.6);
    h.screenshot(QStringLiteral("forest-map-walk"));

    MainWindowHarness::click(*map->pathHint()->releaseButton());
    EXPECT_FALSE(map->pathWalk().focusedBranchID);
    EXPECT_FALSE(map->pathHint()->isVisible());
    mapKey(QEvent::KeyPress, Qt::Key_Left);
    EXPECT_EQ(map->pathWalk().focusedNodeIndex, index);

    // Other keys still reach a text field under the map; the map's own keys do not.
    auto* field = new QLineEdit(&h.content());
    field->show();
    field->setFocus();
    mapKey(QEvent::KeyPress, Qt::Key_X, field, QStringLiteral("x"));
    mapKey(QEvent::KeyPress, Qt::Key_W, field, QStringLiteral("w"));
    mapKey(QEvent::KeyRelease, Qt::Key_W, field, QStringLiteral("w"));
    EXPECT_EQ(field->text(), QStringLiteral("x"));
    delete field;

    // Escape closes the map; the next opening starts afresh.
    mapKey(QEvent::KeyPress, Qt::Key_Escape);
    MainWindowHarness::settle();
    EXPECT_FALSE(ForestPresenter::shared().isOpen());
    EXPECT_EQ(h.content().forestMap(), nullptr);
    EXPECT_TRUE(h.content().forestMapLayer()->isHidden());
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);

    ForestMapView* again = openMap();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->camera().pan, QPointF());
    EXPECT_EQ(again->camera().zoom, 1.0);
    EXPECT_FALSE(again->pathWalk().focusedBranchID);
    EXPECT_FALSE(again->pinned());
    MainWindowHarness::click(*again->closeButton());
    MainWindowHarness::settle();
    EXPECT_FALSE(ForestPresenter::shared().isOpen());
}

TEST_F(ForestMapScreenTest, OpeningPlaysTheUnseenGrowthAndOnlyAFinishedRunMarksItSeen)
{
    addPractice(QStringLiteral("violin"), 16, 1.0);
    h.show();
    h.step(1.0);  // past the launch splash
    ASSERT_FALSE(store->lastSeen(ForestSurface::map).has_value());

    // Closed mid-run: nothing is marked seen.
    ForestMapView* map = openMap();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->inkFlow().clock().run.has_value());
    EXPECT_TRUE(map->isTicking());
    h.step(1.0);
    tilesLanded(map);
    h.screenshot(QStringLiteral("forest-map-growth-midway"));
    MainWindowHarness::click(*map->closeButton());
    MainWindowHarness::settle();
    h.step(9.0);
    EXPECT_FALSE(store->lastSeen(ForestSurface::map).has_value());

    // Opened again, the same growth plays to its end within 8 s and marks the newest session seen.
    map = openMap();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->inkFlow().clock().run.has_value());
    const QUuid newest = map->inkFlow().playing().back().id;
    h.step(8.05);
    EXPECT_FALSE(map->inkFlow().clock().run.has_value());
    const auto seen = store->lastSeen(ForestSurface::map);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->second, newest);
    EXPECT_TRUE(untilStill(map));
}

TEST_F(ForestMapScreenTest, LandmarkCardsFollowHoverAndClicks)
{
    addPractice(QStringLiteral("violin"), 16, 1.0);
    addPractice(QStringLiteral("morning pages"), 12, 0.5);
    h.show();
    h.step(1.0);  // past the launch splash
    ForestMapView* map = openMapGrown();
    ASSERT_NE(map, nullptr);
    h.screenshot(QStringLiteral("forest-map-zoom-1"));


    // A landmark at least 8 world units from every path node: at zoom 4 a click on it pins its card
    // rather than picking a node (22 view points there are 5.5 world units).
    const ForestMap& world = map->model().map();
    std::vector<ForestLandmark> candidates;
    for (const auto& s : world.springs)
        candidates.push_back({s});
    for (const auto& c : world.cairns)
        candidates.push_back({c});
    for (const auto& l : world.landmarks)
        candidates.push_back({l});
    for (const auto& o : world.overlooks)
        candidates.push_back({o});
    std::optional<ForestLandmark> target;
    QString clearances;
    for (const ForestLandmark& candidate : candidates) {
        const ForestPoint p = *candidate.position();
        double clearance = 1e9;
        for (const BranchPoint& node : world.allPoints())
            clearance = std::min(clearance, std::hypot(node.position.x - p.x, node.position.y - p.y));
        clearances += QString::number(clearance) + QLatin1Char(' ');
        if (clearance > 8.0) {
            target = candidate;
            break;
        }
    }
    ASSERT_TRUE(target) << "clearances: " << clearances.toStdString();
    // Drag it to the middle of the map, let go after a rest, and zoom in on it.
    const QPointF centre(map->width() / 2.0, map->height() / 2.0);
    const QPointF grab = viewOf(map, *target->position());
    mapMouse(map, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    mapMouse(map, QEvent::MouseMove, centre, Qt::NoButton, Qt::LeftButton);
    frames(600);
    mapMouse(map, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(untilStill(map));
    mapWheel(map, viewOf(map, *target->position()), 100);
    ASSERT_TRUE(untilStill(map));
    ASSERT_NEAR(map->camera().zoom, 4.0, 0.001);
    const QPointF at = viewOf(map, *target->position());

    mapMouse(map, QEvent::MouseMove, at + QPointF(3, 3), Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(map->hovered(), target);
    ASSERT_TRUE(map->landmarkCard()->isVisible());
    EXPECT_EQ(map->landmarkCard()->pos(), (at + QPointF(0, -16)).toPoint());
    mapMouse(map, QEvent::MouseButtonPress, at + QPointF(3, 3), Qt::LeftButton, Qt::LeftButton);
    mapMouse(map, QEvent::MouseButtonRelease, at + QPointF(3, 3), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(map->pinned(), target);
    h.screenshot(QStringLiteral("forest-map-zoom-4-landmark-card"));

    // The pinned card stays while the pointer wanders off; a click on empty ground unpins it.
    const QPointF empty(map->width() - 40.0, map->height() - 40.0);
    mapMouse(map, QEvent::MouseMove, empty, Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(map->hovered());
    EXPECT_TRUE(map->landmarkCard()->isVisible());
    ASSERT_FALSE(ForestMapModel::nearestNode(world, map->camera().viewToWorld(empty, map->size()), map->camera().zoom));
    mapMouse(map, QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
    mapMouse(map, QEvent::MouseButtonRelease, empty, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(map->pinned());
    EXPECT_FALSE(map->landmarkCard()->isVisible());

    // A session logged while the map is open grows the shown forest by one node.
    const std::size_t nodes = map->model().map().allPoints().size();
    addPractice(QStringLiteral("swimming"), 1, 1.0);
    MainWindowHarness::settle();
    EXPECT_EQ(map->model().map().allPoints().size(), nodes + 2);  // the new practice's root and its session
}

}  // namespace
}  // namespace mirn

namespace mirn {
namespace {

TEST_F(ForestMapScreenTest, TheMapReadsTodayAndTheSeasonByTheAppsClockAndSpeaksItsSummary)
{
    addPractice(QStringLiteral("violin"), 12, 1.0);
    // An hour this morning, by the app's clock (10:00 on 5 March in Berlin).
    const Habit violin = store->habits().front();
    HabitSession morning;
    morning.id = QUuid(0x77, 0x1, 0x4abc, 0x80, 0, 0, 0, 0, 0, 0, 9);
    morning.habitId = violin.id;
    morning.startedAt = h.clock.now() - 3600.0;
    morning.duration = 3600.0;
    store->logSession(morning, false);
    h.show();
    h.step(1.0);
    ForestMapView* map = openMapGrown();
    ASSERT_NE(map, nullptr);

    EXPECT_EQ(map->seasonDay(), 64) << "5 March is the 64th day of the app's year, whatever the machine's date";
    ASSERT_NE(map->warmer().plate(), nullptr);
    EXPECT_EQ(map->warmer().plate()->season(), 64);
    EXPECT_EQ(map->todaysGrowth(), std::set<std::uint64_t>{PlateOps::sessionKey(morning.id)});

    // Assistive technology hears the forest's summary sentence.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(map);
    ASSERT_NE(spoken, nullptr);
    const QString name = spoken->text(QAccessible::Name);
    EXPECT_TRUE(name.startsWith(QStringLiteral("One practice. Trails through "))) << name.toStdString();
    EXPECT_TRUE(name.contains(QStringLiteral("The newest growth is on Violin."))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral("The world is called %1.").arg(map->model().worldName()))) << name.toStdString();
}

TEST_F(ForestMapScreenTest, OverALongLogTheMapOpensAtOnceAndItsForestAndGrowthLandAfter)
{
    const int sessions = static_cast<int>(ForestMapBuilder::kInlineSessions);
    test::plantPractice(*store, QStringLiteral("Violin"), PracticeDomain::craft, h.clock.now(), sessions, 0.5);
    h.show();
    h.step(1.0);  // past the launch splash
    // Looked at before any event runs: the map's landing comes as one, and a quick worker may have it
    // queued already.
    ForestPresenter::shared().setOpen(true);
    ForestMapView* map = h.content().forestMap();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->model().isBuilding()) << "the opening waited for the forest";
    EXPECT_TRUE(map->model().map().branches.empty());
    EXPECT_FALSE(map->inkFlow().clock().run.has_value());

    ASSERT_TRUE(MainWindowHarness::settleUntil([&] { return !map->model().isBuilding(); }));
    ASSERT_EQ(map->model().map().branches.size(), 1u);
    EXPECT_EQ(map->model().map().branches.front().points.size(), static_cast<std::size_t>(sessions) + 1) << "root and every session";
    // The sessions the map had not shown grow in, on the plate of the map that landed.
    EXPECT_EQ(map->inkFlow().playing().size(), static_cast<std::size_t>(sessions));
    EXPECT_TRUE(map->inkFlow().clock().run.has_value());
}

}  // namespace
}  // namespace mirn
