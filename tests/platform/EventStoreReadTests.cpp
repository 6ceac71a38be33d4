/*
 * Checks what an EventStore reads from a tree of calendar folders on disk. A test writes folders
 * and .ics items into a fresh VdirTree, opens a store on it and compares the calendars, reminders
 * and events it returns with values worked out by hand. The files are in place before the store
 * opens, except in the last test, which adds a folder later and waits for the change signal.
 * Floating times and all-day dates are expected on Berlin's clock, so berlin() builds many of the
 * expected moments. The last test also holds the store's files from a second thread to see which
 * reads wait for them.
 */
#include "EventStoreTestTree.h"

#include "platform/EventStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <sys/stat.h>
#include <thread>

using namespace mirn::platform;
using mirn::test::dateIn;
using mirn::test::VdirTree;

namespace {

// Keeps the order the store returned, so comparing the result with a list checks the order of the
// calendars as well as their presence.
QStringList identifiers(const std::vector<StoreCalendar>& calendars)
{
    QStringList ids;
    for (const StoreCalendar& calendar : calendars)
        ids.push_back(calendar.calendarIdentifier);
    return ids;
}

// With the hour and minute left out this is midnight in Berlin, the moment at which an all-day
// date is expected to start.
Date berlin(int year, int month, int day, int hour = 0, int minute = 0)
{
    return dateIn("Europe/Berlin", year, month, day, hour, minute);
}

// Bare components with no calendar around them. item() is given them in this form, while write()
// needs them passed through VdirTree::calendarText() first.
const QByteArray kTodo = "BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Task\r\nEND:VTODO\r\n";
const QByteArray kEvent = "BEGIN:VEVENT\r\nUID:e1\r\nSUMMARY:Meet\r\nDTSTART:20250310T090000Z\r\nDTEND:20250310T100000Z\r\nEND:VEVENT\r\n";

}  // namespace

// A folder with a kind file is listed under that kind alone. Without one its items decide: "home"
// holds a to-do, "team" an event and "mixed" both. "empty" has nothing to decide by, so it is
// offered for both kinds.
TEST(EventStoreRead, FolderKindsFollowTheKindFileThenTheItems)
{
    VdirTree tree;
    tree.folder("work", {}, "reminders");
    tree.item("work/e.ics", kEvent);  // a kind file outranks what the folder holds
    tree.folder("home");
    tree.item("home/t.ics", kTodo);
    tree.folder("team", "Team\n", {}, "#FF8000");
    tree.item("team/e.ics", kEvent);
    tree.folder("mixed");
    tree.item("mixed/t.ics", "BEGIN:VTODO\r\nUID:t2\r\nEND:VTODO\r\n");
    tree.item("mixed/e.ics", "BEGIN:VEVENT\r\nUID:e2\r\nDTSTART:20250310T090000Z\r\nEND:VEVENT\r\n");
    tree.folder("empty");
    // The folder holds a valid to-do, so reading it would show up twice: as an extra calendar and
    // as a third reminder in the count at the end.
    tree.folder(".hidden");
    tree.item(".hidden/t.ics", kTodo);
    // A valid item lying beside the folders belongs to no calendar. It must neither become one nor
    // add to the reminder count.
    tree.write("stray.ics", VdirTree::calendarText(kTodo));

    const auto store = tree.store();
    EXPECT_EQ(identifiers(store->calendars(EntityType::reminder)), (QStringList{"empty", "home", "mixed", "work"}));
    EXPECT_EQ(identifiers(store->calendars(EntityType::event)), (QStringList{"empty", "mixed", "team"}));

    const std::optional<StoreCalendar> team = store->calendar("team");
    ASSERT_TRUE(team);
    EXPECT_EQ(team->title, "Team");
    // FF is 255 and gives 1.0, 80 is 128 and gives 128/255, and 00 gives 0.0. The text names no
    // alpha, so the colour is opaque.
    EXPECT_EQ(team->color, (CalendarColor{1.0, 128 / 255.0, 0.0, 1.0}));
    EXPECT_TRUE(team->allowsContentModifications);
    EXPECT_EQ(store->calendar("mixed")->title, "mixed") << "without a displayname the folder's name is the title";

    const auto all = store->events({berlin(2025, 3, 1), berlin(2025, 4, 1), std::nullopt});
    ASSERT_EQ(all.size(), 2u) << "the event in the reminders-only folder is not read";
    // Both events start at 09:00 UTC on 10 March, so the start alone does not order them; the one
    // from "mixed" is expected first. It has no DTEND and is returned all the same.
    EXPECT_EQ(all[0].calendar->calendarIdentifier, "mixed");
    EXPECT_EQ(all[1].calendar->calendarIdentifier, "team");
    // Called without an argument the predicate covers the lists of the whole store: t1 from "home"
    // and t2 from "mixed".
    EXPECT_EQ(store->fetchReminders(ReminderPredicate::remindersInCalendars())->size(), 2u);
}

