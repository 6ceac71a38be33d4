/*
 * Carries word of unsaved changes from one session to the next through a small JSON array in the
 * given folder. On the way out, record appends one object per loss, with
 * recordUnwrittenPreferences filling it from the defaults store; later, take turns the objects
 * into sentences and deletes the file. Both sides spell out the same four keys, so a key renamed
 * in one must be renamed in the other. The time is stored as seconds since 1970 and becomes local
 * text only when the notice is built.
 */
#include "app/LostChangesNote.h"

#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>

namespace mirn::LostChangesNote {

namespace {

const platform::Logger& lostChangesLog()
{
    static const platform::Logger instance(QStringLiteral("Launch"));
    return instance;
}

QString notePath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kFileName));
}

QJsonArray readNote(const QString& path)
{
    const platform::RegularFile::Read file = platform::RegularFile::readAll(path);
    if (!file.isRead())
        return {};
    // Bytes that are not a JSON array give an empty one, so record then starts afresh and take has
    // nothing to tell.
    return QJsonDocument::fromJson(file.bytes).array();
}

}  // namespace

bool record(const QString& folder, const Loss& loss)
{
    const QString path = notePath(folder);
    QJsonArray losses = readNote(path);
    losses.append(QJsonObject{{QStringLiteral("what"), loss.what},
                              {QStringLiteral("reason"), loss.reason},
                              {QStringLiteral("changes"), loss.changes},
                              {QStringLiteral("since"), loss.since.timeIntervalSince1970()}});
    if (!platform::PrivateFiles::makeFolder(folder))
        return false;
    QSaveFile file(path);
    // Asked before commit() puts a file at this path; afterwards the answer would be yes for a new
    // note too.
    const bool existed = QFile::exists(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    platform::PrivateFiles::restrictNew(file, existed);
    file.write(QJsonDocument(losses).toJson(QJsonDocument::Compact));
    // QSaveFile remembers a failed write, so commit() then returns false and leaves an earlier
    // note as it was.
    return file.commit();
}

bool recordUnwrittenPreferences(const platform::DefaultsStore& preferences, const QString& folder)
{
    const std::optional<platform::DefaultsStore::Unwritten> unwritten = preferences.unwritten();
    if (!unwritten)
        return false;
    return record(folder, {QStringLiteral("your settings and saved plans"), quitReason(preferences), unwritten->changes, unwritten->since});
}

QStringList take(const QString& folder)
{
    const QString path = notePath(folder);
    // Returning here also keeps the removal below from failing, and logging an error, at launches
    // with no note.
    if (!QFile::exists(path))
        return {};
    QStringList notices;
    for (const QJsonValue& entry : readNote(path)) {
        const QJsonObject object = entry.toObject();
        Loss loss;
        loss.what = object.value(QStringLiteral("what")).toString();
        loss.reason = object.value(QStringLiteral("reason")).toString();
        loss.changes = object.value(QStringLiteral("changes")).toInteger();
        loss.since = platform::Date::fromTimeIntervalSince1970(object.value(QStringLiteral("since")).toDouble());
        // Missing or mistyped fields read as empty text or 0, so entries without a usable subject
        // or count drop out here.
        if (!loss.what.isEmpty() && loss.changes > 0)
            notices.append(notice(loss));
    }
    // Told once: a note that cannot be removed would tell the same loss at every launch.
    if (!QFile::remove(path))
        lostChangesLog().error("cannot remove the note of changes lost at the last quit");
    return notices;
}

QString notice(const Loss& loss)
{
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(loss.since.timeIntervalSince1970() * 1000.0));
    const QString count = loss.changes == 1 ? QStringLiteral("1 change to %1").arg(loss.what)
                                            : QStringLiteral("%1 changes to %2").arg(loss.changes).arg(loss.what);
    // One call fills the three places in a single pass, so a percent sign in the reason, say from
    // a folder name, is not taken for a placeholder.
    return QStringLiteral("Some changes from your last session couldn't be saved: %1 when Mirn quit. Lost: %2, made since %3.")
        .arg(loss.reason, count, QLocale().toString(since, QLocale::ShortFormat));
}

QString quitReason(const platform::DefaultsStore& preferences)
{
    switch (preferences.lastWriteRefusal()) {
    case platform::DefaultsStore::WriteRefusal::noRoom:
        return QStringLiteral("the disk was full");
    case platform::DefaultsStore::WriteRefusal::folderNotWritable:
        return QStringLiteral("the folder “%1” couldn't be written")
            .arg(QDir::toNativeSeparators(QFileInfo(preferences.filePath()).absolutePath()));
    case platform::DefaultsStore::WriteRefusal::none:
    case platform::DefaultsStore::WriteRefusal::other:
        break;
    }
    return QStringLiteral("the preferences file couldn't be written (%1)").arg(preferences.lastWriteError());
}

}  // namespace mirn::LostChangesNote
