#pragma once

#include "platform/Date.h"
#include "platform/DefaultsStore.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace mirn {

// The one defaults store of the process, through which every defaults key is read and written.
class MirnDefaults {
public:
    static constexpr const char* kStandardSuite = "co.quorix.Mirn";
    // Test suites are "co.quorix.Mirn.tests.<pid>".
    static constexpr const char* kTestSuiteBase = "co.quorix.Mirn.tests";

    // Chosen at first use, once per process even when several threads get there together: the
    // standard suite normally, a throw-away suite of this process's own under a test host.
    static platform::DefaultsStore& store();

    // "co.quorix.Mirn.tests." followed by the process identifier.
    static QString testSuiteName(qint64 pid);

    // Removes suites left behind by earlier test runs from the defaults folder.
    static void removeStaleTestSuites();

    // What the choice and the clean-up depend on; tests pass their own.
    struct Environment {
        bool testHost = false;
        QString folder;  // the defaults folder, one "<suite>.json" per suite
        qint64 pid = 0;
        platform::Date now;
        std::function<bool(qint64 pid)> processExists;

        static Environment current();
    };
    static std::unique_ptr<platform::DefaultsStore> makeStore(const Environment& environment);
    // Returns the names of the suites it removed.
    static QStringList removeStaleTestSuites(const Environment& environment);

    // Whether a process with this identifier exists (signal 0 succeeds or is refused for lack of
    // permission).
    static bool processExists(qint64 pid);
};

}  // namespace mirn
