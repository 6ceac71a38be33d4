/*
 * Opens a store file of model records, fits its tables to the schema, and keeps changes that could
 * not be saved until they can be. open runs openFile, which creates the store through
 * initializeStore or checks it through verifyAndUpgrade; both call readLayout, which matches
 * properties with columns and builds the SQL that stored hands out. Then takeBackHeldChanges puts
 * an earlier session's changes into the main context. Later, holdUnsavedAside and releaseHeldAside
 * share held_, heldFileInUse_ and firstRefusedAt_.
 */
#include "platform/ModelContainer.h"
#include "platform/PrivateFiles.h"

#include "platform/HeldChangesFile.h"
#include "platform/Logger.h"
#include "platform/ModelStoreLayout.h"
#include "platform/SqliteConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

namespace mirn::platform {

namespace {

const Logger& modelContainerLog()
{
    static const Logger logger(QStringLiteral("Store"));
    return logger;
}

const QString kMetadataTable = QStringLiteral("mirn_store_metadata");

QString columnType(AttributeType type)
{
    switch (type) {
    case AttributeType::integer:
    case AttributeType::boolean:
    case AttributeType::toOne:
        return QStringLiteral("INTEGER");
    case AttributeType::real:
    case AttributeType::date:
        return QStringLiteral("REAL");
    case AttributeType::text:
    case AttributeType::uuid:
    case AttributeType::coded:
    case AttributeType::toMany:
        break;
    }
    return QStringLiteral("TEXT");
}

// A schema constant as SQL text, for column defaults in DDL (which takes no parameters). Only the
// schema's own declared defaults pass through here, never stored or outside values.
QString sqlLiteral(const ModelValue& value)
{
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? QStringLiteral("1") : QStringLiteral("0");
    if (const auto* integer = std::get_if<qint64>(&value))
        return QString::number(*integer);
    // Seventeen significant digits bring a double back exactly: 0.1 is written as
    // 0.10000000000000001 and reads as the same value.
    if (const auto* number = std::get_if<double>(&value))
        return QString::number(*number, 'g', 17);
    // A quote inside the text is doubled so that it does not end the literal: it's becomes
    // 'it''s'.
    if (const auto* text = std::get_if<QString>(&value))
        return QLatin1Char('\'') + QString(*text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    if (const auto* keys = std::get_if<std::vector<qint64>>(&value))
        return sqlLiteral(detail::encodeJsonText(ModelCoding<std::vector<qint64>>::encode(*keys)));
    return QStringLiteral("NULL");
}

// The SQL default of a column, which is also what a read-only store without the column reads.
QString columnDefault(const PropertyDescription& property)
{
    // A default made anew each time has no single value to give old rows; those, and non-optional
    // properties without a declared default, read as the type's empty value, as a NULL would.
    if (property.hasDefaultValue() && !property.isDefaultMadeAnew)
        return sqlLiteral(coerce(property.defaultValue(), property.type));
    // An empty result means no DEFAULT clause: readLayout then writes the column without one, or
    // selects NULL in its place.
    if (property.isOptional || property.type == AttributeType::toOne)
        return {};
    return sqlLiteral(emptyValue(property.type, false));
}

// Version 2.5.1 becomes 2 * 1000000 + 5 * 1000 + 1 = 2005001. The numbers sort as the versions do
// while minor and patch stay below 1000.
int packedVersion(const SchemaVersion& version)
{
    return version.major * 1000000 + version.minor * 1000 + version.patch;
}

}  // namespace

// Names cannot be bound as parameters, so they go into the SQL quoted, with a quote inside
// doubled: a"b becomes "a""b".
QString quoteIdentifier(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

std::shared_ptr<ModelContainer> ModelContainer::open(const ModelSchema& schema, const ModelConfiguration& configuration)
{
    std::shared_ptr<ModelContainer> container(new ModelContainer(schema, configuration));
    // A failed open closes what it had opened and passes the error on. Held changes are taken back
    // after this block, because restoring and saving them needs the opened store.
    try {
        container->openFile();
    } catch (...) {
        container->close();
        throw;
    }
    container->takeBackHeldChanges();
    return container;
}

// Leaves held_ null for a store in memory, a read-only one, or one configured not to hold changes;
// holdUnsavedAside and releaseHeldAside test that pointer and then do nothing.
void ModelContainer::takeBackHeldChanges()
{
    if (configuration_.isStoredInMemoryOnly || !configuration_.allowsSave || !configuration_.holdsRefusedChanges)
        return;
    held_ = std::make_unique<HeldChangesFile>(configuration_.filePath);
    const HeldChangesFile::Contents contents = held_->read();
    heldAtOpen_.lost = contents.lostCounts;
    heldAtOpen_.lostUncounted = contents.lostUncounted;
    heldAtOpen_.heldButTorn = contents.torn;
    heldAtOpen_.noted = contents.noted;
    if (contents.kind == HeldChangesFile::Contents::Kind::changes) {
        // The held changes become unsaved changes of the main context and are saved at once;
        // hasChanges below then decides whether the file is still needed.
        const ModelContext::Restored restored = mainContext_->restoreUnsaved(contents.changes);
        heldAtOpen_.restored = restored.restored;
        heldAtOpen_.passedOver = restored.passedOver;
        heldAtOpen_.saved = mainContext_->trySave();
        modelContainerLog().notice("open: %{public}d changes an earlier session held aside %{public}s (%{public}d passed over)",
                                   restored.restored, heldAtOpen_.saved ? QStringLiteral("are written") : QStringLiteral("still wait for room"),
                                   restored.passedOver);
    }
    // Kept until they are written; what was lost has been read and is told once.
    heldFileInUse_ = contents.kind == HeldChangesFile::Contents::Kind::changes && mainContext_->hasChanges();
    heldAside_ = heldFileInUse_;
    const bool lostSomething = contents.lostUncounted || contents.torn || contents.noted;
    // The clear comes after the save, so a program that ends in between still has the file at its
    // next open. A file with just a loss to tell is cleared too, since heldAtOpen_ now carries
    // that.
    if ((contents.kind != HeldChangesFile::Contents::Kind::nothing || lostSomething) && !heldFileInUse_)
        held_->clear();
    held_->makeRoom();
}

void ModelContainer::holdUnsavedAside(FileRefusal refusal)
{
    if (!held_)
        return;
    // Kept through repeated refusals, so the file tells when the trouble began and not when it
    // last struck; releaseHeldAside resets it.
    if (!firstRefusedAt_)
        firstRefusedAt_ = Date::now();
    const HeldChangesFile::Refused why{refusal, *firstRefusedAt_};
    // When keep reports something other than changes, heldAside_ becomes false, yet heldFileInUse_
    // is still set so that releaseHeldAside clears whatever was left.
    heldAside_ = held_->keep(mainContext_->encodeUnsaved(), mainContext_->unsavedCounts(), why) == HeldChangesFile::Kept::changes;
    heldFileInUse_ = true;
}

void ModelContainer::releaseHeldAside()
{
    // While the context has unsaved changes the file must stay, since it may be their one copy
    // outside memory.
    if (!held_ || !heldFileInUse_ || mainContext_->hasChanges())
        return;
    held_->clear();
    heldFileInUse_ = false;
    heldAside_ = false;
    firstRefusedAt_.reset();
}

ModelContainer::ModelContainer(const ModelSchema& schema, const ModelConfiguration& configuration)
    : schema_(schema), configuration_(configuration), mainContext_(new ModelContext(*this))
{
}

ModelContainer::~ModelContainer()
{
    close();
}

void ModelContainer::openFile()
{
    if (configuration_.isStoredInMemoryOnly) {
        connection_ = std::make_unique<SqliteConnection>(QStringLiteral(":memory:"),
                                                         SqliteConnection::OpenMode::readWriteCreate);
        initializeStore();
        return;
    }

    const QString& path = configuration_.filePath;
    if (path.isEmpty())
        throw StoreError(QStringLiteral("no file was given for the store"));
    const QFileInfo info(path);
    // Asked before the connection is made, because opening with readWriteCreate can itself make
    // the file.
    const bool exists = info.exists();
    if (exists && !info.isFile())
        throw StoreError(QStringLiteral("%1 is not a file").arg(path));
    if (!exists) {
        if (!configuration_.createIfMissing)
            throw StoreError(QStringLiteral("there is no store at %1").arg(path));
        if (!configuration_.allowsSave)
            throw StoreError(QStringLiteral("there is no store at %1 to open read-only").arg(path));
        if (!PrivateFiles::makeFolder(info.absolutePath()))
            throw StoreError(QStringLiteral("cannot create the folder %1").arg(info.absolutePath()));
    }

    // With a -wal file present, a read-only open must not be immutable: SQLite ignores the log of
    // an immutable file, so changes still waiting there would go unseen.
    SqliteConnection::OpenMode mode = SqliteConnection::OpenMode::readOnly;
    if (configuration_.allowsSave)
        mode = exists ? SqliteConnection::OpenMode::readWrite : SqliteConnection::OpenMode::readWriteCreate;
    else if (!QFileInfo::exists(path + QStringLiteral("-wal")))
        // Nothing waits in a log: read the file as it is, so that looking at a candidate leaves no
        // companion files beside it.
        mode = SqliteConnection::OpenMode::immutable;
    connection_ = std::make_unique<SqliteConnection>(path, mode);
    if (configuration_.heldAlone && configuration_.allowsSave)
        connection_->holdAlone();
    // Enough page cache for the whole store of a busy planner (tens of thousands of records).
    connection_->execute(QStringLiteral("PRAGMA cache_size = -16384"));

    // These two numbers decide the case. Nothing in sqlite_master and id 0 is an empty database
    // that may become a store; otherwise the id must be kApplicationId. A database with 3 tables
    // and a different id is thus refused and left unchanged.
    qint64 tableCount = 0;
    qint64 applicationId = 0;
    try {
        // The first read of the header: a file that is not a database fails here.
        tableCount = connection_->queryInteger(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        applicationId = connection_->queryInteger(QStringLiteral("PRAGMA application_id"));
    } catch (const StoreError& error) {
        throw StoreError(QStringLiteral("%1 is not a readable store: %2").arg(path, error.description()));
    }

    if (tableCount == 0 && applicationId == 0) {
        // An empty database (or an empty file): nothing to lose, but only a launch that asks for a
        // new store may turn it into one.
        if (!configuration_.createIfMissing || !configuration_.allowsSave)
            throw StoreError(QStringLiteral("%1 holds no store").arg(path));
        initializeStore();
        return;
    }
    if (applicationId != kApplicationId)
        throw StoreError(QStringLiteral("%1 is a database but not a Mirn store").arg(path));
    verifyAndUpgrade();
}

void ModelContainer::initializeStore()
{
    const bool inMemory = configuration_.isStoredInMemoryOnly;
    // The page size takes effect on an empty database and can no longer change in WAL mode, so it
    // comes before the journal mode and the first table.
    connection_->execute(QStringLiteral("PRAGMA page_size = 4096"));
    if (!inMemory) {
        // Neither this mode nor synchronous can be changed inside a transaction, so both are set
        // before BEGIN. FULL syncs the log at each commit, so that a committed save outlasts a
        // loss of power.
        connection_->execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        connection_->execute(QStringLiteral("PRAGMA synchronous = FULL"));
    }
    storedVersion_ = schema_.version();
    storeIdentifier_ = detail::uuidText(QUuid::createUuid());

    // Metadata, tables and header numbers share one transaction. If a step fails, the rollback
    // leaves an empty database with application id 0, which openFile can turn into a store next
    // time, and not half a store.
    connection_->execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        connection_->execute(QStringLiteral("CREATE TABLE %1 (key TEXT PRIMARY KEY, value TEXT)")
                                 .arg(quoteIdentifier(kMetadataTable)));
        const QString insert = QStringLiteral("INSERT INTO %1 (key, value) VALUES (?, ?)").arg(quoteIdentifier(kMetadataTable));
        for (const auto& [key, value] : {std::pair{QStringLiteral("schemaVersion"), schema_.versionIdentifier()},
                                         std::pair{QStringLiteral("storeIdentifier"), storeIdentifier_}}) {
            SqliteStatement statement = connection_->prepare(insert);
            statement.bind(1, key);
            statement.bind(2, value);
            statement.run();
        }
        readLayout(true);
        connection_->execute(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
        connection_->execute(QStringLiteral("PRAGMA user_version = %1").arg(packedVersion(schema_.version())));
        connection_->execute(QStringLiteral("COMMIT"));
    } catch (...) {
        connection_->execute(QStringLiteral("ROLLBACK"));
        throw;
    }
    if (!inMemory)
        modelContainerLog().notice("open: created store version=%{public}s at %{public}s", schema_.versionIdentifier(),
                          configuration_.filePath);
}

void ModelContainer::verifyAndUpgrade()
{
    const QString& path = configuration_.filePath;
    // A missing key and a NULL value both come back as nullopt; a missing table makes the query
    // throw, which the catch below reports with the path.
    auto readMetadata = [this](const QString& key) -> std::optional<QString> {
        SqliteStatement statement = connection_->prepare(
            QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(quoteIdentifier(kMetadataTable)));
        statement.bind(1, key);
        if (statement.step() && !statement.isNull(0))
            return statement.columnText(0);
        return std::nullopt;
    };
    std::optional<QString> versionText;
    std::optional<QString> identifier;
    try {
        versionText = readMetadata(QStringLiteral("schemaVersion"));
        identifier = readMetadata(QStringLiteral("storeIdentifier"));
    } catch (const StoreError& error) {
        throw StoreError(QStringLiteral("%1 records no schema version: %2").arg(path, error.description()));
    }
    const auto version = versionText ? SchemaVersion::parse(*versionText) : std::nullopt;
    if (!version)
        throw StoreError(QStringLiteral("%1 records no schema version this build reads").arg(path));
    storedVersion_ = *version;
    // Refused before anything is written: a build at 1.4.0 leaves a file at 2.0.0 as it is, while
    // one at 1.3.0 is brought up to 1.4.0.
    if (*version > schema_.version())
        throw StoreError(QStringLiteral("%1 holds schema version %2, newer than version %3 of this build")
                             .arg(path, version->text(), schema_.versionIdentifier()));
    // A store without an identifier gets a new one, which lasts only if the file may be written; a
    // read-only open makes another one each time.
    storeIdentifier_ = identifier.value_or(detail::uuidText(QUuid::createUuid()));

    if (!configuration_.allowsSave) {
        readLayout(false);
        return;
    }
    if (connection_->queryInteger(QStringLiteral("PRAGMA page_size")) < 4096)
        modelContainerLog().error("open: page size below 4096 in %{public}s", path);
    connection_->execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    connection_->execute(QStringLiteral("PRAGMA synchronous = FULL"));
    connection_->execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // Runs whatever the stored version is, so a property added without a new schema version
        // still gets its column.
        readLayout(true);
        const QString upsert = QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES (?, ?)")
                                   .arg(quoteIdentifier(kMetadataTable));
        if (!identifier) {
            SqliteStatement statement = connection_->prepare(upsert);
            statement.bind(1, QStringLiteral("storeIdentifier"));
            statement.bind(2, storeIdentifier_);
            statement.run();
        }
        // The version moves up in the same transaction as the columns, so a failed upgrade leaves
        // the old layout with the old number, and the next open tries again.
        if (*version < schema_.version()) {
            SqliteStatement statement = connection_->prepare(upsert);
            statement.bind(1, QStringLiteral("schemaVersion"));
            statement.bind(2, schema_.versionIdentifier());
            statement.run();
            connection_->execute(QStringLiteral("PRAGMA user_version = %1").arg(packedVersion(schema_.version())));
            modelContainerLog().notice("open: store brought from version=%{public}s to %{public}s", version->text(),
                              schema_.versionIdentifier());
        }
        connection_->execute(QStringLiteral("COMMIT"));
    } catch (...) {
        connection_->execute(QStringLiteral("ROLLBACK"));
        throw;
    }
}

// Fills layout_ with one StoredEntity per entity of the schema. columns, columnPresent and
// uniqueEnforced run parallel to entity->properties(), so index i means the same property in all
// three. With upgrade false nothing is written; with true, missing tables, columns and indexes are
// made, and the caller must hold the transaction that undoes them on failure.
void ModelContainer::readLayout(bool upgrade)
{
    layout_.clear();
    for (const EntityDescription* entity : schema_.entities()) {
        auto stored = std::make_unique<StoredEntity>();
        stored->entity = entity;
        stored->table = quoteIdentifier(entity->name());

        QSet<QString> existing;
        {
            // For a table that does not exist this gives no rows and no error, so an empty set
            // stands for a missing table.
            SqliteStatement statement = connection_->prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
            statement.bind(1, entity->name());
            while (statement.step())
                existing.insert(statement.columnText(0));
        }
        if (!existing.isEmpty() && !existing.contains(QStringLiteral("pk")))
            throw StoreError(QStringLiteral("table %1 of %2 is not laid out as this build expects")
                                 .arg(entity->name(), configuration_.filePath));
        stored->hasTable = !existing.isEmpty();

        if (!stored->hasTable && upgrade) {
            // AUTOINCREMENT keeps SQLite from giving a deleted record's key to a new one, so an
            // old key cannot come to mean a different record.
            QStringList columns{QStringLiteral("\"pk\" INTEGER PRIMARY KEY AUTOINCREMENT")};
            for (const PropertyDescription& property : entity->properties()) {
                QString column = quoteIdentifier(property.name) + QLatin1Char(' ') + columnType(property.type);
                const QString fallback = columnDefault(property);
                if (!fallback.isEmpty())
                    column += QStringLiteral(" DEFAULT ") + fallback;
                columns.append(column);
                // Marks the column as there, so the next loop does not add it a second time, which
                // SQLite would refuse.
                existing.insert(property.name);
            }
            connection_->execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(stored->table, columns.join(QStringLiteral(", "))));
            stored->hasTable = true;
        }

        for (const PropertyDescription& property : entity->properties()) {
            QString column;
            // The current name is tried first, then the original one. A property now called b that
            // the file stores as a keeps using column a, which is not renamed; adding b would
            // leave the old values behind.
            if (existing.contains(property.name)) {
                column = quoteIdentifier(property.name);
            } else if (!property.originalName.isEmpty() && existing.contains(property.originalName)) {
                column = quoteIdentifier(property.originalName);
            } else if (upgrade) {
                column = quoteIdentifier(property.name);
                QString definition = column + QLatin1Char(' ') + columnType(property.type);
                const QString fallback = columnDefault(property);
                if (!fallback.isEmpty())
                    definition += QStringLiteral(" DEFAULT ") + fallback;
                // SQLite gives existing rows the DEFAULT of an added column, which is how records
                // older than the property get its value.
                connection_->execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(stored->table, definition));
            }
            if (column.isEmpty()) {
                // A read-only store without this column: every row reads the declared default.
                const QString fallback = columnDefault(property);
                // The default stands in the select list as an expression, such as 5 in SELECT
                // "pk", 5, so the result columns keep their positions.
                stored->columns.push_back(fallback.isEmpty() ? QStringLiteral("NULL") : fallback);
                stored->columnPresent.push_back(false);
            } else {
                stored->columns.push_back(column);
                stored->columnPresent.push_back(true);
            }
        }

        stored->uniqueEnforced.assign(entity->properties().size(), false);
        if (upgrade) {
            for (int index : entity->uniqueProperties()) {
                const QString column = stored->columns.at(static_cast<std::size_t>(index));
                const QString indexName = quoteIdentifier(entity->name() + QLatin1Char('_')
                                                          + entity->property(index).name + QStringLiteral("_unique"));
                // A CREATE UNIQUE INDEX that meets duplicates undoes just itself and not the
                // transaction around it, so the upgrade can go on with a plain index.
                try {
                    connection_->execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                             .arg(indexName, stored->table, column));
                    stored->uniqueEnforced[static_cast<std::size_t>(index)] = true;
                } catch (const StoreError& error) {
                    // Rows that already share a value stay; lookups still get an index.
                    modelContainerLog().error("open: unique index on %{public}s.%{public}s not possible: %{public}s",
                                     entity->name(), entity->property(index).name, error.description());
                    connection_->execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                             .arg(quoteIdentifier(entity->name() + QLatin1Char('_')
                                                                  + entity->property(index).name + QStringLiteral("_index")),
                                                  stored->table, column));
                }
            }
        }

