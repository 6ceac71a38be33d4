/*
 * Turns the kernel's folder events into the names that changed in each watched folder. Two maps
 * are kept in step, path to watch descriptor and descriptor to path: watch and unwatch work by
 * path, and drain needs the way back to tell whose event it read. When events may have been lost,
 * drain sets everything, and the folder lists it returns are then not the full story.
 */
#include "platform/VdirChangeJournal.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace mirn::platform {

namespace {

constexpr uint32_t kJournalEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE
                                  | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

// Non-blocking, so that drain can read until the queue is empty without stopping its thread. A
// failure leaves -1, which watch and drain test for.
VdirChangeJournal::VdirChangeJournal() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

VdirChangeJournal::~VdirChangeJournal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool VdirChangeJournal::watch(const QString& folder)
{
    if (fd_ < 0)
        return false;
    // Adding a watch for a path already watched returns its descriptor; a replaced folder gets a new one.
    const int wd = ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), kJournalEvents | IN_ONLYDIR);
    if (wd < 0) {
        unwatch(folder);
        return false;
    }
    // The path now leads to another folder. Events of the old descriptor must no longer be
    // reported under this path, so its way back goes too.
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

void VdirChangeJournal::unwatch(const QString& folder)
{
    // The kernel still queues an IN_IGNORED event for a removed watch; drain no longer finds its
    // descriptor and skips it.
    const auto known = watches_.constFind(folder);
    if (known == watches_.cend())
        return;
    ::inotify_rm_watch(fd_, *known);
    folders_.remove(*known);
    watches_.erase(known);
}

VdirChangeJournal::Changes VdirChangeJournal::drain()
{
    Changes changes;
    if (fd_ < 0) {
        changes.everything = true;
        return changes;
    }
    // Aligned because events are read in place through a cast pointer. The kernel fills in whole
    // events, so none is split between two reads.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN)
                changes.everything = true;
            break;
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Stepped on before the tests below, so that each continue reaches the next event.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // An overflow event belongs to no watch (its descriptor is -1), so it must be tested
            // before the lookup.
            if (event->mask & IN_Q_OVERFLOW) {
                changes.everything = true;
                continue;
            }
            const auto folder = folders_.constFind(event->wd);
            if (folder == folders_.cend())
                continue;
            const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
            changes.folders[*folder].insert(name);
            if (event->mask & IN_IGNORED) {
                // The folder went away or was replaced: it is no longer watched.
                watches_.remove(*folder);
                folders_.erase(folder);
            }
        }
    }
    return changes;
}

}  // namespace mirn::platform
