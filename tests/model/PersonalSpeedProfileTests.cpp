/*
 * Tests what a speed profile learns: a duration ratio for each load band, ratios for single keys,
 * loads for task titles, and a bias in urgency corrections. Models are read out of the profile as
 * values, changed, and stored back, while the record functions change the profile directly. The
 * time is passed in, so the tests can tell a stamped date from one left alone. The last test runs
 * these steps once through a store on disk, apart from the urgency bias.
 */
#include "model/MirnSchemaV7.h"
#include "model/PersonalSpeedProfile.h"
#include "platform/ModelContainer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace mirn;
using platform::Date;
using Stat = LearnedDurationModel::KeyStat;

namespace {

// A fixed time in place of the clock, so that dates can be compared exactly.
const Date kPersonalSpeedProfileNow(800000000.0);

// Opening the same path a second time gives access to what an earlier container saved there.
std::shared_ptr<platform::ModelContainer> openFileStore(const QString& path)
{
    return platform::ModelContainer::open(MirnSchemaV7::schema(), platform::ModelConfiguration{path});
}

}  // namespace

TEST(PersonalSpeedProfile, ANewProfileHasNeutralBandsAndAnEmptyModel)
{
    const PersonalSpeedProfile profile;
    for (const LoadBand band : {LoadBand::high, LoadBand::medium, LoadBand::low})
        EXPECT_EQ(profile.bandStats(band), (PersonalSpeedProfile::BandStats{1.0, 0}));
    const LearnedDurationModel model = profile.learnedDurationModel(kPersonalSpeedProfileNow);
    EXPECT_TRUE(model.recurring.empty());
    EXPECT_TRUE(model.concept_.empty());
    // The floor is a copy of the three bands, each as a ratio followed by its sample count.
    EXPECT_EQ(model.floor, (LearnedDurationModel::FloorSnapshot{1.0, 0, 1.0, 0, 1.0, 0}));
    EXPECT_TRUE(profile.learnedLoadJSON().isEmpty());
    EXPECT_TRUE(profile.learnedLoadModel().entries.empty());
    EXPECT_EQ(profile.urgencyBias(), std::nullopt);
}

