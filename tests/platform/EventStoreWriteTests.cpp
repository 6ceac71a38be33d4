/*
 * Exercises EventStore against real iCalendar files on disk, covering saves, moves, removals,
 * access checks and change notices. Each test builds its own VdirTree, opens a store on it, edits
 * value copies taken from the store and saves them back. Results are checked twice where it
 * matters, once through a new read from the store and once in the raw file text. A save also
 * writes into the copy it is given, so later steps in a test depend on the earlier saves. Writing
 * through the tree while a copy is held plays the part of another program, and refused operations
 * are compared by error code.
 */
#include "EventStoreFailure.h"
#include "EventStoreTestTree.h"

#include "platform/Clock.h"
#include "platform/EventStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRegularExpression>
#include <QUuid>

using namespace mirn::platform;
using mirn::test::dateIn;
using mirn::test::VdirTree;

namespace {

// Takes Berlin wall time, so the UTC offset follows the date: 11 March 2025 at 09:00 is 08:00 UTC,
// but 2 April at 14:00 is 12:00 UTC because summer time has begun.
Date eventStoreWriteBerlin(int year, int month, int day, int hour = 0, int minute = 0)
{
    return dateIn("Europe/Berlin", year, month, day, hour, minute);
}

// Dereferences the lookup without a check, so the identifier must name a folder the store already
// lists. The value is looked up anew on each call and carries the list's current title and kinds.
StoreCalendar listNamed(EventStore& store, const QString& identifier)
{
    return *store.calendar(identifier);
}

// The identifier is set but matches no folder in these trees. That sets it apart from a calendar
// with an empty identifier, which saveCalendar creates.
StoreCalendar missingCalendar()
{
    StoreCalendar calendar;
    calendar.calendarIdentifier = "missing";
    calendar.title = "Missing";
    return calendar;
}

// Hidden files are included so that a dot-file left behind by a write would show up too. The
// iterator promises no order, hence the sort before lists are compared.
QStringList eventStoreWriteEveryFile(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.push_back(it.next());
    found.sort();
    return found;
}

}  // namespace

// Fills nearly every field of a new reminder, saves it and compares the whole value with what is
// read back. A field lost in writing or parsing breaks the equality without needing a check of its
// own.
TEST(EventStoreWrite, NewRemindersRoundTripEveryField)
{
    VdirTree tree;
    tree.folder("list", "Errands");
    // A clock that moves only when told to lets the stamped dates be compared exactly instead of
    // within a tolerance.
    ManualClock clock(dateIn("UTC", 2025, 3, 5, 12));
    const auto store = tree.store(&clock);

    Reminder reminder;
    reminder.calendar = listNamed(*store, "list");
    reminder.title = "Pay rent";
    reminder.notes = "Line one\nwith, comma; and semicolon";
    reminder.url = QUrl("mirn-focus://task/abc");
    reminder.priority = 5;
    // The optional has to hold a value before its parts are set through the arrow operator below.
    reminder.dueDateComponents = DueDateComponents{};
    reminder.dueDateComponents->components.year = 2025;
    reminder.dueDateComponents->components.month = 3;
    reminder.dueDateComponents->components.day = 7;
    reminder.dueDateComponents->components.hour = 9;
    reminder.dueDateComponents->components.minute = 30;
    reminder.dueDateComponents->timeZone = QTimeZone("Europe/Berlin");
    // One alarm carries a fixed date and the other has no date, only an offset, so both forms have
    // to survive the round trip.
    reminder.alarms = {Alarm{eventStoreWriteBerlin(2025, 3, 7, 9, 30), 0.0}, Alarm{std::nullopt, -600.0}};
    reminder.recurrenceRules = {RecurrenceRule{RecurrenceFrequency::weekly, 2, {2, 6}, std::nullopt, 10}};
    reminder.isCompleted = true;  // completed without a date: stamped with the save's time

    // The save fills in the identifier, completion date and creation date on this same object. The
    // comparison with the stored reminder further down relies on that.
    store->saveReminder(reminder);
    EXPECT_FALSE(reminder.calendarItemIdentifier.isEmpty());
    EXPECT_EQ(reminder.completionDate, clock.now());
    EXPECT_EQ(reminder.creationDate, clock.now());

    const std::optional<Reminder> read = store->reminder(reminder.calendarItemIdentifier);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, reminder);
    EXPECT_EQ(read->calendar->title, "Errands");

    // A new item gets a file of its own, named after the identifier the save handed back.
    ASSERT_EQ(tree.files("list"), QStringList{reminder.calendarItemIdentifier + ".ics"});
    const QByteArray text = tree.read("list/" + reminder.calendarItemIdentifier + ".ics");
    EXPECT_TRUE(text.contains("DUE;TZID=Europe/Berlin:20250307T093000"));
    EXPECT_TRUE(text.contains("DTSTART;TZID=Europe/Berlin:20250307T093000")) << "a repeating item needs its start";
    EXPECT_TRUE(text.contains("TZID:Europe/Berlin")) << "the zone is defined for other programs";
}

