/*
 * Turns typed text into its first date or moment by trying small hand-written parsers at each
 * position, from left to right. A digit leads to the ISO parser and then the numeric one, a "t" to
 * the ordinal one and an "i" to the relative one; the first parser that succeeds ends the search.
 * A parser that fails returns nothing, and the scan moves on. They share one digit reader and
 * boundary tests that keep fragments of longer words and numbers out. One lazily filled record of
 * today serves the forms that leave out the year or month.
 */
#include "platform/DataDetector.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <QTimeZone>

#include <array>
#include <cmath>
#include <string_view>
#include <tuple>

namespace mirn::platform {

namespace {

// Relative times further out than this are not read as a moment.
constexpr double kDetectorMaxRelativeSeconds = 10.0 * 366.0 * 86400.0;

// Limited to ASCII because detectorDigits gets its value by subtracting '0'. QChar::isDigit would
// also accept digits of other scripts, for which that sum is wrong.
bool detectorDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Marks count too, so a letter followed by a separate combining accent still ends in a word
// character and a phrase glued to it is refused.
bool detectorWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}

// Folds A to Z and returns other characters unchanged, so matching does not depend on the locale.
char16_t detectorLower(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 32) : u;
}

// The text at `i` is the ASCII word `word`, ignoring case (the caller tests what follows).
bool detectorHasAt(QStringView text, qsizetype i, std::u16string_view word)
{
    // This test lets the loop index without further checks. `word` must be given in lower case,
    // since only the text is folded.
    if (i + static_cast<qsizetype>(word.size()) > text.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (detectorLower(text[i + static_cast<qsizetype>(k)]) != word[k])
            return false;
    }
    return true;
}

// `end` is the index just past the last digit, where the caller reads on. `digits` counts leading
// zeros, so "03" gives value 3 with 2 digits and a caller can insist on a width.
struct DetectorNumber {
    int value = 0;
    int digits = 0;
    qsizetype end = 0;
};

// A run of ASCII digits starting at `i` of at most `maxDigits` digits (a longer run is no number).
std::optional<DetectorNumber> detectorDigits(QStringView text, qsizetype i, int maxDigits)
{
    DetectorNumber number;
    qsizetype j = i;
    while (j < text.size() && detectorDigit(text[j])) {
        // The whole run is refused, not cut: with a limit of 2, "145" is nothing rather than 14.
        // Callers pass limits of at most 6, which keeps the value far from int overflow.
        if (++number.digits > maxDigits)
            return std::nullopt;
        number.value = number.value * 10 + (text[j].unicode() - u'0');
        ++j;
    }
    if (number.digits == 0)
        return std::nullopt;
    number.end = j;
    return number;
}

// A phrase may start here: not glued to a word or to the middle of another number.
bool detectorStartsCleanly(QStringView text, qsizetype i)
{
    if (i == 0)
        return true;
    // In "1/2/3/4" the later numbers each follow a slash, so once the first has failed none of
    // them can start a date of its own.
    const QChar before = text[i - 1];
    return !detectorWordChar(before) && before != u'/' && before != u'.' && before != u':' && before != u'-'
        && before != u'#';
}

// A phrase may end here: the next character starts no word and continues no number.
bool detectorEndsCleanly(QStringView text, qsizetype j)
{
    if (j >= text.size())
        return true;
    const QChar after = text[j];
    if (detectorWordChar(after) || after == u'/' || after == u':')
        return false;
    // These marks block only when a digit follows: "3/14." at the end of a sentence is accepted,
    // "3/14.5" is not.
    if ((after == u'.' || after == u',' || after == u'-') && j + 1 < text.size() && detectorDigit(text[j + 1]))
        return false;
    return true;
}

// Line breaks are not included, so "the" at the end of one line and "12th" on the next do not form
// a phrase.
bool detectorSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar(0x00a0);
}

