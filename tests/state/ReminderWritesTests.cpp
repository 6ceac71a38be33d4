/*
 * Checks how changes to reminders reach calendar files on disk, and what is undone or reported
 * when the store refuses them. The fixture makes two lists, puts a hand-written task file into one
 * of them and loads it through the calendar manager. Tests take a copy of that reminder, change it
 * and pass it to the state object. They then compare the copy, the file's bytes, the failure toast
 * and the log. Later tests follow the effects on the plan: unscheduling, completed tasks, list
 * states and time locks, where log lines show which replans ran.
 */
#include "ArchHarness.h"

#include "platform/Logger.h"
#include "reading/TaskParseResult.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// A state object over a real reminders store in a temporary folder, with a "Work" and a "Home" list
// and a task that another program wrote into "Work".
class ReminderWriteTest : public ::testing::Test {
protected:
    // The order matters: the lists are saved first so that their folders can take the file, the
    // file is there before the fetch, and the change counter is connected last so that set-up does
    // not add to it.
    void SetUp() override
    {
        for (platform::StoreCalendar* list : {&work, &home}) {
            list->title = list == &work ? QStringLiteral("Work") : QStringLiteral("Home");
            list->allowsEvents = false;
            list->allowsReminders = true;
            h.store->saveCalendar(*list);
        }
        // Includes a property with a language parameter and one that no standard defines, to show
        // later that saving keeps both. The literal is split after \x9F because the following "e"
        // would otherwise be read as another hex digit.
        write(QStringLiteral("neighbour.ics"), "BEGIN:VTODO\r\nUID:neighbour-1\r\nSUMMARY;LANGUAGE=de:Stra\xC3\x9F" "e kehren\r\n"
                                               "DESCRIPTION:Bring the broom\r\nCATEGORIES:home,errands\r\n"
                                               "X-NEIGHBOUR-FLAG;X-PARAM=1:keep me\r\n"
                                               "DUE;TZID=Europe/Berlin:20250311T090000\r\nEND:VTODO\r\n");
        h.calendarManager->refreshAuthorization();
        h.calendarManager->fetchReminders();
        QObject::connect(&arch, &MirnArch::objectWillChange, &arch, [this] { ++changes; });
    }

    QString listPath(const platform::StoreCalendar& list) const
    {
        return h.store->rootPath() + QLatin1Char('/') + list.calendarIdentifier;
    }

