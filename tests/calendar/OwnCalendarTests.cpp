/*
 * Tests the calendar the manager keeps for itself inside a folder tree: the link that ties an
 * event to a task, creating or renaming the calendar, finding it again by a stored identifier, and
 * picking one day's events out of it. Each calendar test builds an OwnCalendarHarness, which puts
 * a real EventStore and a CalendarManager over a temporary VdirTree, then changes the tree
 * directly or through the manager. Tests that count posts call settleOwnCalendarStore first, since
 * a change on disk takes real time and a step of the manual clock to come through.
 */
#include "calendar/CalendarManager.h"
#include "calendar/FocusEvents.h"
#include "platform/EventStoreTestTree.h"

#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

using namespace mirn;
using namespace mirn::platform;
using mirn::test::VdirTree;

namespace {

Date berlinAt(int day, int hour, int minute = 0)
{
    return mirn::test::dateIn("Europe/Berlin", 2025, 3, day, hour, minute);
}

// The times are Berlin wall times without a zone suffix, so 20250310T090000 is 08:00 UTC. `extra`
// must be empty or whole lines ending in CRLF, or END:VEVENT would run into its last property.
QByteArray focusItem(const char* uid, const char* start, const char* end, const QByteArray& extra)
{
    return QByteArray("BEGIN:VEVENT\r\nUID:") + uid + "\r\nSUMMARY:Focus\r\nDTSTART;TZID=Europe/Berlin:" + start
        + "\r\nDTEND;TZID=Europe/Berlin:" + end + "\r\n" + extra + "END:VEVENT\r\n";
}

// Members are destroyed in reverse order, so the manager goes before the store, defaults and clock
// it was given. Keep it declared last of these.
struct OwnCalendarHarness {
    VdirTree tree;
    ManualClock clock{berlinAt(10, 12)};
    DefaultsStore defaults{QStringLiteral("own-calendar-tests")};
    std::unique_ptr<EventStore> store;
    std::unique_ptr<CalendarManager> manager;
    int posts = 0;

    OwnCalendarHarness()
    {
        QDir().mkpath(tree.root());
        store = tree.store(&clock);
        // Full access is set before the manager is built, as no test here calls
        // refreshAuthorization.
        store->setAuthorizationStatus(EntityType::event, AuthorizationStatus::fullAccess);
        store->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::fullAccess);
        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.testHost = true;
        environment.calendar = [] { return mirn::test::calendarIn("Europe/Berlin"); };
        environment.selectedCalendarIDs = [] { return QStringList(); };
        manager = std::make_unique<CalendarManager>(*store, defaults, environment);
        // The lambda holds `this`, so a harness must stay where it was constructed.
        QObject::connect(manager.get(), &CalendarManager::calendarDidChange, [this] { ++posts; });
    }

    std::vector<StoreCalendar> eventCalendars() const { return store->calendars(EntityType::event); }
};

}  // namespace

TEST(FocusLink, IdentifiersSurviveTheLinkBothWays)
{
    struct Case {
        const char* id;
        const char* text;  // the link as written, when it is worth pinning
    };
    // Ids with a space, URL delimiters or accented letters have no pinned text: they have to come
    // back unchanged, but how they are escaped stays open.
    const Case cases[] = {
        {"ABC-123-def", "mirn-focus://task/ABC-123-def"},
        {"", "mirn-focus://task/"},
        {"a b", nullptr},
        {"100%/done?#x", nullptr},
        {"tâche à faire", nullptr},
    };
    for (const Case& c : cases) {
        const QString id = QString::fromUtf8(c.id);
        const QUrl link = focus_link::url(id);
        SCOPED_TRACE(c.id);
        if (c.text) {
            EXPECT_EQ(link.toString(), QString::fromLatin1(c.text));
        }
        // The link goes through the file as text, as another program would see it.
        EXPECT_EQ(focus_link::taskID(QUrl(link.toString())), id);
    }
    EXPECT_EQ(focus_link::taskID(QUrl("mirn-focus://other/abc")), std::nullopt);
    EXPECT_EQ(focus_link::taskID(QUrl("https://task/abc")), std::nullopt);
    EXPECT_EQ(focus_link::taskID(QUrl()), std::nullopt);
    EXPECT_EQ(MirnFocusEventSnapshot::taskIDFrom(std::nullopt), std::nullopt);
}

// Lets the folder watch report the writes, then the store's changes settle.
void settleOwnCalendarStore(OwnCalendarHarness& h)
{
    // The watch works in wall time, so the loop runs for the full 100 ms; the store runs on the
    // manual clock, which stands still until it is advanced.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    h.clock.advance(1.0);
}

