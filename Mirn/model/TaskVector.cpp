/*
 * Turns a task's four weights into a unit-scaled vector, picks the strongest weight, and moves the
 * weights to and from JSON. Both JSON directions share the key constants below, so what `toJson`
 * writes `fromJson` finds again.
 */
#include "model/TaskVector.h"

#include "platform/Json.h"

#include <algorithm>
#include <cmath>

namespace mirn {

namespace json = platform::json;

namespace {
// These strings are the stored format, so changing one makes existing records read 0.0 for that
// weight.
const QString kAnalytical = QStringLiteral("analytical");
const QString kCreative = QStringLiteral("creative");
const QString kAdministrative = QStringLiteral("logistics");
const QString kExecution = QStringLiteral("interpersonal");
}  // namespace

TaskVector TaskVector::normalized() const
{
    const double sum = ((analytical * analytical + creative * creative) + administrative * administrative)
        + execution * execution;
    const double length = std::sqrt(sum);
    // Written as a negated test so that a NaN length, for which each comparison is false, also
    // ends here.
    if (!(length > 0.0))
        return {};
    const auto share = [length](double weight) {
        // Weights 3, 4, 0, 0 have length 5 and give 0.6, 0.8, 0, 0; the cap at 1.0 absorbs
        // rounding.
        const double r = std::min(weight / length, 1.0);
        // An infinite weight divides to NaN; a vector with NaN in it could never be stored.
        if (std::isnan(r) || r < 0.0)
            return 0.0;
        return r;
    };
    return {share(analytical), share(creative), share(administrative), share(execution)};
}

int TaskVector::dominantDimension() const
{
    int index = 0;
    double best = analytical;
    const double rest[] = {creative, administrative, execution};
    for (int i = 0; i < 3; ++i) {
        // The strict comparison keeps the earlier index on a tie: 0.2, 0.7, 0.7, 0.1 gives 1.
        if (rest[i] > best) {
            best = rest[i];
            index = i + 1;
        }
    }
    return index;
}

QJsonObject TaskVector::toJson() const
{
    json::ObjectWriter writer;
    writer.set(kAnalytical, analytical);
    writer.set(kCreative, creative);
    writer.set(kAdministrative, administrative);
    writer.set(kExecution, execution);
    return writer.object();
}

TaskVector TaskVector::fromJson(const QJsonValue& value, const QString& codingPath)
{
    const auto reader = json::ObjectReader::of(value, codingPath);
    return {
        reader.decodeDoubleIfPresent(kAnalytical).value_or(0.0),
        reader.decodeDoubleIfPresent(kCreative).value_or(0.0),
        reader.decodeDoubleIfPresent(kAdministrative).value_or(0.0),
        reader.decodeDoubleIfPresent(kExecution).value_or(0.0),
    };
}

}  // namespace mirn
