/*
 * Drives the calendar manager against a real event store kept as folders and .ics files in a
 * temporary tree. A harness supplies the clock, defaults, access prompt and application state, so
 * a test changes one of them and then looks at the manager's flags, signals, log lines and the
 * files left on disk. Most tests call refreshAuthorization first, because under a test host the
 * manager reads no access status until asked, and that refresh also finds or creates the program's
 * own calendar. Tests of file watching use the system clock and real waiting, while tests of
 * queued reads hold the reads back and deliver them by hand.
 */
#include "calendar/CalendarManager.h"
#include "calendar/StoreReadQueue.h"
#include "platform/EventStoreTestTree.h"

#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "support/HeldStoreReads.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace mirn;
using namespace mirn::platform;
using mirn::test::VdirTree;

namespace {

// The tests' dates are Berlin wall-clock times, matching the TZID in the event text and the
// calendar given to the manager, so day boundaries don't depend on the machine's time zone.
Date berlin(int year, int month, int day, int hour = 0, int minute = 0)
{
    return mirn::test::dateIn("Europe/Berlin", year, month, day, hour, minute);
}

// Returns just the VEVENT component, with the CRLF line ends iCalendar asks for. Start and end are
// local times such as 20250310T100000.
QByteArray event(const char* uid, const char* title, const char* start, const char* end)
{
    return QByteArray("BEGIN:VEVENT\r\nUID:") + uid + "\r\nSUMMARY:" + title + "\r\nDTSTART;TZID=Europe/Berlin:" + start
        + "\r\nDTEND;TZID=Europe/Berlin:" + end + "\r\nEND:VEVENT\r\n";
}

// An event as the program writes it into its own calendar (its notes mark it as made by Mirn).
QByteArray ownEvent(const char* uid, const char* title, const char* start, const char* end)
{
    QByteArray text = event(uid, title, start, end);
    // The note goes in ahead of the end line so that it belongs to the component. It is the sole
    // difference from a hand-made event with the same arguments, which the housekeeping tests
    // depend on.
    text.insert(text.indexOf("END:VEVENT"), "DESCRIPTION:Mirn Focus Block\r\n");
    return text;
}

// A manager over a real store in a temporary tree, with the clock and defaults its own.
struct Harness {
    VdirTree tree;
    // Noon on 10 March 2025 is "now" for every test that keeps this clock: events on the 9th are
    // past, those on the 11th upcoming.
    ManualClock clock{berlin(2025, 3, 10, 12)};
    DefaultsStore defaults{QStringLiteral("calendar-manager-tests")};
    bool active = true;
    QStringList selection;
    // Filled by the access prompt in the order it is called, so a test can check both what was
    // asked and in which order.
    std::vector<EntityType> asked;
    std::optional<EventStoreAccessAnswer> answer;  // none: grant
    std::unique_ptr<EventStore> store;
    // Declared after the store, clock and defaults it is built on, so it is destroyed before them.
    std::unique_ptr<CalendarManager> manager;
    int posts = 0;

    explicit Harness(AuthorizationStatus events = AuthorizationStatus::fullAccess,
                     AuthorizationStatus reminders = AuthorizationStatus::fullAccess, Clock* storeClock = nullptr)
    {
        // The root folder is made before the store is opened over it; a test that adds no folder
        // still has an existing, empty tree.
        QDir().mkpath(tree.root());
        store = tree.store(storeClock ? storeClock : &clock);
        store->setAuthorizationStatus(EntityType::event, events);
        store->setAuthorizationStatus(EntityType::reminder, reminders);
        // The answer is looked up when the prompt is called, so a test may set it after
        // construction. The closure holds this harness's address, so a harness must stay where it
        // was built.
        store->setAccessPrompt([this](EntityType type, AuthorizationStatus) {
            asked.push_back(type);
            return answer.value_or(EventStoreAccessAnswer{AuthorizationStatus::fullAccess, std::nullopt});
        });
    }

    // The closures read the harness's fields at each call, so changing active or selection takes
    // effect on a manager already made. Passing false for testHost gives the launch behaviour,
    // where construction itself starts a refresh.
    CalendarManager::Environment environment(bool testHost = true, Clock* managerClock = nullptr)
    {
        CalendarManager::Environment environment;
        environment.clock = managerClock ? managerClock : &clock;
        environment.testHost = testHost;
        environment.applicationIsActive = [this] { return active; };
        environment.calendar = [] { return mirn::test::calendarIn("Europe/Berlin"); };
        environment.selectedCalendarIDs = [this] { return selection; };
        return environment;
    }

