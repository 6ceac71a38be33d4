/*
 * Checks how much of a long task is given to one day and how that share is labelled. Tests go in
 * through pacingPortion with a task record, through makePacingPortion with a bare request when
 * they need the details behind the answer, or through pacedSecondsForDay for the seconds alone.
 * Totals up to 7200 seconds are not paced and simply give what remains. Calls can also write to
 * the engine, namely its list of tasks held back by the session ceiling and its learned records,
 * so the order of calls within a test matters.
 */
#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mirn;
using test::berlin;

namespace {

const QString kTight =
    QStringLiteral("This timeline is tight. Mirn will pace what it can, but the next few days are near capacity. · ");

// Shared clock, dates and builders for the pacing tests. GoogleTest makes a new fixture for each
// test, so the lists and maps that the engine fills start fresh every time.
class PacingTest : public ::testing::Test {
protected:
    // A Monday.
    platform::Date day = berlin(2025, 3, 10);
    test::EngineHarness h{berlin(2025, 3, 10, 8)};

    // Steps by calendar days from Monday's midnight, so the result is midnight again and no fixed
    // number of seconds is assumed per day.
    platform::Date dayPlus(int days) const { return h.calendar().addingDays(days, day); }

    // Builds a record under the id "t", the same id that portion() gives its reminder. The total
    // to be paced is set apart from the 1800 passed to meta, and seconds and sessions already done
    // are independent of each other.
    std::shared_ptr<TaskMeta> record(double total, double load, double done = 0, qint64 sessions = 0)
    {
        auto made = test::meta("t", 1800);
        made->setPortionTotalDuration(total);
        made->setCognitiveLoad(load);
        made->setPortionCompletedSeconds(done);
        made->setPortionCompletedSessions(sessions);
        return made;
    }

    SchedulingEngine::PacedSeconds portion(const std::shared_ptr<TaskMeta>& meta, std::optional<platform::Date> due,
                                           const SchedulingEngine::CapacityByDay* map = nullptr, bool catchUp = false,
                                           const std::optional<WeeklyPacingEngine::PacingRunway>& runway = std::nullopt,
                                           const std::vector<platform::Date>* pacedDays = nullptr,
                                           platform::Date on = platform::Date())
    {
        const auto reminder = test::reminder("t", due);
        // A default Date stands for "not given" and becomes 09:00 on Monday, so the engine is
        // normally asked about a moment within the day and not its midnight.
        const platform::Date when = on == platform::Date() ? day + 9 * 3600.0 : on;
        return h.engine->pacingPortion(*reminder, meta.get(), when, map, nullptr, catchUp, 0, runway, pacedDays);
    }

    // Fills only the total, load, due date and day. Tests that need finished work, a capacity map
    // or an anchor set those fields on the returned request.
    SchedulingEngine::PacingRequest request(double total, double load, std::optional<platform::Date> due)
    {
        SchedulingEngine::PacingRequest made;
        made.total = total;
        made.load = load;
        made.due = due;
        made.day = day;
        return made;
    }
};

}  // namespace

TEST_F(PacingTest, OnlyTasksOverTwoHoursArePaced)
{
    // The limit belongs to the unpaced side: 7200 seconds gives the remaining 6200 without a
    // label, and 7201 is already paced and labelled. It is the total that decides, not what is
    // left.
    const auto exact = portion(record(7200, 0.8, 1000), dayPlus(10));
    EXPECT_EQ(exact.seconds, 6200);
    EXPECT_FALSE(exact.label);
    EXPECT_TRUE(portion(record(7201, 0.8), dayPlus(10)).label);
    EXPECT_FALSE(h.engine->makePacingPortion(request(7200, 0.8, dayPlus(10))));
}

