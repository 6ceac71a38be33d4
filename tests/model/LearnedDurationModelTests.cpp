/*
 * Tests a model that learns how long work takes compared with its estimate, kept as a ratio of
 * actual to estimated time. Recording updates the ratio of a title key and of a concept, and
 * prunes old entries. A correction tries the title key, then the concepts in order, and skips
 * ratios with few samples or close to 1.0; a lookup falls back to a floor chosen by load. The
 * tests fill the public maps directly to set up sample counts and ages.
 */
#include "model/LearnedDurationModel.h"

#include <gtest/gtest.h>

using namespace mirn;
using platform::Date;
using Stat = LearnedDurationModel::KeyStat;
using Floor = LearnedDurationModel::FloorSnapshot;
using Source = DurationCorrectionSource;

namespace {

const Date kNow(800000000.0);
constexpr double kDay = 86400.0;

}  // namespace

TEST(LearnedDurationModel, TitleKeysAndLoadBands)
{
    EXPECT_EQ(learningTitleKey(QStringLiteral("  Read   Chapter 3 ")), QStringLiteral("read chapter 3"));
    EXPECT_EQ(learningTitleKey(QStringLiteral("Wash\tthe\ncar")), QStringLiteral("wash the car"));
    EXPECT_EQ(learningTitleKey(QStringLiteral(" \t ")), QString());
    // Each limit belongs to the band above it.
    EXPECT_EQ(loadBand(0.7), LoadBand::high);
    EXPECT_EQ(loadBand(0.69), LoadBand::medium);
    EXPECT_EQ(loadBand(0.3), LoadBand::medium);
    EXPECT_EQ(loadBand(0.29), LoadBand::low);
}

