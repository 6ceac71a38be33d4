/*
 * Orders texts, blocks and weighted task identifiers by fixed rules that do not depend on locale.
 * Text order is the last tie-break for weights, so only identifiers with equal NFC forms remain
 * tied.
 */
#include "state/Orderings.h"

namespace mirn {

namespace {

// UTF-16 units ranked so that the first difference gives code-point order: surrogates (which
// encode code points above U+FFFF) move above U+E000...U+FFFF.
int codePointRank(char16_t unit)
{
    if (unit < 0xD800)
        return unit;
    // Closes the gap the surrogates leave: U+E000 ranks 0xD800 and U+FFFF ranks 0xF7FF, while
    // surrogates 0xD800 to 0xDFFF rank 0xF800 to 0xFFFF, above both.
    return unit >= 0xE000 ? unit - 0x800 : unit + 0x2000;
}

}  // namespace

bool textOrder(const QString& a, const QString& b)
{
    const QString left = a.normalized(QString::NormalizationForm_C);
    const QString right = b.normalized(QString::NormalizationForm_C);
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = left.at(i).unicode();
        const char16_t y = right.at(i).unicode();
        if (x != y)
            return codePointRank(x) < codePointRank(y);
    }
    // With no difference in the common part, the shorter text comes first.
    return left.size() < right.size();
}

bool startOrder(const ScheduledBlock& a, const ScheduledBlock& b)
{
    return ordering::ascendingKey(a.scheduledTime(), b.scheduledTime());
}

bool startOrder(const ScheduledBlockRef& a, const ScheduledBlockRef& b)
{
    // Two missing blocks tie, as a strict ordering needs.
    if (!a || !b)
        return a && !b;
    return startOrder(*a, *b);
}

bool taskWeightOrder(const QString& a, const QString& b, const std::map<QString, double>& weights)
{
    auto weightOf = [&weights](const QString& id) {
        const auto found = weights.find(id);
        return found == weights.end() ? 0.0 : found->second;
    };
    const double weightA = weightOf(a);
    const double weightB = weightOf(b);
    if (!ordering::sameKey(weightA, weightB))
        return ordering::descendingKey(weightA, weightB);
    return textOrder(a, b);
}

}  // namespace mirn
