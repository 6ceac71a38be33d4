/*
 * Turns printf-style formats and typed arguments into log entries, then sends them to stderr, to
 * registered sinks and to day files of JSON lines. Logger::log first checks the stderr level and
 * the sink count, formats once with private values hidden, writes to stderr, and then calls the
 * sinks on the logging thread. One process-wide registry holds the sinks and the level, while each
 * thread keeps its own cache of parsed formats. LogCapture is a sink that keeps entries in memory;
 * LogStore receives entries through the sink added by installForApplication. Folding of repeated
 * entries is done separately for stderr and for the store, so captures see every repeat.
 */
#include "platform/Logger.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/TestHost.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace mirn::platform {

namespace {

// ---- Formatting -------------------------------------------------------------------------------

constexpr int kMaxWidth = 256;
// Both limits are applied while a format is parsed, so a mistyped number cannot ask for a huge
// line: "%1000d" pads to 256 characters and "%.100f" prints 64 decimals.
constexpr int kMaxPrecision = 64;

// One parsed conversion. -1 in width or precision means "not given", which differs from a
// precision of 0: "%.0f" prints no decimals, while "%f" leaves the choice to printf.
struct Conversion {
    bool markedPublic = false;
    bool markedPrivate = false;
    bool asBool = false;
    std::string flags;
    int width = -1;
    int precision = -1;
    // Used only by formatInteger to tell 32-bit from 64-bit views. printfOne takes its modifier
    // from the caller, because the argument's real C++ type decides what printf may read.
    std::string length;
    char kind = 0;
};

bool isIntegerKind(char c)
{
    return c == 'd' || c == 'i' || c == 'u' || c == 'o' || c == 'x' || c == 'X';
}

bool isFloatKind(char c)
{
    return c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G' || c == 'a' || c == 'A';
}

// Besides choosing the formatter, a text kind makes the value private by default in
// Logger::format, even when the argument is a number.
bool isTextKind(char c)
{
    return c == 's' || c == 'S' || c == '@';
}

// printf with a conversion we built ourselves from checked parts, so the format is always valid
// for the one argument given.
template <class T>
QString printfOne(const Conversion& conversion, const char* length, char kind, T value)
{
    // Flags, width, precision, modifier and kind must come in this order. Flag "-", width 8,
    // precision 2 and kind 'f' give "%-8.2f".
    std::string spec = "%" + conversion.flags;
    if (conversion.width >= 0)
        spec += std::to_string(conversion.width);
    if (conversion.precision >= 0)
        spec += "." + std::to_string(conversion.precision);
    spec += length;
    spec += kind;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The first call only measures. A size of 0 is a valid result, as for "%.0d" with the value 0,
    // and gives an empty string just as an error does.
    const int size = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (size <= 0)
        return {};
    // snprintf also writes a terminating NUL, so the buffer has one byte more than the text; the
    // resize below drops it again.
    std::string out(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), spec.c_str(), value);
#pragma GCC diagnostic pop
    out.resize(static_cast<size_t>(size));
    return QString::fromStdString(out);
}

// Pads with spaces on the left, or on the right with the '-' flag, and does not shorten longer
// text. "%6s" with "abc" gives three spaces and then "abc".
QString padded(const Conversion& conversion, QString text)
{
    if (conversion.width > text.size()) {
        const bool left = conversion.flags.find('-') != std::string::npos;
        text = left ? text.leftJustified(conversion.width) : text.rightJustified(conversion.width);
    }
    return text;
}

// Text counts as true when it is not empty, so even the text "false" is true; numbers are true
// when they differ from 0.
bool truthOf(const LogArg& arg)
{
    return std::visit(
        [](const auto& v) -> bool {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, QString>)
                return !v.isEmpty();
            else
                return v != 0;
        },
        arg.value);
}

// Text form of a value whose slot asks for no number format. A whole double keeps its fraction
// here, so 3.0 becomes "3.0", whereas "%d" prints the same value as "3".
QString numberAsText(const LogArg& arg)
{
    return std::visit(
        [](const auto& v) -> QString {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, QString>)
                return v;
            else if constexpr (std::is_same_v<V, bool>)
                return v ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<V, double>)
                return json::defaultDoubleText(v);
            else
                return QString::number(v);
        },
        arg.value);
}

