/*
 * Sorts a questionnaire total into a chronotype by two rising limits.
 */
#include "model/RMEQ.h"

namespace mirn::RMEQ {

Chronotype chronotype(int total)
{
    if (total < 12)
        return Chronotype::wolf;
    if (total < 18)
        return Chronotype::bear;
    return Chronotype::lion;
}

}  // namespace mirn::RMEQ
