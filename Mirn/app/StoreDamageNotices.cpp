/*
 * Gathers notices from any thread under one mutex and hands them out in a single batch. A report
 * stores its text before it queues the signal, so a listener that then calls take() finds it
 * unless an earlier take already did.
 */
#include "app/StoreDamageNotices.h"

#include "platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <utility>

namespace mirn {

StoreDamageNotices& StoreDamageNotices::shared()
{
    static StoreDamageNotices* const instance = [] {
        auto* notices = new StoreDamageNotices;
        // The first caller may be a worker thread, so the object moves to the application's
        // thread, whose event loop then delivers the queued signal.
        if (QCoreApplication* application = QCoreApplication::instance())
            notices->moveToThread(application->thread());
        return notices;
    }();
    return *instance;
}

void StoreDamageNotices::report(const QString& notice)
{
    {
        QMutexLocker lock(&mutex_);
        pending_.push_back(notice);
    }
    QMetaObject::invokeMethod(this, [this] { Q_EMIT reported(); }, Qt::QueuedConnection);
}

QStringList StoreDamageNotices::take()
{
    QMutexLocker lock(&mutex_);
    // Preferences are read long before any window, by a layer that knows nothing of notices.
    for (const QString& path : platform::DefaultsStore::takeUnreadableFiles()) {
        const QString name = QFileInfo(path).fileName();
        // Goes ahead of the stores' notices; the single arg call fills both %1 places.
        pending_.push_front(QStringLiteral("Your preferences (%1) could not be read, so Mirn started with its usual settings. "
                                           "The file is kept: before anything new is saved it is moved beside itself as "
                                           "%1.corrupt-<date>.")
                                .arg(name));
    }
    return std::exchange(pending_, {});
}

}  // namespace mirn
