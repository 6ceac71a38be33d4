// Reading the tree again: what an earlier read worked out is used again only while the file, the
// floating zone, the folder's calendar and the asked range are what they were.
#include "EventStoreTestTree.h"

#include "platform/EventStore.h"
#include "platform/VdirStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <chrono>
#include <memory>
#include <tuple>

#include <unistd.h>

using namespace mirn::platform;
using mirn::test::dateIn;
using mirn::test::VdirTree;

namespace {

QByteArray rereadTask(const QByteArray& uid, const QByteArray& title)
{
    return "BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:" + title
        + "\r\nDUE:20250410T170000\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n";
}

// Floating, so its moment follows the zone of the read; weekly on Thursdays from 3 April 2025.
const QByteArray kRereadSeries = "BEGIN:VEVENT\r\nUID:series\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:Standup\r\n"
                                 "DTSTART:20250403T090000\r\nDTEND:20250403T091500\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n";

struct RereadFixture {
    VdirTree tree;
    std::shared_ptr<QTimeZone> zone = std::make_shared<QTimeZone>("Europe/Berlin");
    std::unique_ptr<EventStore> store;

    RereadFixture()
    {
        tree.folder("list", "Errands");
        tree.folder("calendar", "Work");
        tree.item("list/a.ics", rereadTask("a", "Buy milk"));
        tree.item("list/b.ics", rereadTask("b", "Call the bank"));
        tree.item("list/d.ics", rereadTask("d", "Return the books"));
        tree.item("calendar/series.ics", kRereadSeries);
        EventStoreOptions options;
        options.timeZone = [zone = zone] { return *zone; };
        options.changeCoalescing = 0.0;
        store = std::make_unique<EventStore>(tree.root(), options);
    }

    std::vector<Reminder> reminders() const
    {
        std::vector<Reminder> found = store->fetchReminders(ReminderPredicate::remindersInCalendars()).value_or(std::vector<Reminder>{});
        std::sort(found.begin(), found.end(),
                  [](const Reminder& x, const Reminder& y) { return x.calendarItemIdentifier < y.calendarItemIdentifier; });
        return found;
    }

    std::vector<Date> starts(int month) const
    {
        const char* zoneName = "Europe/Berlin";
        std::vector<Date> found;
        for (const CalendarEvent& event : store->events({dateIn(zoneName, 2025, month, 1), dateIn(zoneName, 2025, month + 1, 1), std::nullopt}))
            found.push_back(event.startDate);
        return found;
    }
};

TEST(VdirStoreReread, ReadsFollowTheZoneTheRangeTheListAndEveryChangedFile)
{
    RereadFixture f;
    const char* berlin = "Europe/Berlin";
    std::vector<Reminder> first = f.reminders();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].title, "Buy milk");
    EXPECT_EQ(first[0].calendar->title, "Errands");
    // A caller's edit of what it read is its own: the next read gives the file again, whole, and
    // what the edited copy was read as stays as read.
    f.tree.item("list/b.ics", QByteArray(rereadTask("b", "Call the bank")).replace("STATUS:", "ESTIMATED-DURATION:PT45M\r\nSTATUS:"));
    first = f.reminders();
    const std::vector<Reminder> asFirstRead = first;
    ASSERT_EQ(first[1].declaredDuration, std::optional<TimeInterval>(2700.0));
    first[0].title = QStringLiteral("Edited in memory");
    first[0].dueDateComponents.reset();
    first[1].declaredDuration.reset();
    const std::vector<Reminder> again = f.reminders();
    EXPECT_EQ(again, asFirstRead);
    EXPECT_EQ(again[0].title, "Buy milk");
    EXPECT_TRUE(again[0].dueDateComponents);
    EXPECT_EQ(again[1].declaredDuration, std::optional<TimeInterval>(2700.0));
    ASSERT_TRUE(first[0].asRead);
    EXPECT_EQ(first[0].asRead->title, "Buy milk");
    EXPECT_TRUE(first[0].asRead->dueDateComponents);

    const std::vector<Date> april{dateIn(berlin, 2025, 4, 3, 9), dateIn(berlin, 2025, 4, 10, 9), dateIn(berlin, 2025, 4, 17, 9),
                                  dateIn(berlin, 2025, 4, 24, 9)};
    EXPECT_EQ(f.starts(4), april);
    EXPECT_EQ(f.starts(4), april);
    const std::vector<Date> may = f.starts(5);
    ASSERT_EQ(may.size(), 5u);  // a new range is expanded anew, not the last one's occurrences
    EXPECT_EQ(may.front(), dateIn(berlin, 2025, 5, 1, 9));

    // Floating times move with the zone of the read.
    *f.zone = QTimeZone("America/New_York");
    const std::vector<Date> inNewYork = f.starts(4);
    ASSERT_FALSE(inNewYork.empty());
    EXPECT_EQ(inNewYork.front(), dateIn("America/New_York", 2025, 4, 3, 9));
    *f.zone = QTimeZone("Europe/Berlin");
    EXPECT_EQ(f.starts(4), april);

    EXPECT_EQ(f.reminders()[1].calendar->title, "Errands");
    // Another program renames the list, rewrites one task, adds one and removes another.
    f.tree.write("list/displayname", "Chores");
    f.tree.item("list/a.ics", rereadTask("a", "Buy oat milk"));
    f.tree.item("list/c.ics", rereadTask("c", "Water the plants"));
    QFile::remove(f.tree.root() + "/list/d.ics");
    const std::vector<Reminder> after = f.reminders();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].title, "Buy oat milk");
    EXPECT_EQ(after[1].title, "Call the bank");
    EXPECT_EQ(after[2].title, "Water the plants");
    for (const Reminder& reminder : after)
        EXPECT_EQ(reminder.calendar->title, "Chores");
    ASSERT_TRUE(after[0].asRead);
    EXPECT_EQ(after[0].asRead->title, "Buy oat milk");

    f.tree.item("calendar/series.ics", QByteArray(kRereadSeries).replace("FREQ=WEEKLY", "FREQ=WEEKLY;COUNT=2"));
    EXPECT_EQ(f.starts(4), std::vector<Date>(april.begin(), april.begin() + 2));
}

