#pragma once

#include "platform/Calendar.h"
#include "reading/DailyLetterChoice.h"

#include <QString>
#include <optional>

namespace mirn {

struct LetterFacts;

// The nine fixed daily-letter templates: the inputs made from a day's facts, the deterministic
// choice among them and each template's text. The ids, rules and the correction of the model's
// choice live with the model's answer type (reading/DailyLetterChoice.h).
namespace DailyLetterTemplates {

// The inputs of the facts, with times and days worded in the calendar.
Inputs inputs(const LetterFacts& facts, const platform::Calendar& calendar);
// The first template whose rule the inputs meet.
TemplateID choose(const Inputs& inputs);
// The template's text filled in from the inputs; none when an input it needs is absent.
std::optional<QString> letterBody(TemplateID id, const Inputs& inputs);
// The deterministic daily letter line: the chosen template's text, else the facts' summary line.
std::optional<QString> deterministicLine(const LetterFacts& facts, const platform::Calendar& calendar);

}  // namespace DailyLetterTemplates

}  // namespace mirn
