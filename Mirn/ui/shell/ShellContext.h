#pragma once

#include "ui/kit/AppTab.h"

#include <functional>

class QWidget;

namespace mirn::platform {
class Clock;
class DefaultsStore;
class ModelContext;
class NotificationCenter;
}  // namespace mirn::platform

namespace mirn {

class CalendarManager;
class LetterboxStore;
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

    // What the corner cards' buttons do: the central state's undo of the last week-grid move, the
    // due-today offer's two answers and the acceptance of the completion-pull offer. A card whose
    // action is not given shows no button for it.
    struct CornerCardActions {
        std::function<void()> undoLastMove;
        std::function<void()> putBackDueTodayTask;
        std::function<void()> acceptDueTodayDragOffer;
        std::function<void()> acceptCompletionPullOffer;
    };
    CornerCardActions cornerCardActions{};
    // Builds the screen of a tab; null (or none given) for a tab whose screen is not built yet,
    // which then shows its name on the page's paper.
    std::function<QWidget*(AppTab tab, QWidget* parent)> makeScreen{};
    // The kept letters, for the Schedule page's letterbox button; none without one.
    LetterboxStore* letterbox = nullptr;
};

}  // namespace mirn
