#pragma once

#include "platform/ModelKey.h"
#include "platform/ModelSchema.h"
#include "platform/ModelValue.h"

#include <QHashFunctions>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

namespace mirn::platform {

class ModelContext;
class PersistentModel;

// The store's identity of a record: the store, the entity and the row's key. A model that was
// never inserted has a temporary identifier (no store, a negative key) until it is.
struct PersistentIdentifier {
    QString storeIdentifier;
    QString entityName;
    qint64 primaryKey = 0;

    bool isTemporary() const { return storeIdentifier.isEmpty(); }
    bool operator==(const PersistentIdentifier&) const = default;
};

size_t qHash(const PersistentIdentifier& identifier, size_t seed = 0) noexcept;

namespace detail {

struct ModelObserver {
    quint64 id = 0;
    int property = -1;
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void()> handler;
};

// A record's values, shared between copies until one of them writes: a detached copy made for another
// thread costs a reference, not the record. Writes go through mutableAt (or the appending calls), which
// give the writer a copy of its own while anyone else still holds the values. Only values that are
// there take room: most of a record's optional properties hold nothing.
//
// Every holder carries a stamp that no other holder ever had and that changes with each change of what
// it holds, so that figures worked out from the values can tell whether they still stand.
class ModelValues {
public:
    // Holds nothing yet; the values it is given next mostly replace it whole, so it shares one empty block.
    ModelValues() : data_(empty()), stamp_(nextStamp()) {}
    ModelValues(const ModelValues& other) : data_(other.data_), stamp_(nextStamp()) {}
    ModelValues(ModelValues&& other) noexcept : data_(std::move(other.data_)), stamp_(nextStamp())
    {
        other.stamp_ = nextStamp();
    }
    ModelValues& operator=(const ModelValues& other)
    {
        data_ = other.data_;
        stamp_ = nextStamp();
        return *this;
    }
    ModelValues& operator=(ModelValues&& other) noexcept
    {
        data_ = std::move(other.data_);
        stamp_ = nextStamp();
        other.stamp_ = nextStamp();
        return *this;
    }

    // Values that start as `first` and hold only what they come to change: the rest is read from
    // `first`'s own block, which they share. For the first values of many new records, kept by a class.
    static ModelValues over(const ModelValues& first)
    {
        ModelValues made;
        auto data = std::make_shared<Data>();
        const std::shared_ptr<Data>& from = first.data_;
        data->places = from->places;
        if (from->base) {
            data->present = from->present;
            data->base = from->base;
        } else {
            for (std::uint16_t& slot : data->places) {
                if (slot != 0)
                    slot |= kShared;
            }
            data->base = from;
        }
        made.data_ = std::move(data);
        return made;
    }

    std::size_t size() const { return data_->places.size(); }
    const ModelValue& operator[](std::size_t index) const { return valueAt(data_->places[index]); }
    const ModelValue& at(std::size_t index) const { return valueAt(data_->places.at(index)); }
    // Never 0; see the class comment.
    std::uint64_t stamp() const { return stamp_; }

