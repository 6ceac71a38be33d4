/*
 * Checks the navigation rail from its parts up to the widget: the tabs' raw values, the decision
 * taken when a tab is asked for, the geometry, and the signals a click sends. The geometry is
 * worked out from the height alone, so a test can build its own layout and use its points to click
 * a rail of the same height. Clicks and signals run synchronously, and results are read straight
 * after each click.
 */
#include "ui/kit/AppTab.h"
#include "ui/shell/MirnTabBar.h"
#include "ui/shell/RailLayout.h"
#include "ui/shell/RailNavigationCoordinator.h"

#include <gtest/gtest.h>


namespace mirn {
namespace {

// The raw value and the enumerator differ for two tabs: "Schedule" is calendar and "Study" is
// renaissance. The refused texts include those enumerators' names and lower-case spellings, so the
// match is exact and case counts.
TEST(AppTabTest, RawValuesAreExact)
{
    EXPECT_EQ(fromRaw<AppTab>(u"Now"), AppTab::now);
    EXPECT_EQ(fromRaw<AppTab>(u"Schedule"), AppTab::calendar);
    EXPECT_EQ(fromRaw<AppTab>(u"Tasks"), AppTab::tasks);
    EXPECT_EQ(fromRaw<AppTab>(u"Study"), AppTab::renaissance);
    EXPECT_EQ(fromRaw<AppTab>(u"Settings"), AppTab::settings);
    for (const char16_t* text : {u"Calendar", u"Renaissance", u"now", u"schedule", u""})
        EXPECT_FALSE(fromRaw<AppTab>(text).has_value()) << QString::fromUtf16(text).toStdString();
}

TEST(RailNavigationCoordinatorTest, DecidesWhichPanelClosesAndWhereToGo)
{
    const QUuid front = QUuid::createUuid();
    using Decision = RailNavigationCoordinator::Decision;
    // The expected decision holds the panel to close, then the tab to go to. Asking for the
    // current tab leaves both unset, even with a panel in front.
    struct Case {
        AppTab requested;
        AppTab current;
        std::optional<QUuid> frontmost;
        Decision expected;
    };
    const Case cases[] = {
        {AppTab::tasks, AppTab::tasks, front, Decision{}},                       // same tab: the panel stays
        {AppTab::settings, AppTab::now, std::nullopt, Decision{std::nullopt, AppTab::settings}},
        {AppTab::calendar, AppTab::now, front, Decision{front, AppTab::calendar}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RailNavigationCoordinator::decide(c.requested, c.current, c.frontmost), c.expected);
}

TEST(RailLayoutTest, TheColumnTakesAThirdOfTheSpareHeightAboveIt)
{
    // The column is 72 (logo) + 5 × 38 + 4 × 9 + 18 = 316 high.
    EXPECT_DOUBLE_EQ(RailLayout(700).column().top(), (700 - 316) / 3.0);
    // A third of the spare height would be (400 - 316) / 3 = 28 here, so the minimum of 48 wins.
    // At 700 it is 384 / 3 = 128.
    EXPECT_DOUBLE_EQ(RailLayout(400).column().top(), 48.0);  // never less than the minimum spacer
    EXPECT_DOUBLE_EQ(RailLayout(700).column().height(), 316.0);

    const RailLayout layout(700);
    EXPECT_EQ(layout.surface().width(), 50.0);
    EXPECT_EQ(layout.item(AppTab::now).size(), QSizeF(46, 38));
    // 47 is one item's height of 38 and the gap of 9. The first item starts 72 below the column's
    // top, at 128 + 72 = 200.
    EXPECT_DOUBLE_EQ(layout.item(AppTab::calendar).top() - layout.item(AppTab::now).top(), 47.0);
    EXPECT_DOUBLE_EQ(layout.logo().top(), layout.column().top() + 22);
    EXPECT_DOUBLE_EQ(layout.item(AppTab::now).top(), layout.column().top() + 72);
}

TEST(RailLayoutTest, HoverFollowsTheNearestItemByHeightOnlyOverTheStack)
{
    const RailLayout layout(700);
    // Now spans 200 to 238 with its centre at 219, and the calendar item 247 to 285 with its
    // centre at 266.
    const QRectF now = layout.item(AppTab::now);
    const QRectF schedule = layout.item(AppTab::calendar);
    // Anywhere across the column's width, only the height counts.
    EXPECT_EQ(layout.hoverTarget(QPointF(5, now.center().y())), AppTab::now);
    // The x values 5 and 60 lie further apart than an item's width of 46, so hovering can't depend
    // on being inside the item.
    EXPECT_EQ(layout.hoverTarget(QPointF(60, schedule.center().y() - 1)), AppTab::calendar);
    // Halfway between two centre lines the earlier item keeps the wash.
    EXPECT_EQ(layout.hoverTarget(QPointF(30, (now.center().y() + schedule.center().y()) / 2)), AppTab::now);
    EXPECT_EQ(layout.hoverTarget(QPointF(30, layout.item(AppTab::settings).bottom() + 10)), AppTab::settings);
    EXPECT_FALSE(layout.hoverTarget(QPointF(30, layout.logo().center().y())).has_value());

    // The flag tells the logo from an item: the logo leads to Now as well, but is marked as the
    // logo.
    EXPECT_EQ(layout.hitTest(layout.logo().center()), (RailLayout::Hit{AppTab::now, true}));
    EXPECT_EQ(layout.hitTest(layout.item(AppTab::tasks).center()), (RailLayout::Hit{AppTab::tasks, false}));
    // This is height 242.5, in the gap between the two items. Hovering there picks Now, yet a
    // click must hit nothing.
    EXPECT_FALSE(layout.hitTest(QPointF(30, (now.bottom() + schedule.top()) / 2)).has_value());
}

TEST(MirnTabBarTest, ClicksAskForOtherTabsAndTheGearAlwaysOpensSettings)
{
    MirnTabBar rail;
    // The height must equal that of the layout built below, or the points taken from it would miss
    // the items.
    rail.resize(62, 700);
    std::vector<AppTab> requested;
    int settings = 0;
    QObject::connect(&rail, &MirnTabBar::tabRequested, [&requested](AppTab tab) { requested.push_back(tab); });
    QObject::connect(&rail, &MirnTabBar::openSettings, [&settings] { ++settings; });
    const RailLayout layout(700);

    rail.clickAt(layout.item(AppTab::now).center());  // the selected tab
    rail.clickAt(layout.logo().center());             // the logo while Now is selected
    EXPECT_TRUE(requested.empty());

    rail.clickAt(layout.item(AppTab::renaissance).center());
    EXPECT_EQ(requested, std::vector<AppTab>{AppTab::renaissance});

    // Settings is selected first to show that the gear, unlike the other items, still answers when
    // its tab is current. It sends its own signal and adds nothing to the requested tabs.
    rail.setSelectedTab(AppTab::settings);
    rail.clickAt(layout.item(AppTab::settings).center());
    EXPECT_EQ(settings, 1);
    rail.clickAt(layout.logo().center());
    EXPECT_EQ(requested, (std::vector<AppTab>{AppTab::renaissance, AppTab::now}));
}

}  // namespace
}  // namespace mirn
