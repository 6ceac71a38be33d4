/*
 * Seals planned days into calendar files in a temporary folder and checks what lands on disk,
 * reading the files back with libical rather than through the store that wrote them. The fixture
 * grants access, a test seals blocks, and then it either mirrors a day directly or advances the
 * harness clock so that the queued mirror and its retries run. Byte snapshots of the folder show
 * whether a second pass rewrote anything. The matching of existing events to blocks is also tested
 * by itself, as a table without a store. Access must be granted before the calendar's folder is
 * asked for.
 */
#include "state/ArchHarness.h"

#include "calendar/FocusEvents.h"
#include "platform/Logger.h"

#include "support/FullDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <libical/ical.h>

#include <map>
#include <set>

namespace mirn::test {
namespace {

using platform::Date;

// One shadow event read back from its file with libical, the way another calendar program reads it.
struct ShadowEvent {
    QString title;
    Date start;
    Date end;
    QString notes;
    QString url;
    // Orders by start and then by title, so that a sorted list can be compared by index with a
    // list of expected events. Events that share both count as equal here and may come out in
    // either order.
    bool operator<(const ShadowEvent& o) const { return std::tie(start, title) < std::tie(o.start, o.title); }
};

// Parses each calendar file of the folder into plain values, sorted by start. Problems are
// reported with EXPECT, since the fatal ASSERT forms cannot be used in a function that returns a
// value. A folder that does not exist gives an empty list, just like one without event files.
std::vector<ShadowEvent> readShadowEvents(const QString& folder)
{
    std::vector<ShadowEvent> events;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // The byte array ends in a zero byte, which the parser needs because it takes a C string
        // without a length.
        const QByteArray text = file.readAll();
        icalcomponent* root = icalparser_parse_string(text.constData());
        EXPECT_NE(root, nullptr) << name.toStdString();
        // EXPECT_NE only records the failure and goes on, so this check keeps the null root away
        // from the calls below. The other files are still read.
        if (!root)
            continue;
        EXPECT_EQ(icalcomponent_isa(root), ICAL_VCALENDAR_COMPONENT);
        // One file may hold several events. Each becomes an entry of its own, so the length of the
        // result counts events and not files.
        for (icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
            ShadowEvent read;
            read.title = QString::fromUtf8(icalcomponent_get_summary(event));
            // The conversion yields whole seconds. An expected date with a fraction of a second
            // would therefore never compare equal to what is read here.
            read.start = Date::fromTimeIntervalSince1970(static_cast<double>(icaltime_as_timet_with_zone(
                icalcomponent_get_dtstart(event), icaltimezone_get_utc_timezone())));
            read.end = Date::fromTimeIntervalSince1970(static_cast<double>(
                icaltime_as_timet_with_zone(icalcomponent_get_dtend(event), icaltimezone_get_utc_timezone())));
            // Notes and link are optional in an event. Where one is absent its field keeps the
            // default string, which is how the hand-made entry below reads back.
            if (const char* notes = icalcomponent_get_description(event))
                read.notes = QString::fromUtf8(notes);
            if (icalproperty* url = icalcomponent_get_first_property(event, ICAL_URL_PROPERTY))
                read.url = QString::fromUtf8(icalproperty_get_url(url));
            events.push_back(read);
        }
        // Freeing the root also frees the events inside it. The strings were copied into the
        // result before this point, so none of them refers to the freed tree.
        icalcomponent_free(root);
    }
    // The files were visited in name order, which says nothing about time, so the order the tests
    // rely on is made here.
    std::sort(events.begin(), events.end());
    return events;
}

// Takes a snapshot of the folder as file name to raw content. Comparing two snapshots shows an
// added, removed or altered file at once, down to a single byte. A rewrite that produces identical
// bytes does not show, which is why the tests move the clock between two passes.
std::map<QString, QByteArray> folderBytes(const QString& folder)
{
    std::map<QString, QByteArray> bytes;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
        QFile file(folder + QLatin1Char('/') + name);
        file.open(QIODevice::ReadOnly);
        bytes[name] = file.readAll();
    }
    return bytes;
}

// An entry such as another calendar program would leave: half an hour from 09:30, with neither
// notes nor a task link. It falls on the day the tests seal and overlaps the 09:00 block, so a
// mirror that picked events by time alone would touch it.
QByteArray handMadeEvent()
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Client//EN\r\nBEGIN:VEVENT\r\nUID:hand-made\r\nSUMMARY:Dentist\r\n"
           "DTSTART;TZID=Europe/Berlin:20260310T093000\r\nDTEND;TZID=Europe/Berlin:20260310T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Starts each test at 07:00 on 10 March 2026, before the blocks the tests plan, with three tasks
