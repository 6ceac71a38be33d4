#pragma once

#include "platform/RawEnum.h"

#include <string_view>
#include <utility>

namespace mirn {

// The five screens of the main window. The raw value is the tab's stable name: it is stored under
// "mirn.postOnboardingDestination" and follows "screen: " in the tab-change breadcrumb.
enum class AppTab { now, calendar, tasks, renaissance, settings };

template <>
struct RawValues<AppTab> {
    static constexpr std::pair<AppTab, std::string_view> table[] = {
        {AppTab::now, "Now"},
        {AppTab::calendar, "Schedule"},
        {AppTab::tasks, "Tasks"},
        {AppTab::renaissance, "Study"},
        {AppTab::settings, "Settings"},
    };
};

// Onboarding leaves the tab to open next under this key; the main window reads and removes it.
inline constexpr const char* kPostOnboardingDestinationKey = "mirn.postOnboardingDestination";
inline constexpr const char* kFocusQuickAddAfterOnboardingKey = "mirn.focusQuickAddAfterOnboarding";

// In-process notifications that tie onboarding and the menu commands to the main window.
inline constexpr const char* kOnboardingDidCompleteNotification = "mirn.onboarding.didComplete";
inline constexpr const char* kOpenSettingsNotification = "mirn.openSettings";
inline constexpr const char* kCommitPendingEditsNotification = "mirn.commitPendingEdits";

}  // namespace mirn
