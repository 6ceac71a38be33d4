// The day stage: relative days, weekdays and month-day dates; the name tables; match removal.
#include "reading/FastParser.h"

#include "reading/CalendarMemo.h"
#include "reading/LocaleNames.h"
#include "reading/RuleText.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace mirn {

using platform::Calendar;
using platform::Date;

namespace {

// Days and months a rule may add before the result would pass the calendar's distant future; a
// larger count is a date the calendar cannot compute, so the rule yields nothing.
constexpr qint64 kMaxDayOffset = 730'000;
// 2,000 years of 12 months, on a par with the day limit of 2,000 * 365.
constexpr qint64 kMaxMonthOffset = 24'000;

// A name's place in the list plus one becomes its number, so the caller must pass the names in
// table order. A list of another size is left out whole, because its places would not give the
// right numbers. Empty names are skipped, since an empty alternative in a pattern matches without
// any text. Inserting replaces an equal key, so a locale's name takes over from an English one
// spelled the same.
void addNames(QHash<QString, int>& table, const QStringList& names, int expectedCount)
{
    if (names.size() != expectedCount)
        return;
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names[i].toLower();
        if (!name.isEmpty())
            table.insert(name, i + 1);
    }
}

// The values every resolver works from, fixed when the stage starts; computed on first need so that
// a line without a day phrase never touches the calendar.
class DayBase {
public:
    // The calendar is held by reference and must outlive this object; `extractDay` keeps it within
    // one call.
    DayBase(Date now, const CalendarMemo& calendar) : now_(now), calendar_(calendar) {}

    const CalendarMemo& calendar() const { return calendar_; }
    Date base()
    {
        if (!base_)
            base_ = calendar_.startOfDay(now_);
        return *base_;
    }
    // The rules below count on 1 for Sunday through 7 for Saturday, the same numbers as in the
    // name tables.
    int weekday() { return calendar_.weekday(base()); }
    // The limit is tested while the count is still 64 bits wide; cast first, a huge count could
    // wrap into a small, plausible one.
    std::optional<Date> plusDays(qint64 days)
    {
        if (days < -kMaxDayOffset || days > kMaxDayOffset)
            return std::nullopt;
        return calendar_.addingDays(static_cast<int>(days), base());
    }
    std::optional<Date> plusMonths(qint64 months)
    {
        if (months < -kMaxMonthOffset || months > kMaxMonthOffset)
            return std::nullopt;
        return calendar_.addingMonths(static_cast<int>(months), base());
    }

private:
    Date now_;
    const CalendarMemo& calendar_;
    std::optional<Date> base_;
};

using Resolver = std::optional<Date> (*)(const QRegularExpressionMatch&, DayBase&, const LocaleNames&);

// `mayMatch` screens the scanned line before the expression runs. It may let through a line the
// expression then rejects, but it must not refuse one the expression would match, or that phrase
// would go unread. `resolve` is a plain function pointer, so its lambdas cannot capture and get
// what they need as arguments.
struct FixedDayRule {
    rules::Pattern expression;
    bool (*mayMatch)(const rules::QuickScan&);
    Resolver resolve;
};

// The division finds an overflow before the product is formed; `plusDays` then applies the
// narrower limit. "in 3 weeks" adds 21 days, while "in 200000 weeks" would be 1,400,000 days and
// gives nothing.
std::optional<Date> plusCount(const QRegularExpressionMatch& match, DayBase& base, qint64 daysPerUnit)
{
    const auto count = rules::readWholeNumber(rules::group(match, 1));
    if (!count || *count > std::numeric_limits<qint64>::max() / daysPerUnit)
        return std::nullopt;
    return base.plusDays(*count * daysPerUnit);
}

// Group 1 of the match must be the weekday's name. `allowToday` decides whether today's own name
// means today or a week ahead; `extraDays` is added after that choice.
std::optional<Date> namedWeekdayOffset(const QRegularExpressionMatch& match, const LocaleNames& names, DayBase& base,
                                       int extraDays, bool allowToday)
{
    const auto found = names.weekdays().constFind(match.captured(1).toLower());
    if (found == names.weekdays().cend())
        return std::nullopt;
    // On a Wednesday (4), "friday" (6) is 2 days ahead, and "monday" (2) is -2 + 7 = 5. "next
    // friday" adds 7 more to the 2 and lands 9 days ahead.
    int d = *found - base.weekday();
    if (d < 0 || (d == 0 && !allowToday))
        d += 7;
    return base.plusDays(d + extraDays);
}