    // Overwrites a file of that name completely, which lets a test play another program changing
    // the task later on.
    void write(const QString& name, const QByteArray& body) const
    {
        QFile file(listPath(work) + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Neighbour//EN\r\n" + body + "END:VCALENDAR\r\n");
    }

    // A file that cannot be opened reads as empty, so a content check on it fails instead of
    // crashing.
    QByteArray read(const platform::StoreCalendar& list, const QString& name) const
    {
        QFile file(listPath(list) + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every file of a list folder, hidden ones included.
    QStringList filesOf(const platform::StoreCalendar& list) const
    {
        return QDir(listPath(list)).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Returns a copy, so a test can change it without touching the manager's own. The check is not
    // fatal because fatal checks cannot be used in a function that returns a value.
    platform::Reminder neighbour() const
    {
        const platform::Reminder* found = h.calendarManager->reminder(QStringLiteral("neighbour-1"));
        EXPECT_TRUE(found);
        return found ? *found : platform::Reminder();
    }

    ArchHarness h{berlin(2025, 3, 10, 10)};
    MirnArch& arch = *h.arch;
    platform::StoreCalendar work;
    platform::StoreCalendar home;
    // The triggers of the replan passes run since the last `clearReplans`, from their closing log lines.
    std::vector<QString> replans() const
    {
        std::vector<QString> triggers;
        // A closing line reads "replan: ", then the trigger, then an arrow. Skipping 8 characters
        // and cutting at the arrow leaves the trigger alone.
        for (const QString& line : replanLog.messages(QStringLiteral("Scheduling"))) {
            if (line.startsWith(QStringLiteral("replan: ")))
                triggers.push_back(line.mid(8).section(QStringLiteral(" → "), 0, 0));
        }
        // Drops the triggers already counted; the minimum keeps the erase within range when there
        // are fewer lines than that.
        triggers.erase(triggers.begin(), triggers.begin() + static_cast<std::ptrdiff_t>(std::min(replansSeen, triggers.size())));
        return triggers;
    }
    // `replans` already leaves out the earlier ones, so the number it returns is added to the mark
    // rather than replacing it.
    void clearReplans() { replansSeen += replans().size(); }
    std::size_t replansSeen = 0;
    platform::LogCapture replanLog;
    int changes = 0;
    platform::LogCapture log;
};

}  // namespace

// Saving changes the caller's object as well: the link leaves the URL field and is appended to the
// notes after a blank line. On disk, the foreign properties have to be kept next to the new
// priority.
TEST_F(ReminderWriteTest, ASaveKeepsWhatAnotherProgramWroteAndFoldsTheLinkIntoTheNotes)
{
    // Taken before the save and with hidden files included, so a leftover temporary file would
    // show up as a difference.
    const QStringList before = filesOf(work);
    platform::Reminder reminder = neighbour();
    reminder.url = QUrl(QStringLiteral("https://example.org/receipt"));
    reminder.priority = 1;

    ASSERT_TRUE(arch.saveReminder(reminder, false));
    EXPECT_TRUE(reminder.url.isEmpty());
    EXPECT_EQ(reminder.notes, "Bring the broom\n\nLink: https://example.org/receipt");
    EXPECT_EQ(filesOf(work), before) << "written in place, no temporary file left";

    const QByteArray text = read(work, QStringLiteral("neighbour.ics"));
    for (const char* kept : {"UID:neighbour-1", "X-NEIGHBOUR-FLAG;X-PARAM=1:keep me", "CATEGORIES:home,errands",
                             "SUMMARY;LANGUAGE=de:Stra\xC3\x9F" "e kehren", "PRIORITY:1"})
        EXPECT_TRUE(text.contains(kept)) << kept << "\n" << text.constData();
    EXPECT_TRUE(text.contains("Link: https://example.org/receipt"));

    // The reminder is then asked for from the store by its id, so the checks below concern what
    // can be read back and not the object the test still holds.
    h.store->reset();
    const std::optional<platform::Reminder> reread = h.store->reminder(QStringLiteral("neighbour-1"));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->notes, reminder.notes);
    EXPECT_EQ(reread->title, QString::fromUtf8("Stra\xC3\x9F" "e kehren"));

    // A second save finds no link and leaves the notes as they are.
    ASSERT_TRUE(arch.saveReminder(reminder, false));
    EXPECT_EQ(reminder.notes, "Bring the broom\n\nLink: https://example.org/receipt");
    EXPECT_FALSE(arch.showEventKitWriteFailedToast());
}

// Folding the link into the notes happens before the write is known to succeed, so a refusal has
// to put back both the URL and the notes. The caller's own change is left alone.
TEST_F(ReminderWriteTest, ARefusedWriteIsReportedAndLosesNothing)
{
    const QByteArray onDisk = read(work, QStringLiteral("neighbour.ics"));
    platform::Reminder reminder = neighbour();
    reminder.isCompleted = true;  // the caller's own change
    reminder.url = QUrl(QStringLiteral("https://example.org/x"));
    // Access is withdrawn only after the reminder has been read, so it is the write that fails.
    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::denied);

    EXPECT_FALSE(arch.saveReminder(reminder, false));
    EXPECT_TRUE(arch.showEventKitWriteFailedToast());
    EXPECT_EQ(arch.writeFailureToastMessage(), "Couldn't sync that change. It's still here. Try again in a moment.");
    EXPECT_TRUE(arch.writeFailureToastWraps());
    EXPECT_EQ(reminder.url, QUrl(QStringLiteral("https://example.org/x"))) << "the link is back where it was";
    EXPECT_EQ(reminder.notes, "Bring the broom");
    EXPECT_TRUE(reminder.isCompleted) << "the caller's change stays for the caller to undo";
    EXPECT_EQ(read(work, QStringLiteral("neighbour.ics")), onDisk);
    EXPECT_TRUE(log.contains(QStringLiteral("failed to save reminder: no access to reminders")));
}

// The test allows two outcomes, a merged save or a refusal. In both, the other program's title and
// property must still be in the file, and the toast must appear exactly when the save reports
// failure.
TEST_F(ReminderWriteTest, AnOutsideEditMadeAfterTheReadIsNeverOverwritten)
{
    platform::Reminder reminder = neighbour();
    // Another program changes the title after Mirn read the task...
    write(QStringLiteral("neighbour.ics"), "BEGIN:VTODO\r\nUID:neighbour-1\r\nSUMMARY:Changed elsewhere\r\n"
                                           "DESCRIPTION:Bring the broom\r\nX-NEIGHBOUR-FLAG;X-PARAM=1:keep me\r\n"
                                           "DUE;TZID=Europe/Berlin:20250311T090000\r\nEND:VTODO\r\n");
    // ...and Mirn writes its own edit from that older read.
    reminder.priority = 5;
    const bool saved = arch.saveReminder(reminder, false);

    const QByteArray text = read(work, QStringLiteral("neighbour.ics"));
    EXPECT_TRUE(text.contains("SUMMARY:Changed elsewhere")) << text.constData();
    EXPECT_TRUE(text.contains("X-NEIGHBOUR-FLAG"));
    EXPECT_EQ(arch.showEventKitWriteFailedToast(), !saved) << "a conflict the store refuses is reported to the person";
}

TEST_F(ReminderWriteTest, MovingBetweenListsAndAMoveTheStoreRefuses)
{
    platform::Reminder reminder = neighbour();
    // The target is the list the reminder is already in, so the change signal must not fire.
    arch.moveTask(reminder, work);
    EXPECT_EQ(changes, 0) << "already in that list: nothing written, nothing announced";

    arch.moveTask(reminder, home);
    EXPECT_EQ(changes, 1);
    // Only calendar files are counted, because the folder may hold other files.
    EXPECT_TRUE(filesOf(work).filter(QStringLiteral(".ics")).isEmpty());
    // Fatal, since the next line takes the first entry of this list.
    ASSERT_EQ(filesOf(home).filter(QStringLiteral(".ics")).size(), 1);
    // The move carries over the property the other program wrote; the file is not rebuilt from the
    // known fields alone.
    EXPECT_TRUE(read(home, filesOf(home).filter(QStringLiteral(".ics")).front()).contains("X-NEIGHBOUR-FLAG"));

    // A copy of a real list with an identifier that no folder has, which makes the store refuse
    // the move.
    platform::StoreCalendar vanished = work;
    vanished.calendarIdentifier = QStringLiteral("deleted-list");
    arch.moveTask(reminder, vanished);
    EXPECT_EQ(reminder.calendar->calendarIdentifier, home.calendarIdentifier) << "the list is put back on the reminder";
    EXPECT_EQ(arch.writeFailureToastMessage(), "Couldn't sync that change. It's still here. Try again in a moment.");
    EXPECT_TRUE(arch.showEventKitWriteFailedToast());
    const std::vector<QString> lines = log.messages(QStringLiteral("Tasks"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        // Only the start is compared, as the rest of the line is the error's own text.
        return line.startsWith(QStringLiteral("moveTask: failed to save reminder list move: "));
    }));
}

