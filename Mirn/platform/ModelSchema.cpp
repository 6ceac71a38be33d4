/*
 * Describes model entities and checks that a set of them forms a consistent versioned schema. An
 * entity indexes its unique and relationship properties once, on construction, and both the
 * inverse lookup and the schema's check walk that relationship list. The schema keeps plain
 * pointers to its entities, so they have to outlive it.
 */
#include "platform/ModelSchema.h"

#include <QRegularExpression>
#include <QSet>

namespace mirn::platform {

EntityDescription::EntityDescription(QString name, std::vector<PropertyDescription> properties)
    : name_(std::move(name)), properties_(std::move(properties))
{
    // The lists hold property.index, which property(int) later uses as a position, so each index
    // must equal its place in the vector; EntityBuilder::add enforces this.
    for (const PropertyDescription& property : properties_) {
        if (property.isUnique)
            unique_.push_back(property.index);
        if (property.isRelationship())
            relationships_.push_back(property.index);
    }
}

const PropertyDescription* EntityDescription::property(const QString& name) const
{
    for (const PropertyDescription& property : properties_) {
        if (property.name == name)
            return &property;
    }
    return nullptr;
}

int EntityDescription::inverseIndex(int index) const
{
    const PropertyDescription& forward = property(index);
    if (!forward.isRelationship() || !forward.destination)
        return -1;
    const EntityDescription& destination = forward.destination();
    // A name declared on this side decides alone: if the destination has no such relationship, the
    // result is -1 and no search follows.
    if (!forward.inverseName.isEmpty()) {
        const PropertyDescription* inverse = destination.property(forward.inverseName);
        return inverse && inverse->isRelationship() ? inverse->index : -1;
    }
    for (int candidate : destination.relationships()) {
        const PropertyDescription& other = destination.property(candidate);
        // Entities are compared by address, so destination() has to return this very object, not
        // an equal copy.
        if (other.inverseName == forward.name && other.destination && &other.destination() == this)
            return candidate;
    }
    return -1;
}

std::optional<SchemaVersion> SchemaVersion::parse(const QString& text)
{
    // Six digits at most keep each part within int; "7.0.0" gives {7, 0, 0}, while "7.0" gives
    // none.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,6})\\.(\\d{1,6})\\.(\\d{1,6})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return SchemaVersion{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
}

QString SchemaVersion::text() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

ModelSchema::ModelSchema(const QString& versionIdentifier, std::vector<const EntityDescription*> entities)
    : entities_(std::move(entities))
{
    const auto version = SchemaVersion::parse(versionIdentifier);
    if (!version)
        throw std::invalid_argument("schema version must be major.minor.patch");
    version_ = *version;
    QSet<QString> names;
    for (const EntityDescription* entity : entities_) {
        if (names.contains(entity->name()))
            throw std::invalid_argument("an entity appears twice in the schema");
        names.insert(entity->name());
    }
    for (const EntityDescription* entity : entities_) {
        for (int index : entity->relationships()) {
            const PropertyDescription& relationship = entity->property(index);
            // The loop variable hides the member function, hence this->. The lookup goes by name,
            // and each relationship must have its destination set.
            if (!this->entity(relationship.destination().name()))
                throw std::invalid_argument("a relationship leads outside the schema");
        }
    }
}

const EntityDescription* ModelSchema::entity(const QString& name) const
{
    for (const EntityDescription* entity : entities_) {
        if (entity->name() == name)
            return entity;
    }
    return nullptr;
}

}  // namespace mirn::platform
