#pragma once

#include "platform/Date.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace mirn {

// The link and notes by which a focus event of the own calendar names its task.
namespace focus_link {
inline constexpr const char* kScheme = "mirn-focus";
inline constexpr const char* kHost = "task";
inline constexpr const char* kNotes = "Mirn Focus Block";
inline constexpr const char* kUnstampedPrefix = "unstamped:";

// "mirn-focus://task/<identifier>": the identifier percent-encoded for a path, and once more where
// the encoded text still holds characters a path may not carry (its "%" signs). Empty when no link
// can be formed.
QUrl url(const QString& taskID);
// The task a link names, both encoding layers removed; none for any other link.
std::optional<QString> taskID(const QUrl& url);
}  // namespace focus_link

// One event of the own calendar as the mirror reads it.
struct MirnFocusEventSnapshot {
    QString taskID;  // from the link, else "unstamped:" and the event identifier
    QString eventIdentifier;
    QString title;
    platform::Date startDate;
    platform::Date endDate;

    // The task named by an event's link.
    static std::optional<QString> taskIDFrom(const std::optional<QUrl>& url)
    {
        return url ? focus_link::taskID(*url) : std::nullopt;
    }

    bool operator==(const MirnFocusEventSnapshot&) const = default;
};

}  // namespace mirn
