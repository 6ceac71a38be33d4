#pragma once

#include "app/StoreBackup.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace mirn {

// SQLite's quick check of the primary store begun on a pooled thread as the process starts, so that it
// runs while the application object is made instead of holding up the recovery ladder. It reads the
// main file alone, creating and locking nothing, and only when no write-ahead log holds anything: then
// the main file is the whole store. Its verdict is given only when the main file is still the one it
// read (same inode, size and modification time) and no log has appeared since; otherwise, or when
// it was not begun, `report` makes the ladder's own check on the calling thread.
class EarlyStoreCheck {
public:
    // Nothing is begun for an absent path or file.
    explicit EarlyStoreCheck(const std::optional<QString>& path);
    ~EarlyStoreCheck();
    EarlyStoreCheck(const EarlyStoreCheck&) = delete;
    EarlyStoreCheck& operator=(const EarlyStoreCheck&) = delete;

    // The check of `path` (waits for the early one when it applies).
    StoreBackup::QuickCheckReport report(const QString& path);
    // Whether the last `report` was the early verdict.
    bool usedEarlyVerdict() const { return usedEarly_; }

    struct FileState {
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const FileState&) const = default;
    };

private:
    QString path_;
    std::optional<FileState> before_;
    QFuture<StoreBackup::QuickCheckReport> early_;
    bool usedEarly_ = false;
};

}  // namespace mirn
