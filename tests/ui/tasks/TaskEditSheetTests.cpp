/*
 * Drives a live edit sheet over one captured task and checks what reaches the task's record, the
 * commit and the store's file, and when. SetUp captures the task through the app state and builds
 * the commit; a test then calls open(), which shows the sheet over that same reminder, record and
 * commit, so pending changes can be read while the sheet is up. A length goes into the record as
 * it is set and a list choice moves the file straight away, while title and due date wait in the
 * commit until done().
 */
#include "QuickAddHarness.h"

#include "model/TaskMeta.h"
#include "platform/EventStoreItems.h"
#include "ui/kit/DurationField.h"
#include "ui/kit/Motion.h"
#include "ui/tasks/TaskEditCommit.h"
#include "ui/tasks/TaskEditSheet.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

using namespace mirn;
using test::QuickAddHarness;

namespace {

// A task due Friday 14 March at 17:00 in the Work list, opened in the edit sheet with a counting commit.
class TaskEditSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TaskParseResult parse;
        parse.cleanTitle = QStringLiteral("Write report");
        parse.resolvedDueDate = h.at(14, 17);
        parse.dueDateSource = DateSource::regex;
        parse.resolvedDuePhrasing = DuePhrasing::by;
        parse.estimatedDurationRange = {45, 45};
        parse.durationSource = DurationSource::explicit_;
        parse.destinationCalendarIdentifier = h.work.calendarIdentifier;
        ASSERT_TRUE(h.state->captureTask(parse));
        h.pass(0.5);
        const UnifiedTask* task = h.taskTitled(QStringLiteral("Write report"));
        // A failed ASSERT ends SetUp, and googletest then skips the test body, so no test runs on
        // a null reminder, record or commit.
        ASSERT_TRUE(task && task->meta());
        reminder = task->reminder();
        meta = task->meta();
        // The commit starts from the title and due date the reminder holds now, so as long as
        // nothing is edited it already agrees with the store.
        TaskEditCommit::Pending initial{false, reminder->title, h.state->reminderDueDate(*reminder), true};
        // Stands in for the opener: the write is noted first, then really delivered, so a test can
        // check both the number of writes and the file they lead to.
        commit = std::make_shared<TaskEditCommit>(initial, [this](const TaskEditCommit::Pending& pending) {
            writes.push_back(pending);
            TaskEditCommit::deliver(pending, *h.state, *reminder, meta);
        });
    }

    // A test that needs another list or a certain logged time sets it up before this call, as the
    // sheet takes its starting values from the state and the record when it opens.
    void open()
    {
        TaskEditSheet::Opening opening;
        opening.meta = meta;
        opening.reminder = reminder;
        opening.commit = commit;
        // Closing only hides the sheet. done() is still running on that object when it calls this,
        // so destroying the sheet here would pull it out from under its own method.
        opening.onRequestClose = [this] {
            ++closeRequests;
            sheet->hide();
        };
        opening.onLogTime = [this](double seconds) { logged.push_back(seconds); };
        sheet = std::make_unique<TaskEditSheet>(TaskEditSheet::Services{*h.state, *h.calendarManager, *h.preferences, h.clock},
                                                std::move(opening));
        sheet->setPalette(test::paperPalette(false));
        sheet->show();
        // Runs the events that showing the sheet has posted, so that tests measure and read a
        // sheet that has been laid out.
        QCoreApplication::processEvents();
    }

    // Gives empty bytes unless the Work list holds exactly one file, so a lost or duplicated
    // reminder fails the content checks instead of one file being picked at random.
    QByteArray reminderFile() const
    {
        const QStringList files = h.filesOf(h.work);
        if (files.size() != 1)
            return {};
        QFile file(h.store->rootPath() + QLatin1Char('/') + h.work.calendarIdentifier + QLatin1Char('/') + files.front());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QuickAddHarness h;
    std::shared_ptr<platform::Reminder> reminder;
    std::shared_ptr<TaskMeta> meta;
    std::shared_ptr<TaskEditCommit> commit;
    std::vector<TaskEditCommit::Pending> writes;
    // In seconds, while the sheet's own calls take minutes: 2990 minutes arrive here as 179400.
    std::vector<double> logged;
    int closeRequests = 0;
    // Declared last and so destroyed first, while the harness and the members its callbacks use
    // are still alive.
    std::unique_ptr<TaskEditSheet> sheet;
};

}  // namespace

TEST_F(TaskEditSheetTest, DoneWithoutAChangeWritesNothing)
{
    open();
    // Each part comes from SetUp's capture: 45 minutes from the duration range, Friday 5:00 PM
    // from day 14 at 17, and "due ... by" from the `by` phrasing.
    EXPECT_EQ(sheet->sentenceText(), QStringLiteral("45 min, due Friday by 5:00 PM."));
    sheet->done();
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(commit->hasWritten());
}

