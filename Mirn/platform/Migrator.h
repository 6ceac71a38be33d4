#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace mirn::platform {

class DatabaseQueue;
class SqliteConnection;

// Named schema migrations of one database file. Each migration runs once per file, in the order
// of registration; the file itself records which have run (table `kTableName`), so a later version
// of the program applies only the ones that are new to it.
class Migrator {
public:
    static constexpr const char* kTableName = "mirn_migrations";

    using Migration = std::function<void(SqliteConnection&)>;

    // Adds a migration after those already registered. A name used twice throws std::invalid_argument.
    void registerMigration(const QString& identifier, Migration migration);
    QStringList identifiers() const;

    // Runs the registered migrations the file has not recorded yet, in order. Each runs in its own
    // transaction together with its record, so a failing one leaves no trace of itself while those
    // before it stay applied. Throws StoreError (or what the migration throws) on the first failure.
    void migrate(DatabaseQueue& queue) const;

    // The names the file records as applied, in the order they were applied.
    static QStringList appliedIdentifiers(DatabaseQueue& queue);

private:
    struct Entry {
        QString identifier;
        Migration migration;
    };
    std::vector<Entry> migrations_;
};

}  // namespace mirn::platform
