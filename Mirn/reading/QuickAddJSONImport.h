#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A list of tasks pasted as JSON into the quick-add line: a bare array, or an object holding it under
// "tasks", "items", "list" or "todos"; items are titles or objects with alias-named members.
namespace mirn::QuickAddJSONImport {

// Durations above this are clamped to it: the same ceiling as a typed duration field.
constexpr int kMaxMinutes = 3000;
// One paste offers at most this many drafts; further items are left out.
constexpr int kMaxDrafts = 100;

struct Draft {
    QString title;                              // never empty, trimmed
    std::optional<QString> notes;               // as given, untrimmed
    std::optional<platform::Date> due;
    std::optional<int> minutes;                 // 1 ... kMaxMinutes
    std::optional<QString> trailingDuePhrase;   // a due value that is no date, as given; only without `due`

    bool operator==(const Draft&) const = default;
};

// The drafts in item order, or nothing when the text is no accepted JSON list or no item gives one.
// Local dates are read in the calendar's time zone.
std::optional<std::vector<Draft>> parse(const QString& text, const platform::Calendar& calendar);
std::optional<Draft> draft(const QJsonValue& item, const platform::Calendar& calendar);
// The first alias holding an integer, a float in the integer range (truncated) or a decimal integer text.
std::optional<qint64> intValue(const QJsonObject& object, const QStringList& keys);
// ISO 8601 with a zone (with or without fractional seconds), else "yyyy-MM-dd'T'HH:mm:ss",
// "yyyy-MM-dd HH:mm" or "yyyy-MM-dd" in the calendar's zone.
std::optional<platform::Date> parseDate(const QString& text, const platform::Calendar& calendar);

}  // namespace mirn::QuickAddJSONImport