TEST(OwnCalendar, SavesThatCreateOrRestoreTheCalendarAreOwnWrites)
{
    OwnCalendarHarness h;
    h.tree.folder("old", "Mirn Focus", "events", "#E9DCBE");
    h.manager->registerStoreChangeObserver();
    settleOwnCalendarStore(h);
    // Counted after settling, so posts caused by the set-up are not charged to the rename.
    const int before = h.posts;
    LogCapture log;

    // The rename comes back through the watch as the program's own write.
    h.manager->ensureFocusCalendar();
    ASSERT_TRUE(h.manager->mirnFocusCalendar());
    EXPECT_EQ(h.manager->mirnFocusCalendar()->title, "Mirn");
    EXPECT_TRUE(log.contains("renamed Mirn calendar from 'Mirn Focus' to 'Mirn'"));
    settleOwnCalendarStore(h);
    EXPECT_EQ(h.posts, before);

    // The calendar deleted by the person is passed on; the new one the next ensure creates is not.
    QDir(h.tree.root() + "/old").removeRecursively();
    // Settling here keeps the deletion apart from the calendar created next; reported together,
    // the one post could not be traced to either.
    settleOwnCalendarStore(h);
    EXPECT_EQ(h.posts, before + 1);
    h.manager->ensureFocusCalendar();
    // The stored identifier has to follow the replacement, or the next lookup would search for the
    // deleted folder.
    EXPECT_EQ(h.defaults.string(CalendarManager::kCalendarIDKey), h.manager->mirnFocusCalendar()->calendarIdentifier);
    settleOwnCalendarStore(h);
    EXPECT_EQ(h.posts, before + 1);
}

TEST(OwnCalendar, SealLookupKeepsTheKnownCalendarUntilItIsGone)
{
    OwnCalendarHarness h;
    LogCapture log;
    // No folder exists yet, so the list passed in is empty and the lookup has to create the
    // calendar.
    const auto created = h.manager->focusCalendarForSeal(h.eventCalendars());
    ASSERT_TRUE(created);
    EXPECT_TRUE(log.contains("created 'Mirn' calendar via sealDraft"));
    EXPECT_EQ(h.defaults.string(CalendarManager::kCalendarIDKey), created->calendarIdentifier);

    EXPECT_EQ(h.manager->focusCalendarForSeal(h.eventCalendars()), created);
    EXPECT_EQ(h.eventCalendars().size(), 1u) << "a known calendar is not created twice";

    // A calendar's identifier is its folder's name under the root, so removing that folder deletes
    // the calendar. Nothing settles before the next lookup, which must cope with a list read
    // straight after the removal.
    QDir(h.tree.root() + QLatin1Char('/') + created->calendarIdentifier).removeRecursively();
    const auto again = h.manager->focusCalendarForSeal(h.eventCalendars());
    ASSERT_TRUE(again);
    EXPECT_NE(again->calendarIdentifier, created->calendarIdentifier);
    EXPECT_EQ(h.eventCalendars().size(), 1u);
}

TEST(OwnCalendar, FocusEventsOfADayAreTheProgramsEventsStartingOnIt)
{
    OwnCalendarHarness h;
    h.tree.folder("own", "Mirn", "events", "#E9DCBE");
    h.defaults.setString(CalendarManager::kCalendarIDKey, "own");
    const QByteArray link = "URL:mirn-focus://task/T1\r\n";
    // Three of these five belong to 10 March. evening-before ends on the 10th but starts at 23:00
    // on the 9th; late starts at 23:30 and counts although it ends on the 11th; notes-only has no
    // link but is known by its description; hand-made has neither mark.
    h.tree.item("own/evening-before.ics", focusItem("evening-before", "20250309T230000", "20250310T003000", link));
    h.tree.item("own/morning.ics", focusItem("morning", "20250310T090000", "20250310T100000", link));
    h.tree.item("own/late.ics", focusItem("late", "20250310T233000", "20250311T010000", link));
    h.tree.item("own/notes-only.ics", focusItem("notes-only", "20250310T110000", "20250310T120000", "DESCRIPTION:Mirn Focus Block\r\n"));
    h.tree.item("own/hand-made.ics", focusItem("hand-made", "20250310T130000", "20250310T140000", "DESCRIPTION:lunch\r\n"));
    h.manager->ensureFocusCalendar();
    LogCapture log;

    std::vector<QString> seen;
    // The moment passed in only names the day: at 15:00, the 09:00 and 23:30 events are both
    // returned.
    for (const MirnFocusEventSnapshot& event : h.manager->focusEvents(*h.manager->mirnFocusCalendar(), berlinAt(10, 15))) {
        seen.push_back(event.taskID + QLatin1Char('@') + QString::number(mirn::test::calendarIn("Europe/Berlin").hour(event.startDate)));
        if (event.taskID.startsWith("unstamped:")) {
            EXPECT_EQ(event.taskID, "unstamped:" + event.eventIdentifier);
        }
    }
    // Sorting is by text, so "T1@23" comes before "T1@9", and "unstamped:" follows both because
    // 'u' sorts after 'T'.
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), 3u) << "the evening before belongs to its own day; the hand-made event is the person's";
    EXPECT_EQ(seen[0], "T1@23");
    EXPECT_EQ(seen[1], "T1@9");
    EXPECT_TRUE(seen[2].startsWith("unstamped:")) << seen[2].toStdString();
    // The count is 1 for hand-made alone; evening-before is left out for its day and not reported
    // as foreign.
    EXPECT_TRUE(log.contains("left 1 event(s) not made by Mirn in the Mirn calendar"));
}
