/*
 * These tests pin the stored JSON form of a scheduled block and what comes back when it is read
 * again. A block is sealed into a record, written as JSON text, parsed and turned back into a new
 * block, and the tests check both the exact bytes and the fields that deliberately do not survive.
 * The later tests move up to whole days of blocks, where a bad record, day or number has to be
 * dropped and logged without losing its neighbours. Each test builds its input from small
 * fixtures, and those that expect errors collect them through a log capture created before the
 * call under test.
 */
#include "state/SealedBlockRecord.h"

#include "platform/Json.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <limits>

using namespace mirn;
using platform::Date;
namespace json = mirn::platform::json;

namespace {

// JSON has no way to write NaN or infinity, so these two values stand for the numbers that the
// encoder must filter out before it writes anything.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Given here in lower case with braces, while the expected JSON holds the same UUID in upper case
// without them, so the tests also fix the written spelling.
const QUuid kRunID = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
const QUuid kHabitID = QUuid::fromString(QStringLiteral("{f0e1d2c3-b4a5-4968-8776-655443322110}"));

// 2026-01-01 09:00 UTC.
constexpr double kNine1970 = 1767258000.0;

// Every field of the record set, each to a value that tells it apart.
ScheduledBlockRef fullBlock()
{
    // The state and the reason differ from what a restored block reports (suggested, and no
    // reasoning), so the round-trip test can tell that they were left behind rather than equal by
    // chance.
    auto block = ScheduledBlock::make(QStringLiteral("R-1"), Date::fromTimeIntervalSince1970(kNine1970), SchedulingState::tentative,
                                      2700.0, 0.75, QStringLiteral("reason"));
    block->taskTitle = QStringLiteral("Essay draft");
    block->isBreathingRoom = false;
    block->isActiveRecovery = true;
    block->isMustDo = true;
    block->cognitiveLoad = 0.6;
    block->portionLabel = QStringLiteral("1/3");
    block->declaredTotalDuration = 8100.0;
    block->weekShareSeconds = 5400.0;
    block->runID = kRunID;
    block->pressureScore = 0.25;
    // The half second, like the quarter second in completedAt, shows that dates keep their
    // fraction in the JSON. Both fractions are exact in binary, so the text comparison does not
    // depend on rounding.
    block->dueDate = Date::fromTimeIntervalSince1970(1767312000.5);
    block->isDurationEstimated = true;
    block->isHabitBlock = true;
    block->isProjectSitting = true;
    block->habitId = kHabitID;
    block->intentBlockID = QStringLiteral("intent-9");
    block->isChosenTime = true;
    block->isLockedToTime = true;
    block->crossedEdge = true;
    block->isUrgentOverride = true;
    block->isPinned = true;
    block->isCompleted = true;
    block->completedAt = Date::fromTimeIntervalSince1970(1767259800.25);
    block->durationLearningAdjusted = true;
    block->durationLearningRatio = 1.5;
    block->durationLearningConcept = QStringLiteral("writing");
    // This and shadowEventID are set so that the tests can prove their absence: neither appears in
    // the expected JSON, and a restored block has 0.0 and no value in their place.
    block->timerProgressLogged = 600.0;
    block->shadowEventID = QStringLiteral("shadow");
    block->setDraftState(DraftState::sealed);
    return block;
}

// Comparing whole texts works because QJsonObject keeps its keys sorted, so equal records give
// equal bytes whatever order their members were filled in. A missing, extra or renamed member then
// shows up as a difference.
QByteArray text(const SealedBlockRecord& record)
{
    return json::serialize(record.toJson());
}

// Holds just the ten members that a record cannot be read without. Tests take a fresh copy and
// add, replace or remove one member, so a changed outcome can be traced to that change.
QJsonObject minimalObject()
{
    // The start is the same instant as kNine1970, which the test for older records relies on. Only
    // isDurationEstimated is true, which shows that a flag is really read and not merely left at
    // false.
    return json::parse(R"({"taskID":"R-2","scheduledTime":1767258000,"duration":1800,"score":0.5,"isBreak":false,)"
                       R"("isActiveRecovery":false,"isMustDo":false,"isCompleted":false,"isCalendarEvent":false,)"
                       R"("isDurationEstimated":true})")
        .toObject();
}

// Keeps the order in which the entries were logged, since callers check lines by index. Entries of
// other levels are passed over, so extra informational logging does not upset the counts.
std::vector<QString> errorLines(const platform::LogCapture& log)
{
    std::vector<QString> lines;
    for (const auto& entry : log.entries()) {
        if (entry.level == platform::LogLevel::error)
            lines.push_back(entry.message);
    }
    return lines;
}

}  // namespace

