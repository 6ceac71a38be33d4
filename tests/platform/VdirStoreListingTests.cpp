// A store keeps each folder's item list between reads and lists again only what a change reaches: after
// every change, its own writes and other programs' alike, it must read exactly what a store made afresh
// over the same tree reads.
#include "EventStoreTestTree.h"

#include "platform/EventStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <memory>

using namespace mirn::platform;
using mirn::test::dateIn;
using mirn::test::VdirTree;

namespace {

QByteArray listingTask(const QByteArray& uid, const QByteArray& title)
{
    return "BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:" + title + "\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n";
}

QByteArray listingEvent(const QByteArray& uid, const QByteArray& title, int hour)
{
    const QByteArray at = QByteArray::number(hour).rightJustified(2, '0');
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:" + title + "\r\nDTSTART:20250410T" + at
        + "0000\r\nDTEND:20250410T" + at + "3000\r\nEND:VEVENT\r\n";
}

// Every item as the store names and places it: identifier, folder and its title, title.
QStringList listing(const EventStore& store)
{
    QStringList lines;
    for (const Reminder& reminder : store.fetchReminders(ReminderPredicate::remindersInCalendars()).value_or(std::vector<Reminder>{}))
        lines.push_back(QStringLiteral("task %1 in %2 (%3): %4")
                            .arg(reminder.calendarItemIdentifier, reminder.calendar->calendarIdentifier, reminder.calendar->title, reminder.title));
    const char* zone = "Europe/Berlin";
    for (const CalendarEvent& event : store.events({dateIn(zone, 2025, 4, 1), dateIn(zone, 2025, 5, 1), std::nullopt}))
        lines.push_back(QStringLiteral("event %1 in %2 (%3): %4")
                            .arg(event.eventIdentifier, event.calendar->calendarIdentifier, event.calendar->title, event.title));
    lines.sort();
    return lines;
}

}  // namespace

TEST(VdirStoreListing, EveryChangeIsReadAsAFreshStoreReadsIt)
{
    VdirTree tree;
    tree.folder("a-list", "First");
    tree.folder("b-own", "Own", "events");
    tree.folder("c-list", "Last");
    tree.item("c-list/dup.ics", listingTask("dup", "Later copy"));
    tree.item("a-list/mover.ics", listingTask("mover", "Moves about"));
    tree.item("c-list/plain.ics", listingTask("plain", "Stays put"));
    tree.item("b-own/one.ics", listingEvent("one", "Focus one", 9));
    tree.item("b-own/two.ics", listingEvent("two", "Focus two", 11));
    EventStoreOptions options;
    options.timeZone = [] { return QTimeZone("Europe/Berlin"); };
    options.changeCoalescing = 0.0;
    EventStore store(tree.root(), options);
    listing(store);

    auto reminderNamed = [&store](const QString& identifier) { return *store.reminder(identifier); };
    auto eventNamed = [&store](const QString& identifier) { return *store.event(identifier); };
    auto moveEvent = [&](const QString& identifier, double by) {
        CalendarEvent event = eventNamed(identifier);
        event.startDate = event.startDate + by;
        event.endDate = event.endDate + by;
        store.saveEvent(event);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        // Another program gives an earlier folder the same UID: the later copy is renamed, and named
        // by its UID again once the earlier copy goes.
        {"a duplicate appears before", [&] { tree.item("a-list/dup.ics", listingTask("dup", "Earlier copy")); }},
        {"the duplicate goes again", [&] { QFile::remove(tree.root() + "/a-list/dup.ics"); }},
        {"a duplicate appears after", [&] { tree.item("c-list/dup-again.ics", listingTask("dup", "Third copy")); }},
        {"a duplicate in the same folder goes", [&] { QFile::remove(tree.root() + "/c-list/dup.ics"); }},
        // Moved by the store, then back by another program.
        {"the store moves a task to a later folder",
         [&] {
             Reminder mover = reminderNamed(QStringLiteral("mover"));
             mover.calendar = store.calendar(QStringLiteral("c-list"));
             store.saveReminder(mover);
         }},
        {"another program moves it back",
         [&] { QFile::rename(tree.root() + "/c-list/mover.ics", tree.root() + "/a-list/mover.ics"); }},
        // The store's own writes with another program's edit in between.
        {"the store moves an event", [&] { moveEvent(QStringLiteral("one"), 900.0); }},
        {"another program edits the other event", [&] { tree.item("b-own/two.ics", listingEvent("two", "Renamed elsewhere", 11)); }},
        {"the store moves the first again", [&] { moveEvent(QStringLiteral("one"), -900.0); }},
        {"another program retitles the folder between two writes",
         [&] {
             moveEvent(QStringLiteral("two"), 600.0);
             tree.write("b-own/displayname", "Own, renamed");
             moveEvent(QStringLiteral("two"), -600.0);
         }},
        {"the store adds an event",
         [&] {
             CalendarEvent added;
             added.calendar = store.calendar(QStringLiteral("b-own"));
             added.title = QStringLiteral("Focus three");
             added.startDate = dateIn("Europe/Berlin", 2025, 4, 12, 14);
             added.endDate = added.startDate + 1800.0;
             store.saveEvent(added);
         }},
        // A task whose UID an event already holds, in a folder before it: the folder's kinds change.
        {"an own-folder UID appears in an earlier folder", [&] { tree.item("a-list/one.ics", listingTask("one", "Same name as an event")); }},
        {"a whole folder goes", [&] { QDir(tree.root() + "/a-list").removeRecursively(); }},
        {"one folder goes as another comes",
         [&] {
             tree.folder("0-dup", "Holds a copy");
             tree.item("0-dup/dup.ics", listingTask("dup", "Earliest copy"));
             listing(store);
             QDir(tree.root() + "/0-dup").removeRecursively();
             tree.folder("z-last", "After all");
         }},
        {"a folder comes", [&] {
             tree.folder("0-first", "Very first");
             tree.item("0-first/plain.ics", listingTask("plain", "Claims it first"));
         }},
    };
    for (const auto& [name, step] : steps) {
        step();
        EventStore fresh(tree.root(), options);
        EXPECT_EQ(listing(store), listing(fresh)) << "after: " << name;
    }
}

