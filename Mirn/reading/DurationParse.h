#pragma once

#include <QString>
#include <optional>

// The minutes typed into a duration field: "1h 30m", "1.5 hours", "90 min", "90".
namespace mirn::DurationParse {

// Always 5 ... 3000 when read; nothing for text that is no duration.
std::optional<int> minutes(const QString& text);

}  // namespace mirn::DurationParse
