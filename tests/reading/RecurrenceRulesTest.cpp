/*
 * Checks two text steps of FastParser through tables of cases: taking a recurrence phrase out of a
 * line, and tidying the spaces and punctuation of a title. Both steps are static calls, so no
 * parser, clock or classifier is set up. Each row runs under a trace that names its input.
 */
#include "reading/FastParser.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

struct RecurrenceCase {
    const char* line;
    // Empty when the line must give no recurrence; rest is then not compared.
    std::optional<RecurrenceKind> recurrence;
    const char* rest;
};

TEST(RecurrenceRules, ReadsOnePhrase)
{
    // Weekday numbers count from Sunday as 1, so Monday is 2 and Friday 6. With two phrases in a
    // line only one is cut: "daily and weekly" leaves "and weekly". Near misses such as "every
    // weekend" must give nothing, although they begin like a phrase that counts.
    const RecurrenceCase cases[] = {
        {"every weekday", RecurrenceKind::everyWeekday(), ""},
        {"every monday", RecurrenceKind::weekday(2), ""},
        {"Every Friday standup", RecurrenceKind::weekday(6), "standup"},
        {"gym every wed", RecurrenceKind::weekday(4), "gym"},
        {"every day", RecurrenceKind::daily(), ""},
        {"water plants daily", RecurrenceKind::daily(), "water plants"},
        {"every week", RecurrenceKind::weekly(), ""},
        {"weekly review", RecurrenceKind::weekly(), "review"},
        {"every month", RecurrenceKind::monthly(), ""},
        {"monthly", RecurrenceKind::monthly(), ""},
        {"daily and weekly", RecurrenceKind::daily(), "and weekly"},
        {"biweekly", std::nullopt, ""},
        {"every other week", std::nullopt, ""},
        {"every 2 weeks", std::nullopt, ""},
        {"every weekend", std::nullopt, ""},
        {"everyday carry", std::nullopt, ""},
    };
    for (const RecurrenceCase& c : cases) {
        SCOPED_TRACE(c.line);
        const auto result = FastParser::extractRecurrence(QString::fromUtf8(c.line), test::englishNames());
        // An ASSERT, because both optionals are dereferenced below.
        ASSERT_EQ(result.has_value(), c.recurrence.has_value());
        if (!result)
            continue;
        EXPECT_EQ(result->recurrence, *c.recurrence);
        EXPECT_EQ(result->remainingText, QString::fromUtf8(c.rest));
    }
}

TEST(RecurrenceRules, TitleCleanupTidiesWhatTheCutsLeft)
{
    // A hyphen at the start or inside a word stays, a trailing one goes.
    const std::pair<const char*, const char*> cases[] = {
        {"call mom ,, now -", "call mom, now"},
        {"report: ,", "report"},
        {"write report \u2014", "write report"},
        {"a  \t b ; ; c", "a b; c"},
        {"call\t\t, bob", "call, bob"},
        {", ; call bob", "call bob"},
        {"follow-up", "follow-up"},
        {"- buy milk", "- buy milk"},
        {"\v\f call bob \u00a0", "call bob"},
        {"\u2003; call bob", "call bob"},
        {"caf\u00e9 ,", "caf\u00e9"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FastParser::cleanUpTitle(QString::fromUtf8(text)), QString::fromUtf8(expected));
    }
}

}  // namespace
}  // namespace mirn
