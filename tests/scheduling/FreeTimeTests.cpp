#include "SchedulingTestSupport.h"

#include "calendar/CalendarEventSnapshot.h"
#include "scheduling/FreeTime.h"
#include "scheduling/PlanInvariants.h"

#include <gtest/gtest.h>

using namespace mirn;
using namespace mirn::test;

namespace {

// Monday 10 March 2025 to Sunday 16 March in Berlin, weekdays open 09:00 to 17:00 with the edge at 15:00,
// the weekend closed.
class FreeTimeTest : public ::testing::Test {
protected:
    FreeTimeTest() : h(berlin(2025, 3, 10, 7, 0))
    {
        preferences = openWeekdays(9 * 60, 17 * 60);
        for (std::size_t day = 1; day <= 5; ++day)
            preferences.availability.days[day].edgeMinute = 15 * 60;
        for (int i = 0; i < 7; ++i)
            days.push_back(berlin(2025, 3, 10 + i));
    }

    static CalendarEventSnapshot event(const QString& title, platform::Date start, platform::Date end)
    {
        CalendarEventSnapshot made;
        made.title = title;
        made.startDateValue = start;
        made.endDateValue = end;
        return made;
    }

    static UnifiedTask timed(const QString& id, double estimate, platform::Date at)
    {
        UnifiedTask task(reminder(id, at), meta(id, estimate));
        task.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        return task;
    }

    FreeTimeModel build(const std::vector<HardReservation>* sealedShares = nullptr)
    {
        FreeTimeModel::Sources sources;
        sources.preferences = &preferences;
        sources.events = &events;
        sources.tasks = &tasks;
        sources.sealedShares = sealedShares;
        return FreeTimeModel::build(*h.engine, sources, days);
    }

    // Work of "report" a locked-in day holds.
    static HardReservation sealedShare(platform::Date start, double seconds)
    {
        HardReservation made;
        made.taskID = QStringLiteral("report");
        made.kind = HardReservation::Kind::lock;
        made.span = {start, start + seconds};
        made.lengthHeld = true;
        return made;
    }

    EngineHarness h;
    SchedulingPreferencesSnapshot preferences;
    std::vector<CalendarEventSnapshot> events;
    std::vector<UnifiedTask> tasks;
    std::vector<std::optional<platform::Date>> days;
};

ScheduledBlockRef work(const QString& id, platform::Date start, double seconds)
{
    return ScheduledBlock::make(id, start, SchedulingState::suggested, seconds, 0.0);
}

std::vector<PlanInvariants::Rule> rulesOf(const std::vector<PlanInvariants::Violation>& found)
{
    std::vector<PlanInvariants::Rule> rules;
    for (const PlanInvariants::Violation& violation : found)
        rules.push_back(violation.rule);
    return rules;
}

}  // namespace

// A day's free time: the open hours less its events, the part past the edge marked as evening, the
// waking hours outside them marked as such; a closed day has waking time only.
TEST_F(FreeTimeTest, ADaysFreeTimeIsItsHoursLessItsEventsWithTheEveningMarked)
{
    events.push_back(event(QStringLiteral("Retro"), berlin(2025, 3, 11, 10), berlin(2025, 3, 11, 11)));
    const FreeTimeModel model = build();
    ASSERT_EQ(model.days().size(), 7u);

    const DayFreeTime* tuesday = model.day(berlin(2025, 3, 11));
    ASSERT_TRUE(tuesday);
    EXPECT_FALSE(tuesday->closed);
    std::vector<std::tuple<platform::Date, platform::Date, FreeStretch::Kind>> stretches;
    for (const FreeStretch& stretch : tuesday->free) {
        if (stretch.kind != FreeStretch::Kind::waking)
            stretches.emplace_back(stretch.span.start, stretch.span.end, stretch.kind);
    }
    using K = FreeStretch::Kind;
    const std::vector<std::tuple<platform::Date, platform::Date, FreeStretch::Kind>> expected{
        {berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 10), K::open},
        {berlin(2025, 3, 11, 11), berlin(2025, 3, 11, 15), K::open},
        {berlin(2025, 3, 11, 15), berlin(2025, 3, 11, 17), K::evening}};
    EXPECT_EQ(stretches, expected);
    EXPECT_DOUBLE_EQ(tuesday->freeSeconds(), 5 * 3600.0);
    EXPECT_DOUBLE_EQ(tuesday->freeSeconds(true), 7 * 3600.0);
    ASSERT_TRUE(tuesday->firstEventOver({berlin(2025, 3, 11, 10, 30), berlin(2025, 3, 11, 12)}));
    EXPECT_FALSE(tuesday->firstEventOver({berlin(2025, 3, 11, 11), berlin(2025, 3, 11, 12)})) << "touching is no overlap";

    const DayFreeTime* saturday = model.day(berlin(2025, 3, 15));
    ASSERT_TRUE(saturday);
    EXPECT_TRUE(saturday->closed);
    EXPECT_DOUBLE_EQ(saturday->freeSeconds(true), 0.0);
    EXPECT_GT(saturday->freeSeconds(true, true), 0.0) << "waking hours stay for a typed time";
    EXPECT_EQ(model.eventIntervalsByStartDay().at(berlin(2025, 3, 11)).size(), 1u);
}

