/*
 * Checks the scoring of a five-question form. The answers add up to a total, the total selects a
 * chronotype through two limits, and a score can be turned back into the answer that carries it.
 * The lookup returns an empty optional for a score that no answer has.
 */
#include "model/RMEQ.h"

#include <gtest/gtest.h>

namespace mirn {
// A named namespace keeps the using-directive out of the other tests built beside this file.
namespace rmeq_tests {
using namespace RMEQ;

TEST(RMEQTests, TotalsMapToChronotypesAtTheirThresholds)
{
    struct Case {
        int total;
        Chronotype expected;
    };
    // The pairs 11/12 and 17/18 stand on both sides of a limit, so moving either limit by one
    // point fails here; 4 and 25 are the totals of the two extreme answer sets below.
    for (const Case& c : {Case{4, Chronotype::wolf}, Case{11, Chronotype::wolf}, Case{12, Chronotype::bear},
                          Case{17, Chronotype::bear}, Case{18, Chronotype::lion}, Case{25, Chronotype::lion}})
        EXPECT_EQ(chronotype(c.total), c.expected) << c.total;

    const Answers morning{GetUpTime::fiveToSixThirty, MorningTiredness::veryRefreshed, EveningTiredness::eightToNine,
                          FeelBestPeak::fiveToEight, SelfAssessment::definitelyMorning};
    EXPECT_EQ(morning.total(), 25);
    EXPECT_EQ(morning.chronotype(), Chronotype::lion);
    const Answers evening{GetUpTime::elevenToNoon, MorningTiredness::veryTired, EveningTiredness::twoToThree,
                          FeelBestPeak::tenToFiveAM, SelfAssessment::definitelyEvening};
    EXPECT_EQ(evening.total(), 4);
    EXPECT_EQ(evening.chronotype(), Chronotype::wolf);
    // Unanswered questions start from middle answers: 15 lies between 12 and 17.
    EXPECT_EQ(Answers().total(), 15);
    EXPECT_EQ(Answers().chronotype(), Chronotype::bear);
}

TEST(RMEQTests, AnswersAreFoundByTheirScoresOnly)
{
    EXPECT_EQ(fromScore<SelfAssessment>(0), SelfAssessment::definitelyEvening);
    EXPECT_EQ(fromScore<SelfAssessment>(2), SelfAssessment::ratherEvening);
    EXPECT_EQ(fromScore<SelfAssessment>(4), SelfAssessment::ratherMorning);
    EXPECT_EQ(fromScore<SelfAssessment>(6), SelfAssessment::definitelyMorning);
    // These scores go up in steps of two, so odd numbers must not be rounded to a neighbour.
    for (int score : {1, 3, 5})
        EXPECT_FALSE(fromScore<SelfAssessment>(score).has_value()) << score;
    EXPECT_FALSE(fromScore<MorningTiredness>(0).has_value());
    EXPECT_FALSE(fromScore<MorningTiredness>(5).has_value());
    EXPECT_FALSE(fromScore<GetUpTime>(6).has_value());
    EXPECT_FALSE(fromScore<EveningTiredness>(0).has_value());
    // The answer worth 1 closes each of these three case lists.
    EXPECT_EQ(fromScore<GetUpTime>(1), RMEQ::allCases<GetUpTime>().back());
    EXPECT_EQ(fromScore<EveningTiredness>(1), RMEQ::allCases<EveningTiredness>().back());
    EXPECT_EQ(fromScore<FeelBestPeak>(1), RMEQ::allCases<FeelBestPeak>().back());
    EXPECT_EQ(label(GetUpTime::elevenToNoon), QString::fromUtf8("11:00 AM \u2013 12:00 PM"));
    EXPECT_EQ(question<SelfAssessment>(), QStringLiteral("Are you a morning type or an evening type?"));
}

}  // namespace
}  // namespace mirn
