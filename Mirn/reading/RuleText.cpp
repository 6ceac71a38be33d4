/*
 * Turns typed text into numbers and cheap yes-or-no answers for pattern rules. The number readers
 * check each character themselves and report failure as an empty optional. QuickScan makes one
 * pass over a line, storing a lower-cased byte per UTF-16 unit together with a summary of the
 * characters seen; its tests then search those bytes instead of running a regular expression. A
 * test may say yes to text the pattern later rejects, but a no has to be reliable, so doubtful
 * characters count in favour of a match. The bytes belong to the scan, so it must outlive any view
 * taken from lower().
 */
#include "reading/RuleText.h"

#include <QChar>

#include <charconv>
#include <cmath>
#include <limits>

namespace mirn::rules {

// An invalid pattern is not reported here: the expression comes back all the same, and Pattern
// asks isValid() before it matches with it.
QRegularExpression compile(const QString& pattern, bool caseInsensitive)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression expression(pattern, options);
    expression.optimize();
    return expression;
}

// A sign alone, such as "-", is rejected because no digit follows it, while leading zeros are
// accepted.
std::optional<qint64> readWholeNumber(QStringView text)
{
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        index = 1;
    }
    if (index >= text.size())
        return std::nullopt;
    // Accumulate negatively so that the most negative value still fits.
    qint64 value = 0;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    for (; index < text.size(); ++index) {
        const char16_t unit = text[index].unicode();
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        const int digit = unit - u'0';
        // Tests before multiplying, since signed overflow is undefined. With -922337203685477580
        // so far, a digit 8 gives the limit -922337203685477580 and passes, reaching exactly the
        // minimum; a digit 9 gives -922337203685477579, so the value is below it and the text is
        // refused.
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart in 64 bits: "9223372036854775808" gets this far and
    // must fail here, because negating it would overflow.
    if (value == kMin)
        return std::nullopt;
    return -value;
}

// The range check runs on the 64-bit value before narrowing, so "3000000000" is refused rather
// than wrapped.
std::optional<int> readInt(QStringView text)
{
    const auto value = readWholeNumber(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

// Takes no sign, exponent or grouping comma. The characters are checked first, so from_chars sees
// only digits and dots, which also makes the narrowing to char lossless.
std::optional<double> readRealNumber(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    std::string buffer;
    buffer.reserve(static_cast<std::size_t>(text.size()));
    int dots = 0;
    int digits = 0;
    bool nonZeroBeforeDot = false;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'.') {
            ++dots;
        } else if (unit >= u'0' && unit <= u'9') {
            ++digits;
            if (dots == 0 && unit != u'0')
                nonZeroBeforeDot = true;
        } else {
            return std::nullopt;
        }
        buffer.push_back(static_cast<char>(unit));
    }
    // Refuses "1.2.3", "." and "5.", but lets ".5" through. The buffer is not empty here, so
    // back() is valid.
    if (dots > 1 || digits == 0 || buffer.back() == '.')
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                              std::chars_format::fixed);
    // The same error code covers too large and too small, and value is left untouched. A non-zero
    // digit before the dot means too large; otherwise, as with a dot, hundreds of zeros and a 1,
    // the number is too close to zero and reads as 0.
    if (error == std::errc::result_out_of_range)
        return nonZeroBeforeDot ? std::numeric_limits<double>::infinity() : 0.0;
    if (error != std::errc() || end != buffer.data() + buffer.size())
        return std::nullopt;
    return value;
}

// The result is a view into the caller's text, so that text must stay alive. Text made only of
// blanks gives an empty view, as start stops at end.
QStringView trimmedSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(start, end - start);
}

