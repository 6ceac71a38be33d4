/*
 * Tests counting a habit's sessions per week or month, working out what is left of its goal,
 * reading and writing it as JSON, and deriving domains, icons and task-like flags from its name.
 * The period tests build a habit with practice, whose log holds one session for each given start,
 * and ask about a date in a Berlin calendar. The coding test starts from a valid habit, then
 * leaves out or spoils one key at a time. The name tests compare whole results for plain strings.
 */
#include "model/Habit.h"
#include "model/PracticeDomain.h"
#include "platform/Json.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <cmath>

using namespace mirn;
using mirn::test::calendarIn;
using mirn::test::dateIn;
using platform::Date;
namespace json = mirn::platform::json;

namespace {

constexpr const char* kZone = "Europe/Berlin";

// Each session gets the same length, so a duration goal sees the number of starts times
// sessionSeconds.
Habit practice(HabitGoal goal, std::vector<Date> sessionStarts, double sessionSeconds = 1800.0)
{
    Habit habit{QUuid::createUuid(), QStringLiteral("Piano"), goal, HabitIcon::of(HabitIcon::Kind::music), PracticeDomain::craft,
                std::nullopt, Date(0.0), {}, PursuitCadence::fewTimesAWeek, true, false};
    for (Date start : sessionStarts)
        habit.practiceLog.push_back({QUuid::createUuid(), habit.id, start, sessionSeconds, std::nullopt});
    return habit;
}

QJsonValue parsed(const char* text)
{
    return json::parse(QByteArray(text));
}

}  // namespace

TEST(HabitPeriods, SessionsCountFromTheFirstMomentOfTheWeekOrMonthUpToTheNext)
{
    const auto calendar = calendarIn(kZone, 2);  // weeks start on Monday
    // Monday 3 March 2025 00:00 starts the week; Monday 10 March starts the next.
    const Habit habit = practice(HabitGoal::frequency(3, HabitPeriod::weekly),
                                 {dateIn(kZone, 2025, 3, 2, 23, 59), dateIn(kZone, 2025, 3, 3), dateIn(kZone, 2025, 3, 9, 23, 59),
                                  dateIn(kZone, 2025, 3, 10)});
    // The two sessions left out lie one minute before the week and exactly on the start of the
    // next: the first moment belongs to a period, the moment that ends it does not.
    const auto week = habit.sessionsInWeek(dateIn(kZone, 2025, 3, 5, 12), calendar);
    ASSERT_EQ(week.size(), 2u);
    EXPECT_EQ(week[0].startedAt, dateIn(kZone, 2025, 3, 3));
    EXPECT_EQ(week[1].startedAt, dateIn(kZone, 2025, 3, 9, 23, 59));

    const Habit monthly = practice(HabitGoal::frequency(3, HabitPeriod::monthly),
                                   {dateIn(kZone, 2025, 2, 28, 23, 59), dateIn(kZone, 2025, 3, 1), dateIn(kZone, 2025, 3, 31, 23, 59),
                                    dateIn(kZone, 2025, 4, 1)});
    EXPECT_EQ(monthly.sessionsInPeriod(HabitPeriod::monthly, dateIn(kZone, 2025, 3, 15), calendar).size(), 2u)
        << "1 March through the last moment before 1 April";
    // March holds two of the three sessions wanted, so 3 - 2 = 1 is left. The period is not passed
    // in; it comes from the goal.
    EXPECT_EQ(monthly.remainingInPeriod(dateIn(kZone, 2025, 3, 15), calendar), 1.0);
    EXPECT_EQ(monthly.sessionsInPeriod(HabitPeriod::monthly, dateIn(kZone, 2025, 2, 1), calendar).size(), 1u);
}

TEST(HabitPeriods, AWeekAcrossNewYearCountsLateDecember)
{
    const auto calendar = calendarIn(kZone, 2);
    // 1 January 2026 is a Thursday; its week began on Monday 29 December 2025.
    const Habit habit = practice(HabitGoal::frequency(2, HabitPeriod::weekly),
                                 {dateIn(kZone, 2025, 12, 28, 20), dateIn(kZone, 2025, 12, 29, 8), dateIn(kZone, 2025, 12, 31, 8)});
    // 29 and 31 December count; 28 December is the Sunday before. Comparing the year as well as
    // the week would lose both and leave 2 sessions to do instead of 0.
    EXPECT_EQ(habit.sessionsInWeek(dateIn(kZone, 2026, 1, 1, 9), calendar).size(), 2u);
    EXPECT_EQ(habit.remainingInPeriod(dateIn(kZone, 2026, 1, 1, 9), calendar), 0.0);
}

