#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mirn::platform {

// What the program reads in its own folders must be a regular file. A FIFO, a device, a socket or a
// folder in a file's place is damaged input: opening a FIFO to read waits for a writer that never
// comes, so nothing here waits on one. A link is followed to read, as an ordinary open follows it, but
// never to write: what it points at is not Mirn's to write, so a link in a file's place is no file of its
// own either.
namespace RegularFile {

// The open of a path that is only ever a regular file: `fd` (close-on-exec, blocking as usual) or -1,
// with `error` the errno of the failure; `notRegular` when something else stands there.
struct Opened {
    int fd = -1;
    int error = 0;
    bool notRegular = false;
};
// Opens with `flags` (and `mode` for a file O_CREAT makes) without waiting on what stands at the path.
// An open to write, or one given O_NOFOLLOW, takes a link at the path for something that is not a
// regular file.
Opened open(const QString& path, int flags, int mode = 0600);

// Something stands at the path and it is not a regular file.
bool isPresentButNotRegular(const QString& path);
// The first of a SQLite database's files (the database, its "-wal", "-shm" and "-journal") that stands
// but is not a regular file; none when each is a regular file or absent.
std::optional<QString> irregularDatabaseFile(const QString& databasePath);
// "“<name>” is not a regular file".
QString notRegularText(const QString& path);

// The whole file, read as its reader needs to tell the outcomes apart.
struct Read {
    enum class Outcome { read, missing, notRegular, failed };
    Outcome outcome = Outcome::failed;
    QByteArray bytes;
    QString failure;  // the reason, when not read
    bool isRead() const { return outcome == Outcome::read; }
};
// `extraFlags` (O_NOFOLLOW) go to the open.
Read readAll(const QString& path, int extraFlags = 0);

}  // namespace RegularFile

}  // namespace mirn::platform