// Weekdays count from Sunday as 1, so every weekday becomes 2 to 6, Monday to Friday. These are
// weekly rules with days, not daily ones. Interval 1 and no end hold for all kinds.
TEST(ReminderRecurrenceRules, TypedRecurrencesBecomeRulesWithoutEnd)
{
    using platform::RecurrenceFrequency;
    struct Case {
        RecurrenceKind kind;
        RecurrenceFrequency frequency;
        std::vector<int> days;
    };
    for (const Case& c : std::vector<Case>{{RecurrenceKind::daily(), RecurrenceFrequency::daily, {}},
                                           {RecurrenceKind::weekly(), RecurrenceFrequency::weekly, {}},
                                           {RecurrenceKind::monthly(), RecurrenceFrequency::monthly, {}},
                                           {RecurrenceKind::weekday(1), RecurrenceFrequency::weekly, {1}},
                                           {RecurrenceKind::everyWeekday(), RecurrenceFrequency::weekly, {2, 3, 4, 5, 6}}}) {
        const platform::RecurrenceRule rule = MirnArch::recurrenceRule(c.kind);
        EXPECT_EQ(rule.frequency, c.frequency);
        EXPECT_EQ(rule.daysOfTheWeek, c.days);
        EXPECT_EQ(rule.interval, 1);
        EXPECT_FALSE(rule.endDate);
        EXPECT_FALSE(rule.occurrenceCount);
    }
}

