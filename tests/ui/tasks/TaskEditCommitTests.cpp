/*
 * Checks how edits to a task are held as one pending value and written out, first with a recording
 * callback, then on a bare reminder, and last through to the calendar file on disk. Edits replace
 * the pending value through setPending(); writeInterim() may save it several times while the
 * editor is open, and flush() makes the closing write. An untouched value is never written, and
 * after the first flush() nothing more is.
 */
#include "QuickAddHarness.h"

#include "model/TaskMeta.h"
#include "platform/EventStoreItems.h"
#include "ui/tasks/TaskEditCommit.h"

#include <gtest/gtest.h>

using namespace mirn;

TEST(TaskEditCommitTest, WritesOnlyTouchedEditsAndClosesOnce)
{
    std::vector<TaskEditCommit::Pending> writes;
    TaskEditCommit commit({false, QStringLiteral("Draft"), std::nullopt, true},
                          [&writes](const TaskEditCommit::Pending& pending) { writes.push_back(pending); });
    // Untouched: neither the interim nor the closing write happens.
    commit.writeInterim();
    commit.flush();
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(commit.hasWritten());

    commit.setPending({true, QStringLiteral("Draft"), std::nullopt, false});
    commit.writeInterim();
    commit.setPending({true, QStringLiteral("Final"), std::nullopt, false});
    commit.writeInterim();
    commit.flush();  // the panel's dismissal
    commit.flush();  // Done
    commit.flush();  // the sheet leaving the screen
    commit.writeInterim();
    // The three writes are the interim Draft, the interim Final and the first flush(). That flush
    // writes even though Final was just saved; the two later flushes and the late interim add
    // nothing.
    ASSERT_EQ(writes.size(), 3U);
    EXPECT_EQ(writes.back().title, QStringLiteral("Final"));
    EXPECT_TRUE(commit.hasWritten());
}

TEST(TaskEditCommitTest, APendingDueDateIsWrittenToTheMinuteWithExactlyOneAlarm)
{
    const platform::Calendar calendar = test::calendarIn(test::kQuickAddZone);
    platform::Reminder reminder;
    reminder.title = QStringLiteral("Old");
    platform::Alarm relative;
    relative.relativeOffset = -600;
    // Two old alarms, so the single one expected below proves that alarms are replaced, not added
    // to.
    reminder.alarms = {relative, relative};

    // The 45 seconds are there to be dropped: the components hold 10:30 with no second set, and
    // the alarm falls at 10:30:00.
    const platform::Date due = test::dateIn(test::kQuickAddZone, 2025, 3, 14, 10, 30, 45);
    TaskEditCommit::applyPending({false, QStringLiteral("New"), due, false}, reminder, calendar);
    EXPECT_EQ(reminder.title, QStringLiteral("New"));
    ASSERT_TRUE(reminder.dueDateComponents);
    EXPECT_EQ(reminder.dueDateComponents->components.hour, 10);
    EXPECT_EQ(reminder.dueDateComponents->components.minute, 30);
    EXPECT_FALSE(reminder.dueDateComponents->components.second);
    EXPECT_EQ(reminder.dueDateComponents->timeZone, calendar.timeZone());
    ASSERT_EQ(reminder.alarms.size(), 1U);
    EXPECT_EQ(reminder.alarms[0].absoluteDate, test::dateIn(test::kQuickAddZone, 2025, 3, 14, 10, 30));

    // No due date: no components and no alarm at all.
    TaskEditCommit::applyPending({false, QStringLiteral("New"), std::nullopt, false}, reminder, calendar);
    EXPECT_FALSE(reminder.dueDateComponents);
    EXPECT_TRUE(reminder.alarms.empty());
}

TEST(TaskEditCommitTest, TheWeekGridsCommitWritesTheReminderFileOnceOnClose)
{
    test::QuickAddHarness h;
    // Filled in by hand, so no title has to be read before the task is captured.
    TaskParseResult parse;
    parse.cleanTitle = QStringLiteral("Write report");
    parse.resolvedDueDate = h.at(12, 9);
    parse.dueDateSource = DateSource::regex;
    parse.destinationCalendarIdentifier = h.work.calendarIdentifier;
    ASSERT_TRUE(h.state->captureTask(parse));
    h.pass(0.5);
    const UnifiedTask* task = h.taskTitled(QStringLiteral("Write report"));
    ASSERT_TRUE(task);
    const std::shared_ptr<TaskEditCommit> commit = TaskEditCommit::forReminder(*h.state, task->reminder(), task->meta());
    EXPECT_EQ(commit->pending().dueDate, task->dueDate(h.calendar()));
    EXPECT_TRUE(commit->pending().untouched);

    TaskEditCommit::Pending edit = commit->pending();
    edit.title = QStringLiteral("Write the report");
    edit.dueDate = h.at(13, 16, 15);
    edit.needsReplan = true;
    // Without this, flush() would take the edit as untouched and write nothing.
    edit.untouched = false;
    commit->setPending(edit);
    commit->flush();
    commit->flush();
    h.pass(0.5);

    const QStringList files = h.filesOf(h.work);
    // Still one file after capture, edit and two flushes: the edit rewrites the reminder's file
    // and leaves no second one beside it.
    ASSERT_EQ(files.size(), 1);
    QFile file(h.store->rootPath() + QLatin1Char('/') + h.work.calendarIdentifier + QLatin1Char('/') + files.front());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray ics = file.readAll();
    EXPECT_TRUE(ics.contains("SUMMARY:Write the report")) << ics.constData();
    EXPECT_TRUE(ics.contains("20250313T161500")) << ics.constData();
    EXPECT_EQ(ics.count("BEGIN:VALARM"), 1) << ics.constData();
    // Looked up again under the new title, because the earlier pointer was taken before the edit
    // was saved.
    const UnifiedTask* edited = h.taskTitled(QStringLiteral("Write the report"));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->dueDate(h.calendar()), h.at(13, 16, 15));
}
