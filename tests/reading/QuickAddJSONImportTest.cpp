/*
 * Checks how pasted JSON text becomes a list of task drafts. The parser first finds an item array,
 * either at the top level or under a known key, then turns strings and objects into drafts, trying
 * several member names for the same field. Unusable items are skipped, and text that gives no
 * draft returns an absent result rather than an empty list. A due value that parseDate cannot read
 * is kept as a phrase on the draft. Times without a zone are read in the Berlin calendar that the
 * tests pass in.
 */
#include "reading/QuickAddJSONImport.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace mirn {
namespace {

using QuickAddJSONImport::Draft;
using test::berlin;

// Fields other than the title stay at their defaults, so comparing whole drafts also proves that
// no notes, minutes or due date were set.
Draft titled(const char* title)
{
    Draft draft;
    draft.title = QString::fromUtf8(title);
    return draft;
}

std::optional<std::vector<Draft>> parse(const char* text)
{
    return QuickAddJSONImport::parse(QString::fromUtf8(text), test::berlinCalendar());
}

// An absent result and an empty one both come out as an empty vector, so this helper suits cases
// that expect titles.
std::vector<QString> titles(const std::optional<std::vector<Draft>>& drafts)
{
    std::vector<QString> result;
    if (drafts) {
        for (const Draft& draft : *drafts)
            result.push_back(draft.title);
    }
    return result;
}

TEST(QuickAddJSONImport, FindsTheItemArray)
{
    EXPECT_EQ(parse(R"(  ["buy milk", "  ", " call bob "]  )"), (std::vector<Draft>{titled("buy milk"), titled("call bob")}));
    // "tasks" is preferred although "items" stands first in the text.
    EXPECT_EQ(titles(parse(R"({"items":["from items"],"tasks":["from tasks"]})")), std::vector<QString>{"from tasks"});
    // A known key whose value is not an array is passed over, and the search goes on to the next
    // key.
    EXPECT_EQ(titles(parse(R"({"tasks":"not a list","list":["from list"]})")), std::vector<QString>{"from list"});
    EXPECT_EQ(titles(parse(R"({"todos":[{"text":"t"}, 4, null, true, [], {"title":"u"}]})")),
              (std::vector<QString>{"t", "u"}));

    // An array without a single usable item counts as absent too, as does a lone task object
    // outside an array. Text after the closing bracket spoils the whole input.
    for (const char* absent : {"buy milk tomorrow", R"({"title":"a single task"})", R"([" ", 3, {"notes":"x"}])",
                               "[]", R"([{"title":"unterminated")", R"(["a"] trailing)", R"({"tasks":{}})"}) {
        SCOPED_TRACE(absent);
        EXPECT_FALSE(parse(absent));
    }
}

TEST(QuickAddJSONImport, ReadsItemMembersByAlias)
{
    const auto drafts = parse(R"([
        {"title":"   ", "name":"from name", "note":"  keep  ", "mins":"+25", "due":"2025-06-20"},
        {"title":"\n", "name":"never"},
        {"task":"iso", "duration":25.7, "deadline":"2025-06-20T14:30:00Z"},
        {"task":"fraction", "estimate":25.0, "when":"2025-06-20T14:30:00.250+02:00"},
        {"task":"local", "minutes":"25 ", "duration_minutes":"25m", "durationMinutes":"25", "date":"2025-06-20 09:15"},
        {"task":"phrase", "minutes":0, "mins":30, "due":7, "dueDate":" tomorrow at five "},
        {"task":"negative", "minutes":-10, "due_date":"2025-02-30"}
    ])");
    ASSERT_TRUE(drafts);
    // Seven items give six drafts. A title of spaces lets the search go on to "name", but a title
    // of a lone newline ends it and the item is dropped, so later indexes are one lower than in
    // the text.
    ASSERT_EQ(drafts->size(), 6u);

    const Draft& byName = (*drafts)[0];
    EXPECT_EQ(byName.title, QStringLiteral("from name"));
    // Notes keep their outer spaces, unlike titles.
    EXPECT_EQ(byName.notes, QStringLiteral("  keep  "));
    EXPECT_EQ(byName.minutes, 25);
    EXPECT_EQ(byName.due, berlin(2025, 6, 20));