    // Calling it again replaces the previous manager. The post counter is connected only after
    // construction, and only for managers made here; tests that build their own manager don't
    // count posts.
    CalendarManager& make(bool testHost = true, Clock* managerClock = nullptr)
    {
        manager = std::make_unique<CalendarManager>(*store, defaults, environment(testHost, managerClock));
        QObject::connect(manager.get(), &CalendarManager::calendarDidChange, [this] { ++posts; });
        return *manager;
    }

    // Sorted by name, so results can be compared with a fixed list. The folder name doubles as the
    // calendar's identifier.
    QStringList folders() const { return QDir(tree.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }
};

struct Flags {
    bool calendar;
    bool reminders;
    bool all;

    bool operator==(const Flags&) const = default;
};

Flags flags(const CalendarManager& manager)
{
    return {manager.isCalendarAuthorized(), manager.isRemindersAuthorized(), manager.isAuthorized()};
}

}  // namespace

TEST(CalendarManagerAccess, FlagsFollowTheStatusesAndAnnounceOnlyChanges)
{
    // Full access alone sets a flag: write-only counts as no calendar access. The combined flag
    // needs both, so full events with denied reminders give true, false, false.
    struct Case {
        AuthorizationStatus events;
        AuthorizationStatus reminders;
        Flags expected;
    };
    const std::vector<Case> cases = {
        {AuthorizationStatus::fullAccess, AuthorizationStatus::fullAccess, {true, true, true}},
        {AuthorizationStatus::fullAccess, AuthorizationStatus::denied, {true, false, false}},
        {AuthorizationStatus::writeOnly, AuthorizationStatus::fullAccess, {false, true, false}},
        {AuthorizationStatus::notDetermined, AuthorizationStatus::restricted, {false, false, false}},
    };
    for (const Case& c : cases) {
        Harness h(c.events, c.reminders);
        CalendarManager& manager = h.make();
        EXPECT_EQ(flags(manager), (Flags{false, false, false})) << "nothing is read under a test host until asked";
        int announcements = 0;
        for (auto signal : {&CalendarManager::isAuthorizedChanged, &CalendarManager::isCalendarAuthorizedChanged,
                            &CalendarManager::isRemindersAuthorizedChanged})
            QObject::connect(&manager, signal, [&announcements] { ++announcements; });

        manager.refreshAuthorization();
        EXPECT_EQ(flags(manager), c.expected);
        const bool remindersGranted = c.expected.reminders;
        EXPECT_EQ(manager.remindersEverGranted(), remindersGranted);
        EXPECT_EQ(h.defaults.boolean(CalendarManager::kRemindersAccessEverGrantedKey), remindersGranted);
        // All flags start false, so each one that ends true is one announcement: three when both
        // are granted, one when a single type is.
        EXPECT_EQ(announcements, int(c.expected.calendar) + int(c.expected.reminders) + int(c.expected.all));

        manager.refreshAuthorization();
        EXPECT_EQ(announcements, int(c.expected.calendar) + int(c.expected.reminders) + int(c.expected.all))
            << "a refresh that finds nothing new announces nothing";
        EXPECT_TRUE(h.asked.empty()) << "a refresh never asks";
    }

    Harness h;
    CalendarManager& manager = h.make();
    manager.refreshAuthorization();
    h.store->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::denied);
    manager.refreshAuthorization();
    EXPECT_EQ(flags(manager), (Flags{true, false, false})) << "withdrawn access is seen at the next refresh";
    EXPECT_TRUE(manager.remindersEverGranted()) << "once granted stays granted";

    // The remembered grant is read from the defaults at construction, with no refresh needed. A
    // stored value that is no boolean counts as never granted.
    for (const auto& [stored, expected] : std::vector<std::pair<QVariant, bool>>{{QVariant(true), true}, {QVariant("banana"), false}}) {
        Harness again;
        again.defaults.set(CalendarManager::kRemindersAccessEverGrantedKey, stored);
        EXPECT_EQ(again.make().remindersEverGranted(), expected);
    }
}

