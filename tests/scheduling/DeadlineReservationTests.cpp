#include "scheduling/DeadlineReservation.h"

#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;
using Reservation = DeadlineReservation;

namespace {

using Date = platform::Date;

// Days from Monday 2025-03-10, each open `from`-`to` o'clock less the given stretches, with a limit.
Reservation::Day reservationDay(int dayOfMonth, int from, int to, double limitHours = 8.0)
{
    Reservation::Day day;
    day.start = berlin(2025, 3, dayOfMonth);
    day.end = berlin(2025, 3, dayOfMonth + 1);
    day.open = {{berlin(2025, 3, dayOfMonth, from), berlin(2025, 3, dayOfMonth, to)}};
    day.limitSeconds = limitHours * 3600.0;
    return day;
}

Reservation::Task owing(const char* id, Date deadline, double minutes, double minimumPiece = 1500.0)
{
    Reservation::Task made;
    made.id = QString::fromLatin1(id);
    made.deadline = deadline;
    made.owedSeconds = minutes * 60.0;
    made.minimumPiece = minimumPiece;
    return made;
}

double reservedBefore(const Reservation::Result& result, const QString& id, Date deadline)
{
    double seconds = 0.0;
    for (const Reservation::Sitting& sitting : result.sittings) {
        if (sitting.taskID == id)
            seconds += std::max(0.0, std::min(sitting.span.end, deadline) - sitting.span.start);
    }
    return seconds;
}

// No two sittings share a moment, and each lies in the free time it was given.
void expectSittingsApartAndInside(const Reservation::Result& result, const std::vector<Reservation::Day>& days)
{
    for (std::size_t a = 0; a < result.sittings.size(); ++a) {
        const DateInterval& span = result.sittings[a].span;
        for (std::size_t b = a + 1; b < result.sittings.size(); ++b) {
            const DateInterval& other = result.sittings[b].span;
            EXPECT_FALSE(span.start < other.end && other.start < span.end) << "sittings overlap";
        }
        bool inside = false;
        for (const Reservation::Day& day : days) {
            for (const auto* list : {&day.open, &day.evening})
                for (const DateInterval& free : *list)
                    inside = inside || (free.start <= span.start && span.end <= free.end);
        }
        EXPECT_TRUE(inside) << "a sitting outside the free time";
    }
}

}  // namespace

// A share longer than the day's longest stretch is split into pieces that fit the stretches there are.
TEST(DeadlineReservation, SplitsWorkIntoTheStretchesADayHas)
{
    // Thursday 13th: free 09:00-10:00, 11:00-11:45 and 14:00-15:00; due Friday 12:00, nothing free on Friday morning.
    Reservation::Day thursday = reservationDay(13, 9, 15);
    thursday.open = {{berlin(2025, 3, 13, 9), berlin(2025, 3, 13, 10)},
                     {berlin(2025, 3, 13, 11), berlin(2025, 3, 13, 11, 45)},
                     {berlin(2025, 3, 13, 14), berlin(2025, 3, 13, 15)}};
    Reservation::Day friday = reservationDay(14, 12, 17);
    const std::vector<Reservation::Day> days{thursday, friday};
    const Date due = berlin(2025, 3, 14, 12);
    const Reservation::Result result = Reservation::reserve(days, {owing("report", due, 135)});
    EXPECT_DOUBLE_EQ(reservedBefore(result, "report", due), 135 * 60.0);
    EXPECT_TRUE(result.shortSeconds.empty());
    expectSittingsApartAndInside(result, days);
}

// Work due today or tomorrow goes down to 15-minute sittings, so short stretches near the due count.
TEST(DeadlineReservation, UrgentWorkTakesShortStretches)
{
    Reservation::Day monday = reservationDay(10, 13, 17);
    monday.open = {{berlin(2025, 3, 10, 13), berlin(2025, 3, 10, 13, 15)},
                   {berlin(2025, 3, 10, 16, 32), berlin(2025, 3, 10, 17)}};
    const Date due = berlin(2025, 3, 11);
    const std::vector<Reservation::Day> days{monday};
    const Reservation::Result urgent = Reservation::reserve(days, {owing("call", due, 30, 2700.0)});
    EXPECT_DOUBLE_EQ(reservedBefore(urgent, "call", due), 30 * 60.0);
    expectSittingsApartAndInside(urgent, days);

    // Three days ahead of the due a sitting is at least 25 minutes: the 15-minute stretch holds none, and
    // what is left is named.
    const Reservation::Result ahead = Reservation::reserve(days, {owing("call", berlin(2025, 3, 14), 30)});
    EXPECT_GT(ahead.shortSeconds.count(QStringLiteral("call")), 0u);
}

// Earlier deadlines come first, each on days before its own due, under the limit of work due later.
TEST(DeadlineReservation, MeetsEveryDeadlineTheOpenDaysCanCarry)
{
    std::vector<Reservation::Day> days;
    for (int d = 10; d <= 14; ++d)
        days.push_back(reservationDay(d, 9, 17, 5.0));
    // 4 h due Tuesday night, 10 h due Thursday night, 6 h due Friday night, plus an hour due Wednesday 10:00.
    const std::vector<Reservation::Task> tasks{owing("late", berlin(2025, 3, 15), 360), owing("big", berlin(2025, 3, 14), 600),
                                               owing("soon", berlin(2025, 3, 12), 240), owing("timed", berlin(2025, 3, 12, 10), 60)};
    const Reservation::Result result = Reservation::reserve(days, tasks);
    for (const Reservation::Task& t : tasks)
        EXPECT_DOUBLE_EQ(reservedBefore(result, t.id, t.deadline), t.owedSeconds) << qPrintable(t.id);
    EXPECT_TRUE(result.shortSeconds.empty());
    EXPECT_TRUE(result.letGo.empty());
    expectSittingsApartAndInside(result, days);
    // No day takes more work due in two days or more than its limit.
    for (const Reservation::Day& day : days) {
        double ahead = 0.0;
        for (const Reservation::Sitting& sitting : result.sittings) {
            const Reservation::Task& owner = *std::find_if(tasks.begin(), tasks.end(), [&](const auto& t) { return t.id == sitting.taskID; });
            if (day.start <= sitting.span.start && sitting.span.start < day.end && owner.deadline - day.end > 86400.0)
                ahead += sitting.span.duration();
        }
        EXPECT_LE(ahead, day.limitSeconds + 1.0);
    }
}

