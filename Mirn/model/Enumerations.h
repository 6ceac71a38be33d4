/*
 * Defines the shared enumerations and, for each, a RawValues table that pairs its cases with their
 * text. An enumeration and its table are separate lists, so a case added to the first needs a row
 * in the second, and the compiler does not ask for it here. The tables sit beside the enumerations
 * because a specialisation has to be declared before any use that would instantiate the general
 * template. They are constexpr static members, hence inline, so many sources can include them
 * without a separate definition.
 */
#pragma once

#include "platform/RawEnum.h"

#include <string_view>
#include <utility>

// The closed vocabularies shared by the models, the placed block, the preferences and the screens.
// Raw values are the case names, except TaskCategory, whose raw values are display words.
namespace mirn {

// Declared in priority order, so the built-in comparisons of a scoped enumeration
// (<, <=, >, >=) order none < low < medium < high.
enum class Priority { none, low, medium, high };

// The cases have no explicit numbers, so inserting one in the middle shifts the numeric value of
// those after it; the text in the table does not move.
enum class TaskStatus { todo, inProgress, done, archived };

// The case is breakBlock because break is a reserved word in C++.
enum class BlockType { focus, meeting, breakBlock, admin };

enum class EnergySource { manual, typingSpeed, appSwitchingFreq, circadianRhythm };

// Shares the texts "analytical" and "creative" with CognitiveMode, but they are distinct types and
// do not convert into each other.
enum class ActivityCategory { productive, distracting, neutral, analytical, creative, communication, entropy, system };

enum class CalendarKind { suggested, other, hiddenOrSubscribed };

enum class DraftState { queued, drafted, sealed, completed };

// The case suggested also exists in CalendarKind; scoped enumerations keep the two apart, though
// their raw texts are equal, so the text alone does not tell which type it came from.
enum class SchedulingState { suggested, tentative };

enum class ChronotypeSlot { peakFocus, creative, windDown, recovery };

enum class SmartPreset { lateStart, lightDay, deepAM, creativePM, sprint, recoveryDay, adminBlitz, bufferZones, shortBlocks };

enum class AssistantPosture { holdStill, suggest, tend };

enum class TaskCategory { deepFocus, creativeFlow, quickAdmin, recharge };

// The text carries no order; comparisons of priority have to be made on the enumeration, since as
// text "high" sorts before "low".
template <>
struct RawValues<Priority> {
    static constexpr std::pair<Priority, std::string_view> table[] = {
        {Priority::none, "none"},
        {Priority::low, "low"},
        {Priority::medium, "medium"},
        {Priority::high, "high"},
    };
};

template <>
struct RawValues<TaskStatus> {
    static constexpr std::pair<TaskStatus, std::string_view> table[] = {
        {TaskStatus::todo, "todo"},
        {TaskStatus::inProgress, "inProgress"},
        {TaskStatus::done, "done"},
        {TaskStatus::archived, "archived"},
    };
};

// The text for admin is "admin", while the similar case of CognitiveMode is written
// "administrative", so the two texts are not interchangeable.
template <>
struct RawValues<BlockType> {
    static constexpr std::pair<BlockType, std::string_view> table[] = {
        {BlockType::focus, "focus"},
        {BlockType::meeting, "meeting"},
        {BlockType::breakBlock, "breakBlock"},
        {BlockType::admin, "admin"},
    };
};

template <>
struct RawValues<EnergySource> {
    static constexpr std::pair<EnergySource, std::string_view> table[] = {
        {EnergySource::manual, "manual"},
        {EnergySource::typingSpeed, "typingSpeed"},
        {EnergySource::appSwitchingFreq, "appSwitchingFreq"},
        {EnergySource::circadianRhythm, "circadianRhythm"},
    };
};

template <>
struct RawValues<ActivityCategory> {
    static constexpr std::pair<ActivityCategory, std::string_view> table[] = {
        {ActivityCategory::productive, "productive"},
        {ActivityCategory::distracting, "distracting"},
        {ActivityCategory::neutral, "neutral"},
        {ActivityCategory::analytical, "analytical"},
        {ActivityCategory::creative, "creative"},
        {ActivityCategory::communication, "communication"},
        {ActivityCategory::entropy, "entropy"},
        {ActivityCategory::system, "system"},
    };
};

template <>
struct RawValues<CalendarKind> {
    static constexpr std::pair<CalendarKind, std::string_view> table[] = {
        {CalendarKind::suggested, "suggested"},
        {CalendarKind::other, "other"},
        {CalendarKind::hiddenOrSubscribed, "hiddenOrSubscribed"},
    };
};

template <>
struct RawValues<DraftState> {
    static constexpr std::pair<DraftState, std::string_view> table[] = {
        {DraftState::queued, "queued"},
        {DraftState::drafted, "drafted"},
        {DraftState::sealed, "sealed"},
        {DraftState::completed, "completed"},
    };
};

template <>
struct RawValues<SchedulingState> {
    static constexpr std::pair<SchedulingState, std::string_view> table[] = {
        {SchedulingState::suggested, "suggested"},
        {SchedulingState::tentative, "tentative"},
    };
};

template <>
struct RawValues<ChronotypeSlot> {
    static constexpr std::pair<ChronotypeSlot, std::string_view> table[] = {
        {ChronotypeSlot::peakFocus, "peakFocus"},
        {ChronotypeSlot::creative, "creative"},
        {ChronotypeSlot::windDown, "windDown"},
        {ChronotypeSlot::recovery, "recovery"},
    };
};

// The capitals in "deepAM" and "creativePM" are part of the text, and std::string_view compares
// with regard to case.
template <>
struct RawValues<SmartPreset> {
    static constexpr std::pair<SmartPreset, std::string_view> table[] = {
        {SmartPreset::lateStart, "lateStart"},
        {SmartPreset::lightDay, "lightDay"},
        {SmartPreset::deepAM, "deepAM"},
        {SmartPreset::creativePM, "creativePM"},
        {SmartPreset::sprint, "sprint"},
        {SmartPreset::recoveryDay, "recoveryDay"},
        {SmartPreset::adminBlitz, "adminBlitz"},
        {SmartPreset::bufferZones, "bufferZones"},
        {SmartPreset::shortBlocks, "shortBlocks"},
    };
};

template <>
struct RawValues<AssistantPosture> {
    static constexpr std::pair<AssistantPosture, std::string_view> table[] = {
        {AssistantPosture::holdStill, "holdStill"},
        {AssistantPosture::suggest, "suggest"},
        {AssistantPosture::tend, "tend"},
    };
};

// The text differs from the case name in capitals and spaces: deepFocus is "Deep Focus", so
// "deepFocus" matches no row. Rewording a label here also changes the raw value.
template <>
struct RawValues<TaskCategory> {
    static constexpr std::pair<TaskCategory, std::string_view> table[] = {
        {TaskCategory::deepFocus, "Deep Focus"},
        {TaskCategory::creativeFlow, "Creative Flow"},
        {TaskCategory::quickAdmin, "Quick Admin"},
        {TaskCategory::recharge, "Recharge"},
    };
};

}  // namespace mirn
