/*
 * Covers three separate parts of Letter: shortening a title to a character limit, choosing which
 * producer keys to retire, and converting a letter to and from JSON. The first two run tables of
 * inputs and expected results through static functions. The JSON test builds one valid letter,
 * checks its written form, then alters copies of that JSON to see which changes the reader accepts
 * and which make it throw.
 */
#include "model/Letter.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace mirn {
namespace {

// Counts code points, not UTF-16 units. For the plain titles measured below that equals the
// visible characters, but a letter with a combining accent would count as two.
int characters(const QString& text)
{
    return static_cast<int>(text.toUcs4().size());
}

TEST(LetterTests, ClippedTitleCutsAtASpaceOnlyWhenItKeepsHalfTheLimit)
{
    const QString ellipsis(QChar(0x2026));
    struct Case {
        QString title;
        // Includes the ellipsis, so a shortened title keeps at most limit - 1 characters of its
        // text.
        int limit;
        QString expected;
    };
    // With limit 20 there is room for 19 characters. For the slides title these end in the space
    // after "slides", past half the limit, so the cut falls there. In the second title the last
    // space comes after "Go to", too early to be worth cutting at, so the long word is split.
    const std::vector<Case> cases = {
        {"Prepare the slides for Monday review", 20, "Prepare the slides" + ellipsis},
        {"Go to supercalifragilisticexpialidocious", 20, "Go to supercalifrag" + ellipsis},
        {QString(39, QLatin1Char('x')), 20, QString(19, QLatin1Char('x')) + ellipsis},
        {QString(20, QLatin1Char('y')), 20, QString(20, QLatin1Char('y'))},
        {QString(21, QLatin1Char('y')), 20, QString(19, QLatin1Char('y')) + ellipsis},
        {"  \t short title \n", 64, "short title"},
        {"abc\ndefghijklmnopqrstuvwxyz", 5, "abc\n" + ellipsis},  // a line break stays before the ellipsis
        {"longer", 1, ellipsis},
        // Characters as the person sees them: an accent with its letter counts once.
        {QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301"), 5, QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301")},
        {QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"), 5, QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301") + ellipsis},
        // A limit below 1 leaves no room for anything.
        {"anything", 0, ""},
        {"anything", -3, ""},
        {"   ", 0, ""},
    };
    for (const Case& c : cases) {
        const QString clipped = Letter::clippedTitle(c.title, c.limit);
        EXPECT_EQ(clipped, c.expected) << c.title.toStdString() << " / " << c.limit;
    }
    // 18 characters and the ellipsis; the split word below fills the limit exactly with 19 and the
    // ellipsis.
    EXPECT_EQ(characters(Letter::clippedTitle("Prepare the slides for Monday review", 20)), 19);
    EXPECT_EQ(characters(Letter::clippedTitle("Go to supercalifragilisticexpialidocious", 20)), 20);
}

TEST(LetterTests, KeysToRetireFollowsKeepPrefixLiveThenAffected)
{
    const QString prefix = QStringLiteral("no-room:");
    const QStringList keys = {"no-room:a", "no-room:b", "deadline-shortfall:a", "no-room:", "no-room:c"};
    struct Case {
        const char* name;
        // Holds full keys, while affected and live hold the part after the prefix. For the key
        // "no-room:" that part is the empty string.
        QSet<QString> keeping;
        // nullopt means no restriction, so any key with the prefix may go; an empty set means that
        // nothing is affected.
        std::optional<QSet<QString>> affected;
        std::optional<QSet<QString>> live;
        QStringList expected;
    };
    // In the "not live wins" row, a goes because it is affected and b stays because it is live and
    // unaffected. The empty suffix and c go because they are not live. Results keep the order of
    // the input keys.
    const std::vector<Case> cases = {
        {"all of the prefix", {}, std::nullopt, std::nullopt, {"no-room:a", "no-room:b", "no-room:", "no-room:c"}},
        {"kept stay", {"no-room:b"}, std::nullopt, std::nullopt, {"no-room:a", "no-room:", "no-room:c"}},
        {"empty affected", {}, QSet<QString>{}, std::nullopt, {}},
        {"affected only", {}, QSet<QString>{"a", ""}, std::nullopt, {"no-room:a", "no-room:"}},
        {"not live wins over affected", {}, QSet<QString>{"a"}, QSet<QString>{"a", "b"}, {"no-room:a", "no-room:", "no-room:c"}},
        {"kept even when not live", {"no-room:c"}, QSet<QString>{}, QSet<QString>{}, {"no-room:a", "no-room:b", "no-room:"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Letter::keysToRetire(keys, c.keeping, prefix, c.affected, c.live), c.expected) << c.name;
}

TEST(LetterTests, JsonCodingRoundTripsAndRefusesIncompleteLetters)
{
    Letter letter;
    letter.id = QUuid::fromString(QStringLiteral("6f1c2a34-5b6d-4e7f-8a9b-0c1d2e3f4a5b"));
    // A whole second, so the ISO 8601 text, which shows no fraction here, still reads back as an
    // equal date.
    letter.date = platform::Date::fromTimeIntervalSince1970(1718000000);
    letter.line = QStringLiteral("No room today for \u201cEssay\u201d.");
    letter.kind = LetterKind::autonomous;
    letter.producerKey = QStringLiteral("no-room:r1");
    letter.isReadOnly = true;

    const QJsonObject json = letter.toJson();
    EXPECT_EQ(json.value("id").toString(), QStringLiteral("6F1C2A34-5B6D-4E7F-8A9B-0C1D2E3F4A5B"));
    EXPECT_EQ(json.value("date").toString(), QStringLiteral("2024-06-10T06:13:20Z"));
    EXPECT_EQ(json.value("kind").toString(), QStringLiteral("autonomous"));
    EXPECT_FALSE(json.contains("undoToken"));
    EXPECT_EQ(Letter::fromJson(json), letter);
    EXPECT_EQ(qHash(Letter::fromJson(json)), qHash(letter));
    // Writer and reader must be given the same date coding.
    EXPECT_EQ(Letter::fromJson(letter.toJson(LetterDateCoding::referenceDate), LetterDateCoding::referenceDate), letter);

    QJsonObject lowerCaseId = json;
    lowerCaseId.insert("id", QStringLiteral("6f1c2a34-5b6d-4e7f-8a9b-0c1d2e3f4a5b"));
    // An explicit null in an optional field reads as absent, and the unknown field added next is
    // ignored.
    lowerCaseId.insert("producerKey", QJsonValue::Null);
    lowerCaseId.insert("extra", 1);
    const Letter read = Letter::fromJson(lowerCaseId);
    EXPECT_EQ(read.id, letter.id);
    EXPECT_FALSE(read.producerKey.has_value());

    // These fields have no fallback: a letter lacking one of them is refused rather than filled
    // with defaults.
    for (const char* broken : {"id", "date", "line", "kind", "isReadOnly"}) {
        QJsonObject missing = json;
        missing.remove(QString::fromLatin1(broken));
        EXPECT_THROW(Letter::fromJson(missing), platform::json::DecodingError) << broken;
    }
    QJsonObject badKind = json;
    badKind.insert("kind", QStringLiteral("Reaction"));
    EXPECT_THROW(Letter::fromJson(badKind), platform::json::DecodingError);
    QJsonObject badDate = json;
    badDate.insert("date", QStringLiteral("yesterday"));
    EXPECT_THROW(Letter::fromJson(badDate), platform::json::DecodingError);
}

}  // namespace
}  // namespace mirn
