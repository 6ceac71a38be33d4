/*
 * Checks the texts, week arithmetic, bar heights, form rules and emblem shapes behind the practice
 * ledger, without opening a window. Dates are built in one fixed time zone and go through the week
 * functions in order: the days of a week, the sessions that start in it, then their sums per day.
 * The form tests drive a plain state object from a stored or a new practice to the practice it
 * would save. The emblem tests measure the bounds of each drawn path.
 */
#include "support/TestSupport.h"
#include "ui/study/PracticeFormState.h"
#include "ui/study/PracticeLedgerText.h"
#include "ui/study/PracticeEmblem.h"
#include "ui/study/PracticeWeekColumnChart.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace mirn {
namespace {

constexpr const char* kLedgerZone = "Europe/Berlin";

// A calendar in a named zone keeps the expected midnights the same whatever zone the machine is
// set to.
platform::Calendar ledgerCalendar()
{
    return platform::Calendar(QTimeZone(QByteArray(kLedgerZone)));
}

// Both ids are random and match no practice. The ledger functions still count such a session,
// since what matters to them is the log it stands in.
HabitSession sessionAt(platform::Date start, double seconds)
{
    return HabitSession{QUuid::createUuid(), QUuid::createUuid(), start, seconds, std::nullopt};
}

TEST(PracticeLedgerText, DurationLabelTruncatesMinutesAndNeverGoesPastHours)
{
    // Seconds are cut towards zero, never rounded: 3599 is 59m, and -30 is 0m while -90 is -1m.
    // There is no unit above hours, so 90000 is 25h.
    const std::pair<double, const char*> cases[] = {
        {0, "0m"},   {59, "0m"},      {60, "1m"},      {2700, "45m"},   {3599, "59m"}, {3600, "1h"},
        {3660, "1h 1m"}, {5400, "1h 30m"}, {7500, "2h 5m"}, {90000, "25h"}, {-30, "0m"},  {-90, "-1m"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ledgerDurationLabel(seconds), QString::fromUtf8(text)) << seconds;
    // Nothing at all reads 0h here, unlike the 0m of the label above, but a sitting too short for
    // a minute still reads 0m.
    EXPECT_EQ(ledgerHoursText(0), QStringLiteral("0h"));
    EXPECT_EQ(ledgerHoursText(59), QStringLiteral("0m"));
}

TEST(PracticeLedgerText, SummaryLineNamesPracticesOnlyWhenThereAreAny)
{
    // With no practices the hours are dropped as well, even though 2h is passed in.
    EXPECT_EQ(ledgerSummaryLine(QStringLiteral("Mar 1 to Mar 7"), 0, QStringLiteral("2h")), QStringLiteral("Mar 1 to Mar 7"));
    EXPECT_EQ(ledgerSummaryLine(QStringLiteral("W"), 1, QStringLiteral("0h")), QStringLiteral("W \u00B7 1 practice \u00B7 0h"));
    EXPECT_EQ(ledgerSummaryLine(QStringLiteral("W"), 3, QStringLiteral("2h 5m")), QStringLiteral("W \u00B7 3 practices \u00B7 2h 5m"));
}

TEST(PracticeLedgerText, TheWeekRunsSundayToSaturdayAcrossDaylightSaving)
{
    const platform::Calendar calendar = ledgerCalendar();
    // Saturday 2026-03-28 15:00; summer time begins on Sunday the 29th.
    const platform::Date saturday = test::dateIn(kLedgerZone, 2026, 3, 28, 15);
    // Offset 0 is the week holding the given date. Its seven entries are local midnights, from
    // Sunday (weekday 1) to the Saturday itself.
    const auto days = ledgerWeekDays(0, saturday, calendar);
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days.front(), test::dateIn(kLedgerZone, 2026, 3, 22, 0));
    EXPECT_EQ(calendar.weekday(days.front()), 1);
    EXPECT_EQ(days.back(), calendar.startOfDay(saturday));

    const auto next = ledgerWeekDays(1, saturday, calendar);
    ASSERT_EQ(next.size(), 7u);
    // The expected dates are written out by hand, so the check does not lean on the calendar
    // arithmetic it tests. They also cross from March into April.
    const std::pair<int, int> monthDays[] = {{3, 29}, {3, 30}, {3, 31}, {4, 1}, {4, 2}, {4, 3}, {4, 4}};
    for (std::size_t i = 0; i < next.size(); ++i)
        EXPECT_EQ(next[i], test::dateIn(kLedgerZone, 2026, monthDays[i].first, monthDays[i].second, 0)) << i;
    // 23-hour Sunday: the Monday still starts at local midnight.
    EXPECT_EQ(next[1], test::dateIn(kLedgerZone, 2026, 3, 30, 0));
    // Days cannot be found by adding 86,400 seconds: from this Sunday's midnight that would land
    // on Monday at 01:00.
    EXPECT_EQ(next[1] - next[0], 23 * 3600.0);

    // A Sunday reference starts its own week; offset -1 is the seven days before.
    const platform::Date sunday = test::dateIn(kLedgerZone, 2026, 3, 22, 8);
    EXPECT_EQ(ledgerWeekDays(0, sunday, calendar).front(), test::dateIn(kLedgerZone, 2026, 3, 22, 0));
    EXPECT_EQ(ledgerWeekDays(-1, sunday, calendar).front(), test::dateIn(kLedgerZone, 2026, 3, 15, 0));
}

TEST(PracticeLedgerText, SessionsCountForTheWeekAndTheDayTheyStartIn)
{
    const platform::Calendar calendar = ledgerCalendar();
    const auto days = ledgerWeekDays(0, test::dateIn(kLedgerZone, 2026, 3, 11, 12), calendar);  // week of Sun Mar 8
    Habit practice;
    practice.goal = HabitGoal::duration(7200, HabitPeriod::weekly);
    // The start alone decides. The first session runs until 00:30 on Sunday the 8th but belongs to
    // the 7th. The week takes in its first midnight and leaves out the midnight that ends it.
    practice.practiceLog = {
        sessionAt(test::dateIn(kLedgerZone, 2026, 3, 7, 23, 30), 3600),  // the evening before: not this week
        sessionAt(test::dateIn(kLedgerZone, 2026, 3, 8, 0), 600),        // first moment of the week
        sessionAt(test::dateIn(kLedgerZone, 2026, 3, 9, 23, 59), 60),
        sessionAt(test::dateIn(kLedgerZone, 2026, 3, 10, 0, 1), 120),
        sessionAt(test::dateIn(kLedgerZone, 2026, 3, 15, 0), 900),       // seven days later: next week
    };
    const auto week = ledgerWeekSessions(practice, days, calendar);
    ASSERT_EQ(week.size(), 3u);
    const auto daily = ledgerDailyDurations(week, calendar);
    // The sums are keyed by the local midnight of the starting day, so two sessions two minutes
    // apart around midnight fall under separate keys.
    EXPECT_EQ(daily.size(), 3u);
    EXPECT_EQ(daily.at(test::dateIn(kLedgerZone, 2026, 3, 9, 0)), 60.0);
    EXPECT_EQ(daily.at(test::dateIn(kLedgerZone, 2026, 3, 10, 0)), 120.0);
    // A time goal names its length and ignores the count passed in; a frequency goal shows the
    // count instead.
    EXPECT_EQ(ledgerGoalLine(practice, 3), QStringLiteral("of 2h this week"));
    practice.goal = HabitGoal::frequency(3, HabitPeriod::weekly);
    EXPECT_EQ(ledgerGoalLine(practice, 1), QStringLiteral("1 session this week"));
    EXPECT_EQ(ledgerGoalLine(practice, 0), QStringLiteral("0 sessions this week"));

    Habit archived;
    // The all-time line adds this hour to all five sessions above, the two outside the week
    // included: 3600 + 600 + 60 + 120 + 900 + 3600 = 8880 seconds, which is 2h 28m from 6
    // sessions.
    archived.practiceLog = {sessionAt(test::dateIn(kLedgerZone, 2026, 3, 10, 9), 3600)};
    // Archived practices count all time, never in the week.
    EXPECT_EQ(ledgerAllTimeLine({practice}, {archived}), QStringLiteral("6 returns \u00B7 2h 28m all time"));
    EXPECT_EQ(ledgerAllTimeLine({}, {archived}), QStringLiteral("1 return \u00B7 1h all time"));
    // The week keeps 600 + 60 + 120 = 780 seconds, hence 13m.
    EXPECT_TRUE(ledgerWeekSummaryLine({practice}, days, calendar).endsWith(QStringLiteral(" \u00B7 1 practice \u00B7 13m")));
}

TEST(PracticeDayColumnTest, BarsHaveAFloorAndACap)
{
    struct Case {
        double duration;
        double reference;
        double height;
    };
    // The bar is duration / reference * 40, held between 5 and 40 when there is a duration: 90 of
    // 3600 would be 1 and becomes 5, 7200 would be 80 and becomes 40. No duration gives no bar,
    // and a reference of zero gives the floor.
    for (const Case& c : {Case{0, 3600, 0}, Case{90, 3600, 5}, Case{59, 3600, 5}, Case{3600, 3600, 40}, Case{7200, 3600, 40},
                          Case{1800, 3600, 20}, Case{10, 0, 5}}) {
        PracticeDayColumn column;
        column.duration = c.duration;
        column.referenceDuration = c.reference;
        EXPECT_DOUBLE_EQ(column.barHeight(), c.height) << c.duration << " of " << c.reference;
    }
    // A column whose duration is left unset counts as a day without a session.
    PracticeDayColumn idle;
    idle.day = test::dateIn(kLedgerZone, 2026, 3, 10, 0);
    EXPECT_EQ(idle.helpText(), QStringLiteral("No session"));
    EXPECT_TRUE(idle.accessibilityLabel(ledgerCalendar()).endsWith(QStringLiteral(", no session")));
}

TEST(PracticeFormStateTest, StartsFromTheStoredPracticeAndKeepsItsIdentity)
{
    Habit stored;
    stored.id = QUuid::createUuid();
    stored.name = QStringLiteral("Cello");
    stored.createdAt = platform::Date(1000);
    stored.goal = HabitGoal::duration(20 * 60, HabitPeriod::monthly);
    stored.primaryDomain = PracticeDomain::craft;
    stored.secondaryDomain = PracticeDomain::body;
    stored.isArchived = false;
    stored.practiceLog = {sessionAt(platform::Date(2000), 60)};

    PracticeFormState form = PracticeFormState::initial(stored, QString());
    // The raised value is also what gets saved: finishing this form turns the stored 20 minutes
    // into 30, as checked below.
    EXPECT_EQ(form.goalDurationMinutes, 30);  // 20 minutes open at the floor
    EXPECT_EQ(form.goalPeriod, QStringLiteral("monthly"));
    EXPECT_EQ(form.secondaryDomainRaw, QStringLiteral("body"));
    // The areas of a stored practice count as chosen by hand.
    EXPECT_TRUE(form.userOverrodeDomains);

    // The odd 30 seconds are dropped, and 95 is not moved to a multiple of the step. The form made
    // above keeps its own values, so this change does not reach it.
    stored.goal = HabitGoal::duration(95 * 60 + 30, HabitPeriod::weekly);
    EXPECT_EQ(PracticeFormState::initial(stored, QString()).goalDurationMinutes, 95);

    form.name = QStringLiteral(" Cello ");
    // The time passed in does not replace the creation date of a practice that already exists.
    const Habit saved = form.finished(platform::Date(5000));
    EXPECT_EQ(saved.id, stored.id);
    EXPECT_EQ(saved.createdAt, stored.createdAt);
    EXPECT_EQ(saved.practiceLog, stored.practiceLog);
    EXPECT_EQ(saved.name, QStringLiteral(" Cello "));  // saved as typed
    EXPECT_EQ(saved.goal, HabitGoal::duration(30 * 60, HabitPeriod::monthly));
    EXPECT_EQ(saved.secondaryDomain, PracticeDomain::body);
}

TEST(PracticeFormStateTest, StepperKindAndAreaFollowTheirRules)
{
    PracticeFormState form = PracticeFormState::initial(std::nullopt, QString());
    EXPECT_EQ(form.goalSummary(), QStringLiteral("3h"));
    // Each kind of goal keeps its own value, so switching to sessions and back brings the 3h
    // again.
    form.toggleGoalKind();
    EXPECT_EQ(form.goalSummary(), QStringLiteral("3 sessions"));
    form.toggleGoalKind();
    EXPECT_EQ(form.goalSummary(), QStringLiteral("3h"));

    form.goalDurationMinutes = 45;
    // Steps of 30 minutes count from the present value, so 45 goes to 75 and not to 60.
    for (int expected : {75, 105}) {
        form.stepUp();
        EXPECT_EQ(form.goalDurationMinutes, expected);
    }
    // 585 + 30 = 615 is held at 600 minutes, and a further step changes nothing. Downwards, 45 -
    // 30 = 15 is held at 30.
    form.goalDurationMinutes = 585;
    form.stepUp();
    form.stepUp();
    EXPECT_EQ(form.goalSummary(), QStringLiteral("10h"));
    form.goalDurationMinutes = 45;
    form.stepDown();
    form.stepDown();
    EXPECT_EQ(form.goalSummary(), QStringLiteral("30m"));
    form.goalKind = QStringLiteral("frequency");
    // A count already above the limit is brought down to 14 by a step up. At the other end, 1 is
    // the least.
    form.goalFrequencyCount = 20;
    form.stepUp();
    EXPECT_EQ(form.goalFrequencyCount, 14);
    form.goalFrequencyCount = 1;
    form.stepDown();
    EXPECT_EQ(form.goalSummary(), QStringLiteral("1 session"));
    EXPECT_EQ(PracticeFormState::minutesText(90), QStringLiteral("1h 30m"));

    // An empty name shows "?" and no area; a chore cannot be saved; schoolwork only asks.
    EXPECT_EQ(form.emblemInitial(), QStringLiteral("?"));
    EXPECT_FALSE(form.displayedDomain().has_value());
    EXPECT_FALSE(form.canSave());
    form.name = QStringLiteral("Errands on Saturday");
    EXPECT_FALSE(form.canSave());
    EXPECT_TRUE(form.taskHint()->startsWith(QStringLiteral("This looks more like a task")));
    form.name = QStringLiteral("Maths homework");
    EXPECT_TRUE(form.canSave());
    EXPECT_TRUE(form.taskHint()->startsWith(QStringLiteral("Is this a practice")));

    // Choosing an area drops the second one and stops the name from steering the areas.
    form.name = QStringLiteral("piano");
    // One row is open at a time: opening the second closes the first, and choosing an area closes
    // that one too.
    form.toggleRow(QStringLiteral("week"));
    form.toggleRow(QStringLiteral("domain"));
    EXPECT_EQ(form.expandedRow, QStringLiteral("domain"));
    form.chooseDomain(PracticeDomain::world);
    EXPECT_FALSE(form.expandedRow.has_value());
    // The new name leaves the chosen area alone, because once an area is chosen the name used for
    // inference is empty.
    form.name = QStringLiteral("running");
    EXPECT_EQ(form.displayedDomain(), PracticeDomain::world);
    EXPECT_FALSE(form.resolvedSecondaryDomain().has_value());
    EXPECT_TRUE(form.domainInferenceName().isEmpty());

    PracticeFormState plain = PracticeFormState::initial(std::nullopt, QString());
    // A name that suggests no area falls back to the reading icon and the attention area.
    plain.name = QStringLiteral("Zqxv");
    const Habit fresh = plain.finished(platform::Date(10));
    EXPECT_EQ(fresh.icon, HabitIcon::of(HabitIcon::Kind::reading));
    EXPECT_EQ(fresh.primaryDomain, PracticeDomain::attention);
    EXPECT_FALSE(fresh.id.isNull());
}

TEST(PracticeEmblemTest, GlyphsStayInsideTheirMarginAndFollowTheRect)
{
    // In proportion to 1.8 at 100, a size of 44 would give a ring of only 0.79; the expected 1.0
    // is wider than that.
    EXPECT_DOUBLE_EQ(PracticeEmblem::ringWidth(44), 1.0);
    EXPECT_DOUBLE_EQ(PracticeEmblem::ringWidth(100), 1.8);
    EXPECT_NEAR(PracticeEmblem::glyphLineWidth(44), 0.9152, 1e-9);
    for (PracticeDomain domain : {PracticeDomain::attention, PracticeDomain::knowledge, PracticeDomain::craft,
                                  PracticeDomain::expression, PracticeDomain::body, PracticeDomain::world}) {
        // Measured in a square of 100, so the limits read as percentages. The tiny slack allows
        // for floating-point rounding.
        const QRectF bounds = PracticeEmblemMark{domain}.path(QRectF(0, 0, 100, 100)).boundingRect();
        EXPECT_GE(bounds.left(), 14 - 1e-6) << toRaw(domain).toStdString();
        EXPECT_LE(bounds.right(), 86 + 1e-6) << toRaw(domain).toStdString();
        EXPECT_GE(bounds.top(), 12 - 1e-6) << toRaw(domain).toStdString();
        EXPECT_LE(bounds.bottom(), 86 + 1e-6) << toRaw(domain).toStdString();
        // The second rect is shifted by 10 and 20 and is twice as wide but equally high. So x
        // positions double before the shift and y positions only shift: a left edge at 14 would
        // land on 38.
        const QRectF moved = PracticeEmblemMark{domain}.path(QRectF(10, 20, 200, 100)).boundingRect();
        EXPECT_NEAR(moved.left(), 10 + 2 * bounds.left(), 1e-6);
        EXPECT_NEAR(moved.top(), 20 + bounds.top(), 1e-6);
    }
}

}  // namespace
}  // namespace mirn
