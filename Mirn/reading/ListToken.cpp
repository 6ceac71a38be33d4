/*
 * Finds which of a set of candidate lists a line of text names, and returns that list's id with
 * the line stripped of the name. A marked word starting with # or @ is tried first, compared in a
 * normalized form that ignores case and punctuation and accepts unique prefixes. Failing that, the
 * line's last words are compared with whole titles, word by word from the end. The two routes use
 * different comparisons, so a title can match by one and not by the other. No state is kept
 * between calls.
 */
#include "reading/ListToken.h"

#include "reading/RuleText.h"

#include <QChar>
#include <QVarLengthArray>

namespace mirn::ListToken {

namespace {

// The words of a text (split at white space), from the last one backwards.
class WordsBackward {
public:
    // The words returned are views into the caller's text, which must outlive them.
    explicit WordsBackward(QStringView text) : text_(text), end_(text.size()) {}

    std::optional<QStringView> next()
    {
        // Skipping white space first means a returned word is never empty, so callers may use
        // back() on it. Text from end_ onwards has already been read.
        while (end_ > 0 && text_[end_ - 1].isSpace())
            --end_;
        if (end_ == 0)
            return std::nullopt;
        qsizetype start = end_;
        while (start > 0 && !text_[start - 1].isSpace())
            --start;
        const QStringView word = text_.sliced(start, end_ - start);
        end_ = start;
        return word;
    }

private:
    QStringView text_;
    qsizetype end_;
};

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Units outside A to Z pass through unchanged, non-ASCII ones included, so callers check the range
// themselves.
char16_t asciiLower(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

bool equalAfterLowering(QStringView a, QStringView b)
{
    if (a.size() == b.size()) {
        bool ascii = true;
        for (qsizetype i = 0; i < a.size() && ascii; ++i) {
            const char16_t x = a[i].unicode();
            const char16_t y = b[i].unicode();
            ascii = x < 0x80 && y < 0x80;
            // Safe to decide here: the pairs before this one were all ASCII, and lowering keeps
            // those one unit long, so the positions still line up.
            if (ascii && asciiLower(x) != asciiLower(y))
                return false;
        }
        if (ascii)
            return true;
    } else if (isAscii(a) && isAscii(b)) {
        // Lowering ASCII never changes its length. Other text can grow or shrink, so unequal sizes
        // prove nothing there and the full comparison below is needed.
        return false;
    }
    return a.toString().toLower() == b.toString().toLower();
}

// The next character of a name's comparison form: ASCII letters lower-cased, other ASCII dropped.
// Only for ASCII names; others are normalized in full.
class AsciiNormalized {
public:
    explicit AsciiNormalized(QStringView name) : name_(name) {}
    // 0 at the end.
    char16_t next()
    {
        while (at_ < name_.size()) {
            const char16_t unit = name_[at_++].unicode();
            // Must keep and drop the same characters as the ASCII branch of normalizedName(), or
            // keys and titles would stop agreeing.
            if (unit >= u'A' && unit <= u'Z')
                return static_cast<char16_t>(unit - u'A' + u'a');
            if ((unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9'))
                return unit;
        }
        return 0;
    }

private:
    QStringView name_;
    qsizetype at_ = 0;
};

enum class NameMatch { none, prefix, exact };

// How a candidate's title compares with an already normalized key.
NameMatch compareTitle(QStringView title, const QString& key)
{
    if (!isAscii(title)) {
        const QString normalized = normalizedName(title);
        return normalized == key ? NameMatch::exact : normalized.startsWith(key) ? NameMatch::prefix : NameMatch::none;
    }
    AsciiNormalized letters(title);
    for (const QChar c : key) {
        if (letters.next() != c.unicode())
            return NameMatch::none;
    }
    return letters.next() == 0 ? NameMatch::exact : NameMatch::prefix;
}

}  // namespace

QString normalizedName(QStringView name)
{
    if (isAscii(name)) {
        QString result;
        result.reserve(name.size());
        for (const QChar c : name) {
            const char16_t unit = c.unicode();
            if (unit >= u'A' && unit <= u'Z')
                result.append(QChar(unit - u'A' + u'a'));
            else if ((unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9'))
                result.append(c);
        }
        return result;
    }
    const QString lower = name.toString().toLower();
    QString result;
    result.reserve(lower.size());
    for (qsizetype i = 0; i < lower.size(); ++i) {
        char32_t codePoint = lower[i].unicode();
        qsizetype units = 1;
        // A surrogate pair is tested as one code point and kept or dropped whole; an unpaired
        // surrogate is tested by itself.
        if (QChar::isHighSurrogate(codePoint) && i + 1 < lower.size() && lower[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(lower[i], lower[i + 1]);
            units = 2;
        }
        if (rules::isAlphanumeric(codePoint))
            result.append(lower.sliced(i, units));
        i += units - 1;
    }
    return result;
}

std::optional<QString> matchCandidate(QStringView name, const std::vector<Candidate>& candidates)
{
    const QString key = normalizedName(name);
    // A name of punctuation alone, such as "--", normalizes to nothing and names no list.
    if (key.isEmpty())
        return std::nullopt;
    const Candidate* exact = nullptr;
    const Candidate* prefix = nullptr;
    int exactCount = 0;
    int prefixCount = 0;
    for (const Candidate& candidate : candidates) {
        switch (compareTitle(candidate.title, key)) {
        case NameMatch::exact:
            // Holds the last hit only, so it is used just when the count is one. With "Work" and
            // "Workshop", the key "work" gives the first, while "wo" has two prefix hits and gives
            // nothing.
            exact = &candidate;
            ++exactCount;
            break;
        case NameMatch::prefix:
            prefix = &candidate;
            ++prefixCount;
            break;
        case NameMatch::none:
            break;
        }
    }
    // Two lists of the same name are ambiguous; a prefix is tried only when nothing matched exactly.
    if (exactCount > 0)
        return exactCount == 1 ? std::optional<QString>(exact->id) : std::nullopt;
    if (prefixCount == 1)
        return prefix->id;
    return std::nullopt;
}

QString collapsedSpaces(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u' ') {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end] != u' ')
            ++end;
        if (!result.isEmpty())
            result.append(u' ');
        result.append(text.sliced(i, end - i));
        i = end;
    }
    // Only U+0020 separates words above, so a tab inside the text stays; trimming removes other
    // white space at the ends.
    return std::move(result).trimmed();
}

std::optional<Match> extract(const QString& line, const std::vector<Candidate>& candidates)
{
    if (candidates.empty())
        return std::nullopt;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar sign = line[i];
        if (sign != u'#' && sign != u'@')
            continue;
        if (i > 0 && !line[i - 1].isSpace())
            continue;  // "email#work" holds no token
        qsizetype end = i + 1;
        while (end < line.size() && !line[end].isSpace())
            ++end;
        if (end == i + 1)
            continue;
        const QStringView name = QStringView(line).sliced(i + 1, end - i - 1);
        // A token that matches no single list stays in the text and the scan goes on, so the first
        // one that resolves wins. In "Buy milk #shop today" units 9 to 13 are removed, and
        // collapsing the double space leaves "Buy milk today".
        if (const auto id = matchCandidate(name, candidates)) {
            QString rest = line;
            rest.remove(i, end - i);
            return Match{*id, collapsedSpaces(rest)};
        }
    }
    return std::nullopt;
}

std::optional<Match> trailingListMatch(const QString& line, const std::vector<Candidate>& candidates)
{
    if (candidates.empty())
        return std::nullopt;

    // The line's words from the last one backwards.
    QVarLengthArray<QStringView, 32> words;
    for (WordsBackward reader(line); const auto word = reader.next();)
        words.append(*word);
    const qsizetype n = words.size();

    const Candidate* best = nullptr;
    qsizetype bestScore = 0;
    for (const Candidate& candidate : candidates) {
        // Most titles end in another letter than the line does; ASCII ones are told apart at once.
        const QStringView title = candidate.title;
        // A title ending in white space skips this shortcut, because its last unit is not the end
        // of its last word.
        if (n > 0 && !title.isEmpty() && !title.back().isSpace()) {
            const char16_t titleLast = title.back().unicode();
            const char16_t lineLast = words[0].back().unicode();
            if (titleLast < 0x80 && lineLast < 0x80 && asciiLower(titleLast) != asciiLower(lineLast))
                continue;
        }
        WordsBackward titleWords(title);
        qsizetype k = 0;
        bool matches = true;
        while (const auto titleWord = titleWords.next()) {
            matches = k < n && equalAfterLowering(words[k], *titleWord);
            if (!matches)
                break;
            ++k;
        }
        // At least one word must remain for the title.
        if (!matches || k == 0 || k >= n)
            continue;
        const QStringView before = words[k];
        // The score is the number of trailing words to cut, connector included. For "Add milk to
        // Shopping list" and the title "Shopping list", k is 2 and "to" makes it 3, leaving "Add
        // milk".
        const qsizetype score = equalAfterLowering(before, u"to") || equalAfterLowering(before, u"in") ? k + 1 : k;
        // Longer matches win; on a tie the earlier candidate stays.
        if (score > bestScore) {
            best = &candidate;
            bestScore = score;
        }
    }
    if (!best || bestScore == n)
        return std::nullopt;  // nothing found, or the connector would use up the line

    QString rest;
    rest.reserve(line.size());
    // Words are stored last first, so counting down restores their order, and runs of white space
    // become single spaces.
    for (qsizetype j = n - 1; j >= bestScore; --j) {
        rest.append(words[j]);
        if (j > bestScore)
            rest.append(u' ');
    }
    return Match{best->id, rest};
}

std::optional<Match> namedList(const QString& line, const std::vector<Candidate>& candidates)
{
    if (std::optional<Match> token = extract(line, candidates))
        return token;
    // Also reached when a marked word resolved to nothing; that word then counts as an ordinary
    // one.
    return trailingListMatch(line, candidates);
}

}  // namespace mirn::ListToken
