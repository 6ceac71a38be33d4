/*
 * Checks how a typed line is tied to one of the offered lists, either by a # or @ token anywhere
 * in it or by a list title at its end. Both table tests feed rows of one shape to the matcher and
 * compare the whole optional, so the right list with wrong leftover text still fails. The last
 * test checks the name and space clean-up on its own.
 */
#include "reading/ListToken.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using ListToken::Candidate;
using ListToken::Match;

struct ListCase {
    const char* line;
    std::vector<Candidate> lists;
    // Empty when no list may be picked; otherwise the chosen list's id and the line with its token
    // or title taken out.
    std::optional<Match> expected;
};

const Candidate kWork{QStringLiteral("w"), QStringLiteral("Work")};
const Candidate kWorkshop{QStringLiteral("ws"), QStringLiteral("Workshop")};
const Candidate kFinance{QStringLiteral("f"), QStringLiteral("Finance")};
const Candidate kGroceries{QStringLiteral("g"), QStringLiteral("Groceries")};

Match match(const char* id, const char* text)
{
    return Match{QString::fromUtf8(id), QString::fromUtf8(text)};
}

TEST(ListToken, TokensNameOneList)
{
    // An exact name beats a longer one that starts with it: #work gives w although Workshop fits
    // too. An unknown token does not end the search, so #later stays in the text and #work is
    // still read.
    const ListCase cases[] = {
        {"review #work", {kWork, kWorkshop}, match("w", "review")},
        {"review #works", {kWork, kWorkshop}, match("ws", "review")},   // unique prefix
        {"review #wor", {kWork, kWorkshop}, std::nullopt},                // two prefixes
        {"#home tidy", {{"h1", "Home"}, {"h2", "Home"}}, std::nullopt},   // ambiguous
        {"email#work", {kWork}, std::nullopt},
        {"#work email", {kWork}, match("w", "email")},
        {"send @work, then rest", {kWork}, match("w", "send then rest")},
        {"pay rent #finance due friday", {kFinance}, match("f", "pay rent due friday")},
        {"#later #work review", {kWork}, match("w", "#later review")},
        {"# work", {kWork}, std::nullopt},
        {"ping #Work-&-Life", {{"wl", "Work & Life"}}, match("wl", "ping")},
        {"anything #work", {}, std::nullopt},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ListToken::extract(QString::fromUtf8(c.line), c.lists), c.expected);
    }
}

TEST(ListToken, TrailingTitlesNameOneList)
{
    // Weekly Shopping ends in Shopping, so the longer title must win, or "weekly" would stay in
    // the text.
    const Candidate shopping{QStringLiteral("s"), QStringLiteral("Shopping")};
    const Candidate weeklyShopping{QStringLiteral("ws"), QStringLiteral("Weekly Shopping")};
    const ListCase cases[] = {
        {"buy milk to groceries", {kGroceries}, match("g", "buy milk")},
        {"buy  milk   Groceries", {kGroceries}, match("g", "buy milk")},
        {"groceries", {kGroceries}, std::nullopt},
        {"to groceries", {kGroceries}, std::nullopt},
        {"buy milk weekly shopping", {shopping, weeklyShopping}, match("ws", "buy milk")},
        {"buy milk shopping", {shopping, {"s2", "Shopping"}}, match("s", "buy milk")},
        {"buy milk to groceries.", {kGroceries}, std::nullopt},
        {"buy milk", {}, std::nullopt},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ListToken::trailingListMatch(QString::fromUtf8(c.line), c.lists), c.expected);
    }
}

TEST(ListToken, NamesCompareByLettersAndDigits)
{
    EXPECT_EQ(ListToken::normalizedName(u"Work & Life"), QStringLiteral("worklife"));
    // U+1D7D9 is a digit outside the 16-bit range and takes two QChars, so testing one QChar at a
    // time would lose it.
    EXPECT_EQ(ListToken::normalizedName(u"Caf\u00e9 \U0001D7D9!"), QStringLiteral("caf\u00e9\U0001D7D9"));
    EXPECT_EQ(ListToken::normalizedName(u"!!"), QString());
    EXPECT_EQ(ListToken::collapsedSpaces(u"  a   b  "), QStringLiteral("a b"));
}

}  // namespace
}  // namespace mirn
