#include "platform/BackgroundWork.h"

#include <QThreadPool>

namespace mirn::platform {

QThreadPool& backgroundPool()
{
    // Never torn down: the quit ends the process without waiting for jobs nobody will see the end of.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool();
        made->setObjectName(QStringLiteral("Mirn background"));
        return made;
    }();
    return *pool;
}

void keepPaintingHelpersToOne()
{
    QThreadPool* painting = QThreadPool::globalInstance();
    if (!painting)
        return;
    painting->setMaxThreadCount(1);
    // A helper that expired would be started again by the next large fill, inside that frame.
    painting->setExpiryTimeout(-1);
}

}  // namespace mirn::platform
