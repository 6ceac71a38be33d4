// Task record figures: making the record of a task seen for the first time and classifying it (as the
// task listing does for every new reminder), and reading the fields the planner asks of a worker's
// detached copies, per record.
#include "model/TaskMeta.h"
#include "reading/TaskParseResult.h"
#include "scheduling/SchedulingEngine.h"
#include "state/MirnArch.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using mirn::MirnArch;
using mirn::TaskMeta;

mirn::platform::Reminder reminder(int i)
{
    mirn::platform::Reminder made;
    made.calendarItemIdentifier = QStringLiteral("reminder-%1-4F2A-9C1E").arg(i, 6, 10, QLatin1Char('0'));
    made.title = QStringLiteral("Write chapter %1 of the report").arg(i);
    return made;
}

mirn::TaskParseResult parse(int i)
{
    mirn::TaskParseResult result;
    result.cleanTitle = QStringLiteral("Write chapter of the report");
    result.cognitiveLoad = 0.1 * (i % 10);
    result.taskCategory = mirn::TaskCategory::deepFocus;
    result.estimatedDurationRange = {30, 60};
    result.urgencyScore = 0.4;
    result.stakesLevel = 0.6;
    result.loadConfidence = 0.5;
    result.noveltyFlag = i % 3 == 0;
    return result;
}

// A new record in no context, as a first-sight worker makes it.
void BM_NewTaskRecord(benchmark::State& state)
{
    const mirn::platform::Reminder task = reminder(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(MirnArch::unattachedTaskRecord(task));
}
BENCHMARK(BM_NewTaskRecord);

// A new record and its classification from the title's reading.
void BM_FirstSightRecord(benchmark::State& state)
{
    const mirn::platform::Reminder task = reminder(7);
    const mirn::TaskParseResult reading = parse(7);
    for (auto _ : state) {
        auto record = MirnArch::unattachedTaskRecord(task);
        benchmark::DoNotOptimize(MirnArch::classifyOnFirstSight(*record, reading, std::nullopt, std::nullopt));
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_FirstSightRecord);

// The planner's reads of detached copies of many classified records, one pass over all of them per
// iteration: the load, the planned length, the effort cap and the ties to dates.
void BM_DetachedRecordReads(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<std::shared_ptr<TaskMeta>> records;
    std::vector<std::shared_ptr<TaskMeta>> copies;
    records.reserve(count);
    copies.reserve(count);
    for (int i = 0; i < count; ++i) {
        records.push_back(MirnArch::unattachedTaskRecord(reminder(i)));
        MirnArch::classifyOnFirstSight(*records.back(), parse(i), std::nullopt, std::nullopt);
        copies.push_back(mirn::platform::PersistentModel::detachedCopy(*records.back()));
    }
    const mirn::platform::Calendar calendar = mirn::platform::Calendar::current();
    const mirn::platform::Date day = mirn::platform::Date(8.0e8);
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& meta : copies) {
            for (int pass = 0; pass < 4; ++pass) {
                sum += mirn::SchedulingEngine::clampedLoad(meta.get());
                sum += mirn::SchedulingEngine::rawEstimatedSeconds(meta.get());
                sum += meta->portionCompletedSeconds();
                sum += meta->effortCapSeconds(day, calendar).value_or(0.0);
                sum += static_cast<double>(meta->extraSessionsRemaining());
                sum += meta->pinnedDay() || meta->pinnedTime() || meta->lockedStartTime() ? 1.0 : 0.0;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DetachedRecordReads)->Arg(10000);

}  // namespace
