/*
 * Keeps a record on disk of changes that could not be saved, so that a later launch can tell of
 * them. Each keeper's loss takes one of two forms in the given folder: an entry with count, reason
 * and time in a shared JSON note, or a bare mark file when there is no count or the note cannot be
 * written. Recording replaces the keeper's earlier entry, withdrawing drops one keeper's loss, and
 * taking returns what is held and clears both forms. Nothing is cached, so the files are the only
 * state.
 */
#include "platform/LostChangesNote.h"

#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace mirn::platform::LostChangesNote {

namespace {

const Logger& lostChangesLog()
{
    static const Logger instance(QStringLiteral("Launch"));
    return instance;
}

// The order in which take() reports losses. A keeper not listed here would never be reported by
// it.
constexpr Keeper kKeepers[] = {Keeper::store, Keeper::preferences};

// The name is both the "keeper" value in the note and the suffix of the mark file, so changing it
// orphans what is already on disk.
QString keeperName(Keeper keeper)
{
    return keeper == Keeper::store ? QStringLiteral("store") : QStringLiteral("preferences");
}

QString notePath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kFileName));
}

QString markPath(const QString& folder, Keeper keeper)
{
    return QDir(folder).filePath(QStringLiteral("lost-changes.") + keeperName(keeper));
}

// Anything at the path, a link included.
bool somethingStandsAt(const QString& path)
{
    struct stat info {};
    // lstat looks at a link itself, so a dangling link counts too. Any lstat failure counts as
    // nothing being there.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The counted losses the note holds, by keeper.
std::vector<Loss> readCounted(const QString& folder)
{
    std::vector<Loss> losses;
    const RegularFile::Read file = RegularFile::readAll(notePath(folder), O_NOFOLLOW);
    if (!file.isRead())
        return losses;
    // Bytes that don't parse give a null document, whose array is empty, so a damaged note reads
    // as no losses.
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.bytes).array()) {
        const QJsonObject object = entry.toObject();
        const QString keeper = object.value(QStringLiteral("keeper")).toString();
        Loss loss;
        loss.keeper = keeper == keeperName(Keeper::store) ? Keeper::store : Keeper::preferences;
        loss.reason = object.value(QStringLiteral("reason")).toString();
        loss.changes = object.value(QStringLiteral("changes")).toInteger();
        loss.since = Date::fromTimeIntervalSince1970(object.value(QStringLiteral("since")).toDouble());
        // An unknown keeper was mapped to preferences above, so the raw text is checked here. A
        // missing or non-numeric count reads as 0 and drops the entry.
        if ((keeper == keeperName(Keeper::store) || keeper == keeperName(Keeper::preferences)) && loss.changes > 0)
            losses.push_back(loss);
    }
    return losses;
}

bool writeCounted(const QString& folder, const std::vector<Loss>& losses)
{
    const QString path = notePath(folder);
    // An empty list is stored as no file at all, and a file that is already absent counts as
    // success.
    if (losses.empty())
        return !somethingStandsAt(path) || QFile::remove(path);
    QJsonArray entries;
    for (const Loss& loss : losses)
        entries.append(QJsonObject{{QStringLiteral("keeper"), keeperName(loss.keeper)},
                                   {QStringLiteral("reason"), loss.reason},
                                   {QStringLiteral("changes"), loss.changes},
                                   {QStringLiteral("since"), loss.since.timeIntervalSince1970()}});
    const QString failure = PrivateFiles::writeWhole(path, QJsonDocument(entries).toJson(QJsonDocument::Compact));
    if (!failure.isEmpty())
        lostChangesLog().error("cannot write the note of lost changes: %{public}@", failure);
    return failure.isEmpty();
}

std::vector<Loss> lossesWithout(std::vector<Loss> losses, Keeper keeper)
{
    std::erase_if(losses, [keeper](const Loss& loss) { return loss.keeper == keeper; });
    return losses;
}

}  // namespace

