/*
 * Checks how sealed days survive being written to the defaults and read back by a fresh state
 * object. Apart from the empty-map test, which only persists, the tests write days through the
 * harness's MirnArch or plant JSON under the data key, then call relaunchIn, which builds a second
 * MirnArch over the same harness and restores. The stored keys are what the two objects share, so
 * zone, writer and timer progress have to be in place before the relaunch. Expectations then read
 * the restored map, the raw keys and the captured log.
 */
#include "app/WriterStamp.h"
#include "platform/Json.h"
#include "platform/Logger.h"
#include "state/ArchHarness.h"

#include <gtest/gtest.h>

#include <map>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace mirn;
using platform::Date;
using test::berlin;

namespace {

const QString kData = QString::fromLatin1(MirnArch::sealedSchedulesKey);
const QString kZoneKey = QString::fromLatin1(MirnArch::sealedSchedulesZoneKey);
const QString kWriter = QString::fromLatin1(MirnArch::sealedSchedulesWriterKey);

// A complete half-hour record as it is stored, with its start in seconds since 1970. Tests change
// single fields of it; taking out the score is enough to have the record skipped on restore.
QJsonObject record(const QString& taskID, Date start)
{
    return QJsonObject{{"taskID", taskID},          {"scheduledTime", start.timeIntervalSince1970()},
                       {"duration", 1800.0},        {"score", 0.5},
                       {"isBreak", false},          {"isActiveRecovery", false},
                       {"isMustDo", false},         {"isCompleted", false},
                       {"isCalendarEvent", false},  {"isDurationEstimated", false}};
}

// Each day key should be given once: inserting a key into a QJsonObject again replaces the records
// already there.
QByteArray dayMap(const std::vector<std::pair<QString, QJsonArray>>& days)
{
    QJsonObject object;
    for (const auto& [key, records] : days)
        object.insert(key, records);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A day is keyed by its midnight in seconds since 1970, written as text. Berlin's midnight of 10
// December 2025 is 1765321200; another zone's midnight of the same date is another number, so a
// key needs its zone to be read as a date.
QString keyOf(Date day)
{
    return platform::json::defaultDoubleText(day.timeIntervalSince1970());
}

class SealedScheduleStoreTest : public ::testing::Test {
protected:
    // A state object over the harness's services whose calendar is in `zone` (re-read on every call).
    std::unique_ptr<MirnArch> relaunchIn(const char* zoneId)
    {
        // Set before the state object is built, because the lambda reads this member whenever a
        // calendar is asked for. A later call with another zone would therefore also change the
        // calendar of objects returned earlier, and none of them may outlive the fixture.
        zone = zoneId;
        auto arch = std::make_unique<MirnArch>(h.servicesIn([this] { return test::calendarIn(zone); }));
        arch->restoreSealedSchedules();
        return arch;
    }

    // The clock stands at 10:00 on 10 December 2025, which fixes what counts as yesterday, today
    // and tomorrow on restore.
    test::ArchHarness h{berlin(2025, 12, 10, 10)};
    const char* zone = test::kZone;
};

}  // namespace

// With today at 10 December, the restore drops the 8th, keeps only the completed block of the 9th,
// and keeps today and the 11th whole.
TEST_F(SealedScheduleStoreTest, ARelaunchKeepsRecentDaysAndLeavesYesterdayOnlyWhatCannotMove)
{
    MirnArch& arch = *h.arch;
    const Date today = berlin(2025, 12, 10);
    const Date yesterday = berlin(2025, 12, 9);
    const Date tomorrow = berlin(2025, 12, 11);

    auto doneYesterday = test::ArchHarness::block("done", berlin(2025, 12, 9, 9), 1800);
    doneYesterday->isCompleted = true;
    // A break marked must-do shows that mustDoTaskIDs leaves breaks out: only "M" is expected from
    // tomorrow's two must-do blocks.
    auto mustDoBreak = test::ArchHarness::block("__break__", berlin(2025, 12, 11, 11), 600);
    mustDoBreak->isBreak = true;
    mustDoBreak->isMustDo = true;
    auto mustDoTomorrow = test::ArchHarness::block("M", berlin(2025, 12, 11, 9), 1800);
    mustDoTomorrow->isMustDo = true;
    arch.sealedSchedules = {
        {berlin(2025, 12, 8), {test::ArchHarness::block("old", berlin(2025, 12, 8, 9), 1800)}},
        {yesterday, {doneYesterday, test::ArchHarness::block("open", berlin(2025, 12, 9, 10), 1800)}},
        {today, {}},
        {tomorrow, {mustDoTomorrow, mustDoBreak}},
    };
    arch.persistSealedSchedules();

    const QJsonObject stored = QJsonDocument::fromJson(*h.defaults.data(kData)).object();
    // An empty day is written as an empty array, not left out, so after the relaunch it is present
    // with no blocks and not merely absent.
    EXPECT_EQ(stored.value(keyOf(today)), QJsonValue(QJsonArray()));
    EXPECT_EQ(h.defaults.string(kZoneKey), QStringLiteral("Europe/Berlin"));
    ASSERT_TRUE(h.defaults.data(kWriter));
    EXPECT_NO_THROW(ScheduleWriterStamp::fromJson(QJsonDocument::fromJson(*h.defaults.data(kWriter)).object()));

    const auto relaunched = relaunchIn(test::kZone);
    const auto& days = relaunched->sealedSchedules;
    EXPECT_FALSE(days.contains(berlin(2025, 12, 8)));
    ASSERT_TRUE(days.contains(yesterday));
    // "open" was also stored for yesterday, but it was not completed and so does not come back.
    ASSERT_EQ(days.at(yesterday).size(), 1u);
    EXPECT_EQ(days.at(yesterday)[0]->taskID(), QStringLiteral("done"));
    ASSERT_TRUE(days.contains(today));
    EXPECT_TRUE(days.at(today).empty());
    ASSERT_EQ(days.at(tomorrow).size(), 2u);
    EXPECT_EQ(days.at(tomorrow)[0]->taskID(), QStringLiteral("M"));
    EXPECT_EQ(relaunched->mustDoTaskIDs(), std::set<QString>{QStringLiteral("M")});
}

TEST_F(SealedScheduleStoreTest, AnEmptyMapNeverReplacesStoredDays)
{
    MirnArch& arch = *h.arch;
    arch.sealedSchedules[berlin(2025, 12, 10)] = {test::ArchHarness::block("A", berlin(2025, 12, 10, 9), 1800)};
    arch.persistSealedSchedules();
    const auto data = h.defaults.data(kData);
    // A marker, not a real zone change. A persist that went through would write Europe/Berlin
    // here, so finding Asia/Tokyo afterwards proves that the refused one left this key alone too.
    h.defaults.setString(kZoneKey, QStringLiteral("Asia/Tokyo"));
    const auto writer = h.defaults.data(kWriter);

    // Memory now holds no days while the store still holds one, which is the state that the
    // persist has to refuse.
    arch.sealedSchedules.clear();
    platform::LogCapture log;
    arch.persistSealedSchedules();
    EXPECT_TRUE(log.contains(QStringLiteral("seal-persist: refused empty overwrite of non-empty store")));
    EXPECT_EQ(h.defaults.data(kData), data);
    EXPECT_EQ(h.defaults.string(kZoneKey), QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(h.defaults.data(kWriter), writer);

    // "{}" is nothing to protect.
    h.defaults.setData(kData, "{}");
    // The map in memory is still empty, yet this write goes through because the stored object has
    // no days. The zone key turning from Tokyo to Berlin is the evidence.
    arch.persistSealedSchedules();
    EXPECT_EQ(h.defaults.string(kZoneKey), QStringLiteral("Europe/Berlin"));
}

// New York's midnight of 12 December is 06:00 in Berlin, so the stored key is no Berlin midnight.
// The stored zone tells the restore which date was meant, and the day is keyed again at Berlin's
// midnight of the 12th.
TEST_F(SealedScheduleStoreTest, DaysWrittenInAnotherZoneKeepTheirCalendarDates)
{
    const Date newYorkMidnight = test::dateIn("America/New_York", 2025, 12, 12);
    QJsonObject done = record("A", newYorkMidnight + 9 * 3600.0);
    done.insert(QStringLiteral("isCompleted"), true);
    h.defaults.setData(kData, dayMap({{keyOf(newYorkMidnight), QJsonArray{done, record("B", newYorkMidnight + 10 * 3600.0)}}}));
    h.defaults.setString(kZoneKey, QStringLiteral("America/New_York"));

    const auto relaunched = relaunchIn(test::kZone);
    ASSERT_EQ(relaunched->sealedSchedules.size(), 1u);
    EXPECT_EQ(relaunched->sealedSchedules.begin()->first, berlin(2025, 12, 12));
    // What was done keeps its absolute start; the open work laid by New York's hours stays on the date
    // with its length, at the same wall-clock time here.
    std::map<QString, std::pair<Date, double>> blocks;
    for (const ScheduledBlockRef& block : relaunched->sealedSchedules.begin()->second)
        blocks[block->taskID()] = {block->scheduledTime(), block->duration()};
    ASSERT_EQ(blocks.size(), 2u);
    // Completed "A" stays at 9:00 New York time, which is 15:00 in Berlin.
    EXPECT_EQ(blocks["A"].first, newYorkMidnight + 9 * 3600.0);
    // Open "B" was laid at 10:00 in New York, the instant 16:00 in Berlin, and is moved to 10:00
    // Berlin time.
    EXPECT_EQ(blocks["B"].first, berlin(2025, 12, 12, 10));
    EXPECT_EQ(blocks["B"].second, 1800.0);
}

// With no zone stored, twelve hours are added before the day is taken: 18:00 on the 11th becomes
// 06:00 on the 12th. A key from the reader's own zone becomes noon and stays on its date, so the
// shift does no harm there.
TEST_F(SealedScheduleStoreTest, WithoutAStoredZoneADayKeyIsShiftedTwelveHoursOntoItsDay)
{
    // Midnight of 12 December written six hours further east reads as 18:00 on 11 December here.
    h.defaults.setData(kData, dayMap({{keyOf(berlin(2025, 12, 11, 18)), QJsonArray{}}}));
    const auto relaunched = relaunchIn(test::kZone);
    ASSERT_EQ(relaunched->sealedSchedules.size(), 1u);
    EXPECT_EQ(relaunched->sealedSchedules.begin()->first, berlin(2025, 12, 12));
}

TEST_F(SealedScheduleStoreTest, ABadRecordOrDayKeyCostsOnlyItself)
{
    QJsonObject noScore = record("broken", berlin(2025, 12, 10, 11));
    noScore.remove(QStringLiteral("score"));
    // Three faults side by side: a record without its score next to a good one, a day key with a
    // leading space, and a key that is no number. The spaced key holds the same midnight as the
    // good one, so a lenient parse would let "B" in or replace "A".
    h.defaults.setData(kData, dayMap({
                                  {keyOf(berlin(2025, 12, 10)), QJsonArray{record("A", berlin(2025, 12, 10, 9)), noScore}},
                                  {QStringLiteral(" 1765321200.0"), QJsonArray{record("B", berlin(2025, 12, 10, 9))}},
                                  {QStringLiteral("tomorrow"), QJsonArray{}},
                              }));
    platform::LogCapture log;
    const auto relaunched = relaunchIn(test::kZone);
    ASSERT_EQ(relaunched->sealedSchedules.size(), 1u);
    const auto& today = relaunched->sealedSchedules.at(berlin(2025, 12, 10));
    ASSERT_EQ(today.size(), 1u);
    EXPECT_EQ(today[0]->taskID(), QStringLiteral("A"));
    const auto entries = log.entries();
    // The dropped record has to be reported at error level; a message of lower level does not
    // satisfy this.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const platform::LogEntry& entry) {
        return entry.level == platform::LogLevel::error && entry.message.contains(QStringLiteral("skipped record"));
    }));
    EXPECT_TRUE(log.contains(QStringLiteral("seal-restore: days=1")));
}

