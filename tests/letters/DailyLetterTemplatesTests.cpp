/*
 * Pins how the facts of a day become the one line of a daily letter. Inputs are either built by
 * hand, to test the choice of template and its wording separately, or derived from LetterFacts
 * through a calendar, to test the times, day names and thresholds. The last test runs the whole
 * path from facts to sentence, including the fallback to the summary line. The expected texts
 * depend on the fixture's English locale and on a fixed time zone.
 */
#include "letters/DailyLetterTemplates.h"
#include "letters/LetterFacts.h"
#include "support/TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace mirn;
using DailyLetterTemplates::Inputs;
using DailyLetterTemplates::TemplateID;
using mirn::test::calendarIn;
using mirn::test::dateIn;

namespace {

// Dates and calendar share this zone, so an hour passed to at() is the same hour the calendar
// reads back, whatever zone the machine is set to.
constexpr const char* kLetterZone = "Europe/Berlin";

platform::Date at(int day, int hour, int minute = 0, int second = 0)
{
    // The month is fixed to March 2026, where the 10th is a Tuesday and the 13th a Friday. The
    // expected day names rest on this.
    return dateIn(kLetterZone, 2026, 3, day, hour, minute, second);
}

// Clock texts read "5:30 PM" in an English locale.
class DailyLetterTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QLocale() copies the current default, so it has to be taken before setDefault replaces
        // it.
        saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The default locale belongs to the whole process. gtest calls TearDown even after a failed
    // assertion in the test body, so later tests get the old locale back either way.
    void TearDown() override { QLocale::setDefault(saved); }

    QLocale saved;
    platform::Calendar calendar = calendarIn(kLetterZone);
};

// Leaves every other input at its default. The block count is given separately from the light
// count and is not derived from it, so callers must keep the two consistent: a day with one
// heaviest block has light = blocks - 1.
Inputs inputsWith(int blocks, int light, std::optional<int> heaviestMinutes = std::nullopt)
{
    Inputs inputs;
    inputs.blockCount = blocks;
    inputs.lightCount = light;
    inputs.heaviestDurationMinutes = heaviestMinutes;
    return inputs;
}

}  // namespace

TEST_F(DailyLetterTemplatesTest, TheChoiceFollowsTheFirstRuleThatApplies)
{
    struct Case {
        const char* name;
        Inputs inputs;
        TemplateID expected;
    };
    // A day without blocks that still carries a risk, to show that the risk is considered before
    // the empty day is.
    Inputs risk = inputsWith(0, 0);
    risk.riskDay = QStringLiteral("Friday");
    Inputs meetingsNoWork = inputsWith(0, 0);
    meetingsNoWork.meetingHeavy = true;
    Inputs fiveInMeetings = inputsWith(5, 4, 30);
    fiveInMeetings.meetingHeavy = true;
    Inputs threeInMeetings = inputsWith(3, 2, 30);
    threeInMeetings.meetingHeavy = true;
    Inputs late = inputsWith(2, 1, 30);
    late.startsLate = true;
    Inputs early = inputsWith(2, 1, 30);
    early.finishesEarly = true;
    // Would be a heavy-block day on its own, with 90 minutes and one light block, so only the
    // order of the rules lets the deadline win.
    Inputs heavyAndRisk = inputsWith(2, 1, 90);
    heavyAndRisk.riskDay = QStringLiteral("Today");

    // Several rows sit on a boundary. A heaviest block counts as heavy from 60 minutes, with 59
    // falling through to the light day, and only while at most one other block stands beside it.
    // Five blocks make a full day before meetings are looked at, whereas three blocks need the
    // meetings to count as full. Meetings without any work give the plain default, not the empty
    // day.
    const Case cases[] = {
        {"nothing planned", inputsWith(0, 0), TemplateID::nothingScheduled},
        {"no work, meetings fill the day", meetingsNoWork, TemplateID::plainDefault},
        {"a deadline at risk on an empty day", risk, TemplateID::deadlineAtRisk},
        {"a deadline at risk beats a heavy block", heavyAndRisk, TemplateID::deadlineAtRisk},
        {"one heavy block of 60 minutes and one other", inputsWith(2, 1, 60), TemplateID::oneHeavyBlock},
        {"one heavy block alone", inputsWith(1, 0, 120), TemplateID::oneHeavyBlock},
        {"a heaviest block of 59 minutes is no heavy block", inputsWith(2, 1, 59), TemplateID::lightDay},
        {"a heavy block with two others", inputsWith(3, 2, 90), TemplateID::lightDay},
        {"five blocks, even in meetings", fiveInMeetings, TemplateID::fullDay},
        {"three blocks in a day of meetings", threeInMeetings, TemplateID::fullDayMeetings},
        {"the first block after noon", late, TemplateID::lateFirstBlock},
        {"work ends early", early, TemplateID::earlyFinish},
        {"a handful of blocks", inputsWith(3, 2, 30), TemplateID::lightDay},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DailyLetterTemplates::choose(c.inputs), c.expected) << c.name;
}

