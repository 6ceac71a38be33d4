#pragma once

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
// instead, so that the next launch can say what was lost.
class HeldChangesFile {
public:
    static constexpr qint64 kRoomBytes = 256 * 1024;
    static constexpr const char* kSuffix = ".held";

    // What the file holds.
    struct Contents {
        enum class Kind { nothing, changes, lost };
        Kind kind = Kind::nothing;
        QByteArray changes;               // kind changes: the store's encoded changes
        QMap<QString, int> lostCounts;  // kind lost: changes by entity
    };

    explicit HeldChangesFile(QString storePath);

    const QString& path() const { return path_; }
    // Reads what the last session left; nothing for a missing, damaged or non-regular file.
    Contents read() const;
    // Makes the room when it is not there in full (a failure is logged and leaves less room or none).
    void makeRoom();
    // Puts the changes in the room, or, when they do not fit, the counts of what is lost. True when the
    // changes themselves were kept.
    bool keep(const QByteArray& changes, const QMap<QString, int>& counts);
    // Empties the room (the file keeps its size).
    void clear();

private:
    bool writeInPlace(const QByteArray& bytes);

    QString path_;
};

}  // namespace mirn::platform
