#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace mirn::platform {

// What changed in a few folders since it was last asked, from the kernel's folder watch (inotify):
// a watch on a folder reports every entry added, removed or renamed in it and every write to or
// attribute change of its files, however many files it holds. Changes queue up in the kernel as they
// happen, so asking gives everything done before the call. Not a QObject and not tied to an event
// loop: any one thread may own it.
class VdirChangeJournal {
public:
    struct Changes {
        // The queue overflowed or the watch failed: anything may have changed.
        bool everything = false;
        // By watched folder: the names of the entries that changed in it; an empty name stands for
        // the folder itself (its attributes changed, or it went away).
        QHash<QString, QSet<QString>> folders;
    };

    VdirChangeJournal();
    ~VdirChangeJournal();
    VdirChangeJournal(const VdirChangeJournal&) = delete;
    VdirChangeJournal& operator=(const VdirChangeJournal&) = delete;

    // False when the system gave no watch (none left, or no inotify): nothing can be trusted.
    bool usable() const { return fd_ >= 0; }
    // Starts watching the folder (again, when it was replaced). False when it cannot be watched.
    bool watch(const QString& folder);
    void unwatch(const QString& folder);
    bool isWatched(const QString& folder) const { return watches_.contains(folder); }
    QList<QString> folders() const { return watches_.keys(); }
    // Readable when changes wait, for an event loop that drains on notice.
    int descriptor() const { return fd_; }
    Changes drain();

private:
    int fd_ = -1;
    QHash<QString, int> watches_;
    QHash<int, QString> folders_;
};

}  // namespace mirn::platform
