/*
 * Checks that a FocusSignalManager takes its on/off state and its learned app map from a defaults
 * store, and that the map survives only while automation is on. Each test fills the store first,
 * because the manager reads it when constructed, and then inspects both the manager and what is
 * left stored.
 */
#include "rhythm/FocusSignalManager.h"
#include "model/UserPreferences.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

using namespace mirn;
using platform::DefaultsStore;

namespace {

constexpr const char* kMap = R"({"Deep Focus":{"org.example.Editor":4},"general":{"org.example.Mail":1}})";

void storePreference(DefaultsStore& store, bool focusSignalEnabled)
{
    UserPreferences preferences;
    preferences.focusSignalEnabled = focusSignalEnabled;
    preferences.save(store);
}

}  // namespace

TEST(FocusSignalManager, StartsFromThePreferenceAndItsLearnedMap)
{
    DefaultsStore store(QStringLiteral("t"));
    storePreference(store, true);
    store.setData(FocusSignalManager::kMapKey, kMap);
    const FocusSignalManager on(store);
    EXPECT_TRUE(on.automationEnabled());
    EXPECT_EQ(on.appCategoryMap().at("Deep Focus").at("org.example.Editor"), 4);

    // One count is text instead of a number, which discards the whole map but leaves construction
    // working.
    store.setData(FocusSignalManager::kMapKey, "{\"general\":{\"x\":\"many\"}}");
    EXPECT_TRUE(FocusSignalManager(store).appCategoryMap().empty()) << "an unreadable map starts empty";

    storePreference(store, false);
    store.setData(FocusSignalManager::kMapKey, kMap);
    const FocusSignalManager off(store);
    EXPECT_FALSE(off.automationEnabled());
    EXPECT_TRUE(off.appCategoryMap().empty());
    // Starting with the preference off also deletes the stored map, so a later start cannot bring
    // it back.
    EXPECT_FALSE(store.object(FocusSignalManager::kMapKey).has_value());
}

TEST(FocusSignalManager, SwitchingOffForgetsEverythingLearned)
{
    DefaultsStore store(QStringLiteral("t"));
    storePreference(store, true);
    store.setData(FocusSignalManager::kMapKey, kMap);
    FocusSignalManager manager(store);

    // Switching on what is already on must keep the map.
    manager.setAutomationEnabled(true);
    EXPECT_FALSE(manager.appCategoryMap().empty());
    manager.setAutomationEnabled(false);
    EXPECT_TRUE(manager.appCategoryMap().empty());
    EXPECT_FALSE(store.object(FocusSignalManager::kMapKey).has_value());
    manager.setAutomationEnabled(true);
    EXPECT_TRUE(manager.appCategoryMap().empty()) << "on again starts empty";
}