TEST(CalendarManagerAccess, RequestsAskOnlyForWhatIsUndecided)
{
    {
        Harness h(AuthorizationStatus::fullAccess, AuthorizationStatus::denied);
        h.make().requestAccessIfNeeded();
        EXPECT_TRUE(h.asked.empty()) << "both are decided: only a refresh";
        EXPECT_EQ(flags(*h.manager), (Flags{true, false, false}));
    }
    {
        Harness h(AuthorizationStatus::writeOnly, AuthorizationStatus::fullAccess);
        bool done = false;
        // The application is active and the prompt answers at once, so the completion has already
        // run when the call returns.
        h.make().requestLaunchAccess([&done] { done = true; });
        EXPECT_TRUE(done);
        EXPECT_EQ(h.asked, std::vector<EntityType>{EntityType::event}) << "write-only access is asked again";
        EXPECT_EQ(flags(*h.manager), (Flags{true, true, true}));
    }
    {
        Harness h(AuthorizationStatus::fullAccess, AuthorizationStatus::denied);
        // The prompt now refuses, so the status stays denied after being asked again.
        h.answer = EventStoreAccessAnswer{AuthorizationStatus::denied, std::nullopt};
        LogCapture log;
        h.make().requestAccess();
        EXPECT_EQ(h.asked, std::vector<EntityType>{EntityType::reminder}) << "an explicit request asks a refusal again";
        EXPECT_EQ(flags(*h.manager), (Flags{true, false, false}));
        // The status here is that of events, since reminders are denied; 3 is the raw value logged
        // for full access.
        EXPECT_TRUE(log.contains("access complete - eventsGranted=true, remindersGranted=false, status=3"));
    }
    {
        Harness h(AuthorizationStatus::notDetermined, AuthorizationStatus::notDetermined);
        LogCapture log;
        CalendarManager& manager = h.make();
        // The two single requests are kept apart: the first leaves events undecided, and the
        // combined flag turns true only after the second.
        manager.requestRemindersAccess();
        EXPECT_EQ(h.asked, std::vector<EntityType>{EntityType::reminder});
        EXPECT_EQ(flags(manager), (Flags{false, true, false}));
        EXPECT_TRUE(manager.remindersEverGranted());
        EXPECT_TRUE(log.contains("reminders access complete - remindersGranted=true, status=3"));

        manager.requestCalendarAccess();
        EXPECT_EQ(h.asked, (std::vector<EntityType>{EntityType::reminder, EntityType::event}));
        EXPECT_EQ(flags(manager), (Flags{true, true, true}));
        EXPECT_TRUE(log.contains("calendar access complete - eventsGranted=true, status=3"));
    }
    {
        Harness h(AuthorizationStatus::fullAccess, AuthorizationStatus::notDetermined);
        // An answer can carry an error text along with a status. The text goes to the log, and the
        // flags still come from the store.
        h.answer = EventStoreAccessAnswer{AuthorizationStatus::notDetermined, QStringLiteral("no portal")};
        LogCapture log;
        h.make().requestAccessIfNeeded();
        EXPECT_TRUE(log.contains("requestFullAccessToReminders threw: no portal"));
        EXPECT_EQ(flags(*h.manager), (Flags{true, false, false})) << "a failed request publishes what the store reports";
    }
}

TEST(CalendarManagerAccess, RequestsWaitForTheActiveApplicationAtMostTwoSeconds)
{
    Harness h(AuthorizationStatus::notDetermined, AuthorizationStatus::notDetermined);
    h.active = false;
    bool done = false;
    h.make().requestAccess([&done] { done = true; });
    // The wait is made of twenty naps of 0.1 s, 2.0 s in all. At 1.95 s the last nap is still
    // running; the next step brings the clock to 2.05 s, past it.
    h.clock.advance(1.95);
    EXPECT_FALSE(done);
    EXPECT_TRUE(h.asked.empty()) << "nothing is asked while waiting";
    h.clock.advance(0.1);
    EXPECT_TRUE(done) << "after twenty naps the request goes ahead anyway";
    EXPECT_EQ(flags(*h.manager), (Flags{true, true, true}));

    Harness later(AuthorizationStatus::notDetermined, AuthorizationStatus::fullAccess);
    later.active = false;
    bool laterDone = false;
    later.make().requestCalendarAccess([&laterDone] { laterDone = true; });
    // At 0.25 s the checks at 0.1 and 0.2 have found the application inactive. It becomes active
    // now, but the next check is due at 0.3: nothing has happened at 0.29, and at 0.31 the request
    // is done.
    later.clock.advance(0.25);
    later.active = true;
    later.clock.advance(0.04);
    EXPECT_FALSE(laterDone);
    later.clock.advance(0.02);
    EXPECT_TRUE(laterDone) << "the next check after the application became active";
}

