#pragma once

#include "platform/Date.h"

#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <utility>

namespace mirn {

enum class ForestSurface;

// The forest's values in the practices database (table `forest_meta`), and the text forms they are
// kept in. The operations themselves are HabitStore's.
namespace ForestMetadata {

inline constexpr const char* kSeedKey = "seed";
inline constexpr const char* kLastSeenVignetteKey = "last_seen_vignette";
inline constexpr const char* kLastSeenMapKey = "last_seen_map";
inline constexpr const char* kOverlooksSeenKey = "overlooks_seen";

QString lastSeenKey(ForestSurface surface);
// "<seconds since 1970, whole milliseconds>|<session UUID>".
QString lastSeenText(platform::Date date, const QUuid& sessionID);
// None unless the text is exactly a number and a UUID around one "|".
std::optional<std::pair<platform::Date, QUuid>> parseLastSeen(const QString& text);
// Decimal digits with an optional leading "+", within 64 bits; none otherwise.
std::optional<std::uint64_t> parseSeed(const QString& text);
std::optional<qint64> parseCount(const QString& text);

}  // namespace ForestMetadata

}  // namespace mirn