// A file of several items: each is read again as itself, not as the file's first.
TEST(VdirStoreReread, EachItemOfAFileIsReadAgainAsItself)
{
    RereadFixture f;
    f.tree.item("list/pair.ics", rereadTask("p1", "First of two") + rereadTask("p2", "Second of two"));
    f.tree.item("calendar/pair.ics", QByteArray(kRereadSeries).replace("Standup", "Review").replace("UID:series", "UID:review")
                                         + "BEGIN:VEVENT\r\nUID:retro\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:Retro\r\n"
                                           "DTSTART:20250407T150000\r\nDTEND:20250407T160000\r\nEND:VEVENT\r\n");
    const EventPredicate april{dateIn("Europe/Berlin", 2025, 4, 1), dateIn("Europe/Berlin", 2025, 5, 1), std::nullopt};
    for (int read = 0; read < 2; ++read) {
        SCOPED_TRACE(read);
        const std::vector<Reminder> reminders = f.reminders();
        ASSERT_EQ(reminders.size(), 5u);
        EXPECT_EQ(reminders[3].title, "First of two");
        EXPECT_EQ(reminders[4].title, "Second of two");
        QStringList titles;
        std::vector<CalendarEvent> events = f.store->events(april);
        for (const CalendarEvent& event : events) {
            titles.push_back(event.title);
            // An event that does not repeat keeps what it was read as, for a later save to compare
            // with; occurrences of a series keep none.
            EXPECT_EQ(bool(event.asRead), !event.hasRecurrenceRules) << event.title.toStdString();
            if (event.asRead) {
                EXPECT_EQ(*event.asRead, event);
            }
        }
        EXPECT_EQ(titles.count(QStringLiteral("Review")), 4);
        EXPECT_EQ(titles.count(QStringLiteral("Retro")), 1);
        EXPECT_EQ(titles.count(QStringLiteral("Standup")), 4);
        // An edit of what was read is the caller's own, on the next read too.
        for (CalendarEvent& event : events)
            event.title = QStringLiteral("Edited");
    }
}

