// An outside change of the tasks folder over the task list of scripts/large-plan.sh (10,000 and 30,000
// tasks): the main thread's part of telling what changed, on one thread. The app makes the list's
// signatures before the folder is read again and after, and compares them; one task was added in
// between. Target in Release: the whole at most 100 ms for 30,000 tasks, so that with the rest of the
// turn it stays under the 100 ms a stall of the window may last.
// - SignaturesOfTheList: the signatures of one list alone (made twice per change);
// - TellTheChange: both lists' signatures and their comparison.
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

void BM_SignaturesOfTheList(benchmark::State& state)
{
    const ChangedList& list = changedList(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(workTaskSignatures(list.before, {}));
}
BENCHMARK(BM_SignaturesOfTheList)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_TellTheChange(benchmark::State& state)
{
    const ChangedList& list = changedList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto before = workTaskSignatures(list.before, {});
        const auto after = workTaskSignatures(list.after, {});
        benchmark::DoNotOptimize(classifyExternalChange(before, after));
    }
}
BENCHMARK(BM_TellTheChange)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
