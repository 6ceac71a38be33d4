/*
 * Checks how the preferences manager loads, applies, saves and announces settings, and how it
 * keeps the weekly hours and single-day overrides in step. Preferences go from the store into the
 * manager and on to the energy profile and the service callbacks. The fixture writes callbacks and
 * change notifications into one events list, so their order can be checked as well as their
 * content. The clock stands at 5 March 2025 in a fixed zone, which decides which overrides are
 * past. Tests that seed the store do so before makeManager, because the manager loads on creation.
 */
#include "model/MirnPreferencesManager.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace mirn;
using mirn::test::calendarIn;
using mirn::test::dateIn;
using platform::DefaultsStore;

namespace {

// Day keys such as 2025-03-06 depend on the zone, so the machine's own zone must not be used.
constexpr const char* kMirnPreferencesManagerZone = "Europe/Berlin";

// Remembers what the manager pushed into the energy profile.
class RecordingProfile final : public EnergyProfileSettings {
public:
    double endOfWorkHour() const override { return 17.0; }
    void setChronotype(Chronotype value) override { chronotype = value; }
    void setAwakeStartHour(int hour) override { awakeStartHour = hour; }
    void setAwakeEndHour(int hour) override { awakeEndHour = hour; }

    // Empty until the manager pushes a value, which tells a missing call from one that passes a
    // default.
    std::optional<Chronotype> chronotype;
    std::optional<int> awakeStartHour;
    std::optional<int> awakeEndHour;
};

class PreferencesManagerTest : public ::testing::Test {
protected:
    PreferencesManagerTest() : store(QStringLiteral("t")), clock(dateIn(kMirnPreferencesManagerZone, 2025, 3, 5, 10)) {}

    // Call it once per test: each call adds another observer, so a second would record didChange
    // twice. The observer is registered before the manager exists, so an announcement during
    // creation would show up in events.
    std::unique_ptr<MirnPreferencesManager> makeManager()
    {
        PreferenceServices services;
        services.energyProfile = &profile;
        services.setWeekendSchedulingEnabled = [this](bool value) { events.push_back(QStringLiteral("weekend=%1").arg(value)); };
        services.updatePlanningReminder = [this](const UserPreferences& p) {
            events.push_back(QStringLiteral("reminder=%1").arg(p.planningReminderEnabled));
        };
        services.setFocusSignalAutomation = [this](bool value) { events.push_back(QStringLiteral("focus=%1").arg(value)); };
        services.foundationModelStatus = [] { return FoundationModelStatus::active(); };
        notifications.addObserver(MirnPreferencesManager::kDidChangeNotification, nullptr, [this](const platform::Notification& n) {
            events.push_back(QStringLiteral("didChange"));
            // Read at the moment of the announcement, because a check after the call could not
            // tell whether the save came before or after it.
            blobWhenAnnounced = store.data(UserPreferences::kBlobKey).has_value();
            EXPECT_NE(n.sender, nullptr);
        });
        return std::make_unique<MirnPreferencesManager>(store, clock, [] { return calendarIn(kMirnPreferencesManagerZone); }, services, notifications);
    }

    // Requires a stored value, since the optional is dereferenced unchecked. Tests that expect no
    // overrides therefore rely on the manager writing an empty set rather than removing the key.
    AvailabilityExceptions storedExceptions() const
    {
        return AvailabilityExceptions::fromJson(platform::json::parse(*store.data(AvailabilityExceptions::kDefaultsKey)));
    }

    DefaultsStore store;
    platform::ManualClock clock;
    platform::NotificationCenter notifications;
    RecordingProfile profile;
    QStringList events;
    bool blobWhenAnnounced = false;
};

DayAvailability hours(qint64 start, qint64 end, std::optional<qint64> edge = std::nullopt)
{
    return DayAvailability{start, end, edge, {}};
}

}  // namespace

TEST_F(PreferencesManagerTest, CreationLoadsAndAppliesWithoutSavingOrAnnouncing)
{
    UserPreferences stored;
    stored.chronotype = Chronotype::wolf;
    stored.bedTime.hour = 1;
    stored.focusSignalEnabled = true;
    stored.weekendSchedulingEnabled = false;
    stored.save(store);
    // save writes both the blob and the legacy keys. Without the blob, loading has to fall back on
    // the legacy ones.
    store.remove(UserPreferences::kBlobKey);  // the legacy keys then hold wake 8:00 and bed 1:00
    const QStringList keysBefore = store.keys();

    const auto manager = makeManager();

    EXPECT_EQ(manager->preferences().chronotype, Chronotype::wolf);
    EXPECT_EQ(profile.chronotype, Chronotype::wolf);
    EXPECT_EQ(profile.awakeStartHour, 8) << "the legacy wake hour";
    // A bed time of 1:00 falls after midnight, so the end is counted on from the same day: 24 + 1
    // = 25. A plain 1 would lie before the start at 8.
    EXPECT_EQ(profile.awakeEndHour, 25);
    EXPECT_EQ(events, (QStringList{"weekend=0", "reminder=0", "focus=1"}));
    // Loading from the legacy keys must not write the blob back, so the set of keys stays the
    // same.
    EXPECT_EQ(store.keys(), keysBefore);
    EXPECT_TRUE(manager->foundationModelStatus().isActive());
}

