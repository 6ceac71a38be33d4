/*
 * Decides whether the folder holding the calendars can be used, words the problem when it cannot,
 * and moves the store to another folder. inspect() sorts a path into one state, from which
 * effectiveStatus() derives the access status and problem() the notice to show. chooseFolder()
 * saves the picked folder in the defaults and reroots the store, and applyRememberedFolder()
 * repeats that reroot from the saved value. States are read from the disk on each call and not
 * cached, so a later check sees repairs made meanwhile.
 */
#include "ui/kit/CalendarFolderAccess.h"

#include "calendar/CalendarManager.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/Paths.h"
#include "platform/VdirStore.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace mirn {
namespace {

// Climbs until something exists, be it a folder or a file. If /data/a is a file, /data/a/b gives
// /data/a, which lets inspect() see that the way is blocked.
QString nearestExistingPath(const QString& root)
{
    QString path = QDir::cleanPath(QDir(root).absolutePath());
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).absolutePath();
        // The top of the file system is its own parent; without this stop the loop could run
        // forever there.
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

// The program's own calendar in `root` when nothing but its name, colour and kind files are in it.
std::optional<QString> emptyOwnCalendarFolder(const QString& root, const platform::DefaultsStore& defaults)
{
    const std::optional<QString> id = defaults.string(QString::fromLatin1(CalendarManager::kCalendarIDKey));
    // The identifier is used as a folder name directly under the root. An empty one would mean the
    // root itself, and a leading dot or a slash could lead to a hidden folder or out of the root.
    if (!id || id->isEmpty() || id->startsWith(QLatin1Char('.')) || id->contains(QLatin1Char('/')))
        return std::nullopt;
    const QString path = QDir(root).filePath(*id);
    const QFileInfo info(path);
    // A link is refused because its contents lie elsewhere and would be the ones deleted.
    if (!info.isDir() || info.isSymLink())
        return std::nullopt;
    const QString nameFile = QString::fromLatin1(platform::VdirStore::kDisplayNameFile);
    const QStringList metadata{nameFile, QString::fromLatin1(platform::VdirStore::kColorFile),
                               QString::fromLatin1(platform::VdirStore::kKindFile)};
    // Hidden and system entries are listed too, so that a single unexpected entry of these kinds
    // is enough to keep the folder.
    const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (!metadata.contains(entry))
            return std::nullopt;
    }
    // The name must still be the title the program gives its calendar; a renamed one or one with
    // no readable name file is kept. Trimming allows for a line break at the end.
    QFile name(QDir(path).filePath(nameFile));
    if (!name.open(QIODevice::ReadOnly)
        || QString::fromUtf8(name.read(256)).trimmed() != QLatin1StringView(CalendarManager::kFocusCalendarTitle))
        return std::nullopt;
    return path;
}

}  // namespace

// Returns true only when the folder itself is gone. False covers both a folder that does not
// qualify and a removal that failed.
bool CalendarFolderAccess::removeEmptyOwnCalendar(const QString& root, const platform::DefaultsStore& defaults)
{
    const std::optional<QString> folder = emptyOwnCalendarFolder(root, defaults);
    if (!folder)
        return false;
    QDir dir(*folder);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        dir.remove(entry);
    // Only an empty folder can be removed this way, so a file added after the listing above stays
    // and makes the result false.
    return QDir(root).rmdir(QFileInfo(*folder).fileName());
}

