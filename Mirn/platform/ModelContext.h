#pragma once

#include "platform/ModelKey.h"
#include "platform/ModelSchema.h"
#include "platform/PersistentModel.h"

#include <QByteArray>
#include <QMap>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mirn::platform {

class ModelContainer;
class SqliteStatement;
struct StoredEntity;

// The main-thread context of a model container: fetch, insert, delete, save and rollback. Changes
// reach the file only when the context is saved. Fetches see unsaved inserts, changes and deletes.
// The context keeps one backing per stored row, so a record fetched twice is the same instance.
// Every operation throws StoreError once the container is closed.
class ModelContext {
public:
    ~ModelContext();
    ModelContext(const ModelContext&) = delete;
    ModelContext& operator=(const ModelContext&) = delete;

    ModelContainer& container() const { return container_; }

    // The records of class T that match the descriptor. Throws StoreError when the store fails.
    template <class T>
    std::vector<std::shared_ptr<T>> fetch(const FetchDescriptor<T>& descriptor = {})
    {
        std::vector<std::pair<int, bool>> sort;
        for (const auto& entry : descriptor.sortBy)
            sort.emplace_back(entry.property, entry.order == SortOrder::forward);
        const auto backings = fetchBackings(T::entityDescription(),
                                            descriptor.predicate ? &descriptor.predicate->node() : nullptr, sort,
                                            descriptor.fetchLimit);
        std::vector<std::shared_ptr<T>> models;
        models.reserve(backings.size());
        for (const auto& backing : backings)
            models.push_back(PersistentModel::instanceFor<T>(backing));
        return models;
    }

    // One page of a read of a whole table, for a table too long to read in one turn: the stored records
    // of class T after row `after` (from the first row when none), in row order, at most `limit` (at
    // least one) of them. `next` is where the following page starts; none on the last page, which also
    // holds T's unsaved inserts as fetch() would. Pages read one after the other from the first leave
    // the table read whole, as a fetch of it does. What changes between two pages may be missed or met
    // twice: the pages are for a list that is read again later. Throws StoreError when the store fails.
    template <class T>
    struct Page {
        std::vector<std::shared_ptr<T>> records;
        std::optional<qint64> next;
    };
    template <class T>
    Page<T> fetchPage(std::optional<qint64> after, int limit)
    {
        Page<T> page;
        const auto backings = fetchPageBackings(T::entityDescription(), after, limit, page.next);
        page.records.reserve(backings.size());
        for (const auto& backing : backings)
            page.records.push_back(PersistentModel::instanceFor<T>(backing));
        return page;
    }

    // Inserts a new model (and the new models related to it). Inserting a model that is already in
    // this context does nothing. Throws StoreError for a model of another context or an entity that
    // is not in the schema.
    template <class T>
    void insert(const std::shared_ptr<T>& model)
    {
        insertBacking(PersistentModel::adopted(model));
    }

    // Deletes a model; the delete rules of its relationships apply at once (cascade deletes the
    // related records, nullify takes this one out of their inverse). The row goes at the next save.
    void remove(const PersistentModel& model);
    template <class T>
    void remove(const std::shared_ptr<T>& model)
    {
        remove(static_cast<const PersistentModel&>(*model));
    }

    // Writes every change in one transaction. Of several inserted records with the same value of a
    // unique attribute, or one inserted with a value already stored, one record remains: the one that
    // held the value first (the stored one, else the earliest insert), keeping its own values; each
    // later insert is a conflict, logged and listed in `uniqueConflicts()`, and its model then stands
    // for the kept record. On failure the transaction is rolled back, the unsaved changes are kept,
    // and StoreError is thrown.
    void save();
    // Saves, or keeps the changes for the next save when the store refuses them; false then.
    bool trySave();
    // An insert that a save folded into the record already holding its unique value.
    struct UniqueConflict {
        QString entity;
        QString property;
        bool operator==(const UniqueConflict&) const = default;
    };
    // The conflicts of the last save (empty when it had none).
    const std::vector<UniqueConflict>& uniqueConflicts() const { return uniqueConflicts_; }
    // Discards every unsaved change: changed and deleted records get their saved values back and
    // inserted ones leave the context.
    void rollback();
    bool hasChanges() const;

    // The unsaved changes as bytes that `restoreUnsaved` takes back in a later session over the same
    // file: the rows deleted, changed and inserted, each under its key.
    QByteArray encodeUnsaved() const;
    // How many unsaved changes there are of each entity, by name.
    QMap<QString, int> unsavedCounts() const;
    // Makes encoded changes this context's unsaved changes again (inserts keep their keys). A change
    // whose entity is gone or has another number of properties, or whose row is no longer there, is
    // passed over. Gives how many were restored and passed over.
    struct Restored {
        int restored = 0;
        int passedOver = 0;
    };
    Restored restoreUnsaved(const QByteArray& encoded);

private:
    friend class ModelContainer;
    friend void detail::writeValue(const std::shared_ptr<detail::ModelBacking>&, int, ModelValue);
    friend std::vector<std::shared_ptr<detail::ModelBacking>> detail::related(
        const std::shared_ptr<detail::ModelBacking>&, int);
    friend void detail::relate(const std::shared_ptr<detail::ModelBacking>&, int,
                               const std::vector<std::shared_ptr<detail::ModelBacking>>&);