// Deleting depends on the calendar an event lies in, not merely on a reminder pointing to it. The
// URL link is looked at before a marker in the notes.
TEST_F(ReminderWriteTest, UnschedulingDeletesOnlyTheProgramsOwnLinkedEvent)
{
    ASSERT_TRUE(h.calendarManager->mirnFocusCalendar());
    platform::StoreCalendar personal;
    personal.title = QStringLiteral("Personal");
    personal.allowsEvents = true;
    h.store->saveCalendar(personal);
    // Both events get the same hour, so the time cannot be what decides which one is deleted. The
    // identifier is returned because links and markers refer to it.
    auto addEvent = [this](const platform::StoreCalendar& calendar, const QString& title) {
        platform::CalendarEvent event;
        event.calendar = calendar;
        event.title = title;
        event.startDate = berlin(2025, 3, 11, 9);
        event.endDate = berlin(2025, 3, 11, 10);
        h.store->saveEvent(event);
        return event.eventIdentifier;
    };
    const QString focusBlock = addEvent(*h.calendarManager->mirnFocusCalendar(), QStringLiteral("Essay"));
    const QString dentist = addEvent(personal, QStringLiteral("Dentist"));

    // A link in the URL to the program's own focus event: the event goes, a marker in the notes stays.
    platform::Reminder linked = neighbour();
    linked.url = QUrl(QStringLiteral("wendlemark://metadata/") + focusBlock);
    // The marker deliberately names the other event. With the URL link present, that event and the
    // marker itself must both remain.
    linked.notes = QStringLiteral("[FocusBlockID:%1]").arg(dentist);
    linked.alarms = {platform::Alarm{std::nullopt, -600}};
    arch.unscheduleTask(linked);
    EXPECT_FALSE(h.store->event(focusBlock));
    EXPECT_TRUE(h.store->event(dentist));
    EXPECT_FALSE(linked.dueDateComponents);
    EXPECT_TRUE(linked.alarms.empty());
    EXPECT_TRUE(linked.url.isEmpty());
    EXPECT_EQ(linked.notes, QStringLiteral("[FocusBlockID:%1]").arg(dentist));
    // One unscheduling announces one change, even though the event, the due date, the alarm and
    // the link all went.
    EXPECT_EQ(changes, 1);

    // A marker naming one of the person's own events: only the marker goes; the event is theirs.
    platform::Reminder marked = neighbour();
    // Two markers, one of them with an unknown id: both are cut out, along with the blank line
    // before them, leaving just the text.
    marked.notes = QStringLiteral("Call back\n\n[FocusBlockID:%1] [FocusBlockID:other]").arg(dentist);
    arch.unscheduleTask(marked);
    EXPECT_TRUE(h.store->event(dentist)) << "an event outside the program's calendar is never deleted";
    EXPECT_EQ(marked.notes, "Call back");
    EXPECT_TRUE(log.contains(QStringLiteral("unschedule: kept the linked event, it is not Mirn's task=neighbou")));

    // A repeating reminder keeps its due date; the reminder is saved either way.
    platform::Reminder repeating = neighbour();
    repeating.recurrenceRules = {MirnArch::recurrenceRule(RecurrenceKind::daily())};
    arch.unscheduleTask(repeating);
    EXPECT_TRUE(repeating.dueDateComponents);
}

