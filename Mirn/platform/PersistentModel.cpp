/*
 * Stores the property values of models and keeps the two sides of their relationships in step. A
 * model instance is a thin front on a shared backing, and both set and relate end in writeValue,
 * which keeps the row's earlier values, tells the context and then calls the observers.
 * Relationships are held as primary keys; related turns them back into backings. relate first
 * brings the models into one context, then writes this side, and mends the other side through
 * writeValue rather than itself, so it does not recurse.
 */
#include "platform/PersistentModel.h"

#include "platform/Logger.h"
#include "platform/ModelContainer.h"
#include "platform/ModelContext.h"

#include <algorithm>
#include <atomic>

namespace mirn::platform {

// Covers the same three fields as the defaulted operator==, so equal identifiers hash alike; a
// field added to the struct has to be added here too.
size_t qHash(const PersistentIdentifier& identifier, size_t seed) noexcept
{
    return qHashMulti(seed, identifier.storeIdentifier, identifier.entityName, identifier.primaryKey);
}

namespace detail {

namespace {

std::atomic<qint64> temporaryKeys{0};
std::atomic<quint64> observerIds{0};

bool isLive(const ModelBacking& backing)
{
    return backing.state != ModelBacking::State::deleted && backing.state != ModelBacking::State::removed;
}

// A to-one value is a single key and a to-many value a list; anything else, such as an unset
// relationship, gives no keys.
std::vector<qint64> keysOf(const ModelValue& value)
{
    if (const auto* key = std::get_if<qint64>(&value))
        return {*key};
    if (const auto* keys = std::get_if<std::vector<qint64>>(&value))
        return *keys;
    return {};
}

// Takes `key` out of a relationship value, or adds it.
ModelValue without(const ModelValue& value, qint64 key)
{
    // A to-one value that holds the key becomes empty, and one that holds another key is left as
    // it was.
    if (const auto* single = std::get_if<qint64>(&value))
        return *single == key ? ModelValue() : value;
    std::vector<qint64> keys = keysOf(value);
    std::erase(keys, key);
    return keys;
}

// The result is a list even when the value was empty, so this suits to-many properties only. A key
// already there is not added twice: adding 7 to [4, 7] gives an equal value, which writeValue then
// ignores.
ModelValue with(const ModelValue& value, qint64 key)
{
    std::vector<qint64> keys = keysOf(value);
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
        keys.push_back(key);
    return keys;
}

// The reference is a strong one, so a related model without a context stays alive and related can
// find it here.
void retain(ModelBacking& holder, const std::shared_ptr<ModelBacking>& other)
{
    std::vector<std::shared_ptr<ModelBacking>>& retained = holder.tied().retained;
    if (std::find(retained.begin(), retained.end(), other) == retained.end())
        retained.push_back(other);
}

}  // namespace

qint64 nextTemporaryKey()
{
    // Counts down from -1, so new records made on different threads get distinct keys.
    return -(++temporaryKeys);
}

quint64 nextObserverId()
{
    return ++observerIds;
}

void ModelBacking::notify(int property)
{
    if (!ties || ties->observers.empty())
        return;
    std::vector<ModelObserver>& observers = ties->observers;
    // A null pointer alone could also mean that no context was given; hasContext tells that case
    // from a context that has been destroyed.
    std::erase_if(observers, [](const ModelObserver& observer) { return observer.hasContext && !observer.context; });
    // Handlers are copied out before the first one runs, because a handler may add or remove
    // observers and so change the vector. An observer removed by an earlier handler is still
    // called in this round.
    std::vector<std::function<void()>> handlers;
    for (const ModelObserver& observer : observers) {
        if (observer.property == property)
            handlers.push_back(observer.handler);
    }
    for (const auto& handler : handlers)
        handler();
}

void writeValue(const std::shared_ptr<ModelBacking>& backing, int index, ModelValue value)
{
    // Writing an equal value ends here: no saved state, no report to the context, no observer
    // call.
    if (backing->values.at(static_cast<std::size_t>(index)) == value)
        return;
    // Only the first change since the values were last in step with the row takes the copy. If a
    // property goes from 1 to 2 to 3, savedValues still holds 1.
    if (backing->hasRow && !backing->savedValues
        && (backing->state == ModelBacking::State::stored || backing->state == ModelBacking::State::deleted))
        backing->savedValues = backing->values;
    // Taken after the saved values share the old ones, so that the write copies them first.
    backing->values.mutableAt(static_cast<std::size_t>(index)) = std::move(value);
    if (backing->context && backing->state == ModelBacking::State::stored)
        backing->context->noteChanged(backing);
    // Comes last, so that handlers read the new value.
    backing->notify(index);
}

std::vector<std::shared_ptr<ModelBacking>> related(const std::shared_ptr<ModelBacking>& backing, int index)
{
    const PropertyDescription& property = backing->entity->property(index);
    const EntityDescription& destination = property.destination();
    std::vector<std::shared_ptr<ModelBacking>> found;
    for (qint64 key : keysOf(backing->values.at(static_cast<std::size_t>(index)))) {
        std::shared_ptr<ModelBacking> match;
        if (backing->ties) {
            for (const auto& candidate : backing->ties->retained) {
                // Keys are told apart only within an entity, so both are compared; entities are
                // compared by address.
                if (candidate->entity == &destination && candidate->identifier.primaryKey == key)
                    match = candidate;
            }
        }
        if (!match && backing->context && !backing->context->container().isClosed()) {
            try {
                // A failed read is logged and costs only this key; the remaining ones are still
                // looked up.
                match = backing->context->backingFor(destination, key);
            } catch (const StoreError& error) {
                Logger(QStringLiteral("Store")).error("related: cannot read %{public}s %{public}ld: %{public}s",
                                                      destination.name(), key, error.description());
            }
        }
        if (match && isLive(*match))
            found.push_back(match);
    }
    return found;
}

void relate(const std::shared_ptr<ModelBacking>& backing, int index,
            const std::vector<std::shared_ptr<ModelBacking>>& requested)
{
    const EntityDescription& entity = *backing->entity;
    const PropertyDescription& property = entity.property(index);

    std::vector<std::shared_ptr<ModelBacking>> destinations;
    for (const auto& destination : requested) {
        // Thrown before anything is inserted or written, so both sides stay as they were.
        if (destination->entity != &property.destination())
            throw std::invalid_argument("a relationship was given a model of another class");
        if (std::find(destinations.begin(), destinations.end(), destination) == destinations.end())
            destinations.push_back(destination);
    }
    if (property.type == AttributeType::toOne && destinations.size() > 1)
        destinations.resize(1);

    // Relating a model to one in a context brings it into that context.
    ModelContext* context = backing->context;
    // The first context found, this model's own if it has one, has to be the context of all the
    // others. A clash throws before any model is inserted.
    for (const auto& destination : destinations) {
        if (!destination->context)
            continue;
        if (context && destination->context != context)
            throw StoreError(QStringLiteral("related models belong to different contexts"));
        context = destination->context;
    }
    if (context) {
        // Inserting precedes the reading of primary keys below, since a model has only a temporary
        // identifier until it is inserted.
        if (!backing->context)
            context->insertBacking(backing);
        for (const auto& destination : destinations) {
            if (!destination->context)
                context->insertBacking(destination);
        }
    } else {
        for (const auto& destination : destinations) {
            retain(*backing, destination);
            retain(*destination, backing);
        }
    }

    // Read before the write below, which replaces the keys these are found by.
    const auto previous = related(backing, index);
    ModelValue value;
    if (property.type == AttributeType::toOne) {
        if (!destinations.empty())
            value = destinations.front()->identifier.primaryKey;
    } else {
        std::vector<qint64> keys;
        for (const auto& destination : destinations)
            keys.push_back(destination->identifier.primaryKey);
        value = std::move(keys);
    }
    writeValue(backing, index, std::move(value));

    const int inverse = entity.inverseIndex(index);
    // Without an inverse the relationship is one-way, and no other record needs a change.
    if (inverse < 0)
        return;
    const qint64 key = backing->identifier.primaryKey;
    // With old keys [5, 6] and new keys [6, 7], record 5 loses this key here, 6 is left alone, and
    // 7 gains it in the loop below.
    for (const auto& old : previous) {
        if (std::find(destinations.begin(), destinations.end(), old) == destinations.end())
            writeValue(old, inverse, without(old->values.at(static_cast<std::size_t>(inverse)), key));
    }
    const bool inverseIsToOne = property.destination().property(inverse).type == AttributeType::toOne;
    for (const auto& destination : destinations) {
        if (std::find(previous.begin(), previous.end(), destination) != previous.end())
            continue;
        // If record 7 belongs to 2, whose list is [7, 8], and is now given to 1, the list of 2
        // becomes [8] before 7 is pointed at 1. The former owner is found through the inverse, so
        // it must be looked up before that is overwritten.
        if (inverseIsToOne) {
            // The destination leaves the record it belonged to before.
            for (const auto& formerOwner : related(destination, inverse)) {
                if (formerOwner != backing)
                    writeValue(formerOwner, index, without(formerOwner->values.at(static_cast<std::size_t>(index)),
                                                           destination->identifier.primaryKey));
            }
            writeValue(destination, inverse, key);
        } else {
            writeValue(destination, inverse, with(destination->values.at(static_cast<std::size_t>(inverse)), key));
        }
    }
}

}  // namespace detail

PersistentModel::PersistentModel(const EntityDescription& entity) : PersistentModel(entity, {})
{
}

PersistentModel::PersistentModel(const EntityDescription& entity, std::initializer_list<InitialValue> initial)
    : backing_(std::make_shared<detail::ModelBacking>())
{
    backing_->entity = &entity;
    // The empty store identifier is what marks the identifier as temporary.
    backing_->identifier = PersistentIdentifier{QString(), entity.name(), detail::nextTemporaryKey()};
    backing_->values = newValues(entity, initial);
}

detail::ModelValues PersistentModel::newValues(const EntityDescription& entity, std::initializer_list<InitialValue> initial)
{
    const auto& properties = entity.properties();
    std::vector<ModelValue> values;
    values.reserve(properties.size());
    for (const PropertyDescription& property : properties) {
        // The declared default is coerced to the property's type, so that it is held in the same
        // form as a written value.
        values.push_back(property.hasDefaultValue() ? coerce(property.defaultValue(), property.type)
                                                    : emptyValue(property.type, property.isOptional));
    }
    // Given values replace defaults as they are, without coercion, so they must already be in
    // stored form. An index left at -1 becomes a huge size_t, and at() throws.
    for (const InitialValue& value : initial)
        values.at(static_cast<std::size_t>(value.index)) = value.value;
    detail::ModelValues made;
    made.assign(std::move(values));
    return made;
}

PersistentModel::PersistentModel(const EntityDescription& entity, const detail::ModelValues& values,
                                 std::initializer_list<InitialValue> initial)
    : backing_(std::make_shared<detail::ModelBacking>())
{
    backing_->entity = &entity;
    backing_->identifier = PersistentIdentifier{QString(), entity.name(), detail::nextTemporaryKey()};
    // The kept values stay in their own block: this instance holds only what it writes.
    backing_->values = detail::ModelValues::over(values);
    // Nobody observes a new instance and it is in no context: storing the value is all a write does.
    for (const InitialValue& value : initial) {
        const auto index = static_cast<std::size_t>(value.index);
        // Asking for mutableAt would already make the value this instance's own, so one equal to
        // the shared value is skipped and stays shared.
        if (!(backing_->values.at(index) == value.value))
            backing_->values.mutableAt(index) = value.value;
    }
}

void PersistentModel::relate(int index, const std::vector<std::shared_ptr<detail::ModelBacking>>& destinations)
{
    // This instance is held by a shared_ptr whenever it is related to something.
    if (backing_->instance.expired())
        backing_->instance = weak_from_this();
    detail::relate(backing_, index, destinations);
}

void PersistentModel::squeezeValues()
{
    backing_->values.squeeze();
}

bool PersistentModel::isDeleted() const
{
    // True from the deletion on, both before and after it is saved.
    return backing_->state == detail::ModelBacking::State::deleted
        || backing_->state == detail::ModelBacking::State::removed;
}

bool PersistentModel::hasChanges() const
{
    using State = detail::ModelBacking::State;
    // A value changed and then written back still counts as a change, since writeValue does not
    // drop the saved values.
    return backing_->state == State::inserted || backing_->state == State::deleted || backing_->savedValues.has_value();
}

PersistentModel::ObserverId PersistentModel::observe(int property, QObject* context, std::function<void()> handler)
{
    detail::ModelObserver observer;
    observer.id = detail::nextObserverId();
    observer.property = property;
    observer.context = context;
    observer.hasContext = context != nullptr;
    observer.handler = std::move(handler);
    // The first observer creates the ties, which most records do without.
    std::vector<detail::ModelObserver>& observers = backing_->tied().observers;
    observers.push_back(std::move(observer));
    return observers.back().id;
}

void PersistentModel::removeObserver(ObserverId id)
{
    // No ties means no observers; an unknown id matches nothing. Ids come from one process-wide
    // counter, so an id from another record cannot remove an observer here.
    if (!backing_->ties)
        return;
    std::erase_if(backing_->ties->observers, [id](const detail::ModelObserver& observer) { return observer.id == id; });
}

}  // namespace mirn::platform