// Typed times are placed first and leave the free time; one over a meeting keeps the meeting as its
// conflict, one outside the hours is marked as such.
TEST_F(FreeTimeTest, TypedTimesAreReservedFirstWithTheirMeetingsAndHours)
{
    events.push_back(event(QStringLiteral("Retro"), berlin(2025, 3, 12, 10), berlin(2025, 3, 12, 11)));
    tasks = {timed(QStringLiteral("dentist"), 1800, berlin(2025, 3, 12, 10, 15)),
             timed(QStringLiteral("concert"), 3600, berlin(2025, 3, 12, 19)),
             UnifiedTask(reminder(QStringLiteral("plain"), berlin(2025, 3, 12, 12)), meta(QStringLiteral("plain"), 1800))};
    const FreeTimeModel model = build();
    const DayFreeTime* wednesday = model.day(berlin(2025, 3, 12));
    ASSERT_TRUE(wednesday);
    ASSERT_EQ(wednesday->reservations.size(), 2u);
    const HardReservation& dentist = wednesday->reservations[0];
    EXPECT_EQ(dentist.taskID, QStringLiteral("dentist"));
    EXPECT_EQ(dentist.kind, HardReservation::Kind::typedTime);
    EXPECT_EQ(dentist.overMeeting, QStringLiteral("Retro"));
    EXPECT_FALSE(dentist.outsideHours);
    const HardReservation& concert = wednesday->reservations[1];
    EXPECT_EQ(concert.span.duration(), 3600.0);
    EXPECT_FALSE(concert.overMeeting);
    EXPECT_TRUE(concert.outsideHours);
    EXPECT_FALSE(wednesday->holds({berlin(2025, 3, 12, 19), berlin(2025, 3, 12, 19, 30)}, true, true))
        << "a reserved time is no longer free";
}

// A typed time worked on early keeps its time for what the task still owes as the plan counts it: the
// rest of its length, or, once worked past it, the last sitting that every other stage still places.
TEST_F(FreeTimeTest, ATypedTimeWorkedOnEarlyHoldsWhatItStillOwesAtItsTime)
{
    const std::vector<std::pair<double, double>> cases{{600.0, 1200.0}, {2100.0, 900.0}};
    for (const auto& [worked, held] : cases) {
        SCOPED_TRACE(worked);
        UnifiedTask dentist = timed(QStringLiteral("dentist"), 1800, berlin(2025, 3, 11, 11));
        dentist.meta()->setPortionCompletedSeconds(worked);
        tasks = {dentist};
        const FreeTimeModel model = build();
        const DayFreeTime* tuesday = model.day(berlin(2025, 3, 11));
        ASSERT_TRUE(tuesday);
        ASSERT_EQ(tuesday->reservations.size(), 1u);
        EXPECT_EQ(tuesday->reservations[0].span.start, berlin(2025, 3, 11, 11));
        EXPECT_DOUBLE_EQ(tuesday->reservations[0].span.duration(), held);
        EXPECT_FALSE(tuesday->holds({berlin(2025, 3, 11, 11), berlin(2025, 3, 11, 11, 10)}));
    }
}