// The last minutes of a task, fewer than any sitting, are not left behind while a day has room: a day
// that would leave them goes after one that holds the rest; where every day would, they join the
// sitting they were cut from, and where no free time lies beside it, they are a short sitting of their own.
TEST(DeadlineReservation, NoTaskMissesItsDueByMinutesLeftBehindASitting)
{
    struct Case {
        const char* name;
        std::vector<Reservation::Day> days;
        double shortestMinutes;
    };
    const auto freeOnly = [](int dayOfMonth, int hour) {
        Reservation::Day day = reservationDay(dayOfMonth, 9, 17);
        day.open = {{berlin(2025, 3, dayOfMonth, hour), berlin(2025, 3, dayOfMonth, hour, 35)}};
        return day;
    };
    const std::vector<Case> cases{
        {"35 free minutes on Monday, a free morning on Tuesday", {freeOnly(10, 9), reservationDay(11, 9, 12)}, 40},
        {"35 minutes under each day's limit", {reservationDay(10, 9, 17, 35.0 / 60.0), reservationDay(11, 9, 17, 35.0 / 60.0)}, 40},
        {"35 free minutes on each day", {freeOnly(10, 9), freeOnly(11, 10)}, 5},
    };
    const Date due = berlin(2025, 3, 13);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reservation::Result result = Reservation::reserve(c.days, {owing("report", due, 40)});
        EXPECT_DOUBLE_EQ(reservedBefore(result, QStringLiteral("report"), due), 40 * 60.0);
        EXPECT_TRUE(result.shortSeconds.empty());
        double shortest = 40 * 60.0;
        for (const Reservation::Sitting& sitting : result.sittings)
            shortest = std::min(shortest, sitting.span.duration());
        EXPECT_DOUBLE_EQ(shortest, c.shortestMinutes * 60.0);
        expectSittingsApartAndInside(result, c.days);
    }
}

// When not everything fits, work due sooner keeps its time though letting it go would meet more of
// the work due later: that work is named and gets what time is left.
TEST(DeadlineReservation, WorkDueSoonerIsNeverLetGoForWorkDueLater)
{
    const std::vector<Reservation::Day> days{reservationDay(10, 9, 13)};
    const Date due = berlin(2025, 3, 10, 13);
    const Date later = berlin(2025, 3, 11);
    const Reservation::Result result =
        Reservation::reserve(days, {owing("long", due, 180), owing("a", later, 60), owing("b", later, 60), owing("c", later, 60)});
    EXPECT_DOUBLE_EQ(reservedBefore(result, QStringLiteral("long"), due), 180 * 60.0);
    EXPECT_FALSE(result.shortSeconds.contains(QStringLiteral("long")));
    double laterHeld = 0.0;
    for (const char* id : {"a", "b", "c"})
        laterHeld += reservedBefore(result, QString::fromLatin1(id), later);
    EXPECT_DOUBLE_EQ(laterHeld, 60 * 60.0);
    EXPECT_EQ(result.shortSeconds.size(), 2u);
    expectSittingsApartAndInside(result, days);
}

// The rests after sittings give way before a deadline does: packed without them, work that fits the
// open hours only back to back is met.
TEST(DeadlineReservation, RestsGiveWayBeforeADeadlineIsLost)
{
    const std::vector<Reservation::Day> days{reservationDay(10, 9, 12)};
    const Date due = berlin(2025, 3, 10, 12);
    std::vector<Reservation::Task> tasks{owing("draft", due, 90), owing("review", due, 90)};
    for (Reservation::Task& task : tasks)
        task.restAfter = [](double) { return 900.0; };
    const Reservation::Result result = Reservation::reserve(days, tasks);
    for (const Reservation::Task& task : tasks)
        EXPECT_DOUBLE_EQ(reservedBefore(result, task.id, due), 90 * 60.0) << qPrintable(task.id);
    EXPECT_TRUE(result.shortSeconds.empty());
    EXPECT_TRUE(result.letGo.empty());
    expectSittingsApartAndInside(result, days);

    // The plan on screen had them back to back: kept there, a rest does not push its neighbour off.
    const std::vector<Reservation::Day> earlier{reservationDay(10, 8, 12)};
    tasks[0].previous = {{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 10, 30)}};
    tasks[1].previous = {{berlin(2025, 3, 10, 10, 30), berlin(2025, 3, 10, 12)}};
    const Reservation::Result kept = Reservation::reserve(earlier, tasks);
    ASSERT_EQ(kept.sittings.size(), 2u);
    for (std::size_t i = 0; i < kept.sittings.size(); ++i) {
        EXPECT_EQ(kept.sittings[i].span.start, tasks[i].previous.front().start) << qPrintable(tasks[i].id);
        EXPECT_EQ(kept.sittings[i].span.end, tasks[i].previous.front().end) << qPrintable(tasks[i].id);
    }
}

// Work let go to make room for later work is laid again around it at once: its due days let it pass the
// limit the later work keeps to, and where it still fits whole it is not let go.
TEST(DeadlineReservation, WorkLetGoForOtherWorkIsFirstLaidAgainAroundIt)
{
    // Both days free 09:00-13:00; Monday keeps half an hour for work due later, Tuesday three hours. Five
    // hours due Monday night fit nowhere; three hours due Wednesday night, kept off Monday, need Tuesday
    // morning, which the four hours due Tuesday night took first and can leave for Monday.
    const std::vector<Reservation::Day> days{reservationDay(10, 9, 13, 0.5), reservationDay(11, 9, 13, 3.0)};
    std::vector<Reservation::Task> tasks{owing("monday", berlin(2025, 3, 11), 300), owing("tuesday", berlin(2025, 3, 12), 240),
                                         owing("wednesday", berlin(2025, 3, 13), 270), owing("not-monday", berlin(2025, 3, 13), 180)};
    tasks.back().setAsideDays = {berlin(2025, 3, 10)};
    for (Reservation::Task& task : tasks)
        task.longestSitting = 7200.0;
    const Reservation::Result result = Reservation::reserve(days, tasks);
    for (const Reservation::Task& task : tasks) {
        const bool met = task.id == QStringLiteral("tuesday") || task.id == QStringLiteral("not-monday");
        EXPECT_EQ(reservedBefore(result, task.id, task.deadline) + 1.0 >= task.owedSeconds, met) << qPrintable(task.id);
        EXPECT_EQ(result.shortSeconds.contains(task.id), !met) << qPrintable(task.id);
    }
    expectSittingsApartAndInside(result, days);
}

// Work spread over its days for balance may leave later work too little: before a task is let go, the
// work held so far is laid again with it, packed, and where then all of it is met, nobody is let go.
TEST(DeadlineReservation, WorkThatFitsOnlyPackedIsNotLetGo)
{
    // Monday to Wednesday free 09:00-13:00; Monday keeps half an hour for work due in two days or more,
    // and work may not pass that limit. Four hours due Tuesday night, spread over Monday and Tuesday,
    // would leave six and a half hours due Wednesday night only six; done on Monday they leave eight.
    const std::vector<Reservation::Day> days{reservationDay(10, 9, 13, 0.5), reservationDay(11, 9, 13), reservationDay(12, 9, 13)};
    const std::vector<Reservation::Task> tasks{owing("tuesday", berlin(2025, 3, 12), 240), owing("wednesday", berlin(2025, 3, 13), 390)};
    const Reservation::Result result = Reservation::reserve(days, tasks, {}, false);
    for (const Reservation::Task& task : tasks)
        EXPECT_DOUBLE_EQ(reservedBefore(result, task.id, task.deadline), task.owedSeconds) << qPrintable(task.id);
    EXPECT_TRUE(result.letGo.empty());
    EXPECT_TRUE(result.shortSeconds.empty());
    expectSittingsApartAndInside(result, days);
    EXPECT_LE(reservedBefore(result, QStringLiteral("wednesday"), berlin(2025, 3, 11)), 1800.0 + 1.0);
}

