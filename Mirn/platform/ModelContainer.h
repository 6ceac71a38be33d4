#pragma once

#include "platform/Date.h"
#include "platform/FileRefusal.h"
#include "platform/LostChangesNote.h"
#include "platform/ModelContext.h"
#include "platform/ModelSchema.h"
#include "platform/StoreError.h"

#include <QMap>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace mirn::platform {

class HeldChangesFile;
class SqliteConnection;
struct StoredEntity;

struct ModelConfiguration {
    QString filePath;
    bool isStoredInMemoryOnly = false;
    // False opens the file read-only: nothing in it changes (no journal switch, no new tables) and
    // saving throws.
    bool allowsSave = true;
    // Whether a missing file (or one that holds nothing yet) becomes a new, empty store. The launch
    // creates its primary store this way; candidates (backups, side copies) are opened with false.
    bool createIfMissing = true;
    // Whether changes the file refuses (a full disk) are held in room beside it ("<file>.held") for a
    // later open to write: the launch's own store holds them, a candidate or a copy does not.
    bool holdsRefusedChanges = false;
    // Whether the file is this process's alone while it is open (one instance of the program runs, and
    // nothing else opens the file meanwhile): then nothing of it is mapped into memory, so that a file
    // that turns unwritable under the program is refused by error codes, never by ending the process.
    bool heldAlone = false;
};

// An object store over one SQLite file (write-ahead log, 4096-byte pages, the schema version kept
// in the file) or a private in-memory database, with one main context. Main thread only.
//
// Layout: one table per entity, named after it, with the key column "pk" and one column per
// persisted property named after the property; lists and value records are compact JSON text,
// dates seconds since 2001, Booleans 0/1, UUIDs upper-case text, a to-one relationship the related
// row's key and a to-many relationship a JSON array of keys. The table "mirn_store_metadata" holds
// the schema version and the store's identifier; PRAGMA application_id marks the file as a Mirn
// store and PRAGMA user_version mirrors the version (major * 1000000 + minor * 1000 + patch).
class ModelContainer {
public:
    static constexpr int kApplicationId = 0x4D49524E;  // "MIRN"

    // Opens (or, when asked, creates) the store. Throws StoreError when the file is missing and may
    // not be created, is not a SQLite database, is a database that is not a Mirn store, holds a
    // schema version newer than `schema`'s, or cannot be opened or brought up to the schema's
    // tables and columns. A store of an older or equal version gains the missing tables and columns.
    static std::shared_ptr<ModelContainer> open(const ModelSchema& schema, const ModelConfiguration& configuration);

    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    const ModelSchema& schema() const { return schema_; }
    const ModelConfiguration& configuration() const { return configuration_; }
    // The version the file recorded when it was opened (before any upgrade).
    const SchemaVersion& storedSchemaVersion() const { return storedVersion_; }
    const QString& storeIdentifier() const { return storeIdentifier_; }
    ModelContext& mainContext() { return *mainContext_; }

    // Moves the write-ahead log into the database file and truncates the log, so that the file
    // alone holds every saved change. Does nothing for an in-memory store. Throws StoreError.
    void checkpoint();
    // Releases every handle on the file; unsaved changes are dropped. Afterwards every operation of
    // the container and its context throws StoreError. Closing twice does nothing.
    void close();
    // Releases the file alone, for a process about to end: the context keeps its records (tens of
    // thousands over a large list, each let go one by one by `close`) until the process is gone.
    // Unsaved changes are dropped, as by `close`.
    void closeFileForExit();
    bool isClosed() const;

    // ---- Changes the file cannot take (a full disk), held beside it until a later launch writes them

    // What an earlier session held aside for this file, and what became of it at this open.
    struct HeldAtOpen {
        int restored = 0;          // changes made unsaved changes of the main context again
        int passedOver = 0;        // changes whose rows or entities are gone
        bool saved = false;        // the restored changes are in the file now
        QMap<QString, int> lost;   // what the earlier session could not hold, by entity
        bool lostUncounted = false;  // changes it could not hold and could not count either
        // Set aside in full, but what was set aside did not read back whole: lost uncounted.
        bool heldButTorn = false;
        // The loss the earlier session counted with its cause (what its room could not take).
        std::optional<LostChangesNote::Loss> noted;
    };
    const HeldAtOpen& heldAtOpen() const { return heldAtOpen_; }
    // Whether the main context's unsaved changes are held aside in full, so that a quit keeps them.
    bool unsavedChangesHeldAside() const { return heldAside_; }

private:
    friend class ModelContext;

    ModelContainer(const ModelSchema& schema, const ModelConfiguration& configuration);
    void openFile();
    void initializeStore();
    void verifyAndUpgrade();
    void readLayout(bool upgrade);
    const StoredEntity& stored(const EntityDescription& entity) const;
    // Takes back what an earlier session held aside and makes room for this one.
    void takeBackHeldChanges();
    // After a save the file refused (for `refusal`): the main context's unsaved changes go aside.
    void holdUnsavedAside(FileRefusal refusal);
    // After a save or a rollback: once nothing is unsaved, nothing is held aside either.
    void releaseHeldAside();

    ModelSchema schema_;
    ModelConfiguration configuration_;
    SchemaVersion storedVersion_;
    QString storeIdentifier_;
    std::unique_ptr<SqliteConnection> connection_;
    std::vector<std::unique_ptr<StoredEntity>> layout_;
    std::unique_ptr<ModelContext> mainContext_;
    std::unique_ptr<HeldChangesFile> held_;  // none in memory or read-only
    bool heldAside_ = false;
    bool heldFileInUse_ = false;
    // When the first change that is not in the file yet was refused.
    std::optional<Date> firstRefusedAt_;
    HeldAtOpen heldAtOpen_;
};

}  // namespace mirn::platform
