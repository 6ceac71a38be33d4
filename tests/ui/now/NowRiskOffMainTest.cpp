#include "NowHarness.h"

#include "model/TaskMeta.h"
#include "model/UserPreferences.h"
#include "scheduling/UnifiedTask.h"
#include "ui/now/RiskTriageCard.h"
#include "ui/now/UpNextFace.h"

#include <deque>
#include <functional>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

namespace mirn {
namespace {

// A long task list: its deadline at risk is weighed on a worker the test drives, each job run on a
// thread of its own and its answer handed back through the event loop.
class NowRiskOffMainTest : public ::testing::Test {
protected:
    // The screen's weighings are kept apart from the compositions, which are held so that today's plan
    // stays the one the test publishes.
    NowHarness h{platform::AuthorizationStatus::fullAccess, [this](std::function<void()> job) {
                     const bool weighing = std::string_view(job.target_type().name()).find("UpNextFace") != std::string_view::npos;
                     (weighing ? jobs : held).push_back(std::move(job));
                 }};
    std::deque<std::function<void()>> jobs;
    std::deque<std::function<void()>> held;

    void run(std::function<void()> job)
    {
        std::thread worker(std::move(job));
        worker.join();
        h.pass(0);
    }

    void setEssayEstimate(double seconds)
    {
        for (const UnifiedTask& task : h.state->unifiedTasks()) {
            if (task.id() == essay && task.meta())
                task.meta()->setEstimatedDuration(seconds);
        }
    }

    platform::DueDateComponents dueOn(platform::Date moment) const
    {
        const platform::DateComponents parts = h.calendar().components(moment);
        platform::DueDateComponents due;
        due.components.year = parts.year;
        due.components.month = parts.month;
        due.components.day = parts.day;
        due.components.hour = parts.hour;
        due.components.minute = parts.minute;
        due.timeZone = h.calendar().timeZone();
        return due;
    }

    // Today's plan, the mail block `shift` minutes later.
    std::vector<ScheduledBlockRef> plan(int shift = 0) const
    {
        const ScheduledBlockRef practice = NowHarness::block(QStringLiteral("practice-piano"), h.at(15), 30 * 60, QStringLiteral("piano"));
        practice->isHabitBlock = true;
        return {NowHarness::block(mail, h.at(10, 30 + shift), 6 * 3600), practice};
    }

    // Today's plan published again: the screen syncs its face, which asks for one weighing.
    void republish(int shift)
    {
        const std::size_t before = jobs.size();
        h.plan(plan(shift));
        ASSERT_EQ(jobs.size(), before + 1) << "each sync weighs once, on the worker";
    }

    QString essay;
    QString mail;
};

TEST_F(NowRiskOffMainTest, TheCardShowsTheWorkersAnswerAndNeverAnOlderOne)
{
    platform::Reminder reminder;
    reminder.calendar = h.work;
    reminder.title = QStringLiteral("essay");
    reminder.dueDateComponents = dueOn(h.at(17) + 86400.0);
    h.store->saveReminder(reminder);
    essay = reminder.calendarItemIdentifier;
    // The long list: reminders only, so that they weigh on no deadline.
    const platform::StoreCalendar errands = h.addList(QStringLiteral("Errands"), platform::CalendarColor{0.8, 0.5, 0.3, 1.0});
    UserPreferences preferences = h.preferences->preferences();
    preferences.justReminderListIDs.insert(errands.calendarIdentifier);
    h.preferences->setPreferences(preferences);
    for (std::size_t i = 0; i < UpNextFace::kOffMainRiskTasks; ++i) {
        platform::Reminder filler;
        filler.calendar = errands;
        filler.title = QStringLiteral("Errand %1").arg(i);
        h.store->saveReminder(filler);
    }
    mail = h.addTask(QStringLiteral("Answer mail"));
    // The plan leaves a deadline short: the card may speak.
    h.state->setWeekShortfallSurface(PlanOverflow::WeekSurface{});
    h.pass(0);  // a long list is made over several turns
    setEssayEstimate(30 * 3600.0);  // far more than today and tomorrow hold
    h.plan(plan());  // before the screen opens, so that opening it asks for no composition
    NowView* now = h.open();
    auto* upNext = qobject_cast<UpNextFace*>(now->face());
    ASSERT_NE(upNext, nullptr);
    RiskTriageCard* card = upNext->riskCard();
    EXPECT_FALSE(card->isVisibleTo(now)) << "no card, not even an empty one, before the answer";
    ASSERT_FALSE(jobs.empty());
    while (!jobs.empty()) {
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        run(std::move(job));
    }
    ASSERT_TRUE(card->isVisibleTo(now)) << "the worker's answer shows the card";
    EXPECT_EQ(card->headlineLabel()->text(), QStringLiteral("Thursday looks tight for the essay."));

    // The estimate shrinks (no risk), then grows back: the answer to the older question comes last
    // and is dropped.
    setEssayEstimate(3600.0);
    republish(1);
    setEssayEstimate(30 * 3600.0);
    republish(2);
    std::function<void()> older = std::move(jobs.front());
    std::function<void()> newer = std::move(jobs.back());
    jobs.clear();
    run(std::move(newer));
    run(std::move(older));
    EXPECT_TRUE(card->isVisibleTo(now)) << "the older answer (no risk) must not take the card down";

    setEssayEstimate(3600.0);
    republish(3);
    run(std::move(jobs.front()));
    jobs.clear();
    EXPECT_FALSE(card->isVisibleTo(now)) << "once nothing is at risk the card goes";

    // The sync that asks (a refresh's turn) reads no task for the question: the reading takes later
    // turns, and the worker gets the question once it is read.
    upNext->sync();
    EXPECT_TRUE(jobs.empty()) << "the refresh's turn reads nothing";
    h.pass(0);
    EXPECT_EQ(jobs.size(), 1u);
}

}  // namespace
}  // namespace mirn