// Work due on a closed day goes on the open days before it, and is named when they cannot hold it. The
// held-back evening is for work due that day or the next, and only when the open hours are full.
TEST(DeadlineReservation, ClosedDayAndEveningAreLastResorts)
{
    Reservation::Day friday = reservationDay(14, 9, 17);
    friday.evening = {{berlin(2025, 3, 14, 20), berlin(2025, 3, 14, 21)}};
    Reservation::Day saturday;
    saturday.start = berlin(2025, 3, 15);
    saturday.end = berlin(2025, 3, 16);
    const std::vector<Reservation::Day> days{friday, saturday};
    const Date dueSaturday = berlin(2025, 3, 16);

    const Reservation::Result roomy = Reservation::reserve(days, {owing("tap", dueSaturday, 60)});
    ASSERT_EQ(roomy.sittings.size(), 1u);
    EXPECT_EQ(roomy.sittings.front().room, Reservation::Room::open);

    // Eight hours of Friday taken by shorter work due Friday: an hour more due Friday goes to its evening;
    // the Saturday task finds no open or evening room and is named.
    std::vector<Reservation::Task> tasks;
    for (const char* id : {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"})
        tasks.push_back(owing(id, berlin(2025, 3, 15), 60));
    tasks.push_back(owing("friday-more", berlin(2025, 3, 15), 60));
    tasks.push_back(owing("tap", dueSaturday, 90));
    const Reservation::Result full = Reservation::reserve(days, tasks);
    EXPECT_DOUBLE_EQ(reservedBefore(full, "friday-more", berlin(2025, 3, 15)), 3600.0);
    EXPECT_DOUBLE_EQ(full.shortSeconds.at(QStringLiteral("tap")), 90 * 60.0);
    for (const Reservation::Sitting& sitting : full.sittings) {
        if (sitting.taskID == QStringLiteral("friday-more")) {
            EXPECT_EQ(sitting.room, Reservation::Room::evening);
        }
    }
    expectSittingsApartAndInside(full, days);

    // Work due in two days or more never takes the evening.
    std::vector<Reservation::Day> early{reservationDay(12, 9, 10), reservationDay(13, 9, 10)};
    early[0].evening = {{berlin(2025, 3, 12, 20), berlin(2025, 3, 12, 22)}};
    const Reservation::Result ahead = Reservation::reserve(early, {owing("essay", berlin(2025, 3, 16), 180)});
    for (const Reservation::Sitting& sitting : ahead.sittings)
        EXPECT_EQ(sitting.room, Reservation::Room::open);
}

// Where the plan on screen had a task and that time is still free, it stays there; the chooser places
// the rest, and sittings keep the rest a sitting wants after them.
TEST(DeadlineReservation, KeepsThePreviousPlanAndAsksWhereTheRestGoes)
{
    const std::vector<Reservation::Day> days{reservationDay(10, 9, 17), reservationDay(11, 9, 17)};
    Reservation::Task kept = owing("kept", berlin(2025, 3, 12), 60);
    kept.previous = {{berlin(2025, 3, 11, 14), berlin(2025, 3, 11, 15)}};
    Reservation::Task placed = owing("placed", berlin(2025, 3, 12), 50);
    placed.restAfter = [](double) { return 600.0; };
    const auto chooser = [](const Reservation::Task& t, double seconds, const std::vector<DateInterval>& stretches) -> std::optional<Date> {
        if (t.id != QStringLiteral("placed"))
            return std::nullopt;
        return stretches.back().end - seconds;
    };
    const Reservation::Result result = Reservation::reserve(days, {kept, placed}, chooser);
    ASSERT_EQ(result.sittings.size(), 2u);
    EXPECT_EQ(result.sittings[0].span.start, berlin(2025, 3, 11, 14));
    EXPECT_EQ(result.sittings[1].span.end, berlin(2025, 3, 10, 17));
}

namespace {

// A tight week drawn from `seed`: five days of open hours cut by meetings, some with an evening, and
// more dated work than they hold, due on any of the days, some of it at a time of day.
struct TightWeek {
    std::vector<Reservation::Day> days;
    std::vector<Reservation::Task> tasks;

    explicit TightWeek(std::uint32_t seed)
    {
        std::uint32_t state = seed * 2654435761u + 12345u;
        const auto below = [&state](int bound) {
            state = state * 1664525u + 1013904223u;
            return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(bound));
        };
        for (int d = 10; d < 15; ++d) {
            Reservation::Day day = reservationDay(d, 9, 17, 4.0 + below(4));
            day.open.clear();
            int minute = 9 * 60;
            while (minute < 17 * 60) {
                const int length = std::min(17 * 60 - minute, 30 + 15 * below(8));
                day.open.push_back({berlin(2025, 3, d, minute / 60, minute % 60),
                                    berlin(2025, 3, d, (minute + length) / 60, (minute + length) % 60)});
                minute += length + 15 * (1 + below(4));
            }
            if (below(2) == 0)
                day.evening = {{berlin(2025, 3, d, 20), berlin(2025, 3, d, 22)}};
            days.push_back(day);
        }
        for (int t = 0; t < 14; ++t) {
            const int due = 10 + below(5);
            const Date deadline = below(3) == 0 ? berlin(2025, 3, due, 10 + below(6)) : berlin(2025, 3, due + 1);
            Reservation::Task task = owing(qPrintable(QStringLiteral("task-%1").arg(t)), deadline, 30.0 * (1 + below(8)), 900.0 * (1 + below(2)));
            task.longestSitting = 5400.0;
            task.restAfter = [](double seconds) { return seconds > 3600.0 ? 600.0 : 0.0; };
            tasks.push_back(task);
        }
    }

    // The tasks again, each with the plan on screen the result would make.
    std::vector<Reservation::Task> onScreen(const Reservation::Result& shown) const
    {
        std::vector<Reservation::Task> again = tasks;
        for (Reservation::Task& task : again) {
            for (const Reservation::Sitting& sitting : shown.sittings) {
                if (sitting.taskID == task.id)
                    task.previous.push_back(sitting.span);
            }
            task.letGoBefore = shown.letGo.contains(task.id);
        }
        return again;
    }
};

// Each sitting as "task start+seconds", sorted.
std::vector<std::string> spansOf(const Reservation::Result& result)
{
    std::vector<std::string> spans;
    for (const Reservation::Sitting& sitting : result.sittings)
        spans.push_back(QStringLiteral("%1 %2+%3").arg(sitting.taskID).arg(qint64(sitting.span.start.timeIntervalSince1970())).arg(sitting.span.duration()).toStdString());
    std::sort(spans.begin(), spans.end());
    return spans;
}

}  // namespace

// A plan reserved again on itself, nothing changed, comes out as it went in: work past the limit or in
// the evening keeps that time, and work let go is let go again rather than taking back time it left to
// others (which moved them, and it was most often let go again after all).
TEST(DeadlineReservation, APlanReservedOnItselfComesOutAsItWentIn)
{
    int withLetGo = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        const TightWeek week(seed);
        const Reservation::Result first = Reservation::reserve(week.days, week.tasks);
        withLetGo += first.letGo.empty() ? 0 : 1;
        const Reservation::Result again = Reservation::reserve(week.days, week.onScreen(first));
        EXPECT_EQ(spansOf(again), spansOf(first)) << "seed " << seed;
        EXPECT_EQ(again.letGo, first.letGo) << "seed " << seed;
        expectSittingsApartAndInside(again, week.days);
    }
    EXPECT_GT(withLetGo, 20) << "the weeks are meant to be tight";
}

