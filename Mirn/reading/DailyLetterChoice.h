#pragma once

#include "platform/RawEnum.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace mirn {

// The daily letter's fixed templates as the on-device model sees them: their ids, what each is for,
// and the inputs of a day. The letters subsystem adds the deterministic choice and the texts
// (letters/DailyLetterTemplates.h).
namespace DailyLetterTemplates {

// In the order of the rule table the model is shown.
enum class TemplateID {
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

// What the templates, the choice, the model's prompt and the validator know of a day.
struct Inputs {
    int blockCount = 0;                          // work blocks: the light ones plus the heaviest
    std::optional<int> heaviestDurationMinutes;  // only with a heaviest block
    std::optional<QString> heavyPhrase;          // part of the day the heaviest block starts in
    std::optional<QString> doneBy;               // clock text of the last work end
    std::optional<QString> riskDay;              // "Today", "Tomorrow" or a weekday: a deadline at risk
    int lightCount = 0;
    bool meetingHeavy = false;
    std::optional<QString> firstPhrase;  // part of the day the first block starts in
    bool startsLate = false;
    bool finishesEarly = false;

    bool hasDeadlineAtRisk() const { return riskDay.has_value(); }
    bool operator==(const Inputs&) const = default;
};

// What each template is for, exactly as the model reads it; built once.
const std::map<TemplateID, QString>& rules();
// A full day of four blocks or fewer that meetings take over is the meetings template.
TemplateID adjustModelChoice(TemplateID chosen, const Inputs& inputs);

}  // namespace DailyLetterTemplates

template <>
struct RawValues<DailyLetterTemplates::TemplateID> {
    using ID = DailyLetterTemplates::TemplateID;
    static constexpr std::pair<ID, std::string_view> table[] = {
        {ID::lightDay, "lightDay"},
        {ID::fullDay, "fullDay"},
        {ID::fullDayMeetings, "fullDayMeetings"},
        {ID::oneHeavyBlock, "oneHeavyBlock"},
        {ID::deadlineAtRisk, "deadlineAtRisk"},
        {ID::lateFirstBlock, "lateFirstBlock"},
        {ID::earlyFinish, "earlyFinish"},
        {ID::nothingScheduled, "nothingScheduled"},
        {ID::plainDefault, "plainDefault"},
    };
};

// Trimmed, with one pair of enclosing double quotes removed (then trimmed again).
QString unquotedLetterText(const QString& text);

// The letter text of a template filled from the inputs, or none when an input it needs is absent.
// The letters subsystem writes it; main thread.
using DailyLetterBodyWriter =
    std::function<std::optional<QString>(DailyLetterTemplates::TemplateID, const DailyLetterTemplates::Inputs&)>;

}  // namespace mirn