// Gives the first such date that is today or later. On 10 March, "10 march" is today and "5 march"
// falls in the next year.
std::optional<Date> monthDay(QStringView dayText, QStringView monthText, const LocaleNames& names, DayBase& base)
{
    const auto day = rules::readInt(dayText);
    if (!day || *day < 1 || *day > 31)
        return std::nullopt;
    const auto month = names.months().constFind(monthText.toString().toLower());
    if (month == names.months().cend())
        return std::nullopt;
    const CalendarMemo& calendar = base.calendar();
    const int firstYear = calendar.year(base.base());
    // Eight years past the current one bridge the longest gap between leap days: after 29 February
    // 2096 the next is in 2104.
    for (int k = 0; k <= 8; ++k) {
        const auto date = calendar.date(firstYear + k, *month, *day);
        // A day that does not exist in that year (30 February, 31 April) rolls into the next month.
        if (!date || calendar.day(*date) != *day || calendar.month(*date) != *month || *date < base.base())
            continue;
        return date;
    }
    // Reached when no year has the day, as with 31 April; the rule then counts as unread and later
    // rules get their turn.
    return std::nullopt;
}

// The table's order is the order of asking, and the first rule that yields a day wins wherever its
// phrase stands: "today or tomorrow" gives tomorrow. The expressions are built once, on first use.
const std::vector<FixedDayRule>& fixedDayRules()
{
    // Takes a leading "on" into the match, so that it is cut out with the phrase and `extractDay`
    // can see it there and set the pinned flag.
    static const QString on = QStringLiteral("(?:\\bon\\s+)?");
    static const std::vector<FixedDayRule> table = {
        {rules::Pattern(on + QStringLiteral("\\b(tomorrow|tmr|tmrw)\\b"), true),
         [](const rules::QuickScan& s) { return s.hasAny({"tomorrow", "tmr"}); },
         [](const QRegularExpressionMatch&, DayBase& b, const LocaleNames&) { return b.plusDays(1); }},
        {rules::Pattern(on + QStringLiteral("\\b(today|tonight)\\b"), true),
         [](const rules::QuickScan& s) { return s.hasAny({"today", "tonight"}); },
         [](const QRegularExpressionMatch&, DayBase& b, const LocaleNames&) { return std::optional<Date>(b.base()); }},
        {rules::Pattern(on + QStringLiteral("\\bin (\\d+) days?\\b"), true),
         [](const rules::QuickScan& s) { return s.hasInThenDigit() && s.has("day"); },
         [](const QRegularExpressionMatch& m, DayBase& b, const LocaleNames&) { return plusCount(m, b, 1); }},
        {rules::Pattern(on + QStringLiteral("\\bin (\\d+) weeks?\\b"), true),
         [](const rules::QuickScan& s) { return s.hasInThenDigit() && s.has("week"); },
         [](const QRegularExpressionMatch& m, DayBase& b, const LocaleNames&) { return plusCount(m, b, 7); }},
        {rules::Pattern(on + QStringLiteral("\\bin (?:a|one) week\\b"), true),
         [](const rules::QuickScan& s) { return s.hasAny({"in a week", "in one week"}); },
         [](const QRegularExpressionMatch&, DayBase& b, const LocaleNames&) { return b.plusDays(7); }},
        {rules::Pattern(on + QStringLiteral("\\bin (\\d+) months?\\b"), true),
         [](const rules::QuickScan& s) { return s.hasInThenDigit() && s.has("month"); },
         [](const QRegularExpressionMatch& m, DayBase& b, const LocaleNames&) -> std::optional<Date> {
             // Months go through the calendar because they differ in length. No product is formed
             // here, so the limit in `plusMonths` is guard enough.
             const auto count = rules::readWholeNumber(rules::group(m, 1));
             return count ? b.plusMonths(*count) : std::nullopt;
         }},
        {rules::Pattern(on + QStringLiteral("\\bnext week\\b"), true),
         [](const rules::QuickScan& s) { return s.has("next week"); },
         [](const QRegularExpressionMatch&, DayBase& b, const LocaleNames&) {
             // The next Monday (2) after today: Sunday gives 2 - 1 = 1 day, Monday itself 9 - 2 =
             // 7, Wednesday 9 - 4 = 5.
             const int toMonday = 2 - b.weekday();
             return b.plusDays(toMonday > 0 ? toMonday : 9 - b.weekday());
         }},
        {rules::Pattern(on + QStringLiteral("\\bnext month\\b"), true),
         [](const rules::QuickScan& s) { return s.has("next month"); },
         [](const QRegularExpressionMatch&, DayBase& b, const LocaleNames&) {
             // The calendar carries month 13 into January of the next year.
             return b.calendar().date(b.calendar().year(b.base()), b.calendar().month(b.base()) + 1, 1);
         }},
        {rules::Pattern(on + QStringLiteral("\\bend of (?:the )?week\\b"), true),
         [](const rules::QuickScan& s) { return s.has("end of "); },
         [](const QRegularExpressionMatch&, DayBase& b, const LocaleNames&) {
             // The week ends on Friday (6), and Friday itself gives 0. Saturday gives 6 - 7 = -1,
             // so it takes 13 - 7 = 6, the Friday after.
             const int toFriday = 6 - b.weekday();
             return b.plusDays(toFriday >= 0 ? toFriday : 13 - b.weekday());
         }},
        {rules::Pattern(on + QStringLiteral("\\bthis weekend\\b"), true),
         [](const rules::QuickScan& s) { return s.has("this weekend"); },
         [](const QRegularExpressionMatch&, DayBase& b, const LocaleNames&) { return b.plusDays(7 - b.weekday()); }},
    };
    return table;
}

}  // namespace

