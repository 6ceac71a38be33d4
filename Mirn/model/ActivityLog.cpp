/*
 * Registers the entity's attributes under their stored names and constructs new records on that
 * schema. The constructor first hands the schema to the base class and then fills seven attributes
 * through the setters. The other two, id and timestamp, are left to the default makers registered
 * with the schema.
 */
#include "model/ActivityLog.h"

namespace mirn {

const platform::EntityDescription& ActivityLog::entityDescription()
{
    // Built on the first call and shared by later ones; C++ guarantees that concurrent first calls
    // initialize it once.
    static const platform::EntityDescription entity =
        platform::EntityBuilder<ActivityLog>(QStringLiteral("ActivityLog"))
            .attribute(Keys::id, "id").defaultValueMadeBy([] { return platform::ModelValueTraits<QUuid>::store(QUuid::createUuid()); })
            .attribute(Keys::timestamp, "timestamp").defaultValueMadeBy([] { return platform::ModelValueTraits<platform::Date>::store(platform::Date::now()); })
            .attribute(Keys::appName, "appName")
            .attribute(Keys::windowTitle, "windowTitle")
            .attribute(Keys::rawTitle, "rawTitle")
            .attribute(Keys::displayTitle, "displayTitle")
            .attribute(Keys::url, "url")
            .attribute(Keys::category, "category")
            .attribute(Keys::duration, "duration")
            .build();
    return entity;
}

ActivityLog::ActivityLog(const QString& appName, ActivityCategory category, double duration,
                         std::optional<QString> windowTitle, std::optional<QString> rawTitle,
                         std::optional<QString> displayTitle, std::optional<QString> url)
    : PersistentModel(entityDescription())
{
    setAppName(appName);
    setCategory(category);
    setDuration(duration);
    setWindowTitle(windowTitle);
    setRawTitle(rawTitle);
    setDisplayTitle(displayTitle);
    setUrl(url);
}

}  // namespace mirn
