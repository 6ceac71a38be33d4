// The recurrence stage and the title cleanup.
#include "reading/FastParser.h"

#include "reading/LocaleNames.h"
#include "reading/RuleText.h"

#include <algorithm>
#include <vector>

namespace mirn {

namespace {

struct RecurrenceRule {
    rules::Pattern expression;
    bool (*mayMatch)(const rules::QuickScan&);
    RecurrenceKind value;
};

// The recurrence rules in order, except "every" + a weekday name, which depends on the locale and is
// tried second.
const std::vector<RecurrenceRule>& recurrenceRules()
{
    static const std::vector<RecurrenceRule> table = {
        {rules::Pattern(QStringLiteral("\\bevery\\s+weekday\\b"), true),
         [](const rules::QuickScan& s) { return s.has("every") && s.has("weekday"); }, RecurrenceKind::everyWeekday()},
        {rules::Pattern(QStringLiteral("\\bevery\\s+day\\b"), true),
         [](const rules::QuickScan& s) { return s.has("every") && s.has("day"); }, RecurrenceKind::daily()},
        {rules::Pattern(QStringLiteral("\\bdaily\\b"), true), [](const rules::QuickScan& s) { return s.has("daily"); },
         RecurrenceKind::daily()},
        {rules::Pattern(QStringLiteral("\\bevery\\s+week\\b"), true),
         [](const rules::QuickScan& s) { return s.has("every") && s.has("week"); }, RecurrenceKind::weekly()},
        {rules::Pattern(QStringLiteral("\\bweekly\\b"), true), [](const rules::QuickScan& s) { return s.has("weekly"); },
         RecurrenceKind::weekly()},
        {rules::Pattern(QStringLiteral("\\bevery\\s+month\\b"), true),
         [](const rules::QuickScan& s) { return s.has("every") && s.has("month"); }, RecurrenceKind::monthly()},
        {rules::Pattern(QStringLiteral("\\bmonthly\\b"), true), [](const rules::QuickScan& s) { return s.has("monthly"); },
         RecurrenceKind::monthly()},
    };
    return table;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// An ASCII member of [\s,;:].
bool isAsciiSeparator(QChar c)
{
    const char16_t unit = c.unicode();
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r') || unit == u',' || unit == u';' || unit == u':';
}

bool isCommaOrSemicolon(QChar c)
{
    return c == u',' || c == u';';
}

// Builds a text from pieces of another, copying only once something is left out or replaced.
class Rewriter {
public:
    explicit Rewriter(const QString& text) : text_(text) {}

    // Replaces text_[from, to) by `replacement` (which may be empty).
    void replace(qsizetype from, qsizetype to, QStringView replacement)
    {
        if (result_.isNull())
            result_.reserve(text_.size());
        result_.append(QStringView(text_).sliced(copied_, from - copied_));
        result_.append(replacement);
        copied_ = to;
    }
    QString finished()
    {
        if (result_.isNull())
            return text_;
        result_.append(QStringView(text_).sliced(copied_));
        return std::move(result_);
    }

private:
    const QString& text_;
    QString result_;
    qsizetype copied_ = 0;
};

// "[ \t]{2,}" -> " ": a run of two or more spaces or tabs becomes one space.
QString collapsedBlankRuns(const QString& text)
{
    Rewriter rewriter(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBlank(text[i]))
            continue;
        qsizetype end = i + 1;
        while (end < text.size() && isBlank(text[end]))
            ++end;
        if (end - i >= 2)
            rewriter.replace(i, end, u" ");
        i = end - 1;
    }
    return rewriter.finished();
}

// " +([,;:])" -> "$1": spaces in front of a comma, semicolon or colon are dropped.
QString withoutSpacesBeforePunctuation(const QString& text)
{
    Rewriter rewriter(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u' ')
            continue;
        qsizetype end = i + 1;
        while (end < text.size() && text[end] == u' ')
            ++end;
        if (end < text.size() && (isCommaOrSemicolon(text[end]) || text[end] == u':'))
            rewriter.replace(i, end, {});
        i = end - 1;
    }
    return rewriter.finished();
}

// "([,;])([ ]*[,;])+" -> "$1": a comma or semicolon followed by more of them, spaces between
// allowed, keeps only the first.
QString collapsedPunctuationRuns(const QString& text)
{
    Rewriter rewriter(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isCommaOrSemicolon(text[i]))
            continue;
        qsizetype last = i;
        for (qsizetype next = i + 1;;) {
            while (next < text.size() && text[next] == u' ')
                ++next;
            if (next >= text.size() || !isCommaOrSemicolon(text[next]))
                break;
            last = next++;
        }
        if (last > i)
            rewriter.replace(i + 1, last + 1, {});
        i = last;
    }
    return rewriter.finished();
}