// Two stores over one tree (the app keeps a main-thread store and an off-main reader) share what
// they read of an unchanged file, and never a file's old reading once either store or another
// program changed it, even in place at the same size.
TEST(VdirStoreReread, StoresOverOneTreeSeeEachOthersAndOutsideChanges)
{
    RereadFixture f;
    EventStoreOptions options;
    options.timeZone = [zone = f.zone] { return *zone; };
    options.changeCoalescing = 0.0;
    EventStore other(f.tree.root(), options);
    auto titlesOf = [](const EventStore& store) {
        QStringList titles;
        for (const Reminder& reminder : store.fetchReminders(ReminderPredicate::remindersInCalendars()).value_or(std::vector<Reminder>{}))
            titles.push_back(reminder.title);
        titles.sort();
        return titles;
    };
    const QStringList first{QStringLiteral("Buy milk"), QStringLiteral("Call the bank"), QStringLiteral("Return the books")};
    EXPECT_EQ(titlesOf(*f.store), first);
    EXPECT_EQ(titlesOf(other), first);

    std::vector<Reminder> read = f.reminders();
    read[0].title = QStringLiteral("Buy oat milk");
    f.store->saveReminder(read[0]);
    f.tree.item("list/b.ics", rereadTask("b", "Call the bunk"));
    const QStringList changed{QStringLiteral("Buy oat milk"), QStringLiteral("Call the bunk"), QStringLiteral("Return the books")};
    EXPECT_EQ(titlesOf(other), changed);
    EXPECT_EQ(titlesOf(*f.store), changed);
    // A third store made now reads the same.
    EventStore third(f.tree.root(), options);
    EXPECT_EQ(titlesOf(third), changed);
}

}  // namespace

namespace {

std::vector<Reminder> sortedReminders(const EventStore& store)
{
    std::vector<Reminder> found = store.fetchReminders(ReminderPredicate::remindersInCalendars()).value_or(std::vector<Reminder>{});
    std::sort(found.begin(), found.end(),
              [](const Reminder& x, const Reminder& y) { return x.calendarItemIdentifier < y.calendarItemIdentifier; });
    return found;
}

// The titles of the tasks a scan lists, folder by folder.
QStringList scannedTitles(VdirStore& files, const QTimeZone& zone)
{
    QStringList found;
    for (const VdirStore::Folder& folder : files.scan(zone, false).folders) {
        for (const VdirStore::Item& item : folder.reminders)
            found << files.reminder(folder, item).title;
    }
    return found;
}

}  // namespace

// A file of one task lets go of what was parsed of it once read; whatever needs it again reads the
// file again, as it is now, and nothing read from it is lost or mixed up on the way.
TEST(VdirStoreReread, AFileThatLetGoOfItsParsedTaskIsReadAgainWhenNeeded)
{
    RereadFixture f;
    // Floating times: what they are read as follows the zone.
    f.tree.item("list/a.ics", QByteArray(rereadTask("a", "Buy milk")).replace("STATUS:", "CREATED:20250301T100000\r\nSTATUS:"));
    const std::vector<Reminder> first = f.reminders();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].creationDate, dateIn("Europe/Berlin", 2025, 3, 1, 10));
    f.reminders();  // the next scan lets the records of every task file go

    // Another zone: read again from the files, as a fresh store reads them.
    *f.zone = QTimeZone("America/New_York");
    const std::vector<Reminder> inNewYork = f.reminders();
    EventStoreOptions options;
    options.timeZone = [zone = f.zone] { return *zone; };
    const std::vector<Reminder> fresh = sortedReminders(EventStore(f.tree.root(), options));
    EXPECT_EQ(inNewYork, fresh);
    EXPECT_EQ(inNewYork[0].creationDate, dateIn("America/New_York", 2025, 3, 1, 10));
    EXPECT_EQ(f.store->reminder("b"), fresh[1]) << "a single task is read again by itself";

    // An edit saved through a store whose files let their records go merges with what it was read
    // as: a field another program changed meanwhile stays.
    Reminder edited = inNewYork[1];
    edited.title = QStringLiteral("Call the bank again");
    f.tree.item("list/b.ics", QByteArray(rereadTask("b", "Call the bank")).replace("SUMMARY:", "PRIORITY:1\r\nSUMMARY:"));
    f.store->saveReminder(edited);
    const std::optional<Reminder> saved = f.store->reminder("b");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, "Call the bank again");
    EXPECT_EQ(saved->priority, 1);

    // A task rewritten under another UID behind the folder watch (through a second name the watch
    // does not see), in a store that only listed it (as the app's main store does): the old one is
    // gone and the new one is found, never one read as the other.
    QDir().mkpath(f.tree.outside());
    ASSERT_EQ(::link(QFile::encodeName(f.tree.root() + QStringLiteral("/list/d.ics")).constData(),
                     QFile::encodeName(f.tree.outside() + QStringLiteral("/d.ics")).constData()),
              0);
    EventStore lister(f.tree.root(), options);
    lister.calendars(EntityType::reminder);
    lister.calendars(EntityType::reminder);
    QFile behind(f.tree.outside() + QStringLiteral("/d.ics"));
    ASSERT_TRUE(behind.open(QIODevice::ReadWrite | QIODevice::Truncate));
    behind.write(VdirTree::calendarText(rereadTask("e", "Return the books")));
    behind.close();
    EXPECT_FALSE(lister.reminder("d"));
    const std::optional<Reminder> renamed = lister.reminder("e");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->title, "Return the books");
}

