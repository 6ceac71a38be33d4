#include "CaptureFixture.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

class NoRoomLetterRepeatTest : public test::CaptureFixture {};

}  // namespace

// A pass that repeats the last one changes no letter; anything the letters depend on that changed in
// between (the letterbox, the facts, the day) is still seen by the next pass.
TEST_F(NoRoomLetterRepeatTest, ARepeatedPassWritesNothingButEveryChangeInBetweenIsSeen)
{
    const QString id = capture(QStringLiteral("Thesis chapter"), 120);
    const QString key = QStringLiteral("no-room:") + id;
    const std::vector<UnifiedTask> open = arch.unifiedTasks();
    // The rest of Monday is taken by other work: what is not placed found no room.
    const std::vector<ScheduledBlockRef> halfPlaced{ArchHarness::block(QStringLiteral("other work"), berlin(2025, 3, 10), 86400),
                                                    ArchHarness::block(id, berlin(2025, 3, 10, 14), 1800)};
    const auto reconcile = [&](const std::vector<ScheduledBlockRef>& blocks, platform::Date now) {
        return arch.reconcileNoRoomLetters({id}, open, blocks, {}, {}, {id}, now, false, std::nullopt);
    };
    const platform::Date now = h.clock.now();

    EXPECT_EQ(reconcile(halfPlaced, now), std::set<QString>{key});
    const QString halfLine = letters.letters().at(0).line;
    EXPECT_TRUE(reconcile(halfPlaced, now).empty());
    EXPECT_TRUE(reconcile(halfPlaced, now + 60.0).empty()) << "later the same day";

    // The person clears the letter: the same facts write it again.
    letters.merge({}, {key});
    ASSERT_TRUE(letters.letters().empty());
    EXPECT_EQ(reconcile(halfPlaced, now), std::set<QString>{key});
    EXPECT_EQ(letters.letters().at(0).line, halfLine);
    EXPECT_TRUE(reconcile(halfPlaced, now).empty());

    // Less of the task placed: the letter says more.
    EXPECT_EQ(reconcile({}, now), std::set<QString>{key});
    ASSERT_EQ(letters.letters().size(), 1u);
    EXPECT_NE(letters.letters()[0].line, halfLine);
    EXPECT_TRUE(reconcile({}, now).empty());

    // The next day the same line is written again, dated that day.
    const platform::Date tomorrow = now + 86400.0;
    EXPECT_EQ(reconcile({}, tomorrow), std::set<QString>{key});
    ASSERT_EQ(letters.letters().size(), 1u);
    EXPECT_EQ(letters.letters()[0].date, tomorrow);
    EXPECT_TRUE(reconcile({}, tomorrow).empty());

    // The task leaves the open list: its letter is taken down.
    EXPECT_TRUE(arch.reconcileNoRoomLetters({}, {}, {}, {}, {}, {id}, tomorrow, false, std::nullopt).empty());
    EXPECT_TRUE(letters.letters().empty());
}

// A task that got 25 of its 30 minutes while the plan left Monday's afternoon free did not find no
// room: no letter says so. Once the afternoon is taken the same five minutes are told.
TEST_F(NoRoomLetterRepeatTest, WorkThatAFreeStretchOfThePlanCouldHoldIsNotSaidToFindNoRoom)
{
    const QString id = capture(QStringLiteral("update the roadmap"), 30);
    const std::vector<UnifiedTask> open = arch.unifiedTasks();
    const QString key = QStringLiteral("no-room:") + id;
    const platform::Date now = h.clock.now();  // 10:00 on Monday
    const ScheduledBlockRef placed = ArchHarness::block(id, berlin(2025, 3, 10, 10), 25 * 60);

    EXPECT_TRUE(arch.reconcileNoRoomLetters({id}, open, {placed}, {{id, 300.0}}, {}, {id}, now, false, std::nullopt).empty());
    EXPECT_TRUE(letters.letters().empty()) << "the afternoon stood free";

    const std::vector<ScheduledBlockRef> full{placed, ArchHarness::block(QStringLiteral("other work"), berlin(2025, 3, 10, 10, 25), 14 * 3600)};
    EXPECT_EQ(arch.reconcileNoRoomLetters({id}, open, full, {{id, 300.0}}, {}, {id}, now, false, std::nullopt), std::set<QString>{key});
    ASSERT_EQ(letters.letters().size(), 1u);
    EXPECT_TRUE(letters.letters()[0].line.startsWith(QStringLiteral("update the roadmap: 5 minutes found no room.")));

    // The afternoon frees up again: the letter that is no longer true is taken down.
    EXPECT_TRUE(arch.reconcileNoRoomLetters({id}, open, {placed}, {{id, 300.0}}, {}, {id}, now, false, std::nullopt).empty());
    EXPECT_TRUE(letters.letters().empty());
}
