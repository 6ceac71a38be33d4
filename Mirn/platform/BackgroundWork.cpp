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

}  // namespace mirn::platform