// Work let go on screen takes free time but no time kept by others: the work due later keeps its place
// and is met. Had the plan on screen held it whole (or were it new), it would take that time back.
TEST(DeadlineReservation, WorkLetGoBeforeMovesNoOne)
{
    const std::vector<Reservation::Day> days{reservationDay(10, 9, 11), reservationDay(11, 9, 11), reservationDay(12, 9, 11)};
    Reservation::Task first = owing("first", berlin(2025, 3, 12), 180, 900.0);
    first.previous = {{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 11)}};
    first.letGoBefore = true;
    Reservation::Task later = owing("later", berlin(2025, 3, 13), 240, 900.0);
    later.previous = {{berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 11)}, {berlin(2025, 3, 12, 9), berlin(2025, 3, 12, 11)}};
    const Reservation::Result kept = Reservation::reserve(days, {first, later});
    EXPECT_DOUBLE_EQ(reservedBefore(kept, "later", berlin(2025, 3, 13)), 240 * 60.0);
    EXPECT_DOUBLE_EQ(reservedBefore(kept, "first", berlin(2025, 3, 12)), 120 * 60.0);
    EXPECT_EQ(kept.letGo, std::set<QString>{QStringLiteral("first")});

    first.letGoBefore = false;
    const Reservation::Result taken = Reservation::reserve(days, {first, later});
    EXPECT_DOUBLE_EQ(reservedBefore(taken, "first", berlin(2025, 3, 12)), 180 * 60.0);
    EXPECT_EQ(taken.letGo, std::set<QString>{QStringLiteral("later")});
}

// New work due sooner needs half an hour more than the free time before its due, and two later tasks
// keep time there from the plan on screen: all later work gave up its kept time at once, and both moved.
// The latest due gives up its time first, and the other keeps its place.
TEST(DeadlineReservation, NewWorkDueSoonerTakesTimeFromTheLatestDueFirst)
{
    const std::vector<Reservation::Day> days{reservationDay(10, 8, 10), reservationDay(11, 8, 10), reservationDay(12, 8, 12)};
    Reservation::Task soon = owing("soon", berlin(2025, 3, 11, 10), 150, 900.0);
    Reservation::Task later = owing("later", berlin(2025, 3, 12), 60, 900.0);
    later.previous = {{berlin(2025, 3, 10, 8), berlin(2025, 3, 10, 9)}};
    Reservation::Task latest = owing("latest", berlin(2025, 3, 13), 150, 900.0);
    latest.previous = {{berlin(2025, 3, 11, 8), berlin(2025, 3, 11, 9)}};

    const Reservation::Result result = Reservation::reserve(days, {soon, later, latest});

    EXPECT_DOUBLE_EQ(reservedBefore(result, QStringLiteral("soon"), soon.deadline), 150 * 60.0);
    std::vector<DateInterval> kept;
    for (const Reservation::Sitting& sitting : result.sittings) {
        if (sitting.taskID == QStringLiteral("later"))
            kept.push_back(sitting.span);
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().start, berlin(2025, 3, 10, 8));
    EXPECT_EQ(kept.front().end, berlin(2025, 3, 10, 9));
    expectSittingsApartAndInside(result, days);
}

// New work due when a task on screen is due takes none of its time, whichever comes first in the list:
// one of the two falls short either way, and the one on screen would move for nothing.
TEST(DeadlineReservation, WorkDueTheSameTimeKeepsItsPlaceFromNewWork)
{
    const std::vector<Reservation::Day> days{reservationDay(10, 9, 11)};
    Reservation::Task fresh = owing("new", berlin(2025, 3, 11), 60, 900.0);
    Reservation::Task shown = owing("shown", berlin(2025, 3, 11), 120, 900.0);
    shown.longestSitting = 7200.0;
    shown.previous = {{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 11)}};

    const Reservation::Result result = Reservation::reserve(days, {fresh, shown});

    ASSERT_EQ(result.sittings.size(), 1u);
    EXPECT_EQ(result.sittings[0].taskID, QStringLiteral("shown"));
    EXPECT_EQ(result.sittings[0].span.start, berlin(2025, 3, 10, 9));
    EXPECT_EQ(result.sittings[0].span.end, berlin(2025, 3, 10, 11));
    EXPECT_TRUE(result.shortSeconds.contains(QStringLiteral("new")));
}

// Heavy work took the held-back evening while half an hour of an earlier open day stood free, too short
// for its whole sitting: the evening takes work only once the open time before the due is used.
TEST(DeadlineReservation, TheEveningWaitsUntilTheOpenTimeBeforeTheDueIsUsed)
{
    std::vector<Reservation::Day> days{reservationDay(10, 8, 10), reservationDay(11, 8, 9), reservationDay(12, 8, 8)};
    days[0].open = {{berlin(2025, 3, 10, 8), berlin(2025, 3, 10, 8, 30)}};
    days[2].evening = {{berlin(2025, 3, 12, 20), berlin(2025, 3, 12, 22)}};
    const Reservation::Task heavy = owing("heavy", berlin(2025, 3, 13), 90, 2700.0);

    const Reservation::Result result = Reservation::reserve(days, {heavy});

    EXPECT_DOUBLE_EQ(reservedBefore(result, QStringLiteral("heavy"), heavy.deadline), 90 * 60.0);
    for (const Reservation::Sitting& sitting : result.sittings)
        EXPECT_EQ(sitting.room, Reservation::Room::open) << "a sitting in the evening";
    expectSittingsApartAndInside(result, days);
}

// Five hours due at the end of Monday, typed Friday at 08:00 with the weekend closed: Friday's limit, clipped
// to now, was three minutes tighter than Monday's, so Monday won each near tie and took 200 minutes to
// Friday's 100 while hours of Friday stood empty. Work goes ahead of its due rather than onto it.
TEST(DeadlineReservation, ANearTieGoesToTheEarlierOpenDay)
{
    Reservation::Day friday = reservationDay(14, 9, 18);
    friday.limitSeconds = 501 * 60.0;
    Reservation::Day monday = reservationDay(17, 9, 18);
    monday.limitSeconds = 504 * 60.0;
    const std::vector<Reservation::Day> days{friday, monday};
    const Date due = berlin(2025, 3, 18);
    const Reservation::Result result = Reservation::reserve(days, {owing("grant", due, 300)});

    EXPECT_DOUBLE_EQ(reservedBefore(result, "grant", due), 300 * 60.0);
    const double onFriday = reservedBefore(result, "grant", berlin(2025, 3, 15));
    EXPECT_GE(onFriday, 300 * 60.0 - onFriday) << "the due day takes no more than the open day before it";
    expectSittingsApartAndInside(result, days);
}