TEST(SealedBlockRecord, WritesEveryMemberUnderItsOwnNameWithDatesSince1970)
{
    // Whole numbers appear without a decimal point, so 8100.0 is written as 8100, while
    // 1767259800.25 keeps its fraction.
    EXPECT_EQ(text(SealedBlockRecord::sealing(*fullBlock())),
              QByteArray(R"({"cognitiveLoad":0.6,"completedAt":1767259800.25,"crossedEdge":true,"declaredTotalDuration":8100,)"
                         R"("dueDate":1767312000.5,"duration":2700,"durationLearningAdjusted":true,"durationLearningConcept":"writing",)"
                         R"("durationLearningRatio":1.5,"habitId":"F0E1D2C3-B4A5-4968-8776-655443322110","intentBlockID":"intent-9",)"
                         R"("isActiveRecovery":true,"isBreak":false,"isBreathingRoom":false,"isCalendarEvent":false,"isChosenTime":true,)"
                         R"("isCompleted":true,"isDurationEstimated":true,"isHabitBlock":true,"isLockedToTime":true,"isMustDo":true,)"
                         R"("isPinned":true,"isProjectSitting":true,"isUrgentOverride":true,"portionLabel":"1/3","pressureScore":0.25,)"
                         R"("runID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","scheduledTime":1767258000,"score":0.75,"taskID":"R-1",)"
                         R"("taskTitle":"Essay draft","weekShareSeconds":5400})"));

    // A plain block: the ten required members and the eight flags this build always writes, nothing else.
    const auto plain = ScheduledBlock::make(QStringLiteral("__break__"), Date::fromTimeIntervalSince1970(0.5), SchedulingState::suggested,
                                            600.0, 0.0);
    plain->isBreak = true;
    // Optional members without a value are left out altogether, not written as null, whereas a
    // flag that is off is still written as false. A score of zero is also written, as 0.
    EXPECT_EQ(text(SealedBlockRecord::sealing(*plain)),
              QByteArray(R"({"crossedEdge":false,"duration":600,"durationLearningAdjusted":false,"isActiveRecovery":false,"isBreak":true,)"
                         R"("isCalendarEvent":false,"isChosenTime":false,"isCompleted":false,"isDurationEstimated":false,)"
                         R"("isHabitBlock":false,"isLockedToTime":false,"isMustDo":false,"isPinned":false,"isProjectSitting":false,)"
                         R"("isUrgentOverride":false,"scheduledTime":0.5,"score":0,"taskID":"__break__"})"));
}

TEST(SealedBlockRecord, SealAndRestoreKeepTheFieldsButNotTheIdentity)
{
    const auto original = fullBlock();
    const auto generation = ScheduledBlock::scheduleGeneration();
    // The trip goes through serialized text and back, so number formatting and UUID spelling are
    // covered along with the field mapping.
    const auto restored = SealedBlockRecord::fromJson(json::parse(text(SealedBlockRecord::sealing(*original)))).restoredBlock();
    EXPECT_EQ(ScheduledBlock::scheduleGeneration(), generation) << "the start is the initial time, not a store";

    // Restoring makes a new block with its own id, so code that holds an id from before the save
    // cannot use it to find the restored block.
    EXPECT_NE(restored->id(), original->id());
    EXPECT_EQ(restored->state(), SchedulingState::suggested);
    EXPECT_EQ(restored->draftState(), DraftState::drafted);
    EXPECT_EQ(restored->timerProgressLogged, 0.0);
    EXPECT_FALSE(restored->shadowEventID);
    EXPECT_FALSE(restored->reasoning());

    EXPECT_EQ(restored->taskID(), original->taskID());
    EXPECT_EQ(restored->scheduledTime(), original->scheduledTime());
    EXPECT_EQ(restored->duration(), original->duration());
    EXPECT_EQ(restored->score(), original->score());
    // Every carried field, compared as one: clear what the record does not carry from a copy.
    auto expected = original->copy();
    expected->timerProgressLogged = 0.0;
    expected->shadowEventID.reset();
    // Sealing both blocks again compares all the carried fields at once, so a field added to the
    // record is covered here without another line, provided fullBlock sets it.
    EXPECT_EQ(text(SealedBlockRecord::sealing(*restored)), text(SealedBlockRecord::sealing(*expected)));
    EXPECT_EQ(restored->isBreathingRoom, std::optional<bool>(false));

    // isBreathingRoom has three states: true, false and unknown. The check above shows that a
    // stored false comes back as false; this part shows that unknown is not turned into false on
    // the way.
    auto unknown = original->copy();
    unknown->isBreathingRoom.reset();
    const QJsonObject written = SealedBlockRecord::sealing(*unknown).toJson();
    EXPECT_FALSE(written.contains(QStringLiteral("isBreathingRoom")));
    EXPECT_FALSE(SealedBlockRecord::fromJson(written).restoredBlock()->isBreathingRoom) << "an absent value stays absent";
}