// Prints by the type the argument really has, not by the one the format claims, so a mismatch
// still gives readable output. Every number that reaches printfOne from here is a 64-bit integer,
// hence the fixed "ll".
QString formatInteger(const Conversion& conversion, const LogArg& arg)
{
    const char kind = conversion.kind;
    // Without a long modifier printf reads an int, so unsigned views of negative numbers wrap at 32 bits.
    const bool wide = conversion.length.find('l') != std::string::npos || conversion.length == "q"
                      || conversion.length == "j" || conversion.length == "z" || conversion.length == "t";
    // '#' is undefined for decimal conversions.
    Conversion plain = conversion;
    if (kind == 'd' || kind == 'i' || kind == 'u')
        std::erase(plain.flags, '#');
    auto signedValue = [&](qint64 v) {
        if (kind == 'd' || kind == 'i')
            return printfOne(plain, "ll", kind, static_cast<long long>(v));
        // -1 with "%x" gives ffffffff, and with "%lx" sixteen f digits. Only negative values are
        // narrowed: a positive value above 32 bits prints in full even without a modifier.
        if (v < 0 && !wide)
            return printfOne(plain, "ll", kind, static_cast<unsigned long long>(static_cast<quint32>(v)));
        return printfOne(plain, "ll", kind, static_cast<unsigned long long>(v));
    };
    auto unsignedValue = [&](quint64 v) {
        // A signed kind would show values of 2^63 and above as negative, so "%d" prints an
        // unsigned argument as "%u" would.
        const char k = (kind == 'd' || kind == 'i') ? 'u' : kind;
        return printfOne(plain, "ll", k, static_cast<unsigned long long>(v));
    };
    if (const auto* v = std::get_if<qint64>(&arg.value))
        return signedValue(*v);
    if (const auto* v = std::get_if<quint64>(&arg.value))
        return unsignedValue(*v);
    if (const auto* v = std::get_if<bool>(&arg.value))
        return signedValue(*v ? 1 : 0);
    if (const auto* v = std::get_if<double>(&arg.value)) {
        constexpr double kTwoTo63 = 9223372036854775808.0;
        // Casting a double outside the qint64 range is undefined, so the range is tested first.
        // 2^63 itself is a double but not a qint64, hence the strict upper bound. 3.0 prints as
        // "3"; 2.5, NaN and infinities fall through to the double text.
        if (std::isfinite(*v) && std::trunc(*v) == *v && *v >= -kTwoTo63 && *v < kTwoTo63)
            return signedValue(static_cast<qint64>(*v));
        return padded(conversion, json::shortestDoubleText(*v));
    }
    // Text in an integer slot is written as it is. Only the width applies; precision and the other
    // flags have no effect.
    return padded(conversion, std::get<QString>(arg.value));
}

QString formatFloat(const Conversion& conversion, const LogArg& arg)
{
    if (const auto* text = std::get_if<QString>(&arg.value))
        return padded(conversion, *text);
    // The text branch returns 0.0 only because the visitor must compile for each alternative; text
    // has already returned above.
    const double value = std::visit(
        [](const auto& v) -> double {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, QString>)
                return 0.0;
            else if constexpr (std::is_same_v<V, bool>)
                return v ? 1.0 : 0.0;
            else
                return static_cast<double>(v);
        },
        arg.value);
    // The length modifier of the format is dropped on purpose: "%Lf" would make printf read a long
    // double, while the argument passed is a double.
    return printfOne(conversion, "", conversion.kind, value);
}

QString formatText(const Conversion& conversion, const LogArg& arg)
{
    QString text = numberAsText(arg);
    // Precision cuts the text before padding, counted in UTF-16 units, and applies to numbers
    // shown as text too: "%.3s" with "planner" gives "pla", and with 12345 gives "123".
    if (conversion.precision >= 0 && text.size() > conversion.precision)
        text.truncate(conversion.precision);
    return padded(conversion, text);
}

// Prints the first UTF-16 unit of a text, or the character whose code point an integer gives.
// Bools and doubles have no code point and appear as their text.
QString formatCharacter(const Conversion& conversion, const LogArg& arg)
{
    if (const auto* text = std::get_if<QString>(&arg.value))
        return padded(conversion, text->left(1));
    qint64 code = 0;
    if (const auto* v = std::get_if<qint64>(&arg.value))
        code = *v;
    else if (const auto* u = std::get_if<quint64>(&arg.value))
        code = static_cast<qint64>(std::min<quint64>(*u, 0x110000));
    else
        return padded(conversion, numberAsText(arg));
    // Zero, surrogates and values past the Unicode range are not printable code points, so they
    // show as the replacement character instead of putting a NUL or broken UTF-16 into the line.
    if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return padded(conversion, QString(QChar::ReplacementCharacter));
    const char32_t c = static_cast<char32_t>(code);
    return padded(conversion, QString::fromUcs4(&c, 1));
}