// that the blocks refer to by id. The constructor sets the store's permission but does not make
// the calendar manager look at it; each test does that through grantAccess.
class SealMirror : public ::testing::Test {
protected:
    SealMirror() : h(berlin(2026, 3, 10, 7))
    {
        // The permission has to stand before refreshAuthorization runs, because that call is what
        // brings the manager its calendar.
        h.store->setAuthorizationStatus(platform::EntityType::event, platform::AuthorizationStatus::fullAccess);
        h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::fullAccess);
        // The order matters to the renaming test: A is first here and is no longer first in the
        // list that test sets later.
        h.arch->setUnifiedTasks({ArchHarness::task("A", 3600), ArchHarness::task("B", 1800), ArchHarness::task("C", 3600)});
    }

    // Dereferences the manager's own calendar, so it may be called only after grantAccess. The
    // folder name is the calendar's identifier, which lets a test follow a calendar that was
    // chosen through the settings.
    QString ownFolder() const
    {
        return h.folder.path() + QStringLiteral("/calendars/") + h.calendarManager->mirnFocusCalendar()->calendarIdentifier;
    }

    // Access seen: the manager finds or creates the own calendar, as at launch.
    void grantAccess() { h.calendarManager->refreshAuthorization(); }

    // Returns a copy of the list, but the entries are references to the same blocks the plan
    // holds. A change made through one of them reaches the plan. The lookup throws when the day
    // has not been sealed.
    std::vector<ScheduledBlockRef> sealedToday() const { return h.arch->sealedSchedules.at(berlin(2026, 3, 10)); }

    ArchHarness h;
};

// Follows one day through three passes: a first seal that creates events, a second that must
// change no file, and a third after one block moved. The hand-made file is added between the first
// and the second, so both later passes have it in the folder.
TEST_F(SealMirror, SealedBlocksBecomeOneReadableEventEachAndReSealingChangesOnlyWhatChanged)
{
    grantAccess();
    const Date today = berlin(2026, 3, 10);
    // A break of 15 minutes from 10:00. It stays in the sealed day at index 1, which is why B is
    // found at index 2 further down.
    auto breakBlock = ArchHarness::block(ScheduledBlock::kBreakTaskID, berlin(2026, 3, 10, 10), 900);
    breakBlock->isBreak = true;
    h.arch->sealDay({ArchHarness::block("A", berlin(2026, 3, 10, 9), 3600), breakBlock,
                     ArchHarness::block("B", berlin(2026, 3, 10, 11), 1800), ArchHarness::block("A", berlin(2026, 3, 10, 14), 1800)},
                    today, std::nullopt, true);
    // The plan shown meanwhile is stale: the sealed day is what is mirrored.
    h.arch->setGhostBlocks({});
    // Capturing starts right before the seal, so the message looked for below comes from this pass
    // and not from the setup.
    platform::LogCapture log;
    h.arch->seal(today);

    const QString url = focus_link::url(QStringLiteral("A")).toString();
    ASSERT_EQ(url, "mirn-focus://task/A");
    const std::vector<ShadowEvent> events = readShadowEvents(ownFolder());
    // Fatal on purpose: the loop below indexes an array of three expected events by the number of
    // events read.
    ASSERT_EQ(events.size(), 3u) << "one event per task block; the break has none";
    const ShadowEvent expected[] = {
        {"Task A", berlin(2026, 3, 10, 9), berlin(2026, 3, 10, 10), "Mirn Focus Block", "mirn-focus://task/A"},
        {"Task B", berlin(2026, 3, 10, 11), berlin(2026, 3, 10, 11, 30), "Mirn Focus Block", "mirn-focus://task/B"},
        {"Task A", berlin(2026, 3, 10, 14), berlin(2026, 3, 10, 14, 30), "Mirn Focus Block", "mirn-focus://task/A"},
    };
    // Both lists run by start time: 09:00, 11:00 and 14:00. Task A is in it twice with different
    // lengths, so an event that took the other A block's times would fail here.
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].title, expected[i].title);
        EXPECT_EQ(events[i].start, expected[i].start);
        EXPECT_EQ(events[i].end, expected[i].end);
        EXPECT_EQ(events[i].notes, expected[i].notes);
        EXPECT_EQ(events[i].url, expected[i].url);
    }
    // Four blocks were sealed and the message counts three, so the break is left out of the day's
    // total as well as out of the changes.
    EXPECT_TRUE(log.contains("seal complete: 3 change(s) applied, 3 block(s) for the day"));

    // Each block carries its own event, also the two blocks of one task.
    std::set<QString> ids;
    // Checks the link from block to event. Comparing the start times ties each identifier to its
    // own block, and the set afterwards shows that the two A blocks do not share one event.
    for (const ScheduledBlockRef& block : sealedToday()) {
        if (block->isBreak)
            continue;
        ASSERT_TRUE(block->shadowEventID);
        EXPECT_EQ(block->draftState(), DraftState::sealed);
        const auto event = h.store->event(*block->shadowEventID);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->startDate, block->scheduledTime());
        ids.insert(*block->shadowEventID);
    }
    EXPECT_EQ(ids.size(), 3u);

    // A hand-made entry in the calendar is the person's.
    QFile hand(ownFolder() + QStringLiteral("/hand-made.ics"));
    // The file is closed before the next seal so that its content has left Qt's write buffer and
    // can be read in full.
    ASSERT_TRUE(hand.open(QIODevice::WriteOnly));
    hand.write(handMadeEvent());
    hand.close();

    // Sealed again unchanged: nothing is written.
    const auto before = folderBytes(ownFolder());
    // A minute passes, so anything in a file that is derived from the time of writing would come
    // out different if the file were written again.
    h.clock.advance(60);
    h.arch->seal(today);
    EXPECT_EQ(folderBytes(ownFolder()), before);

    // B moves 15 minutes later: its event alone is rewritten, under the same identifier.
    const QString eventOfB = *sealedToday()[2]->shadowEventID;
    // The new start is set on copies, so the sealed blocks stay as they are until resealDays hands
    // over the whole changed day.
    std::vector<ScheduledBlockRef> moved;
    for (const ScheduledBlockRef& block : sealedToday())
        moved.push_back(block->copy());
    moved[2]->setScheduledTime(berlin(2026, 3, 10, 11, 15));
    h.arch->resealDays({today}, moved);
    h.arch->seal(today);
    const auto after = folderBytes(ownFolder());
    // The counts must agree before the names are compared, because the lookup in the earlier
    // snapshot throws for a file that did not exist then.
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (const auto& [name, bytes] : after)
        changed += before.at(name) != bytes ? 1 : 0;
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(after.at(QStringLiteral("hand-made.ics")), handMadeEvent());
    // Had the move been done as a delete and a create, the event would have a new identifier and
    // other programs would see a different entry.
    EXPECT_EQ(sealedToday()[2]->shadowEventID, eventOfB);
    EXPECT_EQ(h.store->event(eventOfB)->startDate, berlin(2026, 3, 10, 11, 15));
    EXPECT_EQ(h.store->event(eventOfB)->notes, "Mirn Focus Block") << "an update keeps the notes";
}

