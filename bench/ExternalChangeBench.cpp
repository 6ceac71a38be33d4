// An outside change of the tasks folder over the task list of scripts/large-plan.sh (10,000 and 30,000
// tasks), one task added in between. The main thread copies the facts the comparison needs from the list
// before the folder is read again and after (a turn each); the composition worker makes both lists'
// signatures from them and compares them.
// - CopyTheFacts: the main thread's copy of one list (target in Release: well under the 50 ms a turn
//   may take at 10,000 tasks, the 100 ms at 30,000);
// - JudgeTheChange: the worker's part, both lists' signatures and their comparison.
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "state/ExternalChange.h"

#include "BenchTasks.h"

#include <benchmark/benchmark.h>

#include <QTimeZone>

#include <map>

namespace {

using namespace mirn;

struct ChangedList {
    std::vector<UnifiedTask> before;
    std::vector<UnifiedTask> after;
};

const ChangedList& changedList(int count)
{
    static std::map<int, ChangedList> lists;
    auto found = lists.find(count);
    if (found != lists.end())
        return found->second;
    const platform::Calendar calendar(QTimeZone("Europe/Berlin"));
    const platform::ManualClock clock(platform::Date::fromTimeIntervalSince1970(1'767'225'600.0));
    ChangedList list;
    list.before = bench::largePlanTasks(count, calendar, calendar.startOfDay(clock.now()), clock);
    list.after = list.before;
    auto added = std::make_shared<platform::Reminder>();
    added->calendarItemIdentifier = QStringLiteral("outside-added");
    added->title = QStringLiteral("Outside task");
    list.after.emplace_back(added);
    return lists.emplace(count, std::move(list)).first->second;
}

void BM_CopyTheFacts(benchmark::State& state)
{
    const ChangedList& list = changedList(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(taskChangeFacts(list.before));
}
BENCHMARK(BM_CopyTheFacts)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_JudgeTheChange(benchmark::State& state)
{
    const ChangedList& list = changedList(static_cast<int>(state.range(0)));
    const std::vector<TaskChangeFacts> before = taskChangeFacts(list.before);
    const std::vector<TaskChangeFacts> after = taskChangeFacts(list.after);
    for (auto _ : state)
        benchmark::DoNotOptimize(judgeExternalChange(before, after, {}).actions.size());
}
BENCHMARK(BM_JudgeTheChange)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
