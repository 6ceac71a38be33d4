/*
 * Checks what completing a practice or intent card does to the plan, the practice log, the stored
 * intents and the history. The fixture saves one active and one archived practice, builds cards
 * that point to practices or intents, and reads the stores back after each completion. A card that
 * resolves leaves the plan; one whose practice or intent cannot be found stays there, with a log
 * line and a message. In both cases the call returns true, since the card was dealt with; false
 * means the block is an ordinary task for the caller to complete.
 */
#include "ArchHarness.h"

#include "model/IntentBlock.h"
#include "platform/FileManager.h"
#include "platform/Logger.h"
#include "practices/HabitStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// The real file system with the Application Support folder in a temporary folder.
class FolderFiles final : public platform::LocalFileManager {
public:
    explicit FolderFiles(QString root) : root_(std::move(root)) {}
    std::optional<QString> applicationSupportDirectory() const override { return root_; }

private:
    QString root_;
};

class CardCompletionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The object store has to be open before a test calls intentCard, which inserts its record
        // through this context.
        context = &h.openStore();
        arch.setHabitStore(&practices);
        reading.id = QUuid::createUuid();
        reading.name = QStringLiteral("Reading");
        reading.createdAt = berlin(2025, 3, 1);
        practices.save(reading);
        Habit archived = reading;
        // The copy needs its own identifier: sessionsOf stops at the first match and could not
        // tell two practices with the same one apart.
        archived.id = QUuid::createUuid();
        archived.name = QStringLiteral("Sketching");
        archived.isArchived = true;
        practices.save(archived);
        sketching = archived;
    }

    // The task identifier carries the practice's UUID in either case. Without the habit identifier
    // it is the card's only link to the practice.
    static ScheduledBlockRef practiceCard(const QUuid& practice, bool withHabitID)
    {
        auto card = ArchHarness::block(QStringLiteral("habit-") + practice.toString(QUuid::WithoutBraces).toUpper(),
                                       berlin(2025, 3, 10, 8), 1200);
        card->isHabitBlock = true;
        if (withHabitID)
            card->habitId = practice;
        return card;
    }

    // Stores the intent and gives the card its identifier. The practice text is kept as given, so
    // a test can pass one that is no UUID. Without a card title, the only title is the intent's
    // own.
    ScheduledBlockRef intentCard(const QString& intentID, std::optional<QString> practiceID, std::optional<QString> cardTitle)
    {
        auto intent = std::make_shared<IntentBlock>();
        intent->setId(intentID);
        intent->setTitle(QStringLiteral("Latin vocabulary"));
        intent->setPracticeID(std::move(practiceID));
        context->insert(intent);
        context->save();
        auto card = ArchHarness::block(QStringLiteral("intent-") + intentID, berlin(2025, 3, 10, 8, 30), 1500);
        card->intentBlockID = intentID;
        card->taskTitle = std::move(cardTitle);
        return card;
    }

    // Gives 0 for an unknown practice and for a failed load as well as for an empty log, so a test
    // should compare it with a count it expects to grow.
    std::size_t sessionsOf(const QUuid& practice)
    {
        for (const Habit& habit : practices.loadAll().value_or(std::vector<Habit>{})) {
            if (habit.id == practice)
                return habit.practiceLog.size();
        }
        return 0;
    }

    std::size_t intentsStored() { return context->fetch<IntentBlock>().size(); }

    bool onPlan(const ScheduledBlockRef& card) const
    {
        const auto& plan = arch.ghostBlocks();
        return std::find(plan.begin(), plan.end(), card) != plan.end();
    }

    // The order of these members matters: `arch` refers to the object inside `h`, and `practices`
    // needs `files`, which needs the path of `support`. A test here must not call h.rebuild(),
    // which replaces the state object and would leave `arch` dangling.
    ArchHarness h{berlin(2025, 3, 10, 10)};
    MirnArch& arch = *h.arch;
    platform::ModelContext* context = nullptr;
    QTemporaryDir support;
    FolderFiles files{support.path()};
    HabitStore practices{files, h.clock, true};
    Habit reading;
    Habit sketching;
    platform::LogCapture log;
};

}  // namespace