QString formatValue(const Conversion& conversion, const LogArg& arg)
{
    // The bool annotation wins over the kind, so "%{bool}d" with 1 prints "true".
    if (conversion.asBool)
        return padded(conversion, truthOf(arg) ? QStringLiteral("true") : QStringLiteral("false"));
    const char kind = conversion.kind;
    if (isIntegerKind(kind))
        return formatInteger(conversion, arg);
    if (isFloatKind(kind))
        return formatFloat(conversion, arg);
    if (kind == 'c' || kind == 'C')
        return formatCharacter(conversion, arg);
    if (kind == 'p') {
        if (std::holds_alternative<QString>(arg.value))
            return formatText(conversion, arg);
        // Numbers in a pointer slot print as hex through the integer path. The "0x" is added
        // afterwards, so a width counts only what formatInteger returns and not the prefix.
        Conversion hex = conversion;
        hex.kind = 'x';
        return QStringLiteral("0x") + formatInteger(hex, arg);
    }
    return formatText(conversion, arg);
}

// Reads the annotation "{public}", "{bool,private}", ... Unknown words ("time_t", "mask.hash") are
// allowed; a mask hides the value.
void readAnnotation(QStringView words, Conversion& conversion)
{
    // The words only set marks; nothing is decided here. If both public and private appear,
    // Logger::format lets private win, whatever their order.
    for (QStringView word : words.split(QLatin1Char(','))) {
        word = word.trimmed();
        if (word == u"public")
            conversion.markedPublic = true;
        else if (word == u"private" || word == u"sensitive" || word.startsWith(u"mask."))
            conversion.markedPrivate = true;
        else if (word.compare(u"bool", Qt::CaseInsensitive) == 0)
            conversion.asBool = true;
    }
}

// Parses the conversion that starts after '%' at `pos`. Returns the index after it, or -1 when the
// text there is not a conversion.
qsizetype parseConversion(const QString& format, qsizetype pos, Conversion& conversion)
{
    // The parts are read in printf order: annotation, flags, width, precision, length, kind.
    // "%08.3f" gives flag "0", width 8, precision 3 and kind 'f'. On -1 the conversion may be half
    // filled, so the caller must discard it.
    const qsizetype n = format.size();
    qsizetype i = pos;
    if (i < n && format.at(i) == QLatin1Char('{')) {
        const qsizetype close = format.indexOf(QLatin1Char('}'), i + 1);
        if (close < 0)
            return -1;
        readAnnotation(QStringView(format).mid(i + 1, close - i - 1), conversion);
        i = close + 1;
    }
    while (i < n && QStringView(u"-+ #0").contains(format.at(i))) {
        // Flags beyond the fifth are skipped but still consumed, so a long run of them does not
        // make the conversion fail.
        if (conversion.flags.size() < 5)
            conversion.flags += static_cast<char>(format.at(i).unicode());
        ++i;
    }
    // The cap at 100000 keeps the next multiplication by ten far inside int, however many digits
    // follow. isDigit also accepts digits of other scripts, hence the ASCII test before '0' is
    // subtracted.
    auto readNumber = [&]() {
        int value = 0;
        while (i < n && format.at(i).isDigit() && format.at(i).unicode() < 128) {
            value = std::min(value * 10 + (format.at(i).unicode() - '0'), 100000);
            ++i;
        }
        return value;
    };
    // A width cannot start with 0 here because the loop above has taken it as a flag. '*' is not
    // supported: "%*d" fails at the kind check and stays in the output as plain text.
    if (i < n && format.at(i).unicode() >= '1' && format.at(i).unicode() <= '9')
        conversion.width = std::min(readNumber(), kMaxWidth);
    if (i < n && format.at(i) == QLatin1Char('.')) {
        ++i;
        // A dot without digits means precision 0, as in printf, since readNumber then returns 0.
        conversion.precision = std::min(readNumber(), kMaxPrecision);
    }
    // The two-letter modifiers must be tried first. Otherwise "%hhd" would match "h", find the
    // second 'h' where the kind belongs, and be rejected.
    for (const char* modifier : {"hh", "ll", "h", "l", "q", "j", "z", "t", "L"}) {
        const auto length = static_cast<qsizetype>(std::char_traits<char>::length(modifier));
        if (QStringView(format).mid(i, length) == QLatin1StringView(modifier, length)) {
            conversion.length = modifier;
            i += length;
            break;
        }
    }
    if (i >= n)
        return -1;
    // The test for 128 comes before the casts to char; without it a non-ASCII character could be
    // cut down to a byte that looks like a valid kind.
    const char16_t kind = format.at(i).unicode();
    if (kind >= 128 || !(isIntegerKind(static_cast<char>(kind)) || isFloatKind(static_cast<char>(kind))
                         || isTextKind(static_cast<char>(kind)) || kind == 'c' || kind == 'C' || kind == 'p'))
        return -1;
    conversion.kind = static_cast<char>(kind);
    return i + 1;
}