TEST_F(PreferencesManagerTest, AWakeTimeWithoutAnHourStartsTheWakingDayAtTheChronotypesHour)
{
    UserPreferences wolf;
    wolf.chronotype = Chronotype::wolf;
    wolf.wakeTime = TimeOfDay{};
    wolf.bedTime = TimeOfDay{};
    // Writes the blob directly, so the missing hours are read as they are and no legacy keys are
    // stored beside it.
    store.setData(UserPreferences::kBlobKey, wolf.toJson());
    const auto manager = makeManager();
    // The wolf chronotype supplies the start hour 10, and without a bed hour the day ends at 22.
    EXPECT_EQ(profile.awakeStartHour, 10);
    EXPECT_EQ(profile.awakeEndHour, 22);
}

TEST_F(PreferencesManagerTest, UpdateSavesAppliesAndAnnouncesOnceAfterTheSave)
{
    const auto manager = makeManager();
    int published = 0;
    QObject::connect(manager.get(), &MirnPreferencesManager::preferencesChanged, [&published] { ++published; });
    // Creation already ran the callbacks once; clearing leaves just what update causes.
    events.clear();

    UserPreferences changed = manager->preferences();
    changed.planningReminderEnabled = true;
    changed.wakeTime = timeOfDay(7, 0);
    manager->update(changed);

    EXPECT_EQ(published, 1);
    // The callbacks run in the same order as on creation, and didChange comes last, so listeners
    // find the new settings both saved and applied.
    EXPECT_EQ(events, (QStringList{"weekend=1", "reminder=1", "focus=0", "didChange"}));
    EXPECT_TRUE(blobWhenAnnounced);
    EXPECT_EQ(UserPreferences::load(store), changed);
    EXPECT_EQ(profile.awakeStartHour, 7);

    events.clear();
    changed.planningReminderEnabled = false;
    manager->setPreferences(changed);
    EXPECT_EQ(published, 2);
    EXPECT_TRUE(events.isEmpty()) << "storing alone only publishes";
    // The store still holds true from the earlier update, while the manager's own copy is already
    // false. A caller that wants the change kept must use update.
    EXPECT_TRUE(UserPreferences::load(store).planningReminderEnabled);
}

TEST_F(PreferencesManagerTest, ListStatesAndSwatches)
{
    UserPreferences initial;
    initial.justReminderListIDs = {"a", "b"};
    initial.hiddenTasksPageListIDs = {"b", "c"};
    initial.save(store);
    const auto manager = makeManager();

    // The non-work lists are the union of both sets. The next check takes the lists in the first
    // set that are not in the second: {a, b} without {b, c} leaves a.
    EXPECT_EQ(manager->nonWorkListIDs(), (std::set<QString>{"a", "b", "c"}));
    EXPECT_EQ(manager->justReminderOnlyListIDs(), (std::set<QString>{"a"}));

    events.clear();
    // Switching a list off moves it from the reminder set to the hidden set. List b, which is in
    // both, is not touched.
    manager->setListState(ReminderListState::off, "a");
    EXPECT_EQ(manager->preferences().justReminderListIDs, (std::set<QString>{"b"}));
    EXPECT_EQ(manager->preferences().hiddenTasksPageListIDs, (std::set<QString>{"a", "b", "c"}));
    EXPECT_TRUE(events.contains("didChange"));

    events.clear();
    // z is in neither set, so it already counts as a work list.
    manager->setListState(ReminderListState::work, "z");
    EXPECT_EQ(manager->nonWorkListIDs(), (std::set<QString>{"a", "b", "c"}));
    EXPECT_EQ(events.count("didChange"), 1) << "an unchanged state is still saved and announced";

    manager->setListSwatch(MirnListSwatch::sage, "a");
    // A list has one swatch, so the second call replaces sage instead of adding to it.
    manager->setListSwatch(MirnListSwatch::clay, "a");
    EXPECT_EQ(manager->preferences().listColorOverrides, (std::map<QString, QString>{{"a", "clay"}}));
    EXPECT_EQ(UserPreferences::load(store).listColorOverrides, (std::map<QString, QString>{{"a", "clay"}}));
}

