/*
 * Works out where in the day a reminder belongs, from its due time or, when it has no due hour,
 * from words such as "lunch" that point to a fixed time band. A title is lower-cased, passed
 * through a cheap three-letter filter and then split into words that are compared with the band
 * keywords. A due hour takes precedence over the band's clock time; the stored semantic, the
 * recurrence and the minute then decide between deadline and target. The tables are function-local
 * statics, so the band pointers handed out stay valid.
 */
#include "reading/TaskAnchor.h"

#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace mirn {

namespace {

// Bands are searched in this order and the first match wins, so "breakfast before bed" gets the
// bed band. The clock values are 21:00, 07:30, 12:30 and 18:30 in minutes. Keywords must be
// lower-case, because they are compared with lowered text.
const std::array<TaskAnchor::KeywordBand, 4>& bands()
{
    static const std::array<TaskAnchor::KeywordBand, 4> table{{
        {{QStringLiteral("bed"), QStringLiteral("sleep"), QStringLiteral("wind-down"), QStringLiteral("wind down"),
          QStringLiteral("winddown")},
         1260, 180, 180, true},
        {{QStringLiteral("wake"), QStringLiteral("wake up"), QStringLiteral("morning"), QStringLiteral("breakfast")},
         450, 180, 180, false},
        {{QStringLiteral("lunch")}, 750, 180, 180, false},
        {{QStringLiteral("dinner")}, 1110, 180, 180, false},
    }};
    return table;
}

// Whether each band keyword is a run of characters (with a space or hyphen) rather than a word.
const std::array<QVarLengthArray<bool, 8>, 4>& keywordIsPhrase()
{
    // Indexed in parallel with bands() and each band's keywords, so both must keep the same order:
    // "wind-down" is flagged, "bed" is not.
    static const std::array<QVarLengthArray<bool, 8>, 4> flags = [] {
        std::array<QVarLengthArray<bool, 8>, 4> result;
        for (std::size_t b = 0; b < bands().size(); ++b) {
            for (const QString& keyword : bands()[b].keywords)
                result[b].append(keyword.contains(QLatin1Char(' ')) || keyword.contains(QLatin1Char('-')));
        }
        return result;
    }();
    return flags;
}

// The first three letters of every band keyword, and the letters they start with. A keyword is found as
// a run of the title's characters (a word is one too), so a title without any of these runs holds none.
struct KeywordHeads {
    std::vector<std::array<char16_t, 3>> heads;
    std::array<bool, 128> starts{};
    // Cleared when a keyword is shorter than three units or starts outside ASCII. The filter
    // cannot represent such a keyword, so it must then let every title through.
    bool usable = true;
};

const KeywordHeads& keywordHeads()
{
    static const KeywordHeads heads = [] {
        KeywordHeads result;
        for (const TaskAnchor::KeywordBand& band : bands()) {
            for (const QString& keyword : band.keywords) {
                if (keyword.size() < 3 || keyword.at(0).unicode() >= 128) {
                    result.usable = false;
                    continue;
                }
                const std::array<char16_t, 3> head{keyword.at(0).unicode(), keyword.at(1).unicode(), keyword.at(2).unicode()};
                // Keywords can share a head: "wind-down", "wind down" and "winddown" all give
                // "win", which is stored once.
                if (std::find(result.heads.begin(), result.heads.end(), head) == result.heads.end())
                    result.heads.push_back(head);
                result.starts[head[0]] = true;
            }
        }
        return result;
    }();
    return heads;
}

// False is definite, true only means the full search is worth doing: "bread" passes because of the
// "bre" in "breakfast", yet matches no band.
bool mayHoldBandKeyword(QStringView title)
{
    const KeywordHeads& known = keywordHeads();
    if (!known.usable)
        return true;
    const char16_t* const text = title.utf16();
    for (qsizetype i = 0; i + 2 < title.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 128 || !known.starts[unit])
            continue;
        for (const std::array<char16_t, 3>& head : known.heads) {
            if (head[0] == unit && head[1] == text[i + 1] && head[2] == text[i + 2])
                return true;
        }
    }
    return false;
}

const TaskAnchor::KeywordBand* bandForLoweredTitle(QStringView title)
{
    if (title.isEmpty() || !mayHoldBandKeyword(title))
        return nullptr;
    // The title's words as views into it; a title has few, so a scan beats building a set.
    QVarLengthArray<QStringView, 16> words;
    qsizetype start = -1;
    for (qsizetype i = 0; i < title.size(); ++i) {
        // Anything but a letter or digit ends a word. "bedroom" stays one word and does not match
        // "bed", while "wind-down" splits in two, which is why phrase keywords are searched in the
        // whole text instead.
        if (title.at(i).isLetterOrNumber()) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            words.append(title.mid(start, i - start));
            start = -1;
        }
    }
    if (start >= 0)
        words.append(title.mid(start));
    const std::u16string_view text(title.utf16(), std::size_t(title.size()));
    for (std::size_t b = 0; b < bands().size(); ++b) {
        const TaskAnchor::KeywordBand& band = bands()[b];
        for (qsizetype k = 0; k < band.keywords.size(); ++k) {
            const QString& keyword = band.keywords[k];
            const bool found = keywordIsPhrase()[b][k]
                ? text.find(std::u16string_view(QStringView(keyword).utf16(), std::size_t(keyword.size()))) != std::u16string_view::npos
                : std::find(words.begin(), words.end(), QStringView(keyword)) != words.end();
            if (found)
                return &band;
        }
    }
    return nullptr;
}

