#include "CaptureFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mirn;

namespace {

class NoRoomLetterOpenListTest : public test::CaptureFixture {
protected:
    bool hasLetter(const QString& key) const
    {
        const std::vector<Letter>& kept = letters.letters();
        return std::any_of(kept.begin(), kept.end(), [&](const Letter& letter) { return letter.producerKey == key; });
    }
};

}  // namespace

// A reconciliation that repeats the last quiet one is skipped; the open list is one of its inputs, so a
// task that left it loses its letter even when the flagged facts and the considered tasks stay the same.
TEST_F(NoRoomLetterOpenListTest, ATaskLeavingTheOpenListLosesItsLetterWhenNothingElseChanged)
{
    const QString thesis = capture(QStringLiteral("Thesis chapter"), 120);
    const QString essay = capture(QStringLiteral("Essay draft"), 120);
    const QString essayKey = QStringLiteral("no-room:") + essay;
    const std::vector<UnifiedTask> both = arch.unifiedTasks();
    ASSERT_EQ(both.size(), 2u);
    std::vector<UnifiedTask> thesisOnly;
    std::copy_if(both.begin(), both.end(), std::back_inserter(thesisOnly), [&](const UnifiedTask& task) { return task.id() == thesis; });
    const platform::Date now = h.clock.now();
    const auto reconcile = [&](const std::vector<QString>& flagged, const std::vector<UnifiedTask>& open, const std::set<QString>& considered) {
        return arch.reconcileNoRoomLetters(flagged, open, {}, {}, {}, considered, now, false, std::nullopt);
    };

    EXPECT_EQ(reconcile({thesis, essay}, both, {thesis, essay}).size(), 2u);
    ASSERT_TRUE(hasLetter(essayKey));

    // The essay is neither flagged nor considered now, but open: its letter stays, and the same call
    // again changes nothing.
    EXPECT_TRUE(reconcile({thesis}, both, {thesis}).empty());
    EXPECT_TRUE(hasLetter(essayKey));
    const std::vector<Letter> kept = letters.letters();
    EXPECT_TRUE(reconcile({thesis}, both, {thesis}).empty());
    EXPECT_EQ(letters.letters(), kept);

    // The same open tasks listed the other way round call for the same letters.
    EXPECT_TRUE(reconcile({thesis}, {both[1], both[0]}, {thesis}).empty());
    EXPECT_EQ(letters.letters(), kept);

    // The essay leaves the open list: its letter goes.
    EXPECT_TRUE(reconcile({thesis}, thesisOnly, {thesis}).empty());
    EXPECT_FALSE(hasLetter(essayKey));
    EXPECT_TRUE(hasLetter(QStringLiteral("no-room:") + thesis));
}
