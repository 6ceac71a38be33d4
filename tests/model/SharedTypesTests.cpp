/*
 * Checks the small value types that the model shares, above all the texts and JSON they are stored
 * in. Enumerations go to raw text and back by exact match, and the JSON types throw a
 * DecodingError when a required key is missing or a value has the wrong type. The task vector also
 * has arithmetic of its own: scaling to unit length and finding its strongest dimension. Clock
 * texts are built from an hour and a minute that may be absent.
 */
#include "model/CalendarSelection.h"
#include "model/ClockText.h"
#include "model/CognitiveMode.h"
#include "model/Enumerations.h"
#include "model/ScheduleInsight.h"
#include "model/TaskVector.h"
#include "model/TrustPillar.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <cmath>
#include <limits>

using namespace mirn;
namespace json = mirn::platform::json;

namespace {

// Text that is not valid JSON gives an empty object here, not an error. A typo in a test's text
// would thus look like missing keys: zeros for a TaskVector, a DecodingError for the types with
// required keys.
QJsonObject parseObject(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Walks the enumeration's own case list, so a case that is added, removed or moved changes the
// result and fails the comparison.
template <class E>
QStringList rawsOf()
{
    QStringList raws;
    for (E value : allCases<E>())
        raws.append(toRaw(value));
    return raws;
}

}  // namespace

TEST(SharedTypes, RawValuesListEveryCaseInDeclarationOrder)
{
    // Raw texts need not match the names in the code, as these with spaces show. Renaming a case
    // is harmless, but changing its text makes values written earlier unreadable, because reading
    // accepts exact matches only.
    EXPECT_EQ(rawsOf<TaskCategory>(), (QStringList{"Deep Focus", "Creative Flow", "Quick Admin", "Recharge"}));
    EXPECT_EQ(rawsOf<SmartPreset>(), (QStringList{"lateStart", "lightDay", "deepAM", "creativePM", "sprint",
                                                   "recoveryDay", "adminBlitz", "bufferZones", "shortBlocks"}));
    EXPECT_EQ(rawsOf<DraftState>(), (QStringList{"queued", "drafted", "sealed", "completed"}));
    EXPECT_EQ(rawsOf<ChronotypeSlot>(), (QStringList{"peakFocus", "creative", "windDown", "recovery"}));
    EXPECT_EQ(rawsOf<AssistantPosture>(), (QStringList{"holdStill", "suggest", "tend"}));
    EXPECT_EQ(rawsOf<CognitiveMode>(), (QStringList{"analytical", "creative", "administrative", "execution"}));
    EXPECT_EQ(rawsOf<InsightType>(),
              (QStringList{"energyResonance", "flowChain", "learnedPreference", "habitAnchor", "heatAvoidance",
                           "chronotypePeak", "dueDateUrgency", "contextSwitch", "durationLearning", "warmUpSequence",
                           "ultradianBreak", "presetEffect", "fatigueCurve", "recoveryBaseline"}));
    EXPECT_EQ(rawsOf<ScheduleInsight::Impact>(), (QStringList{"positive", "neutral", "negative"}));
    // Of these enumerations just one case each is checked, so a change to their other texts would
    // go unnoticed here.
    EXPECT_EQ(toRaw(TaskStatus::inProgress), "inProgress");
    EXPECT_EQ(toRaw(BlockType::breakBlock), "breakBlock");
    EXPECT_EQ(toRaw(EnergySource::appSwitchingFreq), "appSwitchingFreq");
    EXPECT_EQ(toRaw(ActivityCategory::system), "system");
    EXPECT_EQ(toRaw(CalendarKind::hiddenOrSubscribed), "hiddenOrSubscribed");
    EXPECT_EQ(toRaw(SchedulingState::tentative), "tentative");
}

TEST(SharedTypes, TextToCaseIsExactAndCaseSensitive)
{
    EXPECT_EQ(fromRaw<TaskCategory>(u"Quick Admin"), TaskCategory::quickAdmin);
    // The name used in the code is not accepted in place of the raw text "Quick Admin".
    EXPECT_EQ(fromRaw<TaskCategory>(u"quickAdmin"), std::nullopt);
    EXPECT_EQ(fromRaw<TaskCategory>(u"quick admin"), std::nullopt);
    EXPECT_EQ(fromRaw<TaskCategory>(u"DeepFocus"), std::nullopt);
    EXPECT_EQ(fromRaw<CognitiveMode>(u"execution"), CognitiveMode::execution);
    EXPECT_EQ(fromRaw<CognitiveMode>(u"Execution"), std::nullopt);
    EXPECT_EQ(fromRaw<InsightType>(u"recoveryBaseline"), InsightType::recoveryBaseline);
    EXPECT_EQ(fromRaw<InsightType>(u"RecoveryBaseline"), std::nullopt);
    EXPECT_EQ(fromRaw<TaskStatus>(u"inprogress"), std::nullopt);
    EXPECT_EQ(fromRaw<CalendarKind>(u"hidden"), std::nullopt);
    // Surrounding spaces are not trimmed.
    EXPECT_EQ(fromRaw<Priority>(u" high"), std::nullopt);
}

TEST(SharedTypes, PriorityOrdersByDeclaration)
{
    // The order runs none, low, medium, high. It follows the declaration, so moving a case there
    // changes every comparison of priorities.
    EXPECT_LT(Priority::low, Priority::high);
    EXPECT_LT(Priority::none, Priority::low);
    EXPECT_FALSE(Priority::medium < Priority::medium);
    EXPECT_LE(Priority::medium, Priority::medium);
    EXPECT_GT(Priority::high, Priority::medium);
    EXPECT_GE(Priority::high, Priority::high);
}

TEST(TaskVectorJson, ReadsTheCodedKeysAndIgnoresFieldNames)
{
    struct Case {
        const char* json;
        TaskVector expected;
    };
    // Two keys differ from their fields: "logistics" fills the third weight, administrative, and
    // "interpersonal" the fourth, execution. The field names used as keys are ignored, so the
    // second case reads as zeros. A missing or null weight is 0, and 2 is taken as it is, without
    // a limit at 1.
    const Case cases[] = {
        {R"({"analytical": 0.5, "logistics": 0.25})", {0.5, 0.0, 0.25, 0.0}},
        {R"({"administrative": 1.0, "execution": 1.0})", {0.0, 0.0, 0.0, 0.0}},
        {R"({})", {0.0, 0.0, 0.0, 0.0}},
        {R"({"analytical": null, "creative": 2, "interpersonal": 0.7})", {0.0, 2.0, 0.0, 0.7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskVector::fromJson(parseObject(c.json)), c.expected) << c.json;
}

TEST(TaskVectorJson, RefusesWeightsThatAreNotNumbers)
{
    // A weight of the wrong type is an error and not a 0, unlike a missing one. The last line
    // passes an array, which is refused even though it holds four numbers.
    EXPECT_THROW(TaskVector::fromJson(parseObject(R"({"creative": "high"})")), json::DecodingError);
    EXPECT_THROW(TaskVector::fromJson(parseObject(R"({"logistics": true})")), json::DecodingError);
    EXPECT_THROW(TaskVector::fromJson(QJsonValue(QJsonArray{1, 2, 3, 4})), json::DecodingError);
}

TEST(TaskVectorJson, WritesAllFourCodedKeysAndReadsBack)
{
    const TaskVector vector(0.1, 0.2, 0.3, 0.7);
    const QJsonObject object = vector.toJson();
    // QJsonObject returns its keys sorted, so this is alphabetical order and not the order of the
    // fields. The third weight, 0.3, must appear under "logistics" and the fourth, 0.7, under
    // "interpersonal".
    EXPECT_EQ(object.keys(), (QStringList{"analytical", "creative", "interpersonal", "logistics"}));
    EXPECT_EQ(object.value("interpersonal").toDouble(), 0.7);
    EXPECT_EQ(object.value("logistics").toDouble(), 0.3);
    EXPECT_EQ(TaskVector::fromJson(object), vector);
    EXPECT_EQ(TaskVector::fromJson(TaskVector().toJson()), TaskVector());
}

TEST(TaskVectorNormalized, UnitLengthWithNegativesClampedAfterDivision)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        TaskVector input;
        TaskVector expected;
    };
    // Each weight is divided by the length: 3 and 4 have length 5 and give 0.6 and 0.8. With 1 and
    // -1 the length is √2, so the first becomes 0.7071 and the second is then raised to 0.
    // Clamping before the division would give 1 instead. The result can therefore be shorter than
    // one unit, down to all zeros when every weight is negative. A single NaN also turns the whole
    // vector into zeros.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{3, 4, 0, 0}, {0.6, 0.8, 0, 0}},
        {{1, 1, 1, 1}, {0.5, 0.5, 0.5, 0.5}},
        {{2, 0, 0, 0}, {1, 0, 0, 0}},
        {{1, -1, 0, 0}, {0.7071067811865475, 0, 0, 0}},
        {{0.2, 0.4, 0.4, 0.8}, {0.2, 0.4, 0.4, 0.8}},
        {{-1, -2, -3, -4}, {0, 0, 0, 0}},
        {{nan, 1, 1, 1}, {0, 0, 0, 0}},
        // An infinite weight must not leave a NaN behind (the vector could never be stored again).
        {{inf, 1, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const TaskVector result = c.input.normalized();
        EXPECT_EQ(result, c.expected) << c.input.analytical << " " << c.input.creative << " "
                                      << c.input.administrative << " " << c.input.execution;
    }
}

TEST(TaskVector, DominantDimensionTiesGoToTheEarlierIndex)
{
    struct Case {
        TaskVector vector;
        int expected;
    };
    // A later weight wins only when it is strictly greater, so 0.5, 0.4, 0.5 gives 0. The last
    // case has negative weights throughout and still finds -0.5 at index 3, so the search cannot
    // start from a maximum of 0.
    const Case cases[] = {
        {{0, 0, 0, 0}, 0},
        {{0.5, 0.5, 0.5, 0.5}, 0},
        {{0.4, 0.5, 0.1, 0.0}, 1},
        {{0.5, 0.4, 0.5, 0.0}, 0},
        {{0.1, 0.5, 0.5, 0.5}, 1},
        {{0.1, 0.2, 0.6, 0.3}, 2},
        {{0.1, 0.2, 0.3, 0.31}, 3},
        {{-1, -2, -3, -0.5}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.vector.dominantDimension(), c.expected)
            << c.vector.analytical << " " << c.vector.creative << " " << c.vector.administrative << " "
            << c.vector.execution;
}

TEST(CalendarSelectionJson, ColourIsOptionalTheOtherKeysRequired)
{
    const auto withoutColour = CalendarSelection::fromJson(parseObject(
        R"({"calendarID": "cal-1", "title": "Work", "isSelected": true, "calendarKind": "suggested"})"));
    EXPECT_EQ(withoutColour.calendarID, "cal-1");
    EXPECT_EQ(withoutColour.title, "Work");
    EXPECT_EQ(withoutColour.colorHex, std::nullopt);
    EXPECT_TRUE(withoutColour.isSelected);
    EXPECT_EQ(withoutColour.calendarKind, CalendarKind::suggested);
    // A missing colour is left out when writing, not written as null.
    EXPECT_FALSE(withoutColour.toJson().contains("colorHex"));

    const CalendarSelection coloured{"cal-2", "Home", QStringLiteral("#1A2B3C"), false, CalendarKind::hiddenOrSubscribed};
    const QJsonObject written = coloured.toJson();
    EXPECT_EQ(written.value("colorHex").toString(), "#1A2B3C");
    EXPECT_EQ(written.value("calendarKind").toString(), "hiddenOrSubscribed");
    EXPECT_EQ(CalendarSelection::fromJson(written), coloured);

    // In order: no kind, an unknown kind, a number in place of a boolean, no identifier, and a
    // colour that is a number. The last shows that optional means the key may be absent, not that
    // a wrong type is overlooked.
    const char* invalid[] = {
        R"({"calendarID": "c", "title": "T", "isSelected": true})",
        R"({"calendarID": "c", "title": "T", "isSelected": true, "calendarKind": "hidden"})",
        R"({"calendarID": "c", "title": "T", "isSelected": 1, "calendarKind": "other"})",
        R"({"title": "T", "isSelected": false, "calendarKind": "other"})",
        R"({"calendarID": "c", "title": "T", "colorHex": 5, "isSelected": false, "calendarKind": "other"})",
    };
    for (const char* text : invalid)
        EXPECT_THROW(CalendarSelection::fromJson(parseObject(text)), json::DecodingError) << text;
}

TEST(TrustPillarJson, AllFourKeysRoundTripAndAreRequired)
{
    const TrustPillar pillar{"p1", "energy", "Peak hours", "Placed in your morning peak."};
    EXPECT_EQ(TrustPillar::fromJson(pillar.toJson()), pillar);
    // Three of the four keys are present, so a single missing one is enough to refuse the object.
    EXPECT_THROW(TrustPillar::fromJson(parseObject(R"({"id": "p1", "category": "c", "label": "l"})")),
                 json::DecodingError);
}

TEST(ClockText, TwelveHourTextOfHourAndMinute)
{
    struct Case {
        std::optional<int> hour;
        std::optional<int> minute;
        const char* expected;
    };
    // Hours 0 and 12 both show as 12, and the minute is padded to two digits. A missing hour or
    // minute counts as 0. Hours outside the day wrap around: 24 becomes 0, and -1 becomes 23,
    // shown as 11 PM. In C++ -1 % 24 stays -1, so a bare remainder would not pass the last case.
    const Case cases[] = {
        {8, 5, "8:05 AM"},
        {0, 0, "12:00 AM"},
        {12, 30, "12:30 PM"},
        {13, 5, "1:05 PM"},
        {23, 59, "11:59 PM"},
        {std::nullopt, 15, "12:15 AM"},
        {7, std::nullopt, "7:00 AM"},
        {24, 0, "12:00 AM"},
        {-1, 0, "11:00 PM"},
    };
    for (const Case& c : cases) {
        platform::DateComponents components;
        components.hour = c.hour;
        components.minute = c.minute;
        EXPECT_EQ(clockText(components), QString::fromLatin1(c.expected)) << c.expected;
    }
}
