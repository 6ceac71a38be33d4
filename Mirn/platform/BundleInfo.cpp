#include "platform/BundleInfo.h"

#include "mirn/BundleInfoValues.h"

namespace mirn::platform {

const BundleInfo& BundleInfo::main()
{
    static const BundleInfo info{
        QStringLiteral("co.quorix.Mirn"),
        QStringLiteral(MIRN_VERSION_TEXT),
        QString::number(MIRN_BUILD_ORDINAL),
        MIRN_BUILD_ORDINAL,
        QStringLiteral(MIRN_COMMIT_TEXT),
    };
    return info;
}

}  // namespace mirn::platform
