/*
 * Pins the exact wording and the choices behind the messages shown when work does not fit: the
 * week's shortfall with its moves, the short mark line, the remedies for a task at risk, and the
 * letters about work that found no room. Shortfalls and task facts go in as plain values, and the
 * tests compare the finished texts, so a change of wording shows up here. Letters are planned by
 * comparing today's facts with the letters already held, matched by producer key; what comes back
 * is a list to add and a list of keys to take down. Dates are judged against one fixed Wednesday
 * morning in Berlin, and the fixture sets the locale before a test runs because the expected texts
 * are English.
 */
#include "SchedulingTestSupport.h"

#include "scheduling/OverflowNoRoom.h"
#include "scheduling/OverflowPhrases.h"
#include "scheduling/OverflowRemedies.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace mirn::test {
namespace {

using platform::Date;
namespace PO = PlanOverflow;

// Wednesday 11 March 2026, 10:00 in Berlin.
const Date kOverflowNow = berlin(2026, 3, 11, 10);

class OverflowPhrasesTest : public ::testing::Test {
protected:
    // QLocale's default is shared by the whole process, so it is set before each test rather than
    // trusted to be English already. Expected texts such as "Monday, March 16" are in US form.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    platform::Calendar calendar = calendarIn(kZone);

    PO::Facts facts(std::initializer_list<PO::TaskFact> list)
    {
        // Entries are assigned by id, so a repeated id would keep the last fact here, while
        // PO::taskFacts keeps the first.
        PO::Facts result;
        for (const PO::TaskFact& fact : list)
            result[fact.taskID] = fact;
        return result;
    }
};

TEST_F(OverflowPhrasesTest, HalfHourPhraseRoundsHalvesAwayFromZero)
{
    // The seconds are counted in half hours of 1800 and rounded: 899 is just under 0.5 and gives
    // none, 900 is 0.5 and gives one. 4500 is 2.5 and 8100 is 4.5; they must become 3 and 5, where
    // rounding halves to even would give 2 and 4. Negative and not-a-number input both read as no
    // time.
    const std::vector<std::pair<double, const char*>> cases = {
        {-600, "no time"}, {0, "no time"}, {899, "no time"}, {900, "half an hour"}, {1799, "half an hour"},
        {1800, "half an hour"}, {2700, "1 hour"}, {3600, "1 hour"}, {4500, "1 and a half hours"},
        {5400, "1 and a half hours"}, {7200, "2 hours"}, {8100, "2 and a half hours"},
        {std::numeric_limits<double>::quiet_NaN(), "no time"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(PO::halfHourPhrase(seconds), QString::fromLatin1(text)) << seconds;
}

TEST_F(OverflowPhrasesTest, DayClockAndDuePhrases)
{
    // A day already past reads as today too. What counts is the calendar day and not the hours
    // between: 00:05 on the 12th is only about 14 hours away and is already tomorrow.
    EXPECT_EQ(PO::dayPhrase(berlin(2026, 3, 10, 23), kOverflowNow, calendar), QStringLiteral("today"));
    EXPECT_EQ(PO::dayPhrase(berlin(2026, 3, 11, 23), kOverflowNow, calendar), QStringLiteral("today"));
    EXPECT_EQ(PO::dayPhrase(berlin(2026, 3, 12, 0, 5), kOverflowNow, calendar), QStringLiteral("tomorrow"));
    EXPECT_EQ(PO::dayPhrase(berlin(2026, 3, 17, 9), kOverflowNow, calendar), QStringLiteral("Tuesday"));
    // Eight days ahead still gives the bare weekday name, with no date to tell it from the
    // Thursday of this week.
    EXPECT_EQ(PO::dayPhrase(berlin(2026, 3, 19, 9), kOverflowNow, calendar), QStringLiteral("Thursday"));

    // The two phrases differ for the same day: Friday is "by Friday" in one and "before Friday" in
    // the other, and tomorrow gains its "by" only in the second. Swapping them would change the
    // sentences that embed them.
    EXPECT_EQ(PO::dueWhenPhrase(berlin(2026, 3, 13), kOverflowNow, calendar), QStringLiteral("by Friday"));
    EXPECT_EQ(PO::dueWhenPhrase(berlin(2026, 3, 12), kOverflowNow, calendar), QStringLiteral("tomorrow"));
    EXPECT_EQ(PO::byWhenPhrase(berlin(2026, 3, 12), kOverflowNow, calendar), QStringLiteral("by tomorrow"));
    EXPECT_EQ(PO::byWhenPhrase(berlin(2026, 3, 13), kOverflowNow, calendar), QStringLiteral("before Friday"));
    EXPECT_EQ(PO::byWhenPhrase(kOverflowNow, kOverflowNow, calendar), QStringLiteral("today"));

    // A missing date is not due. 22:00 today counts although it is still twelve hours away, and
    // midnight at the start of the 12th does not, so the test is by day and not by whether the
    // moment has passed.
    EXPECT_FALSE(PO::isDue(std::nullopt, kOverflowNow, calendar));
    EXPECT_TRUE(PO::isDue(berlin(2026, 3, 11, 22), kOverflowNow, calendar));
    EXPECT_FALSE(PO::isDue(berlin(2026, 3, 12, 0), kOverflowNow, calendar));

    // A twelve-hour clock without a morning or afternoon mark: 13:00 is "1", and 00:05 is "12:05".
    // Minutes are left out on the full hour.
    EXPECT_EQ(PO::clockText(berlin(2026, 3, 11, 12, 30), calendar), QStringLiteral("12:30"));
    EXPECT_EQ(PO::clockText(berlin(2026, 3, 11, 9), calendar), QStringLiteral("9"));
    EXPECT_EQ(PO::clockText(berlin(2026, 3, 11, 13), calendar), QStringLiteral("1"));
    EXPECT_EQ(PO::clockText(berlin(2026, 3, 11, 0, 5), calendar), QStringLiteral("12:05"));

    // Only a count of one takes the singular; zero is written as a digit with the plural.
    EXPECT_EQ(PO::eveningLandingPhrase(1), QStringLiteral("one of these lands in your evening"));
    EXPECT_EQ(PO::eveningLandingPhrase(0), QStringLiteral("0 of these land in your evening"));
    // Small counts are words with a capital, as they open a headline; ten is already written in
    // digits.
    EXPECT_EQ(PO::countWord(2), QStringLiteral("Two"));
    EXPECT_EQ(PO::countWord(10), QStringLiteral("10"));
}

TEST_F(OverflowPhrasesTest, StayLineCountsEntriesAndOverdueDates)
{
    // An empty list gives no line at all, not an empty text.
    EXPECT_FALSE(PO::stayLine({}, kOverflowNow, calendar));
    // One entry without a date is still counted, and reads as due instead of overdue.
    EXPECT_EQ(PO::stayLine({std::nullopt}, kOverflowNow, calendar), QStringLiteral("This is due. It stays on tomorrow's plan."));
    EXPECT_EQ(PO::stayLine({berlin(2026, 3, 10)}, kOverflowNow, calendar),
              QStringLiteral("This one's overdue. It stays on tomorrow's plan."));
    // One overdue date is enough to call the whole group overdue, even beside a date that is still
    // to come. Without one, as in the next check, the group is merely due.
    EXPECT_EQ(PO::stayLine({berlin(2026, 3, 12), berlin(2026, 3, 9)}, kOverflowNow, calendar),
              QStringLiteral("These are overdue. They stay on tomorrow's plan."));
    EXPECT_EQ(PO::stayLine({berlin(2026, 3, 12), std::nullopt}, kOverflowNow, calendar),
              QStringLiteral("These are due. They stay on tomorrow's plan."));
}

TEST_F(OverflowPhrasesTest, TaskFactsKeepTheFirstOfARepeatedIdentifier)
{
    auto first = reminder(QStringLiteral("a"));
    auto done = reminder(QStringLiteral("b"));
    // The completed task has no record either, so its 0 seconds below must come from being
    // completed; otherwise it would get the 1800 that c gets.
    done->isCompleted = true;
    auto twin = reminder(QStringLiteral("a"));
    twin->title = QStringLiteral("Other");
    const PO::Facts facts = PO::taskFacts({UnifiedTask(first, meta(QStringLiteral("a"), 5400)), UnifiedTask(done),
                                           UnifiedTask(reminder(QStringLiteral("c"))), UnifiedTask(twin)});
    // Four tasks give three facts because the twin shares the id of the first. The first one's
    // title and 5400 seconds must survive, which the check on a proves.
    ASSERT_EQ(facts.size(), 3u);
    EXPECT_EQ(facts.at(QStringLiteral("a")), (PO::TaskFact{QStringLiteral("a"), QStringLiteral("Task a"), 5400}));
    EXPECT_EQ(facts.at(QStringLiteral("b")).remainingSeconds, 0.0);
    EXPECT_EQ(facts.at(QStringLiteral("c")).remainingSeconds, 1800.0);  // no record
}

TEST_F(OverflowPhrasesTest, GapFormWordsPileUpsAndSingleTasks)
{
    // The three amounts belong together: 21600 needed less 14400 available leaves 7200 short. They
    // appear in the texts below as about 6, 4 and 2 hours.
    DeadlineFeasibility::Shortfall pileUp{berlin(2026, 3, 13, 23, 59), 7200, 21600, 14400,
                                          {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {}};
    const PO::Facts known = facts({{QStringLiteral("a"), QStringLiteral("Essay"), 10800},
                                   {QStringLiteral("b"), QStringLiteral("Slides"), 7200}});
    // c has no fact, yet the headline still says three: the count comes from the ids of the
    // shortfall and not from the facts found for them.
    const PO::WeekShortfall built = PO::weekShortfall(pileUp, known, {}, kOverflowNow, calendar);
    EXPECT_EQ(built.cause.kind, PO::ShortfallCause::Case::deadlinePileUp);
    EXPECT_EQ(built.cause.count, 3);
    EXPECT_EQ(built.form, PO::Form::gap);
    EXPECT_EQ(built.headline, QStringLiteral("Three things are due by Friday, and they need about 6 hours. "
                                             "The week has about 4 hours before then."));
    EXPECT_EQ(built.shortfallLine, QStringLiteral("That is about 2 hours more than the week holds before Friday."));
    ASSERT_EQ(built.moves.size(), 2u);  // not searched: pick a date, do it anyway
    // The move names the task with the most remaining work, here a with 10800 seconds against 7200
    // for b.
    EXPECT_EQ(built.moves[0].kind, PO::Move::Kind(PO::Move::MoveDeadline{QStringLiteral("a")}));
    EXPECT_TRUE(built.fitsLines.empty());

    DeadlineFeasibility::Shortfall single{berlin(2026, 3, 12, 17), 7200, 10800, 3600, {QStringLiteral("a")}, {}};
    const PO::WeekShortfall essay = PO::weekShortfall(single, known, {}, kOverflowNow, calendar);
    // With a single id the cause carries the task's title and a count of 0, and the headline opens
    // with that title instead of a number.
    EXPECT_EQ(essay.cause, (PO::ShortfallCause{PO::ShortfallCause::Case::singleTaskTooBig, 0, QStringLiteral("Essay")}));
    EXPECT_EQ(essay.headline, QStringLiteral("Essay needs about 3 hours by tomorrow. The week has about 1 hour before then."));

    // Due today with 600 s of room; no facts at all: "This task", no moves.
    DeadlineFeasibility::Shortfall today{berlin(2026, 3, 11, 18), 5000, 5600, 600, {QStringLiteral("x")}, {}};
    // The 600 seconds of room are a third of a half hour and round to none, so the sentence says
    // there is no room left instead of giving an amount. The shortfall line names today instead of
    // a weekday.
    const PO::WeekShortfall bare = PO::weekShortfall(today, {}, {}, kOverflowNow, calendar);
    EXPECT_TRUE(bare.headline.startsWith(QStringLiteral("This task needs about")));
    EXPECT_TRUE(bare.headline.endsWith(QStringLiteral("There is no room left today.")));
    EXPECT_TRUE(bare.shortfallLine->endsWith(QStringLiteral(" more than today holds.")));
    EXPECT_TRUE(bare.moves.empty());

    // Ten ids check that the headline switches to digits at the same count as countWord.
    std::vector<QString> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(QString::number(i));
    DeadlineFeasibility::Shortfall many{berlin(2026, 3, 13), 7200, 9000, 1800, ten, {}};
    EXPECT_TRUE(PO::weekShortfall(many, {}, {}, kOverflowNow, calendar).headline.startsWith(QStringLiteral("10 things are due ")));
}

TEST_F(OverflowPhrasesTest, WhatFitsFormFollowsOnlyANothingClearsSearchOfTheDeadlineDay)
{
    // The deadline is at 17:00 while the searches are keyed by the start of its day, so a lookup
    // with the raw deadline would miss.
    const Date friday = berlin(2026, 3, 13, 17);
    DeadlineFeasibility::Shortfall shortfall{friday, 5400, 10800, 5400,
                                             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {}};
    const PO::Facts known = facts({{QStringLiteral("a"), QStringLiteral("Essay"), 3600},
                                   {QStringLiteral("b"), QStringLiteral("Slides"), 7200},
                                   {QStringLiteral("c"), QStringLiteral("Notes"), 1800}});
    const PO::PushSearches nothing{{calendar.startOfDay(friday), PO::PushSearch::nothingClears()}};
    const PO::WeekShortfall fits = PO::weekShortfall(shortfall, known, nothing, kOverflowNow, calendar);
    EXPECT_EQ(fits.form, PO::Form::whatFits);
    EXPECT_FALSE(fits.shortfallLine);
    // The 5400 seconds are handed out in the order of the ids: Essay takes its 3600 whole, the
    // 1800 left give Slides half an hour of its two hours, and Notes gets nothing and so no line.
    EXPECT_EQ(fits.fitsLines, (std::vector<QString>{QStringLiteral("Essay, about 1 hour"),
                                                    QStringLiteral("Slides, about half an hour of it")}));
    EXPECT_EQ(fits.headline, QStringLiteral("This week holds about 1 and a half hours. Here's what fits in it:"));

    // A search stored under another day, or one that clears, keeps the gap form.
    const PO::PushSearches elsewhere{{calendar.startOfDay(berlin(2026, 3, 12)), PO::PushSearch::nothingClears()}};
    EXPECT_EQ(PO::weekShortfall(shortfall, known, elsewhere, kOverflowNow, calendar).form, PO::Form::gap);
    const PO::PushSearches clears{{calendar.startOfDay(friday), PO::PushSearch::clears(berlin(2026, 3, 16))}};
    // The search that found a day adds a third move between the two others. It pushes Slides, the
    // largest at 7200 seconds, not Essay, which comes first in the list.
    const PO::WeekShortfall pushed = PO::weekShortfall(shortfall, known, clears, kOverflowNow, calendar);
    EXPECT_EQ(pushed.form, PO::Form::gap);
    ASSERT_EQ(pushed.moves.size(), 3u);
    EXPECT_EQ(pushed.moves[1].line, QStringLiteral("Push Slides to Monday, March 16. That clears it, and the task stays in your list."));

    // With no supply there is nothing to hand out, so the list of what fits is empty and the
    // headline changes as well. It names Essay, the first id, although Slides is larger.
    shortfall.supplySeconds = 0;
    const PO::WeekShortfall none = PO::weekShortfall(shortfall, known, nothing, kOverflowNow, calendar);
    EXPECT_TRUE(none.fitsLines.empty());
    EXPECT_EQ(none.headline, QStringLiteral("There is no room left before Friday. Start with Essay when room opens."));
}

TEST_F(OverflowPhrasesTest, SurfaceFloorOrderMarkAndDeadlineRisk)
{
    const Date tuesday = berlin(2026, 3, 17, 12);
    const Date thursday = berlin(2026, 3, 19, 12);
    const PO::Facts known = facts({{QStringLiteral("b"), QStringLiteral("Beta"), 3600},
                                   {QStringLiteral("a"), QStringLiteral("Alpha"), 3600}});
    // 3599 is one second under the floor of 3600 passed below, so neither the surface nor the risk
    // reports it.
    const std::vector<DeadlineFeasibility::Shortfall> below{{tuesday, 3599, 7000, 3401, {QStringLiteral("a")}, {}}};
    EXPECT_FALSE(PO::weekSurface(below, known, {}, kOverflowNow, calendar, 3600));
    EXPECT_FALSE(PO::deadlineRisk(below, known, kOverflowNow, calendar, 3600));

    // The shortfalls come out of date order on purpose. The last one is exactly 3600, which the
    // floor lets through, so it still counts among the others.
    const std::vector<DeadlineFeasibility::Shortfall> two{
        {thursday, 7200, 9000, 1800, {QStringLiteral("b")}, {}},
        {tuesday, 7200, 9000, 1800, {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("b"), QStringLiteral("a")}},
        {thursday, 3600, 5400, 1800, {QStringLiteral("a")}, {}},
    };
    const auto surface = PO::weekSurface(two, known, {}, kOverflowNow, calendar, 3600);
    ASSERT_TRUE(surface);
    // The earliest deadline is the one reported, wherever it stands in the input; the two Thursday
    // shortfalls follow as the others. The mark line speaks of the reported one alone: 7200
    // seconds, about 2 hours.
    EXPECT_EQ(surface->reported.deadline, tuesday);
    ASSERT_EQ(surface->others.size(), 2u);
    EXPECT_EQ(surface->others[0].deadline, thursday);
    EXPECT_EQ(surface->markLine, QStringLiteral("About 2 hours more than fits"));
    // Equal remaining seconds: the smaller identifier is the one moved and named.
    EXPECT_EQ(surface->reported.moves[0].kind, PO::Move::Kind(PO::Move::MoveDeadline{QStringLiteral("a")}));
    // The risk follows the same choice as the surface: the earliest deadline, then on equal work
    // the smaller id, so a letter and the mark name the same task.
    const auto risk = PO::deadlineRisk(two, known, kOverflowNow, calendar, 3600);
    ASSERT_TRUE(risk);
    EXPECT_EQ(*risk, (LetterFacts::DeadlineRisk{QStringLiteral("a"), QStringLiteral("Alpha"), tuesday}));

    // 600 seconds round to no half hour, so the line says the week is full instead of giving an
    // amount of no time.
    EXPECT_EQ(PO::fitMarkLine(600), QStringLiteral("The week is full"));
    EXPECT_EQ(PO::fitMarkLine(5400), QStringLiteral("About 1 and a half hours fit this week"));
}

TEST_F(OverflowPhrasesTest, MarkSignatureDecisionAndStoredForm)
{
    const Date tue = berlin(2026, 3, 17);
    const Date wed = berlin(2026, 3, 18);
    // A signature holds the deadline, the half hours short and the line shown. The checks below
    // amount to this: another deadline shows the mark again, whatever the amount, while on the
    // same deadline it takes both a different line and more half hours than last time. Growing
    // from 4 to 6 under the same line stays quiet, and so does a new line at 4.
    const PO::MarkSignature last{tue, 4, QStringLiteral("A")};
    EXPECT_TRUE(PO::shouldShowMark(PO::MarkSignature{tue, 5, QStringLiteral("B")}, last));
    EXPECT_FALSE(PO::shouldShowMark(PO::MarkSignature{tue, 3, QStringLiteral("B")}, last));
    EXPECT_TRUE(PO::shouldShowMark(PO::MarkSignature{wed, 1, QStringLiteral("A")}, last));
    EXPECT_FALSE(PO::shouldShowMark(PO::MarkSignature{tue, 6, QStringLiteral("A")}, last));
    EXPECT_FALSE(PO::shouldShowMark(PO::MarkSignature{tue, 4, QStringLiteral("B")}, last));
    // No signature now means nothing to show, even though there was one before; none before means
    // the first one is shown.
    EXPECT_FALSE(PO::shouldShowMark(std::nullopt, last));
    EXPECT_TRUE(PO::shouldShowMark(last, std::nullopt));

    // What was stored must come back equal. A missing line, a deadline of the wrong type and text
    // that is not JSON each give no signature rather than a partly filled one, while an unknown
    // extra key is ignored, so a form with added fields can still be read.
    EXPECT_EQ(PO::MarkSignature::decode(last.encode()), last);
    EXPECT_FALSE(PO::MarkSignature::decode(R"({"deadline": 700000000, "halfHours": 2})"));
    EXPECT_FALSE(PO::MarkSignature::decode(R"({"deadline": "x", "halfHours": 2, "line": "A"})"));
    EXPECT_FALSE(PO::MarkSignature::decode("not json"));
    EXPECT_EQ(PO::MarkSignature::decode(R"({"deadline": 700000000, "halfHours": 2, "line": "A", "extra": 1})"),
              (PO::MarkSignature{Date(700000000), 2, QStringLiteral("A")}));
}

TEST_F(OverflowPhrasesTest, RemedyProposals)
{
    const LetterFacts::DeadlineRisk risk{QStringLiteral("t"), QStringLiteral("Essay"), berlin(2026, 3, 12)};
    const std::vector<std::pair<QString, QString>> givers{{QStringLiteral("p1"), QStringLiteral("Piano")},
                                                          {QStringLiteral("p2"), QStringLiteral("Run")}};
    // When the task fits, there is one proposal and the givers are not offered, although two are
    // passed in.
    const auto fits = RiskRemedy::propose(risk, true, givers);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->kind, RiskRemedy::Case::noBrainer);
    ASSERT_EQ(fits->proposals.size(), 1u);
    EXPECT_EQ(fits->proposals[0].label, QStringLiteral("Start it tonight"));
    EXPECT_EQ(fits->proposals[0].taskID, QStringLiteral("t"));

    const auto choice = RiskRemedy::propose(risk, false, givers);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->kind, RiskRemedy::Case::choice);
    ASSERT_EQ(choice->proposals.size(), 2u);
    // The proposal carries the id of the block to be moved, p1, but the title of the task at risk,
    // Essay. The tonight proposal above carries the id of the risky task itself, so the id must be
    // read together with the kind of proposal.
    EXPECT_EQ(choice->proposals[1], (RemedyProposal{RemedyProposal::DeferBlock{QStringLiteral("p1"), QStringLiteral("Piano")},
                                                    QStringLiteral("p1"), QStringLiteral("Essay"),
                                                    QStringLiteral("Move the Piano to tomorrow")}));
    // With no fit and nothing that could give way there is no remedy at all, not an empty choice.
    EXPECT_FALSE(RiskRemedy::propose(risk, false, {}));
}

// ---- No-room facts

Letter noRoomExisting(const QString& key, const QString& line, Date date)
{
    Letter letter;
    // The random id plays no part in the checks. Letters are told apart by producerKey, so two
    // calls with the same key give two separate letters under one key.
    letter.id = QUuid::createUuid();
    letter.date = date;
    letter.line = line;
    letter.producerKey = key;
    letter.isReadOnly = true;
    return letter;
}

TEST_F(OverflowPhrasesTest, NoRoomPhrases)
{
    // Seconds are rounded to whole minutes first: 89 gives 1, 91 gives 2, and 20 gives none. 7170
    // is 119.5 minutes, which becomes 120 and so 2 hours. Unlike halfHourPhrase, 2700 stays 45
    // minutes here.
    const std::vector<std::pair<double, const char*>> durations = {
        {60, "1 minute"}, {89, "1 minute"}, {91, "2 minutes"}, {1800, "half an hour"}, {2700, "45 minutes"},
        {5400, "1 and a half hours"}, {7170, "2 hours"}, {20, "no time"}, {-50, "no time"},
    };
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(NoRoomFact::durationPhrase(seconds), QString::fromLatin1(text)) << seconds;

    // Two different days are both named, but the same name twice becomes a count with a start,
    // since "Monday and Monday" would say nothing. From three days on it is a count as well, in
    // digits by eleven.
    const QString mon = QStringLiteral("Monday");
    EXPECT_EQ(NoRoomFact::daysPhrase({}), QStringLiteral("another day"));
    EXPECT_EQ(NoRoomFact::daysPhrase({mon}), mon);
    EXPECT_EQ(NoRoomFact::daysPhrase({mon, QStringLiteral("Tuesday")}), QStringLiteral("Monday and Tuesday"));
    EXPECT_EQ(NoRoomFact::daysPhrase({mon, mon}), QStringLiteral("two days, starting Monday"));
    EXPECT_EQ(NoRoomFact::daysPhrase({mon, QStringLiteral("Tuesday"), QStringLiteral("Wednesday")}),
              QStringLiteral("three days, starting Monday"));
    EXPECT_EQ(NoRoomFact::daysPhrase(std::vector<QString>(11, mon)), QStringLiteral("11 days, starting Monday"));
    // A sitting today stands alone when no days follow; otherwise the days are joined on with
    // "and".
    EXPECT_EQ(NoRoomFact::landingPhrase(true, {}), QStringLiteral("a second sitting today"));
    EXPECT_EQ(NoRoomFact::landingPhrase(true, {mon}), QStringLiteral("a second sitting today and Monday"));
    EXPECT_EQ(NoRoomFact::numberWord(0), QStringLiteral("no"));

    // The flag adds the sentence about keeping its place, and the last number is the time that
    // lands after the due. The three checks cover time without room, both kinds at once, and late
    // time only.
    EXPECT_EQ(NoRoomFact::line({QStringLiteral("e"), QStringLiteral("Essay"), 2700, true, 0}),
              QStringLiteral("Essay: 45 minutes found no room. It keeps its place, and the next day with room takes it."));
    EXPECT_EQ(NoRoomFact::line({QStringLiteral("e"), QStringLiteral("Essay"), 3600, false, 1200}),
              QStringLiteral("Essay: 1 hour found no room, and 20 minutes lands after its due time."));
    // 100 seconds without room are too little to mention, though durationPhrase would call them 2
    // minutes. With that part gone the flag adds nothing either.
    EXPECT_EQ(NoRoomFact::line({QStringLiteral("e"), QStringLiteral("Essay"), 100, true, 1200}),
              QStringLiteral("Essay: 20 minutes lands after its due time."));
    // A title of 70 characters is cut so that title and ellipsis take 64 places, which puts the
    // colon at index 64.
    EXPECT_EQ(NoRoomFact::line({QStringLiteral("e"), QString(70, QLatin1Char('x')), 600, false, 0}).indexOf(QLatin1Char(':')),
              64);  // 63 characters and an ellipsis
}

TEST_F(OverflowPhrasesTest, NoRoomLettersThresholdRepeatsAndTakeDowns)
{
    // 200 and 250 together would pass the 300 that is enough for a letter below, so the two parts
    // are judged one by one and not as a sum.
    const NoRoomFact tiny{QStringLiteral("a"), QStringLiteral("A"), 200, false, 250};
    EXPECT_TRUE(NoRoomFact::letters({tiny}, {}, false, kOverflowNow, std::nullopt, std::nullopt, calendar).added.empty());

    const NoRoomFact a{QStringLiteral("a"), QStringLiteral("A"), 300, false, 0};
    const NoRoomFact aAgain{QStringLiteral("a"), QStringLiteral("A"), 3000, false, 0};
    const NoRoomFact b{QStringLiteral("b"), QStringLiteral("B"), 600, true, 0};
    // a is passed twice, and the first fact wins: 300 seconds give the 5 minutes in the line, not
    // the 50 of the later one. b is passed first but comes out second.
    auto first = NoRoomFact::letters({b, a, aAgain}, {}, false, kOverflowNow, std::nullopt, std::nullopt, calendar);
    ASSERT_EQ(first.added.size(), 2u);
    EXPECT_EQ(first.added[0].producerKey, QStringLiteral("no-room:a"));  // sorted by task
    EXPECT_EQ(first.added[0].line, QStringLiteral("A: 5 minutes found no room."));
    EXPECT_TRUE(first.added[0].isReadOnly);
    EXPECT_EQ(first.added[0].kind, LetterKind::lookahead);
    // The true third argument holds back a letter that the call above did write for the same fact.
    EXPECT_TRUE(NoRoomFact::letters({a}, {}, true, kOverflowNow, std::nullopt, std::nullopt, calendar).added.empty());

    // The same lines on the same day write nothing and take nothing down; the next day writes again.
    auto again = NoRoomFact::letters({a, b}, first.added, false, kOverflowNow + 3600, std::nullopt, std::nullopt, calendar);
    EXPECT_TRUE(again.added.empty());
    EXPECT_TRUE(again.takeDownKeys.isEmpty());
    // The lines are unchanged, so only the new day makes both count as unwritten.
    EXPECT_EQ(NoRoomFact::letters({a, b}, first.added, false, kOverflowNow + 86400, std::nullopt, std::nullopt, calendar).added.size(),
              2u);
    // A changed line is written again under the same key.
    auto changed = NoRoomFact::letters({aAgain}, first.added, false, kOverflowNow, std::set<QString>{}, std::nullopt, calendar);
    ASSERT_EQ(changed.added.size(), 1u);
    EXPECT_EQ(changed.added[0].producerKey, QStringLiteral("no-room:a"));
    EXPECT_TRUE(changed.takeDownKeys.isEmpty());  // takeDownOnly {} keeps B's stale letter

    std::vector<Letter> existing = first.added;
    // The key has another prefix, so neither call below may take it down, even though it belongs
    // to a task that has a fact.
    existing.push_back(noRoomExisting(QStringLiteral("spread:a"), QStringLiteral("x"), kOverflowNow));
    // b still has a fact, but the last set limits the letters to a, so the letter of b counts as
    // stale and goes.
    auto only = NoRoomFact::letters({a, b}, existing, false, kOverflowNow, std::nullopt, std::set<QString>{QStringLiteral("a")}, calendar);
    EXPECT_TRUE(only.added.empty());
    EXPECT_EQ(only.takeDownKeys, QStringList{QStringLiteral("no-room:b")});  // outside onlyTasks
    auto gone = NoRoomFact::letters({}, existing, false, kOverflowNow, std::nullopt, std::nullopt, calendar);
    EXPECT_EQ(gone.takeDownKeys, (QStringList{QStringLiteral("no-room:a"), QStringLiteral("no-room:b")}));
}

TEST_F(OverflowPhrasesTest, NoRoomLetterPlanAndShortfallTakeDown)
{
    const NoRoomFact a{QStringLiteral("a"), QStringLiteral("A"), 900, true, 0};
    // The no-room letters and the shortfall letters share one letterbox. Each planner below must
    // touch only keys with its own prefix.
    const std::vector<Letter> existing{
        noRoomExisting(QStringLiteral("no-room:old"), QStringLiteral("x"), kOverflowNow),
        noRoomExisting(QStringLiteral("no-room:kept"), QStringLiteral("y"), kOverflowNow),
        noRoomExisting(QStringLiteral("deadline-shortfall:gone"), QStringLiteral("z"), kOverflowNow),
        noRoomExisting(QStringLiteral("deadline-shortfall:kept"), QStringLiteral("z"), kOverflowNow),
    };
    // Held back like this, the plan is wholly empty: it does not take down the letter of the
    // closed task either.
    EXPECT_EQ(NoRoomFact::letterPlan({a}, existing, true, kOverflowNow, {}, std::nullopt, calendar), NoRoomFact::LetterChanges{});
    const QSet<QString> open{QStringLiteral("a"), QStringLiteral("kept")};
    // kept has no fact, but it is open and was not named as settled, so its letter stays. old is
    // not open any more, so its letter goes.
    const auto plan = NoRoomFact::letterPlan({a}, existing, false, kOverflowNow, {}, open, calendar);
    ASSERT_EQ(plan.added.size(), 1u);
    EXPECT_EQ(plan.takeDownKeys, QStringList{QStringLiteral("no-room:old")});
    // Naming kept in the fifth argument lets its letter go although the task is open. The keys
    // come back sorted, not in the order of the letterbox, where old stands first.
    EXPECT_EQ(NoRoomFact::letterPlan({}, existing, false, kOverflowNow, {QStringLiteral("kept")}, open, calendar).takeDownKeys,
              (QStringList{QStringLiteral("no-room:kept"), QStringLiteral("no-room:old")}));
    EXPECT_EQ(ShortfallLetters::takeDownAll(existing, {}, std::set<QString>(open.begin(), open.end())),
              QStringList{QStringLiteral("deadline-shortfall:gone")});
    // With no task open both shortfall letters go; the two no-room letters are not counted.
    EXPECT_EQ(ShortfallLetters::takeDownAll(existing, {}, std::set<QString>{}).size(), 2);
}

// The largest task of a list: the most remaining work, the lower id on a tie. The ids come in the
// facts' order sharing their texts, in another order, as fresh copies, or not among the facts at all.
TEST_F(OverflowPhrasesTest, TheLargestTaskOfAListIsFoundHoweverItsIdsCome)
{
    // b and c tie at 300, so a list holding both must give b, while a list without b gives c.
    PO::Facts facts;
    for (const auto& [id, seconds] : std::vector<std::pair<const char*, double>>{{"a", 100}, {"b", 300}, {"c", 300}, {"d", 50}}) {
        const QString name = QString::fromLatin1(id);
        facts.emplace(name, PO::TaskFact{name, name.toUpper(), seconds});
    }
    // The cases below use positions 0 to 3 for a to d, which holds only while the facts are walked
    // in the order of their ids.
    std::vector<QString> keys;
    for (const auto& entry : facts)
        keys.push_back(entry.first);  // the facts' own texts
    // Each call makes a text of its own that is equal to a key but shares no data with it, so a
    // search that only compared shared data would miss it.
    const auto fresh = [](const char* id) { return QString::fromUtf8(QByteArray(id)); };
    const struct {
        std::vector<QString> ids;
        std::optional<QString> largest;
    } cases[] = {
        {keys, QStringLiteral("b")},
        {{keys[3], keys[2], keys[0]}, QStringLiteral("c")},
        {{fresh("d"), fresh("c"), fresh("a")}, QStringLiteral("c")},
        {{fresh("zz"), keys[0], fresh("x")}, QStringLiteral("a")},
        {{fresh("zz")}, std::nullopt},
        {{keys[0], fresh("zz"), keys[2], keys[3]}, QStringLiteral("c")},
        {{keys[0], keys[3]}, QStringLiteral("a")},
        {{keys[3], keys[1]}, QStringLiteral("b")},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<PO::TaskFact> largest = PO::largestTask(c.ids, facts);
        // An id without a fact is passed over, as with zz beside a. When no id has one, or the
        // list is empty, there is no largest task.
        EXPECT_EQ(largest ? std::optional<QString>(largest->taskID) : std::nullopt, c.largest);
    }
}

// A few facts are matched to their letters one by one, many through an index: either way each fact
// finds its own letter.
TEST_F(OverflowPhrasesTest, EachFactIsJudgedByItsOwnLetterHoweverManyThereAre)
{
    for (const int count : {3, 12}) {
        SCOPED_TRACE(count);
        std::vector<NoRoomFact> facts;
        std::vector<Letter> existing;
        QSet<QString> open;
        QStringList rewritten;
        // Counting down hands the facts over in reverse, while prepending builds the expected keys
        // in rising order, so the plan has to sort. For 12 facts the stale ones are 0, 3, 6 and 9,
        // giving t00, t03, t06 and t09; for 3 it is t00 alone.
        for (int i = count - 1; i >= 0; --i) {
            // Two digits keep the order of the texts equal to the order of the numbers; unpadded,
            // t10 would sort before t2.
            const QString id = QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
            // The amount grows by a minute per task, so the lines differ in their minutes too, and
            // a fact matched to a neighbour's letter would be written again.
            const NoRoomFact fact{id, QStringLiteral("Task %1").arg(i), 600.0 + 60.0 * i, false, 0};
            facts.push_back(fact);
            open.insert(id);
            // Every third task's letter holds an older line; the rest hold today's.
            const bool stale = i % 3 == 0;
            // The letters are a minute old and so from the same day. Only the line can then decide
            // whether one is written again.
            existing.push_back(noRoomExisting(QStringLiteral("no-room:") + id, stale ? QStringLiteral("older") : NoRoomFact::line(fact),
                                              kOverflowNow - 60));
            if (stale)
                rewritten.prepend(QStringLiteral("no-room:") + id);
        }
        // This task is not in the open set and has no fact, so its letter is the only one to take
        // down.
        existing.push_back(noRoomExisting(QStringLiteral("no-room:gone"), QStringLiteral("x"), kOverflowNow));
        const auto plan = NoRoomFact::letterPlan(facts, existing, false, kOverflowNow, {}, open, calendar);
        QStringList added;
        for (const Letter& letter : plan.added)
            added.append(letter.producerKey.value_or(QString()));
        EXPECT_EQ(added, rewritten);
        EXPECT_EQ(plan.takeDownKeys, QStringList{QStringLiteral("no-room:gone")});
    }
}

// Two letters under one key: the later one decides whether today's line is written already, in
// whichever order the letterbox holds them.
TEST_F(OverflowPhrasesTest, NoRoomLetterPlanReadsTheLatestLetterOfAKey)
{
    const NoRoomFact a{QStringLiteral("a"), QStringLiteral("A"), 900, true, 0};
    // An hour before now is 09:00, still the same day, while the other letter lies a full day back
    // and must not decide.
    const Letter today = noRoomExisting(QStringLiteral("no-room:a"), NoRoomFact::line(a), kOverflowNow - 3600);
    const Letter yesterday = noRoomExisting(QStringLiteral("no-room:a"), QStringLiteral("A: an older line."), kOverflowNow - 86400);
    const QSet<QString> open{QStringLiteral("a")};
    for (const std::vector<Letter>& existing : {std::vector<Letter>{today, yesterday}, std::vector<Letter>{yesterday, today}}) {
        const auto plan = NoRoomFact::letterPlan({a}, existing, false, kOverflowNow, {}, open, calendar);
        // The message reads the first added letter, which is fine only because the streamed part
        // is evaluated when the check fails, and then there is one.
        EXPECT_TRUE(plan.added.empty()) << "written again: " << plan.added.front().line.toStdString();
        EXPECT_TRUE(plan.takeDownKeys.isEmpty());
    }
    // The later letter holds another line: the fact's line is written anew.
    const Letter changed = noRoomExisting(QStringLiteral("no-room:a"), QStringLiteral("A: a newer line."), kOverflowNow - 60);
    const auto plan = NoRoomFact::letterPlan({a}, {today, changed}, false, kOverflowNow, {}, open, calendar);
    // Today's line does stand in the 09:00 letter, but the one from 09:59 replaced it, so a search
    // for the line among the day's letters would wrongly write nothing.
    ASSERT_EQ(plan.added.size(), 1u);
    EXPECT_EQ(plan.added[0].line, NoRoomFact::line(a));
}

}  // namespace
// Outside the unnamed namespace but still in mirn::test, where the fixture and noRoomExisting can
// be reached by name.
TEST_F(OverflowPhrasesTest, ALetterKeyMetTwiceIsJudgedByItsLatestLetterAndTakenDownOnce)
{
    const NoRoomFact a{QStringLiteral("a"), QStringLiteral("A"), 900, false, 0};
    const QString line = NoRoomFact::line(a);
    // The older letter of "a" still has today's line, the later one another: the line is written again.
    // Two letters of a task that is gone give one key to take down.
    const std::vector<Letter> existing{
        noRoomExisting(QStringLiteral("no-room:gone"), QStringLiteral("x"), kOverflowNow),
        noRoomExisting(QStringLiteral("no-room:a"), QStringLiteral("older"), kOverflowNow - 60),
        noRoomExisting(QStringLiteral("no-room:a"), line, kOverflowNow - 120),
        noRoomExisting(QStringLiteral("no-room:gone"), QStringLiteral("y"), kOverflowNow - 60),
    };
    const QSet<QString> open{QStringLiteral("a")};
    const auto plan = NoRoomFact::letterPlan({a}, existing, false, kOverflowNow, {}, open, calendar);
    ASSERT_EQ(plan.added.size(), 1u);
    EXPECT_EQ(plan.added[0].line, line);
    // Both letters of the gone task share a key, and the list must hold it once. The key of a
    // stays off the list, since it is open and its line is being replaced.
    EXPECT_EQ(plan.takeDownKeys, QStringList{QStringLiteral("no-room:gone")});

    // With its latest letter on today's line, nothing is written.
    std::vector<Letter> latestSame = existing;
    // Index 2 is the letter with today's line. Its date moves from 09:58 to 10:00 and so passes
    // the 09:59 of the letter before it; the lines and the order in the list stay as they were, so
    // only the date changes the outcome.
    latestSame[2].date = kOverflowNow;
    EXPECT_TRUE(NoRoomFact::letterPlan({a}, latestSame, false, kOverflowNow, {}, open, calendar).added.empty());
}

}  // namespace mirn::test