// The English names are in the table under every locale; the locale's long and short names are
// added to them, so a line may use either language.
QHash<QString, int> FastParser::weekdayNumbers(const QLocale& locale)
{
    QHash<QString, int> table{
        {QStringLiteral("sunday"), 1}, {QStringLiteral("sun"), 1},   {QStringLiteral("monday"), 2},
        {QStringLiteral("mon"), 2},    {QStringLiteral("tuesday"), 3}, {QStringLiteral("tue"), 3},
        {QStringLiteral("wednesday"), 4}, {QStringLiteral("wed"), 4}, {QStringLiteral("thursday"), 5},
        {QStringLiteral("thu"), 5},    {QStringLiteral("friday"), 6}, {QStringLiteral("fri"), 6},
        {QStringLiteral("saturday"), 7}, {QStringLiteral("sat"), 7},
    };
    for (const QLocale::FormatType format : {QLocale::LongFormat, QLocale::ShortFormat}) {
        QStringList names;
        // Qt numbers weekdays from Monday (1) to Sunday (7); the tables start on Sunday.
        for (int i = 0; i < 7; ++i)
            names.append(locale.dayName(i == 0 ? 7 : i, format));
        addNames(table, names, 7);
    }
    return table;
}

QHash<QString, int> FastParser::monthNumbers(const QLocale& locale)
{
    QHash<QString, int> table{
        {QStringLiteral("jan"), 1},  {QStringLiteral("january"), 1},  {QStringLiteral("feb"), 2},
        {QStringLiteral("february"), 2}, {QStringLiteral("mar"), 3}, {QStringLiteral("march"), 3},
        {QStringLiteral("apr"), 4},  {QStringLiteral("april"), 4},    {QStringLiteral("may"), 5},
        {QStringLiteral("jun"), 6},  {QStringLiteral("june"), 6},     {QStringLiteral("jul"), 7},
        {QStringLiteral("july"), 7}, {QStringLiteral("aug"), 8},      {QStringLiteral("august"), 8},
        {QStringLiteral("sep"), 9},  {QStringLiteral("sept"), 9},     {QStringLiteral("september"), 9},
        {QStringLiteral("oct"), 10}, {QStringLiteral("october"), 10}, {QStringLiteral("nov"), 11},
        {QStringLiteral("november"), 11}, {QStringLiteral("dec"), 12}, {QStringLiteral("december"), 12},
    };
    for (const QLocale::FormatType format : {QLocale::LongFormat, QLocale::ShortFormat}) {
        QStringList names;
        // Qt numbers months from 1 for January, so this list needs no reordering as the weekdays
        // do.
        for (int month = 1; month <= 12; ++month)
            names.append(locale.monthName(month, format));
        addNames(table, names, 12);
    }
    return table;
}

QString FastParser::nameAlternation(const QHash<QString, int>& table)
{
    QStringList names = table.keys();
    // Longest first, so "wednesday" wins over "wed" at the same position.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // Names of equal length go in text order, so the pattern does not depend on the order of
        // the hash's keys, which can differ between runs.
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    // Short month names in some locales end in a period, which would match any character if it
    // were not escaped.
    for (QString& name : names)
        name = QRegularExpression::escape(name);
    return names.join(QLatin1Char('|'));
}

