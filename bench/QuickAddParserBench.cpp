// Reading typed task lines on one thread: 10,000 realistic lines with dates (named, numeric and ISO,
// days of the month, relative times), times, durations, lists, recurrences and urgency words, read the
// way the quick-add line reads them (list reference first, then the rule-based parse with its date
// detector step). Reports lines per second.
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "reading/FastParser.h"
#include "reading/ListToken.h"
#include "reading/QuickAddParser.h"
#include "reading/QuickAddReading.h"
#include "reading/QuickAddRecognition.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <random>
#include <vector>

namespace {

using namespace mirn;

// Builds one fixed set of made-up task lines and times five ways of reading it, from the bare rule
// parse to the combined reading of a quick-add screen. Each benchmark makes its lines, list
// candidates, clock and parser before its timed loop, so one iteration is one pass over the whole
// set. Lines come from the phrase tables below through a generator with a fixed seed, and the
// moment and time zone are pinned, so the benchmarks read the same input and their rates can be
// compared. Results go through DoNotOptimize, which keeps the compiler from dropping the work.
constexpr int kLineCount = 10'000;

const char* const kTitles[] = {
    "call mom", "pay rent", "write report", "review PR 1423", "email Sarah about the budget", "buy milk",
    "dentist appointment", "prepare slides for client meeting", "gym", "read chapter 4", "fix login bug",
    "submit expense report", "plan trip to Lisbon", "water plants", "standup", "book flights", "renew passport",
    "clean kitchen", "draft blog post", "call the bank", "Follow-up with design team", "Grocery run", "1:1 with Alex",
    "Update r\u00e9sum\u00e9", "Caf\u00e9 with Zo\u00eb", "Sprint retro notes", "Order printer ink", "Study for exam",
    "Prep Q3 OKRs", "pick up dry cleaning",
};
const char* const kDays[] = {"tomorrow", "today", "tonight", "on friday", "next monday", "this weekend", "in 3 days",
                             "in 2 weeks", "next week", "end of week", "on dec 5th", "march 14", "25th of june",
                             "next month", "Thursday", "tmrw", "3/14", "on 12/24", "2025-03-20", "on the 12th",
                             "14.03.2026", "in 2 hours", "in 45 minutes"};
const char* const kTimes[] = {"at 3pm", "5pm", "by 5:30 pm", "around noon", "14:30", "9am-11am", "from 2 to 4pm",
                              "before noon", "at 10:15am", "due midnight"};
const char* const kDurations[] = {"30m", "1h", "45 min", "1h 30m", "2 hours", "for 20 mins", "1.5h", "15m", "1h30"};
const char* const kRecurrences[] = {"every monday", "daily", "every weekday", "weekly", "monthly", "every friday"};
// Each entry names one of the first six candidates below; a new entry needs a candidate too if it
// is to name a list. The ones without a sign, such as "to groceries", carry only a plain word
// before the title.
const char* const kLists[] = {"#work", "#home", "@finance", "to groceries", "in errands", "#side-project"};
const char* const kUrgency[] = {"asap", "urgent", "!!", "important", "high priority", "critical"};

std::vector<ListToken::Candidate> candidates()
{
    return {{QStringLiteral("1"), QStringLiteral("Work")},     {QStringLiteral("2"), QStringLiteral("Home")},
            {QStringLiteral("3"), QStringLiteral("Finance")},  {QStringLiteral("4"), QStringLiteral("Groceries")},
            {QStringLiteral("5"), QStringLiteral("Errands")},  {QStringLiteral("6"), QStringLiteral("Side Project")},
            {QStringLiteral("7"), QStringLiteral("Reading")}};
}

// N is deduced from the table, so a table can grow without a count to update. The distribution
// includes both ends, hence N - 1: the six urgency words give indexes 0 to 5.
template <std::size_t N>
QString pick(std::mt19937& random, const char* const (&choices)[N])
{
    return QString::fromUtf8(choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)]);
}

// Engine and distributions are made anew on each call, so every benchmark in a run gets the same
// lines. Adding a phrase or moving a draw changes the lines that follow, and new figures then no
// longer compare with old ones.
std::vector<QString> typedLines()
{
    std::mt19937 random(20250611);
    std::bernoulli_distribution withDay(0.45), withTime(0.35), withDuration(0.4), withRecurrence(0.12),
        withList(0.3), withUrgency(0.15), upperCase(0.1);
    std::vector<QString> lines;
    lines.reserve(kLineCount);
    for (int i = 0; i < kLineCount; ++i) {
        QStringList parts{pick(random, kTitles)};
        if (withUrgency(random))
            parts.append(pick(random, kUrgency));
        // A line gets a recurrence or a day, not both. The day is drawn only when no recurrence
        // was, so its real share is 0.88 * 0.45, about 40% of the lines.
        if (withRecurrence(random))
            parts.append(pick(random, kRecurrences));
        else if (withDay(random))
            parts.append(pick(random, kDays));
        if (withTime(random))
            parts.append(pick(random, kTimes));
        // Index 1 is right after the title and parts.size() is the end, so the title stays first.
        // With "pay rent", "asap", "tomorrow" and "at 3pm" the index runs from 1 to 4.
        if (withDuration(random))
            parts.insert(std::uniform_int_distribution<qsizetype>(1, parts.size())(random), pick(random, kDurations));
        // Added after the duration has been inserted, so that a list phrase is the last thing on
        // its line, where the trailing match can apply.
        if (withList(random))
            parts.append(pick(random, kLists));
        QString line = parts.join(QLatin1Char(' '));
        // Indexing the first character needs a line that is not empty, which holds as long as no
        // title in the table is empty.
        if (upperCase(random))
            line[0] = line[0].toUpper();
        lines.push_back(line);
    }
    return lines;
}