TEST_F(PacingTest, OrdinaryPolishAndDamageControlDays)
{
    // 36000 s at load 0.8, due in ten days, no map: five pacing days, 7200 s today.
    const auto ordinary = portion(record(36000, 0.8), dayPlus(10));
    EXPECT_EQ(ordinary.seconds, 7200);
    EXPECT_EQ(ordinary.label, QStringLiteral("Session 1 of 5 · pacing 1/5"));
    EXPECT_FALSE(ordinary.isDamageControl);
    const auto ordinaryDetail = h.engine->makePacingPortion(request(36000, 0.8, dayPlus(10)));
    ASSERT_TRUE(ordinaryDetail);
    EXPECT_EQ(ordinaryDetail->totalPacingDays, 5);
    EXPECT_FALSE(ordinaryDetail->isPolishZone);
    EXPECT_EQ(ordinaryDetail->daysUntilDue, 10);

    // Heavy work on the last days before the due date: a light review.
    SchedulingEngine::CapacityByDay map;
    for (int i = -8; i <= 0; ++i)
        map[h.calendar().startOfDay(dayPlus(i))] = 28800;
    // With 20000 of 36000 seconds done, 16000 are left, yet a polish day gives only 3200 instead
    // of the 7200 seen on the ordinary day. Three finished sessions make this the fourth.
    const auto polish = portion(record(36000, 0.8, 20000, 3), dayPlus(2), &map);
    EXPECT_EQ(polish.seconds, 3200);
    EXPECT_EQ(polish.label, QStringLiteral("Polish zone · light review only · Session 4"));
    EXPECT_FALSE(polish.isDamageControl);

    // Due tomorrow without a map: damage control.
    const auto tight = portion(record(36000, 0.8, 20000, 3), dayPlus(1));
    EXPECT_EQ(tight.seconds, 7200);
    EXPECT_EQ(tight.label, kTight + QStringLiteral("Session 4 of 5"));
    EXPECT_TRUE(tight.isDamageControl);
    auto tightRequest = request(36000, 0.8, dayPlus(1));
    tightRequest.completed = 20000;
    tightRequest.sessionsDone = 3;
    const auto tightDetail = h.engine->makePacingPortion(tightRequest);
    ASSERT_TRUE(tightDetail);
    // The day still counts as in the polish zone, but damage control wins: a taper of 1.0 means
    // the portion is not lightened, in line with the 7200 seconds above.
    EXPECT_EQ(tightDetail->taper, 1.0);
    EXPECT_TRUE(tightDetail->isPolishZone);

    // Far from the due date, but the days before the polish zone hold less than the work.
    SchedulingEngine::CapacityByDay thin;
    for (int i = 0; i < 20; ++i)
        thin[h.calendar().startOfDay(dayPlus(i))] = 1000;
    const auto squeezed = portion(record(36000, 0.8), dayPlus(20), &thin);
    EXPECT_TRUE(squeezed.isDamageControl);
    EXPECT_EQ(squeezed.seconds, 7200);

    // A lighter task on a polish day keeps ordinary pacing but is marked.
    SchedulingEngine::CapacityByDay roomy;
    for (int i = -9; i <= 0; ++i)
        roomy[h.calendar().startOfDay(dayPlus(i))] = 28800;
    auto lighter = request(20000, 0.5, dayPlus(2));
    lighter.capacityByDay = &roomy;
    // The anchor lies nine days back, so today is late in the run and the label says pacing 3/3.
    // The session number follows finished sessions, none here, and so still says 1.
    lighter.anchor = dayPlus(-9);
    const auto marked = h.engine->makePacingPortion(lighter);
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->isPolishZone);
    EXPECT_FALSE(marked->isDamageControl);
    EXPECT_EQ(marked->label, QStringLiteral("Session 1 of 2 · pacing 3/3"));
}

TEST_F(PacingTest, RunwaysPacedDaysAndEffortCaps)
{
    // One runway day for more than a day's ceiling: reported, and recorded once per call.
    const WeeklyPacingEngine::PacingRunway runway{day, 1, std::nullopt};
    EXPECT_FALSE(portion(record(36000, 0.8), dayPlus(10), nullptr, false, runway).isDamageControl);
    EXPECT_TRUE(h.engine->lastSessionCeilingDeferredIDs.isEmpty());  // only the placer's calls record
    portion(record(36000, 0.8), dayPlus(10), nullptr, true, runway);
    portion(record(36000, 0.8), dayPlus(10), nullptr, true, runway);
    // The list is appended to on each call without removing duplicates, so two calls for the same
    // task leave two entries.
    EXPECT_EQ(h.engine->lastSessionCeilingDeferredIDs, QStringList({"t", "t"}));

    // No due date: Wednesday is the second of two pacing days among Monday, Wednesday and Friday.
    const std::vector<platform::Date> paced = {day, dayPlus(2), dayPlus(4)};
    // Asked at 01:00 on Wednesday while the list holds midnights, so the position is found by
    // calendar day and not by equal moments. The work needs two pacing days, so Friday is not
    // counted in the label.
    const auto wednesday = portion(record(20000, 0.5), std::nullopt, nullptr, false, std::nullopt, &paced, dayPlus(2) + 3600);
    ASSERT_TRUE(wednesday.label);
    EXPECT_TRUE(wednesday.label->endsWith(QStringLiteral(" · pacing 2/2")));

    // The day's effort cap lowers any portion; a negative cap is ignored.
    auto capped = record(36000, 0.8);
    // The cap is dated 01:00 and the portion is asked for at 09:00, so the two only need to share
    // a calendar day.
    capped->setTodayEffortCapDay(day + 3600);
    capped->setTodayEffortCapSeconds(1800);
    EXPECT_EQ(portion(capped, dayPlus(10)).seconds, 1800);
    capped->setTodayEffortCapSeconds(-5);
    EXPECT_EQ(portion(capped, dayPlus(10)).seconds, 7200);
}