// A completed reminder can have been ticked off here or by another program, and only the second
// kind is passed on for credit. The stamp recorded at completion tells them apart, and it counts
// only on its own day.
TEST_F(ReminderWriteTest, GoneTasksReadTheCalendarManagersReminders)
{
    // The completion stamp the program leaves when it completes a task (wired at construction).
    platform::Reminder reminder = neighbour();
    reminder.isCompleted = true;
    ASSERT_TRUE(arch.saveReminder(reminder, false));
    h.calendarManager->recordJustCompleted(reminder.calendarItemIdentifier, h.clock.now());
    h.calendarManager->fetchReminders();
    const platform::Date today = berlin(2025, 3, 10);
    arch.lockTasks({reminder.calendarItemIdentifier}, today);
    std::vector<QString> credited;
    // Stands in for the real handling and notes which tasks would be credited.
    arch.storeChangeSeams.handleExternalCompletion = [&](const UnifiedTask& task) { credited.push_back(task.id()); };

    arch.handleGoneTask(reminder.calendarItemIdentifier, std::make_shared<platform::Reminder>(reminder), nullptr);
    EXPECT_TRUE(credited.empty()) << "completed here today";
    // A completion made here leaves the task in today's locked set.
    EXPECT_TRUE(arch.lockedIDs(today).contains(reminder.calendarItemIdentifier));

    // The next day the stamp no longer answers: the same completion counts as made elsewhere.
    h.clock.advance(86400);
    arch.handleGoneTask(reminder.calendarItemIdentifier, std::make_shared<platform::Reminder>(reminder), nullptr);
    EXPECT_EQ(credited, std::vector<QString>{reminder.calendarItemIdentifier});
}

// Turning a list off removes its tasks from the plan, and turning it back to work brings them in
// again. Each real change triggers a replan named after the task; setting the same state twice
// does nothing.
TEST_F(ReminderWriteTest, AListStateChangeIsStoredAndItsTasksSettled)
{
    std::vector<std::pair<ReminderListState, QString>> stored;
    // The replacement also updates the preferences. Without that, the repeated call below would
    // still see the old state and store it again.
    arch.storeChangeSeams.setListState = [&](ReminderListState state, const QString& listID) {
        stored.emplace_back(state, listID);
        ReminderListSets sets{h.preferences.justReminderListIDs, h.preferences.hiddenTasksPageListIDs};
        sets.set(state, listID);
        h.preferences.justReminderListIDs = sets.justReminders;
        h.preferences.hiddenTasksPageListIDs = sets.off;
    };
    h.openStore();
    arch.fetchUnifiedTasks();
    ASSERT_EQ(arch.unifiedTasks().size(), 1u);
    const QString id = arch.unifiedTasks().front().id();
    // Marked as a must-do so that the test can see the mark vanish when the list is turned off.
    arch.setMustDoTaskIDs({id});

    bool done = false;
    arch.applyReminderListChange(ReminderListState::off, work.calendarIdentifier, [&] { done = true; });
    EXPECT_TRUE(done);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().second, work.calendarIdentifier);
    EXPECT_TRUE(arch.mustDoTaskIDs().empty()) << "the task left the plan with its list";
    EXPECT_EQ(replans(), std::vector<QString>{QStringLiteral("taskRemoved(taskID: %1)").arg(id)});

    arch.applyReminderListChange(ReminderListState::off, work.calendarIdentifier);
    EXPECT_EQ(stored.size(), 1u) << "the state it already has stores nothing";

    arch.applyReminderListChange(ReminderListState::work, work.calendarIdentifier);
    // Only the last trigger is compared, because the one from turning the list off is still in the
    // log.
    EXPECT_EQ(replans().back(), QStringLiteral("newTaskAdded(taskID: %1)").arg(id));
}