TEST(CalendarManagerAccess, ConstructionOutsideATestHostRefreshesAndFollowsStoreChanges)
{
    {
        Harness h;
        h.make(true);
        // Gives a queued refresh its chance to run, so the unchanged flags show that none was
        // queued.
        QCoreApplication::processEvents();
        EXPECT_EQ(flags(*h.manager), (Flags{false, false, false}));
        EXPECT_TRUE(h.folders().isEmpty()) << "no own calendar without a refresh";
    }

    // The wait for the signal below takes real time, which a clock moved by hand would not follow,
    // so both store and manager get the system clock.
    Harness h(AuthorizationStatus::fullAccess, AuthorizationStatus::notDetermined, &Clock::system());
    CalendarManager& manager = h.make(false, &Clock::system());
    // The refresh is queued rather than run in the constructor, so the flags are still false until
    // events are processed.
    EXPECT_EQ(flags(manager), (Flags{false, false, false}));
    QCoreApplication::processEvents();
    EXPECT_EQ(flags(manager), (Flags{true, false, false}));

    // Access granted elsewhere shows up with the next change of the store.
    h.store->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::fullAccess);
    // Setting the status alone tells the manager nothing. Writing a list into the tree is what
    // makes the store report a change, and the manager refreshes on that.
    h.tree.folder("list");
    h.tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nEND:VTODO\r\n");
    ASSERT_TRUE(mirn::test::waitForSignal(&manager, &CalendarManager::isAuthorizedChanged));
    EXPECT_EQ(flags(manager), (Flags{true, true, true}));

    h.store->setAuthorizationStatus(EntityType::event, AuthorizationStatus::denied);
    // No file changes this time; becoming active is enough to pick up the withdrawn access.
    manager.handleApplicationDidBecomeActive();
    EXPECT_EQ(flags(manager), (Flags{false, true, false}));
}

TEST(CalendarManagerAccess, TheTreeIsReadAheadAtConstructionAndEveryChangeSinceReachesTheLaunchRead)
{
    Harness h;
    h.tree.folder("list", "Errands");
    h.tree.item("list/keep.ics", "BEGIN:VTODO\r\nUID:keep\r\nSUMMARY:Before\r\nEND:VTODO\r\n");
    h.tree.item("list/gone.ics", "BEGIN:VTODO\r\nUID:gone\r\nSUMMARY:Gone\r\nEND:VTODO\r\n");
    auto reads = std::make_shared<test::HeldStoreReads>();
    // The read ahead belongs to a launch outside a test host, hence false. Replacing the read
    // queue lets the test decide when each read runs.
    CalendarManager::Environment environment = h.environment(false);
    environment.reads = reads;
    CalendarManager manager(*h.store, h.defaults, environment);
    ASSERT_EQ(reads->reads.size(), 1u) << "the read ahead is queued while the window is made";
    test::HeldStoreReads::Read ahead = std::move(reads->reads.front());
    // Taken off the queue before its job is run by hand, so the delivery further down doesn't meet
    // it a second time.
    reads->reads.pop_front();
    ahead.job();

    // Changes after the read ahead passed the folder: an edit, a new file, a removal.
    h.tree.item("list/keep.ics", "BEGIN:VTODO\r\nUID:keep\r\nSUMMARY:After the edit\r\nEND:VTODO\r\n");
    h.tree.item("list/new.ics", "BEGIN:VTODO\r\nUID:new\r\nSUMMARY:Added\r\nEND:VTODO\r\n");
    ASSERT_TRUE(QFile::remove(h.tree.root() + "/list/gone.ics"));
    // This read must not simply repeat what the read ahead saw: it has to show the edited title,
    // include the added file and drop the removed one.
    manager.refreshAuthorization();
    manager.fetchReminders();
    reads->deliverAll();
    QStringList titles;
    for (const Reminder& reminder : manager.reminders())
        titles.push_back(reminder.title);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Added", "After the edit"}));

    // Without access to reminders nothing is read ahead.
    Harness denied(AuthorizationStatus::fullAccess, AuthorizationStatus::denied);
    auto none = std::make_shared<test::HeldStoreReads>();
    // Also outside a test host, so the denied reminders are the sole difference that can explain
    // the empty queue.
    CalendarManager::Environment deniedEnvironment = denied.environment(false);
    deniedEnvironment.reads = none;
    CalendarManager unread(*denied.store, denied.defaults, deniedEnvironment);
    EXPECT_TRUE(none->reads.empty());
}

