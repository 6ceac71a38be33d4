/*
 * Checks the reminder chips of a day: tasks captured with a due date come back as titles, filtered
 * by task list, from an index the state object keeps. One test plants a false entry in that index
 * to see when it is reused and when it is rebuilt; the other follows a completion toggle through
 * to the reminder store. Captures and toggles are each followed by a settling wait, so the checks
 * see the state after the write.
 */
#include "CaptureFixture.h"

#include "reading/TaskParseResult.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

class DayChipsTest : public test::CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        home.title = QStringLiteral("Home");
        home.allowsEvents = false;
        home.allowsReminders = true;
        // Saved before the refresh, so that the manager finds the new list when it reads them
        // again.
        h.store->saveCalendar(home);
        h.calendarManager->refreshUserLists();
    }

    QString captureDue(const QString& title, platform::Date due, const platform::StoreCalendar& list)
    {
        TaskParseResult parse;
        parse.cleanTitle = title;
        parse.estimatedDurationRange = {15, 15};
        parse.loadConfidence = 0.8;
        parse.resolvedDueDate = due;
        parse.resolvedDuePhrasing = DuePhrasing::at;
        parse.destinationCalendarIdentifier = list.calendarIdentifier;
        EXPECT_TRUE(arch.captureTask(parse));
        // Read straight after the capture, before settling, while the last created id still
        // belongs to this task.
        const QString id = arch.lastCreatedTaskID.value_or(QString());
        settle(0.5);
        return id;
    }

    std::vector<QString> chipTitles(platform::Date day, const std::set<QString>& lists)
    {
        std::vector<QString> titles;
        for (const ReminderMarkerSupport::DayChip& chip : arch.markerChips(day, lists))
            titles.push_back(chip.title);
        return titles;
    }

    // A chip no task list holds, put into the cached index to tell a cached answer from a rebuilt one.
    void plantCachedChip(platform::Date day)
    {
        // The index exists only once chips have been asked for, so a test must query before it
        // plants.
        ASSERT_TRUE(arch.markerChipIndexCache);
        (*arch.markerChipIndexCache)[day] = {ReminderMarkerSupport::DayChip{QStringLiteral("cached"), QStringLiteral("Cached"), day}};
    }

    platform::StoreCalendar home;
};

}  // namespace

TEST_F(DayChipsTest, ChipsComeFromOneIndexUntilTheListSetOrTheTaskListChanges)
{
    captureDue(QStringLiteral("Pay rent"), berlin(2025, 3, 12, 9), work);
    captureDue(QStringLiteral("Call mum"), berlin(2025, 3, 12, 8), work);
    captureDue(QStringLiteral("Water plants"), berlin(2025, 3, 13, 18), home);
    const std::set<QString> workOnly{work.calendarIdentifier};
    const std::set<QString> both{work.calendarIdentifier, home.calendarIdentifier};
    const platform::Date spare = berlin(2025, 3, 20);

    // Asked at 23:00, the day still gives its 8:00 and 9:00 tasks, in order of due time although
    // they were captured the other way round.
    EXPECT_EQ(chipTitles(berlin(2025, 3, 12, 23), workOnly), (std::vector<QString>{QStringLiteral("Call mum"), QStringLiteral("Pay rent")}));
    EXPECT_TRUE(chipTitles(berlin(2025, 3, 13), workOnly).empty());
    plantCachedChip(spare);
    EXPECT_EQ(chipTitles(spare, workOnly), std::vector<QString>{QStringLiteral("Cached")}) << "the same list set reuses the index";

    EXPECT_EQ(chipTitles(berlin(2025, 3, 13), both), std::vector<QString>{QStringLiteral("Water plants")});
    EXPECT_TRUE(chipTitles(spare, both).empty()) << "another list set rebuilt it";

    plantCachedChip(spare);
    // A copy holding the same tasks: setting the list is enough to drop the index, even when
    // nothing in it differs.
    arch.setUnifiedTasks(std::vector<UnifiedTask>(arch.unifiedTasks()));
    EXPECT_TRUE(chipTitles(spare, both).empty()) << "a new task list drops the index";
    EXPECT_TRUE(chipTitles(berlin(2025, 3, 12), {}).empty());
}

TEST_F(DayChipsTest, TickingAChipFlipsItsReminderAndAnUnknownChipDoesNothing)
{
    const QString id = captureDue(QStringLiteral("Pay rent"), berlin(2025, 3, 12, 9), work);
    const std::set<QString> lists{work.calendarIdentifier};
    ASSERT_EQ(chipTitles(berlin(2025, 3, 12), lists).size(), 1u);

    arch.toggleTaskCompleted(id);
    settle(0.5);
    EXPECT_TRUE(h.store->reminder(id)->isCompleted);
    // A completed task leaves the day's chips, and toggling it back brings the chip back.
    EXPECT_TRUE(chipTitles(berlin(2025, 3, 12), lists).empty());

    arch.toggleTaskCompleted(id);
    settle(0.5);
    EXPECT_FALSE(h.store->reminder(id)->isCompleted);
    EXPECT_EQ(chipTitles(berlin(2025, 3, 12), lists), std::vector<QString>{QStringLiteral("Pay rent")});

    // An unknown id has to pass quietly: no write-failed toast, and the real reminder keeps its
    // state.
    arch.toggleTaskCompleted(QStringLiteral("not-a-task"));
    settle(0.5);
    EXPECT_FALSE(arch.showEventKitWriteFailedToast());
    EXPECT_FALSE(h.store->reminder(id)->isCompleted);
}