// The late block runs from 23:30 to 00:30, so its event overlaps both days while the block belongs
// to the 10th alone. A pass over the 11th that looks at events touching that day must not take it
// for a leftover, and a pass over the 10th must not add a second one.
TEST_F(SealMirror, ABlockAcrossMidnightKeepsItsOneEvent)
{
    grantAccess();
    const Date today = berlin(2026, 3, 10);
    const Date tomorrow = berlin(2026, 3, 11);
    h.arch->sealDay({ArchHarness::block("C", berlin(2026, 3, 10, 23, 30), 3600)}, today, std::nullopt, true);
    h.arch->sealDay({ArchHarness::block("B", berlin(2026, 3, 11, 9), 1800)}, tomorrow, std::nullopt, true);
    EXPECT_EQ(h.arch->sealedSchedules.at(today).size(), 1u);
    h.arch->seal(today);
    h.arch->seal(tomorrow);
    // Two files: the late block's event and the one of the next morning.
    const auto settled = folderBytes(ownFolder());
    ASSERT_EQ(settled.size(), 2u);

    h.clock.advance(60);
    // The days are mirrored in the reverse order this time, and both events already exist when
    // each pass starts.
    h.arch->seal(tomorrow);
    h.arch->seal(today);
    EXPECT_EQ(folderBytes(ownFolder()), settled) << "neither day deletes or re-creates the late block's event";
}

