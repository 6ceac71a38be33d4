/*
 * Checks how a learned ratio changes a task's estimated minutes, and how durations and ratios are
 * worded for display. The three tests are independent tables of inputs and expected results. The
 * estimate test also fixes which source of learning applies to which kind of parse.
 */
#include "reading/TaskParseResult.h"
#include "rhythm/LearnedEstimate.h"
#include "rhythm/SpeedHint.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mirn;

TEST(SpeedHint, HintTexts)
{
    struct Case {
        bool learned;
        std::optional<double> ratio;
        int minutes;
        std::optional<QString> label;
        std::optional<QString> hint;
    };
    // A hint needs a learned estimate and a ratio far enough from 1: 1.12 and 0.89 give one, 1.11
    // and 0.9 do not. A missing or NaN ratio gives none, and neither does a ratio of 2.0 that was
    // not learned.
    const Case cases[] = {
        {true, 1.3, 45, std::nullopt, QStringLiteral("~45 min, runs longer for you")},
        {true, 0.8, 90, QStringLiteral("email"), QStringLiteral("~1h 30m, you tend to finish your 'email' tasks faster")},
        {true, 1.12, 30, QStringLiteral("essay"), QStringLiteral("~30 min, runs longer for your 'essay' tasks")},
        {true, 0.89, 20, std::nullopt, QStringLiteral("~20 min, you tend to finish these faster")},
        {true, 1.11, 30, std::nullopt, std::nullopt},
        {true, 0.9, 30, std::nullopt, std::nullopt},
        {false, 2.0, 30, std::nullopt, std::nullopt},
        {true, std::nullopt, 30, std::nullopt, std::nullopt},
        {true, std::nan(""), 30, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(speedHintText(c.learned, c.ratio, c.minutes, c.label), c.hint) << c.learned << " " << c.ratio.value_or(-1);
}

TEST(SpeedHint, DurationLabels)
{
    // Seconds are cut down to whole minutes, never rounded up, so 3599 is 59m. Values that are not
    // finite read as 0m.
    const std::pair<double, const char*> cases[] = {
        {3599, "59m"}, {3600, "1h"}, {5400, "1h 30m"}, {59, "0m"}, {7200, "2h"}, {2700, "45m"}, {9000.9, "2h 30m"},
        {std::nan(""), "0m"}, {std::numeric_limits<double>::infinity(), "0m"},
    };
    for (const auto& [seconds, label] : cases)
        EXPECT_EQ(durationLabel(seconds), QString::fromLatin1(label)) << seconds;
}

TEST(SpeedHint, LearnedEstimateOfAParse)
{
    LearnedDurationModel model;
    // The keys are in lower case with single spaces; the padded, mixed-case title in the table
    // below must still find this entry.
    model.recurring[QStringLiteral("write essay")] = {1.5, 12, {}};
    model.concept_[QStringLiteral("email")] = {0.5, 12, {}};
    model.floor = LearnedDurationModel::FloorSnapshot{1.3, 20, 1.0, 0, 1.0, 0};

    const auto parse = [](const char* title, int lower, int upper, DurationSource source, double load) {
        TaskParseResult result;
        result.cleanTitle = QString::fromLatin1(title);
        result.estimatedDurationRange = {lower, upper};
        result.durationSource = source;
        result.cognitiveLoad = load;
        return result;
    };
    struct Case {
        const char* name;
        TaskParseResult result;
        std::optional<LearnedDurationModel> model;
        QStringList matches;
        double minutes;
    };
    // Explicit durations ignore the model, although this title has a learned ratio of 1.5.
    // Otherwise the ratio scales the estimate: 40 x 1.5 = 60 by title, 30 x 0.5 = 15 by concept,
    // 20 x 1.3 = 26 by the floor for a load of 0.9. The concept comes from the matches passed in,
    // as the title itself says only "mail". The range 25 to 30 has its midpoint at 27.5, which
    // becomes 27.
    const Case cases[] = {
        {"explicit duration stays", parse("Write essay", 45, 45, DurationSource::explicit_, 0.5), model, {}, 45},
        {"no model: the midpoint, truncated", parse("Write essay", 25, 30, DurationSource::keyword, 0.5), std::nullopt, {}, 27},
        {"recurring title", parse("  write   ESSAY", 40, 40, DurationSource::keyword, 0.5), model, {}, 60},
        {"concept keyword", parse("Answer mail", 30, 30, DurationSource::default_, 0.5), model, {QStringLiteral("email")}, 15},
        {"load-band floor", parse("Plan trip", 20, 20, DurationSource::embedding, 0.9), model, {}, 26},
        {"nothing learned for the band", parse("Plan trip", 20, 20, DurationSource::embedding, 0.9), LearnedDurationModel{}, {}, 20},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(learnedEstimateMinutes(c.result, c.model, c.matches), c.minutes) << c.name;
}