TEST(SealedBlockRecord, AnOlderRecordWithOnlyTheRequiredMembersReadsWithFlagsOff)
{
    QJsonObject object = minimalObject();
    // An unknown member must be ignored, so that a record from a newer build still reads. The null
    // taskTitle below it checks that null in an optional member counts as absent.
    object.insert(QStringLiteral("addedByANewerBuild"), QJsonArray{1, 2});
    object.insert(QStringLiteral("taskTitle"), QJsonValue::Null);
    const auto block = SealedBlockRecord::fromJson(object).restoredBlock();
    EXPECT_EQ(block->taskID(), QStringLiteral("R-2"));
    EXPECT_EQ(block->scheduledTime(), Date::fromTimeIntervalSince1970(kNine1970));
    EXPECT_TRUE(block->isDurationEstimated);
    // These are the eight flags that are written every time but not required when reading; each
    // falls back to false when its member is missing.
    for (bool flag : {block->isHabitBlock, block->isProjectSitting, block->isChosenTime, block->isLockedToTime, block->crossedEdge,
                      block->isUrgentOverride, block->isPinned, block->durationLearningAdjusted})
        EXPECT_FALSE(flag);
    EXPECT_FALSE(block->taskTitle);
    EXPECT_FALSE(block->isBreathingRoom);
    EXPECT_FALSE(block->runID);
    EXPECT_FALSE(block->dueDate);

    object.insert(QStringLiteral("habitId"), QStringLiteral("f0e1d2c3-b4a5-4968-8776-655443322110"));
    EXPECT_EQ(SealedBlockRecord::fromJson(object).habitId, kHabitID) << "lower-case UUIDs read too";
}

TEST(SealedBlockRecord, ARecordThatBreaksTheFormatDoesNotDecode)
{
    // Null is refused for a required member such as taskID, though an optional one accepts it. The
    // last two entries show that an optional member with a bad value also fails the record and is
    // not treated as absent.
    const std::vector<std::pair<const char*, QJsonValue>> breaks{
        {"isDurationEstimated", QJsonValue::Undefined},  // missing
        {"taskID", QJsonValue::Null},
        {"isBreak", QStringLiteral("false")},
        {"scheduledTime", QStringLiteral("2026-01-01T09:00:00Z")},
        {"runID", QStringLiteral("not-a-uuid")},
        {"cognitiveLoad", QStringLiteral("high")},
    };
    for (const auto& [key, value] : breaks) {
        QJsonObject object = minimalObject();
        // Undefined serves as the table's mark for a member to be taken out, since it is not a
        // value that JSON text can hold.
        if (value.isUndefined())
            object.remove(QLatin1String(key));
        else
            object.insert(QLatin1String(key), value);
        EXPECT_THROW(SealedBlockRecord::fromJson(object), json::DecodingError) << key;
    }
}

TEST(SealedBlockRecord, OneBadRecordCostsOnlyItself)
{
    QJsonObject broken = minimalObject();
    broken.remove(QStringLiteral("isDurationEstimated"));
    QJsonObject second = minimalObject();
    second.insert(QStringLiteral("taskID"), QStringLiteral("R-3"));
    QJsonObject stored;
    // The broken record sits between two good ones, so the test shows that reading goes on after a
    // failure. The log reports its position in the stored array, index=1, while the record R-3
    // moves up from position 2 to position 1 in the result.
    stored.insert(QStringLiteral("1767225600.0"), QJsonArray{minimalObject(), broken, second});
    stored.insert(QStringLiteral("1767312000.0"), QStringLiteral("not a list"));
    stored.insert(QStringLiteral("1767398400.0"), QJsonArray{minimalObject()});

    platform::LogCapture log;
    const auto days = decodeSealedSchedules(json::serialize(stored));
    ASSERT_TRUE(days);
    // The day whose value is not a list is left out entirely, not returned as an empty day, so
    // three stored days give two. The ASSERT stops the test before the indexing below could run
    // past the end.
    ASSERT_EQ(days->size(), 2u);
    EXPECT_EQ((*days)[0].key, QStringLiteral("1767225600.0"));
    ASSERT_EQ((*days)[0].records.size(), 2u);
    EXPECT_EQ((*days)[0].records[0].taskID, QStringLiteral("R-2"));
    EXPECT_EQ((*days)[0].records[1].taskID, QStringLiteral("R-3"));
    EXPECT_EQ((*days)[1].key, QStringLiteral("1767398400.0"));
    EXPECT_EQ((*days)[1].records.size(), 1u);

    const auto errors = errorLines(log);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("seal-restore: skipped record day=1767225600.0 index=1: "))) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("seal-restore: skipped day=1767312000.0"))) << errors[1].toStdString();

    // When the text as a whole cannot be used, the result has no value and a single error is
    // logged: no text, an array at the root, JSON that is cut short, and null. This differs from
    // the case above, where damage inside one day still gives a result.
    for (const char* unreadable : {"", "[]", "{\"1767225600.0\":[", "null"}) {
        platform::LogCapture again;
        EXPECT_FALSE(decodeSealedSchedules(QByteArray(unreadable))) << unreadable;
        EXPECT_EQ(errorLines(again).size(), 1u) << unreadable;
    }
}