TEST(EventStoreRead, ReminderFieldsAreReadAsOtherClientsWriteThem)
{
    VdirTree tree;
    tree.folder("list");
    // Sets a field of each sort in one item: escaped text, a UTC stamp, a zoned due date, a rule
    // with an end, and one alarm of each form.
    tree.item("list/full.ics", "BEGIN:VTODO\r\n"
                               "UID:full\r\n"
                               "SUMMARY:Pay rent\r\n"
                               "DESCRIPTION:Line one\\nwith\\, comma\r\n"
                               "URL:https://example.org/rent\r\n"
                               "PRIORITY:1\r\n"
                               "STATUS:COMPLETED\r\n"
                               "COMPLETED:20250301T101500Z\r\n"
                               "CREATED:20250201T080000Z\r\n"
                               "DTSTART;TZID=Europe/Berlin:20250307T093000\r\n"
                               "DUE;TZID=Europe/Berlin:20250307T093000\r\n"
                               "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20250601T000000Z\r\n"
                               "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER;VALUE=DATE-TIME:20250307T080000Z\r\nEND:VALARM\r\n"
                               "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER;RELATED=END:-PT15M\r\nEND:VALARM\r\n"
                               "END:VTODO\r\n");
    const auto store = tree.store();
    const std::optional<Reminder> reminder = store->reminder("full");
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->title, "Pay rent");
    EXPECT_EQ(reminder->notes, "Line one\nwith, comma");
    EXPECT_EQ(reminder->url, QUrl("https://example.org/rent"));
    EXPECT_EQ(reminder->priority, 1);
    EXPECT_TRUE(reminder->isCompleted);
    EXPECT_EQ(reminder->completionDate, dateIn("UTC", 2025, 3, 1, 10, 15));
    EXPECT_EQ(reminder->creationDate, dateIn("UTC", 2025, 2, 1, 8));
    EXPECT_EQ(reminder->calendar->calendarIdentifier, "list");
    ASSERT_TRUE(reminder->dueDateComponents);
    EXPECT_EQ(reminder->dueDateComponents->timeZone, QTimeZone("Europe/Berlin"));
    EXPECT_EQ(reminder->dueDateComponents->components.hour, 9);
    EXPECT_EQ(reminder->dueDateComponents->components.minute, 30);
    // The UTC argument is the zone for floating times. This due date names Berlin itself, so the
    // argument must not shift it: the result stays 09:30 in Berlin, not 09:30 UTC.
    EXPECT_EQ(reminder->dueDateComponents->date(QTimeZone::utc()), berlin(2025, 3, 7, 9, 30));
    ASSERT_EQ(reminder->alarms.size(), 2u);
    // The alarms keep the order of the file. A trigger with a date and time fills absoluteDate;
    // -PT15M fills relativeOffset in seconds, -15 * 60 = -900.
    EXPECT_EQ(reminder->alarms[0].absoluteDate, dateIn("UTC", 2025, 3, 7, 8));
    EXPECT_EQ(reminder->alarms[1].relativeOffset, -900.0);
    ASSERT_EQ(reminder->recurrenceRules.size(), 1u);
    const RecurrenceRule& rule = reminder->recurrenceRules[0];
    EXPECT_EQ(rule.frequency, RecurrenceFrequency::weekly);
    // Weekdays are numbered from Sunday as 1, so MO is 2 and WE is 4.
    EXPECT_EQ(rule.daysOfTheWeek, (std::vector<int>{2, 4}));
    EXPECT_EQ(rule.endDate, dateIn("UTC", 2025, 6, 1));
}