// The file holds properties with no counterpart in Reminder, a zone name that is not a system one
// and an audio alarm. Only the title changes, so everything else has to come through the rewrite
// as it was.
TEST(EventStoreWrite, SavingKeepsWhatThisProgramDoesNotModel)
{
    VdirTree tree;
    tree.folder("list");
    tree.item("list/t.ics", "BEGIN:VTIMEZONE\r\nTZID:Custom Zone\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                            "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
                            "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Old\r\nX-APPLE-SORT-ORDER:42\r\nCATEGORIES:Home,Money\r\n"
                            "DTSTART;TZID=Custom Zone:20250315T090000\r\nDUE;TZID=Custom Zone:20250315T090000\r\n"
                            "RRULE:FREQ=MONTHLY;BYMONTHDAY=15\r\n"
                            "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n"
                            "END:VTODO\r\n");
    const auto store = tree.store();
    Reminder reminder = *store->reminder("t");
    reminder.title = "New";
    store->saveReminder(reminder);

    const QByteArray text = tree.read("list/t.ics");
    // Checks the raw text, because a read through the store could not show a lost property that
    // Reminder has no field for. The zone definition must stay as well, since DUE still refers to
    // Custom Zone by name.
    for (const char* kept : {"X-APPLE-SORT-ORDER:42", "CATEGORIES:Home,Money", "DUE;TZID=Custom Zone:20250315T090000",
                             "RRULE:FREQ=MONTHLY;BYMONTHDAY=15", "ACTION:AUDIO", "TZID:Custom Zone", "SUMMARY:New"})
        EXPECT_TRUE(text.contains(kept)) << kept;
    EXPECT_FALSE(text.contains("SUMMARY:Old"));
}

// The held copy is stale by the time it is saved. The save has to work out which fields the caller
// changed since reading and apply just those to the current file, otherwise the empty notes of the
// old copy would erase the new description.
TEST(EventStoreWrite, AnOutsideEditBetweenReadAndSaveSurvives)
{
    VdirTree tree;
    tree.folder("list");
    tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Call\r\nPRIORITY:9\r\nEND:VTODO\r\n");
    const auto store = tree.store();
    Reminder reminder = *store->reminder("t");

    // Another device's change arrives through a sync while this copy is held.
    tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Call\r\nPRIORITY:9\r\nDESCRIPTION:from the phone\r\nEND:VTODO\r\n");
    reminder.title = "Call the bank";
    store->saveReminder(reminder);

    // The title comes from the held copy, the notes from the outside edit, and the priority of 9
    // was touched by neither side.
    const Reminder read = *store->reminder("t");
    EXPECT_EQ(read.title, "Call the bank");
    EXPECT_EQ(read.notes, "from the phone");
    EXPECT_EQ(read.priority, 9);
    EXPECT_EQ(reminder, read) << "the saved value is what the file now holds";
}

