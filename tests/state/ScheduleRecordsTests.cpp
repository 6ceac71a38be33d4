/*
 * Tests the rules behind schedule records: when required work counts as done, which tasks differ
 * between two plans, how an outside edit to reminders is classified, and how a failed save is
 * undone. Reminder changes go through two steps, first a fingerprint for a task and then a
 * comparison of two fingerprint maps. The last test covers day comparisons and the parsing of day
 * keys, with a daylight saving change in its range. NaN recurs as input because it compares
 * unequal even to itself.
 */
#include "state/ExternalChange.h"
#include "state/ScheduleRecords.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mirn;
using mirn::test::calendarIn;
using mirn::test::dateIn;
using platform::Date;
using platform::DateComponents;

namespace {

constexpr const char* kScheduleRecordsZone = "Europe/Berlin";
constexpr double kScheduleRecordsNaN = std::numeric_limits<double>::quiet_NaN();

// A list entry with the accessors that reminderFingerprints reads. The tests fill it by position,
// so the order of the fields matters, and notes comes last so that it can be left out.
struct ListedTask {
    QString id;
    QString list = QStringLiteral("work");
    QString name;
    bool done = false;
    std::optional<DateComponents> due;
    QString notes = {};  // not part of a fingerprint

    QString listIdentifier() const { return list; }
    QString taskID() const { return id; }
    QString title() const { return name; }
    bool isCompleted() const { return done; }
    std::optional<DateComponents> dueDateComponents() const { return due; }
};

DateComponents day(int year, int month, int dayOfMonth)
{
    DateComponents c;
    c.year = year;
    c.month = month;
    c.day = dayOfMonth;
    return c;
}

platform::StoreCalendar list(const char* identifier)
{
    platform::StoreCalendar calendar;
    calendar.calendarIdentifier = QString::fromLatin1(identifier);
    calendar.allowsReminders = true;
    return calendar;
}

ScheduledBlockRef work(const char* task, double start, double duration, bool completed = false)
{
    auto block = ScheduledBlock::make(QString::fromUtf8(task), Date(start), SchedulingState::suggested, duration, 0.0);
    block->isCompleted = completed;
    return block;
}

}  // namespace

TEST(TodayRequiredWork, CompleteByReminderOrByEveryBlockDone)
{
    // The "blocks-done" blocks end at 150, 400 and 220 and are listed out of order, so 400 has to
    // come from the latest end. "half-done" stays open because of its second block but still
    // reports 150, the end of its completed one.
    const std::vector<ScheduledBlockRef> blocks{
        work("blocks-done", 100, 50, true), work("blocks-done", 300, 100, true), work("blocks-done", 200, 20, true),
        work("half-done", 100, 50, true),   work("half-done", 400, 50, false),   work("not-started", 100, 50, false),
        work("reminder-done", 100, 50, false), work("not-required", 100, 50, true),
    };
    const std::set<QString> required{"not-started", "reminder-done", "half-done", "blocks-done", "no-blocks"};
    const auto items = todayRequiredWorkItems(required, blocks, {QStringLiteral("reminder-done")});
    // Sorted by task ID. A finished reminder completes its task without giving a moment, since
    // moments come from completed blocks. A required task without blocks is still listed, as open.
    EXPECT_EQ(items, (std::vector<TodayRequiredWork>{
                         {"blocks-done", true, Date(400)},
                         {"half-done", false, Date(150)},
                         {"no-blocks", false, std::nullopt},
                         {"not-started", false, std::nullopt},
                         {"reminder-done", true, std::nullopt},
                     }));
    EXPECT_FALSE(requiredCompletionMoments(required, blocks).contains(QStringLiteral("not-required")));

    // A NaN end never wins over a real one.
    const auto moments = requiredCompletionMoments({QStringLiteral("t")}, {work("t", kScheduleRecordsNaN, 60, true), work("t", 10, 60, true)});
    EXPECT_EQ(moments.at(QStringLiteral("t")), Date(70));
}