// Marks are included so that a letter written as a base plus a combining accent counts as
// alphanumeric throughout.
bool isAlphanumeric(char32_t codePoint)
{
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

namespace {

// Must stay clear of the bits QuickScan::bitOf hands out, which end at bit 28; a clash would make
// a character look like a capital.
constexpr std::uint32_t kUpperCaseBit = 1u << 29;

// Per ASCII unit: its lower case, and its character bits (upper-case letters also carry kUpperCaseBit).
struct AsciiTable {
    char lower[128];
    std::uint32_t bits[128];
};

// For 'A' the entry holds 'a' and bit 0 plus kUpperCaseBit, so a search key's bits match either
// case while the scan still learns that a capital was there.
constexpr AsciiTable makeAsciiTable()
{
    AsciiTable table{};
    for (int unit = 0; unit < 128; ++unit) {
        const bool upper = unit >= 'A' && unit <= 'Z';
        const char lower = static_cast<char>(upper ? unit - 'A' + 'a' : unit);
        table.lower[unit] = lower;
        table.bits[unit] = QuickScan::bitOf(lower) | (upper ? kUpperCaseBit : 0u);
    }
    return table;
}

constexpr AsciiTable kAscii = makeAsciiTable();

}  // namespace

// Writes exactly one byte per UTF-16 unit, so an index into lower_ is also an index into the text.
// The view points into inline_ or heap_ of this very object, which is why it cannot be copied.
QuickScan::QuickScan(QStringView text)
{
    const auto size = static_cast<std::size_t>(text.size());
    char* out = inline_;
    if (size > sizeof inline_) {
        heap_.resize(size);
        out = heap_.data();
    }
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t unit = text[static_cast<qsizetype>(i)].unicode();
        if (unit < 0x80) {
            out[i] = kAscii.lower[unit];
            bits |= kAscii.bits[unit];
            continue;
        }
        ascii_ = false;
        char c;
        if (unit == 0x212A) {
            c = 'k';
        } else if (unit == 0x0130) {
            c = 'i';
        } else if (unit == 0x017F) {
            // Leaves with the summary fields unfilled, so each test has to look at exact_ before
            // it trusts them. ascii_ is already false, which sends lowered() to the full Unicode
            // conversion.
            exact_ = false;
            lower_ = {};
            return;
        } else if (!QChar::isSurrogate(unit) && QChar::isLetter(unit)) {
            c = kLetter;
        } else {
            // Half of a surrogate pair cannot be classified alone and may belong to a digit, so it
            // lands here too, and mayHaveDigit_ keeps the digit tests from ruling the text out.
            c = kOther;
            mayHaveDigit_ = true;
        }
        out[i] = c;
        bits |= bitOf(c);
    }
    hasUpperCase_ = (bits & kUpperCaseBit) != 0;
    mayHaveDigit_ = mayHaveDigit_ || (bits & bitOf('0')) != 0;
    bits_ = bits;
    lower_ = std::string_view(out, size);
}

// Requires a non-empty word, as its first and last bytes are read. An occurrence that fails does
// not end the search: for "for" in "before for", the hit at 2 follows an "e" and fails, then the
// one at 7 succeeds. kOther is not a word byte, so an unclassified neighbour never blocks a match.
bool QuickScan::hasWord(std::string_view word) const
{
    if (!exact_)
        return true;
    const auto isWordByte = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == kLetter;
    };
    for (std::size_t at = lower_.find(word); at != std::string_view::npos; at = lower_.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        const bool before = at == 0 || !isWordByte(lower_[at - 1]) || !isWordByte(word.front());
        const bool after = end == lower_.size() || !isWordByte(lower_[end]) || !isWordByte(word.back());
        if (before && after)
            return true;
    }
    return false;
}

bool QuickScan::hasDurationShape() const
{
    return durationSearchStart(0) != std::string_view::npos;
}

