#include "platform/FolderWatch.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace mirn::platform {

namespace {

// Reading a file (its access time) and opening it are left out: the store's own reads must not
// look like changes.
constexpr uint32_t kFolderWatchEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE
                                      | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

FolderWatch::FolderWatch(QObject* parent) : QObject(parent), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (fd_ < 0)
        return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FolderWatch::drain);
}

FolderWatch::~FolderWatch()
{
    delete notifier_;
    if (fd_ >= 0)
        ::close(fd_);
}

bool FolderWatch::watch(const QString& folder)
{
    if (fd_ < 0)
        return false;
    // A path already watched gives its descriptor again; a replaced folder gets a new one.
    const int wd = ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), kFolderWatchEvents);
    if (wd < 0) {
        unwatch(folder);
        return false;
    }
    if (const auto known = watches_.constFind(folder); known != watches_.cend() && *known != wd) {
        ::inotify_rm_watch(fd_, *known);
        folders_.remove(*known);
    }
    // One descriptor may stand for two paths (a link to a watched folder): the later path keeps it.
    if (const auto other = folders_.constFind(wd); other != folders_.cend() && *other != folder)
        watches_.remove(*other);
    watches_.insert(folder, wd);
    folders_.insert(wd, folder);
    return true;
}

void FolderWatch::unwatch(const QString& folder)
{
    const auto known = watches_.constFind(folder);
    if (known == watches_.cend())
        return;
    ::inotify_rm_watch(fd_, *known);
    folders_.remove(*known);
    watches_.erase(known);
}

void FolderWatch::drain()
{
    alignas(inotify_event) char buffer[16 * 1024];
    // Told once each per read, however many events name them.
    QHash<QString, QSet<QString>> seen;
    bool overflow = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            const auto folder = folders_.constFind(event->wd);
            if (folder == folders_.cend())
                continue;
            const QString path = *folder;
            seen[path].insert(event->len > 0 ? QFile::decodeName(event->name) : QString());
            if (event->mask & IN_IGNORED) {
                // The folder went away or was replaced: its watch is gone.
                watches_.remove(path);
                folders_.remove(event->wd);
            }
        }
    }
    if (overflow)
        Q_EMIT overflowed();
    for (auto folder = seen.cbegin(); folder != seen.cend(); ++folder) {
        for (const QString& name : folder.value())
            Q_EMIT changed(folder.key(), name);
    }
}

}  // namespace mirn::platform
