#pragma once

#include "platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace mirn::test {

// Lets the defaults' writer thread finish what it was given and hands its outcome back (failures told,
// retries armed), as the event loop would; whether it finished within five seconds.
inline bool writesSettle(platform::DefaultsStore& defaults)
{
    const QDeadlineTimer deadline(5000);
    while (defaults.isWriting()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

}  // namespace mirn::test