TEST(CalendarManagerOwnCalendar, IsCreatedOnceThenFoundAndKeptInShape)
{
    {
        Harness h;
        LogCapture log;
        CalendarManager& manager = h.make();
        manager.refreshAuthorization();
        ASSERT_EQ(h.folders().size(), 1);
        // The identifier stored in the defaults is the folder's name, which is how later refreshes
        // find the calendar whatever its title has become.
        const QString id = h.folders().front();
        EXPECT_EQ(h.tree.read(id + "/displayname"), "Mirn");
        EXPECT_EQ(h.tree.read(id + "/color"), "#E9DCBE");
        EXPECT_EQ(h.tree.read(id + "/mirn-kind"), "events");
        EXPECT_EQ(h.defaults.string(CalendarManager::kCalendarIDKey), id);
        ASSERT_TRUE(manager.mirnFocusCalendar());
        EXPECT_EQ(manager.mirnFocusCalendar()->calendarIdentifier, id);
        EXPECT_TRUE(log.contains("created 'Mirn' calendar"));

        manager.refreshAuthorization();
        manager.ensureFocusCalendar();
        EXPECT_EQ(h.folders().size(), 1) << "found again by its identifier";
        EXPECT_EQ(log.messages("Calendar").size(), 2u) << "registered once, created once, nothing saved since";
    }

    // With no stored identifier the calendar has to be recognised by its legacy title; with one,
    // it is recognised even after a rename. Either way title and colour are put back, and no
    // second calendar is made.
    struct Case {
        const char* name;
        QByteArray title;
        QByteArray color;
        bool storedIdentifier;
        const char* renameLine;  // none when only the colour is restored
    };
    const std::vector<Case> cases = {
        {"legacy title", "Mirn Focus", "#E9DCBE", false, "renamed Mirn calendar from 'Mirn Focus' to 'Mirn'"},
        {"renamed by the person", "Deep work", "#E9DCBE", true, "renamed Mirn calendar from 'Deep work' to 'Mirn'"},
        {"recoloured by the person", "Mirn", "#000000", true, nullptr},
    };
    for (const Case& c : cases) {
        Harness h;
        // An unrelated event calendar, so that picking just any existing one would fail the test.
        h.tree.folder("other", "Work", "events");
        h.tree.folder("mine", c.title, "events", c.color);
        if (c.storedIdentifier)
            h.defaults.setString(CalendarManager::kCalendarIDKey, "mine");
        LogCapture log;
        CalendarManager& manager = h.make();
        manager.refreshAuthorization();
        EXPECT_EQ(h.folders(), (QStringList{"mine", "other"})) << c.name;
        EXPECT_EQ(h.tree.read("mine/displayname"), "Mirn") << c.name;
        EXPECT_EQ(h.tree.read("mine/color"), "#E9DCBE") << c.name;
        EXPECT_EQ(h.defaults.string(CalendarManager::kCalendarIDKey), "mine") << c.name;
        EXPECT_EQ(manager.mirnFocusCalendar()->title, "Mirn") << c.name;
        // The recolouring case must restore the colour without logging a rename, so the lines are
        // searched for one instead of only matching the expected text.
        const auto lines = log.messages("Calendar");
        const bool renamed = std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("renamed"); });
        EXPECT_EQ(renamed, c.renameLine != nullptr) << c.name;
        if (c.renameLine) {
            EXPECT_TRUE(log.contains(c.renameLine)) << c.name;
        }
    }
}

