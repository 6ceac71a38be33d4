#include "calendar/StoreReadQueue.h"
#include "platform/EventStoreTestTree.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimeZone>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirn;
using platform::EventStore;
using platform::Reminder;
using platform::ReminderPredicate;
using test::VdirTree;

namespace {

const QTimeZone kBerlin("Europe/Berlin");
const QTimeZone kNewYork("America/New_York");

std::optional<Reminder> findIn(const std::optional<std::vector<Reminder>>& read, const QString& identifier)
{
    if (!read)
        return std::nullopt;
    for (const Reminder& reminder : *read) {
        if (reminder.calendarItemIdentifier == identifier)
            return reminder;
    }
    return std::nullopt;
}

// The reader reads the store's own parsed files: what the store writes is what its next read sees,
// and each read converts floating times in its own zone however the other last read them.
TEST(StoreFileReader, ReadsTheStoresFilesInItsOwnZone)
{
    VdirTree tree;
    tree.folder("list", "Inbox");
    tree.item("list/floating.ics", "BEGIN:VTODO\r\nUID:floating\r\nSUMMARY:Call\r\nSTATUS:COMPLETED\r\n"
                                  "COMPLETED:20250110T090000\r\nEND:VTODO\r\n");
    const auto store = tree.store();  // floating times in Berlin
    StoreFileReader reader(*store);
    const auto all = ReminderPredicate::remindersInCalendars();

    const std::optional<Reminder> inNewYork = findIn(reader.reminders(all, kNewYork), "floating");
    ASSERT_TRUE(inNewYork && inNewYork->completionDate);
    const std::optional<Reminder> inBerlin = store->reminder("floating");
    ASSERT_TRUE(inBerlin && inBerlin->completionDate);
    EXPECT_EQ(*inNewYork->completionDate - *inBerlin->completionDate, 6 * 3600.0) << "in January, 09:00 in New York is six hours after 09:00 in Berlin";
    const std::optional<Reminder> again = findIn(reader.reminders(all, kNewYork), "floating");
    ASSERT_TRUE(again && again->completionDate);
    EXPECT_EQ(*again->completionDate, *inNewYork->completionDate) << "not the conversion the store's read left behind";

    // Writes through the store: added, changed, removed, each seen by the reader's next read.
    Reminder added;
    added.calendar = store->calendar("list");
    added.title = "Added";
    store->saveReminder(added);
    EXPECT_EQ(findIn(reader.reminders(all, kBerlin), added.calendarItemIdentifier)->title, "Added");
    added.title = "Renamed";
    store->saveReminder(added);
    EXPECT_EQ(findIn(reader.reminders(all, kBerlin), added.calendarItemIdentifier)->title, "Renamed");
    store->removeReminder(added);
    EXPECT_FALSE(findIn(reader.reminders(all, kBerlin), added.calendarItemIdentifier));
    // And another program's edit, seen by both.
    tree.item("list/floating.ics", "BEGIN:VTODO\r\nUID:floating\r\nSUMMARY:Call back\r\nEND:VTODO\r\n");
    EXPECT_EQ(findIn(reader.reminders(all, kBerlin), "floating")->title, "Call back");
    EXPECT_EQ(store->reminder("floating")->title, "Call back");
}

// Reads on a worker while the store's thread writes: each read sees a whole tree, and the last sees
// every write.
TEST(StoreFileReader, ReadsOnAWorkerWhileTheStoreWrites)
{
    VdirTree tree;
    tree.folder("list", "Inbox");
    for (int i = 0; i < 50; ++i)
        tree.item(QStringLiteral("list/t%1.ics").arg(i), "BEGIN:VTODO\r\nUID:t" + QByteArray::number(i) + "\r\nSUMMARY:T\r\nEND:VTODO\r\n");
    const auto store = tree.store();
    StoreFileReader reader(*store);
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread worker([&] {
        while (writing.load() || reads.load() == 0) {
            const auto read = reader.reminders(ReminderPredicate::remindersInCalendars(), kBerlin);
            if (read && read->size() < 50)
                ++torn;
            ++reads;
        }
    });
    std::vector<Reminder> written;
    for (int i = 0; i < 30; ++i) {
        Reminder reminder;
        reminder.calendar = store->calendar("list");
        reminder.title = QStringLiteral("W%1").arg(i);
        store->saveReminder(reminder);
        written.push_back(reminder);
    }
    writing = false;
    worker.join();
    EXPECT_EQ(torn.load(), 0);
    const auto last = reader.reminders(ReminderPredicate::remindersInCalendars(), kBerlin);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->size(), 80u);
    for (const Reminder& reminder : written)
        EXPECT_EQ(findIn(last, reminder.calendarItemIdentifier)->title, reminder.title);
}

