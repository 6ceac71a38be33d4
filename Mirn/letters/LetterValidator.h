#pragma once

#include "reading/DailyLetterChoice.h"

#include <QString>

namespace mirn {

// Whether a line offered for the daily letter may stand: its form (length, dashes, emoji, voice,
// sentences, judgement words, tense) and that every number it states is one the day's inputs
// justify. Pure functions over patterns compiled once; safe from any thread.
namespace LetterValidator {

bool validate(const QString& text, const DailyLetterTemplates::Inputs& inputs);
// Without surrounding white space and one pair of enclosing double quotation marks.
QString cleaned(const QString& text);

}  // namespace LetterValidator

}  // namespace mirn
