/*
 * Checks the gate for a letter line and the clean-up of its raw text. The validator judges a text
 * against the Inputs of the day: numbers, number words and clock times must be found there, while
 * length, punctuation, sentence count and certain words are limited whatever the day holds.
 * Cleaning is tested on its own and needs no inputs.
 */
#include "letters/LetterValidator.h"

#include <gtest/gtest.h>

using namespace mirn;
using DailyLetterTemplates::Inputs;

namespace {

Inputs validatorInputs(int blocks, int light, std::optional<int> heaviest = std::nullopt, std::optional<QString> doneBy = std::nullopt)
{
    Inputs inputs;
    inputs.blockCount = blocks;
    inputs.lightCount = light;
    inputs.heaviestDurationMinutes = heaviest;
    inputs.doneBy = std::move(doneBy);
    return inputs;
}

}  // namespace

TEST(LetterValidator, AcceptsOnlyPlainPresentLinesWhoseNumbersTheDayJustifies)
{
    const Inputs heavy = validatorInputs(2, 1, 90);
    const Inputs six = validatorInputs(6, 6, std::nullopt, QStringLiteral("6:00 PM"));
    // Differs from six only in its end time. The same sentence is tried with both, so the clock
    // time alone decides the verdict.
    const Inputs sixThirty = validatorInputs(6, 6, std::nullopt, QStringLiteral("6:30 PM"));
    // Justifies the numbers 3, 2 and 45 and the time 5:30 PM, so a 4 or a "Seven" in the text is
    // refused.
    const Inputs light = validatorInputs(3, 2, 45, QStringLiteral("5:30 PM"));
    struct Case {
        const char* name;
        QString text;
        Inputs inputs;
        bool accepted;
    };
    // Most refused rows break a single rule, so a failure points at that rule. The length limit
    // includes 160, and two sentences are the most allowed: "Blocks: 3. Done by 5:30 PM. Easy."
    // passes because the stop after 3 is not counted. "Only one block today." has a day of one
    // block, which leaves the judgement word as the reason for refusal. Case matters for "I" and
    // "me", since "i" and "Me" pass, but not for judgement words or the past tense.
    const Case cases[] = {
        {"one maps to the heaviest block",
         QStringLiteral("One heavy block today: 90 minutes, in the evening. The rest stays light."), heavy, true},
        {"an allowed clock time is cut before the digits", QStringLiteral("A full day: 6 blocks between now and 6:00 PM."), six, true},
        {"a clock time not in the day", QStringLiteral("A full day: 6 blocks between now and 6:00 PM."), sixThirty, false},
        {"a number not in the day", QStringLiteral("A light day: 4 blocks. Done around 5:30 PM."), light, false},
        {"a number word not in the day", QStringLiteral("Seven blocks today."), light, false},
        {"a number word in the day", QStringLiteral("Three blocks today, done around 5:30 PM."), light, true},
        {"empty", QString(), light, false},
        {"160 characters", QString(160, QLatin1Char('a')), light, true},
        {"161 characters", QString(161, QLatin1Char('a')), light, false},
        {"an em dash", QStringLiteral("A light day \u2014 3 blocks."), light, false},
        {"an en dash", QStringLiteral("A light day \u2013 3 blocks."), light, false},
        {"an emoji", QStringLiteral("A light day \U0001F600"), light, false},
        {"the word I", QStringLiteral("I think the day is light."), light, false},
        {"the word me", QStringLiteral("Tell me about the day."), light, false},
        {"Me at a sentence start", QStringLiteral("Me time after 5:30 PM."), light, true},
        {"a lower-case i alone", QStringLiteral("A light day, i think."), light, true},
        {"three sentences", QStringLiteral("A light day. Three blocks. Done early."), light, false},
        {"two sentences", QStringLiteral("A light day. Done by 5:30 PM."), light, true},
        {"a full stop after a digit is not a sentence end", QStringLiteral("Blocks: 3. Done by 5:30 PM. Easy."), light, true},
        {"a judgement word", QStringLiteral("Only one block today."), validatorInputs(1, 0), false},
        {"a judgement word in capitals", QStringLiteral("STILL a light day."), light, false},
        {"past tense", QStringLiteral("It was a light day."), light, false},
        {"past tense in capitals", QStringLiteral("IT WERE A LIGHT DAY."), light, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LetterValidator::validate(c.text, c.inputs), c.accepted) << c.name;
}

TEST(LetterValidator, CleanedDropsSurroundingSpaceAndOnePairOfQuotes)
{
    // A lone quote is both first and last character, yet it is no pair and must stay.
    EXPECT_EQ(LetterValidator::cleaned(QStringLiteral("\"")), QStringLiteral("\""));
    // Space is trimmed twice, first outside the quotes so that they can be found, then inside once
    // they are gone.
    EXPECT_EQ(LetterValidator::cleaned(QStringLiteral("  \"  A light day.  \" \n")), QStringLiteral("A light day."));
    // Only the outer pair goes; stripping until no quotes remain would remove the inner pair too.
    EXPECT_EQ(LetterValidator::cleaned(QStringLiteral("\"\"Quoted twice\"\"")), QStringLiteral("\"Quoted twice\""));
    // Quotes inside the line do not surround it, so they are kept.
    EXPECT_EQ(LetterValidator::cleaned(QStringLiteral("Said \"so\" today")), QStringLiteral("Said \"so\" today"));
}