// Many new files in a folder are read by a few threads at once: that lists what reading file by file
// lists, files the quick reader declines or that hold nothing included, each file keeps its own item
// (a later change or removal of one reaches that item alone), and the stamps taken let the next read
// keep what did not change.
TEST(VdirStoreListing, ManyNewFilesReadByThreadsAreListedEachAsItIs)
{
    VdirTree tree;
    tree.folder("list", "Errands");
    QStringList expected;
    const auto addTasks = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const QByteArray uid = "t" + QByteArray::number(i);
            tree.item("list/" + QString::fromLatin1(uid) + ".ics", listingTask(uid, "Task " + QByteArray::number(i)));
            expected.push_back(QStringLiteral("Task %1").arg(i));
        }
        expected.sort();
    };
    // A few files read one by one first, so that the new ones lie between those already read.
    addTasks(0, 10);
    // One only libical reads (the quick reader declines an unknown component), and two without a calendar.
    tree.item("list/declined.ics", "BEGIN:X-THING\r\nX-A:1\r\nEND:X-THING\r\n" + listingTask("declined", "Read by libical"));
    expected.push_back(QStringLiteral("Read by libical"));
    tree.write("list/empty.ics", "");
    tree.write("list/noise.ics", "not a calendar at all\r\n");
    expected.sort();

    const std::unique_ptr<EventStore> store = tree.store();
    const auto titles = [&] {
        QStringList found;
        QSet<QString> identifiers;
        for (const Reminder& reminder : store->fetchReminders(ReminderPredicate::remindersInCalendars()).value_or(std::vector<Reminder>{})) {
            found.push_back(reminder.title);
            identifiers.insert(reminder.calendarItemIdentifier);
            EXPECT_EQ(reminder.calendar->title, "Errands");
        }
        EXPECT_EQ(identifiers.size(), found.size());
        found.sort();
        return found;
    };
    EXPECT_EQ(titles(), expected);

    addTasks(10, 600);
    tree.item("list/declined.ics", "BEGIN:X-THING\r\nX-A:2\r\nEND:X-THING\r\n" + listingTask("declined", "Read by libical again"));
    expected.replace(expected.indexOf(QStringLiteral("Read by libical")), QStringLiteral("Read by libical again"));
    expected.sort();
    EXPECT_EQ(titles(), expected);

    tree.item("list/t17.ics", listingTask("t17", "Task seventeen, renamed"));
    QFile::remove(tree.root() + "/list/t42.ics");
    expected.removeOne(QStringLiteral("Task 17"));
    expected.removeOne(QStringLiteral("Task 42"));
    expected.push_back(QStringLiteral("Task seventeen, renamed"));
    expected.sort();
    EXPECT_EQ(titles(), expected);
    EXPECT_EQ(listing(*store), listing(*tree.store()));
}
