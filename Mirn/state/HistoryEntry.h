#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirn {

// A task as it was when it was completed or deleted, kept in "mirnCompletedHistory" and
// "mirnDeletedHistory" so that undo and restore can rebuild its reminder and record. Identified by
// `id`. Every later build must read what this one writes: dates are seconds since 2001, absent
// values are left out, unknown members are ignored.
struct HistoryEntry {
    QUuid id = QUuid::createUuid();
    QString title;
    platform::Date date;  // when the task was completed or deleted
    std::optional<QString> taskID;
    bool isMustDo = false;
    std::optional<double> cognitiveLoad;
    std::optional<QString> listId;
    std::optional<QString> taskCategoryRaw;
    std::optional<double> durationSeconds;
    std::optional<platform::Date> dueDate;
    bool durationUserSet = false;
    std::optional<QString> durationSourceRaw;
    bool cognitiveLoadUserSet = false;
    std::optional<QString> notes;
    std::optional<QString> intention;
    std::optional<QString> deletedFromCalendarIdentifier;  // the list a restore recreates the reminder in
    bool hadAlarm = false;
    std::optional<platform::Date> pinnedDay;
    std::optional<platform::Date> lockedStartTime;
    std::optional<platform::Date> lockedDay;
    std::optional<bool> noveltyFlag;
    std::optional<double> urgencyScore;
    std::optional<double> stakesLevel;
    std::optional<double> pressureScore;
    std::optional<QString> timeSemanticUserRaw;
    // The length the lock at `lockedStartTime` keeps; entries written before it was kept have none.
    std::optional<double> lockedDuration;

    // Clears every optional number and date that is not finite and gives their member names.
    QStringList dropNonFiniteOptionals();

    // Throws json::EncodingError for a number that is not finite.
    QJsonObject toJson() const;
    // A missing or null `id` gets a new one and the four flags read as false; `title` and `date` are
    // required. Throws json::DecodingError for a missing required member or a member of another type.
    static HistoryEntry fromJson(const QJsonValue& value, const QString& codingPath = {});
};

// A history list as stored: a JSON array of entries in list order. An optional number that is not
// finite is dropped from its entry, and an entry whose date is not finite is left out, each logged
// at error level, so one bad value never stops the list from being saved.
QByteArray encodeHistory(const std::vector<HistoryEntry>& entries);

// Reads a stored list entry by entry: an entry that does not decode is skipped and logged at error
// level, and the rest of the history still loads. None, also logged, when the text is not one JSON
// array.
std::optional<std::vector<HistoryEntry>> decodeHistory(const QByteArray& data);

}  // namespace mirn
