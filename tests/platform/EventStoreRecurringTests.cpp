/*
 * Checks what saving a completed repeating reminder does to its file and to later reads. Tests
 * write a VTODO with an RRULE, complete it through completeRepeating() and read it again from the
 * same store. While the rule has another occurrence, the file moves on to it and stays open; after
 * the last one it is marked completed. The caller's copy keeps the occurrence it completed, so the
 * copy and the stored item differ from then on. A reminder first saved as completed is the
 * exception and does not move.
 */
#include "EventStoreTestTree.h"

#include "platform/Clock.h"
#include "platform/EventStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mirn::platform;
using mirn::test::dateIn;
using mirn::test::VdirTree;

namespace {

// Completing a repeating task, as the planner does: read it, mark it done, save.
Reminder completeRepeating(EventStore& store, const QString& id)
{
    // The identifier must exist in the store, as the result is used without a check. What comes
    // back is the caller's copy, completed and with its old due date, not the state now in the
    // file.
    Reminder reminder = *store.reminder(id);
    reminder.isCompleted = true;
    store.saveReminder(reminder);
    return reminder;
}

// One series and the file expected after a single completion. The strings in `present` and
// `absent` are looked for anywhere in the file, so "COMPLETED" in `absent` rules out both the
// property and the status value.
struct RecurringCompletionCase {
    const char* name;
    QByteArray todo;  // the VTODO's lines between UID and END
    std::vector<const char*> present;  // in the file after the completion
    std::vector<const char*> absent;
    // False when the completed occurrence was the last one; the two due fields are then not
    // checked.
    bool staysOpen = true;
    int dueDay = 0;  // day of the due date the next read gives (its month in `dueMonth`)
    int dueMonth = 3;
};

}  // namespace

