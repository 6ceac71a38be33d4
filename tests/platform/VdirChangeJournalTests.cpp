// Reads after a change look again only at what the folder watch reports.
#include "EventStoreTestTree.h"

#include "platform/VdirChangeJournal.h"
#include "platform/VdirStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

using namespace mirn::platform;
using mirn::test::VdirTree;

// Scans again on each call, so every use is a fresh read through the store's cache and folder
// watch. The fallback text cannot be mistaken for a title used in these tests.
QString titleIn(VdirStore& files, const QString& identifier)
{
    for (const VdirStore::Folder& folder : files.scan().folders) {
        for (const VdirStore::Item& item : folder.reminders) {
            if (item.identifier == identifier)
                return files.reminder(folder, item).title;
        }
    }
    return QStringLiteral("<missing>");
}

QByteArray journalTodo(const char* uid, const char* title)
{
    return VdirTree::calendarText(QByteArray("BEGIN:VTODO\r\nUID:") + uid + "\r\nSUMMARY:" + title + "\r\nEND:VTODO\r\n");
}

TEST(VdirChangeJournal, ReportsChangedEntriesByFolder)
{
    VdirTree tree;
    tree.folder("list");
    VdirChangeJournal journal;
    ASSERT_TRUE(journal.usable());
    ASSERT_TRUE(journal.watch(tree.root() + QStringLiteral("/list")));
    // Nothing has changed yet, so watching a folder must not itself report entries; what the next
    // drain returns comes from the write below.
    EXPECT_TRUE(journal.drain().folders.isEmpty());

    tree.write("list/a.ics", journalTodo("a", "A"));
    QDir().mkpath(tree.root() + QStringLiteral("/other"));
    const VdirChangeJournal::Changes changes = journal.drain();
    EXPECT_FALSE(changes.everything);
    // Entries are bare file names grouped under the folder's full path, and a set keeps several
    // events for one write down to one name.
    EXPECT_EQ(changes.folders.value(tree.root() + QStringLiteral("/list")), QSet<QString>{QStringLiteral("a.ics")});
    EXPECT_FALSE(changes.folders.contains(tree.root())) << "the root is not watched";

    // A folder that goes away is reported as itself and no longer watched.
    QDir(tree.root() + QStringLiteral("/list")).removeRecursively();
    // The empty name stands for the folder itself, as opposed to a file inside it.
    EXPECT_TRUE(journal.drain().folders.value(tree.root() + QStringLiteral("/list")).contains(QString()));
    EXPECT_FALSE(journal.isWatched(tree.root() + QStringLiteral("/list")));
    // A folder that no longer exists cannot be watched, and the caller learns that from the
    // result.
    EXPECT_FALSE(journal.watch(tree.root() + QStringLiteral("/list")));
}

TEST(VdirChangeJournal, AReadAfterOneChangeLooksOnlyAtThatFile)
{
    VdirTree tree;
    tree.folder("list");
    tree.folder("more");
    tree.write("list/a.ics", journalTodo("a", "A"));
    tree.write("list/b.ics", journalTodo("b", "B"));
    tree.write("more/c.ics", journalTodo("c", "C"));
    QDir().mkpath(tree.outside());
    // A second name for b.ics outside the watched folders: writes through it reach no folder watch.
    ASSERT_EQ(::link(QFile::encodeName(tree.root() + QStringLiteral("/list/b.ics")).constData(),
                     QFile::encodeName(tree.outside() + QStringLiteral("/b.ics")).constData()),
              0);
    VdirStore files(tree.root(), [] { return QTimeZone("Europe/Berlin"); });
    // These first reads fill the cache. Without them the stale title expected for b further down
    // would have nothing to come from.
    ASSERT_EQ(titleIn(files, "a"), "A");
    ASSERT_EQ(titleIn(files, "b"), "B");

    tree.write("list/a.ics", journalTodo("a", "A changed"));
    // Truncating and writing in place keeps the same file behind both names, so the content under
    // list/ changes although no event names it there.
    QFile behind(tree.outside() + QStringLiteral("/b.ics"));
    ASSERT_TRUE(behind.open(QIODevice::WriteOnly | QIODevice::Truncate));
    behind.write(journalTodo("b", "B changed"));
    behind.close();
    tree.write("more/new.ics", journalTodo("d", "D"));

    EXPECT_EQ(titleIn(files, "a"), "A changed") << "a change the watch reports is read at once";
    EXPECT_EQ(titleIn(files, "d"), "D") << "so is a new file";
    EXPECT_EQ(titleIn(files, "b"), "B") << "files the watch says nothing of are not looked at";
    // Dropping the cache forces every file to be read again, which proves that the new text was on
    // disk all along.
    files.clearCache();
    EXPECT_EQ(titleIn(files, "b"), "B changed") << "a full look (every 15 s, or after a reset) sees it";

    QFile::remove(tree.root() + QStringLiteral("/list/a.ics"));
    EXPECT_EQ(titleIn(files, "a"), "<missing>");
    // The rename takes c.ics along unchanged, so its title must still be found although its path
    // is new.
    QDir().rename(tree.root() + QStringLiteral("/more"), tree.root() + QStringLiteral("/renamed"));
    EXPECT_EQ(titleIn(files, "c"), "C");
    bool found = false;
    for (const VdirStore::Folder& folder : files.scan().folders)
        found = found || folder.calendar.calendarIdentifier == "renamed";
    EXPECT_TRUE(found) << "a renamed folder is listed again";
}

}  // namespace