TEST(PracticeSessionID, DependsOnlyOnTheIntentAndCarriesVersionFour)
{
    // The fixed values pin the derivation: a change to it would give an intent a different session
    // identifier, and finishing that intent again could no longer be matched to the session
    // already logged.
    EXPECT_EQ(MirnArch::practiceSessionID(QStringLiteral("intent-1")),
              QUuid::fromString(QStringLiteral("32742353-9B6D-4EAF-A247-24BF76021E7F")));
    EXPECT_EQ(MirnArch::practiceSessionID(QStringLiteral("B1")), QUuid::fromString(QStringLiteral("9212C330-C4EA-4256-A333-413A909FFA20")));
    const QUuid a = MirnArch::practiceSessionID(QStringLiteral("A"));
    const QUuid b = MirnArch::practiceSessionID(QStringLiteral("B"));
    EXPECT_NE(a, b);
    // In the first value above, the third group starts with 4, the version, and the fourth with A,
    // binary 1010, whose leading bits 10 mark the DCE variant.
    for (const QUuid& id : {a, b}) {
        EXPECT_EQ(id.version(), QUuid::Random);
        EXPECT_EQ(id.variant(), QUuid::DCE);
    }
}

TEST_F(CardCompletionTest, PracticeCardsLogTheirPlannedTimeAndLeaveThePlan)
{
    struct Case {
        const char* name;
        QUuid practice;
        bool withHabitID;
    };
    for (const Case& c : std::vector<Case>{
             {"named by its practice identifier", reading.id, true},
             {"named only by its task identifier", reading.id, false},
             {"an archived practice", sketching.id, true},
         }) {
        const auto card = practiceCard(c.practice, c.withHabitID);
        const auto task = ArchHarness::block(QStringLiteral("task"), berlin(2025, 3, 10, 9), 1800);
        // The card has a task beside it in both the plan and the sealed day, so the checks below
        // show that the card alone is taken out of each.
        arch.setGhostBlocks({card, task});
        arch.sealedSchedules = {{berlin(2025, 3, 10), {card, task}}};
        // Sessions add up over the cases: the first two both log to `reading`, so the second
        // starts from 1 and must reach 2.
        const std::size_t before = sessionsOf(c.practice);
        const int requests = h.planner->requests;

        EXPECT_TRUE(arch.completeIntentOrPractice(card, h.clock.now())) << c.name;
        EXPECT_EQ(sessionsOf(c.practice), before + 1) << c.name;
        EXPECT_TRUE(card->isCompleted) << c.name;
        EXPECT_EQ(card->completedAt, h.clock.now()) << c.name;
        EXPECT_EQ(arch.ghostBlocks(), std::vector<ScheduledBlockRef>{task}) << c.name;
        EXPECT_EQ(arch.sealedSchedules.at(berlin(2025, 3, 10)), std::vector<ScheduledBlockRef>{task}) << c.name;
        ASSERT_TRUE(arch.scheduleAnimationEvent()) << c.name;
        // The new plan need not be asked for during the call itself; the clock moves on so that a
        // delayed request is counted too.
        h.clock.advance(2.0);
        EXPECT_GT(h.planner->requests, requests) << c.name << ": a fresh plan follows";
    }
}

