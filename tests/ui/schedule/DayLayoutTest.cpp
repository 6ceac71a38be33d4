/*
 * Checks the measures behind a day column as plain numbers, without a window: where task cards
 * stack, when a layout is computed again, which cached days are dropped, and where events, markers
 * and the evening note stand. Blocks pass through the day filter and then the lane layout, which
 * keeps its result and key in a DayLayoutCache handed in by the caller. With the default geometry
 * an hour is 60 points, so a y value reads as minutes of wall-clock time from midnight, shifted by
 * 2 for cards.
 */
#include "ScheduleHarness.h"

#include "ui/schedule/DayColumnLayout.h"
#include "ui/schedule/WeekDayCaches.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::calendarIn;
using test::dateIn;
using test::workBlock;


// The year is fixed at 2025, when the clocks change on 30 March and 26 October, the two days the
// stacking table uses.
platform::Date berlin(int month, int day, int hour, int minute = 0)
{
    return dateIn(test::kScheduleZone, 2025, month, day, hour, minute);
}

// The part of a card's layout that the table compares. Equality is exact, so the expected numbers
// must be what the layout yields to the last bit.
struct Card {
    QString id;
    double y;
    double height;
    bool operator==(const Card&) const = default;
};

// GoogleTest finds this operator when it prints a mismatch, so a failing case reads as
// "a#0@542+56" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Card& card)
{
    return out << card.id.toStdString() << "@" << card.y << "+" << card.height;
}

// Runs the filter and the layout as one, with the default geometry. The cache is new on each call,
// so no case can be answered from the layout of another.
std::vector<Card> laidOut(const std::vector<ScheduledBlockRef>& source, platform::Date day)
{
    const platform::Calendar calendar = calendarIn(test::kScheduleZone);
    DayLayoutCache cache;
    std::vector<Card> cards;
    for (const AccurateTaskLayout& layout : layoutDayBlocks(dayTaskBlocks(source, day, calendar), {}, cache, calendar))
        cards.push_back({layout.renderID, layout.y, layout.height});
    return cards;
}