TEST(HabitPeriods, RemainingGoalNeverGoesBelowZero)
{
    const auto calendar = calendarIn(kZone);
    const Date now = dateIn(kZone, 2025, 3, 5, 12);
    const std::vector<Date> five(5, dateIn(kZone, 2025, 3, 4, 9));
    struct Case {
        const char* name;
        Habit habit;
        double expected;
    };
    // Frequency goals count sessions and duration goals add up seconds. Five sessions of 3 would
    // leave -2, and 2 x 2000 of 3600 seconds would leave -400; both must give 0. A goal that is
    // not a number must also end as a real 0, since NaN compares equal to nothing.
    const Case cases[] = {
        {"frequency exceeded", practice(HabitGoal::frequency(3, HabitPeriod::weekly), five), 0.0},
        {"frequency partly done", practice(HabitGoal::frequency(3, HabitPeriod::weekly), {five[0]}), 2.0},
        {"duration exceeded", practice(HabitGoal::duration(3600.0, HabitPeriod::weekly), {five[0], five[1]}, 2000.0), 0.0},
        {"duration partly done", practice(HabitGoal::duration(3600.0, HabitPeriod::monthly), {five[0]}, 600.0), 3000.0},
        {"nothing logged", practice(HabitGoal::duration(5400.0, HabitPeriod::weekly), {}), 5400.0},
        {"not a number", practice(HabitGoal::duration(std::nan(""), HabitPeriod::weekly), {}), 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.habit.remainingInPeriod(now, calendar), c.expected) << c.name;
}

TEST(HabitCoding, RoundTripsAndRefusesAmbiguousCaseObjects)
{
    Habit habit = practice(HabitGoal::duration(1800.0, HabitPeriod::monthly), {Date(1000.0)});
    habit.icon = HabitIcon::custom(QStringLiteral("chevron.left.forwardslash.chevron.right"));
    habit.secondaryDomain = PracticeDomain::knowledge;
    habit.practiceLog[0].note = QStringLiteral("scales");
    EXPECT_EQ(Habit::fromJson(habit.toJson()), habit);
    // Writer and reader have to agree on the epoch, because the same number means another date in
    // another epoch.
    EXPECT_EQ(Habit::fromJson(habit.toJson(json::DateEpoch::unix1970), {}, json::DateEpoch::unix1970), habit);

    // Empty optionals leave their key out instead of writing null, and reading takes the missing
    // key as empty.
    habit.secondaryDomain.reset();
    habit.practiceLog[0].note.reset();
    const QJsonObject encoded = habit.toJson();
    EXPECT_FALSE(encoded.contains("secondaryDomain"));
    EXPECT_FALSE(encoded.value("practiceLog").toArray().at(0).toObject().contains("note"));
    EXPECT_EQ(Habit::fromJson(encoded), habit);

    // Only known case names are counted, so `other` does no harm beside `frequency`.
    EXPECT_EQ(HabitGoal::fromJson(parsed(R"({"frequency":{"count":4,"period":"weekly"},"other":1})")),
              HabitGoal::frequency(4, HabitPeriod::weekly));
    EXPECT_EQ(HabitIcon::fromJson(parsed(R"({"reading":{}})")), HabitIcon::of(HabitIcon::Kind::reading));

    // No case and two cases must fail for the same reason. The try block is there to check the
    // reason text, which EXPECT_THROW does not look at.
    for (const char* bad : {R"({})", R"({"duration":{"seconds":1,"period":"weekly"},"frequency":{"count":1,"period":"weekly"}})"}) {
        try {
            HabitGoal::fromJson(parsed(bad));
            ADD_FAILURE() << bad;
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.reason(), "Invalid number of keys found, expected one.");
        }
    }
    EXPECT_THROW(HabitIcon::fromJson(parsed(R"({"music":{},"walking":{}})")), json::DecodingError);
    EXPECT_THROW(HabitGoal::fromJson(parsed(R"({"duration":{"seconds":1,"period":"daily"}})")), json::DecodingError);

    // These keys have no default: a habit without one of them is refused, unlike one without
    // `secondaryDomain`.
    for (const char* key : {"cadence", "isPaced", "isArchived", "goal"}) {
        QJsonObject missing = habit.toJson();
        missing.remove(key);
        EXPECT_THROW(Habit::fromJson(missing), json::DecodingError) << key;
    }
    QJsonObject badDomain = habit.toJson();
    // Domain names are matched with their case, so the capital letter makes this one unknown.
    badDomain.insert("primaryDomain", "Craft");
    EXPECT_THROW(Habit::fromJson(badDomain), json::DecodingError);
}