TEST(VdirStoreReread, AComparisonInSlicesSeesWhatTheWatchCannot)
{
    RereadFixture f;
    VdirStore files(f.tree.root(), [] { return QTimeZone(QByteArray("Europe/Berlin")); });
    const QTimeZone zone(QByteArray("Europe/Berlin"));
    const auto titles = [&] { return scannedTitles(files, zone); };
    ASSERT_EQ(titles(), (QStringList{"Buy milk", "Call the bank", "Return the books"}));

    // Rewritten through a second name: the folder watch hears nothing.
    QDir().mkpath(f.tree.outside());
    ASSERT_EQ(::link(QFile::encodeName(f.tree.root() + QStringLiteral("/list/d.ics")).constData(),
                     QFile::encodeName(f.tree.outside() + QStringLiteral("/d.ics")).constData()),
              0);
    QFile behind(f.tree.outside() + QStringLiteral("/d.ics"));
    ASSERT_TRUE(behind.open(QIODevice::ReadWrite | QIODevice::Truncate));
    behind.write(VdirTree::calendarText(rereadTask("d", "Return the books today")));
    behind.close();
    EXPECT_EQ(titles().last(), "Return the books") << "a scan trusts the watch between whole comparisons";

    // One file a slice: the edit is seen by the slice that reaches it, and the round ends once every
    // file was compared.
    int slices = 0;
    bool seen = false;
    for (bool done = false; !done && slices < 20; ++slices) {
        done = files.compareSlice(zone, 1);
        seen = seen || titles().contains("Return the books today");
        if (!seen) {
            EXPECT_FALSE(done) << "a round is not over before it reached the edited file";
        }
    }
    EXPECT_TRUE(seen);
    EXPECT_GE(slices, 3) << "each slice compares its share, not the whole tree";
    EXPECT_EQ(titles(), (QStringList{"Buy milk", "Call the bank", "Return the books today"}));
}