// Overdue work is owed now: it comes before work due that day and takes the first open time of the
// earliest day, not a share of each day before the window's end. Where the rests after its sittings
// would make work due today miss by minutes, it moves on within the first two open days.
TEST(DeadlineReservation, OverdueWorkTakesTheFirstOpenTimeAndLetsTodaysDueBeMet)
{
    std::vector<Reservation::Day> days;
    for (int d = 10; d <= 14; ++d)
        days.push_back(reservationDay(d, 8, 16));
    const Date windowEnd = berlin(2025, 3, 15);
    const auto overdue = [&](const char* id, double minutes, int dueDay) {
        Reservation::Task task = owing(id, windowEnd, minutes);
        task.pastDue = berlin(2025, 3, dueDay);
        task.restAfter = [](double seconds) { return seconds >= 3600.0 ? 600.0 : 0.0; };
        return task;
    };

    // Nothing else due soon: each overdue task at the first free time, the one due first first.
    Reservation::Task report = owing("report", berlin(2025, 3, 14, 12), 120);
    const Reservation::Result calm = Reservation::reserve(days, {report, overdue("claim", 120, 8), overdue("tax form", 90, 7)});
    const auto firstStart = [](const Reservation::Result& result, const char* id) {
        for (const Reservation::Sitting& sitting : result.sittings) {
            if (sitting.taskID == QString::fromLatin1(id))
                return sitting.span.start;
        }
        return Date::distantFuture();
    };
    EXPECT_EQ(firstStart(calm, "tax form"), berlin(2025, 3, 10, 8));
    EXPECT_EQ(firstStart(calm, "claim"), berlin(2025, 3, 10, 9, 40));
    EXPECT_DOUBLE_EQ(reservedBefore(calm, "claim", berlin(2025, 3, 11)), 120 * 60.0);
    EXPECT_TRUE(calm.shortSeconds.empty());

    // Monday holds 375 minutes: 105 and 60 overdue, their rests, and 195 due Monday night do not all fit.
    days[0].open = {{berlin(2025, 3, 10, 8), berlin(2025, 3, 10, 14, 15)}};
    Reservation::Task today = owing("essay", berlin(2025, 3, 11), 195);
    today.restAfter = overdue("", 0, 7).restAfter;
    const Reservation::Result tight = Reservation::reserve(days, {today, overdue("fine", 60, 9), overdue("refund", 105, 7)});
    EXPECT_DOUBLE_EQ(reservedBefore(tight, QStringLiteral("essay"), berlin(2025, 3, 11)), 195 * 60.0);
    EXPECT_DOUBLE_EQ(reservedBefore(tight, QStringLiteral("fine"), berlin(2025, 3, 12)), 60 * 60.0);
    EXPECT_DOUBLE_EQ(reservedBefore(tight, QStringLiteral("refund"), berlin(2025, 3, 12)), 105 * 60.0);
    EXPECT_TRUE(tight.shortSeconds.empty());
    expectSittingsApartAndInside(tight, days);
}

// Overdue work moves on to let later work in only where no later work then lies ahead of it: packed with
// the work due before it, the later task finds its time on Tuesday, and the overdue work keeps Monday.
TEST(DeadlineReservation, OverdueWorkMakesRoomOnlyWhereNoLaterWorkGoesAheadOfIt)
{
    Reservation::Day tuesday = reservationDay(11, 9, 11);
    tuesday.evening = {{berlin(2025, 3, 11, 20), berlin(2025, 3, 11, 21)}};
    Reservation::Day wednesday = reservationDay(12, 9, 10);
    Reservation::Day thursday = reservationDay(13, 9, 10);
    wednesday.open.clear();
    thursday.open.clear();
    const std::vector<Reservation::Day> days{reservationDay(10, 9, 10), tuesday, wednesday, thursday};
    Reservation::Task refund = owing("refund", berlin(2025, 3, 14), 60);
    refund.pastDue = berlin(2025, 3, 7);
    const Reservation::Task slides = owing("slides", berlin(2025, 3, 13), 120);
    const Reservation::Task essay = owing("essay", berlin(2025, 3, 14), 60);

    const Reservation::Result result = Reservation::reserve(days, {refund, slides, essay});
    EXPECT_TRUE(result.shortSeconds.empty());
    EXPECT_DOUBLE_EQ(reservedBefore(result, "refund", berlin(2025, 3, 10, 10)), 60 * 60.0) << "overdue work waits behind later work";
    EXPECT_DOUBLE_EQ(reservedBefore(result, "slides", berlin(2025, 3, 13)), 120 * 60.0);
    EXPECT_DOUBLE_EQ(reservedBefore(result, "essay", berlin(2025, 3, 14)), 60 * 60.0);
    expectSittingsApartAndInside(result, days);
}

// A stretch too short for the overdue task's last minutes stays free of later work: laid there, the later
// work would go ahead of the overdue work. Work due that day may take it.
TEST(DeadlineReservation, LaterWorkTakesNoTimeBeforeOverdueWork)
{
    Reservation::Day monday = reservationDay(10, 9, 11);
    monday.open = {{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 9, 15)}, {berlin(2025, 3, 10, 9, 30), berlin(2025, 3, 10, 11)}};
    Reservation::Day tuesday = reservationDay(11, 9, 10);
    tuesday.open.clear();
    const std::vector<Reservation::Day> days{monday, tuesday};
    Reservation::Task claim = owing("claim", berlin(2025, 3, 12), 26);
    claim.pastDue = berlin(2025, 3, 7);
    struct Case {
        const char* what;
        Date due;
        Date start;
    };
    const Case cases[] = {{"due Tuesday, after the overdue work", berlin(2025, 3, 12), berlin(2025, 3, 10, 9, 56)},
                          {"due Monday, in the stretch before it", berlin(2025, 3, 11), berlin(2025, 3, 10, 9)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reservation::Result result = Reservation::reserve(days, {claim, owing("call", c.due, 15, 900.0)});
        EXPECT_TRUE(result.shortSeconds.empty());
        EXPECT_DOUBLE_EQ(reservedBefore(result, "claim", berlin(2025, 3, 10, 9, 56)), 26 * 60.0);
        for (const Reservation::Sitting& sitting : result.sittings) {
            if (sitting.taskID == QStringLiteral("call")) {
                EXPECT_EQ(sitting.span.start, c.start);
            }
        }
        expectSittingsApartAndInside(result, days);
    }
}