TEST(ChangedTaskIDs, OnlyWorkBlocksCountAndOrderDoesNot)
{
    auto breakBlock = work("__break__", 500, 600);
    breakBlock->isBreak = true;
    auto event = work("__calendar_event__x", 700, 600);
    event->isCalendarEvent = true;
    auto room = work("__breathing_room__", 900, 300);
    room->isBreathingRoom = true;
    // With two blocks of "a", a comparison by task ID alone would miss a change to one of them.
    const std::vector<ScheduledBlockRef> before{work("a", 0, 60), work("a", 120, 60), work("b", 0, 30), breakBlock, event};

    EXPECT_TRUE(changedTaskIDs(before, {work("a", 120, 60), work("b", 0, 30), work("a", 0, 60), room}).empty())
        << "reordered work and a different break, event or breathing room change nothing";

    auto relabelled = work("a", 120, 60);
    relabelled->portionLabel = QStringLiteral("2/2");
    EXPECT_EQ(changedTaskIDs(before, {work("a", 0, 60), relabelled, work("b", 0, 30)}), (std::set<QString>{"a"}));
    EXPECT_EQ(changedTaskIDs(before, {work("a", 0, 60), work("a", 120, 60), work("b", 0, 30, true)}), (std::set<QString>{"b"}));
    // A task found on one side alone counts as changed, whether it vanished like b or is new like
    // c.
    EXPECT_EQ(changedTaskIDs(before, {work("a", 0, 60), work("a", 120, 60), work("c", 0, 30)}), (std::set<QString>{"b", "c"}));
    EXPECT_EQ(changedTaskIDs({work("n", 0, kScheduleRecordsNaN)}, {work("n", 0, kScheduleRecordsNaN)}), (std::set<QString>{"n"})) << "a NaN duration equals nothing";
}

