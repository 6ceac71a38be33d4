/*
 * Describes the notes that explain why a block was placed where it was. Each note pairs a kind and
 * an impact with text and a magnitude, and a scheduled block receives its notes as a vector when
 * it is constructed. The two tables tie the enumerators to fixed texts.
 */
#pragma once

#include "platform/RawEnum.h"

#include <QString>
#include <QUuid>
#include <string_view>
#include <utility>

namespace mirn {

// The kind of consideration behind a block's placement.
enum class InsightType {
    energyResonance,
    flowChain,
    learnedPreference,
    habitAnchor,
    heatAvoidance,
    chronotypePeak,
    dueDateUrgency,
    contextSwitch,
    durationLearning,
    warmUpSequence,
    ultradianBreak,
    presetEffect,
    fatigueCurve,
    recoveryBaseline,
};

// Each enumerator has one row here; nothing in the enum itself forces that, so a new kind needs
// its row added by hand.
template <>
struct RawValues<InsightType> {
    static constexpr std::pair<InsightType, std::string_view> table[] = {
        {InsightType::energyResonance, "energyResonance"},
        {InsightType::flowChain, "flowChain"},
        {InsightType::learnedPreference, "learnedPreference"},
        {InsightType::habitAnchor, "habitAnchor"},
        {InsightType::heatAvoidance, "heatAvoidance"},
        {InsightType::chronotypePeak, "chronotypePeak"},
        {InsightType::dueDateUrgency, "dueDateUrgency"},
        {InsightType::contextSwitch, "contextSwitch"},
        {InsightType::durationLearning, "durationLearning"},
        {InsightType::warmUpSequence, "warmUpSequence"},
        {InsightType::ultradianBreak, "ultradianBreak"},
        {InsightType::presetEffect, "presetEffect"},
        {InsightType::fatigueCurve, "fatigueCurve"},
        {InsightType::recoveryBaseline, "recoveryBaseline"},
    };
};

// One note about a consideration behind a block's placement. Carried with the block in memory only:
// no equality and no JSON coding.
struct ScheduleInsight {
    enum class Impact { positive, neutral, negative };

    // Stays the null UUID until the creator assigns one, so default-made notes share the same id.
    QUuid id;
    InsightType type = InsightType::energyResonance;
    QString title;
    QString detail;
    Impact impact = Impact::neutral;
    // A plain number with no range enforced here; its direction is told separately by the impact.
    double magnitude = 0.0;
};

// Stands after the struct because the nested Impact type cannot be named before ScheduleInsight is
// defined.
template <>
struct RawValues<ScheduleInsight::Impact> {
    static constexpr std::pair<ScheduleInsight::Impact, std::string_view> table[] = {
        {ScheduleInsight::Impact::positive, "positive"},
        {ScheduleInsight::Impact::neutral, "neutral"},
        {ScheduleInsight::Impact::negative, "negative"},
    };
};

}  // namespace mirn
