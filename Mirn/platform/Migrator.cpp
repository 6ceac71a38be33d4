/*
 * Applies named schema migrations to one database file and records their names in that same file.
 * migrate makes the record table in a write of its own, then gives an entry one write in which the
 * check, the migration and the insert of its name stand together. A name already recorded is
 * skipped, so migrating an up-to-date file changes nothing.
 */
#include "platform/Migrator.h"

#include "platform/DatabaseQueue.h"
#include "platform/SqliteConnection.h"

#include <stdexcept>

namespace mirn::platform {

namespace {

void ensureBookkeeping(SqliteConnection& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (identifier TEXT NOT NULL PRIMARY KEY)")
                   .arg(QLatin1String(Migrator::kTableName)));
}

bool isApplied(SqliteConnection& db, const QString& identifier)
{
    SqliteStatement statement =
        db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE identifier = ?").arg(QLatin1String(Migrator::kTableName)));
    statement.bind(1, identifier);
    return statement.step();
}

}  // namespace

void Migrator::registerMigration(const QString& identifier, Migration migration)
{
    // Looked up before the entry is stored, so a refused name leaves the list as it was.
    for (const Entry& entry : migrations_) {
        if (entry.identifier == identifier)
            throw std::invalid_argument("migration registered twice: " + identifier.toStdString());
    }
    migrations_.push_back({identifier, std::move(migration)});
}

QStringList Migrator::identifiers() const
{
    QStringList names;
    for (const Entry& entry : migrations_)
        names.append(entry.identifier);
    return names;
}

void Migrator::migrate(DatabaseQueue& queue) const
{
    // isApplied selects from this table, and preparing that statement fails while the table is
    // missing.
    queue.write([](SqliteConnection& db) { ensureBookkeeping(db); });
    for (const Entry& entry : migrations_) {
        queue.write([&entry](SqliteConnection& db) {
            if (isApplied(db, entry.identifier))
                return;
            entry.migration(db);
            SqliteStatement record = db.prepare(
                QStringLiteral("INSERT INTO %1 (identifier) VALUES (?)").arg(QLatin1String(Migrator::kTableName)));
            record.bind(1, entry.identifier);
            record.run();
        });
    }
}

QStringList Migrator::appliedIdentifiers(DatabaseQueue& queue)
{
    return queue.read([](SqliteConnection& db) {
        QStringList names;
        // A file that was never migrated has no table and yields an empty list instead of a failed
        // select.
        if (!db.tableExists(QLatin1String(kTableName)))
            return names;
        SqliteStatement statement =
            db.prepare(QStringLiteral("SELECT identifier FROM %1 ORDER BY rowid").arg(QLatin1String(kTableName)));
        while (statement.step())
            names.append(statement.columnText(0));
        return names;
    });
}

}  // namespace mirn::platform
