#pragma once

#include "platform/RawEnum.h"

#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace mirn {

// One day's facts for the daily letter, as the letters subsystem builds them.
struct DailyLetterFacts {
    int blockCount = 0;                              // light blocks, plus one with a heaviest block
    std::optional<int> heaviestDurationMinutes;      // only with a heaviest block
    std::optional<QString> heaviestRoughHour;
    std::optional<QString> doneAroundTime;
    std::optional<QString> deadlineDoneByDay;        // only when a deadline is at risk
    int lightCount = 0;
    bool meetingHeavy = false;
    std::optional<QString> firstBlockRoughHour;
    bool startsLate = false;
    bool finishesEarly = false;

    bool operator==(const DailyLetterFacts&) const = default;
};

// The nine daily-letter templates, in the order the model is shown them.
enum class DailyLetterTemplateID {
    lightDay,
    fullDay,
    fullDayMeetings,
    oneHeavyBlock,
    deadlineAtRisk,
    lateFirstBlock,
    earlyFinish,
    nothingScheduled,
    plainDefault,
};

template <>
struct RawValues<DailyLetterTemplateID> {
    static constexpr std::pair<DailyLetterTemplateID, std::string_view> table[] = {
        {DailyLetterTemplateID::lightDay, "lightDay"},
        {DailyLetterTemplateID::fullDay, "fullDay"},
        {DailyLetterTemplateID::fullDayMeetings, "fullDayMeetings"},
        {DailyLetterTemplateID::oneHeavyBlock, "oneHeavyBlock"},
        {DailyLetterTemplateID::deadlineAtRisk, "deadlineAtRisk"},
        {DailyLetterTemplateID::lateFirstBlock, "lateFirstBlock"},
        {DailyLetterTemplateID::earlyFinish, "earlyFinish"},
        {DailyLetterTemplateID::nothingScheduled, "nothingScheduled"},
        {DailyLetterTemplateID::plainDefault, "plainDefault"},
    };
};

// What each template is for, as the model reads it.
QString dailyLetterPurpose(DailyLetterTemplateID id);
// A full day of four blocks or fewer that meetings take over becomes the meeting template.
DailyLetterTemplateID reconcileDailyLetterTemplate(DailyLetterTemplateID id, const DailyLetterFacts& facts);
// Trimmed, with one pair of enclosing double quotes removed.
QString unquotedLetterText(const QString& text);

// The letter text of a template filled from the facts, or none when a fact it needs is absent. The
// letters subsystem writes it; main thread.
using DailyLetterBodyWriter = std::function<std::optional<QString>(DailyLetterTemplateID, const DailyLetterFacts&)>;

}  // namespace mirn