TEST_F(TaskEditSheetTest, TitleAndDueDateAreCommittedOnceOnClose)
{
    open();
    sheet->setTitle(QStringLiteral("Write the report"));
    EXPECT_FALSE(commit->pending().needsReplan);  // a title alone asks for no replan
    sheet->pickDueDate(h.at(13, 16, 15));
    EXPECT_TRUE(commit->pending().needsReplan);
    EXPECT_TRUE(writes.empty());  // nothing is written while the sheet is open

    sheet->done();  // closes (the sheet leaves the screen) and flushes: still one write
    // Destroying the sheet after done() must not flush a second time; the count below covers both
    // steps.
    sheet.reset();
    ASSERT_EQ(writes.size(), 1U);
    EXPECT_EQ(writes[0].title, QStringLiteral("Write the report"));
    h.pass(0.5);
    const QByteArray ics = reminderFile();
    EXPECT_TRUE(ics.contains("SUMMARY:Write the report")) << ics.constData();
    EXPECT_TRUE(ics.contains("20250313T161500")) << ics.constData();
    // Moving the due date must leave a single alarm in the file, with no old one beside the new.
    EXPECT_EQ(ics.count("BEGIN:VALARM"), 1) << ics.constData();
}

TEST_F(TaskEditSheetTest, ALengthGoesIntoTheRecordAtOnceAndEachFinishedEditWritesAnInterim)
{
    open();
    sheet->setLength(50);
    EXPECT_DOUBLE_EQ(meta->estimatedDuration(), 50 * 60.0);
    EXPECT_TRUE(meta->durationUserSet());
    EXPECT_FALSE(sheet->durationWhisper());
    sheet->lengthFinished();
    ASSERT_EQ(writes.size(), 1U);
    EXPECT_TRUE(writes[0].needsReplan);
    sheet->setLength(45);  // back at the opened length: no longer a change
    EXPECT_TRUE(commit->pending().untouched);
    sheet->setLength(90);
    sheet->lengthFinished();
    sheet->done();
    // The finished edits at 50 and at 90 make two writes and done() makes the third. Going back to
    // 45 in between adds none, as it was never finished.
    EXPECT_EQ(writes.size(), 3U);
    EXPECT_TRUE(commit->hasWritten());
}

TEST_F(TaskEditSheetTest, TheTimeAndItsMeaningToggleBackToWhatWasOpened)
{
    open();
    // The raw value is optional. Toggling back has to restore exactly this, absence included, or
    // the pending state would still count as a change.
    const std::optional<QString> openedRaw = meta->timeSemanticUserRaw();
    sheet->toggleTimeSemantic();
    EXPECT_FALSE(sheet->isDoneBy());
    EXPECT_EQ(meta->timeSemanticUserRaw(), QStringLiteral("done_around"));
    EXPECT_EQ(sheet->sentenceText(), QStringLiteral("45 min, Friday at 5:00 PM."));
    EXPECT_TRUE(commit->pending().needsReplan);
    sheet->toggleTimeSemantic();
    EXPECT_EQ(meta->timeSemanticUserRaw(), openedRaw);
    EXPECT_TRUE(commit->pending().untouched);

    sheet->toggleTime();  // 17:00 → midnight: a date without a time
    EXPECT_FALSE(sheet->hasTime());
    EXPECT_EQ(sheet->sentenceText(), QStringLiteral("45 min, due Friday."));
    // The time returns as 17:00 on the same day, which equals the opened due date, so the step
    // leaves no change behind.
    sheet->toggleTime();
    EXPECT_EQ(sheet->dueDate(), h.at(14, 17));
    sheet->clearDate();
    EXPECT_EQ(sheet->sentenceText(), QStringLiteral("45 min."));
    sheet->addDate();
    EXPECT_TRUE(commit->pending().untouched);
}

TEST_F(TaskEditSheetTest, LoggedTimeGoesToTheOpenerAndAddedTimeIsCapped)
{
    open();
    sheet->logTotalMinutes(2990);
    ASSERT_EQ(logged.size(), 1U);
    EXPECT_DOUBLE_EQ(logged[0], 2990 * 60.0);
    // 2990 + 30 would be 3020, so the total stops at 3000 minutes, and the opener is given the
    // capped total (180000 seconds), not the 30 that were added.
    sheet->addLoggedMinutes(30);
    EXPECT_EQ(sheet->loggedMinutes(), 3000);
    EXPECT_DOUBLE_EQ(logged.back(), 3000 * 60.0);
    EXPECT_EQ(TaskEditSheet::dayEdgeWarning(true, std::nullopt), std::nullopt);
}

