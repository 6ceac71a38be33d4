/*
 * Checks how UserPreferences is written to and read from JSON and a DefaultsStore. The coding
 * tests use the JSON form alone, the load tests set a JSON blob against separately stored keys,
 * and the save tests write a record and load it again. When the blob decodes, some separate keys
 * override it; when it is missing or unusable, the record is built from those keys with their own
 * fallbacks. The last test covers effectiveBedHour(), which works on two times and a chronotype
 * without a store.
 */
#include "model/UserPreferences.h"
#include "platform/DefaultsStore.h"
#include "platform/Json.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

using namespace mirn;
using platform::DefaultsStore;

namespace {

// Builds a blob with the three members that decoding requires. Extra members are given as raw JSON
// text without a leading comma, and an empty text adds none, since JSON does not allow a trailing
// comma.
QByteArray blob(const char* extraMembers = "")
{
    QByteArray text = R"({"hasCompletedOnboarding":true,"wakeTime":{"hour":7,"minute":15},"chronotype":"wolf")";
    if (*extraMembers)
        text += QByteArray(",") + extraMembers;
    return text + "}";
}

QJsonObject objectOf(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// Leaves the minute absent, which is not the same as timeOfDay(hour, 0): the encoder leaves the
// member out, and save() fills in a default.
TimeOfDay hourOnly(int hour)
{
    TimeOfDay time;
    time.hour = hour;
    return time;
}

}  // namespace

TEST(UserPreferencesCoding, MissingOptionalKeysTakeTheirDefaultsAndBadOnesDoNotSpoilTheRest)
{
    const UserPreferences minimal = UserPreferences::fromJson(blob());
    EXPECT_TRUE(minimal.hasCompletedOnboarding);
    EXPECT_EQ(minimal.wakeTime, timeOfDay(7, 15));
    EXPECT_EQ(minimal.chronotype, Chronotype::wolf);
    EXPECT_EQ(minimal.bedTime, timeOfDay(22, 0));
    EXPECT_EQ(minimal.planningReminderTime, timeOfDay(20, 30));
    EXPECT_TRUE(minimal.weekendSchedulingEnabled);
    EXPECT_TRUE(minimal.autoDecideEveningOnOpen);
    EXPECT_FALSE(minimal.isStudent.has_value());
    EXPECT_EQ(minimal.assistantPosture, AssistantPosture::suggest);

    // Each bad member falls back alone. A list with one wrong element, such as ["a",3], is dropped
    // whole instead of keeping "a". The colour map and the weekend switch are valid and must still
    // be read beside the bad ones.
    const UserPreferences damaged = UserPreferences::fromJson(
        blob(R"("bedTime":"late","assistantPosture":"bossy","selectedCalendarIDs":["a",3],"listColorOverrides":{"l":"sage"},)"
             R"("recurringCommitmentIDs":["not-a-uuid"],"focusSignalEnabled":1,"weekendSchedulingEnabled":false)"));
    EXPECT_EQ(damaged.bedTime, timeOfDay(22, 0));
    EXPECT_EQ(damaged.assistantPosture, AssistantPosture::suggest);
    EXPECT_TRUE(damaged.selectedCalendarIDs.isEmpty());
    EXPECT_TRUE(damaged.recurringCommitmentIDs.empty());
    // The number 1 is not taken as true; a switch has to be a JSON Boolean.
    EXPECT_FALSE(damaged.focusSignalEnabled);
    EXPECT_FALSE(damaged.weekendSchedulingEnabled);
    EXPECT_EQ(damaged.listColorOverrides, (std::map<QString, QString>{{"l", "sage"}}));
}

TEST(UserPreferencesCoding, TheFourNotificationSwitchesFallBackOnTheOlderSingleSwitch)
{
    struct Case {
        const char* members;
        bool planning, taskStart, timer, budget;
    };
    // A switch's own key decides when it holds a Boolean. If it is absent or unreadable, like the
    // "no" in the third case, the older switch decides, and without that the result is false.
    const Case cases[] = {
        {R"("notificationsEnabled":true)", true, true, true, true},
        {R"("notificationsEnabled":true,"taskStartNotificationsEnabled":false)", true, false, true, true},
        {R"("notificationsEnabled":true,"timerReminderNotificationsEnabled":"no")", true, true, true, true},
        {R"("budgetWarningNotificationsEnabled":true)", false, false, false, true},
        {"", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        const UserPreferences p = UserPreferences::fromJson(blob(c.members));
        EXPECT_EQ(p.planningReminderEnabled, c.planning);
        EXPECT_EQ(p.taskStartNotificationsEnabled, c.taskStart);
        EXPECT_EQ(p.timerReminderNotificationsEnabled, c.timer);
        EXPECT_EQ(p.budgetWarningNotificationsEnabled, c.budget);
    }
}

TEST(UserPreferencesCoding, EncodingRoundTripsAndNeverWritesTheOldSwitchOrAnAbsentAnswer)
{
    UserPreferences p;
    p.hasCompletedOnboarding = true;
    p.wakeTime = timeOfDay(6, 45);
    // No minute is set, so the check on the encoded text below can expect {"hour":23} and nothing
    // more.
    p.bedTime = hourOnly(23);
    p.chronotype = Chronotype::dolphin;
    p.chronotypeManuallyOverridden = true;
    p.selectedCalendarIDs = {"cal-2", "cal-1"};
    p.justReminderListIDs = {"b", "a"};
    p.hiddenTasksPageListIDs = {"c"};
    p.listColorOverrides = {{"a", "rose"}};
    p.recurringCommitmentIDs = {QUuid::createUuid()};
    p.planningReminderEnabled = true;
    p.budgetWarningNotificationsEnabled = true;
    p.assistantPosture = AssistantPosture::tend;

    const QJsonObject encoded = objectOf(p.toJson());
    EXPECT_FALSE(encoded.contains("isStudent"));
    EXPECT_FALSE(encoded.contains("notificationsEnabled"));
    EXPECT_EQ(encoded.value("bedTime").toObject(), objectOf(R"({"hour":23})"));
    // toString() gives lowercase digits, so the expected text is raised to upper case to match the
    // stored form, which also has no braces.
    EXPECT_EQ(encoded.value("recurringCommitmentIDs").toArray().at(0).toString(),
              p.recurringCommitmentIDs[0].toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(UserPreferences::fromJson(p.toJson()), p);

    // A false answer is still an answer and must be written; only an absent one leaves the key
    // out.
    p.isStudent = false;
    EXPECT_EQ(objectOf(p.toJson()).value("isStudent"), QJsonValue(false));
}

TEST(UserPreferencesLoad, AnUnusableBlobIsLoggedAndTheLegacyKeysAreUsed)
{
    // The onboarding flag, wake time and chronotype are required, so one bad value among them
    // rejects the whole blob. An unknown chronotype such as "owl" is therefore treated differently
    // from an unknown assistant posture, which merely takes its default.
    const QByteArray unusable[] = {
        R"({"wakeTime":{"hour":7},"chronotype":"bear"})",                                // no onboarding flag
        R"({"hasCompletedOnboarding":true,"wakeTime":{"hour":7},"chronotype":"owl"})",   // no chronotype
        R"({"hasCompletedOnboarding":true,"wakeTime":{"hour":"7"},"chronotype":"bear"})",  // unreadable wake time
        "not json",
    };
    for (const QByteArray& data : unusable) {
        SCOPED_TRACE(data.constData());
        DefaultsStore store(QStringLiteral("t"));
        store.setData(UserPreferences::kBlobKey, data);
        store.setBool("mirn.onboardingComplete", true);
        // Hour 6 differs from the 7 in the blobs, so a wake time of 6:00 can only have come from
        // the legacy key.
        store.setInteger("mirn.awakeStartHour", 6);
        platform::LogCapture log;

        const UserPreferences p = UserPreferences::load(store);

        EXPECT_TRUE(p.hasCompletedOnboarding);
        EXPECT_EQ(p.wakeTime, timeOfDay(6, 0));
        // Loading does not remove or rewrite data it cannot decode.
        EXPECT_EQ(store.data(UserPreferences::kBlobKey), data) << "the blob stays until the next save";
        const std::vector<QString> lines = log.messages("Preferences");
        // One line per load: a second message about the same blob would fail here.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].startsWith("load: undecodable, using the legacy keys key=mirn.userPreferences reason="));
    }
}

TEST(UserPreferencesLoad, MirroredKeysWinOverTheBlobOnlyWhereTheyAreRead)
{
    DefaultsStore store(QStringLiteral("t"));
    // The blob and the separate keys disagree on purpose, so each expectation shows which source
    // was used.
    store.setData(UserPreferences::kBlobKey,
                  blob(R"("focusSignalEnabled":false,"isStudent":true,"selectedCalendarIDs":["blob"],)"
                       R"("planningReminderTime":{"hour":21,"minute":10},"assistantPosture":"tend")"));
    store.setBool("mirn.focusSignalEnabled", true);
    store.set("mirn.selectedCalendarIDs", QVariantList{"key"});
    store.setInteger("mirn.notifications.planningReminderTimeHour", 19);
    store.setString("mirn.assistantPosture", "nonsense");

    const UserPreferences p = UserPreferences::load(store);

    EXPECT_TRUE(p.focusSignalEnabled);
    // For the calendars the blob wins, although a separate key is stored as well.
    EXPECT_EQ(p.selectedCalendarIDs, QStringList{"blob"});
    EXPECT_FALSE(p.isStudent.has_value()) << "the answer lives under its own key only";
    // The stored hour alone is enough to set aside the blob's 21:10 completely: the result is
    // 19:00, not 19:10.
    EXPECT_EQ(p.planningReminderTime, timeOfDay(19, 0)) << "a missing minute key reads 0";
    // An unknown text under the separate key does not override; the blob's value stays.
    EXPECT_EQ(p.assistantPosture, AssistantPosture::tend);
}

TEST(UserPreferencesLoad, LegacyKeysAreReadWithTheirOwnFallbacks)
{
    struct Case {
        const char* name;
        std::function<void(DefaultsStore&)> arrange;
        std::function<void(const UserPreferences&)> check;
    };
    // None of these cases stores a blob, so all of them go through the legacy keys. A start hour
    // of 0 or 24 gives 8:00 and an end hour of 0 gives 22:00, while an end hour past 24 wraps
    // round: 25 - 24 = 1:00.
    const Case cases[] = {
        {"nothing stored",
         [](DefaultsStore&) {},
         [](const UserPreferences& p) {
             EXPECT_FALSE(p.hasCompletedOnboarding);
             EXPECT_EQ(p.wakeTime, timeOfDay(8, 0));
             EXPECT_EQ(p.bedTime, timeOfDay(22, 0));
             EXPECT_EQ(p.chronotype, Chronotype::bear);
             EXPECT_TRUE(p.weekendSchedulingEnabled);
             EXPECT_TRUE(p.autoDecideEveningOnOpen);
             EXPECT_EQ(p.planningReminderTime, timeOfDay(20, 30));
         }},
        {"start hour 0", [](DefaultsStore& s) { s.setInteger("mirn.awakeStartHour", 0); },
         [](const UserPreferences& p) { EXPECT_EQ(p.wakeTime, timeOfDay(8, 0)); }},
        {"start hour 24", [](DefaultsStore& s) { s.setInteger("mirn.awakeStartHour", 24); },
         [](const UserPreferences& p) { EXPECT_EQ(p.wakeTime, timeOfDay(8, 0)); }},
        {"end hour 25 is 1:00", [](DefaultsStore& s) { s.setInteger("mirn.awakeEndHour", 25); },
         [](const UserPreferences& p) { EXPECT_EQ(p.bedTime, timeOfDay(1, 0)); }},
        {"end hour 0", [](DefaultsStore& s) { s.setInteger("mirn.awakeEndHour", 0); },
         [](const UserPreferences& p) { EXPECT_EQ(p.bedTime, timeOfDay(22, 0)); }},
        {"unknown chronotype", [](DefaultsStore& s) { s.setString("mirn.chronotype", "owl"); },
         [](const UserPreferences& p) { EXPECT_EQ(p.chronotype, Chronotype::bear); }},
        {"one colour that is not text drops the map",
         [](DefaultsStore& s) { s.set("mirn.listColorOverrides", QVariantMap{{"a", "rose"}, {"b", qlonglong(3)}}); },
         [](const UserPreferences& p) { EXPECT_TRUE(p.listColorOverrides.empty()); }},
        {"switches must be Booleans",
         [](DefaultsStore& s) {
             // Neither the integer 1 nor the text "no" is read as a switch, so each setting keeps
             // its own default: false for task starts, true for the evening decision. Only the
             // real Boolean between them takes effect.
             s.setInteger("mirn.notifications.taskStartEnabled", 1);
             s.setBool("mirn.notifications.timerReminderEnabled", true);
             s.setString("mirn.autoDecideEveningOnOpen", "no");
         },
         [](const UserPreferences& p) {
             EXPECT_FALSE(p.taskStartNotificationsEnabled);
             EXPECT_TRUE(p.timerReminderNotificationsEnabled);
             EXPECT_TRUE(p.autoDecideEveningOnOpen);
         }},
        {"planning time parts must be integers",
         [](DefaultsStore& s) {
             // 7.0 is a whole number but stored as a double, so the hour is ignored and becomes
             // 20. The minute is judged apart from it and stays 5, giving 20:05.
             s.setDouble("mirn.notifications.planningReminderTimeHour", 7.0);
             s.setInteger("mirn.notifications.planningReminderTimeMinute", 5);
         },
         [](const UserPreferences& p) { EXPECT_EQ(p.planningReminderTime, timeOfDay(20, 5)); }},
        {"the old single switch is not consulted", [](DefaultsStore& s) { s.setBool("notificationsEnabled", true); },
         [](const UserPreferences& p) { EXPECT_FALSE(p.planningReminderEnabled); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsStore store(QStringLiteral("t"));
        c.arrange(store);
        c.check(UserPreferences::load(store));
    }
}

TEST(UserPreferencesSave, WritesTheMirroredKeysAndLoadsBackTheSameRecord)
{
    DefaultsStore store(QStringLiteral("t"));
    UserPreferences p;
    p.hasCompletedOnboarding = true;
    p.wakeTime = timeOfDay(7, 30);
    // An hour of 0 tests the mapping of midnight: the end hour is written as 24, because the
    // legacy reader would take a stored 0 for no value and answer 22:00.
    p.bedTime = timeOfDay(0, 45);
    p.chronotype = Chronotype::wolf;
    p.justReminderListIDs = {"b", "a"};
    p.listColorOverrides = {{"x", "slate"}};
    p.planningReminderTime = hourOnly(21);
    p.focusSignalEnabled = true;
    p.isStudent = true;
    p.save(store);

    EXPECT_EQ(store.object("mirn.awakeStartHour"), QVariant(qlonglong(7)));
    EXPECT_EQ(store.object("mirn.awakeEndHour"), QVariant(qlonglong(24)));
    // The lists are written in sorted order, whatever order they were assigned in.
    EXPECT_EQ(store.stringArray("mirn.justReminderListIDs"), (QStringList{"a", "b"}));
    EXPECT_EQ(store.string("mirn.chronotype"), QString("wolf"));
    EXPECT_EQ(store.object("mirn.notifications.planningReminderTimeMinute"), QVariant(qlonglong(30)));
    EXPECT_TRUE(store.boolean("mirn.isStudent"));

    UserPreferences expected = p;
    // The reminder was given an hour only. Saving writes the default minute 30 under its separate
    // key, and loading takes the time from there, so 21 comes back as 21:30. This is the only
    // field expected to change on the way.
    expected.planningReminderTime = timeOfDay(21, 30);
    EXPECT_EQ(UserPreferences::load(store), expected);

    p.isStudent.reset();
    p.wakeTime = TimeOfDay{};
    p.save(store);
    // Saving an absent answer has to remove the key written by the first save; otherwise the next
    // load would bring the old true back.
    EXPECT_FALSE(store.object("mirn.isStudent").has_value());
    EXPECT_EQ(store.object("mirn.awakeStartHour"), QVariant(qlonglong(8))) << "whatever the chronotype";
}

TEST(UserPreferences, EffectiveBedHourMovesPastMidnightWhenNotAfterWaking)
{
    struct Case {
        std::optional<int> wake, bed;
        Chronotype chronotype;
        int expected;
    };
    // Hours run past 24 for a bedtime on the next day. Waking at 7 with bed at 1 gives 1 + 24 =
    // 25, and equal hours count as not after waking, so 7 and 7 give 31. An absent bed hour counts
    // as 22, which after waking at 23 becomes 46. An absent wake hour comes from the chronotype:
    // for wolf it is at least 9, since bed at 9 moves to 33, but before 22, which stays as it is.
    const Case cases[] = {
        {7, 23, Chronotype::bear, 23}, {7, 1, Chronotype::bear, 25},   {23, std::nullopt, Chronotype::bear, 46},
        {std::nullopt, std::nullopt, Chronotype::wolf, 22},            {std::nullopt, 9, Chronotype::wolf, 33},
        {7, 7, Chronotype::bear, 31},
    };
    for (const Case& c : cases) {
        TimeOfDay wake, bed;
        wake.hour = c.wake;
        bed.hour = c.bed;
        // In the failure message -1 stands for an absent hour.
        EXPECT_EQ(effectiveBedHour(wake, bed, c.chronotype), c.expected) << c.wake.value_or(-1) << " " << c.bed.value_or(-1);
    }
}