// Runs one DUE line at a time and checks three things: the hour as written, the zone, and the
// moment they amount to. A missing hour means an all-day date, and a missing zone means a floating
// time or a date.
TEST(EventStoreRead, DueDatesKeepTheirZoneOrFloat)
{
    struct Case {
        QByteArray due;
        std::optional<int> hour;
        std::optional<QTimeZone> zone;
        Date moment;  // floating times are read in Berlin
    };
    // The last three cases have names that are not plain IANA zones. A Windows name maps to its
    // IANA zone, and a path-like name is recognised by its ending, Asia/Tokyo. The custom zone is
    // 5:30 ahead of UTC, so 17:00 becomes 11:30 UTC; that is why its expected hour is 11 and not
    // 17.
    const std::vector<Case> cases = {
        {"DUE;VALUE=DATE:20250310", std::nullopt, std::nullopt, berlin(2025, 3, 10)},
        {"DUE:20250310T170000", 17, std::nullopt, berlin(2025, 3, 10, 17)},
        {"DUE:20250310T170000Z", 17, QTimeZone::utc(), dateIn("UTC", 2025, 3, 10, 17)},
        {"DUE;TZID=America/New_York:20250310T170000", 17, QTimeZone("America/New_York"),
         dateIn("America/New_York", 2025, 3, 10, 17)},
        {"DUE;TZID=W. Europe Standard Time:20250310T170000", 17, QTimeZone("Europe/Berlin"), berlin(2025, 3, 10, 17)},
        {"DUE;TZID=/freeassociation.sourceforge.net/Asia/Tokyo:20250310T170000", 17, QTimeZone("Asia/Tokyo"),
         dateIn("Asia/Tokyo", 2025, 3, 10, 17)},
        // A zone only the file defines: the moment is kept, in UTC.
        {"DUE;TZID=Custom Zone:20250310T170000", 11, QTimeZone::utc(), dateIn("UTC", 2025, 3, 10, 11, 30)},
    };
    // Goes in front of the to-do in each case, though only the last one refers to it. An unused
    // definition must not change how the other DUE lines are read.
    const QByteArray customZone = "BEGIN:VTIMEZONE\r\nTZID:Custom Zone\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                                  "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    for (const Case& c : cases) {
        // A new tree for each case, because the cases share the path and the UID "t".
        VdirTree tree;
        tree.folder("list");
        tree.item("list/t.ics", customZone + "BEGIN:VTODO\r\nUID:t\r\n" + c.due + "\r\nEND:VTODO\r\n");
        const std::optional<Reminder> reminder = tree.store()->reminder("t");
        ASSERT_TRUE(reminder && reminder->dueDateComponents) << c.due.constData();
        EXPECT_EQ(reminder->dueDateComponents->components.hour, c.hour) << c.due.constData();
        EXPECT_EQ(reminder->dueDateComponents->timeZone, c.zone) << c.due.constData();
        // Berlin is passed as the zone for floating times. It matters for the first two cases; the
        // others carry a zone of their own and must ignore it.
        EXPECT_EQ(reminder->dueDateComponents->date(QTimeZone("Europe/Berlin")), c.moment) << c.due.constData();
    }
}

