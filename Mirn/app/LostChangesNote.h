#pragma once

#include "platform/Date.h"

#include <QString>
#include <QStringList>

namespace mirn::platform {
class DefaultsStore;
}

namespace mirn {

// What a session could not save before it ended (a quit that found a folder refusing writes or a full
// disk), kept in a small note beside the store for the next launch to tell. The note lives in the data
// folder, which stays writable where the preferences folder refuses writes.
namespace LostChangesNote {

inline constexpr const char* kFileName = "lost-changes.json";

struct Loss {
    // The person's word for what was lost ("your settings and saved plans").
    QString what;
    // Why, as of the quit ("the disk was full").
    QString reason;
    qint64 changes = 0;
    // When the first of the lost changes was made.
    platform::Date since;
};

// Adds the loss to the note in `folder`; false when the note cannot be written either (then only the
// log knows).
bool record(const QString& folder, const Loss& loss);
// At the quit, after the last write of the preferences: notes the changes `preferences` could not
// write; false when none were left unwritten or the note could not be written.
bool recordUnwrittenPreferences(const platform::DefaultsStore& preferences, const QString& folder);
// The notices of every loss the note holds, for the person; the note is removed. None without a note.
QStringList take(const QString& folder);
// "Some changes from your last session couldn't be saved: <reason> when Mirn quit. Lost: <n> changes to
// <what>, made since <time>."
QString notice(const Loss& loss);
// Why the preferences were not written, as of the quit: "the disk was full", "the folder “…” couldn't
// be written".
QString quitReason(const platform::DefaultsStore& preferences);

}  // namespace LostChangesNote

}  // namespace mirn
