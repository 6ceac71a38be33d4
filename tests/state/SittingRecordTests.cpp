/*
 * Exercises SittingRecord in the store and the trim that caps how many are kept. The fixture opens
 * an in-memory container for the trim test, where `add` inserts records without saving; the
 * round-trip test opens its own container on a temporary file, since only closing and reopening
 * shows what was written.
 */
#include "focus/SittingTrim.h"
#include "model/MirnSchemaV7.h"
#include "model/SittingRecord.h"
#include "platform/ModelContainer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;

class SittingRecordTest : public ::testing::Test {
protected:
    // Opened in memory, so every test starts with an empty store and leaves no file behind.
    SittingRecordTest()
    {
        platform::ModelConfiguration configuration;
        configuration.isStoredInMemoryOnly = true;
        container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
    }

    platform::ModelContext& context() { return container->mainContext(); }
    void add(const QString& taskID, double startedAt)
    {
        auto sitting = std::make_shared<SittingRecord>();
        sitting->setTaskID(taskID);
        sitting->setStartedAt(Date(startedAt));
        context().insert(sitting);
    }

    std::shared_ptr<platform::ModelContainer> container;
};

TEST_F(SittingRecordTest, SecondsKeepTheirFractionsThroughTheStoreFile)
{
    QTemporaryDir folder;
    platform::ModelConfiguration configuration;
    // The folder is removed when the test ends. Both opens use this same configuration, so the
    // second one reads the first one's file.
    configuration.filePath = folder.filePath(QStringLiteral("default.store"));
    {
        // The inner scope lets go of this container before the file is opened again, so the values
        // below come from disk. The fractions are exact in binary, which allows comparing with
        // EXPECT_EQ.
        auto onDisk = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
        auto sitting = std::make_shared<SittingRecord>();
        sitting->setPlannedSeconds(1800.25);
        sitting->setWallSeconds(1790.5);
        sitting->setActiveSeconds(1612.75);
        sitting->setOutcomeRaw(QStringLiteral("stoppedEarly"));
        onDisk->mainContext().insert(sitting);
        onDisk->mainContext().save();
    }
    auto reopened = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
    const auto fetched = reopened->mainContext().fetch<SittingRecord>();
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0]->plannedSeconds(), 1800.25);
    EXPECT_EQ(fetched[0]->wallSeconds(), 1790.5);
    EXPECT_EQ(fetched[0]->activeSeconds(), 1612.75);
    EXPECT_EQ(fetched[0]->outcomeRaw(), QStringLiteral("stoppedEarly"));

    // A record made without values reads the defaults.
    const SittingRecord fresh;
    EXPECT_EQ(fresh.cognitiveLoad(), 0.5);
    EXPECT_EQ(fresh.chainIndex(), 0);
    EXPECT_EQ(fresh.chainCount(), 1);
    EXPECT_EQ(fresh.plannedSeconds(), 0.0);
    EXPECT_TRUE(fresh.provenanceRaw().isEmpty() && fresh.outcomeRaw().isEmpty() && fresh.blockID().isEmpty());
}

TEST_F(SittingRecordTest, TheLaunchTrimKeepsTheThousandLatestStarts)
{
    // Two records share the start at the cut: the one fetched first goes.
    add(QStringLiteral("oldest"), 0);
    add(QStringLiteral("cut-first"), 10);
    add(QStringLiteral("cut-second"), 10);
    add(QStringLiteral("older"), 5);
    // 999 records on top of the four above make 1003, three over the cap of 1000. The starts 0 and
    // 5 go, and one of the two at 10.
    for (int index = 0; index < 999; ++index)
        add(QStringLiteral("kept"), 100 + index);
    context().save();

    EXPECT_EQ(trimSittingRecords(context(), kSittingRecordsKept), 3);
    std::vector<QString> survivors;
    for (const auto& sitting : context().fetch<SittingRecord>()) {
        if (sitting->taskID() != QStringLiteral("kept"))
            survivors.push_back(sitting->taskID());
    }
    EXPECT_EQ(survivors, std::vector<QString>{QStringLiteral("cut-second")});

    // At the cap nothing is deleted and nothing is saved.
    add(QStringLiteral("unsaved"), 50);
    // One added and one removed leave exactly 1000, with both changes still unsaved. The trim has
    // to return 0 without saving, so hasChanges stays true.
    context().remove(context().fetch<SittingRecord>().front());
    EXPECT_EQ(trimSittingRecords(context(), kSittingRecordsKept), 0);
    EXPECT_TRUE(context().hasChanges());

    // Keeping none deletes every record.
    EXPECT_EQ(trimSittingRecords(context(), 0), static_cast<int>(kSittingRecordsKept));
    EXPECT_TRUE(context().fetch<SittingRecord>().empty());
}

}  // namespace
}  // namespace mirn