        // The key is column 0 of the select, so property i is read at i + 1. Insert takes the key
        // first, update takes it last: with two present columns it is parameter 1 of the insert
        // and parameter 3 of the update.
        QStringList select{QStringLiteral("\"pk\"")};
        QStringList insertColumns{QStringLiteral("\"pk\"")};
        QStringList placeholders{QStringLiteral("?")};
        QStringList assignments;
        for (std::size_t i = 0; i < stored->columns.size(); ++i) {
            select.append(stored->columns[i]);
            if (stored->columnPresent[i]) {
                insertColumns.append(stored->columns[i]);
                placeholders.append(QStringLiteral("?"));
                assignments.append(stored->columns[i] + QStringLiteral(" = ?"));
            }
        }
        stored->selectSql = QStringLiteral("SELECT %1 FROM %2").arg(select.join(QStringLiteral(", ")), stored->table);
        stored->byKeySql = stored->selectSql + QStringLiteral(" WHERE \"pk\" = ?");
        stored->insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(stored->table, insertColumns.join(QStringLiteral(", ")),
                                     placeholders.join(QStringLiteral(", ")));
        stored->updateSql = QStringLiteral("UPDATE %1 SET %2 WHERE \"pk\" = ?")
                                .arg(stored->table, assignments.join(QStringLiteral(", ")));
        stored->deleteSql = QStringLiteral("DELETE FROM %1 WHERE \"pk\" = ?").arg(stored->table);
        layout_.push_back(std::move(stored));
    }
}

