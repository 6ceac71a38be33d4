#include "EventStoreTestTree.h"

#include "platform/Clock.h"
#include "platform/EventStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimeZone>

using namespace mirn::platform;
using mirn::test::dateIn;
using mirn::test::VdirTree;

namespace {

// A file past the watch limit keeps the state it was last compared in when the tree is listed again
// (after any change elsewhere): an edit made before the listing is still noticed by the next
// comparison, and the files the store adds past the limit are compared from then on.
TEST(EventStoreUnwatched, ListingAgainKeepsWhatWasLastComparedOfEachFile)
{
    VdirTree tree;
    tree.folder("list");
    for (const char* name : {"a", "b", "c", "d"})
        tree.item(QStringLiteral("list/%1.ics").arg(name), "BEGIN:VTODO\r\nUID:" + QByteArray(name) + "\r\nSUMMARY:One\r\nEND:VTODO\r\n");
    ManualClock clock(dateIn("UTC", 2025, 3, 10, 12));
    EventStoreOptions options;
    options.clock = &clock;
    options.timeZone = [] { return QTimeZone("Europe/Berlin"); };
    options.maxWatchedFiles = 1;
    options.watchWork = EventStoreOptions::watchWorkOnCallingThread();
    EventStore store(tree.root(), options);
    int notices = 0;
    QObject::connect(&store, &EventStore::changed, [&notices] { ++notices; });

    // "c.ics" changes in place (unseen by the folder's watch), then a write of the store's own lists
    // the tree again before the comparison is due.
    tree.item("list/c.ics", "BEGIN:VTODO\r\nUID:c\r\nSUMMARY:Changed in place\r\nEND:VTODO\r\n");
    Reminder added;
    added.calendar = store.calendar("list");
    added.title = "Added";
    store.saveReminder(added);
    QCoreApplication::processEvents();
    clock.advance(options.changeCoalescing);
    QCoreApplication::processEvents();
    const int afterWrite = notices;

    clock.advance(options.unwatchedCheckInterval + options.changeCoalescing);
    EXPECT_EQ(notices, afterWrite + 1) << "the edit before the listing";

    // The added file is past the limit too: its edit in place is compared.
    QString addedFile;
    for (const QString& name : tree.files("list")) {
        if (!QStringList{"a.ics", "b.ics", "c.ics", "d.ics"}.contains(name))
            addedFile = name;
    }
    ASSERT_FALSE(addedFile.isEmpty());
    tree.write("list/" + addedFile, tree.read("list/" + addedFile).replace("Added", "Added and changed"));
    QCoreApplication::processEvents();
    clock.advance(options.unwatchedCheckInterval + options.changeCoalescing);
    EXPECT_EQ(notices, afterWrite + 2) << "the edit of the added file";
    clock.advance(options.unwatchedCheckInterval * 3);
    EXPECT_EQ(notices, afterWrite + 2) << "no change, no notice";
}

}  // namespace
