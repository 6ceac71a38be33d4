#pragma once

namespace mirn::platform {

// True when the process runs under the test runner (MIRN_TEST_HOST=1): stores are in memory, the
// defaults suite is throw-away and nothing is written to the person's folders.
bool isTestHost();

}  // namespace mirn::platform