// Compares addresses, so the description must be the very object readLayout saw. The reference
// holds until layout_ is filled again.
const StoredEntity& ModelContainer::stored(const EntityDescription& entity) const
{
    for (const auto& stored : layout_) {
        if (stored->entity == &entity)
            return *stored;
    }
    throw StoreError(QStringLiteral("%1 is not a model of this store's schema").arg(entity.name()));
}

void ModelContainer::checkpoint()
{
    if (isClosed())
        throw StoreError(QStringLiteral("the store is closed"));
    if (configuration_.isStoredInMemoryOnly)
        return;
    SqliteStatement statement = connection_->prepare(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // The first result column is SQLite's busy flag, not 0 when another connection kept the
    // checkpoint from finishing; the log may then still hold changes.
    if (statement.step() && statement.columnInt64(0) != 0)
        throw StoreError(QStringLiteral("checkpoint of %1 could not finish: the store is busy").arg(configuration_.filePath));
}

// Runs after a failed open and again in the destructor, so it must bear a half-built container and
// a second call. The context is detached while the connection is still there.
void ModelContainer::close()
{
    if (mainContext_)
        mainContext_->detachAll();
    if (connection_)
        connection_->close();
}

// Unlike close, leaves the main context attached; isClosed is true afterwards.
void ModelContainer::closeFileForExit()
{
    if (connection_)
        connection_->close();
}

bool ModelContainer::isClosed() const
{
    return !connection_ || !connection_->isOpen();
}

}  // namespace mirn::platform
