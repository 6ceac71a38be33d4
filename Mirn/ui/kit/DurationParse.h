#pragma once

#include <QString>

#include <optional>

namespace mirn {

// Whole minutes from free text: "2h", "1.5 hours", "1h 30", "1 hr 15 min", "45m", "20 minutes", "90",
// "7.5". Trimmed and lower-cased first; the total is rounded (halves away from zero) and held between
// 5 and 3000. None for empty or unreadable text.
std::optional<int> parseDurationMinutes(const QString& text);

}  // namespace mirn