// "^[\s,;:]+" and "[\s,;:]+$" -> "": white space, commas, semicolons and colons at either end are
// dropped. ASCII ends are cut by hand; where a cut would stop at another character, the pattern
// (which knows Unicode white space) decides.
QString strippedSeparators(QString text)
{
    static const rules::Pattern leading(QStringLiteral("^[\\s,;:]+"), false);
    static const rules::Pattern trailing(QStringLiteral("[\\s,;:]+$"), false);

    qsizetype start = 0;
    while (start < text.size() && isAsciiSeparator(text[start]))
        ++start;
    if (start < text.size() && text[start].unicode() >= 0x80) {
        if (leading.isValid())
            text.replace(leading.expression(), QString());
    } else if (start > 0) {
        text.remove(0, start);
    }

    qsizetype end = text.size();
    while (end > 0 && isAsciiSeparator(text[end - 1]))
        --end;
    if (end > 0 && text[end - 1].unicode() >= 0x80) {
        if (trailing.isValid())
            text.replace(trailing.expression(), QString());
    } else if (end < text.size()) {
        text.truncate(end);
    }
    return text;
}

}  // namespace

std::optional<FastParser::RecurrenceResult> FastParser::extractRecurrence(const QString& line, const LocaleNames& names)
{
    const rules::QuickScan scan(line);
    return extractRecurrence(line, scan, names);
}

std::optional<FastParser::RecurrenceResult> FastParser::extractRecurrence(const QString& line,
                                                                          const rules::QuickScan& scan,
                                                                          const LocaleNames& names)
{
    std::optional<QString> lowered;
    const auto attempt = [&](const rules::Pattern& pattern, const auto& valueOf) -> std::optional<RecurrenceResult> {
        if (!pattern.isValid())
            return std::nullopt;
        if (!lowered)
            lowered = rules::lowered(line, scan);
        const QRegularExpressionMatch match = pattern.match(*lowered);
        if (!match.hasMatch())
            return std::nullopt;
        const std::optional<RecurrenceKind> value = valueOf(match);
        if (!value)
            return std::nullopt;
        return RecurrenceResult{*value, removeMatch(line, *lowered, pattern.expression(), match)};
    };

    const auto& table = recurrenceRules();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i == 1 && scan.has("every") && names.mayNameWeekday(scan)) {
            const auto named = attempt(names.everyWeekdayNameRule(),
                                       [&](const QRegularExpressionMatch& m) -> std::optional<RecurrenceKind> {
                                           const auto found = names.weekdays().constFind(m.captured(1).toLower());
                                           if (found == names.weekdays().cend())
                                               return std::nullopt;
                                           return RecurrenceKind::weekday(*found);
                                       });
            if (named)
                return named;
        }
        const RecurrenceRule& rule = table[i];
        if (!rule.mayMatch(scan))
            continue;
        const auto found = attempt(rule.expression, [&](const QRegularExpressionMatch&) {
            return std::optional<RecurrenceKind>(rule.value);
        });
        if (found)
            return found;
    }
    return std::nullopt;
}

QString FastParser::cleanUpTitle(const QString& text)
{
    // "[ \t]+[-–—]+[ \t]*$" -> "": a dash at the very end, with space or tab before it.
    static const rules::Pattern trailingDash(QStringLiteral("[ \\t]+[-\u2013\u2014]+[ \\t]*$"), false);

    // One look at the text tells which rewrites can change anything.
    bool blankPair = false;
    bool spaceBeforePunctuation = false;
    int punctuation = 0;
    bool dash = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A tab counts too: a run of them becomes a space before the space rule runs.
        const bool afterBlank = i > 0 && isBlank(text[i - 1]);
        blankPair = blankPair || (isBlank(c) && afterBlank);
        spaceBeforePunctuation = spaceBeforePunctuation || (afterBlank && (isCommaOrSemicolon(c) || c == u':'));
        punctuation += isCommaOrSemicolon(c) ? 1 : 0;
        dash = dash || c == u'-' || c == u'\u2013' || c == u'\u2014';
    }

    QString result = blankPair ? collapsedBlankRuns(text) : text;
    if (spaceBeforePunctuation)
        result = withoutSpacesBeforePunctuation(result);
    if (punctuation >= 2)
        result = collapsedPunctuationRuns(result);
    if (dash && trailingDash.isValid())
        result.replace(trailingDash.expression(), QString());
    return strippedSeparators(std::move(result));
}

}  // namespace mirn
