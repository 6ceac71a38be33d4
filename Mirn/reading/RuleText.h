#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// Helpers shared by the rule stages of the line reader: pattern compilation, number reading that
// reports failure, and a cheap pre-test that rules a pattern out before it runs.
namespace mirn::rules {

// Compiles with Unicode semantics for \b, \d, \s and \w, and JIT-optimises at once so that the
// shared, const pattern is only read afterwards.
QRegularExpression compile(const QString& pattern, bool caseInsensitive);

// A rule's pattern, compiled once; one that does not compile never matches, so its rule is skipped.
class Pattern {
public:
    Pattern() = default;
    Pattern(const QString& pattern, bool caseInsensitive)
        : expression_(compile(pattern, caseInsensitive))
        , valid_(expression_.isValid())
    {
    }

    bool isValid() const { return valid_; }
    const QRegularExpression& expression() const { return expression_; }
    QRegularExpressionMatch match(const QString& subject, qsizetype offset = 0) const
    {
        return valid_ ? expression_.match(subject, offset) : QRegularExpressionMatch();
    }
    QRegularExpressionMatch match(QStringView subject, qsizetype offset = 0) const
    {
        return valid_ ? expression_.match(subject, offset) : QRegularExpressionMatch();
    }

private:
    QRegularExpression expression_;
    bool valid_ = false;
};

// A whole number of ASCII digits with an optional leading "+" or "-"; nothing for empty text, any
// other character, or a value outside 64 bits.
std::optional<qint64> readWholeNumber(QStringView text);
// A whole number that must also fit an int.
std::optional<int> readInt(QStringView text);
// ASCII digits with at most one "." between digits ("12", "1.5", ".5"); nothing for anything else.
// A value too large for a double reads as infinity.
std::optional<double> readRealNumber(QStringView text);

// Trims spaces and tabs only (not line breaks).
QStringView trimmedSpacesAndTabs(QStringView text);

// Letters, marks and numbers: the alphanumerics of the platform's character sets.
bool isAlphanumeric(char32_t codePoint);

// The group's text of a match, empty when the group did not take part.
inline QStringView group(const QRegularExpressionMatch& match, int index)
{
    return match.capturedView(index);
}

// A lower-cased one-byte-per-unit copy of a text, for tests that rule a pattern out before it runs.
// ASCII is kept (lower-cased); a non-ASCII letter becomes kLetter, any other non-ASCII unit kOther
// (which may be a digit or white space). The two non-ASCII letters whose lower case is ASCII take
// that letter (the Kelvin sign is "k", the dotted capital I is "i"). Each test is a necessary
// condition of its pattern, so a test that fails proves that the pattern cannot match; text holding
// the long s, which matches "s" when case is ignored, passes every test.
class QuickScan {
public:
    static constexpr char kLetter = '\x81';
    static constexpr char kOther = '\x80';

    explicit QuickScan(QStringView text);
    QuickScan(const QuickScan&) = delete;
    QuickScan& operator=(const QuickScan&) = delete;

    bool exact() const { return exact_; }
    // Every unit is ASCII; then lower() is the text lower-cased.
    bool ascii() const { return ascii_; }
    bool hasUpperCase() const { return hasUpperCase_; }
    std::string_view lower() const { return lower_; }

    // Bits of the characters a text holds: a to z, any digit, a space, anything else.
    static constexpr std::uint32_t bitOf(char c)
    {
        if (c >= 'a' && c <= 'z')
            return 1u << (c - 'a');
        if (c >= '0' && c <= '9')
            return 1u << 26;
        return c == ' ' ? 1u << 27 : 1u << 28;
    }
    static constexpr std::uint32_t bitsOf(std::string_view key)
    {
        std::uint32_t bits = 0;
        for (const char c : key)
            bits |= bitOf(c);
        return bits;
    }

    // A literal key with its character bits worked out by the compiler.
    struct Key {
        template <std::size_t N>
        consteval Key(const char (&literal)[N]) : text(literal, N - 1), bits(bitsOf(std::string_view(literal, N - 1)))
        {
        }
        std::string_view text;
        std::uint32_t bits;
    };

    bool has(Key key) const
    {
        return !exact_ || ((key.bits & ~bits_) == 0 && lower_.find(key.text) != std::string_view::npos);
    }
    bool hasAny(std::initializer_list<Key> keys) const
    {
        for (const Key key : keys) {
            if (has(key))
                return true;
        }
        return false;
    }
    // Whether every character in `bits` occurs somewhere.
    bool hasAllOf(std::uint32_t bits) const { return !exact_ || (bits & ~bits_) == 0; }
    bool hasChar(char c) const { return !exact_ || ((bitOf(c) & bits_) != 0 && lower_.find(c) != std::string_view::npos); }

    bool hasDigit() const { return !exact_ || mayHaveDigit_; }
    // `word` with no ASCII letter, digit or underscore (nor a non-ASCII letter) right before or after it.
    bool hasWord(std::string_view word) const;
    // A number, optional white space and d, h, m or s: the shape of a duration.
    bool hasDurationShape() const;
    // "in " and a digit: the relative day rules.
    bool hasInThenDigit() const;
    // at, by, around, before or due, white space, a digit.
    bool hasTimeWordThenDigit() const;
    // A digit, optional white space, "am" or "pm".
    bool hasDigitThenMeridiem() const;
    // "-" or "to", optional white space, a digit: the middle of a time range.
    bool hasRangeShape() const;
    // Where a search for a duration from `from` on may start: no match can begin earlier (a number
    // with its unit, or a "for" in front of it); npos when no duration can follow.
    std::size_t durationSearchStart(std::size_t from) const;

private:
    bool isDigitAt(std::size_t i) const
    {
        const char c = lower_[i];
        return (c >= '0' && c <= '9') || c == kOther;
    }
    bool isSpaceAt(std::size_t i) const
    {
        const char c = lower_[i];
        return c == ' ' || (c >= '\t' && c <= '\r') || c == kOther;
    }
    std::size_t skipSpaces(std::size_t i) const
    {
        while (i < lower_.size() && isSpaceAt(i))
            ++i;
        return i;
    }
    bool anyFollowedByDigit(std::string_view key, bool needsSpace) const;

    // Typed lines are short; longer text goes to the heap.
    char inline_[160];
    std::string heap_;
    std::string_view lower_;
    std::uint32_t bits_ = 0;
    bool exact_ = true;
    bool ascii_ = true;
    bool hasUpperCase_ = false;
    bool mayHaveDigit_ = false;
};

// The text lower-cased, taken from the scan when the text is ASCII.
QString lowered(const QString& text, const QuickScan& scan);
// Equal when lower-cased, for ASCII words such as "am" or "by".
bool equalsAsciiWord(QStringView text, std::string_view word);

}  // namespace mirn::rules
