/*
 * Tests reading reminders and events from a tree that other programs write to as well, and telling
 * their changes from the program's own. BridgeHarness joins a temporary tree, a real store and a
 * CalendarManager; the executor it is given decides whether a read runs on the calling thread, on
 * a worker, or when the test runs and delivers it by hand. Results arrive through callbacks and
 * the manager's accessors, and outside changes as calendarDidChange, counted in posts. Tests that
 * need access call refreshAuthorization first, which also registers the change observer.
 */
#include "calendar/CalendarKinds.h"
#include "calendar/CalendarManager.h"
#include "platform/EventStoreTestTree.h"

#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "support/HeldStoreReads.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <deque>

using namespace mirn;
using namespace mirn::platform;
using mirn::test::VdirTree;

namespace {

Date bridgeBerlin(int year, int month, int day, int hour = 0, int minute = 0)
{
    return mirn::test::dateIn("Europe/Berlin", year, month, day, hour, minute);
}

// Runs the event loop until `done` holds or five seconds pass.
bool spinUntil(const std::function<bool()>& done)
{
    // The limit is wall time, not the harness's manual clock. The condition is asked once more at
    // the end, so a change made by the last round of events still counts.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

using HeldReads = test::HeldStoreReads;

// What another program left in the tree: a task list with an open task due today (non-ASCII title,
// properties Mirn does not model), a completed task and a flagged one; a calendar with an all-day and
// a repeating event.
void writeNeighbourTree(const VdirTree& tree)
{
    // The counts checked later follow from these items: two open tasks and one completed. The café
    // task is due at 23:59 on 10 March, the day the harness clock stands on, and the flagged one
    // is the only one with a PRIORITY.
    tree.folder(QStringLiteral("tasks"), "Tasks", {}, "#3366CC");
    // A hex escape swallows any hex digits after it; the space after \xA9 and the backslash after
    // \xAB end them here. Mind this when changing the title.
    tree.item(QStringLiteral("tasks/cafe.ics"),
              "BEGIN:VTODO\r\nUID:cafe-1\r\nSUMMARY:Caf\xC3\xA9 mit Zo\xC3\xAB\r\nDUE;TZID=Europe/Berlin:20250310T235900\r\n"
              "CATEGORIES:home,errands\r\nX-NEIGHBOUR-FLAG;X-PARAM=1:keep me\r\nEND:VTODO\r\n");
    tree.item(QStringLiteral("tasks/done.ics"),
              "BEGIN:VTODO\r\nUID:done-1\r\nSUMMARY:Filed taxes\r\nSTATUS:COMPLETED\r\nCOMPLETED:20250309T100000Z\r\n"
              "END:VTODO\r\n");
    tree.item(QStringLiteral("tasks/flagged.ics"),
              "BEGIN:VTODO\r\nUID:flag-1\r\nSUMMARY:Flagged\r\nPRIORITY:9\r\nEND:VTODO\r\n");
    tree.folder(QStringLiteral("cal"), "Personal", {}, "#FF0000");
    // DTEND is exclusive for all-day events, so this covers 11 March alone.
    tree.item(QStringLiteral("cal/holiday.ics"),
              "BEGIN:VEVENT\r\nUID:day-off\r\nSUMMARY:Day off\r\nDTSTART;VALUE=DATE:20250311\r\nDTEND;VALUE=DATE:20250312\r\n"
              "END:VEVENT\r\n");
    // Five daily occurrences, from 10 to 14 March, all inside the week the event test asks for.
    tree.item(QStringLiteral("cal/standup.ics"),
              "BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup\r\nDTSTART;TZID=Europe/Berlin:20250310T090000\r\n"
              "DTEND;TZID=Europe/Berlin:20250310T091500\r\nRRULE:FREQ=DAILY;COUNT=5\r\nEND:VEVENT\r\n");
}

// A manager over a real store in a temporary tree, reading through the executor the test chooses.
struct BridgeHarness {
    VdirTree tree;
    ManualClock clock{bridgeBerlin(2025, 3, 10, 12)};
    DefaultsStore defaults{QStringLiteral("reminder-bridge-tests")};
    // Looked up through the harness whenever the manager asks, so a test can change the choice
    // after construction.
    QStringList selection;
    std::unique_ptr<EventStore> store;
    std::unique_ptr<CalendarManager> manager;
    int posts = 0;

    // Unlike the own-calendar harness, this one grants no access: reads return nothing until the
    // test calls refreshAuthorization.
    explicit BridgeHarness(std::shared_ptr<StoreReadExecutor> reads = StoreReadExecutor::callingThread())
    {
        QDir().mkpath(tree.root());
        store = tree.store(&clock);
        make(std::move(reads));
    }

    // Builds a manager over the same store and defaults, as after a restart. The assignment
    // creates the new manager before it releases an old one, so a test that wants only one alive
    // at a time resets `manager` first.
    CalendarManager& make(std::shared_ptr<StoreReadExecutor> reads)
    {
        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.testHost = true;
        environment.calendar = [] { return mirn::test::calendarIn("Europe/Berlin"); };
        environment.selectedCalendarIDs = [this] { return selection; };
        environment.reads = std::move(reads);
        manager = std::make_unique<CalendarManager>(*store, defaults, environment);
        QObject::connect(manager.get(), &CalendarManager::calendarDidChange, [this] { ++posts; });
        return *manager;
    }
};

// Sorted, so that comparisons do not depend on the order in which files were read.
std::vector<QString> titlesOf(const std::vector<Reminder>& reminders)
{
    std::vector<QString> titles;
    for (const Reminder& reminder : reminders)
        titles.push_back(reminder.title);
    std::sort(titles.begin(), titles.end());
    return titles;
}

}  // namespace

TEST(ReminderBridgeReads, ReadsWhatAnotherProgramWroteAwayFromTheMainThread)
{
    BridgeHarness h(StoreReadExecutor::background());
    writeNeighbourTree(h.tree);
    CalendarManager& manager = *h.manager;
    manager.refreshAuthorization();

    bool read = false;
    // The callback writes to a local by reference, so the test has to wait for it before it
    // returns.
    manager.fetchReminders([&] { read = true; });
    EXPECT_FALSE(read) << "the read runs on the worker; the main thread goes on";
    EXPECT_TRUE(manager.reminders().empty());
    ASSERT_TRUE(spinUntil([&] { return read; }));

    EXPECT_EQ(titlesOf(manager.reminders()),
              (std::vector<QString>{QString::fromUtf8("Caf\xC3\xA9 mit Zo\xC3\xAB"), "Filed taxes", "Flagged"}));
    EXPECT_EQ(manager.incompleteReminders().size(), 2u);
    ASSERT_EQ(manager.completedReminders().size(), 1u);
    EXPECT_EQ(manager.completedReminders().front().calendarItemIdentifier, "done-1");
    // The open reminders handed over are the taker's own: an edit of one leaves the read as it was.
    std::vector<std::shared_ptr<Reminder>> open = manager.takeIncompleteReminders();
    ASSERT_EQ(open.size(), 2u);
    for (const std::shared_ptr<Reminder>& reminder : open)
        reminder->title = QStringLiteral("Edited");
    EXPECT_EQ(titlesOf(manager.reminders()),
              (std::vector<QString>{QString::fromUtf8("Caf\xC3\xA9 mit Zo\xC3\xAB"), "Filed taxes", "Flagged"}));
    // asRead holds the state from the time of reading, apart from the fields edited above, so it
    // still has the old title.
    ASSERT_TRUE(open.front()->asRead);
    EXPECT_NE(open.front()->asRead->title, "Edited");
    // The completed task counts nowhere, hence 2 under All. The café task has a due date and falls
    // under both Today and Scheduled; the flagged one has no date and falls under All and Flagged.
    EXPECT_EQ(manager.smartCounts(), (std::map<QString, int>{{"Today", 1}, {"Scheduled", 1}, {"All", 2}, {"Flagged", 1}}));
    ASSERT_EQ(manager.userLists().size(), 1u);
    EXPECT_EQ(manager.userLists().front().title, "Tasks");

    // Events: the all-day event and each occurrence of the repeating one, with the calendar's colour.
    const std::optional<EventPredicate> predicate =
        manager.eventsPredicate(DateInterval{bridgeBerlin(2025, 3, 10), bridgeBerlin(2025, 3, 17)});
    ASSERT_TRUE(predicate);
    std::optional<std::vector<CalendarEventSnapshot>> snapshots;
    manager.fetchEventSnapshots(*predicate, [&](std::vector<CalendarEventSnapshot> result) { snapshots = std::move(result); });
    ASSERT_TRUE(spinUntil([&] { return snapshots.has_value(); }));
    // One all-day event plus five occurrences of the standup.
    ASSERT_EQ(snapshots->size(), 6u);
    const auto allDay = std::find_if(snapshots->begin(), snapshots->end(), [](const CalendarEventSnapshot& s) { return s.isAllDay; });
    ASSERT_NE(allDay, snapshots->end());
    EXPECT_EQ(allDay->title, "Day off");
    // The file gives only a date; the start becomes midnight in Berlin.
    EXPECT_EQ(allDay->startDateValue, bridgeBerlin(2025, 3, 11));
    EXPECT_EQ(std::count_if(snapshots->begin(), snapshots->end(), [](const CalendarEventSnapshot& s) { return s.title == "Standup"; }), 5);
    // The first snapshot is the standup of 10 March, a day before the all-day event. Its colour is
    // the folder's #FF0000 as components from 0 to 1, fully opaque, and its identifier is the UID
    // in the file.
    EXPECT_EQ(snapshots->front().calendarColor, (CalendarEventSnapshot::ColorComponents{1.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(snapshots->front().eventIdentifier, "standup");

    // Without events access there is no predicate; the own calendar is never read.
    h.store->setAuthorizationStatus(EntityType::event, AuthorizationStatus::denied);
    manager.refreshAuthorization();
    EXPECT_FALSE(manager.eventsPredicate(DateInterval{bridgeBerlin(2025, 3, 10), bridgeBerlin(2025, 3, 17)}));
}

TEST(ReminderBridgeReads, OnlyTheNewestOfOverlappingReadsPublishes)
{
    // Splits a read in two: job() reads the tree, deliver() hands the result to the manager. That
    // lets the test finish two reads in the opposite order to the one they were asked in; the
    // front is the older, the back the newer.
    auto held = std::make_shared<HeldReads>();
    BridgeHarness h(held);
    h.tree.folder(QStringLiteral("tasks"), "Tasks");
    h.tree.item(QStringLiteral("tasks/essay.ics"), "BEGIN:VTODO\r\nUID:essay\r\nSUMMARY:Essay\r\nEND:VTODO\r\n");
    CalendarManager& manager = *h.manager;
    manager.refreshAuthorization();

    std::vector<QString> finished;
    manager.fetchReminders([&] { finished.push_back("older"); });
    held->reads.front().job();  // the older read sees the task open...

    std::optional<Reminder> essay = h.store->reminder(QStringLiteral("essay"));
    ASSERT_TRUE(essay);
    essay->isCompleted = true;
    h.store->saveReminder(*essay);  // ...then it is completed...
    manager.fetchReminders([&] { finished.push_back("newer"); });
    held->reads.back().job();  // ...and the newer read sees that.

    // Delivering the newer read answers both callers, in the order they asked, because its result
    // is at least as fresh as the one the older caller was waiting for.
    held->reads.back().deliver();
    ASSERT_EQ(manager.reminders().size(), 1u);
    EXPECT_TRUE(manager.reminders().front().isCompleted);
    EXPECT_EQ(finished, (std::vector<QString>{"older", "newer"})) << "the older caller is answered by the newer read";

    held->reads.front().deliver();  // the older read comes back last
    EXPECT_TRUE(manager.reminders().front().isCompleted) << "an older read never brings back what a newer one saw change";
    // The late delivery must not call the older callback a second time.
    EXPECT_EQ(finished.size(), 2u);
}

TEST(ReminderBridgeReads, AFailedReadKeepsThePreviousOneAndNoAccessReadsNothing)
{
    // The default executor reads on the calling thread, so a fetch is finished when the call
    // returns and no event loop is needed.
    BridgeHarness h;
    writeNeighbourTree(h.tree);
    CalendarManager& manager = *h.manager;
    bool answered = false;
    manager.fetchReminders([&] { answered = true; });
    // The callback runs even when access is missing; a caller waiting for it would otherwise hang.
    EXPECT_TRUE(answered);
    EXPECT_TRUE(manager.reminders().empty()) << "without access nothing is read";

    manager.refreshAuthorization();
    manager.fetchReminders();
    ASSERT_EQ(manager.reminders().size(), 3u);

    LogCapture log;
    // Without permission bits the folder cannot be listed, so the read fails instead of finding an
    // empty list, and the manager can tell the two apart.
    QFile::setPermissions(h.tree.root() + QStringLiteral("/tasks"), QFileDevice::Permissions());
    // Root reads every folder whatever its bits; the unreadable list only shows for other users.
    if (QFileInfo(h.tree.root() + QStringLiteral("/tasks")).isReadable())
        GTEST_SKIP() << "running as a user that reads unreadable folders";
    manager.fetchReminders();
    // Restored before the checks, so a failing one does not leave an unreadable folder behind.
    QFile::setPermissions(h.tree.root() + QStringLiteral("/tasks"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(manager.reminders().size(), 3u);
    EXPECT_TRUE(log.contains(QStringLiteral("fetchReminders: the reminder lists in the calendar folder could not be read; "
                                            "keeping the previous read")));
}

TEST(ReminderBridgeStamps, CompletionStampsKeepOnlyTheLatestDaysAndPersist)
{
    BridgeHarness h;
    CalendarManager& manager = *h.manager;
    const Date monday = bridgeBerlin(2025, 3, 10);
    // A stamp is the reminder's id with the start of its day in Berlin. Completions at 10:00 and
    // 18:00 therefore fall together into one stamp at midnight of the 10th.
    manager.recordJustCompleted("a", bridgeBerlin(2025, 3, 10, 10));
    manager.recordJustCompleted("a", bridgeBerlin(2025, 3, 10, 18));
    EXPECT_EQ(manager.justCompletedToday(), (std::set<CalendarManager::CompletionStamp>{{"a", monday}}));

    // Recording a completion on the 11th drops the stamp of the 10th, although the harness clock
    // still stands on the 10th: the recorded day decides, not the current time.
    manager.recordJustCompleted("b", bridgeBerlin(2025, 3, 11, 9));
    const Date tuesday = bridgeBerlin(2025, 3, 11);
    EXPECT_EQ(manager.justCompletedToday(), (std::set<CalendarManager::CompletionStamp>{{"b", tuesday}}));
    // Only days before the recorded one are dropped, so recording the 10th leaves the 11th in
    // place and both days are held at once.
    manager.recordJustCompleted("c", bridgeBerlin(2025, 3, 10, 22));
    EXPECT_EQ(manager.justCompletedToday(), (std::set<CalendarManager::CompletionStamp>{{"b", tuesday}, {"c", monday}}))
        << "a completion of an earlier day keeps the later stamps";

    const std::optional<QByteArray> stored = h.defaults.data(CalendarManager::kJustCompletedRemindersKey);
    ASSERT_TRUE(stored);
    const QJsonArray array = QJsonDocument::fromJson(*stored).array();
    ASSERT_EQ(array.size(), 2);
    // The day is stored as seconds since the reference date. Using contains() leaves the order of
    // the entries open.
    EXPECT_TRUE(array.contains(QJsonObject{{"reminderID", "b"}, {"completedDay", tuesday.timeIntervalSinceReferenceDate()}}));

    // The old manager is released first, so the two stamps can come only from the defaults.
    h.manager.reset();
    EXPECT_EQ(h.make(StoreReadExecutor::callingThread()).justCompletedToday().size(), 2u) << "read back at construction";
    // The id is a number and the day is missing; such an entry yields no stamp rather than a
    // half-filled one.
    h.defaults.setData(CalendarManager::kJustCompletedRemindersKey, "[{\"reminderID\": 3}]");
    EXPECT_TRUE(h.manager->loadJustCompleted().empty());
}

namespace {

// An event the program writes into "cal" through its store, as the own calendar's mirror does.
void writeOwnEvent(BridgeHarness& h, const QString& title)
{
    // Saved through the store, which lets the store recognise the change as its own when the watch
    // reports it. The event lasts 1800 seconds, from 09:00 to 09:30.
    CalendarEvent event;
    event.calendar = h.store->calendar(QStringLiteral("cal"));
    event.title = title;
    event.startDate = bridgeBerlin(2025, 3, 11, 9);
    event.endDate = event.startDate + 1800.0;
    h.store->saveEvent(event);
}

void writeTheirEvent(BridgeHarness& h, const char* uid)
{
    // Written straight to the file, past the store, so it counts as an outside change. The uid
    // also names the file: using one twice in a tree would overwrite the first event.
    h.tree.item(QStringLiteral("cal/%1.ics").arg(QLatin1String(uid)),
                QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:Theirs\r\nDTSTART:20250310T130000Z\r\nEND:VEVENT\r\n")
                    .arg(QLatin1String(uid))
                    .toUtf8());
}

}  // namespace

// Lets the folder watch report what was written, then the store's changes settle.
void settleStore(BridgeHarness& h)
{
    // Waits the full time instead of stopping at a first signal, since some cases expect that
    // nothing is posted.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    h.clock.advance(1.0);
}

TEST(ReminderBridgeEcho, OwnWritesComingBackAreNotPostedAndAnotherProgramsWriteAmongThemIs)
{
    struct Case {
        const char* name;
        std::vector<const char*> writes;  // "own:<title>" or "theirs:<uid>", in order, at once
        int posted;
    };
    // `posted` counts notifications, not files: "own, theirs, own" changes three files and still
    // expects a single post.
    const std::vector<Case> cases = {
        {"an own write", {"own:Own"}, 0},
        {"a burst of own writes", {"own:Monday", "own:Tuesday", "own:Wednesday"}, 0},
        {"another program's write right after an own one", {"own:Own again", "theirs:after"}, 1},
        {"another program's write between two own ones", {"own:Thursday", "theirs:between", "own:Friday"}, 1},
        {"another program's write alone", {"theirs:alone"}, 1},
    };
    for (const Case& c : cases) {
        BridgeHarness h;
        h.tree.folder(QStringLiteral("cal"), "Personal", "events");
        h.manager->refreshAuthorization();  // registers the observer
        settleStore(h);
        // Taken after the new folder has settled, so only the writes below are measured.
        const int before = h.posts;
        // No events are processed between the writes, so the watch can first report them in
        // settleStore, own and foreign together.
        for (const char* write : c.writes) {
            const QString text = QString::fromLatin1(write);
            // mid(4) and mid(7) cut off "own:" and "theirs:". The temporary bytes live until the
            // call ends, so writeTheirEvent may use the pointer but not keep it.
            if (text.startsWith(QStringLiteral("own:")))
                writeOwnEvent(h, text.mid(4));
            else
                writeTheirEvent(h, text.mid(7).toLatin1().constData());
        }
        settleStore(h);
        EXPECT_EQ(h.posts - before, c.posted) << c.name;
    }
}

TEST(ReminderBridgeSelections, KindsColoursAndTheOfferedCalendars)
{
    struct KindCase {
        const char* title;
        bool writable;
        CalendarKind expected;
    };
    // The title is weighed before the write access: "US Holidays" is hidden although writable, and
    // "Team Work" and "Workout" are suggested although read-only. "Sports" matches nothing, so
    // there write access decides between suggested and other.
    for (const KindCase& c : std::vector<KindCase>{{"US Holidays", true, CalendarKind::hiddenOrSubscribed},
                                                   {"Birthdays", false, CalendarKind::hiddenOrSubscribed},
                                                   {"Team Work", false, CalendarKind::suggested},
                                                   {"Workout", false, CalendarKind::suggested},
                                                   {"Sports", false, CalendarKind::other},
                                                   {"Sports", true, CalendarKind::suggested}}) {
        StoreCalendar calendar;
        calendar.title = QString::fromLatin1(c.title);
        calendar.allowsContentModifications = c.writable;
        EXPECT_EQ(calendarKind(calendar), c.expected) << c.title << " writable=" << c.writable;
    }
    EXPECT_EQ(colorHex(CalendarColor{1.0, 0.0, 0.0, 1.0}), "#FF0000");
    // 0.5 × 255 is 127.5, rounded up to 128, which is 80 in hex. The alpha value does not appear
    // in the text.
    EXPECT_EQ(colorHex(CalendarColor{0.5, 0.5, 0.0, 0.5}), "#808000");
    EXPECT_EQ(colorHex(std::nullopt), std::nullopt);

    BridgeHarness h;
    h.tree.folder(QStringLiteral("b"), "work", "events", "#00FF00");
    h.tree.folder(QStringLiteral("a"), "Holidays", "events");
    h.tree.folder(QStringLiteral("c"), "Mirn", "events");
    h.tree.folder(QStringLiteral("d"), "Family", "events");
    CalendarManager& manager = *h.manager;
    EXPECT_TRUE(manager.calendarSelections().empty()) << "nothing without events access";
    manager.refreshAuthorization();

    std::vector<std::tuple<QString, bool, CalendarKind>> rows;
    for (const CalendarSelection& row : manager.calendarSelections())
        rows.emplace_back(row.title, row.isSelected, row.calendarKind);
    // Suggested calendars come first, so Holidays is last although its title sorts before "work".
    // Within the group the title orders them, not the folder: Family is in "d", work in "b".
    EXPECT_EQ(rows, (std::vector<std::tuple<QString, bool, CalendarKind>>{{"Family", true, CalendarKind::suggested},
                                                                          {"work", true, CalendarKind::suggested},
                                                                          {"Holidays", false, CalendarKind::hiddenOrSubscribed}}))
        << "the own calendar is never offered; suggested ones start chosen";
    EXPECT_EQ(manager.calendarSelections()[1].colorHex, "#00FF00");

    // An empty selection leaves the choice to the kind of calendar; a filled one replaces it
    // entirely. "a" is the Holidays folder, so the last row alone is chosen, and "gone" matches no
    // calendar and adds no row.
    h.selection = {QStringLiteral("a"), QStringLiteral("gone")};
    std::vector<bool> chosen;
    for (const CalendarSelection& row : manager.calendarSelections())
        chosen.push_back(row.isSelected);
    EXPECT_EQ(chosen, (std::vector<bool>{false, false, true})) << "a stored choice selects exactly its calendars";
}