// DTSTART and DUE move together and keep their distance and their form: floating, zoned, UTC or
// date. Progress and completion marks go, while lines the store has no use for stay as they were.
TEST(EventStoreRecurring, CompletingARepeatingReminderMovesItToItsNextOccurrence)
{
    // COUNT falls from 2 to 1 because the series now starts one occurrence later. The Berlin UNTIL
    // case allows one more day, as 10:00 there is 09:00 UTC, exactly the limit. Of the excluded
    // dates, 08:00 UTC on the 5th is 09:00 in Berlin, so the series goes from the 3rd to the 6th.
    // The alarm at 08:45 stays 15 minutes ahead of the due date, a week later. April has no 31st,
    // so the monthly series goes to 31 May.
    const std::vector<RecurringCompletionCase> cases = {
        {"weekly floating, DTSTART set apart",
         "DTSTART:20250303T090000\r\nDUE:20250303T100000\r\nRRULE:FREQ=WEEKLY\r\nX-OTHER-CLIENT;X-P=1:keep me\r\n"
         "STATUS:NEEDS-ACTION\r\n",
         {"DTSTART:20250310T090000", "DUE:20250310T100000", "RRULE:FREQ=WEEKLY", "X-OTHER-CLIENT;X-P=1:keep me",
          "STATUS:NEEDS-ACTION"},
         {"COMPLETED", "PERCENT-COMPLETE"},
         true,
         10},
        {"daily with two occurrences",
         "DTSTART:20250303T090000\r\nDUE:20250303T090000\r\nRRULE:FREQ=DAILY;COUNT=2\r\n",
         {"DTSTART:20250304T090000", "DUE:20250304T090000", "COUNT=1", "STATUS:NEEDS-ACTION"},
         {"COUNT=2", "COMPLETED"},
         true,
         4},
        {"until passed",
         "DTSTART:20250303T080000Z\r\nDUE:20250303T080000Z\r\nRRULE:FREQ=DAILY;UNTIL=20250303T235959Z\r\n",
         {"STATUS:COMPLETED", "DUE:20250303T080000Z"},
         {"NEEDS-ACTION"},
         false},
        {"until reached in UTC but not in the series' clock",
         "DTSTART;TZID=Europe/Berlin:20250303T100000\r\nDUE;TZID=Europe/Berlin:20250303T100000\r\n"
         "RRULE:FREQ=DAILY;UNTIL=20250304T090000Z\r\n",
         {"DUE;TZID=Europe/Berlin:20250304T100000", "STATUS:NEEDS-ACTION"},
         {"COMPLETED"},
         true,
         4},
        {"excluded dates in either form",
         "DTSTART;TZID=Europe/Berlin:20250303T090000\r\nDUE;TZID=Europe/Berlin:20250303T090000\r\nRRULE:FREQ=DAILY\r\n"
         "EXDATE;TZID=Europe/Berlin:20250304T090000\r\nEXDATE:20250305T080000Z\r\n",
         {"DTSTART;TZID=Europe/Berlin:20250306T090000", "DUE;TZID=Europe/Berlin:20250306T090000",
          "EXDATE;TZID=Europe/Berlin:20250304T090000"},
         {"COMPLETED"},
         true,
         6},
        {"zoned across the change to summer time",
         "DTSTART;TZID=Europe/Berlin:20250324T090000\r\nDUE;TZID=Europe/Berlin:20250324T090000\r\nRRULE:FREQ=WEEKLY\r\n",
         {"DUE;TZID=Europe/Berlin:20250331T090000", "DTSTART;TZID=Europe/Berlin:20250331T090000"},
         {"COMPLETED"},
         true,
         31},
        {"UTC",
         "DTSTART:20250303T080000Z\r\nDUE:20250303T083000Z\r\nRRULE:FREQ=DAILY\r\n",
         {"DTSTART:20250304T080000Z", "DUE:20250304T083000Z"},
         {"COMPLETED"},
         true,
         4},
        {"alarms: one at a moment moves with the due date, an offset stays",
         "DTSTART:20250303T090000Z\r\nDUE:20250303T090000Z\r\nRRULE:FREQ=WEEKLY\r\n"
         "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DATE-TIME:20250303T084500Z\r\nEND:VALARM\r\n"
         "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER;RELATED=END:-PT5M\r\nEND:VALARM\r\n",
         {"DUE:20250310T090000Z", "TRIGGER;VALUE=DATE-TIME:20250310T084500Z", "TRIGGER;RELATED=END:-PT5M"},
         {"20250303T084500Z", "COMPLETED"},
         true,
         10},
        {"all-day, monthly on the 31st",
         "DTSTART;VALUE=DATE:20250331\r\nDUE;VALUE=DATE:20250331\r\nRRULE:FREQ=MONTHLY\r\n",
         {"DTSTART;VALUE=DATE:20250531", "DUE;VALUE=DATE:20250531"},
         {"COMPLETED"},
         true,
         31,
         5},
        {"no DTSTART: the due date is the series' start",
         "DUE:20250303T090000\r\nRRULE:FREQ=DAILY;INTERVAL=2\r\nPERCENT-COMPLETE:40\r\nSTATUS:IN-PROCESS\r\n",
         {"DUE:20250305T090000", "STATUS:NEEDS-ACTION"},
         {"DTSTART", "COMPLETED", "PERCENT-COMPLETE"},
         true,
         5},
    };
    for (const RecurringCompletionCase& c : cases) {
        SCOPED_TRACE(c.name);
        VdirTree tree;
        tree.folder("list");
        tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Water plants\r\n" + c.todo + "END:VTODO\r\n");
        // The clock stands after the next due date of each case. The series must still move by one
        // occurrence, from 3 to 10 March in the first case, and not skip ahead to the first date
        // after now.
        ManualClock clock(dateIn("UTC", 2025, 6, 1, 12));
        const auto store = tree.store(&clock);

        const Reminder saved = completeRepeating(*store, "t");
        EXPECT_TRUE(saved.isCompleted) << "the caller sees the occurrence it completed";

        const QByteArray text = tree.read("list/t.ics");
        for (const char* line : c.present)
            EXPECT_TRUE(text.contains(line)) << line << "\n" << text.constData();
        for (const char* line : c.absent)
            EXPECT_FALSE(text.contains(line)) << line << "\n" << text.constData();

        // Reads through the store that saved, so the answer must reflect the rewritten file and
        // not what was read before the completion.
        const std::optional<Reminder> read = store->reminder("t");
        ASSERT_TRUE(read);
        EXPECT_EQ(read->isCompleted, !c.staysOpen);
        if (c.staysOpen) {
            ASSERT_TRUE(read->dueDateComponents);
            EXPECT_EQ(read->dueDateComponents->components.month, c.dueMonth);
            EXPECT_EQ(read->dueDateComponents->components.day, c.dueDay);
            // An open occurrence must not inherit the completion date of the one before it.
            EXPECT_FALSE(read->completionDate);
        }
    }
}

