// A record keeps the figures the planner reads most; whatever changes its values, every reader must
// see the values, never figures kept from before.
#include "model/MirnSchemaV7.h"
#include "model/TaskMeta.h"
#include "platform/ModelContainer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace mirn {
namespace {

using platform::Date;
using Keys = TaskMeta::Keys;

// Sets what an accessor answers against the stored value, loaded through the same traits type. T
// is deduced from both the key and the accessor, so a pair whose types differ does not compile.
// The name goes into the message because all failures come from the one line below.
template <class T>
void expectReadAsStored(const TaskMeta& meta, platform::Key<TaskMeta, T> key, T (TaskMeta::*accessor)() const,
                        const char* name)
{
    EXPECT_EQ((meta.*accessor)(), platform::ModelValueTraits<T>::load(meta.storedValue(key.index))) << name;
}

// Every kept figure against the stored value, read three times: the first read goes to the values,
// the next ones to the figures.
void expectFiguresAsStored(const TaskMeta& meta)
{
    for (int read = 0; read < 3; ++read) {
        expectReadAsStored(meta, Keys::estimatedDuration, &TaskMeta::estimatedDuration, "estimatedDuration");
        expectReadAsStored(meta, Keys::portionCompletedSeconds, &TaskMeta::portionCompletedSeconds, "portionCompletedSeconds");
        expectReadAsStored(meta, Keys::portionTotalDuration, &TaskMeta::portionTotalDuration, "portionTotalDuration");
        expectReadAsStored(meta, Keys::cognitiveLoad, &TaskMeta::cognitiveLoad, "cognitiveLoad");
        expectReadAsStored(meta, Keys::pressureScore, &TaskMeta::pressureScore, "pressureScore");
        expectReadAsStored(meta, Keys::todayEffortCapSeconds, &TaskMeta::todayEffortCapSeconds, "todayEffortCapSeconds");
        expectReadAsStored(meta, Keys::lockedStartTime, &TaskMeta::lockedStartTime, "lockedStartTime");
        expectReadAsStored(meta, Keys::pinnedTime, &TaskMeta::pinnedTime, "pinnedTime");
        expectReadAsStored(meta, Keys::pinnedDay, &TaskMeta::pinnedDay, "pinnedDay");
        expectReadAsStored(meta, Keys::todayEffortCapDay, &TaskMeta::todayEffortCapDay, "todayEffortCapDay");
        expectReadAsStored(meta, Keys::userGrantedExtraSessions, &TaskMeta::userGrantedExtraSessions, "userGrantedExtraSessions");
        expectReadAsStored(meta, Keys::extraSessionsAlreadyPlaced, &TaskMeta::extraSessionsAlreadyPlaced, "extraSessionsAlreadyPlaced");
        expectReadAsStored(meta, Keys::noveltyFlag, &TaskMeta::noveltyFlag, "noveltyFlag");
        expectReadAsStored(meta, Keys::durationUserSet, &TaskMeta::durationUserSet, "durationUserSet");
        // isDoneAtByUser() is derived from the user's raw text. An absent text compares unequal to
        // done_at, so the expected answer is then false.
        const auto user = platform::ModelValueTraits<std::optional<QString>>::load(meta.storedValue(Keys::timeSemanticUserRaw.index));
        EXPECT_EQ(meta.isDoneAtByUser(), user == QStringLiteral("done_at"));
        const auto granted = platform::ModelValueTraits<std::optional<qint64>>::load(meta.storedValue(Keys::userGrantedExtraSessions.index));
        const auto placed = platform::ModelValueTraits<qint64>::load(meta.storedValue(Keys::extraSessionsAlreadyPlaced.index));
        // The difference depends on two stored values, so a write to either must show here. With 3
        // granted and 1 placed it is 2; with no grant and 4 placed, 0 - 4 is raised to 0.
        EXPECT_EQ(meta.extraSessionsRemaining(), std::max<qint64>(0, granted.value_or(0) - placed));
        // Only the presence of a date counts for the day tie, not which day it names.
        const auto stored = [&](auto key) {
            return platform::ModelValueTraits<std::optional<Date>>::load(meta.storedValue(key.index)).has_value();
        };
        // One date out of the four is enough, so clearing a date changes the answer only when it
        // was the last one left.
        EXPECT_EQ(meta.hasDayTie(), stored(Keys::pinnedDay) || stored(Keys::pinnedTime) || stored(Keys::lockedStartTime)
                                        || stored(Keys::todayEffortCapDay));
    }
}

// A record whose kept figures all differ from a new record's.
std::shared_ptr<TaskMeta> filledRecord()
{
    // Tests below repeat some of these values as literals, such as 2700.0, 0.8 and the pinned day,
    // so a change here has to be made there too.
    auto meta = std::make_shared<TaskMeta>(QStringLiteral("rem-1"), 2700.0, false, QString());
    meta->setPortionCompletedSeconds(600.0);
    meta->setPortionTotalDuration(5400.0);
    meta->setCognitiveLoad(0.8);
    meta->setPressureScore(0.3);
    meta->setTodayEffortCapDay(Date(7.0e8));
    meta->setTodayEffortCapSeconds(1200.0);
    meta->setLockedStartTime(Date(7.0e8 + 3600.0));
    meta->setPinnedTime(Date(7.0e8 + 7200.0));
    meta->setPinnedDay(Date(7.0e8));
    meta->setUserGrantedExtraSessions(3);
    meta->setExtraSessionsAlreadyPlaced(1);
    meta->setNoveltyFlag(true);
    meta->setDurationUserSet(true);
    meta->setTaskCategoryRaw(QStringLiteral("deep_focus"));
    // The user's text and the plain one below differ on purpose: an answer taken from the plain
    // field would be false instead of true.
    meta->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    meta->setTimeSemanticRaw(QStringLiteral("done_by"));
    meta->setDurationSource(QStringLiteral("explicit"));
    return meta;
}

// Writes a new value into every kept figure, checking all of them after each write.
void rewriteEveryFigure(TaskMeta& meta)
{
    // The order matters for hasDayTie(). The locked start and pinned day are cleared early while
    // the pinned time and cap day move to 8.0e8, so the tie holds until the final two writes take
    // those away as well.
    const std::vector<std::function<void()>> writes = {
        [&] { meta.setEstimatedDuration(900.0); },
        [&] { meta.setPortionCompletedSeconds(60.0); },
        [&] { meta.setPortionTotalDuration(std::nullopt); },
        [&] { meta.setCognitiveLoad(0.2); },
        [&] { meta.setPressureScore(std::nullopt); },
        [&] { meta.setTodayEffortCapSeconds(300.0); },
        [&] { meta.setLockedStartTime(std::nullopt); },
        [&] { meta.setPinnedTime(Date(8.0e8)); },
        [&] { meta.setPinnedDay(std::nullopt); },
        [&] { meta.setTodayEffortCapDay(Date(8.0e8)); },
        [&] { meta.setUserGrantedExtraSessions(std::nullopt); },
        [&] { meta.setExtraSessionsAlreadyPlaced(4); },
        [&] { meta.setNoveltyFlag(false); },
        [&] { meta.setDurationUserSet(false); },
        [&] { meta.setTaskCategoryRaw(std::nullopt); },
        [&] { meta.setTimeSemanticUserRaw(QStringLiteral("done_by")); },
        [&] { meta.setTimeSemanticRaw(std::nullopt); },
        [&] { meta.setDurationSource(QStringLiteral("parsed")); },
        // The last ties to a day go.
        [&] { meta.setPinnedTime(std::nullopt); },
        [&] { meta.setTodayEffortCapDay(std::nullopt); },
    };
    // The reads after one write leave figures kept for the next write to replace. A single check
    // at the end would not show which write left an old figure behind.
    for (const auto& write : writes) {
        write();
        expectFiguresAsStored(meta);
    }
}

TEST(TaskMetaKeptFiguresTests, EveryWriteIsSeenByTheNextRead)
{
    // A new record covers the other end of the range: absent optionals, zero counters and no day
    // tie.
    const auto fresh = std::make_shared<TaskMeta>(QStringLiteral("rem-0"), 1800.0, false, QString());
    fresh->keepFigures();
    expectFiguresAsStored(*fresh);
    auto meta = filledRecord();
    meta->keepFigures();
    expectFiguresAsStored(*meta);
    rewriteEveryFigure(*meta);
    // Literals back up the comparison with the stored values: they would also catch a write that
    // never reached the record, where accessor and stored value still agree.
    EXPECT_EQ(meta->estimatedDuration(), 900.0);
    EXPECT_FALSE(meta->isDoneAtByUser());
    EXPECT_FALSE(meta->hasDayTie());
}

TEST(TaskMetaKeptFiguresTests, ARollbackIsSeenByTheNextRead)
{
    auto container = platform::ModelContainer::open(MirnSchemaV7::schema(), [] {
        platform::ModelConfiguration configuration;
        configuration.isStoredInMemoryOnly = true;
        return configuration;
    }());
    auto& context = container->mainContext();
    auto meta = filledRecord();
    meta->keepFigures();
    context.insert(meta);
    // The save makes the filled values the state that the rollback returns to.
    context.save();
    // Reading here, and again during the rewrite, means figures are already kept when the values
    // change under them.
    expectFiguresAsStored(*meta);
    rewriteEveryFigure(*meta);
    // The test calls no setter at this point, yet the figures kept for the rewritten values must
    // not be answered any more.
    context.rollback();
    expectFiguresAsStored(*meta);
    // Each of these three differs from what the rewrite left: 900.0, no pinned day, and done_by as
    // the user's text.
    EXPECT_EQ(meta->estimatedDuration(), 2700.0);
    EXPECT_EQ(meta->pinnedDay(), Date(7.0e8));
    EXPECT_TRUE(meta->isDoneAtByUser());
}

TEST(TaskMetaKeptFiguresTests, ADetachedCopyAndItsOriginalKeepTheirOwnFigures)
{
    auto original = filledRecord();
    // The original is read before it is copied, so the copy is taken from a record that may
    // already hold figures.
    expectFiguresAsStored(*original);
    const auto copy = platform::PersistentModel::detachedCopy(*original);
    expectFiguresAsStored(*copy);
    // From here the two records disagree on the rewritten values, so a figure shared between them
    // would show up in the copy.
    rewriteEveryFigure(*original);
    expectFiguresAsStored(*copy);
    EXPECT_EQ(copy->estimatedDuration(), 2700.0);
    EXPECT_EQ(copy->cognitiveLoad(), 0.8);
    // 3 granted less 1 placed; the original, with its grant removed and 4 placed, now answers 0.
    EXPECT_EQ(copy->extraSessionsRemaining(), 2);
    EXPECT_TRUE(copy->isDoneAtByUser());
    EXPECT_TRUE(copy->hasDayTie());

    // A copy taken after the writes sees them; writing the copy leaves the original alone.
    const auto later = platform::PersistentModel::detachedCopy(*original);
    expectFiguresAsStored(*later);
    // Both records hold 0.2 before this write, so only the later copy may move to 0.5.
    later->setCognitiveLoad(0.5);
    expectFiguresAsStored(*later);
    EXPECT_EQ(later->cognitiveLoad(), 0.5);
    EXPECT_EQ(original->cognitiveLoad(), 0.2);
}

TEST(TaskMetaKeptFiguresTests, ReadersOnSeveralThreadsAtOnceAllSeeTheValues)
{
    const auto original = filledRecord();
    for (int round = 0; round < 50; ++round) {
        // A new copy each round gives the four threads a record none of them has read, so their
        // first reads, the ones that go to the values, can overlap. Nothing writes to the copy
        // while they run.
        const auto copy = platform::PersistentModel::detachedCopy(*original);
        std::vector<std::thread> readers;
        // Atomic because four threads may add to it at once; the test asserts on the total instead
        // of inside the threads.
        std::atomic<int> wrong{0};
        for (int i = 0; i < 4; ++i) {
            readers.emplace_back([&] {
                for (int read = 0; read < 200; ++read) {
                    // The conditions short-circuit, so one pass adds at most 1 and a round at most
                    // 4 * 200 = 800.
                    if (copy->estimatedDuration() != 2700.0 || copy->cognitiveLoad() != 0.8
                        || copy->pinnedDay() != Date(7.0e8) || copy->taskCategoryRaw() != QStringLiteral("deep_focus")
                        || copy->extraSessionsRemaining() != 2 || !copy->isDoneAtByUser())
                        ++wrong;
                }
            });
        }
        // The threads hold references to this round's copy and counter, so they must end before
        // the round does. Destroying a thread that is still joinable would also terminate the
        // program.
        for (std::thread& reader : readers)
            reader.join();
        ASSERT_EQ(wrong.load(), 0) << "round " << round;
    }
}

}  // namespace
}  // namespace mirn