// Events follow a three-way rule between the value as read, the file as it is now and the copy
// being saved. Changes to different fields are merged, while different changes to the same field
// raise a conflict and leave the file alone.
TEST(EventStoreWrite, AnOutsideEventEditBetweenReadAndSaveIsKeptOrReportedAsAConflict)
{
    VdirTree tree;
    tree.folder("work", "Work", "events");
    const QByteArray original = "BEGIN:VEVENT\r\nUID:e\r\nSUMMARY:Review\r\nDTSTART;TZID=Europe/Berlin:20250402T090000\r\n"
                                "DTEND;TZID=Europe/Berlin:20250402T100000\r\nEND:VEVENT\r\n";
    tree.item("work/e.ics", original);
    const auto store = tree.store();

    // Another program moves the event while Mirn holds the copy it read; Mirn then moves it too.
    CalendarEvent held = *store->event("e");
    // QByteArray::replace edits in place, so a copy is made to keep the original. The outside edit
    // moves the event from 09:00-10:00 to 14:00-15:00.
    tree.item("work/e.ics", QByteArray(original).replace("T090000", "T140000").replace("T100000", "T150000"));
    const QByteArray moved = tree.read("work/e.ics");
    // Both sides have now changed the start, from 09:00 to 14:00 in the file and to 11:00 here, so
    // neither value can be chosen over the other.
    held.startDate = eventStoreWriteBerlin(2025, 4, 2, 11);
    held.endDate = eventStoreWriteBerlin(2025, 4, 2, 12);
    EXPECT_EQ(eventStoreFailure([&] { store->saveEvent(held); }), EventStoreError::Code::conflict);
    EXPECT_EQ(tree.read("work/e.ics"), moved) << "the outside edit is not overwritten";

    // A change to another field than the outside one is laid over it.
    CalendarEvent renamed = *store->event("e");
    // The text was read back as a whole file, so it goes through write, whereas item is given bare
    // components.
    tree.write("work/e.ics", QByteArray(moved).replace("SUMMARY:Review\r\n", "SUMMARY:Review\r\nDESCRIPTION:agenda attached\r\n"));
    renamed.title = "Design review";
    store->saveEvent(renamed);
    const CalendarEvent read = *store->event("e");
    EXPECT_EQ(read.title, "Design review");
    EXPECT_EQ(read.notes, "agenda attached");
    // The renamed copy also held 14:00, so the outside move is still in place after the merge.
    EXPECT_EQ(read.startDate, eventStoreWriteBerlin(2025, 4, 2, 14));
    EXPECT_EQ(renamed, read) << "the saved value is what the file now holds";

    // The value a save hands back is the new base: a later outside edit of its title is caught too.
    tree.write("work/e.ics", QByteArray(tree.read("work/e.ics")).replace("SUMMARY:Design review", "SUMMARY:Budget review"));
    // Three titles meet here: the last save left Design review, the file now says Budget review
    // and the copy wants Final review. Had the base stayed at the earlier read, the save's own
    // rename could not be told apart from an outside one.
    renamed.title = "Final review";
    EXPECT_EQ(eventStoreFailure([&] { store->saveEvent(renamed); }), EventStoreError::Code::conflict);
    EXPECT_EQ(store->event("e")->title, "Budget review");
}

// Follows one reminder through completion, a later edit and reopening, checking that the status
// and the completion time in the file change together.
TEST(EventStoreWrite, CompletingAndReopeningAReminder)
{
    VdirTree tree;
    tree.folder("list");
    tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Call\r\nEND:VTODO\r\n");
    ManualClock clock(dateIn("UTC", 2025, 3, 5, 12));
    const auto store = tree.store(&clock);

    Reminder reminder = *store->reminder("t");
    reminder.isCompleted = true;
    store->saveReminder(reminder);
    EXPECT_TRUE(tree.read("list/t.ics").contains("STATUS:COMPLETED"));
    EXPECT_TRUE(tree.read("list/t.ics").contains("COMPLETED:20250305T120000Z"));
    EXPECT_EQ(store->reminder("t")->completionDate, clock.now());

    // The clock moves to 13:00, so a save that stamped the time again would show 13:00 instead of
    // the original 12:00.
    clock.advance(3600);
    reminder.title = "Called";
    store->saveReminder(reminder);
    EXPECT_EQ(store->reminder("t")->completionDate, dateIn("UTC", 2025, 3, 5, 12)) << "a later edit keeps the completion time";

    // Clearing the flag is all the caller does. The save itself has to drop the completion time
    // from the file.
    reminder.isCompleted = false;
    store->saveReminder(reminder);
    const QByteArray text = tree.read("list/t.ics");
    EXPECT_TRUE(text.contains("STATUS:NEEDS-ACTION"));
    // The trailing colon matters: it matches the COMPLETED date property but not a
    // STATUS:COMPLETED line.
    EXPECT_FALSE(text.contains("COMPLETED:"));
    EXPECT_FALSE(store->reminder("t")->completionDate);
}