// Overdue work the first two open days hold only without the rests after its sittings runs on there,
// rather than spilling onto the third day while those rests stand empty.
TEST(DeadlineReservation, OverdueWorkRunsOnWhereItsRestsWouldPushItPastTheFirstTwoDays)
{
    std::vector<Reservation::Day> days{reservationDay(10, 8, 10), reservationDay(11, 8, 10), reservationDay(12, 8, 16)};
    const Date windowEnd = berlin(2025, 3, 13);
    std::vector<Reservation::Task> tasks;
    for (const char* id : {"claim", "refund", "tax form", "fine"}) {
        Reservation::Task task = owing(id, windowEnd, 60);
        task.pastDue = berlin(2025, 3, 7);
        task.restAfter = [](double) { return 600.0; };
        tasks.push_back(task);
    }
    const Reservation::Result result = Reservation::reserve(days, tasks);
    double early = 0.0;
    for (const Reservation::Task& task : tasks)
        early += reservedBefore(result, task.id, berlin(2025, 3, 12));
    EXPECT_DOUBLE_EQ(early, 240 * 60.0);
    EXPECT_TRUE(result.shortSeconds.empty());
    expectSittingsApartAndInside(result, days);

    // With room to spare the rests stay.
    days[0] = reservationDay(10, 8, 16);
    const Reservation::Result roomy = Reservation::reserve(days, tasks);
    for (std::size_t a = 0; a + 1 < roomy.sittings.size(); ++a) {
        for (std::size_t b = 0; b < roomy.sittings.size(); ++b)
            EXPECT_NE(roomy.sittings[a].span.end, roomy.sittings[b].span.start) << "a sitting without its rest";
    }
}

// Free time cut into two scraps by a kept sitting joins when the sitting slides over one of them: a
// short task due that day is met and the kept task keeps its length and its day, on a list long enough
// that laying all again packed is no longer tried.
TEST(DeadlineReservation, AKeptSittingSlidesToJoinTheScrapsAShortTaskNeeds)
{
    Reservation::Day monday = reservationDay(10, 9, 11);
    monday.open = {{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 10, 40)}};
    std::vector<Reservation::Task> tasks;
    for (int n = 0; n < 8; ++n)
        tasks.push_back(owing(qPrintable(QStringLiteral("out of reach %1").arg(n)), berlin(2025, 3, 10, 9, 30), 180));
    Reservation::Task report = owing("report", berlin(2025, 3, 10, 12), 80);
    report.previous = {{berlin(2025, 3, 10, 9, 10), berlin(2025, 3, 10, 10, 30)}};
    tasks.push_back(report);
    tasks.push_back(owing("call", berlin(2025, 3, 10, 23), 15, 900.0));
    const Reservation::Result result = Reservation::reserve({monday}, tasks);
    EXPECT_FALSE(result.shortSeconds.contains(QStringLiteral("call")));
    EXPECT_FALSE(result.shortSeconds.contains(QStringLiteral("report")));
    EXPECT_DOUBLE_EQ(reservedBefore(result, "report", berlin(2025, 3, 10, 12)), 80 * 60.0);
    EXPECT_DOUBLE_EQ(reservedBefore(result, "call", berlin(2025, 3, 11)), 15 * 60.0);
    expectSittingsApartAndInside(result, {monday});
}

// Work laid anew goes where the plan on screen left the day empty, rather than over another task's time
// there, which would then have to move; where the empty time is too short, it goes where the day has room.
// Overdue work takes the first open time all the same.
TEST(DeadlineReservation, NewWorkGoesWhereThePlanOnScreenLeftTimeEmpty)
{
    struct Case {
        const char* name;
        Date shownEnd;   // another task holds 09:00 to this on the plan on screen
        bool overdue;
        Date expectedStart;
    };
    const Case cases[] = {
        {"empty time holds it", berlin(2025, 3, 10, 10), false, berlin(2025, 3, 10, 10)},
        {"empty time too short", berlin(2025, 3, 10, 16, 30), false, berlin(2025, 3, 10, 9)},
        {"overdue work", berlin(2025, 3, 10, 10), true, berlin(2025, 3, 10, 9)},
    };
    for (const Case& c : cases) {
        std::vector<Reservation::Day> days{reservationDay(10, 9, 17)};
        days[0].shown = {{QStringLiteral("undated"), {berlin(2025, 3, 10, 9), c.shownEnd}}};
        const auto earliest = [](const Reservation::Task&, double, const std::vector<DateInterval>& stretches) -> std::optional<Date> {
            return stretches.front().start;
        };
        Reservation::Task task = owing("new", berlin(2025, 3, 11), 60);
        if (c.overdue)
            task.pastDue = berlin(2025, 3, 7);
        const Reservation::Result result = Reservation::reserve(days, {task}, earliest);
        ASSERT_EQ(result.sittings.size(), 1u) << c.name;
        EXPECT_EQ(result.sittings[0].span.start, c.expectedStart) << c.name;
    }
}

// Empty time on another day before the due comes before another task's shown time on the day the
// balance would choose: laid over that time, the sitting would move that task, and it the next.
TEST(DeadlineReservation, NewWorkGoesToTheDayWhereThePlanOnScreenLeftTimeEmpty)
{
    std::vector<Reservation::Day> days{reservationDay(10, 9, 11), reservationDay(11, 9, 11)};
    days[0].shown = {{QStringLiteral("undated"), {berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 11)}}};
    days[1].shown = {{QStringLiteral("other undated"), {berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 10)}}};
    const auto earliest = [](const Reservation::Task&, double, const std::vector<DateInterval>& stretches) -> std::optional<Date> {
        return stretches.front().start;
    };
    const Reservation::Result result = Reservation::reserve(days, {owing("new", berlin(2025, 3, 12), 60)}, earliest);
    ASSERT_EQ(result.sittings.size(), 1u);
    EXPECT_EQ(result.sittings[0].span.start, berlin(2025, 3, 11, 10));
}

// On a long list, the packing that meets a late task lays again the work due just before it: the work
// due much earlier, beyond the few dozen tasks a packing takes, stays where it is held.
TEST(DeadlineReservation, ALateTaskOnALongListIsPackedWithTheWorkDueJustBeforeIt)
{
    // Sunday free 08:00-18:00 holds 64 tasks of five minutes due by Sunday night and nothing due later; then the Monday to Wednesday
    // of WorkThatFitsOnlyPackedIsNotLetGo, whose Wednesday work fits only once Tuesday's is packed.
    std::vector<Reservation::Day> days{reservationDay(9, 8, 18, 0.0), reservationDay(10, 9, 13, 0.5), reservationDay(11, 9, 13),
                                       reservationDay(12, 9, 13)};
    std::vector<Reservation::Task> tasks;
    std::vector<QByteArray> ids;
    for (int i = 0; i < 64; ++i)
        ids.push_back(QByteArray("sunday-") + QByteArray::number(i));
    for (const QByteArray& id : ids)
        tasks.push_back(owing(id.constData(), berlin(2025, 3, 10), 5, 900.0));
    tasks.push_back(owing("tuesday", berlin(2025, 3, 12), 240));
    tasks.push_back(owing("wednesday", berlin(2025, 3, 13), 390));
    const Reservation::Result result = Reservation::reserve(days, tasks, {}, false);
    for (const Reservation::Task& task : tasks)
        EXPECT_DOUBLE_EQ(reservedBefore(result, task.id, task.deadline), task.owedSeconds) << qPrintable(task.id);
    EXPECT_TRUE(result.letGo.empty());
    expectSittingsApartAndInside(result, days);
}

