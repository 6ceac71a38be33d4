/*
 * Checks the schedule block: its defaults, its equality, its copies and the counter that records
 * moves. Blocks are shared objects with their own ids, yet they compare by value over the fields
 * that place them. Setters announce a change through a signal before they store it, and storing a
 * start time also raises a counter shared by the whole process. Since other tests raise that
 * counter too, the tests read it first and compare differences.
 */
#include "model/ScheduledBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace mirn;
using platform::Date;

namespace {

// Two calls with the same arguments give equal blocks with different ids, so a test can change one
// argument and see its effect alone.
ScheduledBlockRef block(const char* taskID = "task-1", double start = 1000.0, double duration = 1800.0, double score = 12.5)
{
    return ScheduledBlock::make(taskID, Date(start), SchedulingState::suggested, duration, score);
}

}  // namespace

TEST(ScheduledBlock, ANewBlockHasTheDefaults)
{
    const auto b = ScheduledBlock::make("t", Date(5.0), SchedulingState::tentative, 900.0, 3.0, QStringLiteral("chosen-time"), {},
                                        CognitiveMode::creative);
    EXPECT_FALSE(b->id().isNull());
    EXPECT_EQ(b->draftState(), DraftState::drafted);
    EXPECT_EQ(b->timerProgressLogged, 0.0);
    EXPECT_TRUE(b->associatedApps.isEmpty());
    EXPECT_EQ(b->energyTag, CognitiveMode::creative);
    EXPECT_EQ(b->reasoning(), QStringLiteral("chosen-time"));
    EXPECT_EQ(static_cast<const ScheduledBlockFields&>(*b).shadowEventID, std::nullopt);
    // Five fields in one expression: a failure tells that one of them is set, but not which.
    EXPECT_FALSE(b->isBreathingRoom || b->completedAt || b->priorityBreakdown || b->habitId || b->conflictingEventName);
    // The end is derived from start and duration: 5 + 900 = 905 seconds.
    EXPECT_EQ(b->endTime(), Date(905.0));
}

TEST(ScheduledBlock, EqualityComparesTheSixPlacementFieldsOnly)
{
    const auto a = block();
    const auto b = block();
    b->isCompleted = true;
    b->taskTitle = QStringLiteral("Other");
    EXPECT_TRUE(*a == *b) << "ids and other fields are not compared";
    EXPECT_NE(a->id(), b->id());

    // Each block differs from a in one field: task, start, duration, then score. The energy tag
    // and the state follow below, which makes six.
    EXPECT_FALSE(*a == *block("task-2"));
    EXPECT_FALSE(*a == *block("task-1", 1001.0));
    EXPECT_FALSE(*a == *block("task-1", 1000.0, 1200.0));
    EXPECT_FALSE(*a == *block("task-1", 1000.0, 1800.0, 13.0));
    b->energyTag = CognitiveMode::analytical;
    EXPECT_FALSE(*a == *b);
    // The tag is cleared first, so that the state is the single difference left for the next
    // comparison.
    b->energyTag.reset();
    b->setState(SchedulingState::tentative);
    EXPECT_FALSE(*a == *b);

    // NaN is unequal to itself, so a block with such a score does not even equal itself, although
    // both sides are the same object.
    const auto nan = block("task-1", 1000.0, 1800.0, std::nan(""));
    EXPECT_FALSE(*nan == *nan) << "floating-point comparison";

    // The lists are compared by block value, not by pointer or id: both sides hold separately made
    // blocks. A differing length is enough for false.
    EXPECT_TRUE(ScheduledBlock::sameBlocks({a, block("x")}, {block(), block("x")}));
    EXPECT_FALSE(ScheduledBlock::sameBlocks({a}, {a, a}));
    EXPECT_FALSE(ScheduledBlock::sameBlocks({a}, {block("y")}));
}

TEST(ScheduledBlock, ACopyIsIndependentAndCarriesEveryField)
{
    const auto source = block();
    source->shadowEventID = QStringLiteral("event-7");
    source->setDraftState(DraftState::sealed);
    source->isPinned = true;
    source->runID = QUuid::createUuid();
    source->priorityBreakdown = PriorityBreakdown{1, 2, 3, 4, 5};
    source->conflictingEventName = QStringLiteral("Standup");
    // Connected after the fields are filled, so the count covers what copying does to the source
    // and not the setup.
    int sourceChanges = 0;
    QObject::connect(source.get(), &ScheduledBlock::objectWillChange, [&sourceChanges] { ++sourceChanges; });
    const quint64 before = ScheduledBlock::scheduleGeneration();

    const auto copy = source->copy();
    EXPECT_NE(copy->id(), source->id());
    EXPECT_TRUE(*copy == *source);
    EXPECT_EQ(copy->draftState(), DraftState::sealed);
    EXPECT_EQ(copy->shadowEventID, source->shadowEventID);
    EXPECT_EQ(copy->runID, source->runID);
    EXPECT_EQ(copy->priorityBreakdown, source->priorityBreakdown);
    EXPECT_EQ(copy->conflictingEventName, source->conflictingEventName);
    EXPECT_TRUE(copy->isPinned);

    // Completion is not part of equality, so the copy still equals its source after this change.
    copy->isCompleted = true;
    EXPECT_FALSE(source->isCompleted);
    EXPECT_TRUE(*copy == *source);

    // A duration passed to copy replaces the source's, and since duration is compared, the shorter
    // block is no longer equal.
    const auto shorter = source->copy(600.0);
    EXPECT_EQ(shorter->duration(), 600.0);
    EXPECT_FALSE(*shorter == *source);

    EXPECT_EQ(sourceChanges, 0);
    EXPECT_EQ(ScheduledBlock::scheduleGeneration(), before) << "creating and copying do not count as moves";
}

TEST(ScheduledBlock, EveryStoreToTheStartBumpsTheGenerationAfterAnnouncingTheChange)
{
    const auto b = block();
    std::vector<Date> seenDuringSignal;
    // The handler reads the block while the signal is being delivered, so it records the old time.
    // The first store to 2000 therefore shows 1000, and the second shows 2000.
    QObject::connect(b.get(), &ScheduledBlock::objectWillChange, [&] { seenDuringSignal.push_back(b->scheduledTime()); });
    const quint64 before = ScheduledBlock::scheduleGeneration();

    b->setScheduledTime(Date(2000.0));
    b->setScheduledTime(Date(2000.0));

    EXPECT_EQ(ScheduledBlock::scheduleGeneration(), before + 2) << "the same time stored again still counts";
    EXPECT_EQ(seenDuringSignal, (std::vector<Date>{Date(1000.0), Date(2000.0)})) << "announced before the store";

    // Both state setters announce their change, which brings the signals to four, but they do not
    // move the block and leave the counter alone.
    b->setState(SchedulingState::tentative);
    b->setDraftState(DraftState::completed);
    EXPECT_EQ(seenDuringSignal.size(), 4u);
    EXPECT_EQ(ScheduledBlock::scheduleGeneration(), before + 2);
}

TEST(ScheduledBlock, TheGenerationCounterIsSafeAcrossThreads)
{
    const quint64 before = ScheduledBlock::scheduleGeneration();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread has a block of its own, so the counter is the one thing they share.
        // Increments that overwrote each other would leave it below 4 × 1000 = 4000.
        threads.emplace_back([] {
            const auto b = block();
            for (int i = 0; i < 1000; ++i)
                b->setScheduledTime(Date(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The counter must be read after the joins, when every store has finished.
    EXPECT_EQ(ScheduledBlock::scheduleGeneration(), before + 4000);
}