// ---- Sinks and stderr --------------------------------------------------------------------------

struct Registry {
    // Guards sinks and nextHandle. The two atomics let Logger::log decide without taking this lock
    // that an entry has nowhere to go.
    std::mutex mutex;
    std::vector<std::pair<int, std::shared_ptr<const Logger::Sink>>> sinks;
    int nextHandle = 1;
    // Mirrors sinks.size() and is updated under the mutex by both addSink and removeSink; a new
    // place that changes the list must do the same, or entries may bypass a sink.
    std::atomic<int> sinkCount{0};
    // The environment variable is read once, when the registry is first used. Later changes have
    // to go through Logger::setStderrLevel.
    std::atomic<int> stderrLevel{static_cast<int>(
        qEnvironmentVariable("MIRN_LOG_DEBUG") == QLatin1String("1") ? LogLevel::debug : LogLevel::info)};
};

Registry& registry()
{
    // Never destroyed: worker threads may still log while static objects are torn down at exit.
    static Registry* instance = new Registry;
    return *instance;
}

// Set while this thread runs sinks. A sink that logs would otherwise call itself without end; its
// own entries still go to stderr.
thread_local bool deliveringToSinks = false;

// Control characters would break the one-line-per-entry layout or drive the terminal.
QString oneLine(const QString& text)
{
    const auto needsEscape = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; };
    if (std::none_of(text.begin(), text.end(), needsEscape))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7F)
            out += QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void writeLineToStderr(const LogEntry& entry)
{
    const QString time = entry.time.isoText();
    const QString level = toRaw(entry.level);
    const QString message = oneLine(entry.message);
    QString line;
    // The extra 5 is for two spaces, the colon with its space, and the newline.
    line.reserve(time.size() + level.size() + entry.category.size() + message.size() + 5);
    line += time;
    line += QLatin1Char(' ');
    line += level;
    line += QLatin1Char(' ');
    line += entry.category;
    line += QLatin1String(": ");
    line += message;
    line += QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    // One write per line keeps lines from different threads apart.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

void writeToStderr(const LogEntry& entry)
{
    // One folder serves all threads, so a repeat is found across threads. For a repeat, fold
    // returns no lines and nothing is written until a different entry arrives.
    static LogFolder* const folder = new LogFolder;  // never destroyed, like the registry
    for (const LogEntry& line : folder->fold(entry))
        writeLineToStderr(line);
}

// ---- Log store ---------------------------------------------------------------------------------

const QRegularExpression& dayFilePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^mirn-(\\d{4})-(\\d{2})-(\\d{2})\\.jsonl$"));
    return pattern;
}

QDate utcDay(Date time)
{
    return time.toQDateTime().date();
}

QString dayFileName(const QDate& day)
{
    // Zero padding makes the order of names the order of days; entriesSince sorts by name and
    // relies on this.
    return QString::asprintf("mirn-%04d-%02d-%02d.jsonl", day.year(), day.month(), day.day());
}