// New work that fits only by packing the plan on screen anew moves at most two of the tasks on it; a
// packing that would move more is left, and the new work is named as short. With no plan on screen
// the same work is packed and met.
TEST(DeadlineReservation, NewWorkMovesAtMostTwoTasksOfThePlanOnScreen)
{
    // The days of WorkThatFitsOnlyPackedIsNotLetGo. On screen, three tasks due Tuesday night fill
    // Tuesday; seven and a half hours due Wednesday night fit only once all three go to Monday.
    const std::vector<Reservation::Day> days{reservationDay(10, 9, 13, 0.5), reservationDay(11, 9, 13), reservationDay(12, 9, 13)};
    std::vector<Reservation::Task> tasks;
    std::vector<Reservation::Day> onScreen = days;
    const char* ids[] = {"tuesday-a", "tuesday-b", "tuesday-c"};
    for (int i = 0; i < 3; ++i) {
        Reservation::Task task = owing(ids[i], berlin(2025, 3, 12), 80);
        const DateInterval span{berlin(2025, 3, 11, 9) + 4800.0 * i, berlin(2025, 3, 11, 9) + 4800.0 * (i + 1)};
        task.previous = {span};
        onScreen[1].shown.push_back({task.id, span});
        tasks.push_back(task);
    }
    tasks.push_back(owing("wednesday", berlin(2025, 3, 13), 450));

    std::vector<Reservation::Task> unseen = tasks;
    for (Reservation::Task& task : unseen)
        task.previous.clear();
    EXPECT_TRUE(Reservation::reserve(days, unseen, {}, false).shortSeconds.empty());

    const Reservation::Result edited = Reservation::reserve(onScreen, tasks, {}, false);
    for (int i = 0; i < 3; ++i) {
        std::vector<DateInterval> spans;
        for (const Reservation::Sitting& sitting : edited.sittings) {
            if (sitting.taskID == tasks[i].id)
                spans.push_back(sitting.span);
        }
        EXPECT_EQ(spans, tasks[i].previous) << ids[i];
    }
    EXPECT_TRUE(edited.shortSeconds.contains(QStringLiteral("wednesday")));
    expectSittingsApartAndInside(edited, onScreen);
}

// New work that fits only packed without the rest after a sitting: of the packings that meet every task,
// the one that moves fewest of the plan on screen stands. Packed latest due first, the new work would
// take the first task's place at 09:00 and move it.
TEST(DeadlineReservation, APackingOverThePlanOnScreenMovesAsFewAsItMust)
{
    std::vector<Reservation::Day> days{reservationDay(10, 9, 11)};
    Reservation::Task rested = owing("rested", berlin(2025, 3, 11), 30, 900.0);
    rested.restAfter = [](double) { return 900.0; };
    rested.previous = {{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 9, 30)}};
    Reservation::Task partly = owing("partly shown", berlin(2025, 3, 11), 60, 900.0);
    partly.previous = {{berlin(2025, 3, 10, 10, 45), berlin(2025, 3, 10, 11)}};
    days[0].shown = {{rested.id, rested.previous[0]}, {partly.id, partly.previous[0]}};

    const Reservation::Result result = Reservation::reserve(days, {rested, partly, owing("new", berlin(2025, 3, 11), 30, 900.0)});

    EXPECT_TRUE(result.shortSeconds.empty());
    std::vector<DateInterval> kept;
    for (const Reservation::Sitting& sitting : result.sittings) {
        if (sitting.taskID == rested.id)
            kept.push_back(sitting.span);
    }
    EXPECT_EQ(kept, rested.previous);
    expectSittingsApartAndInside(result, days);
}

// A task on screen that grew and fits only packed is packed with the few tasks due just before it: laid
// again with the whole plan on screen it would move every task there. On screen, Monday 09:00-13:00
// holds four tasks due at 13:00 with ten minutes free between them and the grown task's first twenty
// minutes at the end; the twenty it now owes more fit once the last two tasks close up beside it.
TEST(DeadlineReservation, WorkThatGrewIsPackedWithTheFewTasksDueJustBeforeIt)
{
    std::vector<Reservation::Day> days{reservationDay(10, 9, 13)};
    const Date due = berlin(2025, 3, 10, 13);
    struct Shown { const char* id; int startMinute; double minutes; };
    const Shown shown[] = {{"a", 10, 60}, {"b", 80, 60}, {"c", 150, 30}, {"d", 190, 30}};
    std::vector<Reservation::Task> tasks;
    for (const Shown& one : shown) {
        Reservation::Task task = owing(one.id, due, one.minutes, 900.0);
        const Date start = berlin(2025, 3, 10, 9) + one.startMinute * 60.0;
        task.previous = {{start, start + one.minutes * 60.0}};
        tasks.push_back(task);
    }
    Reservation::Task grown = owing("grown", berlin(2025, 3, 10, 13, 30), 40, 900.0);
    grown.previous = {{berlin(2025, 3, 10, 12, 40), due}};
    tasks.push_back(grown);
    for (const Reservation::Task& task : tasks)
        days[0].shown.push_back({task.id, task.previous[0]});

    const Reservation::Result result = Reservation::reserve(days, tasks, {}, false);

    for (const Reservation::Task& task : tasks)
        EXPECT_DOUBLE_EQ(reservedBefore(result, task.id, task.deadline), task.owedSeconds) << qPrintable(task.id);
    for (const Reservation::Task& task : {tasks[0], tasks[1]}) {
        std::vector<DateInterval> spans;
        for (const Reservation::Sitting& sitting : result.sittings) {
            if (sitting.taskID == task.id)
                spans.push_back(sitting.span);
        }
        EXPECT_EQ(spans, task.previous) << qPrintable(task.id);
    }
    expectSittingsApartAndInside(result, days);
}