// The worker names a slice with the files held, looks at them with the files let go, and holds them
// again only to read what changed: an edit or a removal made behind the watch between the naming and
// the look is found, and a slice named in a tree since replaced changes nothing of the new one.
TEST(VdirStoreReread, ASliceLooksAtItsFilesAfterNamingThemAndReadsOnlyWhatChanged)
{
    RereadFixture f;
    VdirStore files(f.tree.root(), [] { return QTimeZone(QByteArray("Europe/Berlin")); });
    const QTimeZone zone(QByteArray("Europe/Berlin"));
    const auto titles = [&] { return scannedTitles(files, zone); };
    ASSERT_EQ(titles(), (QStringList{"Buy milk", "Call the bank", "Return the books"}));
    const VdirStore::Snapshot unchanged = files.scan(zone, false);

    // Nothing changed: the round ends with the same listing.
    bool done = false;
    for (int slices = 0; !done && slices < 20; ++slices) {
        VdirStore::ComparisonSlice slice = files.comparisonSlice(100);
        slice.look();
        done = files.compareSlice(zone, std::move(slice));
    }
    ASSERT_TRUE(done);
    const VdirStore::Snapshot after = files.scan(zone, false);
    ASSERT_EQ(after.folders.size(), unchanged.folders.size());
    for (std::size_t i = 0; i < after.folders.size(); ++i)
        EXPECT_TRUE(after.folders[i].reminders.sameAs(unchanged.folders[i].reminders)) << "nothing was read again";

    // Named, then two files rewritten through second names behind the watch, then looked at.
    QDir().mkpath(f.tree.outside());
    ASSERT_EQ(::link(QFile::encodeName(f.tree.root() + QStringLiteral("/list/d.ics")).constData(),
                     QFile::encodeName(f.tree.outside() + QStringLiteral("/d.ics")).constData()),
              0);
    ASSERT_EQ(::link(QFile::encodeName(f.tree.root() + QStringLiteral("/list/a.ics")).constData(),
                     QFile::encodeName(f.tree.outside() + QStringLiteral("/a.ics")).constData()),
              0);
    VdirStore::ComparisonSlice slice = files.comparisonSlice(100);
    QFile behind(f.tree.outside() + QStringLiteral("/d.ics"));
    ASSERT_TRUE(behind.open(QIODevice::ReadWrite | QIODevice::Truncate));
    behind.write(VdirTree::calendarText(rereadTask("d", "Return the books today")));
    behind.close();
    QFile rewrittenA(f.tree.outside() + QStringLiteral("/a.ics"));
    ASSERT_TRUE(rewrittenA.open(QIODevice::ReadWrite | QIODevice::Truncate));
    rewrittenA.write(VdirTree::calendarText(rereadTask("a", "Buy oat milk")));
    rewrittenA.close();
    EXPECT_EQ(titles().first(), "Buy milk") << "a scan trusts the watch";
    slice.look();
    while (!files.compareSlice(zone, std::move(slice)))
        slice = files.comparisonSlice(100);
    EXPECT_EQ(titles(), (QStringList{"Buy oat milk", "Call the bank", "Return the books today"}));

    // A slice of another tree names folders this one does not hold: nothing changes.
    VdirTree other;
    other.folder("list", "Errands");
    other.item("list/a.ics", rereadTask("a", "Water the plants"));
    VdirStore elsewhere(other.root(), [] { return QTimeZone(QByteArray("Europe/Berlin")); });
    ASSERT_FALSE(elsewhere.scan(zone, false).folders.empty());
    VdirStore::ComparisonSlice stale = elsewhere.comparisonSlice(100);
    ASSERT_TRUE(::unlink(QFile::encodeName(other.root() + QStringLiteral("/list/a.ics")).constData()) == 0);
    stale.look();
    files.compareSlice(zone, std::move(stale));
    EXPECT_EQ(titles(), (QStringList{"Buy oat milk", "Call the bank", "Return the books today"}));
}

// Files the watch names (added, removed, rewritten, a temporary renamed into place, a link) are looked
// at in the listing as it was: the store lists what a store reading the tree afresh lists, in its order.
TEST(VdirStoreReread, NamedChangesLeaveTheListingAFreshReadMakes)
{
    RereadFixture f;
    const QTimeZone zone(QByteArray("Europe/Berlin"));
    const auto describe = [&zone](VdirStore& files) {
        QStringList found;
        for (const VdirStore::Folder& folder : files.scan(zone, false).folders) {
            for (const VdirStore::Item& item : folder.reminders)
                found << item.identifier + QLatin1Char('=') + files.reminder(folder, item).title;
        }
        return found;
    };
    VdirStore watched(f.tree.root(), [] { return QTimeZone(QByteArray("Europe/Berlin")); });
    ASSERT_EQ(describe(watched).size(), 3);

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const QString list = f.tree.root() + QStringLiteral("/list/");
    const std::vector<Step> steps{
        {"a file added between two", [&] { f.tree.item("list/c.ics", rereadTask("c", "Clean the car")); }},
        {"a file added last", [&] { f.tree.item("list/z.ics", rereadTask("z", "Zip the bag")); }},
        {"a file removed", [&] { QFile::remove(list + QStringLiteral("b.ics")); }},
        {"a file rewritten", [&] { f.tree.item("list/a.ics", rereadTask("a", "Buy oat milk")); }},
        {"a temporary renamed into place", [&] {
             f.tree.write(QStringLiteral("list/.mirn-e.ics.AbC123"), VdirTree::calendarText(rereadTask("e", "Email the landlord")));
             ASSERT_TRUE(QFile::rename(list + QStringLiteral(".mirn-e.ics.AbC123"), list + QStringLiteral("e.ics")));
         }},
        {"a link added", [&] {
             QDir().mkpath(f.tree.outside());
             QFile target(f.tree.outside() + QStringLiteral("/f.ics"));
             ASSERT_TRUE(target.open(QIODevice::WriteOnly));
             target.write(VdirTree::calendarText(rereadTask("f", "Feed the cat")));
             target.close();
             ASSERT_TRUE(QFile::link(target.fileName(), list + QStringLiteral("f.ics")));
         }},
        {"a file removed beside the link", [&] { QFile::remove(list + QStringLiteral("d.ics")); }},
        {"a file that is not an item", [&] { f.tree.write(QStringLiteral("list/notes.txt"), "not a calendar"); }},
    };
    for (const Step& step : steps) {
        step.change();
        VdirStore fresh(f.tree.root(), [] { return QTimeZone(QByteArray("Europe/Berlin")); });
        EXPECT_EQ(describe(watched), describe(fresh)) << step.what;
    }
    QStringList titles = describe(watched);
    for (QString& line : titles)
        line = line.section(QLatin1Char('='), 1);
    EXPECT_EQ(titles, (QStringList{"Buy oat milk", "Clean the car", "Email the landlord", "Feed the cat", "Zip the bag"}));
}