// The moved reminder shares its file with another item, so the move has to take one component out
// of a/t.ics and leave the rest, not rename or delete the whole file.
TEST(EventStoreWrite, MovingAReminderToAnotherListKeepsItsIdentifier)
{
    VdirTree tree;
    tree.folder("a");
    tree.folder("b", {}, "reminders");
    tree.folder("events", {}, "events");
    tree.item("a/t.ics", "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Move me\r\nEND:VTODO\r\n"
                         "BEGIN:VTODO\r\nUID:stay\r\nSUMMARY:Stay\r\nEND:VTODO\r\n");
    const auto store = tree.store();

    Reminder reminder = *store->reminder("t");
    reminder.calendar = listNamed(*store, "b");
    store->saveReminder(reminder);
    EXPECT_EQ(reminder.calendarItemIdentifier, "t");
    EXPECT_EQ(store->reminder("t")->calendar->calendarIdentifier, "b");
    EXPECT_EQ(tree.files("b"), QStringList{"t.ics"});
    EXPECT_TRUE(store->reminder("stay")) << "the other item of the old file stays where it was";
    EXPECT_FALSE(tree.read("a/t.ics").contains("Move me"));

    // The two refused moves differ in cause: the first target exists but takes events only, the
    // second does not exist. Neither may disturb the stored item, which is still in b afterwards.
    reminder.calendar = listNamed(*store, "events");
    EXPECT_EQ(eventStoreFailure([&] { store->saveReminder(reminder); }), EventStoreError::Code::wrongEntityType);
    reminder.calendar = missingCalendar();
    EXPECT_EQ(eventStoreFailure([&] { store->saveReminder(reminder); }), EventStoreError::Code::calendarMissing);
    EXPECT_EQ(store->reminder("t")->calendar->calendarIdentifier, "b");
}