// The UTC day a store file holds, or an invalid date for any other file.
QDate dayOfFile(const QString& fileName)
{
    const auto match = dayFilePattern().match(fileName);
    if (!match.hasMatch())
        return {};
    // A name with month 13 fits the pattern, but QDate makes it invalid, so the callers skip that
    // file too.
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

Date startOfUtcDay(const QDate& day)
{
    return Date::fromQDateTime(QDateTime(day, QTime(0, 0), QTimeZone::utc()));
}

// The day files of `dir` whose day ended more than the retention before `now`.
QStringList expiredDayFiles(const QDir& dir, Date now, TimeInterval retention)
{
    // A file goes only when its whole day lies outside the retention. With 7 days and now at noon
    // on day 10, the cutoff is noon on day 3: day 2 ended before it and goes, while day 3 stays.
    const Date cutoff = now - retention;
    QStringList expired;
    // The wildcard is only a coarse filter. dayOfFile decides, so a file such as
    // "mirn-notes.jsonl" is not offered for deletion.
    for (const QString& name : dir.entryList({QStringLiteral("mirn-*.jsonl")}, QDir::Files)) {
        const QDate day = dayOfFile(name);
        if (day.isValid() && startOfUtcDay(day.addDays(1)) <= cutoff)
            expired.append(name);
    }
    return expired;
}

// Returns none for malformed JSON, a missing key, a wrong type or an unknown level, so one damaged
// line does not stop the reading of the rest.
std::optional<LogEntry> entryFromLine(const QByteArray& line)
{
    try {
        const json::ObjectReader reader = json::ObjectReader::of(json::parse(line));
        const auto level = fromRaw<LogLevel>(reader.decodeString(QStringLiteral("level")));
        if (!level)
            return std::nullopt;
        LogEntry entry;
        entry.time = reader.decodeDate(QStringLiteral("time"));
        entry.level = *level;
        entry.subsystem = reader.decodeString(QStringLiteral("subsystem"));
        entry.category = reader.decodeString(QStringLiteral("category"));
        entry.message = reader.decodeString(QStringLiteral("message"));
        return entry;
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

// The keys and the date epoch must match what entryFromLine reads. JSON escapes newlines inside
// strings, so an entry stays on one line and the added newline is its only separator.
QByteArray lineOf(const LogEntry& entry)
{
    json::ObjectWriter writer;
    writer.set(QStringLiteral("time"), entry.time);
    writer.set(QStringLiteral("level"), toRaw(entry.level));
    writer.set(QStringLiteral("subsystem"), entry.subsystem);
    writer.set(QStringLiteral("category"), entry.category);
    writer.set(QStringLiteral("message"), entry.message);
    return json::serialize(writer.object()) + '\n';
}

}  // namespace

// ---- Logger ------------------------------------------------------------------------------------

namespace {

// A format read into its text and its conversions. The planner logs tens of thousands of lines a pass
// from a few hundred literal formats, so each format is read once per thread rather than per line.
struct FormatPiece {
    QString text;                          // written as it stands
    std::optional<Conversion> conversion;  // then the next argument, when there is one
};
using ParsedFormat = std::vector<FormatPiece>;

// Splits a format into pieces of literal text, each followed by at most one conversion. "saved %d
// of %d%%" gives "saved " with a conversion, " of " with a conversion, and a final "%" without
// one.
ParsedFormat parseFormat(const QString& text)
{
    ParsedFormat pieces;
    QString literal;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype percent = text.indexOf(QLatin1Char('%'), i);
        if (percent < 0) {
            literal += QStringView(text).mid(i);
            break;
        }
        literal += QStringView(text).mid(i, percent - i);
        if (percent + 1 < n && text.at(percent + 1) == QLatin1Char('%')) {
            literal += QLatin1Char('%');
            i = percent + 2;
            continue;
        }
        // A fresh conversion for each '%', so marks left by a failed parse do not reach the next
        // one.
        Conversion conversion;
        const qsizetype end = parseConversion(text, percent + 1, conversion);
        if (end < 0) {
            // Not a conversion: keep the text as written.
            literal += QLatin1Char('%');
            // Only the '%' is consumed, so the text after it is scanned again: in "50%, %d" the
            // first '%' stays literal and "%d" is still found.
            i = percent + 1;
            continue;
        }
        i = end;
        pieces.push_back({std::move(literal), std::move(conversion)});
        // A moved-from string has no guaranteed content, so it is cleared before the next literal
        // is collected.
        literal.clear();
    }
    if (!literal.isEmpty())
        pieces.push_back({std::move(literal), std::nullopt});
    return pieces;
}

// Keyed by the format's address; the text is kept beside it so that a format built at run time in a
// buffer reused for another text is read again rather than taken for the first.
const ParsedFormat& parsedFormat(const char* format)
{
    struct Entry {
        std::string text;
        ParsedFormat parsed;
    };
    // Per thread, so no lock is needed. The returned reference holds only until this thread's next
    // call, which may clear the map or replace the entry.
    thread_local std::unordered_map<const char*, Entry> cache;
    const auto found = cache.find(format);
    if (found != cache.end() && found->second.text == format)
        return found->second.parsed;
    // Bounds the memory when formats are built at run time at ever new addresses; literal formats
    // are simply parsed again after a clear.
    if (cache.size() >= 4096)
        cache.clear();
    // Either a new entry or one whose text no longer matches; in both cases text and pieces are
    // replaced together.
    Entry& entry = cache[format];
    entry.text = format;
    entry.parsed = parseFormat(QString::fromUtf8(format));
    return entry.parsed;
}

}  // namespace

// With redact set, "%s took %d" with "sync" and 5 gives "<private> took 5", and "%{public}s took
// %d" gives "sync took 5". A null format counts as empty, a conversion without an argument prints
// "<missing>", and surplus arguments are ignored.
QString Logger::format(const char* format, const std::vector<LogArg>& args, bool redact)
{
    const ParsedFormat& pieces = parsedFormat(format ? format : "");
    QString out;
    // Sixteen characters per argument is only a first estimate to save reallocations; longer
    // values let the string grow.
    qsizetype size = 16 * static_cast<qsizetype>(args.size());
    for (const FormatPiece& piece : pieces)
        size += piece.text.size();
    out.reserve(size);
    size_t nextArg = 0;
    for (const FormatPiece& piece : pieces) {
        out += piece.text;
        if (!piece.conversion)
            continue;
        if (nextArg >= args.size()) {
            out += QStringLiteral("<missing>");
            continue;
        }
        const Conversion& conversion = *piece.conversion;
        // The argument is consumed before the privacy decision, so a hidden value does not shift
        // the ones after it.
        const LogArg& arg = args[nextArg++];
        // Text is private by default even in a numeric slot: the kind of value decides, not the format.
        const bool isText = isTextKind(conversion.kind) || std::holds_alternative<QString>(arg.value);
        const bool isPrivate = conversion.markedPrivate || (isText && !conversion.markedPublic);
        if (redact && isPrivate)
            out += QStringLiteral("<private>");
        else
            out += formatValue(conversion, arg);
    }
    return out;
}

// Returns the lines to write now. For A, A, A, B the calls return A, nothing, nothing, and then
// "last message repeated 2 times" followed by B.
std::vector<LogEntry> LogFolder::fold(const LogEntry& entry)
{
    std::lock_guard lock(mutex_);
    // The time is left out of the comparison, since it would make nearly every entry differ.
    if (last_ && last_->level == entry.level && last_->category == entry.category && last_->message == entry.message
        && last_->subsystem == entry.subsystem) {
        ++repeats_;
        return {};
    }
    std::vector<LogEntry> lines;
    if (repeats_ > 0) {
        // The count line copies level, subsystem and category from the repeated entry but takes
        // the new entry's time, so the output stays in the order in which entries came.
        LogEntry count = *last_;
        count.time = entry.time;
        count.message = QStringLiteral("last message repeated %1 times").arg(repeats_);
        lines.push_back(std::move(count));
    }
    lines.push_back(entry);
    last_ = entry;
    repeats_ = 0;
    return lines;
}

void Logger::log(LogLevel level, const char* format, const std::vector<LogArg>& args) const
{
    Registry& r = registry();
    // The level filters stderr only. Sinks receive entries of every level, so a debug message
    // below the stderr level is still formatted when a sink is registered.
    const bool toStderr = static_cast<int>(level) >= r.stderrLevel.load(std::memory_order_relaxed);
    const bool toSinks = r.sinkCount.load(std::memory_order_acquire) > 0 && !deliveringToSinks;
    if (!toStderr && !toSinks)
        return;

    // Built once for both destinations and always redacted, so a sink does not get the hidden
    // values and cannot restore them.
    LogEntry entry;
    entry.time = Date::now();
    entry.level = level;
    entry.subsystem = QString::fromLatin1(kSubsystem);
    entry.category = category_;
    entry.message = Logger::format(format, args, true);

    if (toStderr)
        writeToStderr(entry);
    if (!toSinks)
        return;

    // Sinks run outside the lock so a slow sink does not hold other threads, and a sink may be
    // removed meanwhile (its shared state stays alive until this call returns).
    std::vector<std::shared_ptr<const Sink>> sinks;
    {
        std::lock_guard lock(r.mutex);
        sinks.reserve(r.sinks.size());
        for (const auto& [handle, sink] : r.sinks)
            sinks.push_back(sink);
    }
    deliveringToSinks = true;
    for (const auto& sink : sinks) {
        try {
            (*sink)(entry);
        } catch (...) {
            // Logging never throws into the caller.
        }
    }
    // Reached even when a sink throws, because the loop swallows exceptions; an early return added
    // above would leave this thread cut off from all sinks.
    deliveringToSinks = false;
}

// Returns the handle that removeSink needs. Handles count up from 1 and are not reused; sinks are
// called in the order they were added.
int Logger::addSink(Sink sink)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const int handle = r.nextHandle++;
    r.sinks.emplace_back(handle, std::make_shared<const Sink>(std::move(sink)));
    r.sinkCount.store(static_cast<int>(r.sinks.size()), std::memory_order_release);
    return handle;
}

