#pragma once

#include "platform/DataDetector.h"
#include "reading/RuleText.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace mirn {

// The weekday and month names of one locale (the fixed English names plus the locale's own) and the
// patterns of the day and recurrence stages that are built from them. Made once per locale and only
// read afterwards.
class LocaleNames {
public:
    // The shared instance for a locale; safe against concurrent first use.
    static const LocaleNames& forLocale(const QLocale& locale);

    explicit LocaleNames(const QLocale& locale);
    LocaleNames(const LocaleNames&) = delete;
    LocaleNames& operator=(const LocaleNames&) = delete;

    // Lower-case name -> weekday number (1 = Sunday ... 7 = Saturday).
    const QHash<QString, int>& weekdays() const { return weekdays_; }
    // Lower-case name -> month number (1 ... 12).
    const QHash<QString, int>& months() const { return months_; }

    // False only when the text surely names no weekday (or month) of the tables.
    bool mayNameWeekday(const rules::QuickScan& scan) const { return mayName(scan, weekdayKeys_); }
    bool mayNameMonth(const rules::QuickScan& scan) const { return mayName(scan, monthKeys_); }

    // The day rules that name a weekday or a month (with the leading "on" of the day stage), and the
    // recurrence "every" + a weekday name.
    const rules::Pattern& nextWeekdayRule() const { return nextWeekday_; }
    const rules::Pattern& thisWeekdayRule() const { return thisWeekday_; }
    const rules::Pattern& weekdayRule() const { return weekday_; }
    const rules::Pattern& monthDayRule() const { return monthDay_; }
    const rules::Pattern& dayMonthRule() const { return dayMonth_; }
    const rules::Pattern& everyWeekdayNameRule() const { return everyWeekdayName_; }
    // A repeat the recurrence rules cannot hold: several weekdays ("every tuesday and thursday") or a
    // skip ("every other week", "every 2nd friday").
    const rules::Pattern& unreadRepeatRule() const { return unreadRepeat_; }

    // The free-text date detector, reading numeric dates in the locale's order.
    const platform::DataDetector& dateDetector() const { return dateDetector_; }

private:
    // What a pre-test needs of a name table.
    struct Keys {
        std::vector<std::string> words;      // the ASCII names
        std::vector<std::string> fragments;  // the shortest of them that every name contains one of
        std::vector<std::uint32_t> fragmentBits;  // the characters of each fragment
        bool always = false;                 // a name can meet ASCII text in ways the test cannot see
    };
    static bool mayName(const rules::QuickScan& scan, const Keys& keys);
    static Keys collectKeys(const QHash<QString, int>& table);

    QHash<QString, int> weekdays_;
    QHash<QString, int> months_;
    Keys weekdayKeys_;
    Keys monthKeys_;
    rules::Pattern nextWeekday_;
    rules::Pattern thisWeekday_;
    rules::Pattern weekday_;
    rules::Pattern monthDay_;
    rules::Pattern dayMonth_;
    rules::Pattern everyWeekdayName_;
    rules::Pattern unreadRepeat_;
    platform::DataDetector dateDetector_;
};

}  // namespace mirn
