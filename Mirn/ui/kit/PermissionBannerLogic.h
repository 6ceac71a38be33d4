#pragma once

#include "platform/EventStoreItems.h"

#include <QString>

#include <optional>

namespace mirn {

// How the main window tells the person that it cannot read their task lists.
struct PermissionBannerLogic {
    // What the gate's button does: ask for access, or send the person to where access is decided.
    enum class ReminderAccessAction { requestSystemPrompt, openSystemSettings };

    // `blockingFirstRunAsk`: the full-window gate (access never granted); `quietLine`: the Schedule
    // tab's one-line notice (granted once, missing now); `none`: nothing.
    struct ReminderPermissionSurface {
        enum class Kind { blockingFirstRunAsk, none, quietLine };
        Kind kind = Kind::none;
        std::optional<ReminderAccessAction> action;  // only with `blockingFirstRunAsk`

        static ReminderPermissionSurface none() { return {Kind::none, std::nullopt}; }
        static ReminderPermissionSurface quietLine() { return {Kind::quietLine, std::nullopt}; }
        static ReminderPermissionSurface blockingFirstRunAsk(ReminderAccessAction action) { return {Kind::blockingFirstRunAsk, action}; }
        bool operator==(const ReminderPermissionSurface&) const = default;
    };

    // Full access shows nothing; neither does anything before onboarding is complete; access granted
    // once and missing now is the quiet line; otherwise the gate, asking when the status is undecided
    // and pointing to the settings for every other status.
    static ReminderPermissionSurface reminderSurface(platform::AuthorizationStatus remindersStatus,
                                                     bool hasCompletedOnboarding, bool remindersEverGranted);

    // Opens the place an access notice points to (on Linux the task lists folder, as a file URL) when
    // the address is a valid URL; any other text opens nothing. Reports no failure (the desktop's
    // refusal is logged).
    static void openSettings(const QString& address);
    // The text with its last space made a no-break space, so its last two words never part; a text
    // without a space comes back unchanged.
    static QString withoutWidow(const QString& text);
};

}  // namespace mirn