TEST_F(DailyLetterTemplatesTest, EachTemplateFillsItsTextAndNeedsItsInputs)
{
    // Every optional text is set, so each template finds what it needs, even where the combination
    // would never lead choose() to that template.
    Inputs full = inputsWith(3, 2, 90);
    full.heavyPhrase = QStringLiteral("in the afternoon");
    full.doneBy = QStringLiteral("5:30 PM");
    full.riskDay = QStringLiteral("Tomorrow");
    full.firstPhrase = QStringLiteral("at midday");
    // Only the block count is usable here. A template that needs an end time, a phrase, a risk day
    // or a duration must return no text instead of a sentence with a gap.
    const Inputs none = inputsWith(1, 0);

    struct Case {
        TemplateID id;
        const char* text;        // from `full`
        const char* withNothing;  // from `none`: one block, nothing optional
    };
    const Case cases[] = {
        {TemplateID::lightDay, "A light day: 3 blocks. Done around 5:30 PM, the evening is yours.", nullptr},
        {TemplateID::fullDay, "A full day: 3 blocks between now and 5:30 PM.", nullptr},
        {TemplateID::fullDayMeetings, "A full day, mostly meetings: 3 blocks between them, done by 5:30 PM.", nullptr},
        {TemplateID::oneHeavyBlock, "One heavy block today: 90 minutes, in the afternoon. The rest stays light.", nullptr},
        {TemplateID::deadlineAtRisk, "Tomorrow looks tight, with 3 blocks already on the day.", nullptr},
        {TemplateID::lateFirstBlock, "The first block begins at midday: 3 blocks in total.", nullptr},
        {TemplateID::earlyFinish, "Done by 5:30 PM, well ahead of the usual finish.", nullptr},
        {TemplateID::nothingScheduled, "Nothing on the books today. The day is yours to spend.",
         "Nothing on the books today. The day is yours to spend."},
        {TemplateID::plainDefault, "Today holds 3 blocks. Check the plan for what comes first.",
         "Today holds 1 block. Check the plan for what comes first."},
    };
    for (const Case& c : cases) {
        const auto id = toRaw(c.id);
        EXPECT_EQ(DailyLetterTemplates::letterBody(c.id, full), QString::fromUtf8(c.text)) << id.toStdString();
        // Comes back empty when an input is missing. Only the two templates that need nothing
        // beyond the count still produce a sentence.
        const auto bare = DailyLetterTemplates::letterBody(c.id, none);
        if (c.withNothing)
            EXPECT_EQ(bare, QString::fromUtf8(c.withNothing)) << id.toStdString();
        else
            EXPECT_FALSE(bare) << id.toStdString();
    }

    // The singular reads in the counted texts; the full day always says blocks.
    Inputs one = inputsWith(1, 0);
    one.doneBy = QStringLiteral("9:00 AM");
    EXPECT_EQ(DailyLetterTemplates::letterBody(TemplateID::lightDay, one),
              QStringLiteral("A light day: 1 block. Done around 9:00 AM, the evening is yours."));
    EXPECT_EQ(DailyLetterTemplates::letterBody(TemplateID::fullDay, one), QStringLiteral("A full day: 1 blocks between now and 9:00 AM."));
}

TEST_F(DailyLetterTemplatesTest, TheModelsFullDayOnAFewBlocksOfMeetingsBecomesTheMeetingsTemplate)
{
    // Four blocks with meetings lie just below the full-day limit of five, so the model's full day
    // is replaced. With five blocks, or with four and no meetings, it stands.
    Inputs four = inputsWith(4, 3);
    four.meetingHeavy = true;
    EXPECT_EQ(DailyLetterTemplates::adjustModelChoice(TemplateID::fullDay, four), TemplateID::fullDayMeetings);
    Inputs five = four;
    five.blockCount = 5;
    EXPECT_EQ(DailyLetterTemplates::adjustModelChoice(TemplateID::fullDay, five), TemplateID::fullDay);
    four.meetingHeavy = false;
    EXPECT_EQ(DailyLetterTemplates::adjustModelChoice(TemplateID::fullDay, four), TemplateID::fullDay);
    // Other choices pass through unchanged, even on a day that is full and heavy with meetings.
    EXPECT_EQ(DailyLetterTemplates::adjustModelChoice(TemplateID::lightDay, five), TemplateID::lightDay);
    // Walks the raw-value table, so a template added there without a rule text fails here.
    for (const auto& entry : RawValues<TemplateID>::table)
        EXPECT_FALSE(DailyLetterTemplates::rules().at(entry.first).isEmpty()) << entry.second;
}

