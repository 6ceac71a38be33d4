// A data folder on a disk that refuses to sync (fsync fails with EIO) and cannot back SQLite's mapped
// WAL index: the launch's check and the store's open meet it with errors, never with a crash.
#include "StoreFiles.h"

#include "app/StoreBackup.h"
#include "model/MirnSchemaV7.h"
#include "model/WeeklyGoal.h"
#include "platform/ModelContainer.h"
#include "platform/StoreError.h"
#include "support/UnsyncedDisk.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace mirn {
namespace {

std::shared_ptr<platform::ModelContainer> openLaunchStore(const QString& path)
{
    platform::ModelConfiguration configuration{path};
    configuration.holdsRefusedChanges = true;
    return platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
}

void addGoal(platform::ModelContext& context, const QString& title)
{
    context.insert(std::make_shared<WeeklyGoal>(title, QStringLiteral("hours"), 5.0, platform::Date(0), std::nullopt,
                                                std::nullopt, platform::Date(0)));
}

TEST(UnsyncedDiskLaunch, TheQuickCheckAndTheOpenReadTheStoreWithoutItsMappedIndexAndAWriteFailsAsAnError)
{
    test::UnsyncedDisk::install();
    test::StoreFolder folder;
    const QString path = folder.path(QStringLiteral("default.store"));
    {
        // One clean launch before the disk goes bad.
        auto store = openLaunchStore(path);
        addGoal(store->mainContext(), QStringLiteral("Before"));
        store->mainContext().save();
    }
    QFile::remove(path + QStringLiteral("-shm"));

    const test::UnsyncedDisk unsynced;
    const StoreBackup::QuickCheckReport check = StoreBackup::quickCheck(path);
    EXPECT_EQ(check.verdict, StoreBackup::QuickCheck::clean) << check.detail.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm"))) << "the check left an index beside the store";

    std::shared_ptr<platform::ModelContainer> store;
    try {
        store = openLaunchStore(path);
    } catch (const platform::StoreError& error) {
        // An open that must write may fail: as an error, which the launch tells as its alert.
        SUCCEED() << error.description().toStdString();
    }
    if (store) {
        EXPECT_EQ(store->mainContext().fetch<WeeklyGoal>().size(), 1u);
        addGoal(store->mainContext(), QStringLiteral("After"));
        EXPECT_THROW(store->mainContext().save(), platform::StoreError) << "a save the disk never synced passed";
    }
    EXPECT_EQ(test::UnsyncedDisk::indexMappings(), 0);
}

}  // namespace
}  // namespace mirn
