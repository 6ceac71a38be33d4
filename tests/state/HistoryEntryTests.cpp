/*
 * Pins down the stored JSON form of history entries and how damaged data is handled. Single
 * entries go through toJson and fromJson, where fromJson throws on a value it cannot accept.
 * decodeHistory and encodeHistory handle the whole list: they leave out an entry that cannot be
 * read or written, log it and carry on with the rest. The expected texts are compared byte for
 * byte, so a changed key or number format shows up as a failure.
 */
#include "state/HistoryEntry.h"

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

// A fixed id keeps the expected JSON and log lines constant. It is written in upper case and
// without braces, unlike the text it is parsed from here.
const QUuid kID = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-4d01-b42d-00cf4fc964ff}"));

// Sets just id, title and date; the other fields keep their defaults, so a test sees exactly what
// it adds. Entries made here share one id.
HistoryEntry entry(const char* title, Date date)
{
    HistoryEntry e;
    e.id = kID;
    e.title = QString::fromUtf8(title);
    e.date = date;
    return e;
}

QJsonObject object(const char* text)
{
    return json::parse(QByteArray(text)).toObject();
}

// Counts error-level entries alone, so messages of other levels do not affect the expected
// numbers.
std::size_t errorCount(const platform::LogCapture& log)
{
    std::size_t count = 0;
    for (const auto& e : log.entries())
        count += e.level == platform::LogLevel::error ? 1 : 0;
    return count;
}

}  // namespace

TEST(HistoryEntry, WritesOnlyWhatItHoldsWithDatesSince2001)
{
    // Optional fields without a value are left out, while the four flags are written even when
    // false. QJsonObject keeps its keys sorted, which makes the byte comparison stable.
    EXPECT_EQ(json::serialize(entry("Essay", Date(0)).toJson()),
              QByteArray(R"({"cognitiveLoadUserSet":false,"date":0,"durationUserSet":false,"hadAlarm":false,)"
                         R"("id":"6F9619FF-8B86-4D01-B42D-00CF4FC964FF","isMustDo":false,"title":"Essay"})"));
    EXPECT_TRUE(json::serialize(entry("Essay", Date(86400)).toJson()).contains(R"("date":86400,)"));

    // Every optional field gets a value so that each key appears in the output; the half second in
    // the date checks that fractions survive.
    HistoryEntry full = entry("Lab report", Date(788950800.5));
    full.taskID = QStringLiteral("R-7");
    full.isMustDo = true;
    full.cognitiveLoad = 0.8;
    full.listId = QStringLiteral("L-1");
    full.taskCategoryRaw = QStringLiteral("Deep Focus");
    full.durationSeconds = 5400;
    full.dueDate = Date(789000000);
    full.durationUserSet = true;
    full.durationSourceRaw = QStringLiteral("user");
    full.cognitiveLoadUserSet = true;
    full.notes = QStringLiteral("bring data");
    full.intention = QStringLiteral("finish methods");
    full.deletedFromCalendarIdentifier = QStringLiteral("L-2");
    full.hadAlarm = true;
    full.pinnedDay = Date(788918400);
    full.lockedStartTime = Date(788954400);
    full.lockedDuration = 2700;
    full.lockedDay = Date(788918400);
    // Set to false on purpose: this field has three states, and an explicit false must be written
    // rather than omitted.
    full.noveltyFlag = false;
    full.urgencyScore = 0.5;
    full.stakesLevel = 0.25;
    full.pressureScore = 0.125;
    full.timeSemanticUserRaw = QStringLiteral("by");
    const QByteArray written = json::serialize(full.toJson());
    EXPECT_EQ(written,
              QByteArray(R"({"cognitiveLoad":0.8,"cognitiveLoadUserSet":true,"date":788950800.5,"deletedFromCalendarIdentifier":"L-2",)"
                         R"("dueDate":789000000,"durationSeconds":5400,"durationSourceRaw":"user","durationUserSet":true,"hadAlarm":true,)"
                         R"("id":"6F9619FF-8B86-4D01-B42D-00CF4FC964FF","intention":"finish methods","isMustDo":true,"listId":"L-1",)"
                         R"("lockedDay":788918400,"lockedDuration":2700,"lockedStartTime":788954400,)"
                         R"("notes":"bring data","noveltyFlag":false,)"
                         R"("pinnedDay":788918400,"pressureScore":0.125,"stakesLevel":0.25,"taskCategoryRaw":"Deep Focus","taskID":"R-7",)"
                         R"("timeSemanticUserRaw":"by","title":"Lab report","urgencyScore":0.5})"));
    // Reading and writing again must give the same bytes, so a field that is written but not read
    // back would be noticed here.
    EXPECT_EQ(json::serialize(HistoryEntry::fromJson(json::parse(written)).toJson()), written);

    const HistoryEntry noNovelty = HistoryEntry::fromJson(entry("x", Date(0)).toJson());
    EXPECT_EQ(noNovelty.noveltyFlag, std::nullopt) << "absent and false stay apart";
}