TEST(EventStoreRead, AZoneNameThatIsAPathIsNotFollowed)
{
    // Qt would read "/usr/share/zoneinfo/" + name; a name climbing out of there reaches any file (a FIFO
    // would block the program). Such a time reads as floating.
    VdirTree tree;
    // The directory has to exist before canonicalFilePath() below, which returns an empty string
    // for a path that does not exist.
    QDir().mkpath(tree.outside());
    // A real zone file sits at the end of the path, so following the name would succeed and give a
    // zone. With a missing file the test would pass whether or not the name was followed.
    ASSERT_TRUE(QFile::copy("/usr/share/zoneinfo/Asia/Tokyo", tree.outside() + "/zone"));
    // Three steps up lead from /usr/share/zoneinfo to the root, and a fourth stays there. The
    // canonical path has its symbolic links resolved and starts at the root, so it can be appended
    // directly.
    const QByteArray climbing = "../../../.." + QFile::encodeName(QFileInfo(tree.outside()).canonicalFilePath()) + "/zone";
    tree.folder("list");
    tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nDUE;TZID=" + climbing + ":20250310T170000\r\nEND:VTODO\r\n");
    const std::optional<Reminder> reminder = tree.store()->reminder("t");
    ASSERT_TRUE(reminder && reminder->dueDateComponents);
    EXPECT_FALSE(reminder->dueDateComponents->timeZone);
    // Tokyo's 17:00 would be 09:00 in Berlin, so the moment also shows that the copied zone file
    // was not used.
    EXPECT_EQ(reminder->dueDateComponents->date(QTimeZone("Europe/Berlin")), berlin(2025, 3, 10, 17));
}

// List "a" holds the open reminders and "b" the completed ones. Open reminders are picked by due
// date and completed ones by completion date.
TEST(EventStoreRead, ReminderPredicatesSelectByStateListAndRange)
{
    VdirTree tree;
    tree.folder("a");
    tree.folder("b");
    tree.item("a/1.ics", "BEGIN:VTODO\r\nUID:due-in\r\nDUE;VALUE=DATE:20250310\r\nEND:VTODO\r\n");
    tree.item("a/2.ics", "BEGIN:VTODO\r\nUID:due-later\r\nDUE;VALUE=DATE:20250320\r\nEND:VTODO\r\n");
    tree.item("a/3.ics", "BEGIN:VTODO\r\nUID:no-due\r\nEND:VTODO\r\n");
    tree.item("b/4.ics", "BEGIN:VTODO\r\nUID:done-in\r\nSTATUS:COMPLETED\r\nCOMPLETED:20250305T100000Z\r\nEND:VTODO\r\n");
    // Has COMPLETED but no STATUS line; the completion date alone is enough to count it as done.
    tree.item("b/5.ics", "BEGIN:VTODO\r\nUID:done-old\r\nCOMPLETED:20240101T100000Z\r\nEND:VTODO\r\n");
    const auto store = tree.store();

    // Returns the identifiers in the order fetched, so the comparisons below check the order too.
    auto ids = [&](const ReminderPredicate& predicate) {
        QStringList found;
        const std::optional<std::vector<Reminder>> reminders = store->fetchReminders(predicate);
        for (const Reminder& r : *reminders)
            found.push_back(r.calendarItemIdentifier);
        return found;
    };
    const Date start = berlin(2025, 3, 1);
    const Date end = berlin(2025, 3, 15);
    // Without bounds a reminder with no due date is included. As soon as a range is given, as in
    // the next check, "no-due" drops out because it has no date to compare.
    EXPECT_EQ(ids(ReminderPredicate::incompleteReminders(std::nullopt, std::nullopt)), (QStringList{"due-in", "due-later", "no-due"}));
    EXPECT_EQ(ids(ReminderPredicate::incompleteReminders(start, end)), QStringList{"due-in"});
    // "due-in" falls due at midnight on the 10th, exactly the end of this range.
    EXPECT_EQ(ids(ReminderPredicate::incompleteReminders(start, berlin(2025, 3, 10))), QStringList{}) << "the end is excluded";
    EXPECT_EQ(ids(ReminderPredicate::completedReminders(start, end)), QStringList{"done-in"});
    EXPECT_EQ(ids(ReminderPredicate::completedReminders(std::nullopt, std::nullopt)), (QStringList{"done-in", "done-old"}));
    EXPECT_EQ(ids(ReminderPredicate::remindersInCalendars(QStringList{"b"})), (QStringList{"done-in", "done-old"}));
    // An empty list selects no calendars, unlike leaving the argument out, which selects them all.
    // Treating the two alike would return reminders to a caller that asked for none.
    EXPECT_EQ(ids(ReminderPredicate::remindersInCalendars(QStringList{})), QStringList{});
}