namespace {

// Where the match lies in `text` (see removeMatch); nothing when it cannot be placed there.
std::optional<std::pair<qsizetype, qsizetype>> placedMatch(const QString& text, const QString& lowered,
                                                           const QRegularExpression& expression,
                                                           const QRegularExpressionMatch& match)
{
    // The match was made on the lowered text, and its offsets fit the original only while both
    // have the same length. Lowercasing can change that: Unicode lowers U+0130 to two characters.
    // In that case the expression runs again on the original text to get offsets that fit it.
    qsizetype start = match.capturedStart(0);
    qsizetype length = match.capturedLength(0);
    if (lowered.size() != text.size() || start < 0 || start + length > text.size()) {
        const QRegularExpressionMatch again = expression.match(text);
        if (!again.hasMatch())
            return std::nullopt;
        start = again.capturedStart(0);
        length = again.capturedLength(0);
    }
    return std::pair{start, length};
}

// The range must lie within the text, since `first` and `sliced` do not clamp. Only the outer ends
// are trimmed; spaces on both sides of an inner cut remain.
QString cutRange(const QString& text, qsizetype start, qsizetype length)
{
    QString rest;
    rest.reserve(text.size() - length);
    rest.append(QStringView(text).first(start));
    rest.append(QStringView(text).sliced(start + length));
    return std::move(rest).trimmed();
}

bool isGapChar(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar(0x00a0);
}

// A phrasing word right before a day phrase ("by friday", "due next monday", "for monday") belongs to the
// phrase and leaves the title with it; a word the clock-time stage reads stays when a clock time follows
// the phrase, so "by friday 5pm" is still due by 5pm. Returns where the cut starts.
qsizetype dayPhraseStart(const QString& text, qsizetype start, qsizetype end)
{
    // Walks back over the gap and then over the letters before it. Without a gap, as at the start
    // of the line, there is no word to take and the cut stays where it was.
    qsizetype wordEnd = start;
    while (wordEnd > 0 && isGapChar(text[wordEnd - 1]))
        --wordEnd;
    if (wordEnd == start)
        return start;
    qsizetype wordStart = wordEnd;
    while (wordStart > 0 && text[wordStart - 1].isLetter())
        --wordStart;
    // The word must stand whole: in "4by friday" or "x_by friday" the letters "by" are the tail of
    // something longer and stay in the title.
    if (wordStart == wordEnd || (wordStart > 0 && (text[wordStart - 1].isLetterOrNumber() || text[wordStart - 1] == u'_')))
        return start;
    const QString word = text.sliced(wordStart, wordEnd - wordStart).toLower();
    // These two go with the phrase whatever follows it, a clock time included.
    if (word == u"until" || word == u"for")
        return wordStart;
    if (word != u"by" && word != u"before" && word != u"due")
        return start;
    // For "by", "before" and "due" the text behind the phrase decides. In "report by friday"
    // nothing follows and "by" is cut as well; in "report by friday 5pm" the digit keeps it.
    qsizetype next = end;
    while (next < text.size() && isGapChar(text[next]))
        ++next;
    const QString after = text.sliced(next).toLower();
    const bool timeFollows = (!after.isEmpty() && after.front().isDigit()) || after.startsWith(u"noon")
        || after.startsWith(u"midnight");
    return timeFollows ? start : wordStart;
}

}  // namespace

// Cuts out the match alone and leaves a phrasing word before it in place, unlike `extractDay`.
// `lowered` must be the text the match was made on. When the match cannot be placed, the text
// comes back unchanged.
QString FastParser::removeMatch(const QString& text, const QString& lowered, const QRegularExpression& expression,
                                const QRegularExpressionMatch& match)
{
    const auto placed = placedMatch(text, lowered, expression, match);
    if (!placed)
        return text;
    return cutRange(text, placed->first, placed->second);
}

// The three overloads hand on to one another: this one makes the calendar memo, the next scans the
// line, the last does the reading. A caller that already has a memo or a scan enters further down
// and spares making them again.
std::optional<FastParser::DayResult> FastParser::extractDay(const QString& line, const LocaleNames& names, Date now,
                                                            const Calendar& calendar)
{
    const CalendarMemo memo(calendar);
    return extractDay(line, names, now, memo);
}