TEST(LearnedDurationModel, RecordingMovesTheRatioAndRefusesOutliers)
{
    struct Case {
        const char* name;
        std::optional<Stat> before;
        double estimate, actual;
        Stat after;
        bool dateMoves;
    };
    const Date old = kNow - 5 * kDay;
    // A sample is actual / estimate, held within 0.25 to 4.0, and moves the ratio a fifth of the
    // way, starting from 1.0. So 300 / 30 = 10 becomes 4.0 and gives 1.0 + 0.2 x 3.0 = 1.6, and 19
    // / 10 gives 1.0 + 0.2 x 0.9 = 1.18. With 5 samples, a value above twice or below half the
    // ratio changes nothing, not even the date; with 4 samples, 2.5 still counts and gives 1.3.
    const Case cases[] = {
        {"first sample, twice the estimate", std::nullopt, 30, 60, {1.2, 1, {}}, true},
        {"first sample clamped to 4.0", std::nullopt, 30, 300, {1.6, 1, {}}, true},
        {"first sample clamped to 0.25", std::nullopt, 40, 1, {0.85, 1, {}}, true},
        {"outlier above twice the ratio", Stat{1.0, 5, old}, 10, 25, {1.0, 5, {}}, false},
        {"below twice the ratio is taken", Stat{1.0, 5, old}, 10, 19, {1.18, 6, {}}, true},
        {"outlier below half the ratio", Stat{1.0, 5, old}, 10, 4.9, {1.0, 5, {}}, false},
        {"no outlier rule below 5 samples", Stat{1.0, 4, old}, 10, 25, {1.3, 5, {}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LearnedDurationModel model;
        if (c.before) {
            model.recurring[QStringLiteral("weekly report")] = *c.before;
            model.concept_[QStringLiteral("report")] = *c.before;
        }
        model.record(QStringLiteral("weekly report"), QStringLiteral("report"), kNow, c.estimate, c.actual);
        for (const auto* map : {&model.recurring, &model.concept_}) {
            ASSERT_EQ(map->size(), 1u);
            const Stat& stat = map->begin()->second;
            EXPECT_NEAR(stat.ratio, c.after.ratio, 1e-12);
            EXPECT_EQ(stat.samples, c.after.samples);
            EXPECT_EQ(stat.lastUpdated, c.dateMoves ? kNow : old);
        }
    }
}

TEST(LearnedDurationModel, NonPositiveOrNonFiniteDurationsTeachNothingAndPruneNothing)
{
    LearnedDurationModel model;
    // One sample and 40 days old, so the next accepted recording would prune it. That it survives
    // the loop shows that refused durations do not reach the pruning.
    model.recurring[QStringLiteral("stale")] = Stat{1.3, 1, kNow - 40 * kDay};
    const LearnedDurationModel before = model;
    for (const auto& [estimate, actual] : std::vector<std::pair<double, double>>{{0, 30}, {30, 0}, {-5, 30}, {30, std::nan("")},
                                                                                {30, std::numeric_limits<double>::infinity()}}) {
        model.record(QStringLiteral("stale"), QStringLiteral("x"), kNow, estimate, actual);
        EXPECT_EQ(model, before) << estimate << " " << actual;
        EXPECT_EQ(model.recurring.at(QStringLiteral("stale")).lastUpdated, kNow - 40 * kDay);
    }
    // Empty keys learn nothing but the recording still prunes.
    model.record(QString(), std::nullopt, kNow, 30, 30);
    EXPECT_TRUE(model.recurring.empty());
}

TEST(LearnedDurationModel, TrustedRatioAndCorrection)
{
    struct Case {
        const char* name;
        std::optional<Stat> stat;
        std::optional<double> trusted;
    };
    // Trust grows with the samples: none at 4, half at 6, full at 12. At 6 samples 1.5 becomes 1.0
    // + 0.5 x 0.5 = 1.25, and 1.2 becomes 1.1, too near 1.0 to be used. A distance of exactly 0.15
    // does not count either; in doubles 1.0 - 0.85 comes out slightly above 0.15, so a bare
    // comparison of the difference would let that case through.
    const Case cases[] = {
        {"no statistic", std::nullopt, std::nullopt},
        {"4 samples", Stat{2.0, 4, kNow}, std::nullopt},
        {"6 samples blend halfway", Stat{1.5, 6, kNow}, 1.25},
        {"6 samples land within 0.15", Stat{1.2, 6, kNow}, std::nullopt},
        {"12 samples give the ratio", Stat{0.7, 12, kNow}, 0.7},
        {"exactly 0.15 above", Stat{1.15, 20, kNow}, std::nullopt},
        {"exactly 0.15 below", Stat{0.85, 20, kNow}, std::nullopt},
        {"a hair beyond 0.15", Stat{0.849, 20, kNow}, 0.849},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto trusted = LearnedDurationModel::trustedRatio(c.stat);
        ASSERT_EQ(trusted.has_value(), c.trusted.has_value());
        if (trusted) {
            EXPECT_NEAR(*trusted, *c.trusted, 1e-12);
        }
    }

    // `essay` has too few samples and `write` lies within 0.15 of 1.0, so `draft` is the first key
    // that qualifies.
    LearnedDurationModel model;
    model.recurring[QStringLiteral("essay")] = Stat{2.0, 4, kNow};
    model.concept_[QStringLiteral("write")] = Stat{1.05, 20, kNow};
    model.concept_[QStringLiteral("draft")] = Stat{1.5, 20, kNow};
    model.floor = Floor{1.3, 20, 1.0, 0, 1.0, 0};
    // The title key does not qualify, so the walk goes on through the concepts; empty ones are skipped.
    EXPECT_EQ(model.correction(QStringLiteral("essay"), {QString(), QStringLiteral("write"), QStringLiteral("draft")}),
              (LearnedDurationModel::Correction{1.5, Source::concept_(QStringLiteral("draft"))}));
    EXPECT_EQ(model.correction(QStringLiteral("essay"), {QStringLiteral("write")}), std::nullopt) << "never the floor";
    EXPECT_EQ(model.lookup(QStringLiteral("essay"), {QStringLiteral("write")}, 0.9),
              (LearnedDurationModel::Correction{1.3, Source::floor()}));
    EXPECT_EQ(model.lookup(QStringLiteral("essay"), {}, 0.1), (LearnedDurationModel::Correction{1.3, Source::floor()}))
        << "a band without samples pools the others";
    EXPECT_EQ(LearnedDurationModel{}.lookup(QStringLiteral("essay"), {}, 0.1), std::nullopt) << "no floor, no correction";
    // Both keys now hold 1.5, so the source alone shows that the title key comes before the
    // concepts.
    model.recurring[QStringLiteral("essay")] = Stat{1.5, 12, kNow};
    EXPECT_EQ(model.correction(QStringLiteral("essay"), {QStringLiteral("draft")}),
              (LearnedDurationModel::Correction{1.5, Source::recurring()}));
    EXPECT_NE(Source::concept_(QStringLiteral("a")), Source::concept_(QStringLiteral("b")));
}

TEST(LearnedDurationModel, FloorRatioByBand)
{
    struct Case {
        const char* name;
        Floor floor;
        double load;
        std::optional<double> ratio;
    };
    // A floor lists ratio and samples for the high, medium and low band. With 10 samples the ratio
    // goes two thirds of the way from 1.0: 1.0 + 0.3 x 2/3 = 1.2. A band with 3 samples is too
    // thin, so the bands are pooled by sample count: 3 + 2 + 1 = 6 is still too few, while 7 give
    // 8.7 / 7, about 1.24.
    const Case cases[] = {
        {"10 samples pulled towards 1.0", {1.3, 10, 1.0, 0, 1.0, 0}, 0.8, 1.2},
        {"20 samples give the ratio", {1.0, 0, 0.8, 20, 1.0, 0}, 0.5, 0.8},
        {"exactly 0.7 is high", {1.3, 20, 0.5, 20, 1.0, 0}, 0.7, 1.3},
        {"exactly 0.3 is medium", {1.0, 0, 0.5, 20, 2.0, 20}, 0.3, 0.5},
        {"3 samples, 6 together: none", {1.5, 3, 1.2, 2, 0.9, 1}, 0.8, std::nullopt},
        {"3 samples, 7 together: weighted mean", {1.5, 3, 1.2, 2, 0.9, 2}, 0.8, (4.5 + 2.4 + 1.8) / 7.0},
        {"a damaged ratio gives none", {std::nan(""), 20, 1.0, 0, 1.0, 0}, 0.9, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ratio = c.floor.ratio(c.load);
        ASSERT_EQ(ratio.has_value(), c.ratio.has_value());
        if (ratio) {
            EXPECT_NEAR(*ratio, *c.ratio, 1e-12);
        }
    }
}

TEST(LearnedDurationModel, PruningDropsStaleSingleSamplesAndCapsTheMap)
{
    // A one-sample entry 31 days old goes at the next recording of any key; two samples stay.
    LearnedDurationModel model;
    model.recurring[QStringLiteral("old single")] = Stat{1.2, 1, kNow - 31 * kDay};
    model.recurring[QStringLiteral("old pair")] = Stat{1.2, 2, kNow - 31 * kDay};
    // The recording below passes no concept, yet this map is pruned as well.
    model.concept_[QStringLiteral("old concept")] = Stat{1.2, 1, kNow - 30 * kDay};
    model.record(QStringLiteral("new"), std::nullopt, kNow, 10, 10);
    EXPECT_FALSE(model.recurring.contains(QStringLiteral("old single")));
    EXPECT_TRUE(model.recurring.contains(QStringLiteral("old pair")));
    EXPECT_FALSE(model.concept_.contains(QStringLiteral("old concept"))) << "30 days exactly is stale too";

    // Entry k0 is one minute old and k499 is 500 minutes old, far below 30 days, so only the limit
    // of 500 entries can remove anything.
    const auto fill = [](int count, qint64 samples) {
        std::map<QString, Stat> map;
        for (int i = 0; i < count; ++i)
            map[QStringLiteral("k%1").arg(i)] = Stat{1.0, samples, kNow - (i + 1) * 60.0};
        return map;
    };
    // 501 entries: the oldest one-sample entry goes.
    auto singles = fill(500, 3);
    singles[QStringLiteral("young single")] = Stat{1.0, 1, kNow - 10.0};
    singles[QStringLiteral("older single")] = Stat{1.0, 1, kNow - 20.0};
    // 500 + 2 - 1 = 501, so exactly one entry has to go. The k entries are older than both
    // singles, yet the sample count is looked at before the age.
    singles.erase(QStringLiteral("k0"));
    auto pruned = LearnedDurationModel::prune(singles, kNow);
    EXPECT_EQ(pruned.size(), 500u);
    EXPECT_FALSE(pruned.contains(QStringLiteral("older single")));
    EXPECT_TRUE(pruned.contains(QStringLiteral("young single")));
    // No one-sample entries: the oldest with fewer than five goes before any older well-learned one.
    auto mixed = fill(500, 9);
    // The youngest entry goes, because 3 samples rank below 9 whatever the age.
    mixed[QStringLiteral("few")] = Stat{1.0, 3, kNow};
    pruned = LearnedDurationModel::prune(mixed, kNow);
    EXPECT_EQ(pruned.size(), 500u);
    EXPECT_FALSE(pruned.contains(QStringLiteral("few")));
    EXPECT_TRUE(pruned.contains(QStringLiteral("k499")));
}
