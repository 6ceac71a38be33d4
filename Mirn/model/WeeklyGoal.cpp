/*
 * Describes how a weekly goal is stored, fills in a new one and words its label. The constructor
 * hands the shared description to the persistent base first, then writes its values through the
 * setters; label reads the links back and queries the store only when the goal is tied to a list.
 */
#include "model/WeeklyGoal.h"

#include "model/UserList.h"
#include "platform/Logger.h"
#include "platform/ModelContext.h"
#include "platform/StoreError.h"

#include <QUuid>

namespace mirn {

const platform::EntityDescription& WeeklyGoal::entityDescription()
{
    // Built once, on first use, and shared by all goals. The attributes follow the numbers in
    // Keys, from id at 0 to isActive at 10.
    static const platform::EntityDescription entity =
        platform::EntityBuilder<WeeklyGoal>(QStringLiteral("WeeklyGoal"))
            .attribute(Keys::id, "id").unique()
            .attribute(Keys::weekStartDate, "weekStartDate")
            .attribute(Keys::title, "title")
            .attribute(Keys::targetValue, "targetValue")
            .attribute(Keys::currentValue, "currentValue")
            .attribute(Keys::goalTypeRaw, "goalTypeRaw")
            .attribute(Keys::linkedListId, "linkedListId")
            .attribute(Keys::linkedCategoryRaw, "linkedCategoryRaw")
            .attribute(Keys::linkedPracticeId, "linkedPracticeId")
            .attribute(Keys::createdDate, "createdDate")
            .attribute(Keys::isActive, "isActive")
            .build();
    return entity;
}

WeeklyGoal::WeeklyGoal(const QString& title, const QString& goalTypeRaw, double targetValue,
                       platform::Date weekStartDate, const std::optional<QString>& linkedListId,
                       const std::optional<QString>& linkedCategoryRaw, platform::Date now)
    : PersistentModel(entityDescription())
{
    // QUuid writes its hex digits in lower case, hence the conversion.
    setId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    setWeekStartDate(weekStartDate);
    setTitle(title);
    setTargetValue(targetValue);
    setCurrentValue(0.0);
    setGoalTypeRaw(goalTypeRaw);
    setLinkedListId(linkedListId);
    setLinkedCategoryRaw(linkedCategoryRaw);
    setCreatedDate(now);
    setIsActive(true);
}

platform::Date WeeklyGoal::weekStart(platform::Date moment, const platform::Calendar& calendar)
{
    return calendar.startOfWeek(moment);
}

QString WeeklyGoal::label(platform::ModelContext* context) const
{
    static const QString practice = QStringLiteral("Practice");
    // A list link takes precedence over a category, as in measuredValue. Once it is set, a failed
    // lookup ends in "Practice" and the category is not tried.
    if (const auto listId = linkedListId()) {
        if (!context)
            return practice;
        try {
            const auto lists = context->fetch<UserList>({UserList::Keys::id == *listId});
            return lists.empty() ? practice : lists.front()->name();
        } catch (const platform::StoreError& error) {
            platform::Logger(QStringLiteral("Practices")).error("goal label: list fetch failed: %{public}s",
                                                                error.description());
            return practice;
        }
    }
    if (const auto category = linkedCategoryRaw()) {
        QString spaced = *category;
        spaced.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
        // Dropping empty parts guarantees that each word has a first character to capitalize, so
        // "deep__focus" still gives "Deep Focus". The other letters keep their case, and a
        // category made only of separators gives an empty label.
        QStringList words = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString& word : words)
            word[0] = word[0].toUpper();
        return words.join(QLatin1Char(' '));
    }
    return isHoursGoal() ? QStringLiteral("Focused time") : practice;
}

}  // namespace mirn