// A UID comes from file content and may hold any text, including separators and parent-folder
// steps. It may serve as an identifier, but the file name for a moved item has to be derived
// another way.
TEST(EventStoreWrite, HostileIdentifiersNeverChooseAPath)
{
    for (const QByteArray& uid : {QByteArray("../../escape"), QByteArray("a/b"), QByteArray(".."), QByteArray("")}) {
        VdirTree tree;
        tree.folder("a");
        tree.folder("b", {}, "reminders");
        tree.item("a/item.ics", "BEGIN:VTODO\r\nUID:" + uid + "\r\nSUMMARY:Hostile\r\nEND:VTODO\r\n");
        // Occupies the name item.ics in the target list, so the move cannot simply reuse the old
        // file name and has to make up a new one.
        tree.item("b/item.ics", "BEGIN:VTODO\r\nUID:other\r\nSUMMARY:Other\r\nEND:VTODO\r\n");
        const auto store = tree.store();

        std::vector<Reminder> found = *store->fetchReminders(ReminderPredicate::remindersInCalendars(QStringList{"a"}));
        ASSERT_EQ(found.size(), 1u);
        Reminder reminder = found.front();
        const QString identifier = reminder.calendarItemIdentifier;
        reminder.calendar = listNamed(*store, "b");  // "item.ics" is taken there
        store->saveReminder(reminder);

        EXPECT_EQ(reminder.calendarItemIdentifier, identifier) << uid.constData();
        EXPECT_EQ(store->reminder(identifier)->title, "Hostile");
        const QStringList inB = tree.files("b");
        // Accepts 64 hex digits, the length of a SHA-256 digest in hex, or 36 characters of hex
        // digits and hyphens, the length of a UUID. Neither form can contain a slash or consist of
        // dots.
        const QStringList named = inB.filter(QRegularExpression("^([0-9a-f]{64}|[0-9a-f-]{36})\\.ics$"));
        ASSERT_EQ(named.size(), 1) << uid.constData() << ": " << inB.join(' ').toStdString();
        EXPECT_TRUE(tree.read("b/item.ics").contains("Other"));
        // Everything under the temporary folder: nothing was written anywhere else.
        const QString top = QFileInfo(tree.root()).absolutePath();
        // Starts one level above the root and compares the full listing, so a stray file beside
        // the tree would fail too. Folder a contributes nothing, because its only item was moved
        // away.
        EXPECT_EQ(eventStoreWriteEveryFile(top).join('\n').toStdString(),
                  (QStringList{tree.root() + "/b/" + named[0], tree.root() + "/b/item.ics", tree.root() + "/b/mirn-kind"})
                      .join('\n')
                      .toStdString())
            << uid.constData();
    }

    // The same rule applied to a new list: its title may hold any text, but the folder is not
    // named after it. The line break in the title becomes a space.
    VdirTree tree;
    const auto store = tree.store();
    StoreCalendar list;
    list.title = "../../evil\nname";
    list.allowsEvents = false;
    list.allowsReminders = true;
    store->saveCalendar(list);
    EXPECT_FALSE(QUuid::fromString(list.calendarIdentifier).isNull()) << "a folder is named by a fresh UUID";
    EXPECT_EQ(list.title, "../../evil name");
    // Exactly one folder may exist under the root, so the title has not produced a second one.
    EXPECT_EQ(QDir(tree.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{list.calendarIdentifier});
}

// Covers two kinds of link out of the tree, a linked folder and a linked file inside an ordinary
// folder. Both can be read, but saving to them fails with different errors.
TEST(EventStoreWrite, SymlinksOutOfTheTreeAreReadButNeverWritten)
{
    VdirTree tree;
    tree.folder("list");
    QDir().mkpath(tree.outside() + "/shared");
    ASSERT_TRUE(QFile::link(tree.outside() + "/shared", tree.root() + "/linked"));
    {
        QFile file(tree.outside() + "/shared/x.ics");
        file.open(QIODevice::WriteOnly);
        file.write(VdirTree::calendarText("BEGIN:VTODO\r\nUID:x\r\nSUMMARY:Outside list\r\nEND:VTODO\r\n"));
    }
    {
        QFile file(tree.outside() + "/secret.ics");
        file.open(QIODevice::WriteOnly);
        file.write(VdirTree::calendarText("BEGIN:VTODO\r\nUID:s\r\nSUMMARY:Outside file\r\nEND:VTODO\r\n"));
    }
    ASSERT_TRUE(QFile::link(tree.outside() + "/secret.ics", tree.root() + "/list/s.ics"));
    const auto store = tree.store();

    const std::optional<StoreCalendar> linked = store->calendar("linked");
    ASSERT_TRUE(linked);
    // The whole list is marked as not modifiable, so callers can tell before trying, and the save
    // below reports calendarReadOnly.
    EXPECT_FALSE(linked->allowsContentModifications);
    Reminder inLinked = *store->reminder("x");
    EXPECT_EQ(inLinked.title, "Outside list");
    inLinked.title = "changed";
    EXPECT_EQ(eventStoreFailure([&] { store->saveReminder(inLinked); }), EventStoreError::Code::calendarReadOnly);

    Reminder linkedFile = *store->reminder("s");
    linkedFile.title = "changed";
    // The list here is an ordinary folder that accepts writes, so the refusal concerns the single
    // file and carries a different code.
    EXPECT_EQ(eventStoreFailure([&] { store->saveReminder(linkedFile); }), EventStoreError::Code::unsafePath);

    // Reads the link targets directly, not through the store, to show that the refused saves left
    // their bytes unchanged.
    QFile secret(tree.outside() + "/secret.ics");
    secret.open(QIODevice::ReadOnly);
    EXPECT_TRUE(secret.readAll().contains("SUMMARY:Outside file"));
    QFile shared(tree.outside() + "/shared/x.ics");
    shared.open(QIODevice::ReadOnly);
    EXPECT_TRUE(shared.readAll().contains("SUMMARY:Outside list"));
}

// Two files in different lists carry the same UID. The first one listed keeps it as its identifier
// and the second gets another, so an edit or removal reaches just the file it was meant for.
TEST(EventStoreWrite, ItemsSharingAUidStayApart)
{
    VdirTree tree;
    tree.folder("a");
    tree.folder("b");
    tree.item("a/one.ics", "BEGIN:VTODO\r\nUID:dup\r\nSUMMARY:First\r\nEND:VTODO\r\n");
    tree.item("b/two.ics", "BEGIN:VTODO\r\nUID:dup\r\nSUMMARY:Second\r\nEND:VTODO\r\n");
    const auto store = tree.store();

    const std::vector<Reminder> all = *store->fetchReminders(ReminderPredicate::remindersInCalendars());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].calendarItemIdentifier, "dup");
    EXPECT_NE(all[1].calendarItemIdentifier, "dup");

    Reminder second = all[1];
    second.title = "Second, edited";
    store->saveReminder(second);
    EXPECT_EQ(store->reminder("dup")->title, "First");
    EXPECT_EQ(store->reminder(all[1].calendarItemIdentifier)->title, "Second, edited");

    // Removal goes by the distinct identifier, so b loses its file while the item called dup in a
    // stays.
    store->removeReminder(second);
    EXPECT_EQ(tree.files("b"), QStringList{});
    EXPECT_EQ(tree.files("a"), QStringList{"one.ics"});
}