// The matched keyword is tried first, by substring; if it points to no band, the title is searched
// by the stricter word rule.
const TaskAnchor::KeywordBand* bandFor(const platform::ReminderFields& reminder, const std::optional<QString>& matchedKeyword)
{
    if (matchedKeyword) {
        if (const TaskAnchor::KeywordBand* band = TaskAnchor::bandContaining(*matchedKeyword))
            return band;
    }
    // An ASCII title is lowered on the stack, as toLower would lower it.
    const QString& title = reminder.title;
    QVarLengthArray<char16_t, 128> ascii(title.size());
    const char16_t* const source = QStringView(title).utf16();
    for (qsizetype i = 0; i < title.size(); ++i) {
        const char16_t unit = source[i];
        // One non-ASCII unit abandons the buffer, since adding 32 lowers only A to Z.
        if (unit >= 0x80)
            return bandForLoweredTitle(title.toLower());
        ascii[i] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
    }
    return bandForLoweredTitle(QStringView(ascii.constData(), ascii.size()));
}

}  // namespace

const TaskAnchor::KeywordBand* TaskAnchor::bandContaining(const QString& phrase)
{
    if (phrase.isEmpty())
        return nullptr;
    const QString lowered = phrase.toLower();
    for (const KeywordBand& band : bands()) {
        if (std::any_of(band.keywords.begin(), band.keywords.end(),
                        [&](const QString& keyword) { return lowered.contains(keyword); }))
            return &band;
    }
    return nullptr;
}

const TaskAnchor::KeywordBand* TaskAnchor::bandForTitleWords(const QString& lowercasedTitle)
{
    return bandForLoweredTitle(lowercasedTitle);
}

std::optional<TaskAnchor> TaskAnchor::forReminder(const platform::ReminderFields& reminder, bool hasRecurrenceRules,
                                                  const std::optional<QString>& matchedKeyword,
                                                  const std::optional<QString>& storedSemantic)
{
    std::optional<int> hour;
    std::optional<int> minute;
    if (reminder.dueDateComponents) {
        hour = reminder.dueDateComponents->components.hour;
        minute = reminder.dueDateComponents->components.minute;
    }
    // Without a due hour the band supplies the whole anchor, and neither recurrence nor the stored
    // semantic is consulted.
    if (!hour) {
        const KeywordBand* band = bandFor(reminder, matchedKeyword);
        if (!band)
            return std::nullopt;
        return TaskAnchor{band->clockMinutes, band->earlyToleranceMin, band->lateToleranceMin, band->hasHardFloor,
                          TimeContract::doneAround};
    }

    // 64-bit arithmetic: stored components can hold any int.
    const long long raw = static_cast<long long>(*hour) * 60 + minute.value_or(0);
    const int clamped = static_cast<int>(std::clamp<long long>(raw, 0, 1439));
    // The test uses the unclamped value, the result the clamped one. 02:30 is 150 and becomes
    // 1590, late in the previous day; 04:00 is 240 and stays; an hour of 25 gives 1500 and is held
    // at 1439.
    const int clockMinutes = raw < 240 ? clamped + 1440 : clamped;

    const QString semantic = storedSemantic.value_or(QString());
    const TaskAnchor deadline{clockMinutes, 0, 0, false, TimeContract::doneBy};
    if (semantic == QLatin1String("done_by"))
        return deadline;
    const bool targetSemantic = semantic == QLatin1String("done_around") || semantic == QLatin1String("done_at");
    // Without a stored target semantic, a time is a target only when the reminder recurs and its
    // minute is not 59. A daily 08:00 is a target, while a daily 23:59 or a one-off 08:00 is a
    // deadline.
    if (!targetSemantic && (minute == 59 || !hasRecurrenceRules))
        return deadline;

    const KeywordBand* band = bandFor(reminder, matchedKeyword);
    // Here the band contributes only its hard floor; the clock time remains the due time. A target
    // at 18:00 may start from 16:00 and run late to 19:00.
    const bool hardFloor = hasRecurrenceRules || (band && band->hasHardFloor) || semantic == QLatin1String("done_around");
    return TaskAnchor{clockMinutes, 120, 60, hardFloor, TimeContract::doneAround};
}

}  // namespace mirn