TEST_F(CardCompletionTest, IntentCardsAreFinishedOnceAndKeepAHistoryLineWithoutAPractice)
{
    // Without a practice: the intent goes and a history line keeps its title and planned time.
    const auto plain = intentCard(QStringLiteral("B1"), std::nullopt, std::nullopt);
    // The card has no title of its own, so the title in the history must come from the intent, and
    // the 1500 s from the card.
    arch.setGhostBlocks({plain});
    ASSERT_TRUE(arch.completeIntentOrPractice(plain, h.clock.now()));
    EXPECT_EQ(intentsStored(), 0u);
    EXPECT_FALSE(onPlan(plain));
    ASSERT_FALSE(arch.completedHistory().empty());
    EXPECT_EQ(arch.completedHistory().front().title, QStringLiteral("Latin vocabulary"));
    EXPECT_EQ(arch.completedHistory().front().durationSeconds, 1500.0);
    EXPECT_FALSE(arch.completedHistory().front().taskID);

    // With a practice: the session carries the intent's identifier, so finishing the same intent again
    // (as after a save that failed) writes no second session.
    const QString practiceText = reading.id.toString(QUuid::WithoutBraces).toUpper();
    // The first attempt removes the intent, so each round stores B2 anew. The session's identifier
    // depends on the intent's alone, which keeps the count at 1 after the second round.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto linked = intentCard(QStringLiteral("B2"), practiceText, QStringLiteral("Read Seneca"));
        arch.setGhostBlocks({linked});
        ASSERT_TRUE(arch.completeIntentOrPractice(linked, h.clock.now()));
        EXPECT_FALSE(onPlan(linked));
        EXPECT_EQ(sessionsOf(reading.id), 1u) << "attempt " << attempt;
    }
    EXPECT_EQ(intentsStored(), 0u);
}

TEST_F(CardCompletionTest, CardsWhosePracticeOrIntentIsGoneStayWithAMessage)
{
    struct Case {
        const char* name;
        std::function<ScheduledBlockRef()> card;
        const char* line;
    };
    // The cards are made by functions so that each is built, and its intent stored, only when its
    // turn comes. B3 links to a well-formed UUID that was never saved and B4 to text that is no
    // UUID; both must be refused in the same way.
    const std::vector<Case> cases = {
        {"a practice card of no known practice", [&] { return practiceCard(QUuid::createUuid(), false); },
         "practice completion rejected: unresolved habit block"},
        {"an intent card without its record",
         [&] {
             auto card = ArchHarness::block(QStringLiteral("intent-x"), berlin(2025, 3, 10, 8), 1200);
             card->intentBlockID = QStringLiteral("missing");
             return card;
         },
         "intent completion rejected: source intent missing"},
        {"an intent whose practice was deleted",
         [&] { return intentCard(QStringLiteral("B3"), QUuid::createUuid().toString(QUuid::WithoutBraces), std::nullopt); },
         "intent completion rejected: linked practice missing"},
        {"an intent whose practice is not a UUID", [&] { return intentCard(QStringLiteral("B4"), QStringLiteral("yoga"), std::nullopt); },
         "intent completion rejected: linked practice missing"},
    };
    for (const Case& c : cases) {
        const auto card = c.card();
        arch.setGhostBlocks({card});
        // Cleared for each case, or the message left showing by the case before would satisfy the
        // check below.
        arch.setShowEventKitWriteFailedToast(false);
        const std::size_t history = arch.completedHistory().size();

        EXPECT_TRUE(arch.completeIntentOrPractice(card, h.clock.now())) << c.name;
        EXPECT_TRUE(onPlan(card)) << c.name;
        EXPECT_FALSE(card->isCompleted) << c.name;
        EXPECT_EQ(arch.completedHistory().size(), history) << c.name;
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.line))) << c.name;
        EXPECT_TRUE(arch.showEventKitWriteFailedToast()) << c.name;
        EXPECT_EQ(arch.writeFailureToastMessage(), QStringLiteral("That practice is gone, so this card cannot be finished.")) << c.name;
        EXPECT_TRUE(arch.writeFailureToastWraps()) << c.name;
    }
    // Only the B3 and B4 cases store an intent, and a refusal must not delete it, hence two.
    EXPECT_EQ(intentsStored(), 2u) << "refused intents keep their records";

    // A task block is not a card: nothing happens and the caller completes it as a task.
    const auto task = ArchHarness::block(QStringLiteral("task"), berlin(2025, 3, 10, 9), 1800);
    arch.setGhostBlocks({task});
    EXPECT_FALSE(arch.completeIntentOrPractice(task, h.clock.now()));
    EXPECT_TRUE(onPlan(task));
    EXPECT_FALSE(task->isCompleted);
}