// The start of the given day. Impossible days such as 30 February are refused here, so the result
// does not depend on what the calendar would make of them.
std::optional<Date> detectorDay(const Calendar& calendar, int year, int month, int day)
{
    if (!QDate::isValid(year, month, day))
        return std::nullopt;
    return calendar.date(DateComponents{year, month, day, 0, 0, 0, {}, {}, {}});
}

// Today's year, month and day, asked of the calendar once per search and only when needed.
class DetectorToday {
public:
    DetectorToday(const Calendar& calendar, Date now) : calendar_(calendar), now_(now) {}
    // The comma operator runs fill() before the member is read; a new accessor must do the same.
    int year() { return fill(), year_; }
    int month() { return fill(), month_; }
    // Whether year-month-day falls on today or later.
    bool notBefore(int year, int month, int day)
    {
        fill();
        // The tuples compare year, then month, then day. Equality passes, so today itself counts
        // as the next such day.
        return std::tie(year, month, day) >= std::tie(year_, month_, day_);
    }

private:
    void fill()
    {
        if (filled_)
            return;
        const DateComponents parts = calendar_.components(now_);
        year_ = parts.year.value_or(1);
        month_ = parts.month.value_or(1);
        day_ = parts.day.value_or(1);
        filled_ = true;
    }

    // Held by reference, so the calendar must outlive this object, which firstMatch keeps for a
    // single search.
    const Calendar& calendar_;
    Date now_;
    bool filled_ = false;
    int year_ = 0;
    int month_ = 0;
    int day_ = 0;
};

// The next year-less day-month from today on; a 29 February waits for its leap year.
std::optional<Date> detectorNextDayMonth(const Calendar& calendar, DetectorToday& today, int month, int day)
{
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const int year = today.year();
    // Eight years covers the longest gap between leap days: on 1 March 2096 that year's 29
    // February is past, 2100 is no leap year, and 2104 is found at k = 8.
    for (int k = 0; k <= 8; ++k) {
        if (QDate::isValid(year + k, month, day) && today.notBefore(year + k, month, day))
            return detectorDay(calendar, year + k, month, day);
    }
    return std::nullopt;
}