TEST_F(PacingTest, SecondsForADay)
{
    const auto reminder = test::reminder("t");
    auto paced = record(10800, 0.5);
    const auto expected = h.engine->makePacingPortion(request(10800, 0.5, std::nullopt));
    ASSERT_TRUE(expected);
    // Above 7200 seconds the answer has to be the same as that of makePacingPortion for the same
    // total and load, so the two paths cannot drift apart.
    EXPECT_EQ(h.engine->pacedSecondsForDay(*reminder, paced.get(), day, nullptr, nullptr), expected->duration);
    paced->setTodayEffortCapDay(day);
    paced->setTodayEffortCapSeconds(1800);
    EXPECT_EQ(h.engine->pacedSecondsForDay(*reminder, paced.get(), day, nullptr, nullptr), 1800);

    // Unpaced totals give what remains, with the same 900 second minimum as elsewhere: 7200 - 2000
    // is 5200, while 7200 - 7190 is 10 and is raised to 900. Without a record the answer is 1800.
    EXPECT_EQ(h.engine->pacedSecondsForDay(*reminder, record(7200, 0.5, 2000).get(), day, nullptr, nullptr), 5200);
    EXPECT_EQ(h.engine->pacedSecondsForDay(*reminder, record(7200, 0.5, 7190).get(), day, nullptr, nullptr), 900);
    EXPECT_EQ(h.engine->pacedSecondsForDay(*reminder, nullptr, day, nullptr, nullptr), 1800);

    // A duration the person set drops the task's learned records.
    h.engine->learnedAppliedRatios["t"] = 1.3;
    h.engine->learnedAppliedSource.insert_or_assign("t", DurationCorrectionSource::floor());
    auto userSet = test::meta("t", 3600);
    userSet->setDurationUserSet(true);
    LearnedDurationModel model;
    model.floor = LearnedDurationModel::FloorSnapshot{1.5, 20, 1.5, 20, 1.5, 20};
    EXPECT_EQ(h.engine->pacedSecondsForDay(*reminder, userSet.get(), day, nullptr, &model), 3600);
    EXPECT_FALSE(h.engine->learnedAppliedRatios.contains("t"));
    EXPECT_FALSE(h.engine->learnedAppliedSource.contains("t"));
}

TEST_F(PacingTest, AbsurdTotalsAndFarDueDatesStayBoundedAndFinite)
{
    const platform::Date farAway = test::dateIn(test::kZone, 9999, 12, 31, 12);
    // With a due date in the year 9999, neither the total nor the number of days left may set the
    // size of the work: the pacing days stop at kMaxSpreadCount. The portion must also be above
    // zero, because a zero would pass the finite check while giving the task no time.
    for (const double total : {1e300, 1e15}) {
        SCOPED_TRACE(total);
        const auto result = portion(record(total, 0.2), farAway);
        EXPECT_TRUE(std::isfinite(result.seconds));
        EXPECT_GT(result.seconds, 0);
        const auto detail = h.engine->makePacingPortion(request(total, 0.2, farAway));
        ASSERT_TRUE(detail);
        EXPECT_LE(detail->totalPacingDays, SchedulingEngine::kMaxSpreadCount);
        EXPECT_TRUE(std::isfinite(detail->averageSessionDuration));
        // Without a due date there are no days left to count, so this takes the undated route with
        // the same huge totals.
        const auto undated = h.engine->makePacingPortion(request(total, 0.2, std::nullopt));
        ASSERT_TRUE(undated);
        EXPECT_TRUE(std::isfinite(undated->duration));
    }
}