// A card stands 2 points below its start line and is 4 points shorter than its time: 09:00 for an
// hour gives 540 + 2 = 542 and 60 - 4 = 56. A card that would start above the foot of the one
// before is pushed down to it, so b at 09:30 moves from 572 to 542 + 56 = 598. Fifteen minutes
// come out at 14, not 11. On the 23-hour day 03:00 stays at 182 although only two hours have
// passed since midnight.
TEST(DayColumnLayout, LaneStackingTable)
{
    struct Case {
        const char* name;
        std::vector<ScheduledBlockRef> blocks;
        platform::Date day;
        std::vector<Card> cards;
    };
    const Case cases[] = {
        {"overlapping blocks stack in one lane",
         {workBlock("a", berlin(3, 6, 9), 60), workBlock("b", berlin(3, 6, 9, 30), 60), workBlock("c", berlin(3, 6, 9, 45), 15)},
         berlin(3, 6, 0),
         {{"a#0", 542, 56}, {"b#0", 598, 56}, {"c#0", 654, 14}}},
        {"back to back keeps a 4-point gap",
         {workBlock("a", berlin(3, 6, 10), 60), workBlock("b", berlin(3, 6, 11), 60)},
         berlin(3, 6, 0),
         {{"a#0", 602, 56}, {"b#0", 662, 56}}},
        {"same start: the smaller render id first",
         {workBlock("b", berlin(3, 6, 10), 30), workBlock("a", berlin(3, 6, 10), 30)},
         berlin(3, 6, 0),
         {{"a#0", 602, 26}, {"b#0", 628, 26}}},
        {"a five-minute block counts as fifteen",
         {workBlock("a", berlin(3, 6, 10), 5)},
         berlin(3, 6, 0),
         {{"a#0", 602, 14}}},
        {"a block across midnight shows on the next day at its own clock time",
         {workBlock("late", berlin(3, 5, 23, 30), 60)},
         berlin(3, 6, 0),
         {{"late#0", 1412, 56}}},
        {"a block that only touches midnight does not",
         {workBlock("late", berlin(3, 5, 23), 60)},
         berlin(3, 6, 0),
         {}},
        {"the 23-hour day keeps wall-clock lines",
         {workBlock("a", berlin(3, 30, 1, 30), 60), workBlock("b", berlin(3, 30, 3, 0), 60)},
         berlin(3, 30, 0),
         {{"a#0", 92, 56}, {"b#0", 182, 56}}},
        {"the 25-hour day draws both 02:30s at one line, the second pushed down",
         {workBlock("a", berlin(10, 26, 2, 30), 60), workBlock("b", berlin(10, 26, 2, 30) + 3600, 60)},
         berlin(10, 26, 0),
         {{"a#0", 152, 56}, {"b#0", 208, 56}}},
        {"breaks, breathing room, events and done work are not cards",
         {[] { auto b = workBlock("brk", berlin(3, 6, 9), 30); b->isBreak = true; return b; }(),
          [] { auto b = workBlock("air", berlin(3, 6, 10), 30); b->isBreathingRoom = true; return b; }(),
          [] { auto b = workBlock("evt", berlin(3, 6, 11), 30); b->isCalendarEvent = true; return b; }(),
          [] { auto b = workBlock("done", berlin(3, 6, 12), 30); b->isCompleted = true; return b; }()},
         berlin(3, 6, 0),
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(laidOut(c.blocks, c.day), c.cards) << c.name;
}

TEST(DayColumnLayout, LaneFramesAndOrders)
{
    using WeekTaskLaneLayout::Frame;
    using WeekTaskLaneLayout::Input;
    // Lane frames take 0.04 of the width as their left inset and 0.92 as their width: 8 and 184 of
    // 200. The first frame ends at 10 + 20 = 30, so b, which asks for 15, starts there.
    const std::vector<Frame> frames = WeekTaskLaneLayout::stack({{"a", 10, 20, 20}, {"b", 15, 20, 20}}, 200);
    EXPECT_EQ(frames, (std::vector<Frame>{{"a", 8, 10, 184, 20}, {"b", 8, 30, 184, 20}}));
    // Frames with the same rectangle still differ when their ids do.
    EXPECT_FALSE((Frame{"a", 8, 10, 184, 20}) == (Frame{"b", 8, 10, 184, 20}));

    // Inputs sort by position, then by id as text, which puts "t#10" before "t#2" because '1'
    // sorts before '2'.
    std::vector<Input> inputs{{"z", 30, 1, 14}, {"t#2", 10, 1, 14}, {"t#10", 10, 1, 14}, {"m", 20, 1, 14}};
    std::stable_sort(inputs.begin(), inputs.end());
    std::vector<QString> order;
    for (const Input& input : inputs)
        order.push_back(input.id);
    EXPECT_EQ(order, (std::vector<QString>{"t#10", "t#2", "m", "z"}));
}

// The last argument reports whether the call worked out a layout or returned the cached one, which
// the positions alone could not tell.
TEST(DayColumnLayout, CacheReusesUntilTheKeyChanges)
{
    const platform::Calendar calendar = calendarIn(test::kScheduleZone);
    std::vector<ScheduledBlockRef> blocks{workBlock("a", berlin(3, 6, 9), 60), workBlock("b", berlin(3, 6, 9), 30)};
    DayLayoutCache cache;
    bool computed = false;
    const auto first = layoutDayBlocks(blocks, {}, cache, calendar, &computed);
    EXPECT_TRUE(computed);
    const auto again = layoutDayBlocks(blocks, {}, cache, calendar, &computed);
    EXPECT_FALSE(computed);
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(again[i].renderID, first[i].renderID);
        EXPECT_EQ(again[i].y, first[i].y);
    }

    // A field that does not move the card still forms part of the key.
    blocks[0]->pressureScore = 0.4;
    // The block was changed in place through its shared reference, so the vector still holds the
    // same pointers. The key has to cover the blocks' values, or this call would return the old
    // layout.
    layoutDayBlocks(blocks, {}, cache, calendar, &computed);
    EXPECT_TRUE(computed);
    DayColumnGeometry wider;
    wider.dayWidth = 180;
    const auto resized = layoutDayBlocks(blocks, wider, cache, calendar, &computed);
    EXPECT_TRUE(computed);
    EXPECT_DOUBLE_EQ(resized.front().width, 0.92 * 180);

    // A day without blocks is cached as well: the optional key tells "never laid out" from "laid
    // out with nothing in it", so the second call computes nothing.
    DayLayoutCache empty;
    layoutDayBlocks({}, {}, empty, calendar, &computed);
    EXPECT_TRUE(computed);
    ASSERT_TRUE(empty.key.has_value());
    layoutDayBlocks({}, {}, empty, calendar, &computed);
    EXPECT_FALSE(computed);
}

// Both stores hold at most 60 days. Days 0 to 59 fill the event cache, the lookup makes day 0
// recent, and storing day 60 therefore drops day 1.
TEST(WeekDayCaches, LeastRecentlyUsedDaysGoFirst)
{
    const platform::Calendar calendar = calendarIn(test::kScheduleZone);
    WeekDayEventCache cache([calendar] { return calendar; });
    const platform::Date first = berlin(1, 1, 12);
    auto day = [&](int i) { return calendar.addingDays(i, first); };
    for (int i = 0; i < 60; ++i)
        cache.store(day(i), {});
    ASSERT_TRUE(cache.events(day(0)).has_value());  // a lookup refreshes the first day
    cache.store(day(60), {});
    EXPECT_TRUE(cache.events(day(0)).has_value());
    EXPECT_FALSE(cache.events(day(1)).has_value());
    EXPECT_EQ(cache.order().size(), 60u);

    CalendarEventSnapshot event;
    event.title = QStringLiteral("Standup");
    // Noon plus an hour is still the same day, and entries are listed under the start of their
    // day, so this replaces the entry and must not list the day twice.
    cache.store(day(5) + 3600, {event});  // another time of the same day replaces its entry
    EXPECT_EQ(cache.events(day(5))->size(), 1u);
    EXPECT_EQ(std::count(cache.order().begin(), cache.order().end(), calendar.startOfDay(day(5))), 1);

    const size_t before = cache.order().size();
    EXPECT_FALSE(cache.events(day(200)).has_value());  // a miss adds nothing
    EXPECT_EQ(cache.order().size(), before);

    // Clearing raises the generation even when nothing was stored.
    WeekDayEventCache fresh([calendar] { return calendar; });
    fresh.removeAll();
    EXPECT_EQ(fresh.generation(), 1);

    WeekDayLayoutCacheStore layouts;
    // Offsets -90 to -30 are 61 days, one over the limit, so the first one goes. contains() is
    // asked before cache(), because cache() makes an entry for an offset it does not hold.
    for (int offset = -90; offset < -29; ++offset)
        layouts.cache(offset).key = DayLayoutKey{};
    EXPECT_EQ(layouts.size(), 60u);
    EXPECT_FALSE(layouts.contains(-90));
    EXPECT_FALSE(layouts.cache(-90).key.has_value());
}

TEST(DayColumnMeasures, EventsEdgeMarkersAndEveningNote)
{
    const platform::Calendar calendar = calendarIn(test::kScheduleZone);
    const DayColumnGeometry geometry;  // 150 wide, 60 per hour, 0 to 24
    const platform::Date day = berlin(3, 6, 0);

    CalendarEventSnapshot shortEvent;
    shortEvent.startDateValue = berlin(3, 6, 10);
    shortEvent.endDateValue = berlin(3, 6, 10, 10);
    EXPECT_EQ(eventGeometry(shortEvent, geometry, calendar).height, 30);
    // The height does not simply grow with the length: ten minutes give 30 points, fifteen give
    // 20.
    shortEvent.endDateValue = berlin(3, 6, 10, 15);
    EXPECT_EQ(eventGeometry(shortEvent, geometry, calendar).height, 20);
    EXPECT_DOUBLE_EQ(eventGeometry(shortEvent, geometry, calendar).x, 4.5);

    CalendarEventSnapshot overnight;
    overnight.startDateValue = berlin(3, 5, 23);
    overnight.endDateValue = berlin(3, 6, 1);
    // A timed event belongs to the day it starts on, unlike a task block across midnight, which
    // the stacking table also shows on the next day.
    EXPECT_TRUE(isTimedEventOfDay(overnight, berlin(3, 5, 0), calendar));
    EXPECT_FALSE(isTimedEventOfDay(overnight, day, calendar));
    CalendarEventSnapshot allDay = shortEvent;
    allDay.isAllDay = true;
    EXPECT_FALSE(isTimedEventOfDay(allDay, day, calendar));

    // 21:30 is 21.5 * 60 = 1290. An edge on the next day, or past the last hour the column shows,
    // has no line.
    EXPECT_EQ(edgeLineY(berlin(3, 6, 21, 30), day, geometry, calendar), 1290);
    EXPECT_EQ(edgeLineY(berlin(3, 7, 0, 0), day, geometry, calendar), std::nullopt);
    DayColumnGeometry shortDay = geometry;
    shortDay.endHour = 22;
    EXPECT_EQ(edgeLineY(berlin(3, 6, 22, 15), day, shortDay, calendar), std::nullopt);

    // Completed 09:00-09:30 at 10:00 with nothing live there: a full marker 60 high, once 09:30 passed.
    ScheduledBlockRef done = workBlock("done", berlin(3, 6, 9), 30, QStringLiteral("Reply to Ana"));
    // The marker stands at the planned 09:00, y 540, not at the completion time, and appears only
    // once the planned end has passed.
    done->isCompleted = true;
    done->completedAt = berlin(3, 6, 10);
    EXPECT_TRUE(completedMarkers({done}, {}, day, berlin(3, 6, 9, 20), geometry, calendar).empty());
    auto markers = completedMarkers({done}, {}, day, berlin(3, 6, 13), geometry, calendar);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].y, 540);
    EXPECT_EQ(markers[0].height, 60);
    EXPECT_FALSE(markers[0].yields);
    EXPECT_NEAR(markers[0].x, 0.045 * 150, 1e-9);

    // Its time now holds a live block: a narrow strip ending at 0.955 of the width.
    markers = completedMarkers({done}, {workBlock("live", berlin(3, 6, 9, 30), 30)}, day, berlin(3, 6, 13), geometry, calendar);
    // The live block begins just as the planned half hour ends, but the marker is drawn 60 high,
    // from 540 to 600, so the two would still overlap and the marker yields.
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_TRUE(markers[0].yields);
    EXPECT_NEAR(markers[0].width, 0.1092 * 150, 1e-9);
    EXPECT_NEAR(markers[0].x + markers[0].width, 0.955 * 150, 1e-9);

    // 1200 logged seconds are 20 minutes of a planned hour; the span from 11:00 is 28 points high,
    // neither 20 nor 60.
    ScheduledBlockRef logged = workBlock("logged", berlin(3, 6, 11), 60);
    logged->isCompleted = true;
    logged->timerProgressLogged = 1200;
    const auto spans = completedTodaySpans({logged}, {}, day, berlin(3, 6, 13), geometry, calendar);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0], (WeekSpan{660, 688}));

    // Finished an hour before its planned start, with a live block now in its place, the work
    // still gets a span.
    ScheduledBlockRef early = workBlock("early", berlin(3, 6, 12), 30);
    early->isCompleted = true;
    early->completedAt = berlin(3, 6, 11);
    const auto earlySpans = completedTodaySpans({early}, {workBlock("x", berlin(3, 6, 12), 30)}, day, berlin(3, 6, 13),
                                                geometry, calendar);
    ASSERT_EQ(earlySpans.size(), 1u);
    EXPECT_EQ(earlySpans[0].height(), 28);

    // The evening note: only today, nothing below the edge, at least 90 under it.
    AccurateTaskLayout card;
    // The card may reach slightly past the edge at 1290: a foot at 1290.5 leaves the note
    // standing, one at 1291.5 removes it. The note sits 75 below the edge, at 1365.
    card.y = 1200;
    card.height = 90.5;
    EXPECT_EQ(eveningNoteY(true, 1290.0, {card}, {}, {}, geometry), 1365);
    card.height = 91.5;
    EXPECT_EQ(eveningNoteY(true, 1290.0, {card}, {}, {}, geometry), std::nullopt);
    EXPECT_EQ(eveningNoteY(false, 1290.0, {}, {}, {}, geometry), std::nullopt);
    // From 1380 to the column's foot at 1440 only 60 points are left, under the 90 the note needs.
    EXPECT_EQ(eveningNoteY(true, 1380.0, {}, {}, {}, geometry), std::nullopt);
    // An event counts like a card here: it ends at 1280 + 20 = 1300, below the edge.
    EXPECT_EQ(eveningNoteY(true, 1290.0, {}, {EventGeometry{4.5, 1280, 20}}, {}, geometry), std::nullopt);
}

}  // namespace
}  // namespace mirn
