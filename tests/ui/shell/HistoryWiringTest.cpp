/*
 * Opens the history panel from the Tasks page of the real main window and checks that its buttons
 * and summary are tied to the app's state and store. Each test prepares history entries or plan
 * blocks first, opens the panel with the page's own button, and then presses a row or reads a
 * label. Results of a press are read back from the store as well as from the state, so a row that
 * merely disappears is not enough to pass.
 */
#include "support/MainWindowHarness.h"

#include "ui/kit/Motion.h"
#include "ui/shell/HistoryView.h"
#include "ui/shell/ShellText.h"
#include "ui/shell/TodaySummaryView.h"

#include <QAbstractButton>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace mirn {
namespace {

class HistoryWiringTest : public ::testing::Test {
protected:
    HistoryWiringTest() { MirnMotion::setAnimationsEnabled(false); }
    ~HistoryWiringTest() override { MirnMotion::setAnimationsEnabled(true); }

    void SetUp() override
    {
        list.title = QStringLiteral("Work");
        list.allowsEvents = false;
        list.allowsReminders = true;
        // The list is in the store before the calendar manager is refreshed and the window shown,
        // so the Tasks page starts out with a list that can hold reminders.
        harness.store->saveCalendar(list);
        harness.calendarManager->refreshAuthorization();
        harness.calendarManager->refreshUserLists();
        harness.show();
        harness.clickTab(AppTab::tasks);
    }

    // Opens the panel from the Tasks page's history button, as the person does.
    HistoryView* openHistory()
    {
        auto* button = harness.find<QAbstractButton>(QStringLiteral("historyButton"));
        EXPECT_TRUE(button && button->isVisible());
        // The EXPECT above records the failure and carries on, so a missing button is turned into
        // a null result for the caller's own ASSERT.
        if (!button)
            return nullptr;
        button->click();
        QCoreApplication::processEvents();
        return harness.find<HistoryView>();
    }

    void press(HistoryView& view, const QUuid& entryID)
    {
        // Hover comes first, as for a person, because a row's button shows while the pointer is on
        // that row.
        view.hoverChanged(true, entryID);
        auto* button = static_cast<QAbstractButton*>(view.buttonFor(entryID));
        ASSERT_NE(button, nullptr);
        button->click();
        QCoreApplication::processEvents();
    }

    test::MainWindowHarness harness;
    platform::StoreCalendar list;
};

TEST_F(HistoryWiringTest, RestoreOnTheTasksPagesPanelRecreatesTheDeletedTask)
{
    HistoryEntry deleted;
    deleted.title = QStringLiteral("Old draft");
    deleted.date = harness.clock.now() - 600;
    // The entry has no task ID, as the reminder no longer exists; its title and the list it came
    // from are what the restore has to work with.
    deleted.deletedFromCalendarIdentifier = list.calendarIdentifier;
    harness.state->setDeletedHistory({deleted});
    HistoryView* view = openHistory();
    ASSERT_NE(view, nullptr);

    press(*view, deleted.id);
    const auto reminders = harness.store->fetchReminders(platform::ReminderPredicate::remindersInCalendars());
    ASSERT_TRUE(reminders);
    // The fetch covers every calendar, so a count of one also rules out a second copy in some
    // other list.
    ASSERT_EQ(reminders->size(), 1u);
    EXPECT_EQ(reminders->front().title, QStringLiteral("Old draft"));
    EXPECT_EQ(reminders->front().calendar->calendarIdentifier, list.calendarIdentifier);
    EXPECT_TRUE(harness.state->deletedHistory().empty());
    EXPECT_EQ(view->rowFor(deleted.id), nullptr);
}

TEST_F(HistoryWiringTest, UndoOnTheTasksPagesPanelReopensTheCompletedReminder)
{
    platform::Reminder reminder;
    reminder.title = QStringLiteral("Essay");
    reminder.calendar = list;
    reminder.isCompleted = true;
    harness.store->saveReminder(reminder);
    HistoryEntry done;
    done.title = QStringLiteral("Essay");
    done.date = harness.clock.now() - 60;
    // Read after the save, so that the entry points at the reminder as the store knows it and undo
    // can find it again.
    done.taskID = reminder.calendarItemIdentifier;
    harness.state->setCompletedHistory({done});
    HistoryView* view = openHistory();
    ASSERT_NE(view, nullptr);

    press(*view, done.id);
    // Fetched anew, because the local `reminder` is still the completed copy saved above.
    const std::optional<platform::Reminder> reopened = harness.store->reminder(reminder.calendarItemIdentifier);
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->isCompleted);
    EXPECT_TRUE(harness.state->completedHistory().empty());
}

TEST_F(HistoryWiringTest, ThePanelOpensOnTodaysSummaryAndYesterdaysCount)
{
    harness.step(6.0);  // the launch gate has made way and the first plan is in
    const platform::Date now = harness.clock.now();
    // Each block starts two hours before now, and `logged` is focus time in seconds.
    const auto block = [now](const char* id, bool done, double logged) {
        ScheduledBlockRef made = ScheduledBlock::make(QString::fromLatin1(id), now - 7200, SchedulingState::suggested, 1800, 0);
        made->isCompleted = done;
        made->timerProgressLogged = logged;
        return made;
    };
    // One of the two blocks is done, and 3900 logged seconds make 65 minutes, shown as 1h 5m. The
    // history holds just yesterday's entry, so today's "1 of 2" must come from the plan.
    harness.state->setGhostBlocks({block("a", true, 3900), block("b", false, 0)});
    HistoryEntry yesterday;
    yesterday.title = QStringLiteral("Yesterday's essay");
    yesterday.date = now - 86400;
    harness.state->setCompletedHistory({yesterday});

    harness.window().resize(1440, 900);
    HistoryView* view = openHistory();
    ASSERT_NE(view, nullptr);
    auto* summary = harness.find<TodaySummaryView>();
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->isVisible());
    const auto line = [summary](const char* name) {
        const auto* text = summary->findChild<ShellText*>(QString::fromLatin1(name));
        // A missing label yields an empty string, so the comparison fails with a readable message
        // instead of a crash.
        return text ? text->text() : QString();
    };
    EXPECT_EQ(line("todaySummaryLine"), QStringLiteral("Completed 1 of 2 tasks today."));
    EXPECT_EQ(line("todaySummaryDetail"), QStringLiteral("1h 5m focused · 1 task done yesterday"));
    harness.screenshot(QStringLiteral("history-today-summary"));

    // Finishing the rest of the plan while the panel is open.
    harness.state->setGhostBlocks({block("a", true, 3900), block("b", true, 600)});
    // The panel was not reopened: the new plan alone has to update it. Both blocks are done now,
    // and 3900 + 600 = 4500 seconds make 75 minutes, shown as 1h 15m; yesterday's count is
    // unchanged.
    EXPECT_EQ(line("todaySummaryLine"), QStringLiteral("All 2 tasks done, well done."));
    EXPECT_EQ(line("todaySummaryDetail"), QStringLiteral("1h 15m focused · 1 task done yesterday"));
}

}  // namespace
}  // namespace mirn
