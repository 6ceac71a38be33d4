#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace mirn::platform {

// A failed file operation, with a sentence a person can read in a log.
class FileError : public std::exception {
public:
    explicit FileError(QString description, int errorNumber = 0);

    const QString& description() const { return description_; }
    // The errno behind the failure, 0 when there is none.
    int errorNumber() const { return errorNumber_; }
    const char* what() const noexcept override { return utf8_.constData(); }

    // "<what>: <system reason>", e.g. couldn't move “default.store-wal” to “Backups”: File exists.
    static FileError fromErrno(const QString& what, int errorNumber);

private:
    QString description_;
    QByteArray utf8_;
    int errorNumber_ = 0;
};

// A write's temporary file (".mirn-<name>.XXXXXX" beside <name>) this old was left by a write that never
// finished: no write takes a minute between making its temporary and renaming it.
inline constexpr qint64 kStaleTemporaryMs = 60 * 1000;

// The name <name> whose unfinished write left the temporary ".mirn-<name>.XXXXXX"; empty when `name`
// is not such a temporary.
QString temporaryTarget(const QString& name);

struct StaleTemporaries {
    QStringList removed;
    QStringList failed;  // could not be removed
};

// Removes from the folder open at `folderFd` the temporaries unfinished writes left: hidden regular
// files (a link is never followed, nor a link to the folder) named as above, untouched for
// kStaleTemporaryMs, whose target name `whose` accepts. A temporary is hidden and carries a prefix no
// other program uses, so a person's own file is never taken.
StaleTemporaries removeStaleTemporaries(int folderFd, const std::function<bool(const QString& target)>& whose);

// The file operations the store lifecycle relies on. Nothing here ever replaces an existing item
// silently: copying or moving onto a path that is taken fails, and the one operation that puts a
// file in place of another keeps the old one under a backup name.
class FileManager {
public:
    virtual ~FileManager() = default;

    // The per-user data folder the program's own folder lives in ($XDG_DATA_HOME); none when it
    // cannot be found.
    virtual std::optional<QString> applicationSupportDirectory() const = 0;

    // Whether an item exists at the path (symbolic links followed).
    virtual bool fileExists(const QString& path) const = 0;
    // The size in bytes of the item at the path.
    virtual qint64 fileSize(const QString& path) const = 0;
    // Up to `maxBytes` bytes from the start of the file; fewer when the file is shorter.
    virtual QByteArray readPrefix(const QString& path, qint64 maxBytes) const = 0;
    // The whole file.
    virtual QByteArray readContents(const QString& path) const = 0;
    // The names of the folder's entries, without "." and "..".
    virtual QStringList contentsOfDirectory(const QString& path) const = 0;

    // Creates the folder and any missing parents; a folder that already exists is fine.
    virtual void createDirectory(const QString& path) = 0;
    // Copies a file; fails when anything exists at `destination`.
    virtual void copyItem(const QString& source, const QString& destination) = 0;
    // Moves a file; fails when anything exists at `destination`.
    virtual void moveItem(const QString& source, const QString& destination) = 0;
    // Removes a file.
    virtual void removeItem(const QString& path) = 0;
    // Puts `replacement` at `original`. The file that stood at `original` stays in the same folder
    // under `backupItemName` (which must be free); when nothing stood there, this is a plain move.
    // On failure nothing has changed.
    virtual void replaceItem(const QString& original, const QString& replacement, const QString& backupItemName) = 0;
    // Writes the file through a temporary beside it (0600, synced) and a rename, so readers see the old
    // or the new content and a failed write (a full disk) leaves the old file as it was. A file that is
    // there keeps its mode. A link at the path is refused, never written through.
    virtual void writeAtomically(const QString& path, const QByteArray& data) = 0;
    // Removes from the folder the temporaries writeAtomically left when it was cut short (the program
    // killed mid-write), for the target names `whose` accepts; see removeStaleTemporaries above. The
    // folder itself is never reached through a link.
    virtual StaleTemporaries removeStaleTemporaries(const QString& folder,
                                                    const std::function<bool(const QString& target)>& whose) = 0;

    // The file manager of the process, working on the real file system.
    static FileManager& defaultManager();
};

// The Linux file system, with the guarantees of FileManager.
class LocalFileManager : public FileManager {
public:
    std::optional<QString> applicationSupportDirectory() const override;
    bool fileExists(const QString& path) const override;
    qint64 fileSize(const QString& path) const override;
    QByteArray readPrefix(const QString& path, qint64 maxBytes) const override;
    QByteArray readContents(const QString& path) const override;
    QStringList contentsOfDirectory(const QString& path) const override;
    void createDirectory(const QString& path) override;
    void copyItem(const QString& source, const QString& destination) override;
    void moveItem(const QString& source, const QString& destination) override;
    void removeItem(const QString& path) override;
    void replaceItem(const QString& original, const QString& replacement, const QString& backupItemName) override;
    void writeAtomically(const QString& path, const QByteArray& data) override;
    StaleTemporaries removeStaleTemporaries(const QString& folder,
                                            const std::function<bool(const QString& target)>& whose) override;
};

}  // namespace mirn::platform