TEST(CalendarManagerChanges, OnlyTheStoresOutsideChangesArePosted)
{
    Harness h;
    LogCapture log;
    CalendarManager& manager = h.make();
    manager.registerStoreChangeObserver();
    // A second registration must be a no-op: one log line here, and one post rather than two for
    // the outside change below.
    manager.registerStoreChangeObserver();
    EXPECT_EQ(log.messages("Calendar"), std::vector<QString>{"ek-observer: registered"});

    // The signals are raised directly, without touching any file, so this tests the manager's
    // choice between them and not the store's watch.
    Q_EMIT h.store->changed();
    EXPECT_EQ(h.posts, 0) << "the program's own writes coming back";
    Q_EMIT h.store->changedOutside();
    EXPECT_EQ(h.posts, 1);
}

TEST(CalendarManagerChanges, AnotherProgramsWriteIsPostedHoweverSoonItFollowsAnOwnWrite)
{
    Harness h(AuthorizationStatus::fullAccess, AuthorizationStatus::fullAccess, &Clock::system());
    CalendarManager& manager = h.make(true, &Clock::system());
    // Needed before mirnFocusCalendar is used below: the refresh creates the own calendar in the
    // empty tree.
    manager.refreshAuthorization();
    h.tree.folder("work");

    h.tree.item("work/meeting.ics", event("m", "Meeting", "20250310T100000", "20250310T110000"));
    ASSERT_TRUE(mirn::test::waitForSignal(h.manager.get(), &CalendarManager::calendarDidChange));
    int outside = h.posts;
    // Just a lower bound is checked, and the count reached becomes the baseline for the
    // comparisons that follow.
    EXPECT_GE(outside, 1);

    // The program's own write comes back through the same watch and is not posted.
    CalendarEvent own;
    own.calendar = manager.mirnFocusCalendar();
    own.title = "Write";
    own.startDate = berlin(2025, 3, 10, 14);
    own.endDate = berlin(2025, 3, 10, 15);
    h.store->saveEvent(own);
    // Waiting for the store's own signal proves that the write has come back through the watch;
    // without it, an unchanged post count would show nothing.
    ASSERT_TRUE(mirn::test::waitForSignal(h.store.get(), &EventStore::changed));
    EXPECT_EQ(h.posts, outside);

    // Written again, and at once another program rewrites that same file in place, or another file.
    struct Case {
        const char* name;
        bool sameFile;
    };
    for (const Case& c : {Case{"the file just written, rewritten in place", true}, Case{"another file", false}}) {
        // Read again each round, because the first round ends with another program's text in this
        // very file.
        own = *h.store->event(own.eventIdentifier);
        // Moves the end by 900 seconds, a quarter of an hour, so that the save has a real change
        // to write.
        own.endDate = own.endDate + 900.0;
        h.store->saveEvent(own);
        const QString ownFolder = own.calendar->calendarIdentifier;
        // The own folder holds a single event, so its first file is the one just saved.
        const QString path = c.sameFile ? ownFolder + "/" + h.tree.files(ownFolder).value(0) : QStringLiteral("work/late.ics");
        const QByteArray uid = c.sameFile ? own.eventIdentifier.toUtf8() : QByteArray("late");
        ASSERT_TRUE(!c.sameFile || QFile::exists(h.tree.root() + "/" + path)) << c.name;
        // In place: the same file, truncated and written.
        h.tree.item(path, event(uid.constData(), "Changed elsewhere", "20250310T140000", "20250310T160000"));
        ASSERT_TRUE(mirn::test::waitForSignal(h.manager.get(), &CalendarManager::calendarDidChange)) << c.name;
        // Exactly one more post: the save must add none, and the other program's write directly
        // after it must not be swallowed along with it.
        EXPECT_EQ(h.posts, outside + 1) << c.name;
        outside = h.posts;
    }
}