// Unlike nearestExistingPath() this climbs past files as well: with a file at /data/a, the path
// /data/a/b gives /data.
QString CalendarFolderAccess::nearestExistingFolder(const QString& root)
{
    QString path = QDir::cleanPath(QDir(root).absolutePath());
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

// The checks run from the most basic to the finest, and the first that fails names the state. A
// folder that can be neither read nor written is therefore unreadable, not readOnly.
CalendarFolderAccess::FolderState CalendarFolderAccess::inspect(const QString& root)
{
    const QFileInfo info(root);
    if (!info.exists()) {
        // The nearest thing that exists decides whether the missing folders can be made: a writable
        // folder can take them, a file on the way cannot.
        const QFileInfo parent(nearestExistingPath(root));
        const bool creatable = parent.isDir() && parent.isWritable() && parent.isExecutable();
        return creatable ? FolderState::missing : FolderState::cannotCreate;
    }
    if (!info.isDir())
        return FolderState::notAFolder;
    // On Unix a folder needs the execute permission before anything in it can be reached, so
    // reading alone is not enough.
    if (!info.isReadable() || !info.isExecutable())
        return FolderState::unreadable;
    if (!info.isWritable())
        return FolderState::readOnly;
    return FolderState::ready;
}

// Combines the store's status with the folder's state. The folder can only take access away: no
// state turns a lesser store status into fullAccess, and a restricted store stays restricted even
// when the folder is ready.
platform::AuthorizationStatus CalendarFolderAccess::effectiveStatus(platform::AuthorizationStatus storeStatus, FolderState folder)
{
    using platform::AuthorizationStatus;
    if (storeStatus == AuthorizationStatus::restricted)
        return storeStatus;
    switch (folder) {
    case FolderState::cannotCreate:
        return AuthorizationStatus::restricted;
    case FolderState::notAFolder:
    case FolderState::unreadable:
    case FolderState::readOnly:
        return AuthorizationStatus::denied;
    case FolderState::missing:
        // Full access means little without a folder, so it becomes notDetermined until one exists;
        // a denied status is passed on as it is.
        return storeStatus == AuthorizationStatus::fullAccess ? AuthorizationStatus::notDetermined : storeStatus;
    case FolderState::ready:
        break;
    }
    return storeStatus;
}

QString CalendarFolderAccess::Problem::title() const
{
    switch (kind) {
    case Kind::isFile:
    case Kind::cannotCreate:
    case Kind::notReadable:
    case Kind::notWritable:
        return QStringLiteral("Your task lists can't be opened");
    case Kind::missingNamedFolder:
        return QStringLiteral("That folder doesn't exist yet");
    }
    // Reached only by a value outside the enumeration, as each kind returns above. With no default
    // case the compiler can warn when a new kind is not handled.
    return {};
}

QString CalendarFolderAccess::Problem::message() const
{
    switch (kind) {
    case Kind::isFile:
        return QStringLiteral("Mirn keeps your task lists and calendars in the folder below, but a file has taken "
                              "its name. Move or rename that file, or use Choose folder… to pick another folder, "
                              "then choose Check Again.");
    case Kind::cannotCreate:
        return QStringLiteral("Mirn could not create the folder below for your task lists and calendars. Make sure "
                              "you may write to the folder it goes in, or use Choose folder… to pick a folder you "
                              "own, then choose Check Again.");
    case Kind::notReadable:
        return QStringLiteral("Mirn may not read the folder below, where your task lists and calendars live. Give "
                              "yourself read and write permission on it, then choose Check Again.");
    case Kind::notWritable:
        return QStringLiteral("Mirn may read but not change the folder below, where your task lists and calendars "
                              "live, so nothing you plan could be saved. Give yourself write permission on it, then "
                              "choose Check Again.");
    case Kind::missingNamedFolder:
        return QStringLiteral("Mirn was started with the folder below, which doesn't exist. If the name is "
                              "misspelled, use Choose folder… to pick the right one. If it is right, choose "
                              "Create Folder.");
    }
    return {};
}

std::optional<CalendarFolderAccess::Problem> CalendarFolderAccess::problem(const QString& root, bool namedByEnvironment)
{
    using Kind = Problem::Kind;
    switch (inspect(root)) {
    case FolderState::ready:
        return std::nullopt;
    case FolderState::missing:
        // A missing folder counts as a problem only if the environment named it, since the name
        // may be misspelled. Otherwise a folder that can still be created gives no notice.
        if (namedByEnvironment)
            return Problem{Kind::missingNamedFolder, root};
        return std::nullopt;
    case FolderState::cannotCreate:
        return Problem{Kind::cannotCreate, root};
    case FolderState::notAFolder:
        return Problem{Kind::isFile, root};
    case FolderState::unreadable:
        return Problem{Kind::notReadable, root};
    case FolderState::readOnly:
        return Problem{Kind::notWritable, root};
    }
    return std::nullopt;
}

// Compares cleaned text, so /data/cal/ matches /data/cal. Links are not resolved and a relative
// name is not made absolute. An unset variable reads as empty and gives false.
bool CalendarFolderAccess::isNamedByEnvironment(const QString& root)
{
    const QString named = qEnvironmentVariable("MIRN_CALENDARS_DIR");
    return !named.isEmpty() && QDir::cleanPath(named) == QDir::cleanPath(root);
}

// A folder that already exists counts as success, so calling this twice is harmless. Missing
// parents are made too. `error` may be null and is written only on failure.
bool CalendarFolderAccess::create(const QString& root, QString* error)
{
    if (QFileInfo(root).isDir())
        return true;
    if (QFileInfo::exists(root)) {
        if (error)
            *error = QStringLiteral("a file stands where the folder should be");
        return false;
    }
    if (!QDir().mkpath(root)) {
        if (error)
            *error = QStringLiteral("the folder could not be created");
        return false;
    }
    return true;
}

QString CalendarFolderAccess::displayPath(const QString& root)
{
    const QString path = QDir::cleanPath(QDir(root).absolutePath());
    const QString home = QDir::cleanPath(QDir::homePath());
    // The slash in the comparison keeps /home/workshop from passing as part of /home/work. With
    // that home, /home/work/Plans becomes ~/Plans, and a home that is just the root is never
    // shortened.
    if (home.size() > 1 && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QDir::toNativeSeparators(QStringLiteral("~") + path.mid(home.size()));
    return QDir::toNativeSeparators(path);
}

// One question is shared by the whole process and returned by reference, so that it can be
// replaced. While it is empty, chooseFolder() opens the usual dialog.
CalendarFolderAccess::FolderQuestion& CalendarFolderAccess::folderQuestion()
{
    static FolderQuestion question;
    return question;
}

// Returns false, with nothing changed, when the choice is cancelled. The old root is read first,
// because it is needed for the clean-up before the store moves.
bool CalendarFolderAccess::chooseFolder(QWidget* parent, platform::EventStore& store, platform::DefaultsStore& defaults)
{
    const QString current = store.rootPath();
    const QString start = QFileInfo(current).isDir() ? current : QDir::homePath();
    const QString chosen = folderQuestion()
        ? folderQuestion()(parent, start)
        : QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose folder"), start);
    if (chosen.isEmpty())
        return false;
    const QString folder = QDir::cleanPath(QDir(chosen).absolutePath());
    const QString root = platform::Paths::calendarsRoot(folder);
    // Mirn's own calendar, made in the folder left behind and never used, does not stay there.
    if (QDir::cleanPath(root) != QDir::cleanPath(current))
        removeEmptyOwnCalendar(current, defaults);
    // The chosen folder is saved and not the root derived from it, because applyRememberedFolder()
    // passes the saved value through calendarsRoot() again.
    defaults.setString(QString::fromLatin1(platform::Paths::kCalendarsFolderKey), folder);
    store.reroot(root);
    return true;
}

// Without a saved folder, or with an empty one, the store keeps the root it has.
void CalendarFolderAccess::applyRememberedFolder(platform::EventStore& store, const platform::DefaultsStore& defaults)
{
    const std::optional<QString> remembered = defaults.string(QString::fromLatin1(platform::Paths::kCalendarsFolderKey));
    if (remembered && !remembered->isEmpty())
        store.reroot(platform::Paths::calendarsRoot(*remembered));
}

}  // namespace mirn
