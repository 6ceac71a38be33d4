/*
 * Checks how finished tasks and hand-set loads feed the stored speed profile, and how that profile
 * then changes the minutes and wording of a speed hint. The fixture rebuilds the arch with a
 * keyword classifier, so one completion can teach a load band, a recurring title and a concept.
 * Until a store is opened there is no profile, and hints fall back to the plain estimate. Time
 * comes from the harness clock, which lets the tests compare lastUpdated exactly.
 */
#include "ArchHarness.h"

#include "model/PersonalSpeedProfile.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::ArchHarness;

// A keyword classifier that knows "report", so that completions also teach a concept.
std::shared_ptr<const VectorProjection> reportKeywords()
{
    return std::make_shared<const VectorProjection>(
        QByteArray(R"({"report": {"an_weight": 0.6, "cr_weight": 0.2, "ad_weight": 0.5, "ex_weight": 0.2, "total_load": 0.6,
                       "typical_duration_min": 30, "typical_duration_max": 60, "confidence": 0.8}})"),
        nullptr);
}

class LearningWiring : public ::testing::Test {
protected:
    LearningWiring()
    {
        MirnArch::Services services = h.arch->services();
        services.vectorizer = reportKeywords();
        // The classifier is part of the services handed to the constructor, so changing it means
        // building a new arch; this has to happen before a model context is set, because that
        // setting would stay with the old arch.
        h.arch = std::make_unique<MirnArch>(std::move(services));
    }

    void openFileStore()
    {
        // The path is the same on each call, so a second call reopens the file that the first one
        // wrote. That is what lets a test imitate a restart.
        h.container = platform::ModelContainer::open(MirnSchemaV7::schema(), platform::ModelConfiguration{folder.filePath("default.store")});
        h.arch->setModelContext(&h.container->mainContext());
    }

    static platform::Reminder titled(const char* title)
    {
        platform::Reminder reminder;
        reminder.calendarItemIdentifier = QString::fromLatin1(title);
        reminder.title = QString::fromLatin1(title);
        return reminder;
    }

    // Declared before the harness so that it is destroyed after it: the directory must outlive the
    // container that keeps its file there.
    QTemporaryDir folder;
    ArchHarness h{test::berlin(2026, 3, 10, 10)};
};

TEST_F(LearningWiring, CompletionsTeachTheProfileAndTheHintSurvivesARestart)
{
    openFileStore();
    const auto profile = h.arch->ensurePersonalSpeedProfile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(h.arch->ensurePersonalSpeedProfile(), profile) << "one profile per store";
    EXPECT_EQ(profile->lastUpdated(), h.clock.now());

    // 1800 seconds is the 30-minute estimate; a load of 0.8 puts the samples in the high band.
    auto meta = test::meta(QStringLiteral("weekly"), 1800.0);
    meta->setCognitiveLoad(0.8);
    EXPECT_EQ(h.arch->speedHint(QStringLiteral("Weekly report"), meta.get()), (SpeedHint{30, std::nullopt}));

    // Six finished reports at 45 minutes against 30 estimated.
    for (int i = 0; i < 6; ++i) {
        h.clock.advance(3600.0);
        // The doubled space is deliberate: learning and lookup must reduce "Weekly  report" and
        // "weekly report" to the same key. Each sample has a ratio of 2700 / 1800 = 1.5.
        h.arch->learnDurationFromCompletion(titled("Weekly  report"), *meta, true, 2700.0);
    }
    EXPECT_EQ(profile->bandStats(LoadBand::high).samples, 6);
    EXPECT_EQ(profile->lastUpdated(), h.clock.now());
    // 36 is 30 x 1.2, so after six samples the hint has moved only part of the way towards the
    // observed 45 minutes.
    const SpeedHint learned{36, QStringLiteral("~36 min, runs longer for you")};
    EXPECT_EQ(h.arch->speedHint(QStringLiteral("weekly report"), meta.get()), learned);
    EXPECT_EQ(h.arch->speedHint(QStringLiteral("Quarterly report"), meta.get()),
              (SpeedHint{36, QStringLiteral("~36 min, runs longer for your 'report' tasks")}))
        << "another title learns from the shared keyword";

    // The next launch reads what the store kept.
    h.container->close();
    // 9000 seconds would be five times the estimate, so if this sample were kept after all, the
    // hint and the sample count checked after the restart would differ.
    EXPECT_NO_THROW(h.arch->learnDurationFromCompletion(titled("Weekly report"), *meta, true, 9000.0))
        << "a closed store loses the sample and nothing more";
    // The arch holds a pointer to the old container's context, so it is detached before
    // openFileStore replaces that container.
    h.arch->setModelContext(nullptr);
    h.rebuild();
    openFileStore();
    EXPECT_EQ(h.arch->speedHint(QStringLiteral("Weekly report"), meta.get()), learned);
    EXPECT_EQ(h.arch->ensurePersonalSpeedProfile()->bandStats(LoadBand::high).samples, 6);
    // Asking for the profile after the restart must find the stored row and not insert a second
    // one.
    EXPECT_EQ(h.container->mainContext().fetch<PersonalSpeedProfile>().size(), 1u);
}