TEST(SealedBlockRecord, ANonFiniteNumberNeverStopsTheSave)
{
    const Date day1 = Date::fromTimeIntervalSince1970(1767225600.0);
    const Date day2 = Date::fromTimeIntervalSince1970(1767312000.0);
    auto withBadOptionals = ScheduledBlock::make(QStringLiteral("A"), day1 + 3600, SchedulingState::suggested, 1800, 0.5);
    // Non-finite values in optional members cost only those members. Block A is still written,
    // without cognitiveLoad and dueDate but with its finite pressureScore of 0.5.
    withBadOptionals->cognitiveLoad = kNaN;
    withBadOptionals->dueDate = Date(kInfinity);
    withBadOptionals->pressureScore = 0.5;
    // The duration is required, so there is no valid record without it and the whole block is left
    // out. Block A on the same day and block C on the next must still be saved.
    auto badDuration = ScheduledBlock::make(QStringLiteral("B"), day1 + 7200, SchedulingState::suggested, kNaN, 0.5);
    auto kept = ScheduledBlock::make(QStringLiteral("C"), day2 + 3600, SchedulingState::suggested, 900, 0.25);
    std::map<Date, std::vector<ScheduledBlockRef>> days{{day1, {withBadOptionals, badDuration}}, {day2, {kept}}};

    platform::LogCapture log;
    const QByteArray stored = encodeSealedSchedules(days);
    EXPECT_EQ(stored,
              QByteArray(R"({"1767225600.0":[{"crossedEdge":false,"duration":1800,"durationLearningAdjusted":false,"isActiveRecovery":false,)"
                         R"("isBreak":false,"isCalendarEvent":false,"isChosenTime":false,"isCompleted":false,"isDurationEstimated":false,)"
                         R"("isHabitBlock":false,"isLockedToTime":false,"isMustDo":false,"isPinned":false,"isProjectSitting":false,)"
                         R"("isUrgentOverride":false,"pressureScore":0.5,"scheduledTime":1767229200,"score":0.5,"taskID":"A"}],)"
                         R"("1767312000.0":[{"crossedEdge":false,"duration":900,"durationLearningAdjusted":false,"isActiveRecovery":false,)"
                         R"("isBreak":false,"isCalendarEvent":false,"isChosenTime":false,"isCompleted":false,"isDurationEstimated":false,)"
                         R"("isHabitBlock":false,"isLockedToTime":false,"isMustDo":false,"isPinned":false,"isProjectSitting":false,)"
                         R"("isUrgentOverride":false,"scheduledTime":1767315600,"score":0.25,"taskID":"C"}]})"));
    // The dropped members of one block share a single line, joined by a comma, while a block that
    // is left out gets its own line. Task and day are named so that the loss can be traced.
    EXPECT_EQ(errorLines(log),
              (std::vector<QString>{"seal-persist: dropped non-finite cognitiveLoad,dueDate task=A day=1767225600.0",
                                    "seal-persist: left out a block with non-finite duration task=B day=1767225600.0"}));

    // A day's start becomes its key, so a day with a NaN start cannot be stored even though its
    // block is sound. The result is still a valid empty object, and the log gives the number of
    // blocks lost with the day.
    platform::LogCapture nanDay;
    EXPECT_EQ(encodeSealedSchedules({{Date(kNaN), {kept}}}), QByteArray("{}"));
    EXPECT_EQ(errorLines(nanDay), (std::vector<QString>{"seal-persist: left out a day with a non-finite start blocks=1"}));
}