TEST_F(PreferencesManagerTest, ANewWeekDropsOverridesThatNoLongerDifferAndSetsTheWeekendSwitch)
{
    const auto calendar = calendarIn(kMirnPreferencesManagerZone);
    AvailabilityExceptions exceptions;
    // The clock says Wednesday, 5 March, so this Saturday is past and the two entries after it are
    // still to come.
    exceptions.days["2025-03-01"] = hours(600, 700);      // past
    exceptions.days["2025-03-06"] = hours(600, 900, 840);  // a Thursday, equal to the new week
    exceptions.days["2025-03-07"] = hours(600, 960);       // a Friday that still differs
    exceptions.days["someday"] = hours(1, 2);              // names no date
    exceptions.save(store);
    const auto manager = makeManager();
    events.clear();

    WeeklyAvailability week;
    week.days.fill(hours(600, 900, 840));
    // Closing the weekend must come after fill, which would overwrite Saturday and Sunday with
    // open hours.
    week = week.settingWeekendOpen(false, calendar);
    manager->setWeeklyAvailability(week);

    EXPECT_EQ(WeeklyAvailability::loadStored(store), week);
    // Only Friday is left: it ends at 960 instead of 900 and has no edge. The past day, the day
    // equal to the new week and the key that is no date are dropped in the same write.
    EXPECT_EQ(storedExceptions().days, (std::map<QString, DayAvailability>{{"2025-03-07", hours(600, 960)}}));
    // The switch follows from the week: its closed weekend turns weekend scheduling off without a
    // separate call.
    EXPECT_FALSE(manager->preferences().weekendSchedulingEnabled);
    EXPECT_TRUE(events.contains("weekend=0"));
    // The new week, the cleaned overrides and the weekend switch together cause a single
    // announcement.
    EXPECT_EQ(events.count("didChange"), 1);
}

TEST_F(PreferencesManagerTest, OneDayOverridesAreStoredOnlyWhileTheyDiffer)
{
    const auto calendar = calendarIn(kMirnPreferencesManagerZone);
    WeeklyAvailability::defaultWeek().save(store);
    AvailabilityExceptions old;
    old.days["2025-02-28"] = hours(600, 700);
    old.save(store);
    const auto manager = makeManager();
    events.clear();

    // The time of day does not matter: 15:00 on 6 March is stored under the key 2025-03-06.
    const auto thursday = dateIn(kMirnPreferencesManagerZone, 2025, 3, 6, 15);
    manager->setAvailabilityException(hours(600, 720), thursday, calendar);
    EXPECT_EQ(storedExceptions().days, (std::map<QString, DayAvailability>{{"2025-03-06", hours(600, 720)}}))
        << "the past entry goes with any write";

    // Days are indexed from Sunday as 0, so 4 is Thursday and matches the date. Another index
    // could compare against different hours and leave the override in place.
    manager->setAvailabilityException(WeeklyAvailability::defaultWeek().days[4], thursday, calendar);
    EXPECT_TRUE(storedExceptions().days.empty()) << "the usual hours remove the override";

    // Sets the override again so that clearAvailabilityException has something to remove.
    manager->setAvailabilityException(hours(600, 720), thursday, calendar);
    manager->clearAvailabilityException(thursday, calendar);
    EXPECT_TRUE(storedExceptions().days.empty());
    EXPECT_TRUE(events.isEmpty()) << "overrides neither change nor announce the preferences";
}

TEST_F(PreferencesManagerTest, WithoutAStoredWeekTheUsualHoursAreTheSnapshotsWeek)
{
    // A first run: no stored week and no stored preferences, so the usual week is the default week.
    const auto manager = makeManager();
    const auto calendar = calendarIn(kMirnPreferencesManagerZone);
    const auto saturday = dateIn(kMirnPreferencesManagerZone, 2025, 3, 8);
    // Index 6 is Saturday, the weekday of 8 March. Its default hours count as the usual ones, so
    // no override is kept.
    manager->setAvailabilityException(WeeklyAvailability::defaultWeek().days[6], saturday, calendar);
    EXPECT_TRUE(storedExceptions().days.empty());
}

TEST_F(PreferencesManagerTest, RefusesToRunWithoutItsServices)
{
    PreferenceServices missing;
    // The profile is there but the callbacks are left empty. The constructor must refuse this, as
    // calling an empty std::function later would throw std::bad_function_call in the middle of an
    // update.
    missing.energyProfile = &profile;
    EXPECT_THROW(MirnPreferencesManager(store, clock, [] { return calendarIn(kMirnPreferencesManagerZone); }, missing, notifications),
                 std::invalid_argument);
}
