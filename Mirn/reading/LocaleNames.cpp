/*
 * Builds, once for each locale, the weekday and month tables, the patterns made from those names
 * and a cheap pre-test of whether a line can name a day or month. The constructor fills the tables
 * first, because both the patterns and the pre-test keys are derived from them. mayName then works
 * on a QuickScan of the line and answers false only when the patterns would be pointless.
 */
#include "reading/LocaleNames.h"

#include "reading/FastParser.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace mirn {

const LocaleNames& LocaleNames::forLocale(const QLocale& locale)
{
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<const LocaleNames>> byLocale;
    const QString key = locale.name() + QLatin1Char('|') + locale.bcp47Name();
    // The lock is held while an instance is built, so a second thread waits for the finished one.
    // Entries are never erased, which keeps the returned references valid.
    const std::lock_guard lock(mutex);
    auto& slot = byLocale[key];
    if (!slot)
        slot = std::make_unique<const LocaleNames>(locale);
    return *slot;
}

LocaleNames::LocaleNames(const QLocale& locale)
    : weekdays_(FastParser::weekdayNumbers(locale))
    , months_(FastParser::monthNumbers(locale))
    , dateDetector_(platform::DataDetector::dateOrder(locale))
{
    const QString w = FastParser::nameAlternation(weekdays_);
    const QString m = FastParser::nameAlternation(months_);
    const QString on = QStringLiteral("(?:\\bon\\s+)?");
    nextWeekday_ = rules::Pattern(on + QStringLiteral("\\bnext (") + w + QStringLiteral(")\\b"), true);
    thisWeekday_ = rules::Pattern(on + QStringLiteral("\\bthis (") + w + QStringLiteral(")\\b"), true);
    weekday_ = rules::Pattern(on + QStringLiteral("\\b(") + w + QStringLiteral(")\\b"), true);
    // The month is captured before the day number here; dayMonth_ captures them the other way
    // round.
    monthDay_ = rules::Pattern(on + QStringLiteral("\\b(") + m + QStringLiteral(")\\s+(\\d{1,2})(?:st|nd|rd|th)?\\b"), true);
    dayMonth_ = rules::Pattern(on + QStringLiteral("\\b(\\d{1,2})(?:st|nd|rd|th)?\\s+(?:of\\s+)?(") + m + QStringLiteral(")\\b"),
                               true);
    everyWeekdayName_ = rules::Pattern(QStringLiteral("\\bevery\\s+(") + w + QStringLiteral(")\\b"), true);
    const QString day = QStringLiteral("(?:") + w + QStringLiteral(")\\b");
    const QString joiner = QStringLiteral("(?:\\s*[,&/+]\\s*(?:and\\s+|or\\s+)?|\\s+(?:and\\s+|or\\s+)?)");
    // The repeated group needs at least a second day, so "every tuesday" alone does not match,
    // while "every 2 weeks" does through the number branch.
    unreadRepeat_ = rules::Pattern(QStringLiteral("\\bevery\\s+(?:") + day + QStringLiteral("(?:") + joiner + day
                                       + QStringLiteral(")+|(?:other|second|third|fourth|alternate|\\d+(?:st|nd|rd|th)?)\\s+\\p{L}+)"),
                                   true);

    weekdayKeys_ = collectKeys(weekdays_);
    monthKeys_ = collectKeys(months_);
}

LocaleNames::Keys LocaleNames::collectKeys(const QHash<QString, int>& table)
{
    Keys keys;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const QString& name = it.key();
        bool ascii = true;
        for (const QChar c : name)
            ascii = ascii && c.unicode() < 0x80;
        // Names with other characters are not pre-tested: the pattern always runs for them.
        if (ascii)
            keys.words.push_back(name.toStdString());
        else
            keys.always = true;
    }
    // Shortest first, so that a name is met before the longer ones containing it: after "mon" is
    // kept, "monday" is covered and adds no fragment.
    std::sort(keys.words.begin(), keys.words.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& word : keys.words) {
        const bool covered = std::any_of(keys.fragments.begin(), keys.fragments.end(), [&](const std::string& shorter) {
            return word.find(shorter) != std::string::npos;
        });
        if (!covered)
            keys.fragments.push_back(word);
    }
    for (const std::string& fragment : keys.fragments)
        keys.fragmentBits.push_back(rules::QuickScan::bitsOf(fragment));
    return keys;
}

bool LocaleNames::mayName(const rules::QuickScan& scan, const Keys& keys)
{
    if (keys.always || !scan.exact())
        return true;
    bool fragment = false;
    // The bit test rejects cheaply before the substring search; fragmentBits runs parallel to
    // fragments. A hit is not yet a yes: "lemon" contains "mon", so hasWord decides below.
    for (std::size_t i = 0; i < keys.fragments.size() && !fragment; ++i)
        fragment = scan.hasAllOf(keys.fragmentBits[i]) && scan.lower().find(keys.fragments[i]) != std::string_view::npos;
    return fragment
        && std::any_of(keys.words.begin(), keys.words.end(), [&](const std::string& word) { return scan.hasWord(word); });
}

}  // namespace mirn