// With COUNT=2 the first completion moves the series from 3 to 4 March. The second finds no
// further occurrence, so it completes the item where it stands.
TEST(EventStoreRecurring, ALimitedSeriesEndsAfterItsLastOccurrence)
{
    VdirTree tree;
    tree.folder("list");
    tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Stretch\r\nDTSTART;VALUE=DATE:20250303\r\nDUE;VALUE=DATE:20250303\r\n"
                            "RRULE:FREQ=DAILY;COUNT=2\r\nEND:VTODO\r\n");
    ManualClock clock(dateIn("UTC", 2025, 3, 3, 12));
    const auto store = tree.store(&clock);

    completeRepeating(*store, "t");
    const std::optional<Reminder> second = store->reminder("t");
    ASSERT_TRUE(second && second->dueDateComponents);
    EXPECT_FALSE(second->isCompleted);
    EXPECT_EQ(second->dueDateComponents->components.day, 4);

    completeRepeating(*store, "t");
    const std::optional<Reminder> done = store->reminder("t");
    ASSERT_TRUE(done && done->dueDateComponents);
    EXPECT_TRUE(done->isCompleted);
    EXPECT_EQ(done->dueDateComponents->components.day, 4) << "the last occurrence is the one completed";
    // The completion date comes from the clock handed to the store, here noon UTC on 3 March, even
    // though the occurrence is due on the 4th.
    EXPECT_EQ(done->completionDate, clock.now());
}

// A caller may go on editing the copy it completed. That copy still says completed and due on the
// 3rd, while the stored series is open and due on the 10th.
TEST(EventStoreRecurring, TheCompletedCopyCanBeSavedAgainWithoutMovingTheSeriesTwice)
{
    VdirTree tree;
    tree.folder("list");
    tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Review\r\nDTSTART:20250303T090000\r\nDUE:20250303T090000\r\n"
                            "RRULE:FREQ=WEEKLY\r\nEND:VTODO\r\n");
    const auto store = tree.store();
    // Read through a fetch first, so a stale read would show.
    ASSERT_EQ(store->fetchReminders(ReminderPredicate::incompleteReminders(std::nullopt, std::nullopt))->size(), 1u);

    Reminder copy = completeRepeating(*store, "t");
    ASSERT_TRUE(copy.dueDateComponents);
    EXPECT_EQ(copy.dueDateComponents->components.day, 3);
    // The same query as before the completion, now expected to give the 10th. The series remains
    // one item under its old identifier, with no second item for the completed occurrence.
    const std::vector<Reminder> open = *store->fetchReminders(ReminderPredicate::incompleteReminders(std::nullopt, std::nullopt));
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front().calendarItemIdentifier, "t");
    EXPECT_EQ(open.front().dueDateComponents->components.day, 10);

    copy.title = "Weekly review";
    // The new title must reach the file, but the copy's completed state belongs to the occurrence
    // of the 3rd. Taking it as a new completion would move the series on to the 17th.
    store->saveReminder(copy);
    const std::optional<Reminder> read = store->reminder("t");
    ASSERT_TRUE(read && read->dueDateComponents);
    EXPECT_EQ(read->title, "Weekly review");
    EXPECT_FALSE(read->isCompleted);
    EXPECT_EQ(read->dueDateComponents->components.day, 10);
}

// Nothing is stored yet, so there is no open occurrence to complete and move on from. The reminder
// keeps its due date and its completed state although it has a rule.
TEST(EventStoreRecurring, ANewRepeatingReminderSavedCompletedStaysCompleted)
{
    VdirTree tree;
    tree.folder("list");
    const auto store = tree.store();
    Reminder reminder;
    reminder.calendar = store->calendar("list");
    reminder.title = "Logged";
    reminder.dueDateComponents = DueDateComponents{};
    reminder.dueDateComponents->components.year = 2025;
    reminder.dueDateComponents->components.month = 3;
    reminder.dueDateComponents->components.day = 3;
    reminder.recurrenceRules = {RecurrenceRule{}};
    reminder.isCompleted = true;
    store->saveReminder(reminder);

    // The test sets no identifier itself; saveReminder() fills it in on the object it was given,
    // and the lookup depends on that.
    const std::optional<Reminder> read = store->reminder(reminder.calendarItemIdentifier);
    ASSERT_TRUE(read && read->dueDateComponents);
    EXPECT_TRUE(read->isCompleted);
    EXPECT_EQ(read->dueDateComponents->components.day, 3);
}
