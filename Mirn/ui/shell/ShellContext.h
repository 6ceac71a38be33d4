#pragma once

namespace mirn::platform {
class Clock;
class DefaultsStore;
class ModelContext;
class NotificationCenter;
}  // namespace mirn::platform

namespace mirn {

class CalendarManager;
class MirnArch;
class MirnPreferencesManager;
class PanelPresenter;

// The shared objects the main window's views hold, handed down from the composition root.
struct ShellContext {
    MirnArch& arch;
    MirnPreferencesManager& preferences;
    CalendarManager& calendarManager;
    PanelPresenter& panels;
    platform::DefaultsStore& defaults;
    platform::NotificationCenter& notifications;
    platform::Clock& clock;
    // The main context of the object store, handed to the central state's launch bootstrap; none
    // without a store.
    platform::ModelContext* modelContext = nullptr;
};

}  // namespace mirn