// The title of a day's event comes from the list as last read: after a read that renamed a task and
// moved it (and listed its id twice) the first entry of the new list names the event.
TEST_F(SealMirror, AnEventTakesItsTitleFromTheListReadSinceTheLastSeal)
{
    grantAccess();
    const Date today = berlin(2026, 3, 10);
    h.arch->sealDay({ArchHarness::block("A", berlin(2026, 3, 10, 9), 3600)}, today, std::nullopt, true);
    h.arch->seal(today);
    ASSERT_EQ(readShadowEvents(ownFolder()).size(), 1u);
    EXPECT_EQ(readShadowEvents(ownFolder()).front().title, "Task A");

    const auto renamed = reminder(QStringLiteral("A"));
    renamed->title = QStringLiteral("Essay");
    // The new list is B, the renamed A, and A again under its old title. A lookup that kept A's
    // former position 0 would name the event after B, and one that let the last duplicate win
    // would give "Task A". Expecting "Essay" rules out both.
    h.arch->setUnifiedTasks({ArchHarness::task("B", 1800), UnifiedTask(renamed, meta(QStringLiteral("A"), 3600)),
                             ArchHarness::task("A", 3600)});
    // The block itself has not changed since the last pass, so the differing title alone has to be
    // enough to update the event. One event afterwards shows that it was not added anew.
    h.arch->seal(today);
    const std::vector<ShadowEvent> events = readShadowEvents(ownFolder());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().title, "Essay");
}

// What the calendar file holds reads back as the same event, so the mirror writes it once: a block
// ending part-way through a second (the file holds whole seconds; work is planned to the second), or a
// title the file might change on the way. Either would otherwise be rewritten on every pass.
TEST_F(SealMirror, WhatTheFileHoldsIsWrittenOnceAndLeftAlone)
{
    grantAccess();
    const Date today = berlin(2026, 3, 10);
    struct Case {
        QString title;
        double seconds;
    };
    // The first block starts at 14:30:00 and ends at 14:57:37.895, a moment that whole seconds
    // cannot hold. The titles cover outer blanks, both kinds of line break, characters that
    // iCalendar escapes, text outside ASCII with a direction mark, a line far beyond the 75 bytes
    // at which iCalendar folds, and no text.
    const Case cases[] = {
        {QStringLiteral("Task A"), 1657.895},
        {QStringLiteral("  padded  "), 1800},
        {QStringLiteral("line one\nline two"), 1800},
        {QStringLiteral("carriage\r\nreturn"), 1800},
        {QStringLiteral("tab\there;semi,comma\\back"), 1800},
        {QStringLiteral("é ✓ 🌲 \u202Eevil"), 1800},
        {QString(2000, QLatin1Char('x')), 1800},
        {QString(), 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.left(40).toStdString() + " for " + std::to_string(c.seconds) + " s");
        UnifiedTask task = ArchHarness::task("A", 3600);
        task.reminder()->title = c.title;
        // The same task id, day and start are used in each round, so from the second round on the
        // event left by the round before has to be updated. A count other than one below would
        // mean that it was left behind or doubled.
        h.arch->setUnifiedTasks({task});
        h.arch->sealDay({ArchHarness::block("A", berlin(2026, 3, 10, 14, 30), c.seconds)}, today, std::nullopt, true);
        h.arch->seal(today);
        // Taken after the first pass of this round. The second pass finds its own output and has
        // to recognise it as equal to the block.
        const auto settled = folderBytes(ownFolder());
        ASSERT_EQ(readShadowEvents(ownFolder()).size(), 1u);
        h.clock.advance(60);
        h.arch->seal(today);
        EXPECT_EQ(folderBytes(ownFolder()), settled);
    }
}

