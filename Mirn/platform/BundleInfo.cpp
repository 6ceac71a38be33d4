/*
 * Gathers the MIRN_ build macros into one record made on first use, and renders that record as a
 * text-only map on request.
 */
#include "platform/BundleInfo.h"

#include "mirn/BundleInfoValues.h"

namespace mirn::platform {

const BundleInfo& BundleInfo::main()
{
    // Values are matched to fields by position, so their order must follow the declaration in the
    // struct. The ordinal's text and number come from one macro and cannot disagree.
    static const BundleInfo info{
        QStringLiteral("co.quorix.Mirn"),
        QStringLiteral(MIRN_VERSION_TEXT),
        QString::number(MIRN_BUILD_ORDINAL),
        MIRN_BUILD_ORDINAL,
        QStringLiteral(MIRN_COMMIT_TEXT),
        QStringLiteral(MIRN_BRANCH_TEXT),
        MIRN_BUILD_DIRTY != 0,
    };
    return info;
}

QVariantMap BundleInfo::infoDictionary() const
{
    QVariantMap info{
        {QStringLiteral("CFBundleIdentifier"), bundleIdentifier},
        {QStringLiteral("CFBundleShortVersionString"), shortVersion},
        {QStringLiteral("CFBundleVersion"), buildNumber},
        {QStringLiteral("MirnBuildOrdinal"), QString::number(buildOrdinal)},
        {QStringLiteral("MirnBuildDirty"), dirty ? QStringLiteral("1") : QStringLiteral("0")},
    };
    // An unknown commit leaves its key out instead of storing empty text.
    if (!commit.isEmpty())
        info.insert(QStringLiteral("MirnBuildCommit"), commit);
    if (!branch.isEmpty())
        info.insert(QStringLiteral("MirnBuildBranch"), branch);
    return info;
}

}  // namespace mirn::platform
