/*
 * Describes the "UserList" entity, with a unique `id` and defaults for the attributes that the
 * constructor does not take.
 */
#include "model/UserList.h"

namespace mirn {

const platform::EntityDescription& UserList::entityDescription()
{
    static const platform::EntityDescription entity =
        platform::EntityBuilder<UserList>(QStringLiteral("UserList"))
            .attribute(Keys::id, "id").unique()
            .attribute(Keys::name, "name")
            .attribute(Keys::colorHex, "colorHex")
            .attribute(Keys::sortOrder, "sortOrder").defaultValue(qint64{0})
            .attribute(Keys::isInbox, "isInbox").defaultValue(false)
            .attribute(Keys::isArchived, "isArchived").defaultValue(false)
            .attribute(Keys::createdDate, "createdDate").defaultValue(platform::Date::distantPast())
            .build();
    return entity;
}

// Sets three attributes only; sort order, the two flags and the creation date are left to the
// defaults declared in the entity description.
UserList::UserList(const QString& id, const QString& name, const QString& colorHex) : PersistentModel(entityDescription())
{
    setId(id);
    setName(name);
    setColorHex(colorHex);
}

}  // namespace mirn