// Only the first letter of the unit is looked at, so "30 dogs" passes and is left to the pattern.
// In "for 30 min" the number starts at 4, the space moves the start to 3, and room for "for" moves
// it to 0.
std::size_t QuickScan::durationSearchStart(std::size_t from) const
{
    if (!exact_)
        return from;
    if (!mayHaveDigit_)
        return std::string_view::npos;
    const std::size_t n = lower_.size();
    for (std::size_t i = from; i < n; ++i) {
        if (!isDigitAt(i))
            continue;
        // A number must run to the end of its run of digits, "." and ","; the unit follows.
        std::size_t runEnd = i;
        while (runEnd < n && (isDigitAt(runEnd) || lower_[runEnd] == '.' || lower_[runEnd] == ','))
            ++runEnd;
        const std::size_t j = skipSpaces(runEnd);
        if (j < n && (lower_[j] == 'd' || lower_[j] == 'h' || lower_[j] == 'm' || lower_[j] == 's')) {
            // Step back over white space and a "for" that may lead the match.
            std::size_t start = i;
            while (start > from && isSpaceAt(start - 1))
                --start;
            // Steps back three without checking that the letters are "for"; starting too early
            // costs only time, starting too late would lose a match. The step needs white space
            // before the number and never goes below from.
            return start >= from + 3 && start < i ? start - 3 : start;
        }
        // Any later start inside this run would end at the same place, so the loop continues after
        // it.
        i = runEnd - 1;
    }
    return std::string_view::npos;
}

// Does not look at exact_ itself: callers must, since lower_ is empty for inexact text and the
// answer would be a wrong no. There is no word boundary check, so "that 5" passes for "at"; with
// needsSpace, "at5" does not.
bool QuickScan::anyFollowedByDigit(std::string_view key, bool needsSpace) const
{
    for (std::size_t at = lower_.find(key); at != std::string_view::npos; at = lower_.find(key, at + 1)) {
        const std::size_t after = at + key.size();
        const std::size_t j = skipSpaces(after);
        if ((!needsSpace || j > after) && j < lower_.size() && isDigitAt(j))
            return true;
    }
    return false;
}

bool QuickScan::hasInThenDigit() const
{
    if (!exact_)
        return true;
    if (!mayHaveDigit_)
        return false;
    // Takes exactly one plain space: "in 3 days" passes, and so does "begin 3", but two spaces
    // before the digit do not.
    for (std::size_t at = lower_.find("in "); at != std::string_view::npos; at = lower_.find("in ", at + 1)) {
        if (at + 3 < lower_.size() && isDigitAt(at + 3))
            return true;
    }
    return false;
}

bool QuickScan::hasTimeWordThenDigit() const
{
    if (!exact_)
        return true;
    if (!mayHaveDigit_)
        return false;
    for (const std::string_view word : {"at", "by", "around", "before", "due"}) {
        if (anyFollowedByDigit(word, true))
            return true;
    }
    return false;
}

bool QuickScan::hasDigitThenMeridiem() const
{
    if (!exact_)
        return true;
    if (!mayHaveDigit_)
        return false;
    const std::size_t n = lower_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!isDigitAt(i))
            continue;
        // Every digit is tried, so in "10:30pm" the final 0 is the one that succeeds.
        const std::size_t j = skipSpaces(i + 1);
        if (j + 1 < n && (lower_[j] == 'a' || lower_[j] == 'p') && lower_[j + 1] == 'm')
            return true;
    }
    return false;
}

// Looks at the middle and right side only, so "to 5" passes without a number in front; the pattern
// decides the rest.
bool QuickScan::hasRangeShape() const
{
    if (!exact_)
        return true;
    if (!mayHaveDigit_)
        return false;
    return anyFollowedByDigit("-", false) || anyFollowedByDigit("to", false);
}

// The scan must have been made from this same text. ascii() has to be asked first: hasUpperCase()
// knows only ASCII capitals and stays false after a long s, so the reverse order could return text
// with its capitals intact.
QString lowered(const QString& text, const QuickScan& scan)
{
    if (!scan.ascii())
        return text.toLower();
    if (!scan.hasUpperCase())
        return text;
    const std::string_view lower = scan.lower();
    return QString::fromLatin1(lower.data(), static_cast<qsizetype>(lower.size()));
}

// Only text is folded, so word must already be lower case: "AM" equals "am", but a word given as
// "AM" would not match even itself.
bool equalsAsciiWord(QStringView text, std::string_view word)
{
    if (text.size() != static_cast<qsizetype>(word.size()))
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char16_t unit = text[static_cast<qsizetype>(i)].unicode();
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
        if (unit != static_cast<char16_t>(word[i]))
            return false;
    }
    return true;
}

}  // namespace mirn::rules