TEST(PracticeNames, AreasFromTheName)
{
    using D = PracticeDomain;
    const HabitIcon custom = HabitIcon::custom(QStringLiteral("star"));
    struct Case {
        const char* name;
        HabitIcon icon;
        std::optional<D> primary, secondary;
    };
    // Case and outer spaces do not matter. The bare name `read` gives a second area that `read a
    // novel` does not, and `performance` turns the two areas of `Trumpet` round. The icon helps
    // where the name gives nothing: `Gardening` yields body with the walking icon and no area with
    // a custom one. `art` inside `Smart` adds no expression, and `Érun` is not taken for `run`,
    // because the accented letter belongs to the word.
    const Case cases[] = {
        {"  Read \n", custom, D::knowledge, D::attention},
        {"read a novel", custom, D::knowledge, std::nullopt},
        {"Trumpet", custom, D::craft, D::expression},
        {"Trumpet performance", custom, D::expression, D::craft},
        {"Tennis drills", custom, D::body, D::craft},
        {"Museum sketching", custom, D::world, D::attention},
        {"Concert piano", custom, D::world, std::nullopt},
        {"Commonplace book", custom, D::attention, D::expression},
        {"Brazilian jiu-jitsu", custom, D::body, D::craft},
        {"Piano", HabitIcon::of(HabitIcon::Kind::music), D::craft, std::nullopt},
        {"Chess", HabitIcon::of(HabitIcon::Kind::reading), D::attention, D::knowledge},
        {"Morning meditation and journal", custom, D::attention, D::expression},
        {"Smart study", custom, D::knowledge, std::nullopt},
        {"Artist dates", custom, D::expression, std::nullopt},
        {"Gardening", custom, std::nullopt, std::nullopt},
        {"Gardening", HabitIcon::of(HabitIcon::Kind::walking), D::body, std::nullopt},
        {"Élan run", custom, D::body, std::nullopt},
        {"Érun", custom, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const InferredDomains inferred = inferPracticeDomains(QString::fromUtf8(c.name), c.icon);
        EXPECT_EQ(inferred, (InferredDomains{c.primary, c.secondary})) << c.name;
    }
}

TEST(PracticeNames, IconSuggestionsAndTaskLikeNames)
{
    using K = HabitIcon::Kind;
    EXPECT_EQ(HabitIcon::suggested("Morning pages"), HabitIcon::of(K::journaling));
    EXPECT_EQ(HabitIcon::suggested("Journal"), HabitIcon::of(K::writing));
    EXPECT_EQ(HabitIcon::suggested("Bread baking"), HabitIcon::of(K::reading));
    EXPECT_EQ(HabitIcon::suggested("CS50 problem sets"), HabitIcon::custom("chevron.left.forwardslash.chevron.right"));
    // A name without a match gives nullopt, not a default icon.
    EXPECT_EQ(HabitIcon::suggested("Breakfast"), std::nullopt);

    EXPECT_TRUE(Habit::looksLikeChore("Organize notes folder"));
    EXPECT_TRUE(Habit::looksLikeSchoolwork("Organize notes folder")) << "asked only when it is no chore";
    EXPECT_FALSE(Habit::looksLikeChore("Finish the problem set"));
    EXPECT_TRUE(Habit::looksLikeSchoolwork("Finish the Problem Set"));
    EXPECT_FALSE(Habit::looksLikeSchoolwork("Violin"));
}