    ModelValue& mutableAt(std::size_t index)
    {
        Data& data = own();
        std::uint16_t& slot = data.places.at(index);
        if (slot == 0 || (slot & kShared) != 0) {
            // Records are many and small, so room grows by a few values at a time, not by half again:
            // a record being written usually gets several values one after the other.
            if (data.present.size() == data.present.capacity())
                data.present.reserve((data.present.size() + kGrowth) / kGrowth * kGrowth);
            // A shared value becomes this holder's own, as it was, for the caller to change.
            if (slot == 0)
                data.present.emplace_back();
            else
                data.present.push_back(data.base->present[(slot & ~kShared) - 1u]);
            slot = static_cast<std::uint16_t>(data.present.size());
        }
        return data.present[slot - 1u];
    }
    void reserve(std::size_t count) { own().places.reserve(count); }
    void push_back(ModelValue value)
    {
        Data& data = own();
        if (std::holds_alternative<std::monostate>(value)) {
            data.places.push_back(0);
            return;
        }
        data.present.push_back(std::move(value));
        data.places.push_back(static_cast<std::uint16_t>(data.present.size()));
    }
    template <class... Args>
    void emplace_back(Args&&... args)
    {
        push_back(ModelValue(std::forward<Args>(args)...));
    }
    // Gives back the room the appending calls kept in reserve. Values shared with another holder
    // already take exactly their room, and are left as they are.
    void squeeze()
    {
        if (data_.use_count() != 1)
            return;
        std::atomic_thread_fence(std::memory_order_acquire);
        data_->present.shrink_to_fit();
    }
    // Replaces the values by `values`, one per property, taking exactly the room they need.
    void assign(std::vector<ModelValue>&& values)
    {
        Data& data = own();
        data.places.assign(values.size(), 0);
        data.present.clear();
        data.base.reset();
        data.present.reserve(static_cast<std::size_t>(std::count_if(values.begin(), values.end(), [](const ModelValue& value) {
            return !std::holds_alternative<std::monostate>(value);
        })));
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (std::holds_alternative<std::monostate>(values[i]))
                continue;
            data.present.push_back(std::move(values[i]));
            data.places[i] = static_cast<std::uint16_t>(data.present.size());
        }
    }