TEST_F(LearningWiring, WhatEachCompletionPathLearns)
{
    h.openStore();
    auto meta = test::meta(QStringLiteral("t"), 1800.0);
    meta->setCognitiveLoad(0.1);

    // With the third argument false only the band learns. The ratio is 3600 / 1800 = 2.0, and one
    // sample brings the band to 1.2, a fifth of the way from 1 to 2.
    h.arch->learnDurationFromCompletion(titled("Weekly report"), *meta, false, 3600.0);
    auto profile = h.arch->ensurePersonalSpeedProfile();
    EXPECT_NEAR(profile->bandStats(LoadBand::low).ratio, 1.2, 1e-12);
    EXPECT_EQ(profile->bandStats(LoadBand::low).samples, 1);
    EXPECT_TRUE(profile->recurringKeys().isEmpty()) << "band learning only";

    h.arch->learnDurationFromCompletion(titled("Weekly report"), *meta, true, 0.0);
    EXPECT_EQ(profile->bandStats(LoadBand::low).samples, 1) << "no actual time, nothing learned";
    meta->setEstimatedDuration(0.0);
    h.arch->learnDurationFromCompletion(titled("Weekly report"), *meta, true, 3600.0);
    EXPECT_EQ(profile->bandStats(LoadBand::low).samples, 1) << "no estimate, nothing learned";

    meta->setEstimatedDuration(1800.0);
    // The same sample with the flag true also records the title and its keyword, while the band
    // count rises from 1 to 2.
    h.arch->learnDurationFromCompletion(titled("Weekly report"), *meta, true, 3600.0);
    EXPECT_EQ(profile->recurringKeys(), QStringList{QStringLiteral("weekly report")});
    EXPECT_EQ(profile->conceptKeys(), QStringList{QStringLiteral("report")});
    EXPECT_EQ(profile->bandStats(LoadBand::low).samples, 2);
}

TEST_F(LearningWiring, SpeedHintWithoutLearning)
{
    auto meta = test::meta(QStringLiteral("t"), 1500.0);
    // Without metadata there is no estimate to start from, and the hint still shows at least one
    // minute.
    EXPECT_EQ(h.arch->speedHint(QStringLiteral("Anything"), nullptr), (SpeedHint{1, std::nullopt}));
    EXPECT_EQ(h.arch->speedHint(QStringLiteral("Anything"), meta.get()), (SpeedHint{25, std::nullopt})) << "no store";
    EXPECT_EQ(h.arch->ensurePersonalSpeedProfile(), nullptr);

    h.openStore();
    auto profile = h.arch->ensurePersonalSpeedProfile();
    // The test sets no load, and the medium band's ratio applies: 25 min x 1.5 = 37.5, rounded to
    // 38.
    profile->setMedLoadRatio(1.5);
    profile->setMedLoadSamples(20);
    EXPECT_EQ(h.arch->speedHint(QStringLiteral("Anything"), meta.get()), (SpeedHint{38, std::nullopt}))
        << "a band correction lengthens the minutes but gives no hint";
    // A duration the person chose is shown as it is, without the band correction.
    meta->setDurationUserSet(true);
    EXPECT_EQ(h.arch->speedHint(QStringLiteral("Anything"), meta.get()), (SpeedHint{25, std::nullopt}));
    meta->setDurationUserSet(false);
    meta->setEstimatedDuration(-60.0);
    EXPECT_EQ(h.arch->speedHint(QStringLiteral("Anything"), meta.get()), (SpeedHint{1, std::nullopt}));
}

TEST_F(LearningWiring, APersonSetLoadIsLearnedForTheCleanTitle)
{
    auto meta = test::meta(QStringLiteral("t"), 1800.0);
    // No store is open yet, so there is nothing to learn into, but the task itself must still
    // receive the load. The second argument says whether the load was inferred and is stored
    // inverted as loadWasUserSet.
    h.arch->setTaskLoad(0.9, false, *meta, QStringLiteral("Read chapter 3"));
    EXPECT_EQ(meta->cognitiveLoad(), 0.9);
    EXPECT_EQ(meta->loadWasUserSet(), true);

    h.openStore();
    h.arch->setTaskLoad(0.4, true, *meta, QStringLiteral("Read chapter 3"));
    EXPECT_EQ(meta->loadWasUserSet(), false);
    const auto profile = h.arch->ensurePersonalSpeedProfile();
    EXPECT_TRUE(profile->learnedLoadModel().entries.empty()) << "an inferred load is not learned here";

    h.arch->setTaskLoad(0.9, false, *meta, QStringLiteral("Read chapter 3 for 30 min"));
    const LearnedLoadModel model = profile->learnedLoadModel();
    EXPECT_EQ(model.entries.size(), 1u);
    EXPECT_TRUE(model.entries.contains(QStringLiteral("read chapter 3")));
    // Only "read chapter 3" was learned; the lookup also answers for a title that differs in its
    // number.
    EXPECT_EQ(model.load(QStringLiteral("Read chapter 4")), 0.9);
    EXPECT_EQ(profile->lastUpdated(), h.clock.now());
}

}  // namespace
}  // namespace mirn
