#pragma once

#include "model/Enumerations.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace mirn {

// One event calendar as offered for selection in onboarding and settings; identified by `calendarID`.
struct CalendarSelection {
    QString calendarID;
    QString title;
    std::optional<QString> colorHex;  // "#RRGGBB", upper-case digits
    bool isSelected = false;
    CalendarKind calendarKind = CalendarKind::other;

    bool operator==(const CalendarSelection&) const = default;

    // "colorHex" is written only when present.
    QJsonObject toJson() const;
    // "colorHex" may be missing; the other four keys are required. Throws platform::json::DecodingError.
    static CalendarSelection fromJson(const QJsonValue& value, const QString& codingPath = {});
};

}  // namespace mirn