// Callers keep using the object they saved without reading it again, so its identifier and its
// calendar must equal what a new read gives. Each kind of write is checked for this.
TEST(EventStoreWrite, AWriteGivesBackTheIdentifierAndListTheNextReadShows)
{
    VdirTree tree;
    tree.folder("a");
    tree.folder("b");
    tree.folder("empty");
    tree.item("a/one.ics", "BEGIN:VTODO\r\nUID:dup\r\nSUMMARY:First\r\nEND:VTODO\r\n");
    tree.item("b/two.ics", "BEGIN:VTODO\r\nUID:dup\r\nSUMMARY:Second\r\nEND:VTODO\r\n");
    tree.item("b/plain.ics", "BEGIN:VTODO\r\nUID:plain\r\nSUMMARY:Plain\r\nEND:VTODO\r\n");
    const auto store = tree.store();
    // The ASSERT macros return from the enclosing function, here only the lambda, so a failed
    // check does not end the test. The trace adds the title to a failure, to show which write it
    // belongs to.
    const auto check = [&](const Reminder& written, const char* title) {
        SCOPED_TRACE(title);
        const std::optional<Reminder> read = store->reminder(written.calendarItemIdentifier);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->title, title);
        ASSERT_TRUE(written.calendar && read->calendar);
        EXPECT_EQ(*written.calendar, *read->calendar);
    };

    // An edit in place, of an item holding its UID, of one whose UID another file holds first, and
    // a move to another list.
    Reminder plain = *store->reminder("plain");
    plain.title = "Plain, edited";
    store->saveReminder(plain);
    check(plain, "Plain, edited");
    const std::vector<Reminder> all = *store->fetchReminders(ReminderPredicate::remindersInCalendars());
    // Found by title, since the identifier given to the second holder of dup is not fixed by this
    // test.
    Reminder second = *std::find_if(all.begin(), all.end(), [](const Reminder& r) { return r.title == "Second"; });
    second.title = "Second, edited";
    store->saveReminder(second);
    EXPECT_NE(second.calendarItemIdentifier, "dup");
    check(second, "Second, edited");
    plain.calendar = listNamed(*store, "a");
    store->saveReminder(plain);
    check(plain, "Plain, edited");

    // New items: in a list with items, and the first of an empty folder, which then holds tasks only.
    Reminder fresh;
    fresh.title = "Fresh";
    fresh.calendar = listNamed(*store, "b");
    store->saveReminder(fresh);
    check(fresh, "Fresh");
    Reminder first;
    first.title = "First of its list";
    first.calendar = listNamed(*store, "empty");
    // An empty folder with no kind set accepts both events and reminders. Saving its first
    // reminder settles the kind, and the copy handed back must already show that.
    ASSERT_TRUE(first.calendar->allowsEvents);
    store->saveReminder(first);
    check(first, "First of its list");
    EXPECT_FALSE(first.calendar->allowsEvents);
}