platform::Calendar pinnedCalendar()
{
    return platform::Calendar(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
}

platform::Date pinnedNow()
{
    // A Wednesday, 08:00 UTC in summer time. The zone has to match that of pinnedCalendar, or the
    // hour would shift against the calendar's days.
    const QDateTime now(QDate(2025, 6, 11), QTime(10, 0), QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    return platform::Date::fromQDateTime(now);
}

// The quick-add line's reading: a list token or trailing list title, then the parse of what is left.
void BM_ReadTypedLines(benchmark::State& state)
{
    const std::vector<QString> lines = typedLines();
    const std::vector<ListToken::Candidate> lists = candidates();
    // Declared before the extractor and the parser made from it, so it is destroyed after them.
    // Both get the same clock and an equal calendar, and so agree on the current day.
    platform::ManualClock clock(pinnedNow());
    const DefaultMetadataExtractor extractor(clock, pinnedCalendar(), QLocale(QLocale::English, QLocale::UnitedStates));
    const QuickAddParser parser(extractor, clock, pinnedCalendar());
    for (auto _ : state) {
        for (const QString& line : lines) {
            auto list = ListToken::extract(line, lists);
            // The trailing title is tried only when no list token was found, so lines without any
            // list pay for both searches.
            if (!list)
                list = ListToken::trailingListMatch(line, lists);
            QuickAddParseResult result = parser.parse(list ? list->text : line);
            benchmark::DoNotOptimize(result);
        }
    }
    // kIsRate divides the total by the measured time: 5 passes in 2 seconds give 50,000 / 2 =
    // 25,000 lines per second.
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLineCount, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadTypedLines)->Unit(benchmark::kMillisecond);

// The rule-based parse alone.
void BM_ParseLines(benchmark::State& state)
{
    // These lines keep their list words, on about 30% of them, so the parser sees longer text here
    // than in BM_ReadTypedLines. The gap between the two figures is therefore not exactly the cost
    // of the list step.
    const std::vector<QString> lines = typedLines();
    platform::ManualClock clock(pinnedNow());
    const DefaultMetadataExtractor extractor(clock, pinnedCalendar(), QLocale(QLocale::English, QLocale::UnitedStates));
    const QuickAddParser parser(extractor, clock, pinnedCalendar());
    for (auto _ : state) {
        for (const QString& line : lines) {
            QuickAddParseResult result = parser.parse(line);
            benchmark::DoNotOptimize(result);
        }
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLineCount, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseLines)->Unit(benchmark::kMillisecond);

// The whole task line parser: the rule reading, the composed classification (the keyword classifier
// deciding, as no sentence embedding exists here), urgency and stakes from notes, novelty.
void BM_TaskLineParse(benchmark::State& state)
{
    const std::vector<QString> lines = typedLines();
    platform::ManualClock clock(pinnedNow());
    // Handed over explicitly so that the locale is US English, as in the benchmarks above.
    auto extractor = std::make_shared<DefaultMetadataExtractor>(clock, pinnedCalendar(),
                                                                QLocale(QLocale::English, QLocale::UnitedStates));
    const FastParser parser(nullptr, nullptr, extractor, clock, pinnedCalendar());
    // The same notes accompany each line, so their reading is paid 10,000 times per pass.
    const QString notes = QStringLiteral("client presentation, due tomorrow");
    for (auto _ : state) {
        for (const QString& line : lines) {
            TaskParseResult result = parser.parse(line, notes);
            benchmark::DoNotOptimize(result);
        }
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLineCount, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TaskLineParse)->Unit(benchmark::kMillisecond);

// The marks shown while typing: list step plus the extractor with its tracker.
void BM_RecognitionSpans(benchmark::State& state)
{
    const std::vector<QString> lines = typedLines();
    const std::vector<ListToken::Candidate> lists = candidates();
    // Calendar, locale and moment are built once and passed as values of the call, which keeps
    // their construction out of the timed loop.
    const platform::Calendar calendar = pinnedCalendar();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const platform::Date now = pinnedNow();
    for (auto _ : state) {
        for (const QString& line : lines) {
            auto spans = QuickAddRecognition::spans(line, lists, now, calendar, english);
            benchmark::DoNotOptimize(spans);
        }
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLineCount, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecognitionSpans)->Unit(benchmark::kMillisecond);

// What a quick-add screen does per typed text: one reading that gives the parse and the marks together
// (the parse and BM_RecognitionSpans above, read once).
void BM_QuickAddReading(benchmark::State& state)
{
    const std::vector<QString> lines = typedLines();
    const std::vector<ListToken::Candidate> lists = candidates();
    platform::ManualClock clock(pinnedNow());
    // One reading object serves all the lines. The calendar comes through a function that builds a
    // new one on each call, so any call made while reading counts in the time.
    QuickAddReading reading(clock, [] { return pinnedCalendar(); });
    for (auto _ : state) {
        for (const QString& line : lines) {
            // The reading gets the line without its list, while the marks get the line as typed.
            // Keep the two calls paired and in this order for each line, since the marks go with
            // the reading just made.
            reading.read(QuickAddReading::withoutList(line, lists), std::nullopt);
            auto marks = reading.marks(line, lists);
            benchmark::DoNotOptimize(marks);
        }
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLineCount, benchmark::Counter::kIsRate);
}
// The time shown is for a whole pass: 20 ms would mean 2 microseconds a line.
BENCHMARK(BM_QuickAddReading)->Unit(benchmark::kMillisecond);

}  // namespace
