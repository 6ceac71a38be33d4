// Reading new tasks on one thread, as the app does when it lists a tasks folder with tasks it has not
// seen: the large plan's 10,000 titles ("Task number N with a longer title") and a mix of titles made of
// keyword-table words, each parsed and, for the first-sight figure, also given its first record.
#include "model/TaskMeta.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "reading/CognitiveClassifier.h"
#include "reading/FastParser.h"
#include "reading/VectorProjection.h"
#include "state/MirnArch.h"

#include <benchmark/benchmark.h>

#include <QStringList>
#include <QTimeZone>

#include <memory>
#include <random>

namespace {

using namespace mirn;

constexpr int kTitleCount = 10'000;

QStringList largePlanTitles()
{
    QStringList titles;
    for (int i = 0; i < kTitleCount; ++i)
        titles.append(QStringLiteral("Task number %1 with a longer title").arg(i));
    return titles;
}

// Two to six words of the keyword table (some inflected, some capitalised) with a few other words.
QStringList keywordTitles()
{
    QStringList keys;
    for (const auto& entry : VectorProjection::shared().keywordMap())
        keys.append(entry.first);
    const QStringList others = {QStringLiteral("the"), QStringLiteral("for"), QStringLiteral("Alex"),
                                QStringLiteral("Q3"), QStringLiteral("notes"), QStringLiteral("draft")};
    const QStringList endings = {QString(), QString(), QStringLiteral("s"), QStringLiteral("ing"), QStringLiteral("ed")};
    std::mt19937 random(7);
    QStringList titles;
    for (int i = 0; i < kTitleCount; ++i) {
        QString title;
        const int words = 2 + static_cast<int>(random() % 5);
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                title.append(QLatin1Char(' '));
            QString word = random() % 3 == 0 ? others[random() % others.size()]
                                             : keys[random() % keys.size()] + endings[random() % endings.size()];
            if (w == 0)
                word[0] = word[0].toUpper();
            title.append(word);
        }
        titles.append(title);
    }
    return titles;
}

const QStringList& titlesOf(const benchmark::State& state)
{
    static const QStringList largePlan = largePlanTitles();
    static const QStringList keywords = keywordTitles();
    return state.range(0) == 0 ? largePlan : keywords;
}

const platform::Calendar& benchCalendar()
{
    static const platform::Calendar calendar(QTimeZone("Europe/Berlin"));
    return calendar;
}

void BM_ParseTitles(benchmark::State& state)
{
    const QStringList& titles = titlesOf(state);
    const platform::ManualClock clock(platform::Date(800'000'000.0));
    const FastParser parser(nullptr, nullptr, nullptr, clock, benchCalendar());
    for (auto _ : state) {
        for (const QString& title : titles)
            benchmark::DoNotOptimize(parser.parse(title));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * titles.size());
}
BENCHMARK(BM_ParseTitles)->ArgName("keywords")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The parse and the record the app makes of it on first sight.
void BM_FirstSight(benchmark::State& state)
{
    const QStringList& titles = titlesOf(state);
    const platform::ManualClock clock(platform::Date(800'000'000.0));
    const FastParser parser(nullptr, nullptr, nullptr, clock, benchCalendar());
    for (auto _ : state) {
        for (const QString& title : titles) {
            TaskMeta meta(title, 0.0, false, QString());
            MirnArch::classifyOnFirstSight(meta, parser.parse(title), std::nullopt, std::nullopt, std::nullopt);
            benchmark::DoNotOptimize(meta.cognitiveLoad());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * titles.size());
}
BENCHMARK(BM_FirstSight)->ArgName("keywords")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The composed classifier alone: the title's load, category and duration.
void BM_ClassifyTitles(benchmark::State& state)
{
    const QStringList& titles = titlesOf(state);
    const ComposedCognitiveClassifier& classifier = defaultLoadClassifier();
    for (auto _ : state) {
        for (const QString& title : titles)
            benchmark::DoNotOptimize(classifier.classifyTraced(title));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * titles.size());
}
BENCHMARK(BM_ClassifyTitles)->ArgName("keywords")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The keyword matches, as a window composition reads them for each task's anchor.
void BM_KeywordMatches(benchmark::State& state)
{
    const QStringList& titles = titlesOf(state);
    const VectorProjection& projection = VectorProjection::shared();
    for (auto _ : state) {
        for (const QString& title : titles)
            benchmark::DoNotOptimize(projection.keywordMatches(title));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * titles.size());
}
BENCHMARK(BM_KeywordMatches)->ArgName("keywords")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
