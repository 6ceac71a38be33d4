#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "reading/TaskParseResult.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mirn {

// What the on-device model read from a line that the rules left unread, after validation.
struct FallbackParseDraft {
    std::optional<platform::Date> dueDay;        // start of the due day
    std::optional<int> minuteOfDay;              // 0 ... 1439
    std::optional<DuePhrasing> timeSemantic;     // only together with minuteOfDay
    std::optional<int> durationMinutes;          // 5 ... 1440
    std::optional<QString> listName;             // one of the offered names, as offered
    std::optional<QString> consumedPhrase;       // trimmed

    bool operator==(const FallbackParseDraft&) const = default;

    // Validates the model's raw answer field by field; nothing when no day, time, duration or list is
    // usable (a consumed phrase alone is no reading).
    static std::optional<FallbackParseDraft> fromModelAnswer(
        std::optional<qint64> dayOffset, const std::optional<QString>& timeText,
        const std::optional<QString>& timeSemanticText, std::optional<qint64> durationMinutes,
        const std::optional<QString>& listName, const std::optional<QString>& consumedPhrase,
        const QStringList& offeredListNames, platform::Date referenceDate, const platform::Calendar& calendar);

    // Trimmed text, or nothing when it is empty or a placeholder such as "none", "n/a" or "-".
    static std::optional<QString> meaningfulText(const std::optional<QString>& text);
};

}  // namespace mirn