// The next day of the month with this number, from today on.
std::optional<Date> detectorNextDayOfMonth(const Calendar& calendar, DetectorToday& today, int day)
{
    if (day < 1 || day > 31)
        return std::nullopt;
    int year = today.year();
    int month = today.month();
    // Months without the day are passed over: on 31 January 2025, "the 30th" skips January as past
    // and February as too short, and gives 30 March.
    for (int k = 0; k <= 12; ++k) {
        if (QDate::isValid(year, month, day) && today.notBefore(year, month, day))
            return detectorDay(calendar, year, month, day);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return std::nullopt;
}

using DetectorMatch = DataDetector::Match;

// "2025-03-20", then optionally "T" or a space, "14:00", seconds, a fraction and a zone.
std::optional<DetectorMatch> detectorIso(QStringView text, qsizetype i, const Calendar& calendar)
{
    const auto year = detectorDigits(text, i, 4);
    // Fixed widths separate this form from others: four digits for the year, two each for month
    // and day. The end test must come before the index.
    if (!year || year->digits != 4 || year->end >= text.size() || text[year->end] != u'-')
        return std::nullopt;
    const auto month = detectorDigits(text, year->end + 1, 2);
    if (!month || month->digits != 2 || month->end >= text.size() || text[month->end] != u'-')
        return std::nullopt;
    const auto day = detectorDigits(text, month->end + 1, 2);
    if (!day || day->digits != 2 || !QDate::isValid(year->value, month->value, day->value))
        return std::nullopt;

    // The fallback when what follows the day is no usable time. "2025-03-20 14 chairs" still
    // yields the date, 10 characters long. After a "T" the boundary test fails, so
    // "2025-03-20T25:00" yields nothing.
    const auto dateOnly = [&]() -> std::optional<DetectorMatch> {
        if (!detectorEndsCleanly(text, day->end))
            return std::nullopt;
        const auto date = detectorDay(calendar, year->value, month->value, day->value);
        if (!date)
            return std::nullopt;
        return DetectorMatch{i, day->end - i, *date, false};
    };

    qsizetype j = day->end;
    if (j + 1 >= text.size() || (text[j] != u'T' && text[j] != u't' && text[j] != u' '))
        return dateOnly();
    // The hour may have one digit ("9:30"), while minutes and seconds need two.
    const auto hour = detectorDigits(text, j + 1, 2);
    if (!hour || hour->end >= text.size() || text[hour->end] != u':')
        return dateOnly();
    const auto minute = detectorDigits(text, hour->end + 1, 2);
    if (!minute || minute->digits != 2 || hour->value > 23 || minute->value > 59)
        return dateOnly();
    j = minute->end;
    int second = 0;
    if (j + 1 < text.size() && text[j] == u':') {
        const auto seconds = detectorDigits(text, j + 1, 2);
        if (!seconds || seconds->digits != 2 || seconds->value > 59)
            return dateOnly();
        second = seconds->value;
        j = seconds->end;
        // The fraction is counted in the length of the match but dropped from the time:
        // "14:00:05.75" is read as 14:00:05.
        if (j + 1 < text.size() && text[j] == u'.' && detectorDigit(text[j + 1])) {
            ++j;
            while (j < text.size() && detectorDigit(text[j]))
                ++j;
        }
    }
    std::optional<int> offsetSeconds;
    if (j < text.size() && (text[j] == u'Z' || text[j] == u'z')) {
        offsetSeconds = 0;
        ++j;
    } else if (j + 2 < text.size() && (text[j] == u'+' || text[j] == u'-') && detectorDigit(text[j + 1])) {
        const int sign = text[j] == u'-' ? -1 : 1;
        const auto zoneHours = detectorDigits(text, j + 1, 2);
        if (!zoneHours || zoneHours->digits != 2 || zoneHours->value > 14)
            return dateOnly();
        qsizetype k = zoneHours->end;
        int zoneMinutes = 0;
        if (k < text.size() && text[k] == u':')
            ++k;
        if (k < text.size() && detectorDigit(text[k])) {
            const auto minutes = detectorDigits(text, k, 2);
            if (!minutes || minutes->digits != 2 || minutes->value > 59)
                return dateOnly();
            zoneMinutes = minutes->value;
            k = minutes->end;
        }
        // The sign covers the minutes as well: "-03:30" gives -(3 * 3600 + 30 * 60) = -12600
        // seconds.
        offsetSeconds = sign * (zoneHours->value * 3600 + zoneMinutes * 60);
        j = k;
    }
    // A time glued to more text, as in "14:00pm", is given up as a whole and just the date is
    // kept.
    if (!detectorEndsCleanly(text, j))
        return dateOnly();

    std::optional<Date> moment;
    // With a zone the written time is fixed by its offset, so "14:00+02:00" is 12:00 UTC whatever
    // the calendar. Without one the calendar decides which moment the clock time means.
    if (offsetSeconds) {
        const QDateTime zoned(QDate(year->value, month->value, day->value), QTime(hour->value, minute->value, second),
                              QTimeZone(*offsetSeconds));
        if (zoned.isValid())
            moment = Date::fromQDateTime(zoned);
    } else {
        moment = calendar.date(
            DateComponents{year->value, month->value, day->value, hour->value, minute->value, second, {}, {}, {}});
    }
    if (!moment)
        return dateOnly();
    return DetectorMatch{i, j - i, *moment, true};
}

// "3/14", "3/14/25", "14/3/2025" and "14.03.2025".
std::optional<DetectorMatch> detectorNumeric(QStringView text, qsizetype i, DataDetector::DateOrder order,
                                             DetectorToday& today, const Calendar& calendar)
{
    const auto first = detectorDigits(text, i, 2);
    if (!first || first->end + 1 >= text.size())
        return std::nullopt;
    const QChar separator = text[first->end];
    if (separator != u'/' && separator != u'.')
        return std::nullopt;
    const auto second = detectorDigits(text, first->end + 1, 2);
    if (!second)
        return std::nullopt;

    qsizetype end = second->end;
    std::optional<int> year;
    // The second separator must equal the first. In "3/14.25" the year is not read, and the
    // boundary test below then refuses the phrase.
    if (end + 1 < text.size() && text[end] == separator && detectorDigit(text[end + 1])) {
        const auto written = detectorDigits(text, end + 1, 4);
        // One or three digits are no year, which also stops "1/2/3/4" at its third number.
        if (!written || (written->digits != 2 && written->digits != 4))
            return std::nullopt;
        // A two-digit year after one-digit parts reads as a version number ("1.2.34"), not a date.
        if (separator == u'.' && written->digits == 2 && (first->digits != 2 || second->digits != 2))
            return std::nullopt;
        // Two digits always mean this century: "3/14/25" is 2025.
        year = written->digits == 2 ? 2000 + written->value : written->value;
        end = written->end;
    } else if (separator == u'.') {
        return std::nullopt;  // "3.14" is a number
    }
    if (!detectorEndsCleanly(text, end))
        return std::nullopt;

    const bool monthFirst = order == DataDetector::DateOrder::monthFirst;
    const std::array<std::pair<int, int>, 2> readings = {
        monthFirst ? std::pair{first->value, second->value} : std::pair{second->value, first->value},
        monthFirst ? std::pair{second->value, first->value} : std::pair{first->value, second->value},
    };
    // The preferred order comes first, so "3/4" is 4 March when month-first and 3 April when
    // day-first. "14/3" in month-first order fails as month 14, then succeeds as 14 March.
    for (const auto& reading : readings) {
        const int month = reading.first;
        const int day = reading.second;
        const auto date = year ? detectorDay(calendar, *year, month, day)
                               : detectorNextDayMonth(calendar, today, month, day);
        if (date)
            return DetectorMatch{i, end - i, *date, false};
    }
    return std::nullopt;
}

// "the 12th", "the 1st".
std::optional<DetectorMatch> detectorOrdinal(QStringView text, qsizetype i, DetectorToday& today, const Calendar& calendar)
{
    if (!detectorHasAt(text, i, u"the"))
        return std::nullopt;
    qsizetype j = i + 3;
    // The required space keeps words such as "then" out.
    if (j >= text.size() || !detectorSpace(text[j]))
        return std::nullopt;
    while (j < text.size() && detectorSpace(text[j]))
        ++j;
    const auto day = detectorDigits(text, j, 2);
    if (!day)
        return std::nullopt;
    j = day->end;
    static constexpr std::u16string_view suffixes[] = {u"st", u"nd", u"rd", u"th"};
    bool suffixed = false;
    // Any of the suffixes is accepted after any number; only the presence of one matters, so a
    // bare "the 12" is no date.
    for (const auto suffix : suffixes) {
        if (detectorHasAt(text, j, suffix)) {
            suffixed = true;
            j += 2;
            break;
        }
    }
    if (!suffixed || !detectorEndsCleanly(text, j))
        return std::nullopt;
    const auto date = detectorNextDayOfMonth(calendar, today, day->value);
    if (!date)
        return std::nullopt;
    return DetectorMatch{i, j - i, *date, false};
}

// "in 2 hours", "in 45 minutes", "in 1.5h".
std::optional<DetectorMatch> detectorRelative(QStringView text, qsizetype i, Date now)
{
    if (!detectorHasAt(text, i, u"in"))
        return std::nullopt;
    qsizetype j = i + 2;
    if (j >= text.size() || !detectorSpace(text[j]))
        return std::nullopt;
    while (j < text.size() && detectorSpace(text[j]))
        ++j;
    const auto whole = detectorDigits(text, j, 6);
    if (!whole)
        return std::nullopt;
    double amount = whole->value;
    j = whole->end;
    if (j + 1 < text.size() && (text[j] == u'.' || text[j] == u',') && detectorDigit(text[j + 1])) {
        const auto fraction = detectorDigits(text, j + 1, 6);
        if (!fraction)
            return std::nullopt;
        // Dividing by the count of digits keeps leading zeros: ".5" adds 5 / 10, ".05" adds 5 /
        // 100. "in 1.5h" thus becomes 1.5 * 3600 = 5400 seconds.
        amount += fraction->value / std::pow(10.0, fraction->digits);
        j = fraction->end;
    }
    while (j < text.size() && detectorSpace(text[j]))
        ++j;
    struct Unit {
        std::u16string_view name;
        double seconds;
    };
    static constexpr Unit units[] = {{u"hours", 3600}, {u"hour", 3600},    {u"hrs", 3600},   {u"hr", 3600},
                                     {u"h", 3600},     {u"minutes", 60},   {u"minute", 60},  {u"mins", 60},
                                     {u"min", 60},     {u"m", 60}};
    // The boundary test makes the order of the table irrelevant: "h" also fits the start of
    // "hours", but the "o" after it rules that entry out.
    for (const Unit& unit : units) {
        const qsizetype end = j + static_cast<qsizetype>(unit.name.size());
        if (!detectorHasAt(text, j, unit.name) || !detectorEndsCleanly(text, end))
            continue;
        const double seconds = amount * unit.seconds;
        // The limit is 316224000 seconds, or 87840 hours. Six digits of minutes stay below it, so
        // it takes effect for hours.
        if (!std::isfinite(seconds) || seconds > kDetectorMaxRelativeSeconds)
            return std::nullopt;
        return DetectorMatch{i, end - i, now + seconds, true};
    }
    return std::nullopt;
}

}  // namespace

