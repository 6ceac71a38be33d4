#include "reading/BackgroundTaskClassifier.h"
#include "state/ArchHarness.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

// The state object's one on-device model client: under the test host the inert one, and the model's
// status comes from the platform, which has no model here.
TEST(FoundationClassifierWiring, TheStateObjectHoldsOneInertClient)
{
    test::ArchHarness h(berlin(2026, 3, 4, 15));
    BackgroundTaskClassifier& client = h.arch->foundationClassifier();
    EXPECT_EQ(&client, &h.arch->foundationClassifier());
    EXPECT_NE(dynamic_cast<InertTaskClassifier*>(&client), nullptr);
    EXPECT_FALSE(client.isAvailable());

    bool answered = false;
    client.fallbackParse(QStringLiteral("call mom friday"), berlin(2026, 3, 4, 15), {QStringLiteral("Work")},
                         [&answered](std::optional<FallbackParseDraft> draft) {
                             answered = true;
                             EXPECT_FALSE(draft);
                         });
    EXPECT_TRUE(answered);

    EXPECT_EQ(h.arch->services().foundationModelStatus(),
              FoundationModelStatus::unavailable(FoundationModelUnavailableReason::deviceNotEligible));
}
