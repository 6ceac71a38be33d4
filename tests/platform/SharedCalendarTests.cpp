#include "EventStoreTestTree.h"

#include "platform/EventStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mirn::platform;
using mirn::test::VdirTree;

namespace {

const QByteArray kFirstTodo = "BEGIN:VTODO\r\nUID:a\r\nSUMMARY:First\r\nEND:VTODO\r\n";
const QByteArray kSecondTodo = "BEGIN:VTODO\r\nUID:b\r\nSUMMARY:Second\r\nEND:VTODO\r\n";

const Reminder& reminderWithID(const std::vector<Reminder>& reminders, const char* id)
{
    const auto found = std::find_if(reminders.begin(), reminders.end(),
                                    [&](const Reminder& r) { return r.calendarItemIdentifier == QLatin1String(id); });
    EXPECT_NE(found, reminders.end()) << id;
    return *found;
}

}  // namespace

// Reminders of one list hold one calendar between them; a change made through one holder (a copy in
// the task list, say) reaches neither the other reminders nor the copies it was made from, and a move
// to another list written to the files leaves the reminder left behind in its list.
TEST(SharedCalendar, RemindersOfOneListShareItsCalendarAndAChangeStaysWithItsHolder)
{
    VdirTree tree;
    tree.folder("work", "Work");
    tree.folder("home", "Home");
    tree.item("work/a.ics", kFirstTodo);
    tree.item("work/b.ics", kSecondTodo);
    const auto store = tree.store();

    const std::vector<Reminder> read = *store->fetchReminders(ReminderPredicate::remindersInCalendars());
    ASSERT_EQ(read.size(), 2u);
    const Reminder& first = reminderWithID(read, "a");
    const Reminder& second = reminderWithID(read, "b");
    ASSERT_TRUE(first.calendar && second.calendar);
    EXPECT_EQ(&*first.calendar, &*second.calendar) << "one calendar for the list, not one per reminder";

    // A holder's own change of its calendar.
    Reminder held = first;
    EXPECT_EQ(&*held.calendar, &*first.calendar);
    held.calendar.edit().title = QStringLiteral("Renamed here");
    EXPECT_EQ(held.calendar->title, "Renamed here");
    EXPECT_EQ(first.calendar->title, "Work");
    EXPECT_EQ(second.calendar->title, "Work");
    EXPECT_NE(held, first) << "the calendar still takes part in comparing reminders";

    // A move to another list, saved.
    Reminder moved = second;
    moved.calendar = *store->calendar("home");
    store->saveReminder(moved);
    EXPECT_EQ(second.calendar->calendarIdentifier, "work");
    EXPECT_EQ(first.calendar->calendarIdentifier, "work");
    EXPECT_EQ(tree.files("home"), QStringList{"b.ics"});
    EXPECT_EQ(tree.files("work"), QStringList{"a.ics"});

    const std::vector<Reminder> again = *store->fetchReminders(ReminderPredicate::remindersInCalendars());
    EXPECT_EQ(reminderWithID(again, "a").calendar->title, "Work");
    EXPECT_EQ(reminderWithID(again, "b").calendar->calendarIdentifier, "home");
}

TEST(SharedCalendar, ReadsLikeAnOptionalCalendar)
{
    StoreCalendar work;
    work.calendarIdentifier = QStringLiteral("work");
    SharedCalendar none;
    SharedCalendar some = work;
    EXPECT_FALSE(none);
    EXPECT_EQ(none, std::nullopt);
    EXPECT_THROW((void)none.value(), std::bad_optional_access);
    EXPECT_EQ(std::optional<StoreCalendar>(none), std::nullopt);
    EXPECT_EQ(std::optional<StoreCalendar>(some), work);
    EXPECT_EQ(some.value_or(StoreCalendar()).calendarIdentifier, "work");

    // Equal by value, whether or not the values are shared.
    StoreCalendar copy = work;
    SharedCalendar apart;
    apart.edit() = copy;
    EXPECT_EQ(apart, some);
    apart.edit().allowsEvents = false;
    EXPECT_NE(apart, some);
    some = std::nullopt;
    EXPECT_EQ(some, none);
}