    struct Rows {
        // In key order, so that a page of the table is listed from here without a sort.
        std::map<qint64, std::shared_ptr<detail::ModelBacking>> byKey;
        qint64 lastKey = -1;  // -1 until read from the file
        // Every row of the file is in `byKey` (a fetch of the whole table read them all) and the file
        // holds no two rows with one unique value: a save looks up unique values here, not in the file.
        bool whole = false;
        // The last row of the pages read one after the other from the first, while such a read goes on,
        // the file's data version as it began and the rows it has read so far.
        std::optional<qint64> pagedThrough;
        std::optional<qint64> pagedFrom;
        std::size_t pagedRows = 0;
        // The file's data version when a paged read from the first row last found every row of the file
        // in `byKey` and no other: while no other connection has changed the file since, the pages are
        // listed from `byKey`, not read again (a task list of thousands read every record each time).
        std::optional<qint64> listedAt;
    };

    explicit ModelContext(ModelContainer& container);

    void ensureOpen() const;
    // PRAGMA data_version: changes whenever another connection commits to the file.
    qint64 dataVersion() const;
    // A page as fetchPageBackings reads it, from `known` alone (see Rows::listedAt).
    std::vector<std::shared_ptr<detail::ModelBacking>> listedPage(const Rows& known, std::optional<qint64> after, int pageSize,
                                                                  std::optional<qint64>& next) const;
    const StoredEntity& stored(const EntityDescription& entity) const;
    Rows& rows(const EntityDescription& entity);

    std::vector<std::shared_ptr<detail::ModelBacking>> fetchBackings(const EntityDescription& entity,
                                                                     const PredicateNode* predicate,
                                                                     const std::vector<std::pair<int, bool>>& sort,
                                                                     std::optional<int> limit);
    std::vector<std::shared_ptr<detail::ModelBacking>> fetchPageBackings(const EntityDescription& entity,
                                                                         std::optional<qint64> after, int limit,
                                                                         std::optional<qint64>& next);
    // The live backing of a row, read from the file when it is not in memory; null when missing or deleted.
    std::shared_ptr<detail::ModelBacking> backingFor(const EntityDescription& entity, qint64 key);
    std::shared_ptr<detail::ModelBacking> materialize(const StoredEntity& stored, SqliteStatement& row);
    // A row this context reads for the first time: made, and known from now on.
    std::shared_ptr<detail::ModelBacking> adopt(const StoredEntity& stored, SqliteStatement& row, Rows& known);
    void insertBacking(const std::shared_ptr<detail::ModelBacking>& backing);
    void removeBacking(const std::shared_ptr<detail::ModelBacking>& backing);
    void noteChanged(const std::shared_ptr<detail::ModelBacking>& backing);
    void resolveUniqueClaims();
    void mergeInto(const std::shared_ptr<detail::ModelBacking>& inserted,
                   const std::shared_ptr<detail::ModelBacking>& existing);
    std::shared_ptr<detail::ModelBacking> holderOf(const EntityDescription& entity, int property, const ModelValue& value,
                                                   const detail::ModelBacking* except);
    void writeChanges();
    // One attempt at writing every change in a transaction; rolled back when it fails.
    void writeTransaction();
    // Lookups of unique values go to the file again; false when none went elsewhere.
    bool forgetWholeTables();
    qint64 allocateKey(const EntityDescription& entity);
    // Leaves every backing without a context (the container closes).
    void detachAll();

    // A value of a unique attribute, while a save settles which record holds it.
    struct ClaimKey {
        const EntityDescription* entity;
        int property;
        ModelValue value;
        bool operator==(const ClaimKey&) const = default;
    };
    struct ClaimKeyHash {
        std::size_t operator()(const ClaimKey& key) const noexcept;
    };

    // Saved values of unique attributes -> the record in memory that holds them.
    void rememberSavedUniques(const std::shared_ptr<detail::ModelBacking>& backing, const detail::ModelValues& values);
    void forgetSavedUniques(const detail::ModelBacking& backing, const detail::ModelValues& values);

    ModelContainer& container_;
    std::unordered_map<ClaimKey, std::shared_ptr<detail::ModelBacking>, ClaimKeyHash> claimed_;
    std::unordered_map<ClaimKey, std::shared_ptr<detail::ModelBacking>, ClaimKeyHash> savedUniques_;
    std::unordered_map<const EntityDescription*, Rows> rows_;
    std::vector<std::shared_ptr<detail::ModelBacking>> inserted_;
    std::vector<std::shared_ptr<detail::ModelBacking>> changed_;
    std::vector<std::shared_ptr<detail::ModelBacking>> deleted_;
    std::vector<UniqueConflict> uniqueConflicts_;
};

}  // namespace mirn::platform