TEST(CalendarManagerEvents, FetchReadsTheSelectionButNeverTheOwnCalendar)
{
    Harness h;
    for (const char* name : {"home", "lower", "mirnnamed", "own", "work"})
        h.tree.folder(name);
    h.tree.write("own/displayname", "Renamed");
    // This calendar isn't the one stored as the own, yet it is left out because of its title. The
    // one titled "mirn" stays in, so the title is compared with case.
    h.tree.write("mirnnamed/displayname", "Mirn");
    h.tree.write("lower/displayname", "mirn");
    h.tree.write("work/displayname", "Work");
    for (const char* name : {"home", "lower", "mirnnamed", "own", "work"})
        h.tree.item(QString(name) + "/e.ics", event(name, name, "20250310T100000", "20250310T110000"));
    h.defaults.setString(CalendarManager::kCalendarIDKey, "own");
    CalendarManager& manager = h.make();
    manager.refreshAuthorization();

    const DateInterval day{berlin(2025, 3, 10), berlin(2025, 3, 11)};
    // Sorted and joined, so the order in which events are returned doesn't matter.
    auto titles = [&](const std::optional<std::set<QString>>& selected) {
        QStringList found;
        for (const CalendarEvent& e : manager.fetchEvents(day, selected))
            found.push_back(e.title);
        found.sort();
        return found.join(',').toStdString();
    };
    EXPECT_EQ(titles(std::nullopt), "home,lower,work") << "no selection: every calendar but the own, by identifier or title";
    EXPECT_EQ(titles(std::set<QString>{}), "home,lower,work");
    // Asking for the own calendar alone gives nothing; it does not fall back to reading every
    // calendar, as an empty selection does.
    EXPECT_EQ(titles(std::set<QString>{"own"}), "");
    // An identifier that matches no calendar is passed over, and naming a calendar with the own
    // title doesn't bring it back in.
    EXPECT_EQ(titles(std::set<QString>{"mirnnamed", "gone", "home"}), "home");
    h.selection = {"work", "own"};
    EXPECT_EQ(titles(std::nullopt), "work") << "the person's selection when none is given";

    h.store->setAuthorizationStatus(EntityType::event, AuthorizationStatus::denied);
    manager.refreshAuthorization();
    LogCapture log;
    EXPECT_EQ(titles(std::nullopt), "");
    // Blocked reads return an empty list and leave a log line; 2 is the raw status logged for
    // denied access.
    EXPECT_TRUE(log.contains("fetchEvents blocked: calendar not authorized, rawStatus=2"));
}

TEST(CalendarManagerHousekeeping, CleanupAndDedupeTouchOnlyTheOwnCalendar)
{
    Harness h(AuthorizationStatus::fullAccess, AuthorizationStatus::denied);
    h.tree.folder("own", "Mirn", "events", "#E9DCBE");
    h.tree.folder("work", "Work", "events");
    h.defaults.setString(CalendarManager::kCalendarIDKey, "own");
    h.tree.item("own/yesterday.ics", ownEvent("yesterday", "Focus", "20250309T100000", "20250309T110000"));
    h.tree.item("own/february.ics", ownEvent("february", "Focus", "20250201T100000", "20250201T110000"));
    // Goes although it ended on the 10th, while today's event, over since 10:00, stays: the day of
    // the start separates the two.
    h.tree.item("own/overnight.ics", ownEvent("overnight", "Focus", "20250309T230000", "20250310T010000"));
    // Also past, but 99 days back and beyond the cleanup's reach. The February event, 37 days
    // back, is within it.
    h.tree.item("own/december.ics", ownEvent("december", "Focus", "20241201T100000", "20241201T110000"));
    h.tree.item("own/today.ics", ownEvent("today", "Focus", "20250310T090000", "20250310T100000"));
    // Written in the order c, a, b, so the survivor can't be explained by which file came first.
    for (const char* uid : {"c", "a", "b"})
        h.tree.item(QString("own/dup-%1.ics").arg(uid), ownEvent(uid, "Focus", "20250311T090000", "20250311T100000"));
    h.tree.item("own/other.ics", ownEvent("other", "Other", "20250311T090000", "20250311T100000"));
    // The person's own entries in the calendar, past and duplicated: never removed.
    h.tree.item("own/hand-past.ics", event("hand-past", "Dentist", "20250309T100000", "20250309T110000"));
    // Same title and times as the three copies above, but without the program's note, so neither
    // counts as a duplicate.
    for (const char* uid : {"hand-1", "hand-2"})
        h.tree.item(QString("own/%1.ics").arg(uid), event(uid, "Focus", "20250311T090000", "20250311T100000"));
    h.tree.item("work/past.ics", event("past", "Work", "20250309T100000", "20250309T110000"));
    LogCapture log;
    CalendarManager& manager = h.make();
    manager.refreshAuthorization();

    manager.cleanup();
    EXPECT_EQ(h.tree.files("own").size(), 12) << "the cleanup needs access to reminders too";

    h.store->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::fullAccess);
    manager.refreshAuthorization();
    manager.cleanup();
    EXPECT_EQ(h.tree.files("own").join(',').toStdString(), "december.ics,dup-a.ics,dup-b.ics,dup-c.ics,hand-1.ics,hand-2.ics,hand-past.ics,other.ics,today.ics");
    EXPECT_EQ(h.tree.files("work"), QStringList{"past.ics"});
    // The three are yesterday, february and overnight, which takes the folder from twelve files to
    // nine.
    EXPECT_TRUE(log.contains("cleaned up 3 past Mirn Focus events"));

    h.clock.advance(60);
    manager.dedupe(60);
    EXPECT_EQ(h.tree.files("own").join(',').toStdString(), "december.ics,dup-a.ics,hand-1.ics,hand-2.ics,hand-past.ics,other.ics,today.ics")
        << "the copy with the smallest identifier stays; another title is no copy";
    EXPECT_TRUE(log.contains("removed 2 duplicate upcoming Mirn Focus events"));
}

