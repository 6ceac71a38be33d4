#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

namespace mirn::platform {

// What the program keeps of a person (stores, preferences, logs, backups) is theirs alone: every file it
// creates is 0600 and every folder 0700, whatever the umask. Files and folders that exist keep the mode
// they have.
namespace PrivateFiles {

// Makes the folder and any missing parent (each new level 0700). False when it cannot be made.
bool makeFolder(const QString& path);
// Creates an empty file 0600 unless something is there already; for files another library creates
// (an SQLite database and, after its mode, its journals). False only when it cannot be created.
bool createFile(const QString& path);
// For a file opened to write (a QSaveFile's temporary or a new file): 0600 when `existed` is false.
void restrictNew(QFileDevice& file, bool existed);
// Takes away a link standing at `path` (what it points at is left as it is), so that a save file
// makes a file of its own there instead of writing through it. 0, else the system's error.
int removeLinkInPlace(const QString& path);
// Writes a whole file at once (a temporary renamed into place), 0600 when new. A link in its place is
// not written through, as a save file would: the new file takes the link's place and what it points at
// is left as it is. A disk that takes only part of it leaves the file as it was. Empty when written, else
// why not.
QString writeWhole(const QString& path, const QByteArray& bytes);
// Writes all of `bytes` to `fd`, through interrupted and short writes; false, with errno set, when
// the file takes no more.
bool writeAll(int fd, const QByteArray& bytes);
// As writeWhole, without waiting for the disk to hold it: the file outlives the program ending at any
// moment, though not the machine losing power. For records rewritten often on the main thread, where a
// wait on a busy disk would hold up the window.
QString writeWholeUnsynced(const QString& path, const QByteArray& bytes);

}  // namespace PrivateFiles

}  // namespace mirn::platform
