#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace mirn::test {

// Real files for the store lifecycle tests, made in a private temporary folder.
class StoreFolder {
public:
    StoreFolder();

    QString root() const { return dir_.path(); }
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }
    // Sorted names of the folder's entries, relative to the root (empty when it does not exist).
    QStringList list(const QString& relative = {}) const;
    // Every file below the root with its bytes, keyed by relative path.
    QMap<QString, QByteArray> snapshot() const;

private:
    QTemporaryDir dir_;
};

// A SQLite database holding the one row `marker` in table "note" (8 KiB and up). With `walFrames`
// the database is in WAL mode and the row lives only in a "-wal" left beside it, not yet folded in.
void writeSQLiteDatabase(const QString& path, const QString& marker, bool walFrames = false);
// The marker of a database written above; none when it cannot be read.
std::optional<QString> readMarker(const QString& path);
// Writes garbage over the start of the root page of `table` in the database at `path` (its log folded
// in), leaving the file's header and every other page whole: SQLite opens the file as before and
// finds the fault only when it reads that table or checks the pages.
void damageTablePage(const QString& path, const QString& table);
void writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);
// `size` bytes that start with the SQLite header.
QByteArray sqliteHeaderPadded(qsizetype size);

}  // namespace mirn::test
