#pragma once

#include "platform/Date.h"

#include <QString>

#include <optional>
#include <vector>

namespace mirn::platform {

class DefaultsStore;

// What a session could not keep past its end, one loss per keeper of the person's changes, in one note in
// the data folder for the next launch to tell. The data folder is the store's, which stays writable where
// the preferences folder refuses writes.
//
// A counted loss is written in the note ("lost-changes.json"); a loss not counted, or one the disk would
// not take even that much of, is left as an empty mark beside it ("lost-changes.<keeper>"): a name and no
// data, which a full disk still makes.
namespace LostChangesNote {

inline constexpr const char* kFileName = "lost-changes.json";

enum class Keeper {
    store,        // the records' changes that nothing could set aside
    preferences,  // the settings and the saved plans a quit could not write
};

struct Loss {
    Keeper keeper = Keeper::store;
    // Why, as of the loss ("the disk was full"); empty when not counted.
    QString reason;
    // How many changes; 0 when they could not be counted.
    qint64 changes = 0;
    // When the first of the lost changes was made.
    Date since;
};

// Notes the loss in place of the keeper's earlier one; false when not even its mark could be made (then
// only the log knows).
bool record(const QString& folder, const Loss& loss);
// Whether the note holds a loss of the keeper.
bool holds(const QString& folder, Keeper keeper);
// The keeper's counted loss; none when the note holds none (or only its mark).
std::optional<Loss> counted(const QString& folder, Keeper keeper);
// Takes the keeper's loss back: its changes were written after all, or it has told the loss itself.
void withdraw(const QString& folder, Keeper keeper);
// Every loss the note holds, one per keeper in the keepers' order; the note is removed (told once).
std::vector<Loss> take(const QString& folder);

// At the quit, after the last write of the preferences: notes the changes `preferences` could not
// write; false when none were left unwritten or nothing could be noted.
bool recordUnwrittenPreferences(const DefaultsStore& preferences, const QString& folder);
// Why the preferences were not written, as of the quit: "the disk was full", "the folder “…” couldn't
// be written".
QString quitReason(const DefaultsStore& preferences);

}  // namespace LostChangesNote

}  // namespace mirn::platform
