/*
 * Deletes the oldest sittings beyond a limit: it fetches them all, sorts them by start and removes
 * the surplus from the front before one save.
 */
#include "focus/SittingTrim.h"

#include "model/SittingRecord.h"
#include "platform/ModelContext.h"
#include "platform/StoreError.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

int trimSittingRecords(platform::ModelContext& context, int keep)
{
    std::vector<std::shared_ptr<SittingRecord>> records;
    try {
        records = context.fetch<SittingRecord>();
    } catch (const platform::StoreError&) {
        return 0;
    }
    // A negative limit would turn into a huge number in the unsigned cast below and nothing would
    // be deleted; as 0 it deletes all records.
    keep = std::max(keep, 0);
    if (records.size() <= static_cast<std::size_t>(keep))
        return 0;
    // A start that is not a number counts as the oldest, so the order stays a strict one.
    const auto key = [](const SittingRecord& record) {
        const double seconds = record.startedAt().timeIntervalSinceReferenceDate();
        return std::isnan(seconds) ? -std::numeric_limits<double>::infinity() : seconds;
    };
    std::stable_sort(records.begin(), records.end(), [&key](const auto& a, const auto& b) { return key(*a) < key(*b); });
    // With 1003 records and a limit of 1000 the surplus is 3, the first three after the sort.
    const std::size_t surplus = records.size() - static_cast<std::size_t>(keep);
    for (std::size_t index = 0; index < surplus; ++index)
        context.remove(records[index]);
    try {
        context.save();
    } catch (const platform::StoreError&) {
    }
    // Counts the removals made in the context, even when the save failed.
    return static_cast<int>(surplus);
}

}  // namespace mirn