// A reset asked for while another thread holds the files is passed on to whoever holds them next, the
// reader included: its next read compares every file, and so sees an edit the folder watch cannot
// (made through a hard link outside the tree).
TEST(StoreFileReader, AResetWhileTheFilesAreHeldReachesTheReadersNextRead)
{
    VdirTree tree;
    tree.folder("list", "Inbox");
    tree.item("list/a.ics", "BEGIN:VTODO\r\nUID:a\r\nSUMMARY:Before\r\nEND:VTODO\r\n");
    QDir().mkpath(tree.outside());
    const QString link = tree.outside() + "/a.ics";
    ASSERT_EQ(::link(QFile::encodeName(tree.root() + "/list/a.ics").constData(), QFile::encodeName(link).constData()), 0);
    const auto store = tree.store();
    StoreFileReader reader(*store);
    const auto all = ReminderPredicate::remindersInCalendars();
    ASSERT_EQ(findIn(reader.reminders(all, kBerlin), "a")->title, "Before");

    QFile file(link);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.readAll().indexOf("Before"));
    file.write("Latest");  // in place, through the other name
    file.close();
    ASSERT_EQ(findIn(reader.reminders(all, kBerlin), "a")->title, "Before") << "the watch does not see it";

    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        const std::unique_lock files = store->sharedFiles()->hold();
        held = true;
        while (!release.load())
            std::this_thread::yield();
    });
    while (!held.load())
        std::this_thread::yield();
    store->reset();  // without waiting for the holder
    release = true;
    holder.join();
    EXPECT_EQ(findIn(reader.reminders(all, kBerlin), "a")->title, "Latest");
}

void setModified(const QString& path, qint64 seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Two readings of the tree name exactly the folders and visible files added, removed or stamped
// otherwise in between, by the paths the store's writes are noted by.
TEST(StoreFileReader, TreeStampsNameEveryChangedPathAndNothingElse)
{
    struct Case {
        const char* what;
        std::function<void(const VdirTree&)> change;
        QStringList differing;  // within the tree
    };
    const std::vector<Case> cases = {
        {"nothing", [](const VdirTree&) {}, {}},
        {"rewritten at the same size", [](const VdirTree& tree) { tree.write("list/a.ics", "AAAA"); setModified(tree.root() + "/list/a.ics", 1'000'000); },
         {"list/a.ics"}},
        {"only its time", [](const VdirTree& tree) { setModified(tree.root() + "/list/b.ics", 2'000'000); }, {"list/b.ics"}},
        {"added", [](const VdirTree& tree) { tree.write("list/c.ics", "C"); setModified(tree.root() + "/list", 3'000'000); },
         {"list", "list/c.ics"}},
        {"removed", [](const VdirTree& tree) { QFile::remove(tree.root() + "/list/a.ics"); setModified(tree.root() + "/list", 3'000'000); },
         {"list", "list/a.ics"}},
        {"a folder added", [](const VdirTree& tree) { tree.folder("more"); tree.write("more/d.ics", "D"); }, {"more", "more/d.ics"}},
        {"a folder removed", [](const VdirTree& tree) { QDir(tree.root() + "/other").removeRecursively(); }, {"other", "other/e.ics"}},
        {"hidden entries", [](const VdirTree& tree) {
             tree.write("list/.a.ics.tmp", "X");
             QDir().mkpath(tree.root() + "/.hidden");
             tree.write(".hidden/f.ics", "F");
             setModified(tree.root() + "/list", 3'000'000);
         }, {"list"}},
    };
    for (const Case& c : cases) {
        VdirTree tree;
        tree.folder("list");
        tree.folder("other");
        tree.write("list/a.ics", "aaaa");
        tree.write("list/b.ics", "bb");
        tree.write("other/e.ics", "e");
        setModified(tree.root() + "/list", 4'000'000);
        const StoreFileReader reader(tree.root());
        const StoreFileReader::TreeStamps before = reader.treeStamps();
        EXPECT_EQ(before.size(), 5u) << c.what;
        c.change(tree);
        const QStringList differing = reader.treeStamps().differingFrom(before);
        QSet<QString> expected;
        for (const QString& path : c.differing)
            expected.insert(tree.root() + "/" + path);
        EXPECT_EQ(QSet<QString>(differing.begin(), differing.end()), expected) << c.what;
        EXPECT_EQ(differing.size(), expected.size()) << c.what << ": each once";
    }
}

}  // namespace
