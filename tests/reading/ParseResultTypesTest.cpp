/*
 * Checks how loose model answers, JSON and raw strings turn into typed parse results.
 * FallbackParseDraft::fromModelAnswer takes six optional raw fields and keeps the usable ones,
 * giving no draft when nothing worth keeping remains. RecurrenceKind is written to JSON and read
 * back, and reading is strict where the model answer is lenient: a bad shape throws a
 * DecodingError instead of being dropped. The enumerations are read from exact raw strings, either
 * as an optional or by throwing. The draft cases share one fixed moment and one list of offered
 * names.
 */
#include "platform/Json.h"
#include "reading/FallbackParseDraft.h"
#include "reading/TaskParseResult.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Day offsets count from the start of this day, so offset 0 gives 11 June at 00:00 although the
// clock says 10:00.
const Date kParseResultTypesNow = berlin(2025, 6, 11, 10, 0);
// The last two names differ only in case, so an answer of "HOME" fits both and the order decides.
const QStringList kOffered{QStringLiteral("Work"), QStringLiteral("Home"), QStringLiteral("home")};

// One row holds the raw fields in the order fromModelAnswer takes them, so a value put in the
// wrong column tests another field.
struct AnswerCase {
    const char* name;
    std::optional<qint64> dayOffset;
    std::optional<QString> time;
    std::optional<QString> semantic;
    std::optional<qint64> minutes;
    std::optional<QString> list;
    std::optional<QString> phrase;
    // An absent value means the whole answer is refused, which is different from a draft with
    // empty fields.
    std::optional<FallbackParseDraft> expected;
};

FallbackParseDraft draftWith(std::optional<Date> day, std::optional<int> minute, std::optional<DuePhrasing> semantic,
                             std::optional<int> duration, std::optional<QString> list, std::optional<QString> phrase)
{
    return {day, minute, semantic, duration, std::move(list), std::move(phrase)};
}

// Fields are judged one by one. Days 0 to 14 and durations 5 to 1440 are in range, both ends
// included. A time needs hours and minutes and is stored as minutes since midnight: " 7:05 " gives
// 7 * 60 + 5 = 425. An unknown semantic is dropped while its time stays, but a semantic whose time
// is unusable, as with "24:00", does not make a draft. Neither does a phrase alone, since it only
// says where other values came from.
TEST(ParseResultTypes, FallbackDraftKeepsOnlyUsableFields)
{
    const auto q = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
    const AnswerCase cases[] = {
        {"day 0 is today at midnight", 0, {}, {}, {}, {}, {}, draftWith(berlin(2025, 6, 11), {}, {}, {}, {}, {})},
        {"day 14", 14, {}, {}, {}, {}, {}, draftWith(berlin(2025, 6, 25), {}, {}, {}, {}, {})},
        {"day 15", 15, {}, {}, {}, {}, {}, std::nullopt},
        {"day -1", -1, {}, {}, {}, {}, {}, std::nullopt},
        {"time with semantic", {}, q(" 7:05 "), q("By"), {}, {}, {}, draftWith({}, 425, DuePhrasing::by, {}, {}, {})},
        {"unknown semantic", {}, q("7:05"), q("soonish"), {}, {}, {}, draftWith({}, 425, {}, {}, {}, {})},
        {"24:00", {}, q("24:00"), q("at"), {}, {}, {}, std::nullopt},
        {"12:60", {}, q("12:60"), {}, {}, {}, {}, std::nullopt},
        {"lone 12", {}, q("12"), {}, {}, {}, {}, std::nullopt},
        {"seconds", {}, q("12:30:00"), {}, {}, {}, {}, std::nullopt},
        {"noon", {}, q("noon"), {}, {}, {}, {}, std::nullopt},
        {"signed parts", {}, q("+7:-0"), {}, {}, {}, {}, draftWith({}, 420, {}, {}, {}, {})},
        {"duration 4", {}, {}, {}, 4, {}, {}, std::nullopt},
        {"duration 5", {}, {}, {}, 5, {}, {}, draftWith({}, {}, {}, 5, {}, {})},
        {"duration 1440", {}, {}, {}, 1440, {}, {}, draftWith({}, {}, {}, 1440, {}, {})},
        {"duration 1441", {}, {}, {}, 1441, {}, {}, std::nullopt},
        {"list work!", {}, {}, {}, {}, q("work!"), {}, draftWith({}, {}, {}, {}, QStringLiteral("Work"), {})},
        {"first offered wins", {}, {}, {}, {}, q("HOME"), {}, draftWith({}, {}, {}, {}, QStringLiteral("Home"), {})},
        {"no partial list", {}, {}, {}, {}, q("Wor"), {}, std::nullopt},
        {"placeholder list", {}, {}, {}, {}, q(" N/A "), {}, std::nullopt},
        {"phrase alone", {}, {}, {}, {}, {}, q("tomorrow"), std::nullopt},
        {"phrase trimmed", 1, {}, {}, {}, {}, q("  tomorrow \n"),
         draftWith(berlin(2025, 6, 12), {}, {}, {}, {}, QStringLiteral("tomorrow"))},
    };
    for (const AnswerCase& c : cases) {
        // The rows share one expectation, so the trace is what tells a failing row apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FallbackParseDraft::fromModelAnswer(c.dayOffset, c.time, c.semantic, c.minutes, c.list, c.phrase,
                                                      kOffered, kParseResultTypesNow, test::berlinCalendar()),
                  c.expected);
    }
}