TEST_F(SealMirror, AFailedWriteLeavesItsBlockUnsealed)
{
    // The person's own calendar folder lies outside the tree: it reads, but nothing may be written there.
    const QString outside = h.folder.path() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    // This small file gives the folder its calendar title, as a calendar folder in the tree has
    // one.
    QFile title(outside + QStringLiteral("/displayname"));
    ASSERT_TRUE(title.open(QIODevice::WriteOnly));
    title.write("Mirn");
    title.close();
    QFile existing(outside + QStringLiteral("/a.ics"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // The event already has A's title, link and hours, 09:00 to 10:00 in Berlin. Sealing A
    // therefore needs no write, while B has no event and needs one that the folder refuses.
    existing.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Mirn//EN\r\nBEGIN:VEVENT\r\nUID:a-event\r\nSUMMARY:Task A\r\n"
                   "DTSTART;TZID=Europe/Berlin:20260310T090000\r\nDTEND;TZID=Europe/Berlin:20260310T100000\r\n"
                   "URL:mirn-focus://task/A\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    existing.close();
    QDir().mkpath(h.folder.path() + QStringLiteral("/calendars"));
    ASSERT_TRUE(QFile::link(outside, h.folder.path() + QStringLiteral("/calendars/own")));
    // The stored identifier must be set before access is granted, since the manager finds or
    // creates its calendar at that point.
    h.defaults.setString(QString::fromLatin1(CalendarManager::kCalendarIDKey), QStringLiteral("own"));
    grantAccess();
    // Both conditions are checked first. With another calendar chosen, or with a writable one, the
    // seal would succeed and the rest would test nothing.
    ASSERT_EQ(h.calendarManager->mirnFocusCalendar()->calendarIdentifier, "own");
    ASSERT_FALSE(h.calendarManager->mirnFocusCalendar()->allowsContentModifications);

    const Date today = berlin(2026, 3, 10);
    h.arch->sealDay({ArchHarness::block("A", berlin(2026, 3, 10, 9), 3600), ArchHarness::block("B", berlin(2026, 3, 10, 11), 1800)},
                    today, std::nullopt, true);
    // B starts out claiming A's event and looking sealed. The pass has to undo both, or a later
    // one could take that event for B's.
    const ScheduledBlockRef b = sealedToday()[1];
    b->shadowEventID = QStringLiteral("a-event");  // left from an earlier seal
    b->setDraftState(DraftState::sealed);
    platform::LogCapture log;
    h.arch->seal(today);

    // Read after the pass: A gains the identifier of the event it matched although nothing was
    // written for it.
    const ScheduledBlockRef a = sealedToday()[0];
    EXPECT_EQ(a->draftState(), DraftState::sealed) << "its event already matched";
    ASSERT_TRUE(a->shadowEventID);
    EXPECT_EQ(h.store->event(*a->shadowEventID)->title, "Task A");
    EXPECT_NE(b->draftState(), DraftState::sealed);
    EXPECT_EQ(b->shadowEventID, std::nullopt) << "never another block's event";
    // One refused write leaves exactly one breadcrumb. The comparison is with the whole list, so a
    // second report would fail it.
    EXPECT_EQ(h.breadcrumbs, std::vector<QString>{QStringLiteral("store save failed: seal event")});
    EXPECT_TRUE(log.contains("seal complete: 1 change(s) applied, 2 block(s) for the day"));
}

// Traces the retries by the clock. The first attempt fails at once, the retry fails after 30 s,
// and the following one is due 60 s later, by which time the disk takes writes again.
TEST_F(SealMirror, WritesAFullDiskRefusesAreToldOnceAndTriedAgainUntilTheyLand)
{
    grantAccess();
    const Date tomorrow = berlin(2026, 3, 11);
    h.arch->sealDay({ArchHarness::block("A", berlin(2026, 3, 11, 9), 3600)}, tomorrow, std::nullopt, true);
    {
        // No event file fits.
        const FullDisk full(64);
        h.arch->seal(tomorrow);
        EXPECT_TRUE(readShadowEvents(ownFolder()).empty());
        EXPECT_TRUE(h.arch->showEventKitWriteFailedToast());
        EXPECT_EQ(h.arch->writeFailureToastMessage(), QString::fromLatin1(MirnArch::kFocusCalendarNotWrittenMessage));
        // The retry after 30 s fails again without a word; the next waits a minute.
        h.clock.advance(MirnArch::kFocusCalendarFirstRetry);
        EXPECT_TRUE(readShadowEvents(ownFolder()).empty());
        EXPECT_FALSE(h.arch->showEventKitWriteFailedToast());
    }
    // The wait has doubled from 30 s to 60 s. After 59 s nothing may have been written although
    // there is room by now, and the last second brings the retry.
    h.clock.advance(2 * MirnArch::kFocusCalendarFirstRetry - 1.0);
    EXPECT_TRUE(readShadowEvents(ownFolder()).empty());
    h.clock.advance(1.0);
    const std::vector<ShadowEvent> events = readShadowEvents(ownFolder());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].start, berlin(2026, 3, 11, 9));
    EXPECT_EQ(h.arch->sealedSchedules.at(tomorrow)[0]->draftState(), DraftState::sealed);
    // The same flag shows the good news as showed the failure, so the message has to be checked
    // along with it.
    EXPECT_TRUE(h.arch->showEventKitWriteFailedToast());
    EXPECT_EQ(h.arch->writeFailureToastMessage(), QString::fromLatin1(MirnArch::kFocusCalendarWrittenAgainMessage));
    EXPECT_FALSE(h.arch->focusCalendarRetryTask) << "nothing is left to try again";
}

// No test step mirrors the day here: sealing alone has to queue it. The folder is empty before the
// delay has passed and holds the event after it.
TEST_F(SealMirror, ASealedDayReachesTheCalendarThroughTheMirrorQueue)
{
    grantAccess();
    h.arch->sealDay({ArchHarness::block("A", berlin(2026, 3, 11, 9), 3600)}, berlin(2026, 3, 11), std::nullopt, true);
    EXPECT_TRUE(readShadowEvents(ownFolder()).empty()) << "mirrored after the queue's wait";
    h.clock.advance(MirnArch::kFocusCalendarSyncDelay);
    const std::vector<ShadowEvent> events = readShadowEvents(ownFolder());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].start, berlin(2026, 3, 11, 9));
    EXPECT_EQ(h.arch->sealedSchedules.at(berlin(2026, 3, 11))[0]->draftState(), DraftState::sealed);
    EXPECT_TRUE(h.arch->pendingFocusCalendarSyncDays.empty());
}

