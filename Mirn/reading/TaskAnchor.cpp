#include "reading/TaskAnchor.h"

#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace mirn {

namespace {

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

const TaskAnchor::KeywordBand* bandFor(const platform::ReminderFields& reminder, const std::optional<QString>& matchedKeyword)
{
    if (matchedKeyword) {
        if (const TaskAnchor::KeywordBand* band = TaskAnchor::bandContaining(*matchedKeyword))
            return band;
    }
    return TaskAnchor::bandForTitleWords(reminder.title.toLower());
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
    if (lowercasedTitle.isEmpty())
        return nullptr;
    // The title's words as views into it; a title has few, so a scan beats building a set.
    QVarLengthArray<QStringView, 16> words;
    const QStringView title(lowercasedTitle);
    qsizetype start = -1;
    for (qsizetype i = 0; i < title.size(); ++i) {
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
    for (const KeywordBand& band : bands()) {
        for (const QString& keyword : band.keywords) {
            const bool isPhrase = keyword.contains(QLatin1Char(' ')) || keyword.contains(QLatin1Char('-'));
            const bool found = isPhrase ? title.contains(keyword)
                                        : std::find(words.begin(), words.end(), QStringView(keyword)) != words.end();
            if (found)
                return &band;
        }
    }
    return nullptr;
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
    const int clockMinutes = raw < 240 ? clamped + 1440 : clamped;

    const QString semantic = storedSemantic.value_or(QString());
    const TaskAnchor deadline{clockMinutes, 0, 0, false, TimeContract::doneBy};
    if (semantic == QLatin1String("done_by"))
        return deadline;
    const bool targetSemantic = semantic == QLatin1String("done_around") || semantic == QLatin1String("done_at");
    if (!targetSemantic && (minute == 59 || !hasRecurrenceRules))
        return deadline;

    const KeywordBand* band = bandFor(reminder, matchedKeyword);
    const bool hardFloor = hasRecurrenceRules || (band && band->hasHardFloor) || semantic == QLatin1String("done_around");
    return TaskAnchor{clockMinutes, 120, 60, hardFloor, TimeContract::doneAround};
}

}  // namespace mirn