    // The fraction is cut off, not rounded: 25.7 becomes 25.
    EXPECT_EQ((*drafts)[1].minutes, 25);
    EXPECT_EQ((*drafts)[1].due, platform::Date::fromTimeIntervalSince1970(1750429800.0));
    EXPECT_EQ((*drafts)[2].minutes, 25);
    // The offset +02:00 equals Berlin summer time, so this is 14:30 local time, and the .250
    // survives as a quarter of a second.
    EXPECT_EQ((*drafts)[2].due, berlin(2025, 6, 20, 14, 30) + 0.25);
    EXPECT_EQ((*drafts)[3].minutes, 25);
    EXPECT_EQ((*drafts)[3].due, berlin(2025, 6, 20, 9, 15));

    const Draft& phrase = (*drafts)[4];
    EXPECT_FALSE(phrase.minutes);  // a first usable 0 ends the search
    // The number under "due" is passed over, and the text under "dueDate" is no date, so it is
    // kept unchanged, spaces included.
    EXPECT_FALSE(phrase.due);
    EXPECT_EQ(phrase.trailingDuePhrase, QStringLiteral(" tomorrow at five "));

    EXPECT_FALSE((*drafts)[5].minutes);
    // 30 February has the form of a date but does not exist, so it ends up as a phrase.
    EXPECT_EQ((*drafts)[5].trailingDuePhrase, QStringLiteral("2025-02-30"));
}

TEST(QuickAddJSONImport, BoundsMinutesAndDrafts)
{
    const auto drafts = parse(R"([
        {"title":"huge", "minutes":100000},
        {"title":"beyond 64 bits", "minutes":1e20, "duration":45},
        {"title":"long digits", "minutes":"99999999999999999999999999"},
        {"title":"negative huge", "minutes":-1e300}
    ])");
    ASSERT_TRUE(drafts);
    // A value that is too large but still fits an integer is lowered to the limit.
    EXPECT_EQ((*drafts)[0].minutes, QuickAddJSONImport::kMaxMinutes);
    // 1e20 does not fit 64 bits and counts as unusable, so the search moves on to "duration".
    EXPECT_EQ((*drafts)[1].minutes, 45);
    EXPECT_FALSE((*drafts)[2].minutes);
    EXPECT_FALSE((*drafts)[3].minutes);

    QJsonArray many;
    for (int i = 0; i < 250; ++i)
        many.append(QStringLiteral("task %1").arg(i));
    const auto capped = QuickAddJSONImport::parse(QString::fromUtf8(QJsonDocument(many).toJson()), test::berlinCalendar());
    ASSERT_TRUE(capped);
    ASSERT_EQ(capped->size(), static_cast<std::size_t>(QuickAddJSONImport::kMaxDrafts));
    // Titles run from "task 0" to "task 249". Ending at "task 99" shows that the first hundred are
    // kept and the rest dropped.
    EXPECT_EQ(capped->back().title, QStringLiteral("task 99"));
}

TEST(QuickAddJSONImport, ParsesDates)
{
    const platform::Calendar calendar = test::berlinCalendar();
    // An explicit offset is subtracted: 12:00 at -0130 is 13:30 UTC, 5400 seconds after the first
    // row. One-digit months and days are accepted, and 29 February only in a leap year. A time
    // with a zone needs its seconds, while the local form also works without them.
    const std::pair<const char*, std::optional<platform::Date>> cases[] = {
        {"2025-06-20T12:00:00Z", platform::Date::fromTimeIntervalSince1970(1750420800.0)},
        {"2025-06-20T12:00:00-0130", platform::Date::fromTimeIntervalSince1970(1750426200.0)},
        {" 2025-06-20T10:00:00\t", berlin(2025, 6, 20, 10)},
        {"2025-6-2", berlin(2025, 6, 2)},
        {"2024-02-29", berlin(2024, 2, 29)},
        {"2025-02-29", std::nullopt},
        {"2025-06-20T24:00:00Z", std::nullopt},
        {"2025-06-20 9:60", std::nullopt},
        {"20/06/2025", std::nullopt},
        {"2025-06-20T12:00Z", std::nullopt},
    };
    for (const auto& [text, date] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(QuickAddJSONImport::parseDate(QString::fromUtf8(text), calendar), date);
    }
}

}  // namespace
}  // namespace mirn