// Places events on and around the edges of one Berlin day, given in a zone, in UTC, as dates and
// as floating times, to pin down which of them overlap it.
TEST(EventStoreRead, EventsOverlappingTheRangeAcrossCalendars)
{
    VdirTree tree;
    tree.folder("work");
    tree.folder("home");
    tree.item("work/zoned.ics", "BEGIN:VEVENT\r\nUID:zoned\r\nSUMMARY:Standup\r\nDTSTART;TZID=America/New_York:20250310T080000\r\n"
                                "DTEND;TZID=America/New_York:20250310T083000\r\nEND:VEVENT\r\n");
    tree.item("work/allday.ics", "BEGIN:VEVENT\r\nUID:allday\r\nDTSTART;VALUE=DATE:20250310\r\nDTEND;VALUE=DATE:20250312\r\nEND:VEVENT\r\n");
    // Starts at 22:00 UTC and lasts an hour, so it ends at 23:00 UTC, exactly where the range
    // begins.
    tree.item("work/before.ics", "BEGIN:VEVENT\r\nUID:before\r\nDTSTART:20250309T220000Z\r\nDURATION:PT1H\r\nEND:VEVENT\r\n");
    // With neither DTEND nor DURATION it starts and ends at the same moment. That moment is the
    // range's start, and it counts as inside although "before", which ends there, does not.
    tree.item("work/instant.ics", "BEGIN:VEVENT\r\nUID:instant\r\nDTSTART:20250309T230000Z\r\nEND:VEVENT\r\n");
    tree.item("home/dinner.ics", "BEGIN:VEVENT\r\nUID:dinner\r\nDTSTART:20250310T180000\r\nDTEND:20250310T190000\r\nEND:VEVENT\r\n");
    const auto store = tree.store();

    // 10 March in Berlin starts at 23:00 UTC on the 9th.
    const std::vector<CalendarEvent> work = store->events({berlin(2025, 3, 10), berlin(2025, 3, 11), QStringList{"work"}});
    QStringList ids;
    for (const CalendarEvent& e : work)
        ids.push_back(e.eventIdentifier);
    // "allday" and "instant" both start at Berlin's midnight and are expected in this order.
    // "zoned" follows at 13:00 Berlin time: New York is already on summer time, so 08:00 there is
    // 12:00 UTC.
    EXPECT_EQ(ids, (QStringList{"allday", "instant", "zoned"})) << "an event ending at the range's start is outside it";
    EXPECT_TRUE(work[0].isAllDay);
    // DTEND is exclusive: the event covers the 10th and 11th and ends as the 12th begins.
    EXPECT_EQ(work[0].endDate, berlin(2025, 3, 12));
    EXPECT_EQ(work[2].startDate, dateIn("America/New_York", 2025, 3, 10, 8));
    EXPECT_EQ(work[2].endDate - work[2].startDate, 1800.0);

    // From 14:00 "zoned" is over, as it ended at 13:30 in Berlin, while "allday" is still running
    // although it began before the range.
    const std::vector<CalendarEvent> both = store->events({berlin(2025, 3, 10, 14), berlin(2025, 3, 11), std::nullopt});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].eventIdentifier, "allday");
    EXPECT_EQ(both[1].eventIdentifier, "dinner");
    EXPECT_EQ(both[1].startDate, berlin(2025, 3, 10, 18)) << "floating times are the person's wall clock";
}