TEST_F(TaskEditSheetTest, TheEditSheetInLightAndDark)
{
    open();
    sheet->resize(sheet->sizeHint());
    // "45 min, due Friday": the comma sits against the length, with no space drawn before it.
    auto* length = sheet->findChild<DurationField*>(QStringLiteral("taskEditLength"));
    ASSERT_NE(length, nullptr);
    const QLabel* comma = nullptr;
    for (const QLabel* label : sheet->findChildren<QLabel*>())
        if (label->isVisible() && label->text().startsWith(QLatin1Char(',')))
            comma = label;
    ASSERT_NE(comma, nullptr);
    const qreal textWidth = QFontMetricsF(length->label()->font()).horizontalAdvance(length->displayText());
    const QWidget* label = length->label();
    // The text is taken to be centred in its label, with half the spare width on each side: a
    // label 60 wide with text 50 wide ends its text at (60 + 50) / 2 = 55. Both positions are
    // mapped to the sheet, since the two labels need not share a parent.
    const qreal textRight = label->mapTo(sheet.get(), QPoint(0, 0)).x() + (label->width() + textWidth) / 2;
    EXPECT_LE(comma->mapTo(sheet.get(), QPoint(0, 0)).x() - textRight, 2.0);
    for (const bool dark : {false, true}) {
        const QImage image = test::quickAddShot(*sheet, dark, QStringLiteral("task-edit-sheet"));
        EXPECT_FALSE(image.isNull());
    }
}

TEST_F(TaskEditSheetTest, AListChoiceMovesTheReminderAtOnce)
{
    const platform::StoreCalendar home = h.addList(QStringLiteral("Home"));
    open();
    // An unknown list id must be ignored: the reminder's file stays in Work.
    sheet->moveToList(QStringLiteral("no-such-list"));
    EXPECT_EQ(h.filesOf(h.work).size(), 1);
    sheet->moveToList(home.calendarIdentifier);
    EXPECT_EQ(h.filesOf(h.work).size(), 0);
    EXPECT_EQ(h.filesOf(home).size(), 1);
    EXPECT_TRUE(writes.empty());  // the move is no task edit write
}

TEST_F(TaskEditSheetTest, TimeLoggedSinceTheLastLookGrowsFromWhatWasSeen)
{
    // Motion is forced on because the test has to catch the count at its starting value: 600
    // seconds seen is 10 minutes, and it then runs up to 1500 seconds, or 25.
    MirnMotion::setReduceMotionPreference(false);
    meta->setLoggedSecondsSeen(600);
    meta->setLoggedSeconds(1500);
    open();
    EXPECT_EQ(sheet->loggedMinutes(), 10);
    h.pass(0.3);
    EXPECT_EQ(sheet->loggedMinutes(), 25);
    // The preference is static and would carry over into later tests. Only EXPECTs stand above, so
    // this line is reached even when a check fails.
    MirnMotion::setReduceMotionPreference(std::nullopt);
}

// A typed title wraps and grows to three lines, then scrolls; the date popover's picker is tinted gold.
TEST_F(TaskEditSheetTest, TheTitleGrowsToThreeLinesAndThePopoverPickerIsGold)
{
    open();
    sheet->resize(TaskEditSheet::kPanelWidth, sheet->sizeHint().height());
    // The title is a button at first; clicking it brings up the text field that the rest of the
    // test types into.
    sheet->findChild<QPushButton*>(QStringLiteral("taskEditTitleButton"))->click();
    GrowingTextField* title = sheet->titleField();
    ASSERT_TRUE(title->isVisibleTo(sheet.get()));
    title->setFocus();
    test::typeInto(title, QStringLiteral(" with every figure of the quarter checked twice, the summary written and the appendix sent to the board"));
    QCoreApplication::processEvents();
    // The text has to need more than three lines, or the checks on the cap and the scroll bar
    // below would prove nothing.
    ASSERT_GT(title->contentLines(), 3) << title->width();
    EXPECT_EQ(title->shownLines(), 3);
    EXPECT_GT(title->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(sheet->reminderTitle().endsWith(QStringLiteral("to the board")));

    sheet->findChild<QPushButton*>(QStringLiteral("taskEditDay"))->click();
    auto* picker = sheet->findChild<QDateTimeEdit*>(QStringLiteral("taskEditDatePicker"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->palette().color(QPalette::Highlight), MirnPalette::gold.in(sheet.get()));
    // The calendar is a widget of its own, so its palette is checked apart from the picker's.
    EXPECT_EQ(picker->calendarWidget()->palette().color(QPalette::Highlight), MirnPalette::gold.in(sheet.get()));
    picker->window()->close();
}
