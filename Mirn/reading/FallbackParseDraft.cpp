/*
 * Checks a model's raw answer about a task line and keeps the fields that hold up. Fields are
 * judged one by one, and a bad one stays empty without spoiling the others; the time semantic
 * alone depends on another field, a valid time.
 */
#include "reading/FallbackParseDraft.h"

#include "reading/ListToken.h"
#include "reading/RuleText.h"

namespace mirn {

std::optional<QString> FallbackParseDraft::meaningfulText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    // Placeholders are compared without regard to case, but the returned text keeps its own: "N/A"
    // gives nothing, " Work " gives "Work".
    const QString lower = trimmed.toLower();
    if (trimmed.isEmpty() || lower == u"none" || lower == u"null" || lower == u"nil" || lower == u"n/a" || lower == u"-"
        || lower == u"unknown")
        return std::nullopt;
    return trimmed;
}

std::optional<FallbackParseDraft> FallbackParseDraft::fromModelAnswer(
    std::optional<qint64> dayOffset, const std::optional<QString>& timeText,
    const std::optional<QString>& timeSemanticText, std::optional<qint64> durationMinutes,
    const std::optional<QString>& listName, const std::optional<QString>& consumedPhrase,
    const QStringList& offeredListNames, platform::Date referenceDate, const platform::Calendar& calendar)
{
    FallbackParseDraft draft;

    // Offset 0 is the reference day itself. The range is tested before the cast, so a large 64-bit
    // answer is dropped instead of being cut down to a wrong day.
    if (dayOffset && *dayOffset >= 0 && *dayOffset <= 14)
        draft.dueDay = calendar.addingDays(static_cast<int>(*dayOffset), calendar.startOfDay(referenceDate));

    if (const auto time = meaningfulText(timeText)) {
        const qsizetype colon = time->indexOf(u':');
        // Both sides of the colon need text, so "9:" and ":30" are dropped. "14:30" gives 14 * 60
        // + 30 = 870.
        if (colon > 0 && colon + 1 < time->size()) {
            const auto hour = rules::readWholeNumber(QStringView(*time).first(colon));
            const auto minute = rules::readWholeNumber(QStringView(*time).sliced(colon + 1));
            if (hour && minute && *hour >= 0 && *hour <= 23 && *minute >= 0 && *minute <= 59) {
                draft.minuteOfDay = static_cast<int>(*hour * 60 + *minute);
                if (const auto semantic = meaningfulText(timeSemanticText))
                    draft.timeSemantic = fromRaw<DuePhrasing>(semantic->toLower());
            }
        }
    }

    if (durationMinutes && *durationMinutes >= 5 && *durationMinutes <= 1440)
        draft.durationMinutes = static_cast<int>(*durationMinutes);

    // Names are compared in normalized form, but the offered spelling is stored. If two offered
    // names normalize alike, the first wins; a name that fits none is dropped.
    if (const auto name = meaningfulText(listName)) {
        const QString key = ListToken::normalizedName(*name);
        for (const QString& offered : offeredListNames) {
            if (ListToken::normalizedName(offered) == key) {
                draft.listName = offered;
                break;
            }
        }
    }

    draft.consumedPhrase = meaningfulText(consumedPhrase);

    // The consumed phrase and the time semantic are left out of this test, as neither says
    // anything without one of these four.
    if (!draft.dueDay && !draft.minuteOfDay && !draft.durationMinutes && !draft.listName)
        return std::nullopt;
    return draft;
}

}  // namespace mirn