// A store whose owner compares every file elsewhere does not do it when a read finds it due: the read
// trusts the watch (a hard-link edit stays unseen) until the owner's comparison runs.
TEST(VdirStoreReread, AReadLeavesTheDueComparisonToTheOwner)
{
    RereadFixture f;
    VdirStore files(f.tree.root(), [] { return QTimeZone(QByteArray("Europe/Berlin")); });
    const QTimeZone zone(QByteArray("Europe/Berlin"));
    files.setPeriodicComparisonInterval(std::chrono::milliseconds(0));
    const auto lastTitle = [&] {
        QString found;
        for (const VdirStore::Folder& folder : files.scan(zone, false).folders) {
            for (const VdirStore::Item& item : folder.reminders)
                found = files.reminder(folder, item).title;
        }
        return found;
    };
    ASSERT_EQ(lastTitle(), "Return the books");
    QDir().mkpath(f.tree.outside());
    ASSERT_EQ(::link(QFile::encodeName(f.tree.root() + QStringLiteral("/list/d.ics")).constData(),
                     QFile::encodeName(f.tree.outside() + QStringLiteral("/d.ics")).constData()),
              0);
    const auto rewrite = [&](const QByteArray& title) {
        QFile behind(f.tree.outside() + QStringLiteral("/d.ics"));
        ASSERT_TRUE(behind.open(QIODevice::ReadWrite | QIODevice::Truncate));
        behind.write(VdirTree::calendarText(rereadTask("d", title)));
    };
    rewrite("Return the books today");
    EXPECT_EQ(lastTitle(), "Return the books today") << "left to itself, a read compares every file once due";

    files.leavePeriodicComparisonToOwner(true);
    rewrite("Return the books tomorrow");
    EXPECT_TRUE(files.periodicComparisonDue());
    EXPECT_EQ(lastTitle(), "Return the books today") << "the read trusts the watch";
    EXPECT_TRUE(files.periodicComparisonDue()) << "and the comparison is still the owner's to make";
    while (!files.compareSlice(zone, 2)) {
    }
    EXPECT_EQ(lastTitle(), "Return the books tomorrow");
}

