#include "app/StoreDamageNotices.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace mirn {

StoreDamageNotices& StoreDamageNotices::shared()
{
    static StoreDamageNotices* const instance = [] {
        auto* notices = new StoreDamageNotices;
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
    return std::exchange(pending_, {});
}

}  // namespace mirn