// An unknown handle changes nothing. A log call that copied the list earlier may still call the
// sink after this returns, so a sink must own the data it uses.
void Logger::removeSink(int handle)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.sinks, [handle](const auto& item) { return item.first == handle; });
    r.sinkCount.store(static_cast<int>(r.sinks.size()), std::memory_order_release);
}

void Logger::setStderrLevel(LogLevel level)
{
    // Relaxed order is enough because the level protects no other data; a thread may log briefly
    // by the old level.
    registry().stderrLevel.store(static_cast<int>(level), std::memory_order_relaxed);
}

// ---- LogCapture --------------------------------------------------------------------------------

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<LogEntry> entries;
};

LogCapture::LogCapture() : state_(std::make_shared<State>())
{
    // The lambda holds the shared state and not `this`, so a delivery still running on another
    // thread after the destructor writes to live memory.
    handle_ = Logger::addSink([state = state_](const LogEntry& entry) {
        std::lock_guard lock(state->mutex);
        state->entries.push_back(entry);
    });
}

LogCapture::~LogCapture()
{
    Logger::removeSink(handle_);
}

// Returns a copy made under the lock, so the caller can walk it while other threads keep logging.
std::vector<LogEntry> LogCapture::entries() const
{
    std::lock_guard lock(state_->mutex);
    return state_->entries;
}

