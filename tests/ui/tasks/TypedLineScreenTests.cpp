#include "QuickAddHarness.h"
#include "TasksPageHarness.h"

#include "ui/tasks/GrowingTextField.h"
#include "ui/tasks/QuickAddSheet.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::TasksPageHarness;

// What a typed line was saved as.
struct SavedLine {
    QString title;
    std::optional<platform::Date> due;
    std::vector<platform::RecurrenceRule> rules;
};

// The window at Monday 10 March 2025, 10:00 in Berlin, with one list on the Tasks page.
class TypedLineScreenTest : public ::testing::Test {
protected:
    TypedLineScreenTest() { h.addList(QStringLiteral("Inbox")); }

    SavedLine saved() const
    {
        EXPECT_TRUE(h.state->lastCreatedTaskID);
        if (!h.state->lastCreatedTaskID)
            return {};
        const std::optional<platform::Reminder> reminder = h.stored(*h.state->lastCreatedTaskID);
        EXPECT_TRUE(reminder);
        if (!reminder)
            return {};
        std::optional<platform::Date> due;
        if (reminder->dueDateComponents)
            due = reminder->dueDateComponents->date(h.calendar());
        return {reminder->title, due, reminder->recurrenceRules};
    }

    // Types into a field of the window and lets the reading run (0.8 s pause, 0.6 s to accept).
    void typeAndWait(QWidget* field, const QString& line)
    {
        field->setFocus();
        test::typeInto(field, line);
        h.pass(0.8);
        h.pass(0.6);
    }

    // Types into the Tasks page's line, waits for its reading and presses Return.
    SavedLine addOnTheTasksLine(const QString& line)
    {
        h.load();
        h.makePage();
        auto* quickLine = h.find<TasksQuickAddLine>();
        EXPECT_NE(quickLine, nullptr);
        if (!quickLine)
            return {};
        typeAndWait(quickLine->field(), line);
        EXPECT_TRUE(quickLine->reading());
        test::pressKey(quickLine->field(), Qt::Key_Return, QStringLiteral("\r"));
        h.settle();
        return saved();
    }

    // Opens the quick-add sheet, types the line, waits for its reading and clicks Add.
    SavedLine addOnTheSheet(const QString& line)
    {
        h.load();
        h.makePage();
        h.state->setShowQuickAdd(true);
        h.settle();
        auto* sheet = h.find<QuickAddSheet>();
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return {};
        typeAndWait(sheet->titleField(), line);
        EXPECT_TRUE(sheet->parseResult());
        TasksPageHarness::click(*sheet->addButton());
        h.settle();
        return saved();
    }

    TasksPageHarness h;
};

TEST_F(TypedLineScreenTest, TheTasksLineKeepsARepeatOfSeveralDaysWholeInTheTitle)
{
    const SavedLine gym = addOnTheTasksLine(QStringLiteral("gym every tuesday and thursday at 7am 1h"));
    EXPECT_EQ(gym.title, QStringLiteral("gym every tuesday and thursday"));
    EXPECT_TRUE(gym.rules.empty());
    EXPECT_EQ(gym.due, h.at(11, 7));
}

TEST_F(TypedLineScreenTest, TheTasksLineReadsAClockTimeWithoutAmOrPmInTheAfternoon)
{
    const SavedLine kids = addOnTheTasksLine(QStringLiteral("pick up kids at 3:15"));
    EXPECT_EQ(kids.title, QStringLiteral("pick up kids"));
    EXPECT_EQ(kids.due, h.at(10, 15, 15));
}

TEST_F(TypedLineScreenTest, TheSheetStartsAWeeklyRepeatOnItsOwnDay)
{
    // Typed on a Monday: tomorrow is a Tuesday, the rule says Thursdays, so the first date is that Thursday.
    const SavedLine gym = addOnTheSheet(QStringLiteral("gym every thursday tomorrow at 7am"));
    EXPECT_EQ(gym.title, QStringLiteral("gym"));
    ASSERT_EQ(gym.rules.size(), 1U);
    EXPECT_EQ(gym.rules.front().frequency, platform::RecurrenceFrequency::weekly);
    EXPECT_EQ(gym.due, h.at(13, 7));
}

TEST_F(TypedLineScreenTest, TheSheetReadsAClockTimeWithoutAmOrPmInTheAfternoon)
{
    const SavedLine kids = addOnTheSheet(QStringLiteral("pick up kids at 3:15"));
    EXPECT_EQ(kids.title, QStringLiteral("pick up kids"));
    EXPECT_EQ(kids.due, h.at(10, 15, 15));
}

}  // namespace
}  // namespace mirn
