/*
 * Checks that drag advisory records survive a trip through JSON unchanged and that decoding yields
 * no value for input that is incomplete, unknown or malformed.
 */
#include "scheduling/DragAdvisory.h"

#include <gtest/gtest.h>

using namespace mirn;

TEST(DragAdvisoryRecords, RoundTripAndStrictDecoding)
{
    // The half second makes the round trip prove that fractions of a placement time are kept.
    const DragAdvisoryIdentity identity{"task", platform::Date(763000000.5), DragAdvisoryReason::laterThanOpening};
    const DragAdvisoryDecision decision{identity, "An earlier opening is still clear.", {"Move earlier", platform::Date(762990000.0)}};
    EXPECT_EQ(DragAdvisoryDecision::decode(decision.toJson()), decision);

    const DragAdvisoryLifecycle lifecycle{identity, "visit-1", 2, std::nullopt, false};
    EXPECT_EQ(DragAdvisoryLifecycle::decode(lifecycle.toJson()), lifecycle);
    // An empty last visit is left out when writing, while the first case below shows that an
    // explicit null is accepted when reading.
    EXPECT_FALSE(lifecycle.toJson().contains("lastCalendarVisit"));

    // A valid identity shared by the first two cases, so that the missing retirement flag alone
    // accounts for the second one failing.
    const QByteArray identityJson = R"({"taskID":"t","placement":1.5,"reason":"outsideDay"})";
    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
    };
    const Case cases[] = {
        {"null last visit", R"({"identity":)" + identityJson + R"(,"creationCalendarVisit":"v","qualifyingVisits":0,"lastCalendarVisit":null,"isRetired":true})", true},
        {"no retirement flag", R"({"identity":)" + identityJson + R"(,"creationCalendarVisit":"v","qualifyingVisits":0})", false},
        {"unknown reason", R"({"identity":{"taskID":"t","placement":1.5,"reason":"sideways"},"creationCalendarVisit":"v","qualifyingVisits":0,"isRetired":false})", false},
        {"not JSON", "{oops", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DragAdvisoryLifecycle::decode(c.json).has_value(), c.decodes);
    }
}
