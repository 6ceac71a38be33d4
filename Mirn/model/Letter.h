#pragma once

#include "platform/Date.h"
#include "platform/RawEnum.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <string_view>
#include <utility>

namespace mirn {

// What prompted a letter.
enum class LetterKind { reaction, lookahead, autonomous };

template <>
struct RawValues<LetterKind> {
    static constexpr std::pair<LetterKind, std::string_view> table[] = {
        {LetterKind::reaction, "reaction"},
        {LetterKind::lookahead, "lookahead"},
        {LetterKind::autonomous, "autonomous"},
    };
};

inline size_t qHash(LetterKind kind, size_t seed = 0) noexcept
{
    return ::qHash(toRaw(kind), seed);
}

// How a letter's date is written in JSON: ISO 8601 text (the letterbox file) or seconds since 2001.
enum class LetterDateCoding { iso8601, referenceDate };

// One short, dated line the planner leaves for the person. `producerKey` names the writer and the
// subject ("deadline-shortfall:", "no-room:" or "spread:" followed by a task identifier) so that a
// writer can find and replace what it wrote before.
struct Letter {
    QUuid id;
    platform::Date date;
    QString line;
    LetterKind kind = LetterKind::lookahead;
    std::optional<QString> undoToken;
    std::optional<QString> producerKey;
    bool isReadOnly = false;

    bool operator==(const Letter&) const = default;

    // Keys "id", "date", "line", "kind", "undoToken" and "producerKey" (only when present),
    // "isReadOnly". The id is written in upper case.
    QJsonObject toJson(LetterDateCoding dateCoding = LetterDateCoding::iso8601) const;
    // Throws platform::json::DecodingError when "id", "date", "line", "kind" or "isReadOnly" is
    // missing or of the wrong type, or "kind" names no case. Other keys are ignored.
    static Letter fromJson(const QJsonValue& value, LetterDateCoding dateCoding = LetterDateCoding::iso8601);

    // A task title fit for quoting in a letter's line: trimmed, and when longer than `maxLength`
    // characters (as the person sees them), cut to at most `maxLength` - 1, back to the last space
    // when that keeps at least half the limit, with an ellipsis after. The result never has more
    // than `maxLength` characters, so a limit below 1 gives the empty text for any non-empty title.
    static QString clippedTitle(const QString& title, int maxLength);

    // The keys of `keys` (in their order) to take down: those that start with `prefix`, are not in
    // `keeping`, and whose subject (the text after the prefix) is missing from `live` when that is
    // given, or else is in `affected` (every subject when `affected` is absent).
    static QStringList keysToRetire(const QStringList& keys, const QSet<QString>& keeping, const QString& prefix,
                                    const std::optional<QSet<QString>>& affected,
                                    const std::optional<QSet<QString>>& live);
};

size_t qHash(const Letter& letter, size_t seed = 0) noexcept;

}  // namespace mirn
