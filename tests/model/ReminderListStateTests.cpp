/*
 * Checks how reminder lists are sorted into work, just reminders and off, and how tasks follow
 * their list into filters and day chips. A list's state is not stored as such: it follows from
 * membership in two sets, and a list in neither set counts as work. The filters and the chip
 * builder take a set of list identifiers and pick tasks by it, with the empty text standing for
 * tasks that have no list. The last test covers the texts of the enumerations involved.
 */
#include "model/PursuitCadence.h"
#include "model/ReminderListState.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;
using mirn::test::calendarIn;
using mirn::test::dateIn;
using platform::Date;

namespace {

constexpr const char* kReminderListStateZone = "Europe/Berlin";

// A reminder as the list filters and day chips read it.
struct Task {
    QString id;
    QString list;  // empty: the reminder has no list
    QString name;
    bool done = false;
    std::optional<platform::DateComponents> due;

    // The filters and the chip builder accept this local type, so they are templates that rely on
    // these accessor names; renaming one breaks the build here.
    QString listIdentifier() const { return list; }
    QString taskID() const { return id; }
    QString title() const { return name; }
    bool isCompleted() const { return done; }
    std::optional<platform::DateComponents> dueDateComponents() const { return due; }
};

// Without an hour, both hour and minute stay unset, which makes an all-day reminder. With an hour
// the minute is set too, even when it is 0, so midnight differs from all-day.
platform::DateComponents dueAt(int day, std::optional<int> hour = std::nullopt, int minute = 0)
{
    platform::DateComponents c;
    c.year = 2025;
    c.month = 3;
    c.day = day;
    c.hour = hour;
    if (hour)
        c.minute = minute;
    return c;
}

// Keeps the order of the tasks, so the comparisons below also check that filtering does not
// reorder them.
std::vector<QString> ids(const std::vector<Task>& tasks)
{
    std::vector<QString> result;
    for (const Task& task : tasks)
        result.push_back(task.id);
    return result;
}

}  // namespace

TEST(ReminderListSets, MovingAListKeepsTheSetsDisjoint)
{
    // The first set holds the lists in justReminders, the second those that are off. "both" is in
    // the two sets on purpose: off wins when they overlap.
    ReminderListSets sets{{"both", "j"}, {"both", "o"}};
    EXPECT_EQ(sets.state("both"), ReminderListState::off);
    EXPECT_EQ(sets.state("j"), ReminderListState::justReminders);
    EXPECT_EQ(sets.state("w"), ReminderListState::work);

    // Going to work must remove the list from both sets; one leftover entry would still give it
    // another state.
    ReminderListSets toWork = sets;
    toWork.set(ReminderListState::work, "both");
    EXPECT_EQ(toWork, (ReminderListSets{{"j"}, {"o"}}));

    ReminderListSets toJust = sets;
    toJust.set(ReminderListState::justReminders, "both");
    EXPECT_EQ(toJust, (ReminderListSets{{"both", "j"}, {"o"}}));

    // Setting the state a list already has changes nothing, and "w" is not added anywhere.
    ReminderListSets unchanged = toWork;
    unchanged.set(ReminderListState::justReminders, "j");
    unchanged.set(ReminderListState::off, "o");
    unchanged.set(ReminderListState::work, "w");
    EXPECT_EQ(unchanged, toWork);
}

TEST(ReminderListSets, FiltersSplitTasksByTheirList)
{
    const std::vector<Task> tasks = {{"1", "work", "", false, {}}, {"2", "quiet", "", false, {}}, {"3", "", "", false, {}},
                                     {"4", "work", "", false, {}}};
    EXPECT_EQ(ids(ReminderListSets::workTasks(tasks, {})), (std::vector<QString>{"1", "2", "3", "4"}));
    EXPECT_EQ(ids(ReminderListSets::workTasks(tasks, {"quiet"})), (std::vector<QString>{"1", "3", "4"}));
    EXPECT_EQ(ids(ReminderListSets::workTasks(tasks, {"quiet", ""})), (std::vector<QString>{"1", "4"}))
        << "a reminder without a list goes only when the empty text is excluded";
    // The counterpart of workTasks: it collects the tasks whose list is in the set, so the two
    // results split the input without overlap.
    EXPECT_EQ(ReminderListSets::taskIDs(tasks, {"quiet", ""}), (std::set<QString>{"2", "3"}));
    EXPECT_TRUE(ReminderListSets::taskIDs(tasks, {}).empty());
}