TEST(HistoryEntry, ReadsLenientlyWhereTheFormatAllowsAndStrictlyElsewhere)
{
    // Null and missing flags both read as false, an unknown key is ignored, and the missing id is
    // replaced by a new one.
    const QJsonObject bare = object(R"({"title":"Call","date":86400,"isMustDo":null,"hadAlarm":null,"unknown":[1]})");
    const HistoryEntry first = HistoryEntry::fromJson(bare);
    const HistoryEntry second = HistoryEntry::fromJson(bare);
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id) << "a missing id is made anew at each read";
    EXPECT_EQ(first.date, Date(86400));
    EXPECT_FALSE(first.isMustDo);
    EXPECT_FALSE(first.durationUserSet);
    EXPECT_FALSE(first.cognitiveLoadUserSet);
    EXPECT_FALSE(first.hadAlarm);
    EXPECT_FALSE(first.taskID);
    EXPECT_FALSE(first.lockedDuration) << "an entry written before locks kept their length";

    // In order: no title, no date, a date as text, a malformed id, a flag as text, a number as
    // text, and a null title. A malformed id is thus refused although a missing one is replaced,
    // and null is accepted for a flag but not for the title.
    for (const char* broken : {R"({"date":0})", R"({"title":"x"})", R"({"title":"x","date":"2001-01-01"})",
                               R"({"title":"x","date":0,"id":"nope"})", R"({"title":"x","date":0,"isMustDo":"true"})",
                               R"({"title":"x","date":0,"cognitiveLoad":"high"})", R"({"title":null,"date":0})"})
        EXPECT_THROW(HistoryEntry::fromJson(object(broken)), json::DecodingError) << broken;
}

TEST(HistoryEntry, OneBadEntryCostsOnlyItselfAndNothingStopsTheSave)
{
    // The capture has to exist before decoding starts, or the messages would be missed.
    platform::LogCapture log;
    const auto entries = decodeHistory(QByteArray(R"([{"title":"a","date":1},{"date":2},{"title":"c","date":3},"x"])"));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].title, QStringLiteral("a"));
    EXPECT_EQ((*entries)[1].title, QStringLiteral("c"));
    EXPECT_EQ(errorCount(log), 2u);
    // The index in the message is the position in the stored array, counted from zero: the entry
    // without a title is 1, the bare string 3.
    EXPECT_TRUE(log.messages().front().startsWith(QStringLiteral("history-load: skipped entry index=1: ")));

    // Input that is not a complete JSON array gives no value at all, which callers can tell apart
    // from an empty history. The capture is made anew in each round, so one error is expected per
    // input.
    for (const char* unreadable : {"", "{}", "[{"}) {
        platform::LogCapture again;
        EXPECT_FALSE(decodeHistory(QByteArray(unreadable))) << unreadable;
        EXPECT_EQ(errorCount(again), 1u);
    }

    // JSON has no form for NaN or infinity. An optional field holding one is dropped and the rest
    // of the entry kept, as urgencyScore shows; the date is required, so a non-finite date costs
    // the whole entry.
    HistoryEntry nanLoad = entry("kept", Date(5));
    nanLoad.cognitiveLoad = std::numeric_limits<double>::quiet_NaN();
    nanLoad.dueDate = Date(std::numeric_limits<double>::infinity());
    nanLoad.urgencyScore = 0.5;
    HistoryEntry nanDate = entry("dropped", Date(std::numeric_limits<double>::quiet_NaN()));
    platform::LogCapture saving;
    const QByteArray stored = encodeHistory({nanLoad, nanDate, entry("last", Date(6))});
    const auto back = decodeHistory(stored);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].title, QStringLiteral("kept"));
    EXPECT_FALSE((*back)[0].cognitiveLoad);
    EXPECT_FALSE((*back)[0].dueDate);
    EXPECT_EQ((*back)[0].urgencyScore, 0.5);
    EXPECT_EQ((*back)[1].title, QStringLiteral("last"));
    // One line names all fields dropped from an entry. The comparison is exact and comes after
    // decoding, so reading the result back must log nothing.
    EXPECT_EQ(saving.messages(),
              (std::vector<QString>{"history-save: dropped non-finite cognitiveLoad,dueDate id=6F9619FF-8B86-4D01-B42D-00CF4FC964FF",
                                    "history-save: left out an entry with a non-finite date id=6F9619FF-8B86-4D01-B42D-00CF4FC964FF"}));
    EXPECT_EQ(encodeHistory({}), QByteArray("[]"));
}