    bool operator==(const ModelValues& other) const
    {
        if (data_ == other.data_)
            return true;
        if (size() != other.size())
            return false;
        for (std::size_t i = 0; i < size(); ++i) {
            if (!((*this)[i] == other[i]))
                return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kGrowth = 8;
    // Marks a place in the base's values rather than in the holder's own.
    static constexpr std::uint16_t kShared = 0x8000;

    struct Data {
        // By property: 0 holds nothing, else the place in `present` (or with kShared, in the base's
        // `present`) plus one.
        std::vector<std::uint16_t> places;
        std::vector<ModelValue> present;
        // The values these started from (see `over`); never written while anyone reads through it.
        std::shared_ptr<const Data> base;
    };

    const ModelValue& valueAt(std::uint16_t slot) const
    {
        if (slot == 0)
            return absent();
        if ((slot & kShared) != 0)
            return data_->base->present[(slot & ~kShared) - 1u];
        return data_->present[slot - 1u];
    }

    static const ModelValue& absent()
    {
        static const ModelValue none;
        return none;
    }
    static const std::shared_ptr<Data>& empty()
    {
        static const std::shared_ptr<Data> none = std::make_shared<Data>();
        return none;
    }
    static std::uint64_t nextStamp()
    {
        static std::atomic<std::uint64_t> stamps{0};
        return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    Data& own()
    {
        // Whoever asks for the values to write them is about to change them.
        stamp_ = nextStamp();
        // A count of one is this holder alone: no other thread can take a reference from it meanwhile.
        if (data_.use_count() != 1)
            data_ = std::make_shared<Data>(*data_);
        else
            std::atomic_thread_fence(std::memory_order_acquire);
        return *data_;
    }

    std::shared_ptr<Data> data_;
    std::uint64_t stamp_;
};

// The link between a model instance and its row: the values, their saved state and the observers.
// Instances are typed views over one backing; the context keeps one backing per stored row.
struct ModelBacking {
    enum class State {
        detached,  // in no context: new, rolled back, or its context closed
        inserted,  // inserted, not saved yet
        stored,    // has a row in the file
        deleted,   // deleted, not saved yet
        removed,   // deleted and saved
    };

    // What few records have: related models that are in no context yet (they go into the context
    // together with this one), and observers.
    struct Ties {
        std::vector<std::shared_ptr<ModelBacking>> retained;
        std::vector<ModelObserver> observers;
    };

    const EntityDescription* entity = nullptr;
    PersistentIdentifier identifier;
    ModelContext* context = nullptr;
    State state = State::detached;
    bool hasRow = false;  // a row exists in the file
    bool listedAsChanged = false;
    ModelValues values;
    std::optional<ModelValues> savedValues;  // the row's values while there are unsaved changes
    std::weak_ptr<PersistentModel> instance;
    std::unique_ptr<Ties> ties;  // none until a record is tied to something

    Ties& tied()
    {
        if (!ties)
            ties = std::make_unique<Ties>();
        return *ties;
    }
    void notify(int property);
};

qint64 nextTemporaryKey();
quint64 nextObserverId();
// Stores a value and tells the observers of that property, when it differs from the current one.
void writeValue(const std::shared_ptr<ModelBacking>& backing, int index, ModelValue value);
// The live related backings of a relationship (deleted or missing rows are skipped).
std::vector<std::shared_ptr<ModelBacking>> related(const std::shared_ptr<ModelBacking>& backing, int index);
// Sets a relationship and keeps its inverse in step.
void relate(const std::shared_ptr<ModelBacking>& backing, int index,
            const std::vector<std::shared_ptr<ModelBacking>>& destinations);

}  // namespace detail

// Handed to a model class's materialising constructor by the store.
class Materialized {
private:
    friend class ModelContext;
    friend class PersistentModel;
    explicit Materialized(std::shared_ptr<detail::ModelBacking> backing) : backing(std::move(backing)) {}
    std::shared_ptr<detail::ModelBacking> backing;
};

// The base of every model class. A model is a reference object held by std::shared_ptr; it is
// equal to another exactly when both stand for the same record (same persistent identifier), and
// hashes by that identifier. Each class declares typed keys for its properties and a schema entity
// (name, type, declared default, unique, relationships); this base keeps the values.
class PersistentModel : public std::enable_shared_from_this<PersistentModel> {
public:
    using ObserverId = quint64;

    virtual ~PersistentModel() = default;
    PersistentModel(const PersistentModel&) = delete;
    PersistentModel& operator=(const PersistentModel&) = delete;

    const EntityDescription& entity() const { return *backing_->entity; }
    const PersistentIdentifier& persistentModelID() const { return backing_->identifier; }
    ModelContext* modelContext() const { return backing_->context; }
    bool isDeleted() const;
    // Changed, inserted or deleted since the last save.
    bool hasChanges() const;

    // Calls `handler` after every write that changes `property` (and after a rollback that restores
    // it); writes of other properties do not call it. Ends with removeObserver or when `context`
    // (may be null) is destroyed.
    ObserverId observe(int property, QObject* context, std::function<void()> handler);
    template <class M, class T>
    ObserverId observe(Key<M, T> key, QObject* context, std::function<void()> handler)
    {
        return observe(key.index, context, std::move(handler));
    }
    void removeObserver(ObserverId id);

    // A copy of the record's values in no context, so that another thread may read it while the original
    // changes: the two share their values until either writes (see ModelValues). It equals the
    // original; relationships read empty.
    template <class M>
    static std::shared_ptr<M> detachedCopy(const M& model)
    {
        const detail::ModelBacking& source = *static_cast<const PersistentModel&>(model).backing_;
        auto backing = std::make_shared<detail::ModelBacking>();
        backing->entity = source.entity;
        backing->identifier = source.identifier;
        backing->values = source.values;
        auto made = std::make_shared<M>(Materialized(backing));
        backing->instance = made;
        if constexpr (requires { made->keepFigures(); })
            made->keepFigures();
        return made;
    }

    // Gives back the room kept for further writes, once a record that was written field by field is
    // done: from then on it is mostly read.
    void squeezeValues();

    // The stored form of a property's value.
    const ModelValue& storedValue(int index) const { return backing_->values.at(static_cast<std::size_t>(index)); }

    friend bool operator==(const PersistentModel& a, const PersistentModel& b)
    {
        return a.persistentModelID() == b.persistentModelID();
    }

protected:
    // A new instance: every property holds its declared default, or no value.
    explicit PersistentModel(const EntityDescription& entity);
    // A property's first value in a new instance, in its stored form.
    struct InitialValue {
        int index = -1;
        ModelValue value;
    };
    // A new instance whose given properties hold the given values and the others their declared default,
    // or no value: the same record as one made by the constructor above and then written, made at once.
    PersistentModel(const EntityDescription& entity, std::initializer_list<InitialValue> initial);
    // The values of a new instance made by the constructor above, to be kept by a class that makes many
    // instances: a new instance made from them shares them until it writes.
    static detail::ModelValues newValues(const EntityDescription& entity, std::initializer_list<InitialValue> initial);
    // A new instance holding `values` (made by newValues for this entity) and then the given ones. It
    // shares `values` rather than copying them: what it keeps of its own is what differs.
    PersistentModel(const EntityDescription& entity, const detail::ModelValues& values,
                    std::initializer_list<InitialValue> initial);
    // An instance over a stored record.
    explicit PersistentModel(Materialized materialized) : backing_(std::move(materialized.backing)) {}

    // A key's index is its place in the class's own schema, so the read needs no bounds check.
    template <class M, class T>
    T get(Key<M, T> key) const
    {
        return ModelValueTraits<T>::load(backing_->values[static_cast<std::size_t>(key.index)]);
    }
    // The stamp of the values this instance reads (see ModelValues): the same stamp, the same values.
    std::uint64_t valuesStamp() const { return backing_->values.stamp(); }
    template <class M, class T>
    void set(Key<M, T> key, const std::type_identity_t<T>& value)
    {
        detail::writeValue(backing_, key.index, ModelValueTraits<T>::store(value));
    }
    template <class M, class D>
    std::shared_ptr<D> get(ToOneKey<M, D> key) const
    {
        auto found = detail::related(backing_, key.index);
        return found.empty() ? nullptr : instanceFor<D>(found.front());
    }
    template <class M, class D>
    std::vector<std::shared_ptr<D>> get(ToManyKey<M, D> key) const
    {
        std::vector<std::shared_ptr<D>> models;
        for (const auto& backing : detail::related(backing_, key.index))
            models.push_back(instanceFor<D>(backing));
        return models;
    }
    template <class M, class D>
    void set(ToOneKey<M, D> key, const std::shared_ptr<D>& model)
    {
        std::vector<std::shared_ptr<detail::ModelBacking>> destinations;
        if (model)
            destinations.push_back(adopted(model));
        relate(key.index, destinations);
    }
    template <class M, class D>
    void set(ToManyKey<M, D> key, const std::vector<std::shared_ptr<D>>& models)
    {
        std::vector<std::shared_ptr<detail::ModelBacking>> destinations;
        for (const auto& model : models)
            destinations.push_back(adopted(model));
        relate(key.index, destinations);
    }

private:
    friend class ModelContext;

    static std::shared_ptr<detail::ModelBacking> backingOf(const PersistentModel& model) { return model.backing_; }
    // The backing of a model the caller holds, which from now on stands for that backing's record,
    // so that the store hands out this very instance.
    static std::shared_ptr<detail::ModelBacking> adopted(const std::shared_ptr<PersistentModel>& model)
    {
        if (model->backing_->instance.expired())
            model->backing_->instance = model;
        return model->backing_;
    }
    void relate(int index, const std::vector<std::shared_ptr<detail::ModelBacking>>& destinations);
    template <class D>
    static std::shared_ptr<D> instanceFor(const std::shared_ptr<detail::ModelBacking>& backing)
    {
        if (auto existing = backing->instance.lock())
            return std::static_pointer_cast<D>(existing);
        auto made = std::make_shared<D>(Materialized(backing));
        backing->instance = made;
        return made;
    }

    std::shared_ptr<detail::ModelBacking> backing_;
};

inline size_t qHash(const PersistentModel& model, size_t seed = 0) noexcept
{
    return qHash(model.persistentModelID(), seed);
}

}  // namespace mirn::platform

template <>
struct std::hash<mirn::platform::PersistentIdentifier> {
    size_t operator()(const mirn::platform::PersistentIdentifier& identifier) const noexcept
    {
        return mirn::platform::qHash(identifier);
    }
};
