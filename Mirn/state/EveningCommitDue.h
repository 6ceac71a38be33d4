#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <set>

namespace mirn {

// An evening commit asked for and not sealed yet: the day it commits (its day key, "2026-03-05"), the
// tasks chosen for it, those of them added by hand, and whether the closing of the ritual asked for it
// (else "Lock in" did). Kept in the preferences until it lands, so a killed process can finish it.
struct EveningCommitDue {
    QString dayKey;
    std::set<QString> chosenIDs;
    std::set<QString> byHandIDs;
    bool handPlanned = false;

    bool operator==(const EveningCommitDue&) const = default;

    QByteArray encoded() const;
    // None when the data is not such a record.
    static std::optional<EveningCommitDue> decoded(const QByteArray& data);
};

}  // namespace mirn
