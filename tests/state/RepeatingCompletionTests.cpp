/*
 * Ticks off a weekly task and checks both halves of the outcome: a history entry for this
 * occurrence, and a series that goes on in its .ics file. SetUp makes a captured task weekly
 * directly in the store, so a reload has to follow before the state object is looked at. The test
 * then reads the result twice, from the file on disk and from the state object after another
 * reload.
 */
#include "CaptureFixture.h"

#include "model/TaskMeta.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace mirn;
using test::berlin;

namespace {

// A state object over a real "Work" list (Monday 10 March 2025, 10:00 in Berlin) holding a task that
// repeats every week from today.
class RepeatingCompletionTest : public test::CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        id = capture(QStringLiteral("Weekly review"), 30);
        platform::Reminder reminder = *h.store->reminder(id);
        platform::DueDateComponents due;
        due.components.year = 2025;
        due.components.month = 3;
        due.components.day = 10;
        reminder.dueDateComponents = due;
        reminder.recurrenceRules = {MirnArch::recurrenceRule(RecurrenceKind::weekly())};
        h.store->saveReminder(reminder);
        reload();
    }

    void reload()
    {
        h.calendarManager->fetchReminders();
        arch.fetchUnifiedTasks();
        settle();
    }

    // Null when the task is not listed. The pointer is looked up afresh on each call, so take it
    // again after a reload.
    const UnifiedTask* live() const { return findTask(arch.unifiedTasks(), id); }

    // Finds the file by the id in its text, not by its name. With no match the result is empty,
    // which fails the DUE check but would pass the COMPLETED one.
    QByteArray ics() const
    {
        const QDir folder(h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier);
        for (const QString& name : folder.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray text = file.readAll();
                if (text.contains(id.toUtf8()))
                    return text;
            }
        }
        return {};
    }

    QString id;
};

}  // namespace

TEST_F(RepeatingCompletionTest, ARepeatingTaskTickedFromItsRowIsDoneForTodayAndOpenAgainOnItsNextOccurrence)
{
    ASSERT_TRUE(live() && live()->reminder()->hasRecurrenceRules());
    // Ten minutes of work, so that the zero expected at the end shows a reset.
    live()->meta()->setPortionCompletedSeconds(600);
    const QString key = QString::fromLatin1(MirnArch::kDoneWorkOccurrenceKey);
    // Seeds a record for today's occurrence, which the tick must remove.
    h.defaults.set(key, QVariantMap{{id, berlin(2025, 3, 10).timeIntervalSince1970()}});

    arch.completeTask(*live());

    // This occurrence is marked done...
    ASSERT_EQ(arch.completedHistory().size(), 1u);
    EXPECT_EQ(arch.completedHistory().front().taskID, id);
    EXPECT_FALSE(h.defaults.dictionary(key).value_or(QVariantMap()).contains(id));
    // ...and the series goes on in the file, open on next Monday.
    const QByteArray text = ics();
    // 10 March plus seven days.
    EXPECT_TRUE(text.contains("DUE;VALUE=DATE:20250317")) << text.constData();
    EXPECT_TRUE(text.contains("STATUS:NEEDS-ACTION")) << text.constData();
    // Rules out a completed status and a completion timestamp alike.
    EXPECT_FALSE(text.contains("COMPLETED")) << text.constData();

    reload();
    const UnifiedTask* task = live();
    ASSERT_TRUE(task) << "the task is still listed after the reload";
    EXPECT_FALSE(task->isCompleted());
    ASSERT_TRUE(task->reminder()->dueDateComponents);
    EXPECT_EQ(task->reminder()->dueDateComponents->components.day, 17);
    EXPECT_EQ(task->meta()->portionCompletedSeconds(), 0.0) << "no work carries over to the next occurrence";
}