namespace {

// Each folder's items as a read lists them: identifier, file and title.
QStringList listing(VdirStore& store)
{
    QStringList lines;
    for (const VdirStore::Folder& folder : store.scan().folders) {
        for (const VdirStore::Item& item : folder.reminders)
            lines << folder.calendar.calendarIdentifier + u'|' + item.identifier + u'|' + item.fileName + u'|' + store.reminder(folder, item).title;
    }
    return lines;
}

// A save takes in the one file it wrote rather than listing its folder again: what a read lists right
// after must be what a new store over the same tree lists, whatever else changed around the save.
TEST(VdirStoreReread, AReadAfterSavesListsWhatAFreshReadLists)
{
    VdirTree tree;
    tree.folder("a-first", "First");
    tree.folder("list", "Errands");
    tree.item("a-first/shared.ics", rereadTask("shared", "Held first"));
    tree.item("list/a.ics", rereadTask("a", "Buy milk"));
    tree.item("list/b.ics", rereadTask("b", "Call the bank"));
    tree.item("list/shared.ics", rereadTask("shared", "Held second"));
    const auto berlin = [] { return QTimeZone("Europe/Berlin"); };
    VdirStore store(tree.root(), berlin);
    const Date now = dateIn("Europe/Berlin", 2025, 4, 1);
    const auto same = [&](const char* step) {
        VdirStore fresh(tree.root(), berlin);
        EXPECT_EQ(listing(store), listing(fresh)) << step;
    };
    const auto find = [&](const QString& title) {
        for (const VdirStore::Folder& folder : store.scan().folders) {
            for (const VdirStore::Item& item : folder.reminders) {
                Reminder reminder = store.reminder(folder, item);
                if (reminder.title == title)
                    return reminder;
            }
        }
        ADD_FAILURE() << qPrintable(title);
        return Reminder{};
    };
    same("first read");

    StoreCalendar list;
    list.calendarIdentifier = QStringLiteral("list");
    for (const char* title : {"New one", "New two", "New three"}) {
        Reminder added;
        added.title = QString::fromLatin1(title);
        added.calendar = list;
        store.saveReminder(added, now);
        EXPECT_FALSE(added.calendarItemIdentifier.isEmpty());
    }
    same("new items");

    Reminder changed = find(QStringLiteral("New two"));
    changed.title = QStringLiteral("New two, renamed");
    store.saveReminder(changed, now);
    Reminder second = find(QStringLiteral("Held second"));
    second.title = QStringLiteral("Held second, renamed");
    store.saveReminder(second, now);
    same("changed items, one named after its place");

    Reminder moved = find(QStringLiteral("Call the bank"));
    StoreCalendar first;
    first.calendarIdentifier = QStringLiteral("a-first");
    moved.calendar = first;
    store.saveReminder(moved, now);
    store.removeReminder(find(QStringLiteral("New one")).calendarItemIdentifier);
    same("moved and removed items");

    // A folder emptied by its last removal, and one taking a first task again.
    store.removeReminder(find(QStringLiteral("Held first")).calendarItemIdentifier);
    store.removeReminder(find(QStringLiteral("Call the bank")).calendarItemIdentifier);
    same("a folder emptied");
    Reminder returned;
    returned.title = QStringLiteral("Back in the first");
    returned.calendar = first;
    store.saveReminder(returned, now);
    same("a first task in an emptied folder");

    // Others write beside and over what the store just wrote, before its next read.
    Reminder own = find(QStringLiteral("New three"));
    Reminder again = own;
    again.title = QStringLiteral("New three, again");
    store.saveReminder(again, now);
    const QString ownFile = tree.files("list").filter(own.calendarItemIdentifier).value(0);
    ASSERT_FALSE(ownFile.isEmpty());
    tree.item("list/" + ownFile, rereadTask("elsewhere", "Rewritten elsewhere"));
    tree.item("list/c.ics", rereadTask("c", "Added elsewhere"));
    same("outside changes after a save");

    // A save that fails changes nothing a read lists.
    own.title = QStringLiteral("Stale copy");
    EXPECT_THROW(store.saveReminder(own, now), EventStoreError);
    same("a failed save");
}

}  // namespace