// The weekly rule has six slots: 17, 24 and 31 March, then 7, 14 and 21 April. The 24th is
// excluded, the 14th is cancelled and the 7th is moved to the 8th, which leaves four events.
TEST(EventStoreRead, RepeatingEventsExpandWithExclusionsOverridesAndDaylightSaving)
{
    VdirTree tree;
    tree.folder("cal");
    tree.item("cal/weekly.ics",
              "BEGIN:VEVENT\r\nUID:weekly\r\nSUMMARY:Review\r\n"
              "DTSTART;TZID=Europe/Berlin:20250317T090000\r\nDTEND;TZID=Europe/Berlin:20250317T100000\r\n"
              "RRULE:FREQ=WEEKLY;UNTIL=20250421T070000Z\r\n"
              "EXDATE;TZID=Europe/Berlin:20250324T090000\r\n"
              "END:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:weekly\r\nSUMMARY:Moved\r\nRECURRENCE-ID;TZID=Europe/Berlin:20250407T090000\r\n"
              "DTSTART;TZID=Europe/Berlin:20250408T140000\r\nDTEND;TZID=Europe/Berlin:20250408T150000\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:weekly\r\nSTATUS:CANCELLED\r\nRECURRENCE-ID;TZID=Europe/Berlin:20250414T090000\r\n"
              "DTSTART;TZID=Europe/Berlin:20250414T090000\r\nEND:VEVENT\r\n");
    // Has no DTEND, so each occurrence lasts one calendar day. The three days, 29 to 31 March,
    // span the change to summer time on the 30th.
    tree.item("cal/days.ics", "BEGIN:VEVENT\r\nUID:days\r\nDTSTART;VALUE=DATE:20250329\r\nRRULE:FREQ=DAILY;COUNT=3\r\nEND:VEVENT\r\n");
    const auto store = tree.store();

    std::vector<CalendarEvent> weekly;
    std::vector<CalendarEvent> days;
    for (const CalendarEvent& e : store->events({berlin(2025, 3, 1), berlin(2025, 5, 1), std::nullopt}))
        (e.eventIdentifier == "weekly" ? weekly : days).push_back(e);

    ASSERT_EQ(weekly.size(), 4u);
    EXPECT_EQ(weekly[0].startDate, berlin(2025, 3, 17, 9));
    EXPECT_EQ(weekly[1].startDate, berlin(2025, 3, 31, 9)) << "the wall-clock time holds across the change to summer time";
    EXPECT_EQ(weekly[1].endDate, berlin(2025, 3, 31, 10));
    EXPECT_EQ(weekly[2].title, "Moved");
    EXPECT_EQ(weekly[2].startDate, berlin(2025, 4, 8, 14));
    // occurrenceDate keeps the slot the rule gave, 7 April at 09:00, although the event now takes
    // place on the 8th. This ties a moved event to its place in the series.
    EXPECT_EQ(weekly[2].occurrenceDate, berlin(2025, 4, 7, 9));
    EXPECT_TRUE(weekly[2].isDetached);
    // Berlin is on summer time by then, so 09:00 is 07:00 UTC, exactly the UNTIL moment, which is
    // inclusive.
    EXPECT_EQ(weekly[3].startDate, berlin(2025, 4, 21, 9)) << "the end of the rule includes its last occurrence";
    // This covers the moved event as well, whose own VEVENT has no RRULE.
    for (const CalendarEvent& e : weekly)
        EXPECT_TRUE(e.hasRecurrenceRules);

    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[1].startDate, berlin(2025, 3, 30));
    EXPECT_EQ(days[1].endDate, berlin(2025, 3, 31)) << "an all-day day on the switch to summer time is 23 hours";

    // The slot of 7 April lies in this range but must not appear beside its replacement. The last
    // day of "days" ends at midnight on 1 April, the range's start, and so stays out.
    const auto middle = store->events({berlin(2025, 4, 1), berlin(2025, 4, 10), QStringList{"cal"}});
    ASSERT_EQ(middle.size(), 1u);
    EXPECT_EQ(middle[0].title, "Moved");
}