TEST_F(DailyLetterTemplatesTest, InputsWordTheFactsInTheCalendar)
{
    LetterFacts facts;
    facts.date = at(10, 8);
    facts.hasWork = true;
    // 0.9917 * 60 is 59.502, which rounds up to 60; cutting off the fraction would give 59 and
    // miss the heavy-block limit.
    facts.heaviest = LetterFacts::HeavyBlock{QStringLiteral("Chapter outline"), at(10, 14, 30), false, 0.9917};
    facts.lightCount = 1;
    // One minute before noon, the last start that is not late. The same field moves to 12:00 below
    // and flips both the phrase and startsLate.
    facts.firstBlockStart = at(10, 11, 59);
    facts.lastRequiredEnd = at(10, 13);
    // The end at 13:00 lies exactly three hours before this edge, and the limit is inclusive.
    facts.edge = at(10, 16);
    facts.risk = LetterFacts::DeadlineRisk{QStringLiteral("t"), QStringLiteral("grant report"), at(11, 18)};

    Inputs inputs = DailyLetterTemplates::inputs(facts, calendar);
    // The count is the heaviest block plus the light ones: 1 + 1 = 2.
    EXPECT_EQ(inputs.blockCount, 2);
    EXPECT_EQ(inputs.heaviestDurationMinutes, 60) << "0.9917 hours round to 60 minutes";
    EXPECT_EQ(inputs.heavyPhrase, QStringLiteral("in the afternoon"));
    EXPECT_EQ(inputs.doneBy, QStringLiteral("1:00 PM"));
    // The deadline is on the 11th and the letter's date is the 10th, so the day is named relative
    // to that date and not to the clock of the machine.
    EXPECT_EQ(inputs.riskDay, QStringLiteral("Tomorrow"));
    EXPECT_EQ(inputs.firstPhrase, QStringLiteral("before noon"));
    EXPECT_FALSE(inputs.startsLate);
    EXPECT_TRUE(inputs.finishesEarly) << "exactly three hours before the edge";

    facts.firstBlockStart = at(10, 12);
    // One second later leaves 2:59:59 before the edge, so the comparison must keep seconds and not
    // round to minutes.
    facts.lastRequiredEnd = at(10, 13, 0, 1);
    facts.heaviest->durationHours = 59.0 / 60.0;
    inputs = DailyLetterTemplates::inputs(facts, calendar);
    EXPECT_EQ(inputs.firstPhrase, QStringLiteral("at midday"));
    EXPECT_TRUE(inputs.startsLate);
    EXPECT_FALSE(inputs.finishesEarly) << "a second short of three hours";
    EXPECT_EQ(inputs.heaviestDurationMinutes, 59);

    struct Phrase {
        int hour;
        const char* text;
    };
    // Each hour is tried at half past. Midday covers the hour of 12 alone, the afternoon runs from
    // 13 through 16, and the evening starts at 17.
    for (const Phrase& p : {Phrase{0, "before noon"}, Phrase{11, "before noon"}, Phrase{12, "at midday"}, Phrase{13, "in the afternoon"},
                            Phrase{16, "in the afternoon"}, Phrase{17, "in the evening"}, Phrase{23, "in the evening"}})
        EXPECT_EQ(LetterFacts::timeOfDayPhrase(at(10, p.hour, 30), calendar), QString::fromLatin1(p.text)) << p.hour;
}

TEST_F(DailyLetterTemplatesTest, TheSummaryLineAndTheDeterministicLine)
{
    LetterFacts facts;
    facts.date = at(10, 8);
    // An empty day has no summary line, yet the deterministic line below still yields a sentence,
    // because the template for an empty day needs no inputs.
    EXPECT_FALSE(LetterFacts::summaryLine(facts, calendar));
    EXPECT_EQ(DailyLetterTemplates::deterministicLine(facts, calendar),
              QStringLiteral("Nothing on the books today. The day is yours to spend."));

    // Three blocks without an end time: the light day cannot be written, the summary line stands in.
    facts.hasWork = true;
    // One hour reaches the heavy limit, but the two light blocks beside it rule out the
    // heavy-block template, so the choice is the light day.
    facts.heaviest = LetterFacts::HeavyBlock{QStringLiteral("Chapter outline"), at(10, 9, 30), true, 1.0};
    facts.lightCount = 2;
    EXPECT_EQ(DailyLetterTemplates::deterministicLine(facts, calendar), QStringLiteral("Heaviest today: Chapter outline at 9:30 AM."));
    // The end time supplies what the light day lacked, so the template now wins over the summary
    // line, which gains its closing sentence as well.
    facts.lastRequiredEnd = at(10, 16, 15);
    EXPECT_EQ(LetterFacts::summaryLine(facts, calendar), QStringLiteral("Heaviest today: Chapter outline at 9:30 AM. Done by 4:15 PM."));
    EXPECT_EQ(DailyLetterTemplates::deterministicLine(facts, calendar),
              QStringLiteral("A light day: 3 blocks. Done around 4:15 PM, the evening is yours."));

    // A risk replaces the heaviest block in the summary line. The due day is three days ahead, so
    // it is called by its weekday.
    facts.risk = LetterFacts::DeadlineRisk{QStringLiteral("t"), QStringLiteral("grant report"), at(13, 18)};
    EXPECT_EQ(LetterFacts::summaryLine(facts, calendar), QStringLiteral("Friday looks tight for the grant report. Open to move something."));
    // Due on the letter's own date, which reads as Today; the count of 3 is still one heaviest
    // block plus two light ones.
    facts.risk->dueDay = at(10, 18);
    EXPECT_EQ(DailyLetterTemplates::deterministicLine(facts, calendar), QStringLiteral("Today looks tight, with 3 blocks already on the day."));
}