TEST_F(SealedScheduleStoreTest, RestoredBlocksGetTheirLoggedTimerProgressBack)
{
    const Date today = berlin(2025, 12, 10);
    // Cut to whole seconds, since the progress keys carry the day without a decimal part, as in
    // "1765321200|A#1".
    const qint64 day = static_cast<qint64>(today.timeIntervalSince1970());
    h.defaults.setData(kData, dayMap({{keyOf(today), QJsonArray{record("A", berlin(2025, 12, 10, 9)), record("A", berlin(2025, 12, 10, 14)),
                                                                record("B", berlin(2025, 12, 10, 11))}}}));
    // The number after "#" counts a task's blocks within the day from zero. "A" at 9:00 is A#0 and
    // "A" at 14:00 is A#1, so the 840 seconds belong to the second record and the first stays at
    // 0.
    h.defaults.set(QString::fromLatin1(MirnArch::timerProgressKey),
                   QVariantMap{{QStringLiteral("%1|A#1").arg(day), 840.0}, {QStringLiteral("%1|B#0").arg(day), 0.0}});
    {
        const auto relaunched = relaunchIn(test::kZone);
        const auto& blocks = relaunched->sealedSchedules.at(today);
        EXPECT_EQ(blocks[0]->timerProgressLogged, 0.0);
        EXPECT_EQ(blocks[1]->timerProgressLogged, 840.0);
        EXPECT_EQ(blocks[2]->timerProgressLogged, 0.0);
    }
    // One value that is not a number spoils the whole map.
    h.defaults.set(QString::fromLatin1(MirnArch::timerProgressKey),
                   QVariantMap{{QStringLiteral("%1|A#1").arg(day), 840.0}, {QStringLiteral("x"), QStringLiteral("text")}});
    const auto relaunched = relaunchIn(test::kZone);
    // The entry for A#1 is as valid as before, but the text value beside it makes the restore
    // ignore the whole map, so the block reads 0.
    EXPECT_EQ(relaunched->sealedSchedules.at(today)[1]->timerProgressLogged, 0.0);
}

TEST_F(SealedScheduleStoreTest, AWeekWrittenByANewerBuildIsLoadedWithAWarning)
{
    // Replaced on the writing object only. The relaunched one is newly built and keeps its own
    // build information, against which 99.0/9900 counts as newer.
    h.arch->sealedScheduleWriterInfo = [] {
        return QVariantMap{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("99.0")},
                           {QStringLiteral("CFBundleVersion"), QStringLiteral("9900")}};
    };
    h.arch->sealedSchedules[berlin(2025, 12, 10)] = {test::ArchHarness::block("A", berlin(2025, 12, 10, 9), 1800)};
    h.arch->persistSealedSchedules();

    // Capturing starts after the persist, so the warning found below comes from the restore.
    platform::LogCapture log;
    const auto relaunched = relaunchIn(test::kZone);
    EXPECT_TRUE(log.contains(QStringLiteral("seal-restore: week last written by a newer build (99.0/9900); loading it anyway")));
    EXPECT_EQ(relaunched->sealedSchedules.size(), 1u);
}