std::optional<FastParser::DayResult> FastParser::extractDay(const QString& line, const LocaleNames& names, Date now,
                                                            const CalendarMemo& calendar)
{
    const rules::QuickScan scan(line);
    return extractDay(line, scan, names, now, calendar);
}

// The scan must come from this same line, because it decides which rules are tried and is used in
// lowering the text.
std::optional<FastParser::DayResult> FastParser::extractDay(const QString& line, const rules::QuickScan& scan,
                                                            const LocaleNames& names, Date now,
                                                            const CalendarMemo& calendar)
{
    DayBase base(now, calendar);
    std::optional<QString> lowered;

    // Takes one pattern from match to result. An invalid pattern, a missing match or a day that
    // cannot be resolved gives nothing, so the search goes on with the next rule. The lowered text
    // is made by the first attempt that needs it and shared by those after it.
    const auto attempt = [&](const rules::Pattern& pattern, Resolver resolve) -> std::optional<DayResult> {
        if (!pattern.isValid())
            return std::nullopt;
        if (!lowered)
            lowered = rules::lowered(line, scan);
        const QRegularExpressionMatch match = pattern.match(*lowered);
        if (!match.hasMatch())
            return std::nullopt;
        const auto day = resolve(match, base, names);
        if (!day)
            return std::nullopt;
        const QStringView matched = match.capturedView(0);
        // The space tells "on friday" from a name that merely begins with those letters, such as
        // the Danish "onsdag"; the size test makes index 2 valid.
        const bool pinned = matched.size() > 2 && matched.startsWith(u"on") && matched[2].isSpace();
        const auto placed = placedMatch(line, *lowered, pattern.expression(), match);
        // The day is known even if its place in the line is not, so it is returned with the line
        // uncut.
        if (!placed)
            return DayResult{*day, line, pinned};
        // The end is fixed before the start moves back over a phrasing word, so the cut covers
        // both the word and the phrase.
        const qsizetype end = placed->first + placed->second;
        const qsizetype start = dayPhraseStart(line, placed->first, end);
        return DayResult{*day, cutRange(line, start, end - start), pinned};
    };

    // Fixed phrases come before weekday names, and those before month dates. The first result ends
    // the search, so one phrase is cut at most: "tomorrow friday" gives tomorrow and leaves
    // "friday" in the line.
    for (const FixedDayRule& rule : fixedDayRules()) {
        if (!rule.mayMatch(scan))
            continue;
        if (auto result = attempt(rule.expression, rule.resolve))
            return result;
    }

    if (names.mayNameWeekday(scan)) {
        // "next" and "this" are asked before the bare name, which also stands inside "next friday"
        // and would give a day one week too early.
        if (scan.has("next ")) {
            if (auto result = attempt(names.nextWeekdayRule(), [](const QRegularExpressionMatch& m, DayBase& b,
                                                                  const LocaleNames& n) {
                    return namedWeekdayOffset(m, n, b, 7, true);
                }))
                return result;
        }
        if (scan.has("this ")) {
            if (auto result = attempt(names.thisWeekdayRule(), [](const QRegularExpressionMatch& m, DayBase& b,
                                                                  const LocaleNames& n) {
                    return namedWeekdayOffset(m, n, b, 0, true);
                }))
                return result;
        }
        if (auto result = attempt(names.weekdayRule(), [](const QRegularExpressionMatch& m, DayBase& b,
                                                          const LocaleNames& n) {
                // Today's own name without "this" means the same day next week: "friday" on a
                // Friday is 7 days ahead.
                return namedWeekdayOffset(m, n, b, 0, false);
            }))
            return result;
    }

    // Both month rules need a day number, so a line without a digit skips them.
    if (scan.hasDigit() && names.mayNameMonth(scan)) {
        if (auto result = attempt(names.monthDayRule(), [](const QRegularExpressionMatch& m, DayBase& b,
                                                           const LocaleNames& n) {
                // `monthDay` takes the day first. Here the month is group 1 and the day group 2,
                // as in "march 5"; the rule below has them the other way round.
                return monthDay(m.capturedView(2), m.capturedView(1), n, b);
            }))
            return result;
        if (auto result = attempt(names.dayMonthRule(), [](const QRegularExpressionMatch& m, DayBase& b,
                                                           const LocaleNames& n) {
                return monthDay(m.capturedView(1), m.capturedView(2), n, b);
            }))
            return result;
    }
    return std::nullopt;
}

}  // namespace mirn
