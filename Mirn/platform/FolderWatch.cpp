/*
 * Turns folder events into Qt signals: the notifier fires when the journal's descriptor is
 * readable, and drain empties the journal and emits what it held.
 */
#include "platform/FolderWatch.h"

#include <QSocketNotifier>

namespace mirn::platform {

FolderWatch::FolderWatch(QObject* parent) : QObject(parent)
{
    // Without a usable journal notifier_ stays null, so drain never runs and no signal is emitted.
    if (!journal_.usable())
        return;
    notifier_ = new QSocketNotifier(journal_.descriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FolderWatch::drain);
}

FolderWatch::~FolderWatch()
{
    // Deleted here while journal_ still exists; QObject's own child cleanup runs only after the
    // members are destroyed.
    delete notifier_;
}

bool FolderWatch::watch(const QString& folder)
{
    return journal_.watch(folder);
}

void FolderWatch::unwatch(const QString& folder)
{
    journal_.unwatch(folder);
}

void FolderWatch::drain()
{
    // Each entry is told once per read, however many events name it.
    const VdirChangeJournal::Changes changes = journal_.drain();
    if (changes.everything)
        Q_EMIT overflowed();
    for (auto folder = changes.folders.cbegin(); folder != changes.folders.cend(); ++folder) {
        for (const QString& name : folder.value())
            Q_EMIT changed(folder.key(), name);
    }
}

}  // namespace mirn::platform
