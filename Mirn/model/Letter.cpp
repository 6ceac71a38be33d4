/*
 * Converts letters to and from JSON, shortens titles for quoting and selects which producer keys
 * to take down. toJson and fromJson share the key names below and must be given the same date
 * coding, since the JSON has no field that records which one was used. Title clipping measures in
 * grapheme clusters but cuts in UTF-16 units, with the boundary list translating between the two.
 * The hash at the end goes with the letter's equality and has to cover the same fields
 * consistently.
 */
#include "model/Letter.h"

#include "platform/Json.h"

#include <QDateTime>
#include <QTextBoundaryFinder>
#include <vector>

namespace mirn {

namespace json = platform::json;

namespace {

// These names are part of the stored form; changing one makes letters written earlier fail to
// decode or lose that value.
const QString kId = QStringLiteral("id");
const QString kDate = QStringLiteral("date");
const QString kLine = QStringLiteral("line");
const QString kKind = QStringLiteral("kind");
const QString kUndoToken = QStringLiteral("undoToken");
const QString kProducerKey = QStringLiteral("producerKey");
const QString kIsReadOnly = QStringLiteral("isReadOnly");

// White space is general category Zs and the tab; every such character lies in the BMP.
bool isWhiteSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Covers line feed through carriage return, next line, and the Unicode line and paragraph
// separators.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

QString trimmed(const QString& text, bool lineBreaksToo)
{
    auto trims = [lineBreaksToo](QChar c) { return isWhiteSpace(c) || (lineBreaksToo && isLineBreak(c)); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && trims(text.at(start)))
        ++start;
    while (end > start && trims(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Positions where the person-visible characters (grapheme clusters) of `text` begin, and its end.
std::vector<qsizetype> characterBoundaries(const QString& text)
{
    // Starts with 0, so the number of characters is the list's size minus one, and an empty text
    // yields just {0}.
    std::vector<qsizetype> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder returns -1 once no boundary is left, which ends the loop.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
        boundaries.push_back(next);
    if (boundaries.back() != text.size())
        boundaries.push_back(text.size());
    return boundaries;
}

}  // namespace

QJsonObject Letter::toJson(LetterDateCoding dateCoding) const
{
    json::ObjectWriter writer;
    writer.set(kId, id);
    // This text form carries whole seconds in UTC, so fractions of a second do not survive a round
    // trip; the other coding passes the date on unchanged.
    if (dateCoding == LetterDateCoding::iso8601)
        writer.set(kDate, date.toQDateTime().toUTC().toString(Qt::ISODate));
    else
        writer.set(kDate, date);
    writer.set(kLine, line);
    writer.set(kKind, kind);
    writer.setIfPresent(kUndoToken, undoToken);
    writer.setIfPresent(kProducerKey, producerKey);
    writer.set(kIsReadOnly, isReadOnly);
    return writer.object();
}

Letter Letter::fromJson(const QJsonValue& value, LetterDateCoding dateCoding)
{
    const json::ObjectReader reader = json::ObjectReader::of(value);
    Letter letter;
    letter.id = reader.decodeUuid(kId);
    if (dateCoding == LetterDateCoding::iso8601) {
        const QString text = reader.decodeString(kDate);
        // Accepts text with or without fractional seconds, so it also reads what toJson writes.
        const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!moment.isValid())
            throw json::DecodingError(reader.pathOf(kDate), QStringLiteral("expected an ISO 8601 date"));
        letter.date = platform::Date::fromQDateTime(moment);
    } else {
        letter.date = reader.decodeDate(kDate);
    }
    letter.line = reader.decodeString(kLine);
    letter.kind = reader.decodeEnum<LetterKind>(kKind);
    letter.undoToken = reader.decodeStringIfPresent(kUndoToken);
    letter.producerKey = reader.decodeStringIfPresent(kProducerKey);
    letter.isReadOnly = reader.decodeBool(kIsReadOnly);
    return letter;
}

// Example: "Write the report" with a limit of 12 is first cut to the 11 characters "Write the r".
// The last space before that is at position 9, at least half of 12, so the result is "Write the…".
QString Letter::clippedTitle(const QString& title, int maxLength)
{
    const QString whole = trimmed(title, true);
    // A character takes at least one code unit: a title no longer than that in code units fits as it is,
    // with no need to find its characters.
    if (whole.size() <= maxLength)
        return whole;
    const std::vector<qsizetype> boundaries = characterBoundaries(whole);
    const auto count = static_cast<qsizetype>(boundaries.size()) - 1;
    if (count <= maxLength)
        return whole;
    // No room for even the ellipsis.
    if (maxLength < 1)
        return QString();

    const auto kept = static_cast<std::size_t>(maxLength - 1);
    // The index is in range: the text has more than maxLength characters here, and `kept` is one
    // less than the limit to leave room for the ellipsis.
    qsizetype cut = boundaries[kept];
    for (std::size_t i = kept; i-- > 0;) {
        // The length test accepts only a space that is a character by itself; one joined with a
        // combining mark must not be split.
        if (boundaries[i + 1] - boundaries[i] == 1 && whole.at(boundaries[i]) == QLatin1Char(' ')) {
            if (static_cast<qsizetype>(i) >= maxLength / 2)
                cut = boundaries[i];
            // Only the last space is considered. If it lies too early, the cut stays inside the
            // word: "A supercalifragilistic" with a limit of 10 gives "A superca…".
            break;
        }
    }
    return trimmed(whole.left(cut), false) + QChar(0x2026);
}

QStringList Letter::keysToRetire(const QStringList& keys, const QSet<QString>& keeping, const QString& prefix,
                                 const std::optional<QSet<QString>>& affected, const std::optional<QSet<QString>>& live)
{
    QStringList retired;
    for (const QString& key : keys) {
        if (keeping.contains(key) || !key.startsWith(prefix))
            continue;
        const QString subject = key.mid(prefix.size());
        // Takes precedence over `affected`: a key whose subject is no longer live is retired even
        // if that subject is not among the affected ones.
        if (live && !live->contains(subject))
            retired.append(key);
        else if (!affected || affected->contains(subject))
            retired.append(key);
    }
    return retired;
}

size_t qHash(const Letter& letter, size_t seed) noexcept
{
    // Presence is hashed beside the value because equality tells an absent token from an empty
    // one.
    return qHashMulti(seed, letter.id, letter.date.timeIntervalSinceReferenceDate(), letter.line, toRaw(letter.kind),
                      letter.undoToken.value_or(QString()), letter.undoToken.has_value(),
                      letter.producerKey.value_or(QString()), letter.producerKey.has_value(), letter.isReadOnly);
}

}  // namespace mirn