// Events that do not repeat are worked out once and each later read takes those in its window: every
// read, in any order of windows and after a file changed, lists what a store reading afresh lists.
TEST(VdirStoreReread, AnEventThatDoesNotRepeatIsReadInAnyWindowAsAFreshReadWould)
{
    const auto event = [](const QByteArray& uid, const QByteArray& start, const QByteArray& end, const QByteArray& title) {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:" + title + "\r\nDTSTART" + start
            + "\r\nDTEND" + end + "\r\nEND:VEVENT\r\n";
    };
    VdirTree tree;
    tree.folder("own", "Mirn");
    tree.folder("other", "Work");
    tree.item("own/morning.ics", event("morning", ";TZID=Europe/Berlin:20250403T100000", ";TZID=Europe/Berlin:20250403T110000", "Focus"));
    // Across midnight; no time at all at the start of a day, and at its end; a whole day.
    tree.item("own/late.ics", event("late", ";TZID=Europe/Berlin:20250403T233000", ";TZID=Europe/Berlin:20250404T003000", "Late"));
    tree.item("own/instant.ics", event("instant", ";TZID=Europe/Berlin:20250404T000000", ";TZID=Europe/Berlin:20250404T000000", "Mark"));
    tree.item("own/ending.ics", event("ending", ";TZID=Europe/Berlin:20250405T000000", ";TZID=Europe/Berlin:20250405T000000", "End"));
    tree.item("own/allday.ics", event("allday", ";VALUE=DATE:20250404", ";VALUE=DATE:20250405", "Trip"));
    // Single dates of a series kept elsewhere, one of them cancelled.
    tree.item("own/invited.ics",
              "BEGIN:VEVENT\r\nUID:invited\r\nRECURRENCE-ID;TZID=Europe/Berlin:20250403T140000\r\nDTSTAMP:20250301T100000Z\r\n"
              "SUMMARY:Review\r\nDTSTART;TZID=Europe/Berlin:20250403T140000\r\nDTEND;TZID=Europe/Berlin:20250403T150000\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:invited\r\nRECURRENCE-ID;TZID=Europe/Berlin:20250404T140000\r\nDTSTAMP:20250301T100000Z\r\n"
              "SUMMARY:Review\r\nDTSTART;TZID=Europe/Berlin:20250404T140000\r\nDTEND;TZID=Europe/Berlin:20250404T150000\r\n"
              "STATUS:CANCELLED\r\nEND:VEVENT\r\n");
    tree.item("other/series.ics", kRereadSeries);
    tree.item("other/meeting.ics", event("meeting", ":20250404T090000", ":20250404T093000", "Meeting"));

    const auto options = [] {
        EventStoreOptions made;
        made.timeZone = [] { return QTimeZone("Europe/Berlin"); };
        made.changeCoalescing = 0.0;
        return made;
    };
    const auto listed = [](EventStore& store, Date start, Date end) {
        std::vector<std::tuple<QString, QString, Date, Date>> found;
        for (const CalendarEvent& read : store.events({start, end, std::nullopt}))
            found.emplace_back(read.eventIdentifier, read.title, read.startDate, read.endDate);
        return found;
    };
    EventStore kept(tree.root(), options());
    const char* berlin = "Europe/Berlin";
    const auto day = [&](int d, int hour = 0) { return dateIn(berlin, 2025, 4, d, hour); };
    // Wide first, then narrower ones inside it, then ones reaching past it and between the edges.
    const std::vector<std::pair<Date, Date>> windows{
        {day(1), day(8)}, {day(3), day(4)}, {day(4), day(5)}, {day(5), day(6)}, {day(4), day(4, 12)}, {day(3, 11), day(4)},
        {day(3, 10), day(3, 10)}, {day(4), day(4)}, {day(5), day(5)}, {day(1), day(30)}, {day(3, 23), day(4, 1)},
    };
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // Another program moves one event and shortens another: neither is given as first read.
            tree.item("own/morning.ics", event("morning", ";TZID=Europe/Berlin:20250404T100000", ";TZID=Europe/Berlin:20250404T110000", "Focus moved"));
            tree.item("own/late.ics", event("late", ";TZID=Europe/Berlin:20250403T223000", ";TZID=Europe/Berlin:20250403T233000", "Earlier"));
        }
        for (const auto& [start, end] : windows) {
            EventStore fresh(tree.root(), options());
            const auto expected = listed(fresh, start, end);
            EXPECT_EQ(listed(kept, start, end), expected) << "round " << round << " window " << start.timeIntervalSinceReferenceDate() << "–"
                                                          << end.timeIntervalSinceReferenceDate();
        }
    }
    // Not vacuous: 4 April now holds the moment at its start, the whole day, the meeting and the moved
    // morning; the night's event left it and the cancelled date never was in it.
    EXPECT_EQ(listed(kept, day(4), day(5)).size(), 4u);
}
