#pragma once

#include <QString>

namespace mirn::platform {

// What the build knows about itself: the marketing version, the build ordinal (the number of
// commits, rising with every build that lands) and the commit it was built from.
struct BundleInfo {
    QString bundleIdentifier;  // "co.quorix.Mirn"
    QString shortVersion;      // "0.1.0"
    QString buildNumber;       // the build ordinal as text
    int buildOrdinal = 0;
    QString commit;

    static const BundleInfo& main();
};

}  // namespace mirn::platform