TEST(ParseResultTypes, MeaningfulTextDropsPlaceholders)
{
    // Placeholders are matched after trimming and without regard to case, so "NULL" and "Unknown"
    // count as no text.
    for (const char* placeholder : {"", "  ", "none", "NULL", "nil", "n/a", "-", "Unknown"})
        EXPECT_FALSE(FallbackParseDraft::meaningfulText(QString::fromUtf8(placeholder))) << placeholder;
    EXPECT_EQ(FallbackParseDraft::meaningfulText(QStringLiteral(" Next Friday\n")), QStringLiteral("Next Friday"));
    EXPECT_FALSE(FallbackParseDraft::meaningfulText(std::nullopt));
}

TEST(ParseResultTypes, RecurrenceKindUsesTheKeyedForm)
{
    const auto parse = [](const char* text) { return QJsonDocument::fromJson(text).object(); };
    // The single key names the case and its value is an object. A payload sits under "_0", and a
    // case without one still gets an empty object.
    EXPECT_EQ(RecurrenceKind::weekday(2).toJson(), QJsonValue(parse(R"({"weekday":{"_0":2}})")));
    EXPECT_EQ(RecurrenceKind::everyWeekday().toJson(), QJsonValue(parse(R"({"everyWeekday":{}})")));
    for (const RecurrenceKind kind : {RecurrenceKind::daily(), RecurrenceKind::weekly(), RecurrenceKind::weekday(7),
                                      RecurrenceKind::everyWeekday(), RecurrenceKind::monthly()})
        EXPECT_EQ(RecurrenceKind::fromJson(kind.toJson()), kind);

    EXPECT_EQ(RecurrenceKind::fromJson(parse(R"({"weekday":{"_0":6}})")), RecurrenceKind::weekday(6));
    // Unknown keys are ignored when keys are counted, so "unrelated" does no harm beside "daily".
    EXPECT_EQ(RecurrenceKind::fromJson(parse(R"({"daily":{},"unrelated":1})")), RecurrenceKind::daily());
    // The known keys here number zero, two and zero. "yearly" is not a known case, so it fails
    // with the same reason as an empty object.
    for (const char* bad : {R"({})", R"({"daily":{},"weekly":{}})", R"({"yearly":{}})"}) {
        // A plain EXPECT_THROW could not look at the reason, so the error is caught by hand and a
        // missing throw is reported explicitly.
        try {
            RecurrenceKind::fromJson(parse(bad));
            ADD_FAILURE() << bad;
        } catch (const platform::json::DecodingError& error) {
            EXPECT_EQ(error.reason(), QStringLiteral("Invalid number of keys found, expected one.")) << bad;
        }
    }
    // These have exactly one known key but a wrong value below it: no "_0", a string, a fraction,
    // and a boolean in place of the object.
    for (const char* bad : {R"({"weekday":{}})", R"({"weekday":{"_0":"6"}})", R"({"weekday":{"_0":6.5}})",
                            R"({"daily":true})"})
        EXPECT_THROW(RecurrenceKind::fromJson(parse(bad)), platform::json::DecodingError) << bad;
    EXPECT_THROW(RecurrenceKind::fromJson(QJsonValue(QStringLiteral("daily"))), platform::json::DecodingError);
}

TEST(ParseResultTypes, EnumerationsReadTheirExactRawValues)
{
    // The trailing underscore exists because explicit and default are C++ keywords; it must not
    // leak into the raw string.
    EXPECT_EQ(toRaw(DurationSource::explicit_), QStringLiteral("explicit"));
    EXPECT_EQ(toRaw(DurationSource::default_), QStringLiteral("default"));
    EXPECT_EQ(fromRaw<DurationSource>(u"keyword"), DurationSource::keyword);
    EXPECT_EQ(fromRaw<DateSource>(u"userOverride"), DateSource::userOverride);
    EXPECT_EQ(fromRaw<DuePhrasing>(u"bare"), DuePhrasing::bare);
    // Raw values are case-sensitive here, whereas fromModelAnswer accepts "By" for the same
    // enumeration.
    EXPECT_FALSE(fromRaw<DuePhrasing>(u"By"));
    EXPECT_FALSE(fromRaw<DateSource>(u"Regex"));
    EXPECT_THROW(platform::json::toEnum<DurationSource>(QJsonValue(QStringLiteral("guess")), QStringLiteral("source")),
                 platform::json::DecodingError);
}

}  // namespace
}  // namespace mirn
