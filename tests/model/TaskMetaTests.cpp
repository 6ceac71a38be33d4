/*
 * Checks TaskMeta as a record by itself and as a row in a store. The first tests work on plain
 * objects: creation values, the daily effort cap, remaining extra sessions and learning from
 * completions. The others open a container through openStore(), save, and look at what comes back,
 * often from a second container on the same file so that the answer comes from disk. Where a test
 * needs a file in a state the model would not write, runSql() changes it directly through SQLite.
 * The last tests cover TaskMeta::ensure(), which finds or creates the record for a reminder.
 */
#include "model/MirnSchemaV7.h"
#include "model/TaskMeta.h"
#include "platform/Logger.h"
#include "platform/ModelContainer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <sqlite3.h>

namespace mirn {
namespace {

using platform::Date;
using platform::ModelConfiguration;
using platform::ModelContainer;

// Without a path the store lives in memory and ends with its container; with one it is a file that
// a later call can open again.
std::shared_ptr<ModelContainer> openStore(const QString& path = {})
{
    ModelConfiguration configuration{path};
    configuration.isStoredInMemoryOnly = path.isEmpty();
    return ModelContainer::open(MirnSchemaV7::schema(), configuration);
}

void runSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // A fatal assertion returns from this helper only, so the calling test goes on after a failed
    // open. It also requires the helper to return void.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

TEST(TaskMetaTests, ANewRecordHoldsItsCreationValues)
{
    const TaskMeta meta(QStringLiteral("rem-1"), 1800.0, false, QString());
    EXPECT_EQ(meta.reminderID(), QStringLiteral("rem-1"));
    EXPECT_EQ(meta.estimatedDuration(), 1800.0);
    EXPECT_FALSE(meta.isLocked());
    EXPECT_TRUE(meta.notes().isEmpty());
    EXPECT_EQ(meta.learningBias(), 1.0);
    EXPECT_EQ(meta.urgencyMultiplier(), 1.0);
    EXPECT_FALSE(meta.durationUserSet());
    EXPECT_EQ(meta.tagSourceRaw(), QStringLiteral("ai"));
    EXPECT_EQ(meta.draftStateRaw(), QStringLiteral("queued"));
    for (qint64 counter : {meta.portionCompletedSessions(), meta.extraSessionsAlreadyPlaced(), meta.deferralCount(),
                           meta.userCorrectionCount()})
        EXPECT_EQ(counter, 0);
    for (double seconds : {meta.portionCompletedSeconds(), meta.loggedSeconds(), meta.loggedSecondsSeen()})
        EXPECT_EQ(seconds, 0.0);
    EXPECT_TRUE(meta.completionHistory().empty());
    EXPECT_TRUE(meta.associatedAppBundleIDs().isEmpty());

    // Every optional field starts absent.
    const auto& entity = TaskMeta::entityDescription();
    for (const auto& property : entity.properties()) {
        // These two optional fields are the exceptions: they start as "ai" and "queued", as
        // checked above.
        if (property.isOptional && property.name != QLatin1String("tagSourceRaw")
            && property.name != QLatin1String("draftStateRaw")) {
            EXPECT_TRUE(std::holds_alternative<std::monostate>(meta.storedValue(property.index)))
                << property.name.toStdString();
        }
    }
    // With neither a cap day nor seconds stored, the answer is no cap rather than a cap of 0.
    EXPECT_FALSE(meta.effortCapSeconds(Date(0), test::calendarIn("UTC")).has_value());
}

TEST(TaskMetaTests, EffortCapAppliesOnItsOwnDayInTheCalendarsZone)
{
    const auto calendar = test::calendarIn("America/New_York");
    TaskMeta meta(QStringLiteral("r"), 1800.0, false, QString());
    meta.setTodayEffortCapDay(test::dateIn("America/New_York", 2025, 3, 10, 9, 0));
    meta.setTodayEffortCapSeconds(3600.0);
    // The cap was set at 9:00 but holds to the end of that local day: 23:59 still has it, and 0:00
    // on the 11th, one minute later, does not.
    EXPECT_EQ(meta.effortCapSeconds(test::dateIn("America/New_York", 2025, 3, 10, 23, 59), calendar), 3600.0);
    EXPECT_FALSE(meta.effortCapSeconds(test::dateIn("America/New_York", 2025, 3, 11, 0, 0), calendar).has_value());
    // The same instants fall on other days in another zone.
    EXPECT_FALSE(meta.effortCapSeconds(test::dateIn("America/New_York", 2025, 3, 10, 23, 59),
                                       test::calendarIn("Europe/Berlin")).has_value());
    // The cap day stays set, so this shows that a matching day without seconds gives no cap.
    meta.setTodayEffortCapSeconds(std::nullopt);
    EXPECT_FALSE(meta.effortCapSeconds(test::dateIn("America/New_York", 2025, 3, 10, 12, 0), calendar).has_value());
}

TEST(TaskMetaTests, ExtraSessionsRemainingNeverGoesBelowZero)
{
    struct Case {
        std::optional<qint64> granted;
        qint64 placed;
        qint64 expected;
    };
    // No grant counts as 0. With 2 granted and 5 placed the difference is -3, which is answered as
    // 0.
    for (const Case& c : {Case{std::nullopt, 0, 0}, Case{2, 0, 2}, Case{2, 5, 0}, Case{3, 1, 2}}) {
        TaskMeta meta(QStringLiteral("r"), 1800.0, false, QString());
        meta.setUserGrantedExtraSessions(c.granted);
        meta.setExtraSessionsAlreadyPlaced(c.placed);
        EXPECT_EQ(meta.extraSessionsRemaining(), c.expected);
    }
}

TEST(TaskMetaTests, CompletionLearningSmoothsAndBoundsTheBias)
{
    struct Case {
        double estimate;
        double bias;
        double actual;
        double expectedBias;
        std::vector<double> expectedHistory;
    };
    // The expected biases fit 0.7 * old bias + 0.3 * actual / estimate, held between 0.5 and 3.0.
    // The first case gives 0.7 * 1.0 + 0.3 * 3600 / 1800 = 1.3. An estimate of 0 leaves no ratio
    // to take, so both bias and history stay as they were.
    const std::vector<Case> cases = {
        {1800, 1.0, 3600, 1.3, {3600}},
        {1800, 1.0, 18000, 3.0, {18000}},  // 3.7 lowered
        {1800, 0.6, 0, 0.5, {0}},          // 0.42 raised
        {0, 0.8, 3600, 0.8, {}},           // no estimate: nothing learned
    };
    for (const Case& c : cases) {
        TaskMeta meta(QStringLiteral("r"), c.estimate, false, QString());
        meta.setLearningBias(c.bias);
        meta.recordCompletionLearning(c.actual);
        // The bias comes out of floating-point arithmetic, so it is compared with a small
        // tolerance; the history holds the actual durations as given and is compared exactly.
        EXPECT_DOUBLE_EQ(meta.learningBias(), c.expectedBias);
        EXPECT_EQ(meta.completionHistory(), c.expectedHistory);
    }
    TaskMeta meta(QStringLiteral("r"), 60.0, false, QString());
    for (double actual : {10.0, 20.0, 30.0, 40.0, 50.0, 60.0})
        meta.recordCompletionLearning(actual);
    // Six completions went in and five remain: the oldest, 10, is dropped and the rest keep their
    // order, oldest first.
    EXPECT_EQ(meta.completionHistory(), (std::vector<double>{20, 30, 40, 50, 60}));
}

TEST(TaskMetaTests, EveryFieldSurvivesTheStoreAndTheVectorKeepsItsCodingKeys)
{
    // The folder is removed when this object is destroyed. It is declared before the containers,
    // so they are gone by then.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    std::vector<platform::ModelValue> written;
    {
        // The inner block ends the first container before the file is opened again, so the later
        // fetch cannot be answered from the object written here.
        auto container = openStore(path);
        auto meta = std::make_shared<TaskMeta>(QStringLiteral("rem-9"), 2700.0, true, QStringLiteral("note"));
        meta->setLastActualDuration(2000.5);
        meta->setCompletionHistory({1.5, 2.0});
        meta->setCognitiveVector(TaskVector(0.1, 0.2, 0.3, 0.7));
        meta->setUserCategory(TaskCategory::quickAdmin);
        meta->setEstimatedDurationMin(20);
        meta->setEstimatedDurationMax(40);
        meta->setTrustPillarIDs(QStringList{QStringLiteral("p1")});
        meta->setNeedsReview(true);
        meta->setReminderMissingSince(Date(1234.25));
        meta->setTaskCategoryRaw(QStringLiteral("Quick Admin"));
        meta->setLoadWasUserSet(false);
        meta->setPortionCompletedSeconds(90.5);
        meta->setDeferralCount(3);
        meta->setEnergyTag(CognitiveMode::creative);
        meta->setChronotypeSlot(ChronotypeSlot::windDown);
        meta->setAssociatedAppBundleIDs({QStringLiteral("org.example.editor")});
        meta->setShadowEventID(QStringLiteral("event-1"));
        container->mainContext().insert(meta);
        container->mainContext().save();
        // The snapshot takes every property, including those not set above, in the order
        // entityDescription() lists them. The comparison further down looks values up by
        // property.index, so an index has to equal the position in that list.
        written = std::vector<platform::ModelValue>();
        for (const auto& property : TaskMeta::entityDescription().properties())
            written.push_back(meta->storedValue(property.index));
    }
    // The column is read through SQLite itself because the model would hand back a decoded
    // TaskVector and hide the key names in the stored text.
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT cognitiveVector FROM TaskMeta", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The text belongs to the statement and is gone once that is finalized, so it is copied into a
    // QString first.
    const QString vectorText = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // Only the fourth component is 0.7, so this ties that position to its key. These names are
    // part of the stored format: renaming one would leave existing files with a key the decoder no
    // longer looks for.
    EXPECT_TRUE(vectorText.contains(QStringLiteral("\"interpersonal\":0.7")));
    EXPECT_TRUE(vectorText.contains(QStringLiteral("\"logistics\"")));
    // Searched without quotes, so a longer key containing the word would fail as well.
    EXPECT_FALSE(vectorText.contains(QStringLiteral("execution")));

    auto container = openStore(path);
    const auto found = container->mainContext().fetch<TaskMeta>({TaskMeta::Keys::reminderID == QStringLiteral("rem-9")});
    ASSERT_EQ(found.size(), 1u);
    for (const auto& property : TaskMeta::entityDescription().properties())
        EXPECT_EQ(found[0]->storedValue(property.index), written[static_cast<std::size_t>(property.index)])
            << property.name.toStdString();
    // The loop above compares stored values; these two lines also go through the typed accessors
    // after the reload.
    EXPECT_EQ(found[0]->cognitiveVector(), TaskVector(0.1, 0.2, 0.3, 0.7));
    EXPECT_EQ(found[0]->userCategory(), TaskCategory::quickAdmin);
}

TEST(TaskMetaTests, AStoreThatNamesTheVectorTaskVectorReadsItAsCognitiveVector)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    {
        auto container = openStore(path);
        auto meta = std::make_shared<TaskMeta>(QStringLiteral("old"), 1800.0, false, QString());
        meta->setCognitiveVector(TaskVector(0.5, 0, 0.25, 0));
        container->mainContext().insert(meta);
        container->mainContext().save();
    }
    // This turns the saved file into one with the other column name. The first container is closed
    // by now, so no open container has the table in use.
    runSql(path, "ALTER TABLE TaskMeta RENAME COLUMN cognitiveVector TO taskVector");
    auto container = openStore(path);
    const auto found = container->mainContext().fetch<TaskMeta>();
    ASSERT_EQ(found.size(), 1u);
    // Without the mapping between the two names the vector would come back absent, although its
    // data is still in the file.
    EXPECT_EQ(found[0]->cognitiveVector(), TaskVector(0.5, 0, 0.25, 0));
}

TEST(TaskMetaTests, ASecondRecordForAReminderLeavesOne)
{
    auto container = openStore();
    auto& context = container->mainContext();
    context.insert(std::make_shared<TaskMeta>(QStringLiteral("r1"), 1800.0, false, QString()));
    // The first record is saved on its own, so the second insert meets a row already in the store
    // and not just another pending object.
    context.save();
    context.insert(std::make_shared<TaskMeta>(QStringLiteral("r1"), 900.0, false, QString()));
    context.save();
    // Only the count is checked; which of the two durations remains is left open here.
    EXPECT_EQ(context.fetch<TaskMeta>().size(), 1u);
}

TEST(TaskMetaTests, EnsureCreatesOnceAndRefreshesTitleAndList)
{
    auto container = openStore();
    auto& context = container->mainContext();
    auto made = TaskMeta::ensure(context, QStringLiteral("r1"), QStringLiteral("Write report"), QStringLiteral("list-a"));
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(context.hasChanges());  // saved
    EXPECT_EQ(made->estimatedDuration(), 1800.0);
    // A bias other than the starting 1.0 shows below whether the second call kept the record or
    // made a new one.
    made->setLearningBias(2.0);
    context.save();

    auto again = TaskMeta::ensure(context, QStringLiteral("r1"), QStringLiteral("Write the report"), std::nullopt);
    // Pointer equality: the same context hands back the same live object, not a second one with
    // equal values.
    EXPECT_EQ(again, made);
    EXPECT_EQ(again->learningBias(), 2.0);
    EXPECT_EQ(again->cachedTitle(), QStringLiteral("Write the report"));
    // The list is overwritten even by an absent value, so passing std::nullopt clears "list-a"
    // instead of keeping it.
    EXPECT_FALSE(again->sourceListID().has_value());
    EXPECT_EQ(context.fetch<TaskMeta>().size(), 1u);
}

TEST(TaskMetaTests, AFailedFetchMakesNoRecordThatCouldOverwriteTheLearning)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    {
        // Closing this container matters: the next one has not read the record yet, so ensure()
        // has to go to the table for it.
        auto container = openStore(path);
        auto stored = std::make_shared<TaskMeta>(QStringLiteral("r1"), 2400.0, false, QStringLiteral("keep me"));
        stored->setLearningBias(2.5);
        stored->setCompletionHistory({3000, 3600});
        container->mainContext().insert(stored);
        container->mainContext().save();
    }
    auto container = openStore(path);
    auto& context = container->mainContext();
    // Another hand takes the table away for a moment: the fetch of a record not read yet fails.
    runSql(path, "ALTER TABLE TaskMeta RENAME TO TaskMetaAway");
    platform::LogCapture log;
    // A failed fetch must not be taken for "no such record". A reminder has a single record in the
    // store, so a new one with bias 1.0 and no history could take the place of the stored 2.5 and
    // its two completions.
    EXPECT_EQ(TaskMeta::ensure(context, QStringLiteral("r1"), QStringLiteral("Title"), std::nullopt), nullptr);
    // Returning null is not enough by itself: a record left pending in the context would reach the
    // store with the save further down.
    EXPECT_FALSE(context.hasChanges());
    EXPECT_FALSE(log.messages(QStringLiteral("Tasks")).empty());

    runSql(path, "ALTER TABLE TaskMetaAway RENAME TO TaskMeta");
    // With the table back, this save would write out whatever the failed call had left behind; the
    // checks below show that the stored record is untouched.
    context.save();
    auto meta = TaskMeta::ensure(context, QStringLiteral("r1"), QStringLiteral("Title"), std::nullopt);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->learningBias(), 2.5);
    EXPECT_EQ(meta->estimatedDuration(), 2400.0);
    EXPECT_EQ(meta->completionHistory(), (std::vector<double>{3000, 3600}));
    EXPECT_EQ(meta->notes(), QStringLiteral("keep me"));
}

}  // namespace
}  // namespace mirn
