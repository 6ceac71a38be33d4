/*
 * Pins the version 7 schema from two sides: what the entity descriptions declare, and how records
 * behave because of it. The first tests compare the entity list, property names, defaults, unique
 * keys and delete rules with tables written out by hand, so a change to a model has to be repeated
 * here on purpose. The later ones insert records into in-memory stores to see unique keys take
 * effect, and build records outside a store to read their initial values. The tables go by
 * declaration order, so moving a property or an entity fails as surely as removing one.
 */
#include "model/ActivityLog.h"
#include "model/ChronotypeProfile.h"
#include "model/CognitiveBudget.h"
#include "model/DailyFocusSummary.h"
#include "model/FocusSession.h"
#include "model/FocusTask.h"
#include "model/IntentBlock.h"
#include "model/MirnBlock.h"
#include "model/MirnSchedule.h"
#include "model/MirnSchemaV7.h"
#include "model/PersonalSpeedProfile.h"
#include "model/SittingRecord.h"
#include "model/TaskMeta.h"
#include "model/TimeBlock.h"
#include "model/UserEnergyProfile.h"
#include "model/UserList.h"
#include "model/WeeklyGoal.h"
#include "platform/ModelContainer.h"

#include <gtest/gtest.h>

#include <functional>

namespace mirn {
namespace {

using platform::Date;

// Keeps the declaration order of the properties, so callers can compare the result with an ordered
// list. The filter is a plain function pointer: the lambdas passed in convert to it only because
// they capture nothing.
QStringList names(const platform::EntityDescription& entity, bool (*which)(const platform::PropertyDescription&))
{
    QStringList result;
    for (const auto& property : entity.properties()) {
        if (which(property))
            result.append(property.name);
    }
    return result;
}

// Callers count rows, so they need a store that starts empty. The unique-key test shows why: its
// loop stores a CognitiveBudget, and its last check expects exactly two budgets in a container
// opened later. A store shared between calls would give three.
std::shared_ptr<platform::ModelContainer> inMemoryStore()
{
    platform::ModelConfiguration configuration;
    // With this flag set no path is needed, so the tests here leave no file behind.
    configuration.isStoredInMemoryOnly = true;
    return platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
}

TEST(MirnSchemaV7Tests, VersionAndTheSixteenModelsInOrder)
{
    // Held by reference for the whole test, because the loop below walks pointers to entities that
    // belong to the schema.
    const auto& schema = MirnSchemaV7::schema();
    EXPECT_EQ(schema.versionIdentifier(), QStringLiteral("7.0.0"));
    QStringList order;
    for (const auto* entity : schema.entities())
        order.append(entity->name());
    // One ordered comparison catches an added, a missing and a moved model alike. A new model
    // therefore needs its name here as well as a row in the tables of the tests below.
    EXPECT_EQ(order, QStringList({"FocusTask", "UserEnergyProfile", "TimeBlock", "ActivityLog", "ChronotypeProfile",
                                  "CognitiveBudget", "MirnSchedule", "MirnBlock", "FocusSession", "TaskMeta",
                                  "DailyFocusSummary", "UserList", "WeeklyGoal", "PersonalSpeedProfile", "IntentBlock",
                                  "SittingRecord"}));
}

TEST(MirnSchemaV7Tests, EntitiesDeclareTheirAttributesInOrderWithTheirDefaultsAndKeys)
{
    // One row for each model. The lists after the first are subsets of it and keep its order,
    // because names() walks the properties once from front to back.
    struct Case {
        // A reference, so entityDescription() has to return an object that outlives the table; a
        // temporary would dangle by the time the loop runs.
        const platform::EntityDescription& entity;
        QStringList properties;
        // Holds only properties that declare a default in the schema. An optional that merely
        // starts out absent is not listed: deadline of FocusTask is such a case, while tags is
        // listed.
        QStringList withDefaults;
        // An empty list means that the store accepts several rows with the same id. Being called
        // id does not make a property unique: FocusTask has an id and no unique key, while
        // TaskMeta is keyed by reminderID and DailyFocusSummary by date.
        QStringList unique;
    };
    // The rows follow the order of the schema's entity list, which makes a forgotten model easy to
    // spot. In each row the entity comes first, then its properties, those with defaults, and the
    // unique ones.
    const std::vector<Case> cases = {
        {FocusTask::entityDescription(),
         {"id", "title", "estimatedDuration", "priority", "deadline", "status", "tags", "url", "isFlagged", "listColor",
          "complexityScore", "energeticRequirement", "notes", "timeBlocks", "externalId"},
         {"tags", "isFlagged", "listColor", "notes", "timeBlocks"},
         {}},
        {UserEnergyProfile::entityDescription(), {"id", "date", "energyLevel", "source"}, {}, {}},
        {TimeBlock::entityDescription(), {"id", "startTime", "endTime", "type", "task", "isLocked"}, {}, {}},
        {ActivityLog::entityDescription(),
         {"id", "timestamp", "appName", "windowTitle", "rawTitle", "displayTitle", "url", "category", "duration"},
         {"id", "timestamp"},
         {}},
        {ChronotypeProfile::entityDescription(),
         {"id", "archetypeRaw", "wakeTime", "sleepTime", "primaryPeakStartHour", "primaryPeakEndHour"},
         {},
         {"id"}},
        {CognitiveBudget::entityDescription(),
         {"id", "date", "dailyCapacityUnits", "consumedUnits", "isDepleted", "warningThresholdPercent",
          "hardCapOveragePercent", "analyticalCUsConsumed", "creativeCUsConsumed", "adminCUsConsumed",
          "executionCUsConsumed", "restoredCUs"},
         {},
         {"id"}},
        {MirnSchedule::entityDescription(),
         {"id", "date", "isSealed", "sealedAt", "generationTimestamp", "scheduledBlocks"},
         {"scheduledBlocks"},
         {"id"}},
        {MirnBlock::entityDescription(),
         {"id", "taskTitle", "startTime", "endTime", "duration", "energyTagRaw", "cognitiveCost", "shadowEventID",
          "trustPillars", "cognitiveModeRaw", "cognitiveCostCU", "flowChainID", "isRecoveryBuffer", "isMeetingPrep",
          "isMeetingNotes", "isBreathingRoom", "isActiveRecovery", "isBreak", "schedule"},
         {"isActiveRecovery", "isBreak"},
         {"id"}},
        {FocusSession::entityDescription(),
         {"id", "taskTitle", "startTime", "endTime", "durationSeconds", "averageFocusSignal", "interruptionsCount",
          "completedSuccessfully"},
         {},
         {"id"}},
        {TaskMeta::entityDescription(),
         {"reminderID", "estimatedDuration", "lastActualDuration", "completionHistory", "learningBias", "isLocked", "notes",
          "urgencyMultiplier", "cognitiveVector", "userCategory", "totalCognitiveLoad", "estimatedDurationMin",
          "estimatedDurationMax", "personalSpeedRatio", "trustPillarIDs", "needsReview", "isRestorative", "urgencyScore",
          "stakesLevel", "pressureScore", "durationSource", "durationUserSet", "vectorConfidence", "cachedTitle",
          "reminderMissingSince", "sourceListID", "cognitiveLoad", "taskCategoryRaw", "loadConfidence",
          "classificationSource", "loadWasUserSet", "noveltyWasUserSet", "timeSemanticRaw", "timeSemanticUserRaw",
          "listId", "noveltyFlag", "portionTotalDuration", "portionCompletedSessions", "portionCompletedSeconds",
          "loggedSeconds", "loggedSecondsSeen", "userGrantedExtraSessions", "extraSessionsAlreadyPlaced", "pinnedTime",
          "lockedStartTime", "pinnedDay", "todayEffortCapDay", "todayEffortCapSeconds", "intention", "deferralCount",
          "lastCarriedForwardDayKey", "energyTag", "tagSourceRaw", "userCorrectionCount", "draftStateRaw",
          "chronotypeSlot", "associatedAppBundleIDs", "shadowEventID", "lockedDuration"},
         {"urgencyMultiplier", "durationUserSet", "portionCompletedSessions", "portionCompletedSeconds", "loggedSeconds",
          "loggedSecondsSeen", "extraSessionsAlreadyPlaced", "deferralCount", "userCorrectionCount",
          "associatedAppBundleIDs"},
         {"reminderID"}},
        {DailyFocusSummary::entityDescription(),
         {"date", "averageFocusScore", "minutesInDeepFocus", "minutesOffTask", "totalReadings"},
         {},
         {"date"}},
        {UserList::entityDescription(),
         {"id", "name", "colorHex", "sortOrder", "isInbox", "isArchived", "createdDate"},
         {"sortOrder", "isInbox", "isArchived", "createdDate"},
         {"id"}},
        {WeeklyGoal::entityDescription(),
         {"id", "weekStartDate", "title", "targetValue", "currentValue", "goalTypeRaw", "linkedListId",
          "linkedCategoryRaw", "linkedPracticeId", "createdDate", "isActive"},
         {},
         {"id"}},
        {PersonalSpeedProfile::entityDescription(),
         {"highLoadRatio", "highLoadSamples", "medLoadRatio", "medLoadSamples", "lowLoadRatio", "lowLoadSamples",
          "lastUpdated", "urgencyCorrectionsPredicted", "urgencyCorrectionsCorrected", "recurringKeys",
          "recurringRatios", "recurringSamples", "recurringLastUpdated", "conceptKeys", "conceptRatios",
          "conceptSamples", "conceptLastUpdated", "learnedLoadJSON"},
         {"highLoadRatio", "highLoadSamples", "medLoadRatio", "medLoadSamples", "lowLoadRatio", "lowLoadSamples",
          "lastUpdated", "urgencyCorrectionsPredicted", "urgencyCorrectionsCorrected", "recurringKeys",
          "recurringRatios", "recurringSamples", "recurringLastUpdated", "conceptKeys", "conceptRatios",
          "conceptSamples", "conceptLastUpdated", "learnedLoadJSON"},
         {}},
        {IntentBlock::entityDescription(),
         {"id", "title", "specificSubject", "durationMinutes", "day", "practiceID", "isKept", "cognitiveLoad", "createdAt"},
         {"id", "title", "durationMinutes", "day", "isKept", "cognitiveLoad", "createdAt"},
         {}},
        {SittingRecord::entityDescription(),
         {"id", "taskID", "blockID", "startedAt", "endedAt", "plannedSeconds", "wallSeconds", "activeSeconds",
          "cognitiveLoad", "provenanceRaw", "outcomeRaw", "chainIndex", "chainCount"},
         {"id", "taskID", "blockID", "startedAt", "endedAt", "plannedSeconds", "wallSeconds", "activeSeconds",
          "cognitiveLoad", "provenanceRaw", "outcomeRaw", "chainIndex", "chainCount"},
         {}},
    };
    // Guards against a row being dropped from this table. It cannot notice a model added to the
    // schema alone; the ordered name list in the test above does that.
    ASSERT_EQ(cases.size(), 16u);
    for (const Case& c : cases) {
        // The three checks below are shared by all rows, so without the trace a failure would not
        // say which entity it belongs to.
        SCOPED_TRACE(c.entity.name().toStdString());
        // The filter accepts everything, so this compares the full property list, relationships
        // such as timeBlocks and schedule included.
        EXPECT_EQ(names(c.entity, [](const auto&) { return true; }), c.properties);
        EXPECT_EQ(names(c.entity, [](const auto& p) { return p.hasDefaultValue(); }), c.withDefaults);
        EXPECT_EQ(names(c.entity, [](const auto& p) { return p.isUnique; }), c.unique);
    }
    // The three seconds fields of TaskMeta declare the integer 0, not 0.0.
    const auto& loggedSeconds = *TaskMeta::entityDescription().property(QStringLiteral("loggedSeconds"));
    EXPECT_EQ(loggedSeconds.defaultValue(), platform::ModelValue(qint64{0}));
    // The property goes by cognitiveVector but carries taskVector as its original name. Both names
    // are part of the expected schema, so changing either one fails here.
    EXPECT_EQ(TaskMeta::entityDescription().property(QStringLiteral("cognitiveVector"))->originalName,
              QStringLiteral("taskVector"));
}

// Covers two pairs of models that refer to each other: FocusTask with TimeBlock, and MirnSchedule
// with MirnBlock. In both, deleting the owner takes its blocks along, while the rule on the
// block's side only clears the reference. The pairs differ in whether the two sides are tied
// together as inverses.
TEST(MirnSchemaV7Tests, RelationshipsAndTheirDeleteRules)
{
    using platform::DeleteRule;
    const auto& timeBlocks = *FocusTask::entityDescription().property(QStringLiteral("timeBlocks"));
    const auto& task = *TimeBlock::entityDescription().property(QStringLiteral("task"));
    const auto& scheduledBlocks = *MirnSchedule::entityDescription().property(QStringLiteral("scheduledBlocks"));
    const auto& schedule = *MirnBlock::entityDescription().property(QStringLiteral("schedule"));
    EXPECT_EQ(timeBlocks.deleteRule, DeleteRule::cascade);
    EXPECT_EQ(task.deleteRule, DeleteRule::nullify);
    EXPECT_EQ(scheduledBlocks.deleteRule, DeleteRule::cascade);
    EXPECT_EQ(schedule.deleteRule, DeleteRule::nullify);
    // An index of -1 means no inverse. FocusTask.timeBlocks and TimeBlock.task are independent of
    // each other although their types match, so setting one side is not declared to update the
    // other.
    EXPECT_EQ(FocusTask::entityDescription().inverseIndex(timeBlocks.index), -1);
    EXPECT_EQ(TimeBlock::entityDescription().inverseIndex(task.index), -1);
    // Only the block's side names its inverse; the schedule's side leaves the name empty.
    EXPECT_EQ(schedule.inverseName, QStringLiteral("scheduledBlocks"));
    EXPECT_TRUE(scheduledBlocks.inverseName.isEmpty());
    // The link still has to be found from the side that does not name it: looking up
    // scheduledBlocks on MirnSchedule must yield the index of MirnBlock.schedule, which is an
    // index into the other entity's properties.
    EXPECT_EQ(MirnSchedule::entityDescription().inverseIndex(scheduledBlocks.index), schedule.index);
}

// Inserts two equal records of each model and counts what is left. Models with a unique attribute
// in the table above must end with one row, the others with two, so the two tables have to be
// changed together.
TEST(MirnSchemaV7Tests, UniqueAttributesKeepOneRecordPerValue)
{
    // One id for both inserts of a case. With a new id for each record the unique models would
    // also give two rows and the test would show nothing.
    const QUuid id = QUuid::createUuid();
    const Date day(700000000);
    // The models have different types, so building and counting are wrapped in std::function to
    // let one loop handle them all.
    struct Case {
        const char* name;
        // Called twice for each case and has to return a new object each time; the second insert
        // must be another record with the same key, not the same pointer again.
        std::function<std::shared_ptr<platform::PersistentModel>()> make;
        std::size_t rowsAfterTwoInserts;
        std::function<std::size_t(platform::ModelContext&)> count;
    };
    // Turns a model type into a counting function. The argument is an empty shared_ptr that is
    // never dereferenced; only its element_type is used, to pick the fetch. A generic lambda has
    // no simpler way to be told a type at the call.
    auto counter = [](auto model) {
        return [](platform::ModelContext& context) { return context.fetch<typename decltype(model)::element_type>().size(); };
    };
    // The lambdas capture id and day by reference, which is fine while the table stays inside this
    // test. Where the key is not an id, the equal value sits in another argument: "r" for
    // TaskMeta, day for DailyFocusSummary, "list" for UserList.
    const std::vector<Case> cases = {
        {"FocusTask", [&] { return std::make_shared<FocusTask>(id, "t", 60, Priority::low, TaskStatus::todo, 1, "e"); }, 2,
         counter(std::shared_ptr<FocusTask>())},
        {"UserEnergyProfile", [&] { return std::make_shared<UserEnergyProfile>(id, day, 0.5, EnergySource::manual); }, 2,
         counter(std::shared_ptr<UserEnergyProfile>())},
        {"TimeBlock", [&] { return std::make_shared<TimeBlock>(id, day, day + 60, BlockType::focus, false); }, 2,
         counter(std::shared_ptr<TimeBlock>())},
        {"ActivityLog", [&] {
             // The constructor takes no id and gives each log its own, so the id is overwritten.
             // Two rows then prove that equal ids are accepted, not just that the ids differed.
             auto log = std::make_shared<ActivityLog>("Editor", ActivityCategory::productive, 30);
             log->setId(id);
             return log;
         }, 2, counter(std::shared_ptr<ActivityLog>())},
        {"ChronotypeProfile", [&] { return std::make_shared<ChronotypeProfile>(id, "bear", day, day + 3600, 9, 12); }, 1,
         counter(std::shared_ptr<ChronotypeProfile>())},
        {"CognitiveBudget", [&] { return std::make_shared<CognitiveBudget>(id, day, 10, 2, false); }, 1,
         counter(std::shared_ptr<CognitiveBudget>())},
        {"MirnSchedule", [&] { return std::make_shared<MirnSchedule>(id, day, false, day); }, 1,
         counter(std::shared_ptr<MirnSchedule>())},
        {"MirnBlock", [&] { return std::make_shared<MirnBlock>(id, "t", day, day + 60, 60, "analytical", 1); }, 1,
         counter(std::shared_ptr<MirnBlock>())},
        {"FocusSession", [&] { return std::make_shared<FocusSession>(id, "t", day, 60, 0.5, 0, true); }, 1,
         counter(std::shared_ptr<FocusSession>())},
        {"TaskMeta", [&] { return std::make_shared<TaskMeta>("r", 60, false, ""); }, 1, counter(std::shared_ptr<TaskMeta>())},
        {"DailyFocusSummary", [&] { return std::make_shared<DailyFocusSummary>(day, 0.5, 30, 5, 12); }, 1,
         counter(std::shared_ptr<DailyFocusSummary>())},
        {"UserList", [&] { return std::make_shared<UserList>("list", "Inbox", "#FFFFFF"); }, 1,
         counter(std::shared_ptr<UserList>())},
        {"WeeklyGoal", [&] {
             // The id is not a constructor argument here either. Setting it makes both goals share
             // the unique key; otherwise the expected single row could not come about.
             auto goal = std::make_shared<WeeklyGoal>("g", "hours", 5, day, std::nullopt, std::nullopt, day);
             goal->setId(QStringLiteral("GOAL"));
             return goal;
         }, 1, counter(std::shared_ptr<WeeklyGoal>())},
        {"PersonalSpeedProfile", [&] { return std::make_shared<PersonalSpeedProfile>(); }, 2,
         counter(std::shared_ptr<PersonalSpeedProfile>())},
        {"IntentBlock", [&] {
             // Same reason as for ActivityLog: the ids are made equal to show that IntentBlock has
             // no unique key.
             auto block = std::make_shared<IntentBlock>();
             block->setId(QStringLiteral("same"));
             return block;
         }, 2, counter(std::shared_ptr<IntentBlock>())},
        {"SittingRecord", [&] {
             // Again the ids are forced to be equal, and two rows are still expected.
             auto sitting = std::make_shared<SittingRecord>();
             sitting->setId(id);
             return sitting;
         }, 2, counter(std::shared_ptr<SittingRecord>())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps the counts independent of the order of the table.
        auto container = inMemoryStore();
        auto& context = container->mainContext();
        context.insert(c.make());
        // Saving between the inserts means that the second record meets a row already stored, not
        // just another pending insert in the same context.
        context.save();
        context.insert(c.make());
        context.save();
        // Counted after the second save, when a clash on a unique key must have been resolved. For
        // MirnBlock that leaves 1 row, for TimeBlock 2.
        EXPECT_EQ(c.count(context), c.rowsAfterTwoInserts);
    }
    // Two DailyFocusSummary records with other dates, or two budgets with other ids, are two rows.
    auto container = inMemoryStore();
    auto& context = container->mainContext();
    context.insert(std::make_shared<CognitiveBudget>(QUuid::createUuid(), day, 10, 0, false));
    // Equal to the record before it in all but the id, down to the day. Two rows show that only
    // the id decides, and that a day may have more than one budget.
    context.insert(std::make_shared<CognitiveBudget>(QUuid::createUuid(), day, 10, 0, false));
    context.save();
    EXPECT_EQ(context.fetch<CognitiveBudget>().size(), 2u);
}

// The records are built directly and never inserted, so the getters have to give their initial
// values without a context or a store.
TEST(MirnSchemaV7Tests, NewRecordsReadTheirDefaultsAndAbsentOptionals)
{
    const Date day(700000000);
    FocusTask task(QUuid::createUuid(), "t", 60, Priority::high, TaskStatus::todo, 1, "e");
    EXPECT_EQ(task.listColor(), QStringLiteral("#007AFF"));
    EXPECT_FALSE(task.isFlagged());
    EXPECT_TRUE(task.notes().isEmpty());
    EXPECT_TRUE(task.tags().isEmpty());
    EXPECT_TRUE(task.timeBlocks().empty());
    // The three are joined with || so that a single one being present fails the check.
    EXPECT_FALSE(task.deadline() || task.url() || task.externalId());

    MirnBlock block(QUuid::createUuid(), "t", day, day + 60, 60, "analytical", 1);
    // These two have a default in the schema; the four flags checked next have none.
    EXPECT_EQ(block.isActiveRecovery(), false);
    EXPECT_EQ(block.isBreak(), false);
    EXPECT_FALSE(block.isRecoveryBuffer() || block.isMeetingPrep() || block.isMeetingNotes() || block.isBreathingRoom());
    EXPECT_FALSE(block.schedule() || block.trustPillars() || block.flowChainID());

    CognitiveBudget budget(QUuid::createUuid(), day, 10, 2, false);
    // An amount that was never set must stay absent. Reading it as 0 would hide the difference
    // between nothing recorded and a recorded zero.
    for (auto value : {budget.warningThresholdPercent(), budget.hardCapOveragePercent(), budget.analyticalCUsConsumed(),
                       budget.creativeCUsConsumed(), budget.adminCUsConsumed(), budget.executionCUsConsumed(),
                       budget.restoredCUs()})
        EXPECT_FALSE(value.has_value());

    UserList list("id", "Errands", "#112233");
    EXPECT_EQ(list.sortOrder(), 0);
    EXPECT_FALSE(list.isInbox());
    EXPECT_FALSE(list.isArchived());
    // A fixed default, not the time of construction: a list made without a date sorts before one
    // with a real date.
    EXPECT_EQ(list.createdDate(), Date::distantPast());

    FocusSession session(QUuid::createUuid(), "t", day, 60, 0.5, 0, true);
    EXPECT_FALSE(session.endTime().has_value());

    // Taken before the records below are built. Their default times come from the clock, so they
    // can only be checked against a range, and both readings must enclose all the constructors.
    const Date before = Date::now();
    IntentBlock intent;
    ActivityLog first("Editor", ActivityCategory::productive, 30);
    // Same arguments as first, so that the comparison of ids below depends on the generated ids
    // alone.
    ActivityLog second("Editor", ActivityCategory::productive, 30);
    SittingRecord sitting;
    PersonalSpeedProfile profile;
    const Date after = Date::now();

    EXPECT_EQ(intent.durationMinutes(), 30);
    EXPECT_TRUE(intent.isKept());
    EXPECT_EQ(intent.cognitiveLoad(), 0.0);
    EXPECT_TRUE(intent.title().isEmpty());
    EXPECT_FALSE(intent.specificSubject() || intent.practiceID());
    // Exact equality is required; two separate clock readings in the constructor would not
    // guarantee it.
    EXPECT_EQ(intent.day(), intent.createdAt());
    EXPECT_TRUE(intent.day() >= before && intent.day() <= after);
    // Parses the id and prints it again without braces in upper case. Only text already in that
    // form comes back unchanged; text that is no UUID parses to the null UUID and prints as zeros.
    EXPECT_EQ(QUuid::fromString(intent.id()).toString(QUuid::WithoutBraces).toUpper(), intent.id());

    // The id default must be made anew for each record, not once for the entity.
    EXPECT_NE(first.id(), second.id());
    EXPECT_TRUE(first.timestamp() >= before && first.timestamp() <= after);
    EXPECT_FALSE(first.windowTitle() || first.rawTitle() || first.displayTitle() || first.url());

    EXPECT_EQ(sitting.cognitiveLoad(), 0.5);
    EXPECT_EQ(sitting.chainCount(), 1);
    // A new sitting has no length: both ends start at the same moment.
    EXPECT_EQ(sitting.startedAt(), sitting.endedAt());
    EXPECT_TRUE(sitting.taskID().isEmpty());

    // A ratio of 1.0 with 0 samples is the neutral starting point that the learning tests of this
    // profile build on.
    for (double ratio : {profile.highLoadRatio(), profile.medLoadRatio(), profile.lowLoadRatio()})
        EXPECT_EQ(ratio, 1.0);
    for (qint64 samples : {profile.highLoadSamples(), profile.medLoadSamples(), profile.lowLoadSamples()})
        EXPECT_EQ(samples, 0);
    EXPECT_TRUE(profile.recurringKeys().isEmpty() && profile.conceptSamples().empty() && profile.recurringLastUpdated().empty());
    EXPECT_TRUE(profile.learnedLoadJSON().isEmpty());
    // Uses the same range as the intent and the log above, so the profile has to be built before
    // the second clock reading too.
    EXPECT_TRUE(profile.lastUpdated() >= before && profile.lastUpdated() <= after);
}

}  // namespace
}  // namespace mirn