// An empty category selects the messages of all categories.
std::vector<QString> LogCapture::messages(const QString& category) const
{
    std::lock_guard lock(state_->mutex);
    std::vector<QString> out;
    for (const LogEntry& entry : state_->entries) {
        if (category.isEmpty() || entry.category == category)
            out.push_back(entry.message);
    }
    return out;
}

// Compares the whole message, not a part of it. Entries are stored redacted, so private text must
// be looked for as "<private>".
bool LogCapture::contains(const QString& message) const
{
    std::lock_guard lock(state_->mutex);
    return std::any_of(state_->entries.begin(), state_->entries.end(),
                       [&](const LogEntry& entry) { return entry.message == message; });
}

// ---- LogStore ----------------------------------------------------------------------------------

struct LogStore::State {
    std::mutex mutex;
    std::unique_ptr<QFile> file;
    // The day of the last attempt to open a file, set even when that attempt failed; it describes
    // an open file only while `file` is set.
    QDate fileDay;
    QString reportedFailure;  // the file whose write failure was last reported
};

LogStore::LogStore(QString folder) : folder_(std::move(folder)), state_(std::make_shared<State>()) {}

void LogStore::append(const LogEntry& entry)
{
    QByteArray line;
    try {
        // Encoded before the lock is taken, so other threads do not wait for it and an entry that
        // cannot be encoded leaves the open file alone.
        line = lineOf(entry);
    } catch (const json::EncodingError&) {
        return;  // a time that is not a finite number; nothing sensible to store
    }

    std::lock_guard lock(state_->mutex);
    const QDate day = utcDay(entry.time);
    // Also true after a failed open, so each later entry tries again and the store recovers once
    // the cause is gone. An entry from an earlier day switches back to that day's file.
    if (!state_->file || state_->fileDay != day) {
        state_->file.reset();
        state_->fileDay = day;
        PrivateFiles::makeFolder(folder_);
        auto file = std::make_unique<QFile>(folder_ + QLatin1Char('/') + dayFileName(day));
        // A FIFO in the day file's place would take lines until its buffer is full and then hold every
        // thread that logs: only a regular file is written.
        const bool existed = file->exists();
        // O_RDWR rather than write-only, because the check for a cut-off last line reads the final
        // byte. O_APPEND makes each write go to the end, wherever that check left the position.
        const RegularFile::Opened opened = RegularFile::open(file->fileName(), O_RDWR | O_APPEND | O_CREAT);
        // Unbuffered, so a line reaches the system at once and a write error shows up in the
        // result of write. On success the QFile owns the descriptor and closes it.
        if (opened.fd >= 0 && file->open(opened.fd, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered,
                                          QFileDevice::AutoCloseHandle)) {
            if (!existed)
                file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // A line cut short by a crash is ended first, so it costs only itself.
            if (file->size() > 0 && file->seek(file->size() - 1) && file->peek(1) != "\n")
                file->write("\n");
            state_->file = std::move(file);
        } else if (state_->reportedFailure != file->fileName()) {
            state_->reportedFailure = file->fileName();
            const QString reason = opened.notRegular ? RegularFile::notRegularText(file->fileName())
                : opened.fd < 0                    ? QString::fromLocal8Bit(std::strerror(opened.error))
                                                   : file->errorString();
            if (opened.fd >= 0)
                ::close(opened.fd);
            std::fprintf(stderr, "log store: cannot open %s: %s\n", qPrintable(file->fileName()), qPrintable(reason));
        }
        // A new day is the moment to let old days go, so a long-running process keeps 7 days too.
        // The day just opened is never among them.
        const QDir dir(folder_);
        // Age is measured from the entry's time rather than the clock, and only when a file is
        // opened, not for each line.
        for (const QString& name : expiredDayFiles(dir, entry.time, kRetention))
            QFile::remove(dir.filePath(name));
    }
    // The file could not be opened, so this line is dropped; the caller gets no error.
    if (!state_->file)
        return;
    // A failing disk would otherwise print a message for every entry, so the failure is reported
    // once per file name.
    if (state_->file->write(line) != line.size() && state_->reportedFailure != state_->file->fileName()) {
        state_->reportedFailure = state_->file->fileName();
        std::fprintf(stderr, "log store: cannot write %s: %s\n", qPrintable(state_->file->fileName()),
                     qPrintable(state_->file->errorString()));
    }
}