// A finished sitting leaves the plan just before the quit: the quit writes its day without waiting
// for the queue, and other programs no longer read it as planned.
TEST_F(SealMirror, AFinishedBlockLeavesTheCalendarAtTheQuitThatFollowsIt)
{
    grantAccess();
    ApplicationLifecycleEvents application;
    // Connects the lifecycle signals. Without this the termination signal sent below would reach
    // nobody.
    h.arch->startSubscriptions(&application, true);
    const Date tomorrow = berlin(2026, 3, 11);
    h.arch->sealDay({ArchHarness::block("A", berlin(2026, 3, 11, 9), 3600), ArchHarness::block("B", berlin(2026, 3, 11, 11), 1800)},
                    tomorrow, std::nullopt, true);
    // Lets the queue write both events first, so the folder holds something that the quit has to
    // take away.
    h.clock.advance(MirnArch::kFocusCalendarSyncDelay);
    ASSERT_EQ(readShadowEvents(ownFolder()).size(), 2u);

    // The clock is not moved between this removal and the signal, so the queue has no chance to
    // run. The missing event can then be due only to the quit.
    h.arch->removeFinishedBlock(*h.arch->sealedSchedules.at(tomorrow)[0]);
    Q_EMIT application.willTerminate();
    const std::vector<ShadowEvent> events = readShadowEvents(ownFolder());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].start, berlin(2026, 3, 11, 11));
    EXPECT_TRUE(h.arch->pendingFocusCalendarSyncDays.empty());
}

// Nine new events exceed what one turn may write. With at most four a turn they need three turns
// or more, for instance 4, 4 and 1, and the day still has to end up complete.
TEST_F(SealMirror, ABusyDayIsMirroredAFewWritesATurnAndEndsAsWhole)
{
    grantAccess();
    std::vector<ScheduledBlockRef> blocks;
    std::vector<Date> starts;
    for (int i = 0; i < 9; ++i) {
        const QString task = QString(QChar(u'A' + i % 3));
        // The blocks start every half hour from 08:00 to 12:00 and last 25 minutes, so none
        // overlap. The tasks repeat as A, B, C, which gives each task three events to keep apart.
        starts.push_back(berlin(2026, 3, 11, 8) + i * 1800.0);
        blocks.push_back(ArchHarness::block(task, starts.back(), 1500));
    }
    // Each turn of the mirror is one call of its hook: what the calendar holds after each.
    std::vector<std::size_t> heldAfterTurn;
    // Puts a counting step around the real seal. The completion callback is passed on, since the
    // queue waits for it before it goes on with the day.
    h.arch->focusCalendarMirror = [this, &heldAfterTurn](Date day, std::function<void()> done) {
        h.arch->seal(day, std::move(done));
        heldAfterTurn.push_back(readShadowEvents(ownFolder()).size());
    };
    h.arch->sealDay(blocks, berlin(2026, 3, 11), std::nullopt, true);
    h.clock.advance(MirnArch::kFocusCalendarSyncDelay);

    ASSERT_GE(heldAfterTurn.size(), 3u) << "nine writes never share one turn";
    std::size_t before = 0;
    // Compares each count with the one before it. A turn without a write would give a difference
    // of zero, and an oversized one a difference above four.
    for (const std::size_t held : heldAfterTurn) {
        EXPECT_GT(held, before) << "every turn writes";
        EXPECT_LE(held - before, 4u) << "at most four writes a turn";
        before = held;
    }
    const std::vector<ShadowEvent> events = readShadowEvents(ownFolder());
    ASSERT_EQ(events.size(), 9u);
    // The starts were collected in rising order and the events are sorted by start, so equal
    // positions belong together.
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].start, starts[i]);
    for (const ScheduledBlockRef& block : h.arch->sealedSchedules.at(berlin(2026, 3, 11))) {
        EXPECT_EQ(block->draftState(), DraftState::sealed);
        EXPECT_TRUE(block->shadowEventID.has_value());
    }
    EXPECT_TRUE(h.arch->pendingFocusCalendarSyncDays.empty());
}

// ---- The diff between a day's focus events and its blocks