// Suspending clears the lock on the task and on all its blocks, shown or sealed, without
// replanning and without dropping the conflict's name. Unlocking does drop the name and replans,
// but among the shown blocks it touches just the first.
TEST_F(ReminderWriteTest, SuspendingAndReleasingATimeLock)
{
    UnifiedTask locked = ArchHarness::task(QStringLiteral("locked"), 3600);
    UnifiedTask free = ArchHarness::task(QStringLiteral("free"), 3600);
    // The lock sits in the task's meta object, which the copies share: the test later sees the
    // change through its own variable.
    locked.meta()->setLockedStartTime(berlin(2025, 3, 10, 14));
    arch.setUnifiedTasks({locked, free});
    auto first = ArchHarness::block(QStringLiteral("locked"), berlin(2025, 3, 10, 14), 1800);
    auto second = ArchHarness::block(QStringLiteral("locked"), berlin(2025, 3, 10, 15), 1800);
    auto sealed = ArchHarness::block(QStringLiteral("locked"), berlin(2025, 3, 11, 14), 1800);
    for (const auto& block : {first, second, sealed}) {
        block->isLockedToTime = true;
        block->conflictingEventName = QStringLiteral("Standup");
    }
    // Two blocks of the task are shown today, and a third exists only in tomorrow's seal, so both
    // places are covered.
    arch.setGhostBlocks({first, second});
    arch.sealedSchedules[berlin(2025, 3, 11)] = {sealed};

    arch.suspendLock(QStringLiteral("free"));
    EXPECT_FALSE(log.contains(QStringLiteral("lock-suspend: task=free"))) << "no lock, nothing to suspend";

    arch.suspendLock(QStringLiteral("locked"));
    EXPECT_FALSE(locked.meta()->lockedStartTime());
    for (const auto& block : {first, second, sealed}) {
        EXPECT_FALSE(block->isLockedToTime);
        EXPECT_EQ(block->conflictingEventName, "Standup") << "a suspension keeps the named conflict";
    }
    EXPECT_TRUE(log.contains(QStringLiteral("lock-suspend: task=locked")));
    EXPECT_TRUE(replans().empty());

    // Locks the blocks again by hand. The task's own locked start stays cleared, so the unlock
    // below works from the blocks.
    for (const auto& block : {first, second, sealed})
        block->isLockedToTime = true;
    arch.unlock(QStringLiteral("locked"));
    EXPECT_FALSE(first->isLockedToTime);
    EXPECT_FALSE(first->conflictingEventName);
    EXPECT_TRUE(second->isLockedToTime) << "only the first shown block";
    EXPECT_FALSE(sealed->isLockedToTime);
    EXPECT_FALSE(sealed->conflictingEventName);
    EXPECT_EQ(replans(), std::vector<QString>{QStringLiteral("newTaskAdded(taskID: locked)")});
    EXPECT_TRUE(log.contains(QStringLiteral("unlock: task=locked")));
}

// Options keep the order of the lists they are made from, so the read-only one is first here and
// has to be filtered out.
TEST_F(ReminderWriteTest, WritableListsAndTheLastCaptureDestination)
{
    platform::StoreCalendar readOnly = home;
    readOnly.allowsContentModifications = false;
    const std::vector<ReminderListOption> options = MirnArch::reminderListOptions({readOnly, work}, {});
    ASSERT_EQ(options.size(), 2u);
    EXPECT_FALSE(options[0].isWritable);
    EXPECT_EQ(MirnArch::writableListOptions(options), std::vector<ReminderListOption>{options[1]});

    EXPECT_EQ(MirnArch::writableReminderList(work, {readOnly, work})->calendarIdentifier, work.calendarIdentifier);
    // The preferred list is used if it can be written to; otherwise the first writable one takes
    // its place. With only a read-only list that one is still returned, and with no lists there is
    // no result.
    EXPECT_EQ(MirnArch::writableReminderList(readOnly, {readOnly, work})->calendarIdentifier, work.calendarIdentifier);
    EXPECT_EQ(MirnArch::writableReminderList(std::nullopt, {readOnly})->calendarIdentifier, readOnly.calendarIdentifier);
    EXPECT_FALSE(MirnArch::writableReminderList(std::nullopt, {}));

    EXPECT_EQ(MirnArch::existingListID(work.calendarIdentifier, options), work.calendarIdentifier);
    // A remembered id is returned only if its list is still among the options, so a deleted list
    // cannot come back as a destination.
    EXPECT_FALSE(MirnArch::existingListID(QStringLiteral("deleted"), options));
    EXPECT_FALSE(MirnArch::existingListID(std::nullopt, options));

    const QString key = QString::fromLatin1(MirnArch::kLastCaptureDestinationKey);
    arch.setLastCaptureDestination(work.calendarIdentifier);
    EXPECT_EQ(h.defaults.string(key), work.calendarIdentifier);
    arch.setLastCaptureDestination(std::nullopt);
    EXPECT_FALSE(h.defaults.object(key)) << "removed, not stored empty";
}