TEST(ExternalChange, FingerprintsAndTheChosenAction)
{
    DateComponents timed = day(2025, 3, 5);
    timed.hour = 9;
    timed.minute = 30;
    // Numbers are not zero-padded and missing parts become -1, so a reminder without a due date
    // still gets a definite text, and adding a time to a plain date alters the fingerprint.
    EXPECT_EQ(reminderFingerprint(timed, QStringLiteral("Essay"), false), QStringLiteral("2025-3-5T9:30|Essay|false"));
    EXPECT_EQ(reminderFingerprint(day(2025, 3, 5), QStringLiteral("Essay"), false), QStringLiteral("2025-3-5T-1:-1|Essay|false"));
    EXPECT_EQ(reminderFingerprint(std::nullopt, QString(), true), QStringLiteral("-1--1--1T-1:-1||true"));

    const std::vector<ListedTask> before{{"r2", "work", "Essay", false, day(2025, 3, 5)}, {"r5", "work", "Read", false, std::nullopt},
                                         {"home", "chores", "Dishes", false, std::nullopt}};
    // The same set has to go into both maps that are compared; otherwise the chores task would
    // look added or gone.
    const std::set<QString> nonWork{QStringLiteral("chores")};
    const auto map = reminderFingerprints(before, nonWork);
    EXPECT_EQ(map.size(), 2) << "tasks of non-work lists have no fingerprint";

    struct Case {
        const char* name;
        std::vector<ListedTask> after;
        std::vector<ExternalChangeAction> expected;
    };
    auto edited = before;
    edited[0].name = QStringLiteral("Essay v2");
    auto timedLater = before;
    timedLater[0].due = timed;
    // Both maps come out equal here, and equal maps lead to eventsOnly.
    auto notesOnly = before;
    notesOnly[1].notes = QStringLiteral("new notes");
    auto addedTwoAndEdited = edited;
    addedTwoAndEdited.push_back({"r9", "work", "New", false, std::nullopt});
    addedTwoAndEdited.push_back({"r10", "work", "Newer", false, std::nullopt});
    auto gone = std::vector<ListedTask>{before[1], before[2]};
    // When several kinds of change meet, the placements come first, one action for each added
    // task, and the edit follows. IDs sort as text, which puts r10 ahead of r9.
    const std::vector<Case> cases{
        {"title edit", edited, {ExternalChangeAction::replanEdited({"r2"})}},
        {"a time added to a day", timedLater, {ExternalChangeAction::replanEdited({"r2"})}},
        {"notes only", notesOnly, {ExternalChangeAction::eventsOnly()}},
        {"two added and one edited", addedTwoAndEdited,
         {ExternalChangeAction::placeAdded("r10"), ExternalChangeAction::placeAdded("r9"),
          ExternalChangeAction::replanEdited({"r2"})}},
        {"one gone", gone, {ExternalChangeAction::removeGone("r2")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyExternalChange(map, reminderFingerprints(c.after, nonWork)), c.expected) << c.name;

    // Everything a change touched stays visible to whoever acts on all of it.
    EXPECT_EQ(diffReminderFingerprints(map, reminderFingerprints(addedTwoAndEdited, nonWork)),
              (ReminderFingerprintDiff{{"r10", "r9"}, {}, {"r2"}}));
    EXPECT_EQ(ExternalChangeAction::replanEdited({"a", "b"}).description(), QStringLiteral("replanEdited(a,b)"));
    EXPECT_EQ(ExternalChangeAction::placeAdded("x").description(), QStringLiteral("placeAdded(x)"));
    EXPECT_EQ(ExternalChangeAction::eventsOnly().description(), QStringLiteral("eventsOnly"));
}

TEST(ReminderFieldSnapshot, PutsAFailedSaveBackAndFoldsTheLinkIntoNotes)
{
    const QUrl link(QStringLiteral("https://example.org/brief?id=7"));
    // A link already in the text is not appended again. Otherwise leading blanks go, trailing ones
    // stay, and two line breaks precede the link line: "Bring the draft \n" keeps its own break
    // and gains two. Without notes the link line stands alone.
    EXPECT_EQ(notesWithLink(QStringLiteral("See https://example.org/brief?id=7 first"), link),
              QStringLiteral("See https://example.org/brief?id=7 first"));
    EXPECT_EQ(notesWithLink(QStringLiteral("  Bring the draft \n"), link),
              QStringLiteral("Bring the draft \n\n\nLink: https://example.org/brief?id=7"));
    EXPECT_EQ(notesWithLink(std::nullopt, link), QStringLiteral("Link: https://example.org/brief?id=7"));

    platform::Reminder reminder;
    reminder.title = QStringLiteral("Essay");
    reminder.notes = QStringLiteral("draft");
    reminder.url = link;
    reminder.priority = 1;
    reminder.dueDateComponents = platform::DueDateComponents{day(2025, 3, 5), std::nullopt};
    reminder.calendar = list("L-1");
    // Has to be taken before the edits below and hold its own values, because apply reads them
    // after the reminder has changed.
    const ReminderFieldSnapshot snapshot(reminder);

    // Folding moves the link from the URL into the notes, so undoing it must restore both fields;
    // restoring one alone would lose the link or show it twice.
    reminder.notes = notesWithLink(reminder.notes, reminder.url);
    reminder.url = QUrl();
    reminder.title = QStringLiteral("Essay (edited)");
    reminder.isCompleted = true;
    reminder.completionDate = Date(5);
    reminder.dueDateComponents.reset();
    reminder.priority = 9;
    reminder.calendar = list("L-2");
    snapshot.apply(reminder);

    EXPECT_EQ(reminder.title, QStringLiteral("Essay"));
    EXPECT_EQ(reminder.notes, QStringLiteral("draft"));
    EXPECT_EQ(reminder.url, link);
    EXPECT_FALSE(reminder.isCompleted);
    EXPECT_FALSE(reminder.completionDate);
    EXPECT_EQ(reminder.dueDateComponents->components, day(2025, 3, 5));
    EXPECT_EQ(reminder.priority, 1);
    EXPECT_EQ(reminder.calendar->calendarIdentifier, QStringLiteral("L-1"));

    platform::Reminder listless;
    const ReminderFieldSnapshot none(listless);
    listless.calendar = list("L-3");
    none.apply(listless);
    EXPECT_EQ(listless.calendar->calendarIdentifier, QStringLiteral("L-3")) << "no list in the snapshot leaves the list alone";
}

TEST(DayTests, CalendarDaysAndDayKeys)
{
    const auto calendar = calendarIn(kScheduleRecordsZone);
    const Date now = dateIn(kScheduleRecordsZone, 2025, 3, 28, 15);
    const Date today = dateIn(kScheduleRecordsZone, 2025, 3, 28);
    // With a limit of 3, the days 1 and 2 after the 28th qualify; today and the 31st do not. The
    // 30th has 23 hours, so the 31st starts 71 hours after the 28th did, and a limit of 72 hours
    // instead of calendar days would let it in.
    EXPECT_FALSE(isDayAhead(today, now, 3, calendar));
    EXPECT_TRUE(isDayAhead(dateIn(kScheduleRecordsZone, 2025, 3, 29), now, 3, calendar));
    EXPECT_TRUE(isDayAhead(dateIn(kScheduleRecordsZone, 2025, 3, 30), now, 3, calendar)) << "the day daylight saving starts";
    EXPECT_FALSE(isDayAhead(dateIn(kScheduleRecordsZone, 2025, 3, 31), now, 3, calendar));
    EXPECT_FALSE(isDayAhead(Date(kScheduleRecordsNaN), now, 3, calendar));

    const Date drop = dateIn(kScheduleRecordsZone, 2025, 3, 29, 10);
    // Calendar days are compared and not times, so 23:59 on the 29th is the same day as the drop
    // at 10:00. A missing date gives false here and in isHandAddedDay.
    EXPECT_FALSE(isLockDayElsewhere(std::nullopt, drop, calendar));
    EXPECT_FALSE(isLockDayElsewhere(dateIn(kScheduleRecordsZone, 2025, 3, 29, 23, 59), drop, calendar));
    EXPECT_TRUE(isLockDayElsewhere(dateIn(kScheduleRecordsZone, 2025, 3, 30), drop, calendar));
    // NaN lies on no day, so it differs from the drop day here and fails to match it in
    // isHandAddedDay below.
    EXPECT_TRUE(isLockDayElsewhere(Date(kScheduleRecordsNaN), drop, calendar));
    EXPECT_FALSE(isHandAddedDay(std::nullopt, drop, calendar));
    EXPECT_TRUE(isHandAddedDay(dateIn(kScheduleRecordsZone, 2025, 3, 29), drop, calendar));
    EXPECT_FALSE(isHandAddedDay(dateIn(kScheduleRecordsZone, 2025, 3, 28, 23, 59), drop, calendar));
    EXPECT_FALSE(isHandAddedDay(Date(kScheduleRecordsNaN), drop, calendar));
    EXPECT_TRUE(isOnOrAfter(Date(5), Date(5)));
    EXPECT_FALSE(isOnOrAfter(Date(4.9), Date(5)));

    // The whole text must be one finite decimal number. A sign, a leading point and an exponent
    // are accepted; surrounding blanks, leftover characters, an unfinished exponent, hexadecimal
    // and a value that overflows a double, such as 1e999, give no date.
    const std::vector<std::pair<const char*, std::optional<double>>> keys{
        {"1767222000.0", 1767222000.0}, {"-3600", -3600.0}, {"1.5e9", 1.5e9}, {"+12.5", 12.5}, {".5", 0.5},
        {" 1767222000.0", std::nullopt}, {"1767222000.0 ", std::nullopt}, {"", std::nullopt}, {".", std::nullopt},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e999", std::nullopt}, {"0x10", std::nullopt}, {"12a", std::nullopt},
        {"1e", std::nullopt},
    };
    for (const auto& [key, seconds] : keys) {
        const auto date = epochDayKeyDate(QString::fromLatin1(key));
        // Must stop the test on a mismatch, since the date is dereferenced next.
        ASSERT_EQ(date.has_value(), seconds.has_value()) << key;
        if (seconds) {
            EXPECT_EQ(date->timeIntervalSince1970(), *seconds) << key;
        }
    }
}