// Overdue work takes the free time in the order it comes, the evening of a day before the next day's
// open hours and the short stretches before a stretch that would hold a whole sitting, and gives up the
// rests after its sittings before it lets work due later ahead: that work would go ahead of work that is
// owed now.
TEST(DeadlineReservation, OverdueWorkTakesTheFreeTimeInTheOrderItComes)
{
    const Date windowEnd = berlin(2025, 3, 13);
    const auto overdueTask = [&](double minutes) {
        Reservation::Task task = owing("claim", windowEnd, minutes);
        task.pastDue = berlin(2025, 3, 7);
        return task;
    };
    struct Case {
        const char* what;
        std::vector<Reservation::Day> days;
        std::vector<Reservation::Task> tasks;
    };
    // Monday open 09:00-10:00 and its evening 20:00-22:00, Tuesday open 08:00-10:00: two hours owed
    // now, an hour and a half due Tuesday.
    std::vector<Reservation::Day> evening{reservationDay(10, 9, 10), reservationDay(11, 8, 10)};
    evening[0].evening = {{berlin(2025, 3, 10, 20), berlin(2025, 3, 10, 22)}};
    // Monday 08:00-08:30 and 09:00-11:00 around a meeting: 75 minutes owed now, half an hour due Wednesday.
    std::vector<Reservation::Day> gap{reservationDay(10, 8, 11)};
    gap[0].open = {{berlin(2025, 3, 10, 8), berlin(2025, 3, 10, 8, 30)}, {berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 11)}};
    // Monday 08:00-11:00, Tuesday 08:00-08:30: two hours owed now with a rest after each hour, 80 minutes
    // due Tuesday that fit only when the overdue work runs on without its rests.
    std::vector<Reservation::Day> rests{reservationDay(10, 8, 11), reservationDay(11, 8, 9)};
    rests[1].open = {{berlin(2025, 3, 11, 8), berlin(2025, 3, 11, 8, 30)}};
    Reservation::Task rested = overdueTask(120);
    rested.longestSitting = 3600.0;
    rested.restAfter = [](double seconds) { return seconds >= 3600.0 ? 600.0 : 0.0; };
    const std::vector<Case> cases{
        {"the evening before the next morning", evening, {overdueTask(120), owing("essay", berlin(2025, 3, 12), 90)}},
        {"the short stretch before a whole sitting", gap, {overdueTask(75), owing("letter", berlin(2025, 3, 12, 23), 30)}},
        {"the rests that would let work due later ahead", rests, {rested, owing("essay", berlin(2025, 3, 12), 80)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reservation::Result result = Reservation::reserve(c.days, c.tasks);
        EXPECT_TRUE(result.shortSeconds.empty());
        Date overdueEnd = Date::distantPast();
        Date laterStart = Date::distantFuture();
        for (const Reservation::Sitting& sitting : result.sittings) {
            if (sitting.taskID == QStringLiteral("claim"))
                overdueEnd = std::max(overdueEnd, sitting.span.end);
            else
                laterStart = std::min(laterStart, sitting.span.start);
        }
        EXPECT_LE(overdueEnd.timeIntervalSince1970(), laterStart.timeIntervalSince1970()) << "work due later goes ahead of overdue work";
        expectSittingsApartAndInside(result, c.days);
    }
}

// A short task whose free time before its due comes only in scraps takes a sitting of work due no later,
// with the scrap beside it, where that work finds its length whole again on another day; where it
// finds none, that work keeps its place and the short task is named. The list is long enough that
// laying all again packed is no longer tried.
TEST(DeadlineReservation, AShortTaskTakesASittingThatFindsItsTimeAgainElsewhere)
{
    struct Case {
        const char* name;
        bool tuesdayOpen;  // 09:00-10:00, where the call may not go
        bool callMet;
    };
    const Case cases[] = {{"the sitting moves to Tuesday", true, true}, {"no other day for the sitting", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reservation::Day tuesday = reservationDay(11, 9, 10);
        if (!c.tuesdayOpen)
            tuesday.open.clear();
        const std::vector<Reservation::Day> days{reservationDay(10, 9, 10), tuesday};
        const Date due = berlin(2025, 3, 12);
        std::vector<Reservation::Task> tasks;
        for (int n = 0; n < 8; ++n)
            tasks.push_back(owing(qPrintable(QStringLiteral("out of reach %1").arg(n)), berlin(2025, 3, 10, 9, 30), 180));
        tasks.push_back(owing("report", due, 50));
        Reservation::Task call = owing("call", due, 15, 900.0);
        call.setAsideDays = {berlin(2025, 3, 11)};
        tasks.push_back(call);
        const Reservation::Result result = Reservation::reserve(days, tasks);
        EXPECT_DOUBLE_EQ(reservedBefore(result, "report", due), 50 * 60.0);
        EXPECT_FALSE(result.shortSeconds.contains(QStringLiteral("report")));
        EXPECT_EQ(result.shortSeconds.contains(QStringLiteral("call")), !c.callMet);
        EXPECT_DOUBLE_EQ(reservedBefore(result, "call", due), c.callMet ? 15 * 60.0 : 0.0);
        expectSittingsApartAndInside(result, days);
    }
}

// The plan on screen laid overdue work behind later work that fills each day up to its ceiling (work
// that arrived before it, say), the overdue work grown since or held there whole: the later work gives
// that time up, the overdue work goes first, the later work finds its time again before its due, and the
// plan composed on itself stays as it is.
TEST(DeadlineReservation, LaterWorkThePlanOnScreenKeptAheadOfOverdueWorkGivesWay)
{
    // Monday to Wednesday, each open 08:00-12:00 and taking three hours of work.
    std::vector<Reservation::Day> days{reservationDay(10, 8, 12, 3.0), reservationDay(11, 8, 12, 3.0), reservationDay(12, 8, 12, 3.0)};
    for (Reservation::Day& day : days)
        day.ceilingSeconds = 3 * 3600.0;
    // Each shown in one sitting as long as the task takes it.
    const auto shownAt = [](Reservation::Task task, int dayOfMonth, int from, int to) {
        task.previous = {{berlin(2025, 3, dayOfMonth, from), berlin(2025, 3, dayOfMonth, to)}};
        task.longestSitting = 3 * 3600.0;
        return task;
    };
    // An hour and a half owed, shown on Wednesday for an hour (it grew since) or whole.
    const auto claimShownFor = [&](int minutes) {
        Reservation::Task claim = shownAt(owing("claim", berlin(2025, 3, 13), 90), 12, 8, 9);
        claim.previous.front().end = claim.previous.front().start + minutes * 60.0;
        claim.pastDue = berlin(2025, 3, 7);
        return claim;
    };
    const Reservation::Task slides = shownAt(owing("slides", berlin(2025, 3, 13), 180), 11, 8, 11);
    struct Case {
        const char* what;
        Reservation::Task first;
        int claimShownMinutes;
    };
    const std::vector<Case> cases{
        // Wednesday holds what Monday's work gives up.
        {"the later work laid again one task at a time", shownAt(owing("essay", berlin(2025, 3, 13), 180), 10, 8, 11), 60},
        // Due Tuesday, Monday's work can only go on Tuesday: Tuesday's work gives way to it in turn.
        {"the later work laid again in deadline order", shownAt(owing("essay", berlin(2025, 3, 12), 180), 10, 8, 11), 60},
        {"the overdue work shown whole behind it", shownAt(owing("essay", berlin(2025, 3, 13), 180), 10, 8, 11), 90},
        {"the overdue work shown whole, the later work in deadline order", shownAt(owing("essay", berlin(2025, 3, 12), 180), 10, 8, 11), 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Reservation::Task> tasks{claimShownFor(c.claimShownMinutes), c.first, slides};
        const Reservation::Result result = Reservation::reserve(days, tasks);
        EXPECT_TRUE(result.shortSeconds.empty());
        EXPECT_DOUBLE_EQ(reservedBefore(result, "claim", berlin(2025, 3, 10, 12)), 90 * 60.0) << "overdue work waits behind later work";
        expectSittingsApartAndInside(result, days);

        std::vector<Reservation::Task> again = tasks;
        for (Reservation::Task& task : again) {
            task.previous.clear();
            for (const Reservation::Sitting& sitting : result.sittings) {
                if (sitting.taskID == task.id)
                    task.previous.push_back(sitting.span);
            }
        }
        const Reservation::Result itself = Reservation::reserve(days, again);
        ASSERT_EQ(itself.sittings.size(), result.sittings.size());
        for (std::size_t i = 0; i < result.sittings.size(); ++i) {
            EXPECT_EQ(itself.sittings[i].taskID, result.sittings[i].taskID);
            EXPECT_EQ(itself.sittings[i].span.start, result.sittings[i].span.start) << "the plan moves by itself";
            EXPECT_EQ(itself.sittings[i].span.end, result.sittings[i].span.end) << "the plan moves by itself";
        }
    }
}
