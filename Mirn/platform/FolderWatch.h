#pragma once

#include "platform/VdirChangeJournal.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

namespace mirn::platform {

// A watch on a few folders through the kernel's folder watch (inotify), on the thread that made it.
// One watch per folder reports every entry added, removed or renamed in it and every write to its
// files, in place or by rename, naming the file: no watch per file, so no limit on how many files a
// folder holds. (Qt's folder watch reports entries added and removed, not a file rewritten in place.)
class FolderWatch final : public QObject {
    Q_OBJECT
public:
    explicit FolderWatch(QObject* parent = nullptr);
    ~FolderWatch() override;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // False when the system gave no watch at all (no inotify, or no instance left).
    bool usable() const { return journal_.usable(); }
    // Starts watching the folder (again, when it was replaced). False when it cannot be watched: it
    // is gone, or the system's budget of watches is spent.
    bool watch(const QString& folder);
    void unwatch(const QString& folder);
    QStringList folders() const { return journal_.folders(); }
    bool isWatched(const QString& folder) const { return journal_.isWatched(folder); }

Q_SIGNALS:
    // `name` is the entry of `folder` that changed; empty for the folder itself (its attributes
    // changed, it was moved, or it went away, after which it is no longer watched).
    void changed(const QString& folder, const QString& name);
    // The kernel's queue ran over: anything in any watched folder may have changed.
    void overflowed();

private:
    void drain();

    VdirChangeJournal journal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace mirn::platform
