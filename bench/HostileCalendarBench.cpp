// Calendar files built to be slow, as the fuzzer found them (fuzz/corpus/ics_item): each is put alone
// in a vdir tree, read by a new store over a fortnight, and every day of it placed around its events.
// Target: under 50 ms a file, whatever the file says.
#include "model/TaskMeta.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/SchedulingEngine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

using namespace mirn::platform;

// Returns the process's one Qt application. If another already exists it is reused, because Qt
// allows a single instance; otherwise the first call creates one that is kept until the process
// ends.
QCoreApplication& hostileApplication()
{
    // Static because QCoreApplication holds argc by reference and keeps argv, so both must outlive
    // it.
    static int argc = 1;
    static char name[] = "bench_HostileCalendarBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// Copies the named corpus file into a temporary calendar tree once, untimed, then times reading
// that tree and placing fourteen days around what was read.
void readAndPlace(benchmark::State& state, const char* fileName)
{
    hostileApplication();
    QFile source(QStringLiteral(MIRN_FUZZ_CORPUS "/ics_item/") + QLatin1String(fileName));
    // Skipping must be followed by a return before the timed loop is entered.
    if (!source.open(QIODevice::ReadOnly)) {
        state.SkipWithError("corpus file missing");
        return;
    }
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/calendars/work");
    QFile item(dir.path() + "/calendars/work/item.ics");
    item.open(QIODevice::WriteOnly);
    item.write(source.readAll());
    // Closing flushes the copy to disk, so the store opened in the loop reads the whole file.
    item.close();

    const Calendar calendar(QTimeZone("Europe/Berlin"));
    // Noon on 10 March 2025 taken back to the start of that day in Berlin. The clock is set there
    // and nothing here advances it, so each run places the same dates.
    const Date first = calendar.startOfDay(Date::fromQDateTime(QDateTime(QDate(2025, 3, 10), QTime(12, 0), QTimeZone("Europe/Berlin"))));
    ManualClock clock(first);
    DefaultsStore defaults(QStringLiteral("hostile-calendar-bench"));
    mirn::FatigueTracker fatigue(nullptr, clock, [calendar] { return calendar; });
    mirn::EnergyProfileManager profile(defaults);
    mirn::SchedulingEngine engine(fatigue, profile, clock, [calendar] { return calendar; });
    std::size_t blocks = 0;
    for (auto _ : state) {
        EventStoreOptions options;
        options.timeZone = [] { return QTimeZone("Europe/Berlin"); };
        options.changeCoalescing = 0.0;
        // Built inside the loop so that every iteration pays for opening and reading the tree, not
        // just the first.
        EventStore store(dir.path() + "/calendars", options);
        const std::vector<CalendarEvent> events = store.events({first, calendar.addingDays(14, first), std::nullopt});
        // Reset each pass, so the counter reports one fortnight's blocks, not a sum over
        // iterations.
        blocks = 0;
        for (int day = 0; day < 14; ++day) {
            mirn::DayPlacementRequest request;
            request.day = calendar.addingDays(day, first);
            request.ignoresWorkAheadCap = true;
            std::vector<CalendarEvent> dayEvents;
            for (const CalendarEvent& event : events) {
                // Keeps events that overlap the day. One from 23:00 on the 10th to 01:00 on the
                // 11th counts on both days; one ending at midnight exactly counts only on the
                // 10th.
                if (event.startDate < calendar.addingDays(1, request.day) && event.endDate > request.day)
                    dayEvents.push_back(event);
            }
            blocks += engine.placeDay(dayEvents, request).size();
        }
        benchmark::DoNotOptimize(blocks);
    }
    state.counters["blocks"] = static_cast<double>(blocks);
}

// The first name labels the result; the string is the corpus file to open.
BENCHMARK_CAPTURE(readAndPlace, centuriesLongSixteenRules, "centuries-long-sixteen-rules")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAndPlace, countedFromYearOne, "counted-from-year-one")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAndPlace, minutelyYearsLong, "minutely-years-long")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAndPlace, tenRulesFromYearOne, "ten-rules-from-year-one")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAndPlace, yearOneDaily, "year-one-daily")->Unit(benchmark::kMillisecond);

}  // namespace