TEST(ReminderMarkers, ChipsGoUnderTheirDueDayInOrder)
{
    const auto calendar = calendarIn(kReminderListStateZone);
    const std::vector<Task> tasks = {
        {"b", "quiet", "b report", false, dueAt(5, 9)},
        {"late", "quiet", "Late", false, dueAt(5, 23, 30)},
        {"a", "quiet", "A memo", false, dueAt(5, 9)},
        {"early", "quiet", "zzz", false, dueAt(5, 8)},
        {"next", "quiet", "Next morning", false, dueAt(6, 0, 30)},
        {"allday", "quiet", "All day", false, dueAt(6)},
        {"done", "quiet", "Done", true, dueAt(5, 9)},
        {"undated", "quiet", "Undated", false, std::nullopt},
        {"work", "work", "Work", false, dueAt(5, 9)},
        {"nolist", "", "No list", false, dueAt(5, 9)},
    };

    // Finished, undated and other lists' reminders drop out, leaving two days. On the 5th the
    // order is 8:00, 9:00, 9:00, 23:30, although "b" and "late" come first in the input. The two
    // at 9:00 come out as "a", "b"; their titles and their ids would both give that order.
    const auto chips = ReminderMarkerSupport::chipsByDay(tasks, {"quiet"}, calendar);
    ASSERT_EQ(chips.size(), 2u);
    std::vector<QString> fifth;
    for (const auto& chip : chips.at(dateIn(kReminderListStateZone, 2025, 3, 5)))
        fifth.push_back(chip.taskID);
    EXPECT_EQ(fifth, (std::vector<QString>{"early", "a", "b", "late"}));
    const auto& sixth = chips.at(dateIn(kReminderListStateZone, 2025, 3, 6));
    ASSERT_EQ(sixth.size(), 2u);
    // An all-day chip carries the start of its day as its time, which puts it before the one at
    // 00:30.
    EXPECT_EQ(sixth[0], (ReminderMarkerSupport::DayChip{"allday", "All day", dateIn(kReminderListStateZone, 2025, 3, 6)}));
    EXPECT_EQ(sixth[1].taskID, "next");

    // The set holds just the empty text, so the reminder without a list is the one that matches
    // and a single day remains.
    const auto withEmpty = ReminderMarkerSupport::chipsByDay(tasks, {""}, calendar);
    ASSERT_EQ(withEmpty.size(), 1u);
    EXPECT_EQ(withEmpty.begin()->second.front().taskID, "nolist");
}

TEST(ReminderListState, RawTextsAndLabels)
{
    EXPECT_EQ(fromRaw<ReminderListState>(QStringLiteral("justReminders")), ReminderListState::justReminders);
    // Raw texts are matched with their case, and an unknown text gives nullopt rather than a
    // default state.
    EXPECT_EQ(fromRaw<ReminderListState>(QStringLiteral("Off")), std::nullopt);
    EXPECT_EQ(fromRaw<PursuitCadence>(QStringLiteral("whenThereIsRoom")), PursuitCadence::whenThereIsRoom);
    EXPECT_EQ(fromRaw<PursuitCadence>(QStringLiteral("daily")), std::nullopt);
    EXPECT_EQ(displayLabel(PursuitCadence::fewTimesAWeek), "A few times a week");
    EXPECT_EQ(sittingsPerWeek(PursuitCadence::mostDays), 6);
    EXPECT_EQ(choiceLabel(ReminderListState::off), "Turn this list off");
}