QString sealActionText(const MirnFocusSyncAction& action)
{
    // Gives the hour in the test's time zone and drops the minutes, so the table below can tell
    // times apart only by whole hours.
    const auto hour = [](Date date) { return QString::number(calendarIn(kZone).hour(date)); };
    if (const auto* create = std::get_if<MirnFocusSyncAction::Create>(&action.value))
        return "create " + create->snapshot.taskID + "@" + hour(create->snapshot.startDate);
    if (const auto* update = std::get_if<MirnFocusSyncAction::Update>(&action.value))
        return "update " + update->eventIdentifier + "->" + update->snapshot.taskID + "@" + hour(update->snapshot.startDate);
    // Whatever is neither a create nor an update has to be a delete; std::get throws if it is not.
    return "delete " + std::get<MirnFocusSyncAction::Delete>(action.value).eventIdentifier;
}

TEST(FocusSyncActions, MatchesByTaskExactlyFirstThenInStartOrder)
{
    // "task@hour" with an hour's length; an existing event is "id:task@hour", a title change "task@hour!".
    const auto block = [](const char* text) {
        // Reads "A@9!" as task A at 09:00 with the title "Task A (new)". Without the mark the
        // title is "Task A", and the block lasts an hour either way.
        const QString form = QString::fromLatin1(text);
        const QString task = form.section('@', 0, 0);
        QString hourText = form.section('@', 1);
        const bool retitled = hourText.endsWith('!');
        hourText.remove('!');
        const Date start = berlin(2026, 3, 10, hourText.toInt());
        return MirnFocusBlockSnapshot{task, "Task " + task + (retitled ? " (new)" : ""), start, start + 3600};
    };
    const auto event = [&](const char* text) {
        // Splits at the first colon only. For "e9:unstamped:e9@9" the identifier is "e9" and the
        // task is "unstamped:e9", which no block can match.
        const QString form = QString::fromLatin1(text);
        const MirnFocusBlockSnapshot b = block(form.section(':', 1).toLatin1().constData());
        return MirnFocusEventSnapshot{b.taskID, form.section(':', 0, 0), b.title, b.startDate, b.endDate};
    };
    struct Case {
        const char* name;
        std::vector<const char*> existing;
        std::vector<const char*> desired;
        const char* actions;
    };
    // Equal starts are settled before anything is paired. In "exact then paired" e1 stays with
    // 09:00, so e2 moves from 15:00 to 14:00. In "pairing in start order" the events at 9 and 11
    // go to the blocks at 10 and 12, although both lists are given the other way round. The
    // expected text also fixes the order of the actions.
    const Case cases[] = {
        {"unchanged", {"e1:A@9", "e2:B@11"}, {"A@9", "B@11"}, ""},
        {"moved", {"e1:A@9"}, {"A@10"}, "update e1->A@10"},
        {"retitled", {"e1:A@9"}, {"A@9!"}, "update e1->A@9"},
        {"duplicate", {"e1:A@9", "e2:A@9"}, {"A@9"}, "delete e2"},
        {"exact then paired", {"e1:A@9", "e2:A@15"}, {"A@9", "A@14"}, "update e2->A@14"},
        {"pairing in start order", {"e2:A@11", "e1:A@9"}, {"A@12", "A@10"}, "update e2->A@12,update e1->A@10"},
        {"more blocks", {"e1:A@9"}, {"A@13", "A@9", "A@11"}, "create A@13,create A@11"},
        {"more events", {"e1:A@9", "e2:A@10", "e3:A@11"}, {"A@10"}, "delete e1,delete e3"},
        {"task gone", {"e1:A@9", "e2:B@11"}, {"B@11"}, "delete e1"},
        {"unstamped", {"e9:unstamped:e9@9"}, {"A@9"}, "create A@9,delete e9"},
        {"later exact stays with the later block", {"e1:A@14"}, {"A@9", "A@14"}, "create A@9"},
        {"empty day", {"e1:A@9"}, {}, "delete e1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MirnFocusEventSnapshot> existing;
        for (const char* text : c.existing)
            existing.push_back(event(text));
        std::vector<MirnFocusBlockSnapshot> desired;
        for (const char* text : c.desired)
            desired.push_back(block(text));
        QStringList got;
        // Takes and returns plain values, so the matching can be tested without a calendar or a
        // clock.
        for (const MirnFocusSyncAction& action : MirnArch::focusSyncActions(existing, desired))
            got.append(sealActionText(action));
        EXPECT_EQ(got.join(',').toStdString(), c.actions);
    }
    // A start a second off is a change; one within the same second is what the file already holds.
    MirnFocusBlockSnapshot nudged = block("A@9");
    // The block now starts at 09:00:01 against an event at 09:00:00.
    nudged.startDate = nudged.startDate + 1;
    EXPECT_EQ(MirnArch::focusSyncActions({event("e1:A@9")}, {nudged}).size(), 1u);
    // Leaves 09:00:00.25, which falls in the same second as the event. Comparing the exact values
    // would ask for an update on each pass.
    nudged.startDate = nudged.startDate - 0.75;
    EXPECT_EQ(MirnArch::focusSyncActions({event("e1:A@9")}, {nudged}).size(), 0u);
}

// Collects links into a set, so several events of one task count once. A link that is missing
// afterwards means that no event of that task is left.
std::set<QString> urlsIn(const std::vector<ShadowEvent>& events)
{
    std::set<QString> urls;
    for (const ShadowEvent& event : events)
        urls.insert(event.url);
    return urls;
}

// Covers two ways a task can go: deleted in the app, where its events follow once the undo time is
// over, and deleted behind its back, where the next sweep has to notice. The kept task and the
// hand-made entry have to survive both.
TEST_F(SealMirror, ADeletedTaskTakesItsEventsAlongAndALaunchSweepsThoseOfTasksGoneMeanwhile)
{
    h.openStore();  // the sweep of orphaned records runs over the object store
    const platform::StoreCalendar work = h.saveTaskList(QStringLiteral("Work"));
    grantAccess();
    std::map<QString, QString> ids;
    for (const char* title : {"Gone", "Kept", "Vanished"}) {
        platform::Reminder reminder;
        reminder.calendar = work;
        reminder.title = QString::fromLatin1(title);
        h.store->saveReminder(reminder);
        // The identifier is read after saving, when the store has given the reminder one. The
        // blocks and links below are built from it.
        ids[reminder.title] = reminder.calendarItemIdentifier;
    }
    h.calendarManager->fetchReminders();
    h.arch->fetchUnifiedTasks();
    // The fetched lists arrive through the event loop, so it has to run before the tasks can be
    // counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(h.arch->unifiedTasks().size(), 3u);

    const Date today = berlin(2026, 3, 10);
    h.arch->sealDay({ArchHarness::block(ids["Gone"], berlin(2026, 3, 10, 9), 3600),
                     ArchHarness::block(ids["Kept"], berlin(2026, 3, 10, 11), 1800),
                     ArchHarness::block(ids["Vanished"], berlin(2026, 3, 10, 14), 1800)},
                    today, std::nullopt, true);
    h.arch->seal(today);
    // Yesterday's event of the same task, and an entry of the person's own.
    platform::CalendarEvent past;
    // This event is saved straight to the store with the notes and link a mirrored one carries. It
    // lies on a day no pass has sealed, so a clean-up that went through sealed blocks alone would
    // miss it.
    past.calendar = *h.calendarManager->mirnFocusCalendar();
    past.title = QStringLiteral("Gone");
    past.startDate = berlin(2026, 3, 9, 9);
    past.endDate = berlin(2026, 3, 9, 10);
    past.notes = QString::fromLatin1(focus_link::kNotes);
    past.url = focus_link::url(ids["Gone"]);
    h.store->saveEvent(past);
    QFile hand(ownFolder() + QStringLiteral("/hand-made.ics"));
    ASSERT_TRUE(hand.open(QIODevice::WriteOnly));
    hand.write(handMadeEvent());
    hand.close();
    const auto url = [&](const char* title) { return focus_link::url(ids[QString::fromLatin1(title)]).toString(); };
    // "Gone" has two events by now but appears once in the set. The entry without a link stands
    // for the hand-made file.
    ASSERT_EQ(urlsIn(readShadowEvents(ownFolder())), (std::set<QString>{QString(), url("Gone"), url("Kept"), url("Vanished")}));

    // Deleting the task on the Tasks page takes every event of it out of the folder.
    h.arch->deleteTaskWithUndo(ids["Gone"]);
    // The deletion becomes final when the undo window closes, so the events are looked at only
    // after that.
    h.clock.advance(MirnArch::kUndoDeleteWindowSeconds);
    EXPECT_EQ(urlsIn(readShadowEvents(ownFolder())), (std::set<QString>{QString(), url("Kept"), url("Vanished")}));

    // Another program deletes a task while Mirn is not running; the next launch's first sweep takes
    // its event, and leaves the live task's and the person's own.
    h.store->removeReminder(*h.store->reminder(ids["Vanished"]));
    // The fetches above may already have used up the launch's one sweep. Resetting the flag lets
    // the next fetch run it again.
    h.arch->hasSweptOrphanFocusEvents_ = false;  // a new launch
    h.calendarManager->fetchReminders();
    h.arch->fetchUnifiedTasks();
    QCoreApplication::processEvents();
    EXPECT_EQ(urlsIn(readShadowEvents(ownFolder())), (std::set<QString>{QString(), url("Kept")}));
}

}  // namespace
}  // namespace mirn::test
