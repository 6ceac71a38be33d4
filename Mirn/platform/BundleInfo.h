#pragma once

#include <QString>
#include <QVariantMap>

namespace mirn::platform {

// What the build knows about itself: the marketing version, the build ordinal (the number of
// commits, rising with every build that lands), the commit and branch it was built from and whether
// the working tree had changes. All fixed when the build was configured.
struct BundleInfo {
    QString bundleIdentifier;  // "co.quorix.Mirn"
    QString shortVersion;      // "0.1.0"
    QString buildNumber;       // the build ordinal as text
    int buildOrdinal = 0;
    QString commit;            // empty when the build was not made from a git checkout
    QString branch;            // empty when unknown or on a detached head
    bool dirty = false;

    static const BundleInfo& main();

    // The same facts under the info keys the rest of the program reads: "CFBundleIdentifier",
    // "CFBundleShortVersionString", "CFBundleVersion", "MirnBuildOrdinal", and "MirnBuildCommit",
    // "MirnBuildBranch" (each only when known) and "MirnBuildDirty" ("1" or "0"). All values are text.
    QVariantMap infoDictionary() const;
};

}  // namespace mirn::platform
