/*
 * Gives typed access to a persisted list record. Values live in the base class and are reached
 * through the numbered keys in `Keys`; the accessors add no checks or caching of their own.
 */
#pragma once

#include "platform/Date.h"
#include "platform/PersistentModel.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// A task-list record (entity "UserList"); the program never writes one, it only reads the `name` of
// a list a weekly goal links to. `id` is unique.
class UserList final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    UserList(const QString& id, const QString& name, const QString& colorHex);
    // Wraps an already materialized record and sets nothing, so the values it carries are not
    // overwritten.
    explicit UserList(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    // Slots 0 to 6 follow the attribute order in `entityDescription`. A new attribute needs a key
    // here and an entry there, with the same value type.
    struct Keys {
        static constexpr platform::Key<UserList, QString> id{0};
        static constexpr platform::Key<UserList, QString> name{1};
        static constexpr platform::Key<UserList, QString> colorHex{2};
        // Typed `qint64`, which is why the entity description spells its default as `qint64{0}`.
        static constexpr platform::Key<UserList, qint64> sortOrder{3};
        static constexpr platform::Key<UserList, bool> isInbox{4};
        static constexpr platform::Key<UserList, bool> isArchived{5};
        static constexpr platform::Key<UserList, platform::Date> createdDate{6};
    };

    QString id() const { return get(Keys::id); }
    void setId(const QString& value) { set(Keys::id, value); }
    QString name() const { return get(Keys::name); }
    void setName(const QString& value) { set(Keys::name, value); }
    QString colorHex() const { return get(Keys::colorHex); }
    void setColorHex(const QString& value) { set(Keys::colorHex, value); }
    qint64 sortOrder() const { return get(Keys::sortOrder); }
    void setSortOrder(qint64 value) { set(Keys::sortOrder, value); }
    bool isInbox() const { return get(Keys::isInbox); }
    void setIsInbox(bool value) { set(Keys::isInbox, value); }
    bool isArchived() const { return get(Keys::isArchived); }
    void setIsArchived(bool value) { set(Keys::isArchived, value); }
    platform::Date createdDate() const { return get(Keys::createdDate); }
    void setCreatedDate(platform::Date value) { set(Keys::createdDate, value); }
};

}  // namespace mirn