std::vector<LogEntry> LogStore::entriesSince(Date since) const
{
    // Held for the whole read, so lines logged meanwhile wait and prune cannot remove a file
    // between listing and opening.
    std::lock_guard lock(state_->mutex);
    const QDir dir(folder_);
    std::vector<LogEntry> entries;
    if (!dir.exists())
        return entries;
    // Skips whole files of earlier days unread; the first file that is read may still hold entries
    // before `since`, which the time check below drops.
    const QDate firstDay = utcDay(since);
    QStringList names = dir.entryList({QStringLiteral("mirn-*.jsonl")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QDate day = dayOfFile(name);
        if (!day.isValid() || day < firstDay)
            continue;
        QFile file(dir.filePath(name));
        // An unreadable file is an error and not a gap, so the caller does not take a partial
        // result for the full log. A missing folder, by contrast, gives an empty list.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("cannot read the log file %1: %2")
                                         .arg(file.fileName(), file.errorString())
                                         .toStdString());
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty())
                continue;
            // Entries keep the order in which they were written and are not sorted by time, so
            // close entries from different threads may be slightly out of order.
            if (auto entry = entryFromLine(line); entry && entry->time >= since)
                entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

void LogStore::prune(Date now)
{
    std::lock_guard lock(state_->mutex);
    const QDir dir(folder_);
    for (const QString& name : expiredDayFiles(dir, now, kRetention)) {
        // The open file is closed before it is deleted. Otherwise later entries of that day would
        // go on into a file that no longer has a name.
        if (state_->file && state_->fileDay == dayOfFile(name))
            state_->file.reset();
        QFile::remove(dir.filePath(name));
    }
}

void LogStore::installForApplication()
{
    if (isTestHost())
        return;
    // Repeated calls must not add a second sink, which would store each entry twice.
    static std::once_flag installed;
    std::call_once(installed, [] {
        LogStore store(Paths::applicationSupport() + QStringLiteral("/Logs"));
        store.prune(Date::now());
        auto folder = std::make_shared<LogFolder>();
        // The sink's handle is not kept, so it stays for the life of the process. The lambda owns
        // a copy of the store, and its own folder is needed because stderr, filtered by level,
        // sees a different sequence of entries.
        Logger::addSink([store, folder](const LogEntry& entry) mutable {
            for (const LogEntry& line : folder->fold(entry))
                store.append(line);
        });
    });
}

}  // namespace mirn::platform
