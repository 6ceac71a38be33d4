#pragma once

#include "platform/Date.h"
#include "platform/FileRefusal.h"
#include "platform/LostChangesNote.h"

#include <QByteArray>
#include <QString>
#include <QMap>
#include <optional>

namespace mirn::platform {

// Room beside a store's file ("<file>.held") for the changes the file itself cannot take, so that a
// quit nobody could ask (a logout's signal) while the disk is full does not lose them. The room is
// made while the disk has it: a file of zeros, written out in full. Changes then go into it in place,
// never past its end, so a disk that is full still takes them (on a file system that rewrites a
// file's blocks where they are; one that copies on write may refuse). What does not fit is counted
// instead, so that the next launch can say what was lost. Where the room takes nothing at all (it cannot
// be written, or is gone), the store's loss in the note of lost changes beside it (a name and no data,
// which a full disk still makes) says so to the next launch.
//
// The room is written only when it is a regular file of its own: a link in its place is never written
// through, and it or a FIFO is replaced by a new room, as a damaged file is.
class HeldChangesFile {
public:
    static constexpr qint64 kRoomBytes = 256 * 1024;
    static constexpr const char* kSuffix = ".held";

    // What the last session left.
    struct Contents {
        enum class Kind { nothing, changes, lost };
        Kind kind = Kind::nothing;
        QByteArray changes;               // kind changes: the store's encoded changes
        QMap<QString, int> lostCounts;  // kind lost: changes by entity
        // Changes were lost uncounted: the room took nothing, or a crash left it half-written.
        bool lostUncounted = false;
        // The room held changes that do not read back whole (a crash left it half-written).
        bool torn = false;
        // The store's loss the note of lost changes counts: why, how many, since when.
        std::optional<LostChangesNote::Loss> noted;
    };
    // Why the file refused the changes, and since when they wait.
    struct Refused {
        FileRefusal refusal = FileRefusal::other;
        Date since;
    };
    // What a refused save could keep past the session.
    enum class Kept { changes, counts, nothing };

    explicit HeldChangesFile(QString storePath);

    const QString& path() const { return path_; }
    // Reads what the last session left; nothing for a missing, damaged or non-regular file.
    Contents read() const;
    // Makes the room when it is not there in full, in place of anything that is not a regular file of
    // its own (a failure is logged and leaves less room or none). True when the room is there in full.
    bool makeRoom();
    // Puts the changes in the room, or, when they do not fit, the counts of what is lost; when the room
    // takes neither, the mark. What is lost is also noted with its cause and count for the next launch.
    Kept keep(const QByteArray& changes, const QMap<QString, int>& counts, const Refused& why);
    // Why a refused save's changes were lost, as the next launch tells it after "…couldn't be saved: ":
    // "the disk was full", "its data file was read-only", ...
    static QString lossReason(FileRefusal refusal);
    // Empties the room (the file keeps its size) and takes the store's loss out of the note.
    void clear();

private:
    bool writeInPlace(const QByteArray& bytes);
    bool replaceWithNewRoom();

    QString path_;
    QString folder_;  // the store's, where the note of lost changes is
};

}  // namespace mirn::platform