DataDetector::DateOrder DataDetector::dateOrder(const QLocale& locale)
{
    // The first "d" and "M" are compared: "dd.MM.yy" is day-first, "M/d/yy" month-first. A format
    // lacking either counts as month-first. The search is case-sensitive, as "m" stands for
    // minutes in Qt formats.
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype day = format.indexOf(u'd');
    const qsizetype month = format.indexOf(u'M');
    if (day >= 0 && month >= 0 && day < month)
        return DateOrder::dayFirst;
    return DateOrder::monthFirst;
}

std::optional<DataDetector::Match> DataDetector::firstMatch(QStringView text, Date now, const Calendar& calendar) const
{
    // Shared by the parsers of this search, so the calendar is asked for today's parts at most
    // once, and not at all for ISO or relative phrases.
    DetectorToday today(calendar, now);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (detectorDigit(c)) {
            if (detectorStartsCleanly(text, i)) {
                // The two cannot compete for the same text: ISO needs a run of four digits, and
                // the numeric form refuses a first run longer than two.
                if (auto iso = detectorIso(text, i, calendar))
                    return iso;
                if (auto numeric = detectorNumeric(text, i, order_, today, calendar))
                    return numeric;
            }
            // The rest of this number cannot start a phrase.
            while (i + 1 < text.size() && detectorDigit(text[i + 1]))
                ++i;
            continue;
        }
        // Every phrase starts with a digit, "the" or "in".
        const char16_t lower = detectorLower(c);
        if (lower != u't' && lower != u'i')
            continue;
        // Keeps the "in" of "within 2 hours" from being read as the start of a relative time.
        if (!detectorStartsCleanly(text, i))
            continue;
        if (lower == u't') {
            if (auto ordinal = detectorOrdinal(text, i, today, calendar))
                return ordinal;
        } else if (auto relative = detectorRelative(text, i, now)) {
            return relative;
        }
    }
    return std::nullopt;
}

}  // namespace mirn::platform
