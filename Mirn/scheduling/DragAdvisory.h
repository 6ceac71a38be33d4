#pragma once

#include "platform/Date.h"
#include "platform/RawEnum.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <string_view>
#include <utility>

namespace mirn {

// Why a block dropped on the week grid is advised against.
enum class DragAdvisoryReason { outsideDay, laterThanOpening };

template <>
struct RawValues<DragAdvisoryReason> {
    static constexpr std::pair<DragAdvisoryReason, std::string_view> table[] = {
        {DragAdvisoryReason::outsideDay, "outsideDay"},
        {DragAdvisoryReason::laterThanOpening, "laterThanOpening"},
    };
};

// Which advisory this is: the task, where it was dropped and why.
struct DragAdvisoryIdentity {
    QString taskID;
    platform::Date placement;
    DragAdvisoryReason reason = DragAdvisoryReason::outsideDay;

    bool operator==(const DragAdvisoryIdentity&) const = default;

    QJsonObject toJson() const;
    static DragAdvisoryIdentity fromJson(const QJsonValue& value, const QString& codingPath = {});
};

// The move an advisory offers.
struct DragAdvisoryAction {
    QString label;
    platform::Date proposedStart;

    bool operator==(const DragAdvisoryAction&) const = default;

    QJsonObject toJson() const;
    static DragAdvisoryAction fromJson(const QJsonValue& value, const QString& codingPath = {});
};

// The advisory shown: one line and one offered move. Stored as JSON under "mirn.dragAdvisory".
struct DragAdvisoryDecision {
    DragAdvisoryIdentity identity;
    QString line;
    DragAdvisoryAction action;

    bool operator==(const DragAdvisoryDecision&) const = default;

    // Dates as seconds since 2001. Throws platform::json::EncodingError for a non-finite date.
    QByteArray toJson() const;
    // None when the data does not decode as a decision.
    static std::optional<DragAdvisoryDecision> decode(const QByteArray& data);
};

// The display history of one advisory across visits to the week view. Stored as JSON under
// "mirn.dragAdvisoryLifecycle".
struct DragAdvisoryLifecycle {
    DragAdvisoryIdentity identity;
    QString creationCalendarVisit;
    qint64 qualifyingVisits = 0;
    std::optional<QString> lastCalendarVisit;
    bool isRetired = false;

    bool operator==(const DragAdvisoryLifecycle&) const = default;

    QByteArray toJson() const;
    static std::optional<DragAdvisoryLifecycle> decode(const QByteArray& data);
};

}  // namespace mirn