// Covers a single event from creation to removal, and a weekly series whose occurrences can be
// removed one at a time but not saved one at a time.
TEST(EventStoreWrite, EventsAreCreatedChangedAndRemoved)
{
    VdirTree tree;
    tree.folder("own", "Mirn", "events");
    // Three weekly occurrences, on 10, 17 and 24 March. The length is given as a DURATION rather
    // than an end time.
    tree.item("own/weekly.ics", "BEGIN:VEVENT\r\nUID:weekly\r\nDTSTART;TZID=Europe/Berlin:20250310T090000\r\n"
                                "DURATION:PT1H\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\n");
    const auto store = tree.store();

    CalendarEvent event;
    event.calendar = listNamed(*store, "own");
    event.title = "Write report";
    event.startDate = eventStoreWriteBerlin(2025, 3, 11, 9);
    event.endDate = eventStoreWriteBerlin(2025, 3, 11, 10, 30);
    event.notes = "Mirn Focus Block";
    event.url = QUrl("mirn-focus://task/ABC-1");
    store->saveEvent(event);
    ASSERT_FALSE(event.eventIdentifier.isEmpty());
    EXPECT_EQ(*store->event(event.eventIdentifier), event);

    const QString identifier = event.eventIdentifier;
    event.startDate = eventStoreWriteBerlin(2025, 3, 11, 9, 15);
    event.endDate = eventStoreWriteBerlin(2025, 3, 11, 10, 45);
    store->saveEvent(event);
    EXPECT_EQ(event.eventIdentifier, identifier);
    const CalendarEvent read = *store->event(identifier);
    EXPECT_EQ(read.startDate, eventStoreWriteBerlin(2025, 3, 11, 9, 15));
    EXPECT_EQ(read.notes, "Mirn Focus Block") << "fields that did not change stay";

    // The query expands the series into one value per occurrence. The list also holds the report
    // event, so the others are filtered out before counting.
    std::vector<CalendarEvent> weekly = store->events({eventStoreWriteBerlin(2025, 3, 1), eventStoreWriteBerlin(2025, 4, 1), QStringList{"own"}});
    weekly.erase(std::remove_if(weekly.begin(), weekly.end(), [](const CalendarEvent& e) { return e.eventIdentifier != "weekly"; }),
                 weekly.end());
    ASSERT_EQ(weekly.size(), 3u);
    // Index 1 is the occurrence on 17 March. Saving it on its own is refused as unsupported, and
    // the file still gives all three occurrences for the removal that follows.
    EXPECT_EQ(eventStoreFailure([&] { store->saveEvent(weekly[1]); }), EventStoreError::Code::unsupported);
    store->removeEvent(weekly[1]);  // that occurrence only
    const auto left = store->events({eventStoreWriteBerlin(2025, 3, 1), eventStoreWriteBerlin(2025, 4, 1), QStringList{"own"}});
    QList<Date> starts;
    for (const CalendarEvent& e : left) {
        if (e.eventIdentifier == "weekly")
            starts.push_back(e.startDate);
    }
    // With 17 March gone, the starts on 10 and 24 March remain, so the removal did not end the
    // series.
    EXPECT_EQ(starts, (QList<Date>{eventStoreWriteBerlin(2025, 3, 10, 9), eventStoreWriteBerlin(2025, 3, 24, 9)}));

    store->removeEvent(read);
    EXPECT_FALSE(store->event(identifier));
    EXPECT_EQ(tree.files("own"), QStringList{"weekly.ics"});
    // The copy still exists in memory but its item does not, so a second removal is reported as an
    // error and not quietly ignored.
    EXPECT_EQ(eventStoreFailure([&] { store->removeEvent(read); }), EventStoreError::Code::itemMissing);
}

// Access is kept per entity type. Without full access, reads come back empty while saves fail with
// an error.
TEST(EventStoreWrite, AccessGatesReadsAndWrites)
{
    VdirTree tree;
    tree.folder("list");
    tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nEND:VTODO\r\n");
    tree.folder("calendar", {}, "events");
    const auto store = tree.store();
    // Taken while access is still open, because the reads in the loop return nothing. The refused
    // saves therefore start from a valid reminder.
    Reminder reminder = *store->reminder("t");

    // Even writeOnly blocks the save here, so it counts as no access for reminders.
    for (const AuthorizationStatus status : {AuthorizationStatus::notDetermined, AuthorizationStatus::denied,
                                             AuthorizationStatus::restricted, AuthorizationStatus::writeOnly}) {
        store->setAuthorizationStatus(EntityType::reminder, status);
        EXPECT_TRUE(store->calendars(EntityType::reminder).empty());
        EXPECT_TRUE(store->fetchReminders(ReminderPredicate::remindersInCalendars())->empty());
        EXPECT_EQ(eventStoreFailure([&] { store->saveReminder(reminder); }), EventStoreError::Code::accessDenied);
    }
    EXPECT_EQ(store->calendars(EntityType::event).size(), 1u) << "the kinds are granted apart";

    // Starts as true so that the check proves the callback ran and passed false. The result is
    // tested right after the call, so the callback has to run before requestFullAccess returns.
    bool granted = true;
    store->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::denied);
    store->requestFullAccess(EntityType::reminder, [&](bool g, auto) { granted = g; });
    EXPECT_FALSE(granted) << "a refusal is not asked again";
    // Going back to notDetermined allows a new request, and with no prompt set by this test it is
    // granted.
    store->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::notDetermined);
    store->requestFullAccess(EntityType::reminder, [&](bool g, auto) { granted = g; });
    EXPECT_TRUE(granted);
    EXPECT_EQ(store->authorizationStatus(EntityType::reminder), AuthorizationStatus::fullAccess);

    store->setAuthorizationStatus(EntityType::event, AuthorizationStatus::notDetermined);
    // This prompt returns the current status unchanged with a message, standing for a question
    // that could not be put to the user. The status must stay notDetermined, so a later request
    // can still ask.
    store->setAccessPrompt([](EntityType, AuthorizationStatus current) { return EventStoreAccessAnswer{current, "no session"}; });
    std::optional<QString> error;
    store->requestFullAccess(EntityType::event, [&](bool g, std::optional<QString> e) {
        granted = g;
        error = e;
    });
    EXPECT_FALSE(granted);
    EXPECT_EQ(error, "no session");
    EXPECT_EQ(store->authorizationStatus(EntityType::event), AuthorizationStatus::notDetermined);
}