// A lock reserves the length kept with it, never more than the task owes; a lock without one (made
// before lengths were kept) reserves what the task owes, as before.
TEST_F(FreeTimeTest, ALockReservesTheLengthKeptWithIt)
{
    struct Case {
        const char* name;
        std::optional<double> kept;
        double reserved;
        bool held;
    };
    const std::vector<Case> cases{{"a kept length", 4800.0, 4800.0, true},
                                  {"longer than the task owes", 30000.0, 8 * 3600.0, true},
                                  {"no kept length: one sitting of the day's share", std::nullopt, 0.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnifiedTask report(reminder(QStringLiteral("report"), berlin(2025, 3, 14, 17)), meta(QStringLiteral("report"), 8 * 3600.0));
        report.meta()->setLockedStartTime(berlin(2025, 3, 13, 11));
        report.meta()->setLockedDuration(c.kept);
        tasks = {report};
        const FreeTimeModel model = build();
        const DayFreeTime* thursday = model.day(berlin(2025, 3, 13));
        ASSERT_TRUE(thursday);
        ASSERT_EQ(thursday->reservations.size(), 1u);
        EXPECT_EQ(thursday->reservations[0].kind, HardReservation::Kind::lock);
        EXPECT_EQ(thursday->reservations[0].span.start, berlin(2025, 3, 13, 11));
        const double sitting = SchedulingEngine::longestSitting(SchedulingEngine::clampedLoad(report.meta().get()));
        EXPECT_DOUBLE_EQ(thursday->reservations[0].span.duration(), c.kept ? c.reserved : sitting);
        EXPECT_EQ(thursday->reservations[0].lengthHeld, c.held);
    }
}

// Shares sealed on a locked-in day stand beside the task's own lock, on its day or another; a share over
// the lock is that same sitting, held once; together with the lock they hold no more than the task owes.
TEST_F(FreeTimeTest, SealedSharesStandBesideTheirTasksLockUpToWhatItOwes)
{
    UnifiedTask report(reminder(QStringLiteral("report"), berlin(2025, 3, 14, 17)), meta(QStringLiteral("report"), 3.5 * 3600.0));
    report.meta()->setLockedStartTime(berlin(2025, 3, 13, 11));
    report.meta()->setLockedDuration(3600.0);
    tasks = {report};
    const std::vector<HardReservation> sealed{sealedShare(berlin(2025, 3, 11, 10), 3600.0), sealedShare(berlin(2025, 3, 13, 11), 3600.0),
                                              sealedShare(berlin(2025, 3, 13, 14), 3600.0), sealedShare(berlin(2025, 3, 13, 16), 3600.0)};
    const FreeTimeModel model = build(&sealed);
    const auto spansOn = [&](int day) {
        std::vector<DateInterval> spans;
        for (const HardReservation& held : model.day(berlin(2025, 3, day))->reservations)
            spans.push_back(held.span);
        return spans;
    };
    const auto hour = [](int day, double from, double to) {
        return DateInterval{berlin(2025, 3, day) + from * 3600.0, berlin(2025, 3, day) + to * 3600.0};
    };
    EXPECT_EQ(spansOn(11), std::vector<DateInterval>{hour(11, 10, 11)}) << "a share on another day than the lock";
    EXPECT_EQ(spansOn(13), (std::vector<DateInterval>{hour(13, 11, 12), hour(13, 14, 15), hour(13, 16, 16.5)}))
        << "the lock once, the day's other shares beside it, the last cut to the three and a half hours owed";
}

// A time typed over work a locked-in day holds is the later booking wherever it starts: the sealed work
// keeps its length and the typed time is the one marked.
TEST_F(FreeTimeTest, ATimeTypedOverSealedWorkIsTheLaterBookingAndCutsNothing)
{
    struct Case {
        const char* name;
        double typedAt;  // hour on Thursday
    };
    for (const Case& c : {Case{"starting inside the sealed work", 10.0}, Case{"starting before it", 9.25}}) {
        SCOPED_TRACE(c.name);
        const platform::Date thursday = berlin(2025, 3, 13);
        tasks = {UnifiedTask(reminder(QStringLiteral("report"), berlin(2025, 3, 14, 17)), meta(QStringLiteral("report"), 3 * 3600.0)),
                 timed(QStringLiteral("dentist"), 1800, thursday + c.typedAt * 3600.0)};
        const HardReservation share = sealedShare(thursday + 9.5 * 3600.0, 1.5 * 3600.0);
        const std::vector<HardReservation> sealed{share};
        const FreeTimeModel model = build(&sealed);
        const std::vector<HardReservation>& held = model.day(thursday)->reservations;
        const auto of = [&](const char* id) {
            return std::find_if(held.begin(), held.end(), [&](const HardReservation& r) { return r.taskID == QLatin1String(id); });
        };
        ASSERT_NE(of("report"), held.end());
        ASSERT_NE(of("dentist"), held.end());
        EXPECT_EQ(of("report")->span, share.span);
        EXPECT_EQ(of("report")->cutShort, 0.0);
        EXPECT_FALSE(of("report")->overFixedTime.has_value());
        EXPECT_TRUE(of("dentist")->overFixedTime.has_value());
    }
}

// What a placement must keep out of: the hours that hold no free time, the fixed times of the tasks
// being placed given back to them; a closed day has no hours.
TEST_F(FreeTimeTest, APlacementKeepsOutOfTheTakenHoursSaveItsOwnTasksFixedTimes)
{
    events.push_back(event(QStringLiteral("Retro"), berlin(2025, 3, 12, 10), berlin(2025, 3, 12, 11)));
    tasks = {timed(QStringLiteral("dentist"), 1800, berlin(2025, 3, 12, 14)),
             timed(QStringLiteral("call"), 1800, berlin(2025, 3, 12, 16))};
    const std::map<platform::Date, std::vector<DateInterval>> held{
        {berlin(2025, 3, 12), {{berlin(2025, 3, 12, 12), berlin(2025, 3, 12, 12, 45)}}}};
    FreeTimeModel::Sources sources;
    sources.preferences = &preferences;
    sources.events = &events;
    sources.busyIntervalsByDay = &held;
    sources.tasks = &tasks;
    const FreeTimeModel model = FreeTimeModel::build(*h.engine, sources, days);
    const DayFreeTime* wednesday = model.day(berlin(2025, 3, 12));
    ASSERT_TRUE(wednesday);

    const std::vector<DateInterval> taken = wednesday->takenFromHours({QStringLiteral("call")});
    const std::vector<DateInterval> expected{{berlin(2025, 3, 12, 10), berlin(2025, 3, 12, 11)},
                                             {berlin(2025, 3, 12, 12), berlin(2025, 3, 12, 12, 45)},
                                             {berlin(2025, 3, 12, 14), berlin(2025, 3, 12, 14, 30)}};
    EXPECT_EQ(taken, expected) << "the call's own time is no obstacle to placing the call";
    EXPECT_EQ(wednesday->takenFromHours({}).size(), 4u);

    EXPECT_TRUE(wednesday->inHours(berlin(2025, 3, 12, 16, 30))) << "the evening is within the hours";
    EXPECT_FALSE(wednesday->inHours(berlin(2025, 3, 12, 17)));
    EXPECT_FALSE(model.day(berlin(2025, 3, 15))->inHours(berlin(2025, 3, 15, 10))) << "a closed day has none";
}

// The plan's rules, each broken once by a small plan, and a plan that keeps them all.
TEST_F(FreeTimeTest, TheInvariantsNameEachRuleAPlanBreaks)
{
    events.push_back(event(QStringLiteral("Retro"), berlin(2025, 3, 11, 10), berlin(2025, 3, 11, 11)));
    tasks = {timed(QStringLiteral("dentist"), 1800, berlin(2025, 3, 11, 10, 15))};
    const FreeTimeModel model = build();
    PlanInvariants::Facts facts;
    facts.freeTime = &model;
    facts.now = h.clock.now();
    facts.owedSeconds = {{QStringLiteral("a"), 3600.0}, {QStringLiteral("b"), 1800.0}};

    const auto fixedAt = [](platform::Date start, bool marked) {
        ScheduledBlockRef block = work(QStringLiteral("dentist"), start, 1800);
        block->isAppointment = true;
        if (marked)
            block->conflictingEventName = QStringLiteral("Retro");
        return block;
    };
    using R = PlanInvariants::Rule;
    struct Case {
        const char* name;
        std::vector<ScheduledBlockRef> blocks;
        std::vector<R> rules;
    };
    const std::vector<Case> cases{
        {"a plan that keeps them", {fixedAt(berlin(2025, 3, 11, 10, 15), true), work("a", berlin(2025, 3, 11, 9), 3600)}, {}},
        {"two at once", {fixedAt(berlin(2025, 3, 11, 10, 15), true), work("a", berlin(2025, 3, 11, 11), 3600), work("b", berlin(2025, 3, 11, 11, 30), 1800)}, {R::overlap}},
        {"work over the meeting", {fixedAt(berlin(2025, 3, 11, 10, 15), true), work("b", berlin(2025, 3, 11, 9, 45), 1800)}, {R::overMeeting, R::outsideFreeTime}},
        {"the conflict not marked", {fixedAt(berlin(2025, 3, 11, 10, 15), false)}, {R::conflictUnmarked}},
        {"work on the closed Saturday", {fixedAt(berlin(2025, 3, 11, 10, 15), true), work("b", berlin(2025, 3, 15, 9), 1800)}, {R::outsideFreeTime}},
        {"more than owed", {fixedAt(berlin(2025, 3, 11, 10, 15), true), work("b", berlin(2025, 3, 11, 12), 3600)}, {R::overOwed}},
        {"the typed time moved", {work("a", berlin(2025, 3, 11, 12), 1800)}, {R::fixedTimeMoved}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rulesOf(PlanInvariants::check(c.blocks, facts)), c.rules);
    }
    // A fixed time stands as the person put it: naming it as not fitting does not excuse its absence.
    facts.unplacedIDs = {QStringLiteral("dentist")};
    EXPECT_EQ(rulesOf(PlanInvariants::check({}, facts)), std::vector<R>{R::fixedTimeMoved});
}