TEST(EventStoreRead, FilesThatAreNotItemsDoNotStopTheScan)
{
    VdirTree tree;
    tree.folder("list");
    tree.item("list/good.ics", kTodo);
    tree.write("list/junk.ics", QByteArray("\x00\xff not a calendar", 20));
    tree.write("list/empty.ics", {});
    // Reading a FIFO would block until some writer came along.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.root() + "/list/pipe.ics").constData(), 0600), 0);

    // The one reminder comes from good.ics. The other entries must neither add an item nor keep
    // the good one from being returned.
    const std::optional<std::vector<Reminder>> reminders = tree.store()->fetchReminders(ReminderPredicate::remindersInCalendars());
    ASSERT_TRUE(reminders);
    ASSERT_EQ(reminders->size(), 1u);
    EXPECT_EQ(reminders->front().title, "Task");
}

// The window asks for the calendars alone (the focus calendar, at launch) while another thread holds
// the files for a read of every item: the last scan's calendars answer it, unless a change was seen
// since, which it waits for.
TEST(EventStoreRead, TheCalendarsAreAnsweredWhileAnotherThreadReadsUnlessAChangeWasSeen)
{
    VdirTree tree;
    tree.folder("work", "Work\n", "reminders");
    tree.folder("team", "Team\n", "events");
    const auto store = tree.store();
    // This first read leaves a finished scan behind, which the store can answer from while the
    // files are held.
    ASSERT_EQ(identifiers(store->calendars(EntityType::event)), QStringList{"team"});

    // Holds the files until told, or for `longest` at most; says when it let go.
    struct Holder {
        // Set while the lock is still held, since the lock goes when the thread's function
        // returns. Whoever gets the files afterwards therefore finds it true.
        std::atomic<bool> released{false};
        std::promise<void> holding;
        std::promise<void> letGo;
        std::thread thread;
        Holder(const std::shared_ptr<EventStoreFiles>& files, std::chrono::milliseconds longest)
        {
            std::future<void> held = holding.get_future();
            thread = std::thread([this, files, longest, told = letGo.get_future()] {
                const std::unique_lock lock = files->hold();
                holding.set_value();
                told.wait_for(longest);
                released = true;
            });
            // Waits until the thread has the lock. Otherwise the test's own read could get to the
            // files first and prove nothing.
            held.wait();
        }
        ~Holder()
        {
            // Ends the thread's wait early, then joins it before the members it uses are
            // destroyed.
            letGo.set_value();
            thread.join();
        }
    };
    {
        // Thirty seconds is far more than the reads need. If they did wait for the lock, they
        // would return after it was let go and the check on `released` would fail, rather than the
        // test hanging.
        const Holder reader(store->sharedFiles(), std::chrono::seconds(30));
        EXPECT_EQ(identifiers(store->calendars(EntityType::event)), QStringList{"team"});
        EXPECT_EQ(store->calendar("work")->title, "Work");
        EXPECT_FALSE(reader.released) << "the calendars waited for the other thread's read";
    }
    {
        tree.folder("trips", "Trips\n", "events");
        // The store must have noticed the new folder before the files are held; until then it
        // could rightly answer from its old scan.
        ASSERT_TRUE(mirn::test::waitForSignal(store.get(), &EventStore::changed)) << "the watch saw no new folder";
        // The read below has to wait for this lock, so it is let go after 50 ms without being
        // told.
        const Holder reader(store->sharedFiles(), std::chrono::milliseconds(50));
        EXPECT_EQ(identifiers(store->calendars(EntityType::event)), (QStringList{"team", "trips"}));
        EXPECT_TRUE(reader.released);
    }
}