bool record(const QString& folder, const Loss& loss)
{
    if (!PrivateFiles::makeFolder(folder))
        return false;
    if (loss.changes > 0) {
        // Keeps at most one entry per keeper. With store 3 and preferences 2 in the note,
        // recording preferences 5 leaves store 3 and preferences 5.
        std::vector<Loss> losses = lossesWithout(readCounted(folder), loss.keeper);
        losses.push_back(loss);
        if (writeCounted(folder, losses)) {
            // The mark goes only once the note is written, so a failed write never costs an
            // existing mark.
            QFile::remove(markPath(folder, loss.keeper));
            return true;
        }
    }
    // Reached without a positive count or when the note could not be written. The mark keeps only
    // the fact of a loss, not its reason or time.
    return PrivateFiles::createFile(markPath(folder, loss.keeper));
}

bool holds(const QString& folder, Keeper keeper)
{
    if (somethingStandsAt(markPath(folder, keeper)))
        return true;
    const std::vector<Loss> counted = readCounted(folder);
    return std::any_of(counted.begin(), counted.end(), [keeper](const Loss& loss) { return loss.keeper == keeper; });
}

// Empty also when only a mark stands, so holds() can be true while this has nothing to return.
std::optional<Loss> counted(const QString& folder, Keeper keeper)
{
    for (const Loss& loss : readCounted(folder)) {
        if (loss.keeper == keeper)
            return loss;
    }
    return std::nullopt;
}

void withdraw(const QString& folder, Keeper keeper)
{
    if (somethingStandsAt(markPath(folder, keeper)))
        QFile::remove(markPath(folder, keeper));
    const std::vector<Loss> counted = readCounted(folder);
    const std::vector<Loss> left = lossesWithout(counted, keeper);
    // The note is rewritten only if an entry was dropped; dropping the last one deletes the file.
    if (left.size() != counted.size())
        writeCounted(folder, left);
}

std::vector<Loss> take(const QString& folder)
{
    const std::vector<Loss> counted = readCounted(folder);
    std::vector<Loss> losses;
    for (const Keeper keeper : kKeepers) {
        const auto found = std::find_if(counted.begin(), counted.end(), [keeper](const Loss& loss) { return loss.keeper == keeper; });
        // A counted entry wins over a mark. With a store mark and a note of 4 preferences changes,
        // the result is store with 0 changes, then preferences with 4.
        if (found != counted.end())
            losses.push_back(*found);
        else if (somethingStandsAt(markPath(folder, keeper)))
            losses.push_back(Loss{keeper, {}, 0, {}});
        // Told once: a note that cannot be removed would tell the same loss at every launch.
        if (somethingStandsAt(markPath(folder, keeper)) && !QFile::remove(markPath(folder, keeper)))
            lostChangesLog().error("cannot remove the mark of changes lost at the last quit");
    }
    if (somethingStandsAt(notePath(folder)) && !QFile::remove(notePath(folder)))
        lostChangesLog().error("cannot remove the note of changes lost at the last quit");
    return losses;
}

// False means either that nothing was unwritten or that the loss could not be recorded.
bool recordUnwrittenPreferences(const DefaultsStore& preferences, const QString& folder)
{
    const std::optional<DefaultsStore::Unwritten> unwritten = preferences.unwritten();
    if (!unwritten)
        return false;
    return record(folder, {Keeper::preferences, quitReason(preferences), unwritten->changes, unwritten->since});
}

QString quitReason(const DefaultsStore& preferences)
{
    switch (preferences.lastWriteRefusal()) {
    case DefaultsStore::WriteRefusal::noRoom:
        return QStringLiteral("the disk was full");
    case DefaultsStore::WriteRefusal::folderNotWritable:
        return QStringLiteral("the folder “%1” couldn't be written")
            .arg(QDir::toNativeSeparators(QFileInfo(preferences.filePath()).absolutePath()));
    case DefaultsStore::WriteRefusal::none:
    case DefaultsStore::WriteRefusal::other:
        break;
    }
    // The writer's own words name the cause ("the preferences file couldn't be replaced by its new copy, …").
    const QString words = preferences.lastWriteError();
    // Words that already name the file stand alone; others are wrapped, so "disk error" becomes
    // "the preferences file couldn't be written (disk error)".
    return words.startsWith(QLatin1String("the preferences file")) ? words
                                                                    : QStringLiteral("the preferences file couldn't be written (%1)").arg(words);
}

}  // namespace mirn::platform::LostChangesNote