TEST(PersonalSpeedProfile, BandLearning)
{
    struct Case {
        const char* name;
        double load, estimate, actual;
        LoadBand band;
        double ratio;
        qint64 samples;
    };
    // The last three rows must be ignored. NaN needs its own row because comparisons such as
    // actual <= 0 are false for it, so a test for zero alone would let it through.
    const Case cases[] = {
        {"half again as long", 0.8, 30, 45, LoadBand::high, 1.1, 1},
        {"clamped to 4.0", 0.5, 30, 300, LoadBand::medium, 1.6, 1},
        {"faster than estimated", 0.1, 60, 30, LoadBand::low, 0.9, 1},
        {"no actual", 0.5, 30, 0, LoadBand::medium, 1.0, 0},
        {"no estimate", 0.5, 0, 30, LoadBand::medium, 1.0, 0},
        {"an actual that is no number", 0.5, 30, std::nan(""), LoadBand::medium, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PersonalSpeedProfile profile;
        // A known old date, so that the check below can see whether recordSample stamped the
        // profile.
        profile.setLastUpdated(Date(1.0));
        profile.recordSample(c.load, c.estimate, c.actual, kPersonalSpeedProfileNow);
        EXPECT_NEAR(profile.bandStats(c.band).ratio, c.ratio, 1e-12);
        EXPECT_EQ(profile.bandStats(c.band).samples, c.samples);
        // An accepted sample sets the date to the time passed in; an ignored one must leave
        // Date(1.0).
        EXPECT_EQ(profile.lastUpdated(), c.samples ? kPersonalSpeedProfileNow : Date(1.0));
    }
}

TEST(PersonalSpeedProfile, LearnedDurationListsRoundTrip)
{
    PersonalSpeedProfile profile;
    // Lists of unequal length are read up to the shortest of keys, ratios and samples.
    profile.setRecurringKeys({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // Two ratios for three keys: index 2 has no ratio, so c is dropped although it has a sample
    // count.
    profile.setRecurringRatios({1.1, 1.2});
    profile.setRecurringSamples({3, 4, 5});
    profile.setConceptKeys({QStringLiteral("x"), QStringLiteral("x")});
    profile.setConceptRatios({1.5, 1.7});
    profile.setConceptSamples({6, 7});
    // One date for two entries. The later x, at index 1, wins with 1.7 and 7 and has no stored
    // date of its own.
    profile.setConceptLastUpdated({Date(5.0)});
    const LearnedDurationModel model = profile.learnedDurationModel(kPersonalSpeedProfileNow);
    EXPECT_EQ(model.recurring.size(), 2u);
    EXPECT_EQ(model.recurring.at(QStringLiteral("b")), (Stat{1.2, 4, {}}));
    EXPECT_EQ(model.recurring.at(QStringLiteral("a")).lastUpdated, kPersonalSpeedProfileNow) << "no stored date: the time of building";
    ASSERT_EQ(model.concept_.size(), 1u);
    EXPECT_EQ(model.concept_.at(QStringLiteral("x")), (Stat{1.7, 7, {}})) << "a repeated key keeps the later index";

    LearnedDurationModel stored;
    // Filled out of order on purpose; the lists below must come out sorted by key, with ratios,
    // samples and dates moved along so that each index still describes one key.
    stored.recurring[QStringLiteral("b")] = Stat{1.2, 2, Date(20.0)};
    stored.recurring[QStringLiteral("a")] = Stat{1.1, 1, Date(10.0)};
    stored.recurring[QStringLiteral("\u00e9t\u00e9")] = Stat{1.3, 3, Date(30.0)};
    stored.recurring[QStringLiteral("c")] = Stat{1.4, 4, Date(40.0)};
    profile.setLastUpdated(Date(1.0));
    profile.storeLearnedDurationModel(stored);
    EXPECT_EQ(profile.recurringKeys(), (QStringList{"a", "b", "c", QStringLiteral("\u00e9t\u00e9")}));
    EXPECT_EQ(profile.recurringRatios(), (std::vector<double>{1.1, 1.2, 1.4, 1.3}));
    EXPECT_EQ(profile.recurringSamples(), (std::vector<qint64>{1, 2, 4, 3}));
    EXPECT_EQ(profile.recurringLastUpdated(), (std::vector<Date>{Date(10.0), Date(20.0), Date(40.0), Date(30.0)}));
    // The stored model has no concept entries, so the x entries set earlier must be gone: storing
    // replaces the lists and does not merge.
    EXPECT_TRUE(profile.conceptKeys().isEmpty());
    EXPECT_TRUE(profile.conceptLastUpdated().empty());
    EXPECT_EQ(profile.lastUpdated(), Date(1.0)) << "storing the model alone is no learning";
    EXPECT_EQ(profile.bandStats(LoadBand::high).samples, 0) << "the floor is not written back";
}

TEST(PersonalSpeedProfile, LoadLearning)
{
    PersonalSpeedProfile profile;
    profile.setLearnedLoadJSON(QStringLiteral("this is not json"));
    EXPECT_TRUE(profile.learnedLoadModel().entries.empty());

    profile.recordLoad(QStringLiteral("Read chapter 3"), false, Date(50.0), 0.4, kPersonalSpeedProfileNow);
    LearnedLoadModel model = profile.learnedLoadModel();
    ASSERT_EQ(model.entries.size(), 1u) << "the unreadable text was replaced";
    // The entry is filed under the title in lower case and also carries the title without its
    // number, "read chapter", which lets other chapters find it.
    EXPECT_EQ(model.entries.at(QStringLiteral("read chapter 3")),
              (LearnedLoadModel::Entry{QStringLiteral("read chapter"), 0.4, std::nullopt, Date(50.0)}));
    EXPECT_EQ(profile.lastUpdated(), kPersonalSpeedProfileNow);

    // The doubled space and the lower case must lead to the same key, so this updates the entry
    // instead of adding one.
    profile.recordLoad(QStringLiteral("read  chapter 3"), true, Date(60.0), 0.9, kPersonalSpeedProfileNow + 1.0);
    model = profile.learnedLoadModel();
    EXPECT_EQ(model.entries.at(QStringLiteral("read chapter 3")),
              (LearnedLoadModel::Entry{QStringLiteral("read chapter"), 0.4, 0.9, Date(60.0)}))
        << "a person-set load keeps the inferred one beside it";
    // Chapter 8 was never recorded. It matches through "read chapter", and the load set by a
    // person, 0.9, is preferred to the inferred 0.4.
    EXPECT_EQ(model.load(QStringLiteral("Read chapter 8")), 0.9);

    const QString before = profile.learnedLoadJSON();
    profile.recordLoad(QStringLiteral("   "), true, Date(70.0), 0.2, kPersonalSpeedProfileNow + 2.0);
    EXPECT_EQ(profile.learnedLoadJSON(), before);
    EXPECT_EQ(profile.lastUpdated(), kPersonalSpeedProfileNow + 2.0) << "an empty title still stores the model";

    // A load that cannot be encoded leaves the stored text and the date alone.
    profile.recordLoad(QStringLiteral("Odd"), true, Date(80.0), std::nan(""), kPersonalSpeedProfileNow + 3.0);
    // NaN has no form in JSON, so the whole update is given up and the text from before still
    // stands.
    EXPECT_EQ(profile.learnedLoadJSON(), before);
    EXPECT_EQ(profile.lastUpdated(), kPersonalSpeedProfileNow + 2.0);
}

TEST(PersonalSpeedProfile, UrgencyBias)
{
    PersonalSpeedProfile profile;
    // Nine predictions are too few for a bias, even though each has a correction.
    profile.setUrgencyCorrectionsPredicted(std::vector<double>(9, 0.5));
    profile.setUrgencyCorrectionsCorrected(std::vector<double>(9, 0.6));
    EXPECT_EQ(profile.urgencyBias(), std::nullopt);
    profile.setUrgencyCorrectionsPredicted({0.4, 0.6, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    profile.setUrgencyCorrectionsCorrected({0.6, 0.6, 0.6});
    ASSERT_TRUE(profile.urgencyBias());
    // Ten predictions are enough, and only the pairs both lists have are averaged: (0.2 + 0.0 +
    // 0.1) / 3 = 0.1.
    EXPECT_NEAR(*profile.urgencyBias(), 0.1, 1e-12);
    profile.setUrgencyCorrectionsCorrected({});
    EXPECT_EQ(profile.urgencyBias(), std::nullopt) << "nothing to average";
}

TEST(PersonalSpeedProfile, LearnedValuesSurviveReopeningTheStore)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    {
        auto container = openFileStore(path);
        auto profile = std::make_shared<PersonalSpeedProfile>();
        // Inserted before anything is learned, so the save has to pick up changes made to a record
        // the context already holds.
        container->mainContext().insert(profile);
        profile->recordSample(0.8, 30, 45, kPersonalSpeedProfileNow);
        LearnedDurationModel model = profile->learnedDurationModel(kPersonalSpeedProfileNow);
        // This changes only the local copy; without the store call that follows, the two keys
        // would not reach the profile. 60 / 30 = 2.0 gives a ratio of 1.0 + 0.2 * 1.0 = 1.2 for
        // both.
        model.record(QStringLiteral("weekly report"), QStringLiteral("report"), kPersonalSpeedProfileNow, 30, 60);
        profile->storeLearnedDurationModel(model);
        profile->recordLoad(QStringLiteral("Read chapter 3"), true, kPersonalSpeedProfileNow, 0.75, kPersonalSpeedProfileNow);
        container->mainContext().save();
        container->close();
    }
    auto container = openFileStore(path);
    const auto profiles = container->mainContext().fetch<PersonalSpeedProfile>();
    ASSERT_EQ(profiles.size(), 1u);
    const auto& profile = profiles.front();
    EXPECT_NEAR(profile->bandStats(LoadBand::high).ratio, 1.1, 1e-12);
    EXPECT_EQ(profile->bandStats(LoadBand::high).samples, 1);
    // Read at a later time than the one recorded. A missing date would be filled with this later
    // time, so finding the earlier one proves that the dates were stored.
    const LearnedDurationModel model = profile->learnedDurationModel(kPersonalSpeedProfileNow + 100.0);
    for (const Stat& stat : {model.recurring.at(QStringLiteral("weekly report")), model.concept_.at(QStringLiteral("report"))}) {
        EXPECT_NEAR(stat.ratio, 1.2, 1e-12);
        EXPECT_EQ(stat.samples, 1);
        EXPECT_EQ(stat.lastUpdated, kPersonalSpeedProfileNow);
    }
    // Chapter 4 was not recorded either, so the match through "read chapter" must also work on a
    // model read back from the store.
    EXPECT_EQ(profile->learnedLoadModel().load(QStringLiteral("Read chapter 4")), 0.75);
    EXPECT_EQ(profile->lastUpdated(), kPersonalSpeedProfileNow);
}
