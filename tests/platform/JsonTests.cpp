/*
 * Checks strict JSON decoding, encoding and number text. Decoding cases go from text through
 * valueOf to a QJsonValue, then into a typed conversion or an ObjectReader, and decodingFailure
 * turns a thrown DecodingError into a string that can be compared. Encoding cases go the other
 * way, from the helpers or an ObjectWriter through serialize, and some are parsed back to show
 * that the values survive. The tests share no mutable state, so their order doesn't matter.
 */
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace mirn {
namespace {
enum class Shade { light, dark };
}  // namespace
// The specialization has to sit in namespace mirn itself, outside the unnamed namespace, and come
// before the tests that decode or write a Shade. That is why the namespace is closed and opened
// again around it.
template <>
struct RawValues<Shade> {
    static constexpr std::pair<Shade, std::string_view> table[] = {{Shade::light, "light"}, {Shade::dark, "dark"}};
};
}  // namespace mirn

namespace mirn::platform::json {
namespace {

// Malformed text throws here, before the conversion under test is reached. Inside decodingFailure
// such an error would look like the conversion's own, so the literals passed in must be valid
// JSON.
QJsonValue valueOf(const char* text)
{
    return parse(QByteArray(text));
}

// The error a call throws, as "<path>: <reason>"; empty when it does not throw.
template <class F>
std::string decodingFailure(F&& call)
{
    // An exception that isn't a DecodingError passes through, and GoogleTest then fails the test.
    // Callers take an empty result to mean success.
    try {
        call();
    } catch (const DecodingError& error) {
        return error.description().toStdString();
    }
    return {};
}

std::string str(const QString& text)
{
    return text.toStdString();
}

TEST(JsonDecoding, ScalarsComeOnlyFromTheirOwnKind)
{
    struct Case {
        const char* json;
        const char* kind;
        bool ok;
    };
    // A number counts as an int by its value, not its spelling: 3.0 and 1e2 (100) are whole and
    // pass, 3.5 and -0.5 are not. 1e20 is whole but above the qint64 maximum of about 9.22e18, so
    // it fails too. Quoted numbers and booleans are not converted.
    const Case cases[] = {
        {"true", "bool", true},      {"1", "bool", false},        {"\"true\"", "bool", false},
        {"3", "int", true},          {"3.0", "int", true},        {"3.5", "int", false},
        {"\"3\"", "int", false},     {"true", "int", false},      {"1e2", "int", true},
        {"1e20", "int", false},      {"-0.5", "int", false},      {"2.5", "double", true},
        {"7", "double", true},       {"\"2.5\"", "double", false}, {"\"x\"", "string", true},
        {"5", "string", false},      {"null", "string", false},   {"[\"a\"]", "strings", true},
        {"[\"a\",1]", "strings", false}, {"{}", "object", true},  {"[]", "object", false},
        {"[]", "array", true},       {"{}", "array", false},
    };
    for (const Case& c : cases) {
        const QJsonValue value = valueOf(c.json);
        const QString kind = QString::fromLatin1(c.kind);
        // The conversions' results are dropped, as only the throw matters. The last else takes
        // whatever kind is left, so a misspelt kind in the table would be tested as an array.
        const std::string failure = decodingFailure([&] {
            if (kind == u"bool")
                toBool(value, QStringLiteral("v"));
            else if (kind == u"int")
                toInt(value, QStringLiteral("v"));
            else if (kind == u"double")
                toDouble(value, QStringLiteral("v"));
            else if (kind == u"string")
                toString(value, QStringLiteral("v"));
            else if (kind == u"strings")
                toStringList(value, QStringLiteral("v"));
            else if (kind == u"object")
                toObject(value, QStringLiteral("v"));
            else
                toArray(value, QStringLiteral("v"));
        });
        EXPECT_EQ(failure.empty(), c.ok) << c.json << " as " << c.kind << ": " << failure;
        if (!c.ok) {
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with the path "v" that was passed in. An element's path, such as v[1], passes
            // as well.
            EXPECT_EQ(failure.rfind("v", 0), 0u) << failure;
        }
    }
}

TEST(JsonDecoding, IntegersAreExactAcrossTheWholeRange)
{
    // Integers must stay integers all the way from the text to toInt. Through a double,
    // 9223372036854775807 would round up to 2^63, and 9007199254740993 down to 9007199254740992.
    EXPECT_EQ(toInt(valueOf("9223372036854775807"), {}), std::numeric_limits<qint64>::max());
    EXPECT_EQ(toInt(valueOf("-9223372036854775808"), {}), std::numeric_limits<qint64>::min());
    EXPECT_EQ(toInt(valueOf("9007199254740993"), {}), 9007199254740993LL);  // not representable as a double
    EXPECT_EQ(toInt(valueOf("-3.0"), {}), -3);
    // One above the maximum, and then 2^64 - 1. Both must fail instead of wrapping, which would
    // give the minimum and -1.
    EXPECT_FALSE(decodingFailure([] { toInt(valueOf("9223372036854775808"), {}); }).empty());
    EXPECT_FALSE(decodingFailure([] { toInt(valueOf("18446744073709551615"), {}); }).empty());
}

TEST(JsonDecoding, KeysAreReadStrictlyWithTheirPath)
{
    // The document puts one key at the top and the others one level down, so that paths are
    // checked with and without a prefix. Nothing reads "extra": unknown keys are no error.
    const ObjectReader root = ObjectReader::of(valueOf(R"({
        "settings": {"count": 4, "label": null, "tags": ["a", 2], "extra": "ignored"},
        "flag": false
    })"));
    const ObjectReader settings = root.nested(QStringLiteral("settings"));

    EXPECT_EQ(settings.decodeInt(QStringLiteral("count")), 4);
    EXPECT_FALSE(root.decodeBool(QStringLiteral("flag")));

    // A missing key, a null and a wrong kind are three different failures. The path grows by a dot
    // and the key, or by a zero-based index in brackets: tags[1] is the 2 after "a".
    EXPECT_EQ(decodingFailure([&] { settings.decodeInt(QStringLiteral("missing")); }),
              "settings.missing: no value associated with key \"missing\"");
    EXPECT_EQ(decodingFailure([&] { settings.decodeString(QStringLiteral("label")); }),
              "settings.label: expected a value but found null instead");
    EXPECT_EQ(decodingFailure([&] { settings.decodeStringList(QStringLiteral("tags")); }),
              "settings.tags[1]: expected to decode String but found a number instead");
    // The root reader has an empty path, so the message starts with the key itself and has no
    // leading dot.
    EXPECT_EQ(decodingFailure([&] { root.nested(QStringLiteral("flag")); }),
              "flag: expected to decode Dictionary but found a Bool instead");

    // Optionals: missing and null are absent, the wrong kind is still an error.
    EXPECT_EQ(settings.decodeStringIfPresent(QStringLiteral("label")), std::nullopt);
    EXPECT_EQ(settings.decodeIntIfPresent(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(settings.decodeIntIfPresent(QStringLiteral("count")), 4);
    EXPECT_EQ(decodingFailure([&] { settings.decodeBoolIfPresent(QStringLiteral("count")); }),
              "settings.count: expected to decode Bool but found a number instead");
}

TEST(JsonDecoding, EnumsFromExactRawText)
{
    // The keys cover an exact match, a match in letters but not in case, and a value that isn't
    // text. "d" is left out, so only that one may read as absent.
    const ObjectReader reader = ObjectReader::of(valueOf(R"({"a": "dark", "b": "Dark", "c": 1})"));
    EXPECT_EQ(reader.decodeEnum<Shade>(QStringLiteral("a")), Shade::dark);
    EXPECT_EQ(decodingFailure([&] { reader.decodeEnum<Shade>(QStringLiteral("b")); }),
              "b: cannot initialize from invalid raw value \"Dark\"");
    EXPECT_FALSE(decodingFailure([&] { reader.decodeEnumIfPresent<Shade>(QStringLiteral("c")); }).empty());
    EXPECT_EQ(reader.decodeEnumIfPresent<Shade>(QStringLiteral("d")), std::nullopt);
}

TEST(JsonUuid, WrittenUpperCaseWithoutBracesAndReadStrictly)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}"));
    EXPECT_EQ(fromUuid(uuid), QJsonValue(QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301")));
    // Lower case is accepted when reading although fromUuid writes upper case, so text from other
    // writers still gives an equal UUID.
    EXPECT_EQ(toUuid(QJsonValue(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301")), {}), uuid);
    // The null UUID is a valid value that must survive the round trip. QUuid::fromString also
    // returns it on failure, so toUuid can't take a null result alone as the sign of bad text.
    EXPECT_EQ(toUuid(fromUuid(QUuid()), {}), QUuid());
    // Braces, missing hyphens, a letter that is no hex digit, and no text at all. Qt itself
    // accepts the braced form, so toUuid has to be stricter than QUuid::fromString.
    for (const char* bad : {"{3F2504E0-4F89-41D3-9A0C-0305E82C3301}", "3F2504E04F8941D39A0C0305E82C3301",
                            "3F2504E0-4F89-41D3-9A0C-0305E82C330G", ""}) {
        EXPECT_FALSE(decodingFailure([&] { toUuid(QJsonValue(QString::fromLatin1(bad)), {}); }).empty()) << bad;
    }
}

TEST(JsonDates, SecondsSince2001ByDefaultOr1970WhereAsked)
{
    // Half a second is exact in binary, so the results can be compared with EXPECT_EQ and need no
    // tolerance.
    const Date date = Date::fromTimeIntervalSince1970(1765000000.5);
    EXPECT_EQ(fromDate(date).toDouble(), 1765000000.5 - Date::kSeconds1970To2001);
    EXPECT_EQ(fromDate(date, DateEpoch::unix1970).toDouble(), 1765000000.5);

    ObjectWriter writer;
    writer.set(QStringLiteral("at"), date);
    // The JSON holds a bare number and no hint of its epoch. The reader must name the same epoch
    // as the writer, or the date comes out 31 years off.
    writer.set(QStringLiteral("at1970"), date, DateEpoch::unix1970);
    writer.setIfPresent(QStringLiteral("none"), std::optional<Date>{}, DateEpoch::unix1970);
    const ObjectReader reader = ObjectReader::of(parse(serialize(writer.object())));
    EXPECT_EQ(reader.decodeDate(QStringLiteral("at")), date);
    EXPECT_EQ(reader.decodeDate(QStringLiteral("at1970"), DateEpoch::unix1970), date);
    EXPECT_FALSE(reader.object().contains(QStringLiteral("none")));
    EXPECT_FALSE(decodingFailure([] { toDate(QJsonValue(QStringLiteral("2026-01-01")), {}); }).empty());
}

TEST(JsonEncoding, NonFiniteNumbersAreRefusedWhereverTheyAppear)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(fromDouble(nan), EncodingError);
    EXPECT_THROW(fromDouble(-inf), EncodingError);
    EXPECT_THROW(fromDate(Date(inf)), EncodingError);
    ObjectWriter writer;
    // The value must be refused before the key is inserted, so that a caller who catches the error
    // doesn't keep a half-written entry.
    EXPECT_THROW(writer.set(QStringLiteral("x"), inf), EncodingError);
    EXPECT_FALSE(writer.object().contains(QStringLiteral("x")));

    // Values built without the helpers are still checked when written, however deep.
    QJsonObject nested{{QStringLiteral("list"), QJsonArray{1.0, QJsonValue(nan)}}};
    try {
        // Qt's own writer would silently turn the NaN into null. Here serialize has to walk the
        // whole value first and name the place: index 1, after the 1.0, in "list" under "outer".
        serialize(QJsonObject{{QStringLiteral("outer"), nested}});
        // Without this line the test would pass when serialize doesn't throw, because the check in
        // the catch block would simply be skipped.
        FAIL() << "a NaN was written";
    } catch (const EncodingError& error) {
        EXPECT_TRUE(error.description().startsWith(u"outer.list[1]")) << error.what();
    }
    EXPECT_THROW(serialize(QJsonValue(inf)), EncodingError);
}

TEST(JsonEncoding, WriterOmitsAbsentOptionalsAndWritesEnumsAsRawText)
{
    ObjectWriter writer;
    writer.setIfPresent(QStringLiteral("missing"), std::optional<QString>{});
    writer.setIfPresent(QStringLiteral("count"), std::optional<qint64>{5});
    writer.set(QStringLiteral("shade"), Shade::dark);
    writer.set(QStringLiteral("tags"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    // QJsonObject keeps its keys sorted, so this order is alphabetical and doesn't come from the
    // order of the set calls. The absent optional leaves no key at all, not a null.
    EXPECT_EQ(serialize(writer.object()), QByteArray(R"({"count":5,"shade":"dark","tags":["a","b"]})"));
}

TEST(JsonText, SerializeIsCompactUtf8WithShortestNumbers)
{
    const QJsonObject object{
        {QStringLiteral("a"), 0.1},
        {QStringLiteral("b"), 3.0},
        {QStringLiteral("c"), QJsonArray{1e21, 0.1 + 0.2, 1765000000.25, 5e-324}},
        {QStringLiteral("d"), QStringLiteral("Grüße \"quoted\"\n")},
    };
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
    // and the "e" of the word is one.
    EXPECT_EQ(serialize(object),
              QByteArray("{\"a\":0.1,\"b\":3,\"c\":[1e+21,0.30000000000000004,1765000000.25,5e-324],"
                         "\"d\":\"Gr\xC3\xBC\xC3\x9F" "e \\\"quoted\\\"\\n\"}"));
    EXPECT_EQ(serialize(QJsonValue(2.5)), QByteArray("2.5"));
    EXPECT_EQ(serialize(QJsonValue(QStringLiteral("x"))), QByteArray("\"x\""));
    EXPECT_EQ(parse(serialize(object)), QJsonValue(object));
}

TEST(JsonText, ParseReportsWhereTheTextGoesWrong)
{
    // The reasons are Qt's own parser messages, so a change of their wording shows up here. Offset
    // 9 lies just past the closing brace at index 8, while the 8 below is the index of the x
    // itself.
    EXPECT_EQ(decodingFailure([] { parse("{\"a\": 1,}"); }),
              "the given data was not valid JSON: object is missing after a comma at offset 9");
    EXPECT_EQ(decodingFailure([] { parse("{\"a\":1} x"); }),
              "the given data was not valid JSON: garbage at the end of the document at offset 8");
    // Only the prefix is compared, so reason and offset may differ. "1, 2" would slip through if a
    // single value were parsed by merely putting brackets around the text.
    for (const char* bad : {"", "   ", "1, 2", "tru", "[1,2", "\"open"}) {
        EXPECT_EQ(decodingFailure([&] { parse(QByteArray(bad)); }).rfind("the given data was not valid JSON: ", 0), 0u)
            << '"' << bad << '"';
    }
}

TEST(JsonText, ParseAcceptsASingleValueAtTheTop)
{
    EXPECT_EQ(parse(" 3.5 "), QJsonValue(3.5));
    EXPECT_EQ(parse("\"text\""), QJsonValue(QStringLiteral("text")));
    EXPECT_EQ(parse("false"), QJsonValue(false));
    EXPECT_TRUE(parse("null").isNull());
    EXPECT_EQ(parse("[1]"), QJsonValue(QJsonArray{1}));
}

TEST(JsonNumbers, DoubleTexts)
{
    struct Case {
        double value;
        const char* shortest;
        const char* defaultText;
    };
    // The shortest form takes whichever spelling has fewer characters: 1.765e+09 has 9, 1765000000
    // has 10. The default form marks whole numbers with .0 and stays positional for longer, here
    // from 0.0001 up to 18014398509481984, while 0.00001 and 1e17 get an exponent.
    const Case cases[] = {
        {3.0, "3", "3.0"},
        {0.1, "0.1", "0.1"},
        {-0.0, "-0", "-0.0"},
        {0.0, "0", "0.0"},
        {0.25, "0.25", "0.25"},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
        {1765000000.0, "1.765e+09", "1765000000.0"},
        {-1765000000.5, "-1765000000.5", "-1765000000.5"},
        {0.0001, "1e-04", "0.0001"},
        {0.00001, "1e-05", "1e-05"},
        {1.5e-7, "1.5e-07", "1.5e-07"},
        {123456789.125, "123456789.125", "123456789.125"},
        {9007199254740992.0, "9007199254740992", "9007199254740992.0"},
        {18014398509481984.0, "18014398509481984", "18014398509481984.0"},
        {1e17, "1e+17", "1e+17"},
        {1e21, "1e+21", "1e+21"},
        {-2.5e300, "-2.5e+300", "-2.5e+300"},
        {5e-324, "5e-324", "5e-324"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(shortestDoubleText(c.value)), c.shortest);
        EXPECT_EQ(str(defaultDoubleText(c.value)), c.defaultText);
        // Both read back to the same double, sign of zero included.
        for (const char* text : {c.shortest, c.defaultText}) {
            const double back = std::strtod(text, nullptr);
            // -0.0 and 0.0 compare equal, so the value check below can't notice a lost minus sign.
            EXPECT_EQ(std::signbit(back), std::signbit(c.value)) << text;
            EXPECT_EQ(back, c.value) << text;
        }
    }
}

}  // namespace
}  // namespace mirn::platform::json
