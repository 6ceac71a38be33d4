/*
 * Reads the variable on each call; only exactly "1" counts.
 */
#include "platform/TestHost.h"

#include <QString>
#include <QtGlobal>

namespace mirn::platform {

bool isTestHost()
{
    return qEnvironmentVariable("MIRN_TEST_HOST") == QLatin1String("1");
}

}  // namespace mirn::platform
