#pragma once

#include "platform/ModelKey.h"
#include "platform/ModelValue.h"

#include <QString>
#include <compare>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace mirn::platform {

class EntityDescription;

enum class DeleteRule { nullify, cascade };

// One persisted property of a model class, in declaration order.
struct PropertyDescription {
    QString name;
    int index = 0;
    AttributeType type = AttributeType::text;
    bool isOptional = false;
    bool isUnique = false;
    // The name the attribute was stored under before; a store that still has it is read through it.
    QString originalName;
    // The declared schema default, kept apart from the values a class's initializer gives; none
    // when empty. A function, since some defaults (a new UUID, the current moment) are made anew.
    std::function<ModelValue()> defaultValue;
    bool isDefaultMadeAnew = false;
    // Relationships only.
    const EntityDescription& (*destination)() = nullptr;
    DeleteRule deleteRule = DeleteRule::nullify;
    QString inverseName;  // as declared on this side; empty when none

    bool isRelationship() const { return platform::isRelationship(type); }
    bool hasDefaultValue() const { return static_cast<bool>(defaultValue); }
};

// The entity of one model class: its name and its persisted properties in declaration order.
class EntityDescription {
public:
    EntityDescription(QString name, std::vector<PropertyDescription> properties);

    const QString& name() const { return name_; }
    const std::vector<PropertyDescription>& properties() const { return properties_; }
    const PropertyDescription& property(int index) const { return properties_.at(static_cast<std::size_t>(index)); }
    const PropertyDescription* property(const QString& name) const;
    const std::vector<int>& uniqueProperties() const { return unique_; }
    const std::vector<int>& relationships() const { return relationships_; }
    // The relationship of the destination that is the inverse of relationship `index`: the one this
    // side names, or the one that names this side; -1 when none.
    int inverseIndex(int index) const;

private:
    QString name_;
    std::vector<PropertyDescription> properties_;
    std::vector<int> unique_;
    std::vector<int> relationships_;
};

// Declares the entity of model class M, one property after another in declaration order; each
// modifier applies to the property added last.
template <class M>
class EntityBuilder {
public:
    explicit EntityBuilder(QString name) : name_(std::move(name)) {}

    template <class T>
    EntityBuilder& attribute(Key<M, T> key, const char* name)
    {
        PropertyDescription& property = add(key.index, name);
        property.type = ModelValueTraits<T>::type;
        property.isOptional = ModelValueTraits<T>::isOptional;
        return *this;
    }
    template <class D>
    EntityBuilder& toOne(ToOneKey<M, D> key, const char* name, DeleteRule rule, const char* inverse = nullptr)
    {
        PropertyDescription& property = add(key.index, name);
        property.type = AttributeType::toOne;
        property.isOptional = true;
        property.destination = &D::entityDescription;
        property.deleteRule = rule;
        property.inverseName = inverse ? QString::fromLatin1(inverse) : QString();
        return *this;
    }
    template <class D>
    EntityBuilder& toMany(ToManyKey<M, D> key, const char* name, DeleteRule rule, const char* inverse = nullptr)
    {
        PropertyDescription& property = add(key.index, name);
        property.type = AttributeType::toMany;
        property.destination = &D::entityDescription;
        property.deleteRule = rule;
        property.inverseName = inverse ? QString::fromLatin1(inverse) : QString();
        return *this;
    }

    EntityBuilder& unique()
    {
        properties_.back().isUnique = true;
        return *this;
    }
    EntityBuilder& originalName(const char* name)
    {
        properties_.back().originalName = QString::fromLatin1(name);
        return *this;
    }
    // A fixed default, given in the type it is declared with (an integer 0 stays an integer).
    template <class T>
    EntityBuilder& defaultValue(const T& value)
    {
        return defaultStoredValue(ModelValueTraits<T>::store(value));
    }
    EntityBuilder& defaultValue(const char* text) { return defaultStoredValue(QString::fromUtf8(text)); }
    EntityBuilder& defaultStoredValue(ModelValue value)
    {
        properties_.back().defaultValue = [value] { return value; };
        properties_.back().isDefaultMadeAnew = false;
        return *this;
    }
    // A default made anew each time it is asked for.
    EntityBuilder& defaultValueMadeBy(std::function<ModelValue()> make)
    {
        properties_.back().defaultValue = std::move(make);
        properties_.back().isDefaultMadeAnew = true;
        return *this;
    }

    EntityDescription build() { return EntityDescription(name_, std::move(properties_)); }

private:
    PropertyDescription& add(int index, const char* name)
    {
        if (index != static_cast<int>(properties_.size()))
            throw std::logic_error("model properties must be declared in the order of their keys");
        PropertyDescription property;
        property.name = QString::fromLatin1(name);
        property.index = index;
        properties_.push_back(std::move(property));
        return properties_.back();
    }

    QString name_;
    std::vector<PropertyDescription> properties_;
};

struct SchemaVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    static std::optional<SchemaVersion> parse(const QString& text);  // "7.0.0"
    QString text() const;
    auto operator<=>(const SchemaVersion&) const = default;
};

// A versioned schema: its version identifier and its model classes in their fixed order.
class ModelSchema {
public:
    // Throws std::invalid_argument for a version that is not "major.minor.patch", a repeated
    // entity name, or a relationship to an entity outside the schema.
    ModelSchema(const QString& versionIdentifier, std::vector<const EntityDescription*> entities);

    QString versionIdentifier() const { return version_.text(); }
    const SchemaVersion& version() const { return version_; }
    const std::vector<const EntityDescription*>& entities() const { return entities_; }
    const EntityDescription* entity(const QString& name) const;

private:
    SchemaVersion version_;
    std::vector<const EntityDescription*> entities_;
};

}  // namespace mirn::platform
