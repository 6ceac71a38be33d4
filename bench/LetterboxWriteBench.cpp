// Writing the letterbox a plan over thirty thousand tasks leaves (twenty thousand no-room letters, six
// megabytes): the quit waits for a write under way, so its encoding and its file write are measured
// apart.
#include "letters/LetterboxStore.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSaveFile>
#include <QTimeZone>
#include <QTemporaryDir>

#include <vector>

namespace {

std::vector<mirn::Letter> noRoomLetters(int count)
{
    std::vector<mirn::Letter> letters;
    letters.reserve(static_cast<std::size_t>(count));
    const mirn::platform::Date now = mirn::platform::Date::fromQDateTime(QDateTime(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc()));
    for (int i = 0; i < count; ++i) {
        mirn::Letter letter;
        letter.id = QUuid::createUuid();
        letter.date = now;
        letter.line = QStringLiteral("Task number %1 with a longer title: half an hour found no room. It keeps its place, "
                                     "and the next day with room takes it.")
                          .arg(i);
        letter.kind = mirn::LetterKind::lookahead;
        letter.producerKey = QStringLiteral("no-room:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        letter.isReadOnly = true;
        letters.push_back(std::move(letter));
    }
    return letters;
}

void BM_LetterboxEncode(benchmark::State& state)
{
    const std::vector<mirn::Letter> letters = noRoomLetters(static_cast<int>(state.range(0)));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray text = mirn::LetterboxStore::encode(letters);
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The file written as the store writes it: a temporary beside it, synced and renamed over it.
void BM_LetterboxFileWrite(benchmark::State& state)
{
    const QByteArray text = mirn::LetterboxStore::encode(noRoomLetters(static_cast<int>(state.range(0))));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("letterbox.json"));
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
            state.SkipWithError("the file could not be written");
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_LetterboxEncode)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterboxFileWrite)->Arg(20000)->Unit(benchmark::kMillisecond);