// Creates a calendar, then renames it and drops its colour, checking the small metadata files that
// hold these values in its folder.
TEST(EventStoreWrite, CalendarsAreCreatedRenamedAndRecoloured)
{
    VdirTree tree;  // the root does not exist yet
    const auto store = tree.store();
    StoreCalendar calendar;
    calendar.title = "Mirn";
    // Each channel is scaled by 255 and rounded: 0.914 gives 233 or E9, 0.863 gives 220 or DC, and
    // 0.745 gives 189.975, which rounds to 190 or BE. Cutting off the fraction would give BD.
    calendar.color = CalendarColor{0.914, 0.863, 0.745, 1.0};
    store->saveCalendar(calendar);

    const QString folder = calendar.calendarIdentifier + "/";
    EXPECT_EQ(tree.read(folder + "displayname"), "Mirn");
    EXPECT_EQ(tree.read(folder + "color"), "#E9DCBE");
    EXPECT_EQ(tree.read(folder + "mirn-kind"), "events");
    const std::optional<StoreCalendar> read = store->calendar(calendar.calendarIdentifier);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->allowsEvents);
    EXPECT_FALSE(read->allowsReminders) << "the kind file holds even while the folder is empty";

    StoreCalendar renamed = *read;
    renamed.title = "Focus";
    // An empty colour has to remove the stored one. If the save merely skipped it, the old colour
    // would come back on the next read.
    renamed.color.reset();
    store->saveCalendar(renamed);
    EXPECT_EQ(store->calendar(calendar.calendarIdentifier)->title, "Focus");
    EXPECT_FALSE(store->calendar(calendar.calendarIdentifier)->color);

    // An identifier that matches no folder is an error. Creating the folder instead would bring
    // back a calendar that has been deleted elsewhere.
    StoreCalendar gone = missingCalendar();
    EXPECT_EQ(eventStoreFailure([&] { store->saveCalendar(gone); }), EventStoreError::Code::calendarMissing);
}

// Checks that changes made directly on disk reach listeners through the changed signal, for files
// added and removed, files edited in place and folders created later.
TEST(EventStoreWrite, OutsideChangesAreSignalledOnceTheySettle)
{
    VdirTree tree;
    tree.folder("list");
    tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:One\r\nEND:VTODO\r\n");
    const auto store = tree.store();
    int notices = 0;
    QObject::connect(store.get(), &EventStore::changed, [&notices] { ++notices; });

    // These three changes happen before the test waits on the signal, so they fall into one burst.
    // The file a.ics is already gone when the notice comes.
    tree.item("list/a.ics", "BEGIN:VTODO\r\nUID:a\r\nEND:VTODO\r\n");
    tree.item("list/b.ics", "BEGIN:VTODO\r\nUID:b\r\nEND:VTODO\r\n");
    QFile::remove(tree.root() + "/list/a.ics");
    ASSERT_TRUE(mirn::test::waitForSignal(store.get(), &EventStore::changed));
    EXPECT_EQ(notices, 1) << "a burst of changes is one notice";

    // An edit in place touches no folder; the file itself is watched.
    tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Two\r\nEND:VTODO\r\n");
    ASSERT_TRUE(mirn::test::waitForSignal(store.get(), &EventStore::changed));
    EXPECT_EQ(store->reminder("t")->title, "Two");

    // A list made after the store started is watched too.
    tree.folder("later");
    ASSERT_TRUE(mirn::test::waitForSignal(store.get(), &EventStore::changed));
    tree.item("later/c.ics", "BEGIN:VTODO\r\nUID:c\r\nEND:VTODO\r\n");
    ASSERT_TRUE(mirn::test::waitForSignal(store.get(), &EventStore::changed));
}