TEST(CalendarManagerHousekeeping, TheLaunchSweepsNeverWaitHereForAnotherThreadsReadOfTheFiles)
{
    Harness h;
    h.tree.folder("own", "Mirn", "events", "#E9DCBE");
    h.defaults.setString(CalendarManager::kCalendarIDKey, "own");
    h.tree.item("own/yesterday.ics", ownEvent("yesterday", "Focus", "20250309T100000", "20250309T110000"));
    for (const char* uid : {"b", "a"})
        h.tree.item(QString("own/dup-%1.ics").arg(uid), ownEvent(uid, "Focus", "20250311T090000", "20250311T100000"));
    auto reads = std::make_shared<test::HeldStoreReads>();
    CalendarManager::Environment environment = h.environment();
    // Reads queued by the manager wait here until delivered, which lets the test look at the state
    // between asking and reading.
    environment.reads = reads;
    CalendarManager manager(*h.store, h.defaults, environment);
    manager.refreshAuthorization();
    reads->deliverAll();
    // The folders as the launch found them (its read ahead scanned the tree).
    ASSERT_EQ(h.store->calendars(EntityType::event).size(), 1u);

    // Another thread reads the files (the reminders' read, the watch's comparison) for up to 30 s.
    std::promise<void> holding;
    std::promise<void> letGo;
    std::atomic<bool> released{false};
    // The thread takes the lock on the store's files and keeps it until told. The 30 s limit turns
    // a cleanup that blocks on the lock into a failed check below instead of a deadlock.
    std::thread reader([files = h.store->sharedFiles(), &holding, &released, told = letGo.get_future()] {
        const std::unique_lock lock = files->hold();
        holding.set_value();
        told.wait_for(std::chrono::seconds(30));
        released = true;
    });
    // The cleanup must not start before the lock is really held, or it could pass without having
    // met any contention.
    holding.get_future().wait();
    QStringList steps;
    manager.cleanup([&] {
        steps.push_back("cleaned");
        // Started from the cleanup's completion, so the duplicate removal follows it, as the
        // recorded steps confirm.
        manager.dedupe(60, [&] { steps.push_back("deduped"); });
    });
    // An ASSERT here would return with the reader thread still joinable, and destroying such a
    // thread ends the program.
    EXPECT_FALSE(released) << "the cleanup waited on this thread for the other thread's read";
    EXPECT_TRUE(steps.isEmpty()) << "nothing is removed before the own calendar has been read";
    // The lock is given up before the held reads are delivered, since they need the same files.
    letGo.set_value();
    reader.join();

    // The second read is queued while the first is being delivered, so this one call has to pick
    // it up too.
    EXPECT_EQ(reads->deliverAll(), 2) << "the cleanup's read, then the duplicate removal's";
    EXPECT_EQ(steps, (QStringList{"cleaned", "deduped"}));
    EXPECT_EQ(h.tree.files("own"), QStringList{"dup-a.ics"});

    // Without access both end at once, in order, reading nothing.
    h.store->setAuthorizationStatus(EntityType::event, AuthorizationStatus::denied);
    manager.refreshAuthorization();
    steps.clear();
    // With access denied, both completions run before the call returns, so callers can chain on
    // them whether or not anything was cleaned.
    manager.cleanup([&] {
        steps.push_back("cleaned");
        manager.dedupe(60, [&] { steps.push_back("deduped"); });
    });
    EXPECT_EQ(steps, (QStringList{"cleaned", "deduped"}));
    EXPECT_TRUE(reads->reads.empty());
}
