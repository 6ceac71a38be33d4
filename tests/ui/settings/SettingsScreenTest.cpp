/*
 * Drives the settings screen with simulated clicks and checks that each choice reaches the places
 * that depend on it: the widgets, the preferences read back from the defaults store, the published
 * plan, the pending notifications or a file on disk. A case first prepares its data, then opens
 * the screen, opens a pane and finds the widgets inside that page by type or object name. Pointers
 * into a page hold only while its pane stays open. No case presses a save button: a change has to
 * be stored by the time the click or setter returns. The last case needs no window and checks
 * plain text helpers.
 */
#include "SettingsHarness.h"

#include "app/AppearanceMode.h"
#include "letters/NotificationScheduler.h"
#include "model/MirnPreferencesManager.h"
#include "platform/UserNotificationCenter.h"
#include "scheduling/BlockPredicates.h"
#include "ui/kit/AvailabilityGridView.h"
#include "ui/kit/Motion.h"
#include "ui/settings/SettingsPages.h"
#include "ui/settings/SettingsRows.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MirnTabBar.h"
#include "ui/shell/RailLayout.h"
#include "ui/shell/RootContentView.h"
#include "ui/tasks/ReminderListsPage.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include "ui/kit/GridPointerEvents.h"
#include <QTimeEdit>
#include "ui/kit/CalendarFolderAccess.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using Status = platform::NotificationAuthorizationStatus;

// GoogleTest builds a new fixture for each case, so preferences, lists and panels start afresh.
// The member h is constructed before the constructor body and destroyed after the destructor body,
// so animations go off once it exists and come back on while it still does.
class SettingsScreenTest : public ::testing::Test {
protected:
    // With motion off, a case can look at a page right after opening it, without advancing the
    // frame clock.
    SettingsScreenTest() { MirnMotion::setAnimationsEnabled(false); }
    ~SettingsScreenTest() override { MirnMotion::setAnimationsEnabled(true); }

    // Asks the process-wide centre, whose answer may already have been given by an earlier case in
    // the same run.
    static Status notificationStatus()
    {
        Status status = Status::notDetermined;
        // The callback writes to a local by reference, so it has to run before this call returns.
        // If it did not run, the result would stay notDetermined.
        platform::DesktopNotificationCenter::shared().getAuthorizationStatus([&status](Status value) { status = value; });
        return status;
    }
    static std::vector<QString> pendingIdentifiers()
    {
        std::vector<QString> identifiers;
        // As above, the callback must run inside the call. Only the identifiers are copied out, in
        // the order the centre lists them, and duplicates are kept so that a case can count them.
        platform::DesktopNotificationCenter::shared().getPendingRequests([&identifiers](std::vector<platform::NotificationRequest> requests) {
            for (const auto& request : requests)
                identifiers.push_back(request.identifier);
        });
        return identifiers;
    }
    // Every work block of the published plan.
    std::vector<ScheduledBlockRef> workBlocks() const
    {
        std::vector<ScheduledBlockRef> blocks;
        // Without a published work block the result is empty, so a caller that loops over it
        // should first assert that there is something to check.
        for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
            if (isWorkBlock(*block))
                blocks.push_back(block);
        }
        return blocks;
    }

    test::SettingsHarness h;
};

// Visits the seven panes in turn without closing any by hand, then checks the ways back to a
// closed screen: the open pane's own header, and leaving the tab.
TEST_F(SettingsScreenTest, TheRailOpensSettingsWithOnePaneOpenAtATime)
{
    // Stored before the screen opens, because the appearance control is expected to show the saved
    // mode from the start.
    h.defaults.setString(QString::fromLatin1(kAppearanceModeKey), QStringLiteral("dark"));
    h.addList(QStringLiteral("Coursework"));
    h.addCalendar(QStringLiteral("Lectures"), platform::CalendarColor{0.3, 0.5, 0.7, 1.0});
    SettingsView* settings = h.openSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->expandedPane(), std::nullopt);
    EXPECT_EQ(settings->appearanceControl()->mode(), AppearanceMode::dark);
    EXPECT_TRUE(settings->appearanceControl()->option(AppearanceMode::dark)->isChecked());
    h.screenshots(QStringLiteral("root"));

    // Each pane is paired with the object name of its page. The lists pane has no name here, so
    // the loop finds its page by type and uses "listsPage" for the screenshot.
    const std::pair<SettingsPane, const char*> panes[] = {
        {SettingsPane::dailyRhythm, "dailyRhythmPage"}, {SettingsPane::availability, "availabilityPage"},
        {SettingsPane::calendarSelection, "calendarSelectionPage"}, {SettingsPane::notifications, "notificationsPage"},
        {SettingsPane::lists, nullptr}, {SettingsPane::privacy, "privacyPage"}, {SettingsPane::about, "aboutPage"},
    };
    // From the second round on, the previous pane is still open when the next one is asked for, so
    // each round also tests that opening one shuts the other.
    for (const auto& [pane, pageName] : panes) {
        QWidget* holder = h.openPane(pane);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(settings->expandedPane(), pane);
        EXPECT_EQ(settings->paneRow(pane)->header()->accessibleDescription(), QStringLiteral("Expanded"));
        if (pageName)
            EXPECT_NE(holder->findChild<QWidget*>(QLatin1String(pageName)), nullptr) << pageName;
        else
            EXPECT_NE(holder->findChild<ReminderListsPage*>(), nullptr);
        // Exactly one page lives at a time.
        int open = 0;
        for (SettingsPane other : {SettingsPane::dailyRhythm, SettingsPane::availability, SettingsPane::calendarSelection,
                                   SettingsPane::notifications, SettingsPane::lists, SettingsPane::privacy, SettingsPane::about})
            open += settings->paneRow(other)->isExpanded() ? 1 : 0;
        // Counted from the rows themselves and not from expandedPane(), which can name only one
        // pane. A row left open behind the current one would make this 2.
        EXPECT_EQ(open, 1);
        h.screenshots(QString::fromLatin1(pageName ? pageName : "listsPage"));
    }
    // The open pane's header closes it.
    h.openPane(SettingsPane::about);
    // About was the last pane of the loop and was still open, so the same openPane call that opens
    // a pane has closed it this time.
    EXPECT_EQ(settings->expandedPane(), std::nullopt);
    // Closing drops the page, so widgets found in it earlier must not be used after this point.
    EXPECT_EQ(settings->paneRow(SettingsPane::about)->page(), nullptr);

    // The appearance option stores the mode and applies it at once.
    test::click(settings->appearanceControl()->option(AppearanceMode::light));
    EXPECT_EQ(h.defaults.string(QString::fromLatin1(kAppearanceModeKey)), QStringLiteral("light"));
    EXPECT_EQ(currentColorScheme(), ColorScheme::light);

    // Leaving the tab discards the screen: the next visit starts with no pane open.
    h.openPane(SettingsPane::privacy);
    ContentView* content = h.window().rootContent()->contentView();
    // The click points are computed from the rail's present height, so they follow the layout and
    // not fixed pixels.
    content->rail()->clickAt(RailLayout(content->rail()->height()).item(AppTab::tasks).center());
    content->rail()->clickAt(RailLayout(content->rail()->height()).item(AppTab::settings).center());
    // The earlier settings pointer belongs to the discarded screen, so the current one is fetched
    // anew. The cast gives null if another kind of screen is showing.
    auto* again = qobject_cast<SettingsView*>(content->screen());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->expandedPane(), std::nullopt);
}

// The grid and the planner must agree on the default week even though the store holds none.
TEST_F(SettingsScreenTest, WithNothingStoredTheGridShowsTheWeekThePlannerUses)
{
    // If the screen fails to open, the pane is not tried and the null page stops the case at the
    // next line.
    QWidget* page = h.openSettings() ? h.openPane(SettingsPane::availability) : nullptr;
    ASSERT_NE(page, nullptr);
    auto* grid = page->findChild<AvailabilityGridView*>();
    ASSERT_NE(grid, nullptr);
    // Checked after the pane has opened, so it also shows that merely looking at the grid stores
    // nothing.
    ASSERT_FALSE(WeeklyAvailability::loadStored(h.defaults).has_value());
    const WeeklyAvailability planned = h.state->schedulingPreferences().availability;
    EXPECT_EQ(grid->painter().week(), planned);
    // Hours the planner may use freely show as open squares, not as a deadline-only tail.
    bool anyOpen = false;
    // Searches column 1 from the top and stops at the first open slot. One is enough to tell the
    // two kinds of fill apart.
    for (qint64 slot = 0; slot < grid->painter().rowCount() && !anyOpen; ++slot)
        anyOpen = grid->painter().shownFill(1, slot) == AvailabilityCellFill::open;
    EXPECT_TRUE(anyOpen);
}

// Three clicks on the same name take Saturday from its default hours to closed, to the waking
// hours, and back to closed.
TEST_F(SettingsScreenTest, OneClickOnADayNameOpensTheDayForTheWakingHoursOrClosesIt)
{
    UserPreferences awake = h.preferences->preferences();
    awake.wakeTime = timeOfDay(6, 30);
    awake.bedTime = timeOfDay(23, 0);
    // The waking hours are set before the grid is built, and differ from a full day at both ends
    // so that the second click can be told from one that fills 24 hours.
    h.preferences->update(awake);
    h.openSettings();
    QWidget* page = h.openPane(SettingsPane::availability);
    auto* grid = page->findChild<AvailabilityGridView*>();
    ASSERT_NE(grid, nullptr);
    AvailabilityGridField* field = grid->field();
    // Reads the store on each call. It dereferences the stored week unchecked, so it may be called
    // only after a click has saved one. Weekday numbers run from 1 for Sunday, which makes 7
    // Saturday.
    const auto saturday = [this] {
        return WeeklyAvailability::loadStored(h.defaults)->days[static_cast<std::size_t>(WeeklyAvailability::index(7))];
    };
    // The column is found by its label, so the case does not rely on the day the week starts with.
    // A result of 7 means no column matched.
    qint64 column = 0;
    while (column < 7 && grid->painter().dayLabel(column) != QStringLiteral("Sat"))
        ++column;
    ASSERT_LT(column, 7);

    test::clickAt(field, field->dayNameCentre(column).toPoint());  // painted 10:00–18:00: closed
    EXPECT_TRUE(saturday().isClosed());
    test::clickAt(field, field->dayNameCentre(column).toPoint());  // empty: awake hours, not all 24
    // Minutes are counted from midnight: 6:30 is 390 and 23:00 is 1380.
    EXPECT_EQ(saturday().startMinute, 6 * 60 + 30);
    EXPECT_EQ(saturday().endMinute, 23 * 60);
    test::clickAt(field, field->dayNameCentre(column).toPoint());
    EXPECT_TRUE(saturday().isClosed());
}

// Follows one stroke from the pointer to the store and on into the plan.
TEST_F(SettingsScreenTest, AStrokeOnTheGridStoresTheUsualWeekAndThePlanStaysInsideIt)
{
    // Two tasks give the planner work to place; without any, the loop over blocks would have
    // nothing to test.
    const platform::StoreCalendar list = h.addList(QStringLiteral("Work"));
    h.addTask(list, QStringLiteral("Draft the grant summary"));
    h.addTask(list, QStringLiteral("Review the lab notes"));
    SettingsView* settings = h.openSettings();
    QWidget* page = h.openPane(SettingsPane::availability);
    auto* grid = page->findChild<AvailabilityGridView*>();
    ASSERT_NE(grid, nullptr);
    AvailabilityGridField* field = grid->field();

    // Clear every day: one click on a painted day's name closes it.
    for (qint64 column = 0; column < 7; ++column)
        test::clickAt(field, field->dayNameCentre(column).toPoint());
    // Then paint Thursday 14:00–16:00.
    test::pressAt(field, field->cellCentre(4, 28).toPoint());
    // Rows are half hours, so row 28 starts at 14:00 and row 31 at 15:30. The cell under the
    // pointer is included, and the stroke therefore ends at 16:00, not 15:30.
    test::moveTo(field, field->cellCentre(4, 31).toPoint());
    test::releaseAt(field, field->cellCentre(4, 31).toPoint());
    h.screenshots(QStringLiteral("availability-painted"));

    // Stored at once, as a restart reads it.
    const std::optional<WeeklyAvailability> stored = WeeklyAvailability::loadStored(h.defaults);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->days[4].startMinute, 14 * 60);
    EXPECT_EQ(stored->days[4].endMinute, 16 * 60);
    // Index 4 is Thursday, counting from Sunday as 0. The other six must be closed, or the plan
    // could put work outside the stroke.
    for (std::size_t day : {0u, 1u, 2u, 3u, 5u, 6u})
        EXPECT_TRUE(stored->days[day].isClosed()) << day;
    // Sunday (0) and Saturday (6) are both closed, and weekend scheduling reads as off to match.
    EXPECT_FALSE(h.preferences->preferences().weekendSchedulingEnabled);

    // The plan is made again after the stroke, so the blocks read below reflect the new week.
    h.regenerate();
    const std::vector<ScheduledBlockRef> blocks = workBlocks();
    // An empty plan would pass the loop below without testing anything.
    ASSERT_FALSE(blocks.empty());
    const platform::Calendar calendar = h.calendar();
    for (const ScheduledBlockRef& block : blocks) {
        const platform::Date start = block->scheduledTime();
        const platform::Date day = calendar.startOfDay(start);
        EXPECT_EQ(calendar.weekday(start), 5) << block->taskID().toStdString();  // Thursday
        EXPECT_GE(start, day + 14 * 3600.0);
        // The end is checked as well as the start: a block of one hour starting at 15:30 would
        // begin inside the window but run past 16:00.
        EXPECT_LE(start + block->duration(), day + 16 * 3600.0);
    }
    (void)settings;
}

// Checks the peak window twice: as the text on the page, and as the interval the planner's profile
// computes from the same preferences.
TEST_F(SettingsScreenTest, WakeTimeAndChronotypeMoveThePeakWindowAndAreStoredAtOnce)
{
    h.openSettings();
    QWidget* page = h.openPane(SettingsPane::dailyRhythm);
    auto* rhythm = page->findChild<DailyRhythmSettingsView*>();
    ASSERT_NE(rhythm, nullptr);
    const platform::Date day = h.at(3, 6, 0);
    // Reads the preferences at the time of the call, so calling it before and after the changes
    // compares two states for the same day, 6 March.
    const auto peakOf = [this, day] {
        return h.profile.peakWindow(day, h.preferences->preferences().schedulingSnapshot(0, h.clock.now(), h.calendar(), h.defaults),
                                    h.calendar());
    };
    const DateInterval before = peakOf();

    // The chronotype is a picker index. In the first four rows the peak begins 4, 3, 7 and 2 hours
    // after waking: 7:30 with index 1 gives 11:30, 10:00 with index 2 gives 17:00. The last row
    // has index 2 as well, but waking at 21:15 gives a one-hour window from 23:15 that crosses
    // midnight.
    struct Case {
        QTime wake;
        int chronotype;
        const char* peak;
    };
    const Case cases[] = {
        {QTime(7, 30), 1, "11:30 AM-3:30 PM"},
        {QTime(6, 0), 0, "9:00 AM-1:00 PM"},
        {QTime(10, 0), 2, "5:00 PM-9:00 PM"},
        {QTime(8, 0), 3, "10:00 AM-12:00 PM"},
        {QTime(21, 15), 2, "11:15 PM-12:15 AM"},
    };
    for (const Case& c : cases) {
        rhythm->wakePicker()->setTime(c.wake);
        rhythm->chronotypePicker()->setCurrentIndex(c.chronotype);
        EXPECT_EQ(rhythm->peakWindow(), QString::fromLatin1(c.peak));
    }
    // Loaded from the store after the last row, so it should hold 21:15 and index 2.
    const UserPreferences stored = UserPreferences::load(h.defaults);
    EXPECT_EQ(stored.wakeTime.hour, 21);
    EXPECT_EQ(stored.wakeTime.minute, 15);
    EXPECT_EQ(stored.chronotype, Chronotype::wolf);
    // Choosing a chronotype by hand is recorded along with the value.
    EXPECT_TRUE(stored.chronotypeManuallyOverridden);

    // The planner's peak window follows: waking at 21:15 as a late riser puts it near midnight.
    rhythm->wakePicker()->setTime(QTime(6, 0));
    rhythm->chronotypePicker()->setCurrentIndex(0);
    const DateInterval after = peakOf();
    // Waking at 6:00 with index 0 is the table's second row again: 9:00 to 13:00, now as seconds
    // from the start of the day.
    EXPECT_EQ(after.start, day + 9 * 3600.0);
    EXPECT_EQ(after.end, day + 13 * 3600.0);
    EXPECT_NE(after.start, before.start);

    // Changing only the bedtime writes the wake time as it stands too.
    rhythm->bedPicker()->setTime(QTime(23, 0));
    EXPECT_EQ(UserPreferences::load(h.defaults).bedTime.hour, 23);
    EXPECT_EQ(UserPreferences::load(h.defaults).wakeTime.hour, 6);
}

// The busy time comes from the selected calendars, so the event must vanish from the fetch without
// being deleted.
TEST_F(SettingsScreenTest, TurningACalendarOffTakesItsEventsOutOfTheBusyTime)
{
    h.calendarManager->setIsCalendarAuthorized(true);
    const platform::StoreCalendar meetings = h.addCalendar(QStringLiteral("Meetings"), platform::CalendarColor{0.2, 0.4, 0.8, 1.0});
    const platform::StoreCalendar home = h.addCalendar(QStringLiteral("Home"), platform::CalendarColor{0.8, 0.4, 0.2, 1.0});
    h.addEvent(meetings, QStringLiteral("Board meeting"), h.at(3, 6, 9), h.at(3, 6, 17));
    const DateInterval thursday{h.at(3, 6, 0), h.at(3, 7, 0)};
    // Establishes that the meeting counts at first; otherwise the empty result at the end would
    // prove nothing.
    ASSERT_EQ(h.state->fetchEvents(thursday).size(), 1u);

    h.openSettings();
    QWidget* page = h.openPane(SettingsPane::calendarSelection);
    auto* selection = page->findChild<CalendarSelectionSettingsView*>();
    ASSERT_NE(selection, nullptr);
    ASSERT_EQ(selection->selections().size(), 2u);
    // The notice is present but hidden while access is granted, unlike on the notifications page,
    // where it is gone altogether.
    EXPECT_FALSE(page->findChild<PermissionNotice*>()->isVisible());
    QWidget* row = page->findChild<QWidget*>(QStringLiteral("calendar-") + meetings.calendarIdentifier);
    ASSERT_NE(row, nullptr);
    auto* meetingSwitch = row->findChild<SettingsSwitch*>();
    EXPECT_TRUE(meetingSwitch->isChecked());  // nothing chosen yet: writable calendars count
    h.screenshots(QStringLiteral("calendarSelection-two"));
    test::click(meetingSwitch);

    // Until now the selection was implicit. Turning one calendar off has to write out the ones
    // that remain, here Home alone, in the manager and in the store.
    EXPECT_EQ(h.preferences->preferences().selectedCalendarIDs, QStringList{home.calendarIdentifier});
    EXPECT_EQ(UserPreferences::load(h.defaults).selectedCalendarIDs, QStringList{home.calendarIdentifier});
    EXPECT_TRUE(h.state->fetchEvents(thursday).empty());
}

TEST_F(SettingsScreenTest, NotificationSwitchesAddAndRemoveThePendingReminder)
{
    h.openSettings();
    QWidget* page = h.openPane(SettingsPane::notifications);
    auto* notifications = page->findChild<NotificationSettingsView*>();
    ASSERT_NE(notifications, nullptr);
    auto* planning = page->findChild<SettingsSwitch*>(QStringLiteral("planningReminder"));
    auto* time = page->findChild<QTimeEdit*>(QStringLiteral("reminderTime"));
    // The centre is shared by the whole process, so the question may have been answered before
    // this case. Both paths must arrive at authorized below.
    if (notificationStatus() == Status::notDetermined) {
        // Never asked: the notice asks, the switches wait for the answer.
        auto* notice = page->findChild<PermissionNotice*>();
        ASSERT_NE(notice, nullptr);
        EXPECT_FALSE(planning->isEnabled() && planning->parentWidget()->isEnabled());
        test::click(notice->button());
        // Lets the answer reach the page, which then drops the notice and frees the switches.
        h.settle();
    }
    EXPECT_EQ(notifications->authorizationStatus(), Status::authorized);
    EXPECT_EQ(page->findChild<PermissionNotice*>(), nullptr);
    // The time can be edited only while the planning reminder is on, and it is still off here.
    EXPECT_FALSE(time->isEnabled());
    const QString reminderID = QString::fromLatin1(NotificationScheduler::kBlueprintReminderID);

    test::click(planning);
    EXPECT_TRUE(time->isEnabled());
    const std::vector<QString> armed = pendingIdentifiers();
    // Exactly one: a count of 2 would mean the reminder was scheduled twice.
    EXPECT_EQ(std::count(armed.begin(), armed.end(), reminderID), 1);
    // Setting the time is itself the edit, and the store is read right after it.
    time->setTime(QTime(7, 5));
    const UserPreferences stored = UserPreferences::load(h.defaults);
    EXPECT_TRUE(stored.planningReminderEnabled);
    EXPECT_EQ(stored.planningReminderTime.hour, 7);
    EXPECT_EQ(stored.planningReminderTime.minute, 5);

    // Another switch leaves the fields it does not own as the manager holds them.
    UserPreferences elsewhere = h.preferences->preferences();
    // Changes a field through the manager while the page is open. If the page saved a copy taken
    // when it opened, the next click would turn this back to false.
    elsewhere.budgetWarningNotificationsEnabled = true;
    h.preferences->update(elsewhere);
    test::click(page->findChild<SettingsSwitch*>(QStringLiteral("timerReminders")));
    EXPECT_TRUE(UserPreferences::load(h.defaults).timerReminderNotificationsEnabled);
    EXPECT_TRUE(UserPreferences::load(h.defaults).budgetWarningNotificationsEnabled);

    test::click(planning);
    const std::vector<QString> after = pendingIdentifiers();
    // Switching off must withdraw the pending request as well as store the choice, or the reminder
    // would still fire.
    EXPECT_EQ(std::count(after.begin(), after.end(), reminderID), 0);
    EXPECT_FALSE(UserPreferences::load(h.defaults).planningReminderEnabled);
}

TEST_F(SettingsScreenTest, PermissionsSayWhatIsAllowedAndWhereItIsSet)
{
    h.openSettings();
    QWidget* page = h.openPane(SettingsPane::privacy);
    // Looks the row up by its title on every call, so it still works if the page rebuilds its
    // rows. A missing row gives an empty text, which fails the comparison; a row that exists must
    // have a statusValue child.
    const auto valueOf = [page](const char* title) {
        QWidget* row = page->findChild<QWidget*>(QStringLiteral("row-") + QLatin1String(title));
        return row ? row->findChild<SettingsText*>(QStringLiteral("statusValue"))->text() : QString();
    };
    EXPECT_EQ(valueOf("Calendar Access"), QStringLiteral("Allowed"));
    // The expected text follows the centre's present state, because an earlier case may have
    // granted permission. The hint on where to change it appears only when notifications are not
    // allowed.
    const bool allowed = notificationStatus() == Status::authorized;
    EXPECT_EQ(valueOf("Notifications"), allowed ? QStringLiteral("Allowed") : QStringLiteral("Off"));
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("notificationsWhere")) != nullptr, !allowed);

    // Access taken away while the page is open shows at once, with the way to the folder.
    h.calendarManager->setIsCalendarAuthorized(false);
    // The page hears of the change while open, and is given a turn to update before it is read.
    h.settle();
    EXPECT_EQ(valueOf("Calendar Access"), QStringLiteral("Off"));
}

TEST_F(SettingsScreenTest, AboutShowsTheVersionTheAcknowledgementsAndExportsTheData)
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("mine.json"));
    SettingsView* settings = h.openSettings();
    std::vector<QString> proposed;
    // Stands in for the file dialog and notes the name offered. It must be in place before the
    // export row is clicked, and it refers to a local of this case, so it must not be called after
    // the case ends.
    settings->services().chooseDataExportLocation = [&proposed, target](QWidget*, const QString& name) {
        proposed.push_back(name);
        return std::optional<QString>(target);
    };
    QWidget* page = h.openPane(SettingsPane::about);

    // Acknowledgements: one 520 wide panel beside the row; a second click presents no second one.
    auto* row = page->findChild<QAbstractButton*>(QStringLiteral("acknowledgementsRow"));
    test::click(row);
    test::click(row);
    ASSERT_EQ(h.panels.stack().size(), 1u);
    EXPECT_EQ(h.panels.stack().front().width, 520);
    EXPECT_EQ(h.panels.stack().front().placement, MirnPanelPlacement::anchored(QStringLiteral("acknowledgementsRow")));
    h.screenshots(QStringLiteral("acknowledgements"));
    std::vector<QString> names;
    for (const auto& entry : AcknowledgementsSheet::acknowledgements())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<QString>{"Qt 6", "SQLite", "libical", "Inter", "EB Garamond", "GFS Didot", "DejaVu"}));
    h.panels.dismissAll();
    auto* about = page->findChild<AboutMirnSettingsView*>();
    // The page must forget the panel's id once the panel is closed from outside, so that the next
    // click can present it again.
    EXPECT_EQ(about->acknowledgementsPanelID(), std::nullopt);
    test::click(row);  // opens again after a close
    EXPECT_EQ(h.panels.stack().size(), 1u);
    h.panels.dismissAll();

    test::click(page->findChild<QAbstractButton*>(QStringLiteral("exportMyDataRow")));
    // The date in the offered name is the same day as generatedAt in the file.
    EXPECT_EQ(proposed, std::vector<QString>{QStringLiteral("Mirn-Export-2025-03-05.json")});
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root.value("formatVersion").toInt(), 1);
    EXPECT_EQ(root.value("generatedAt").toString(), QStringLiteral("2025-03-05T09:00:00.900Z"));
    EXPECT_EQ(root.value("preferences").toObject().value("hasCompletedOnboarding").toBool(), true);
    // After a successful export the last thing opened is the saved file's own URL.
    EXPECT_EQ(h.opened.back(), QUrl::fromLocalFile(target));
    // The page says where the file went.
    auto* status = page->findChild<QLabel*>(QStringLiteral("exportMyDataStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("Saved “mine.json” in %1.").arg(CalendarFolderAccess::displayPath(folder.path())));
    // Saved straight into the home folder, the line names it rather than leaving a bare "~".
    EXPECT_EQ(AboutMirnSettingsView::exportSavedLine(QDir::home().filePath(QStringLiteral("mine.json"))),
              QStringLiteral("Saved “mine.json” in your home folder (%1).").arg(QDir::toNativeSeparators(QDir::homePath())));
    // Below the home folder the path is shortened, so Documents reads as ~/Documents.
    EXPECT_EQ(AboutMirnSettingsView::exportSavedLine(QDir::home().filePath(QStringLiteral("Documents/mine.json"))),
              QStringLiteral("Saved “mine.json” in ~/Documents."));
}

// Tries two targets that must be refused and then checks that neither attempt touched the file
// already there.
TEST_F(SettingsScreenTest, AnExportThatCannotBeSavedSaysWhyAndKeepsWhatWasThere)
{
    QTemporaryDir folder;
    const QString earlier = folder.filePath(QStringLiteral("earlier.json"));
    {
        // The inner scope closes the file, so its content is on disk before an export is tried.
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    const QString link = folder.filePath(QStringLiteral("linked.json"));
    ASSERT_TRUE(QFile::link(earlier, link));
    QString target;
    SettingsView* settings = h.openSettings();
    // The target is captured by reference, so each round can choose another path without replacing
    // the callback.
    settings->services().chooseDataExportLocation = [&target](QWidget*, const QString&) { return std::optional<QString>(target); };
    QWidget* page = h.openPane(SettingsPane::about);
    auto* row = page->findChild<QAbstractButton*>(QStringLiteral("exportMyDataRow"));
    auto* status = page->findChild<QLabel*>(QStringLiteral("exportMyDataStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isVisible());

    // The first target is a link to the existing file. The second treats that file as if it were a
    // folder, which makes the system refuse the path.
    const std::pair<QString, QString> cases[] = {
        {link, QStringLiteral("Not saved: “linked.json” is a link to another file")},
        {earlier + QStringLiteral("/inside.json"), QStringLiteral("Not saved: Not a directory.")},
    };
    for (const auto& [chosen, said] : cases) {
        target = chosen;
        // Remembers how many items have been opened so far; a failed export must not add one.
        const std::size_t revealed = h.opened.size();
        test::click(row);
        EXPECT_TRUE(status->isVisible());
        EXPECT_TRUE(status->text().startsWith(said)) << status->text().toStdString();
        EXPECT_EQ(h.opened.size(), revealed);
    }
    QFile kept(earlier);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Writing through the link would have replaced this text.
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    // The link must also survive as a link, not be swapped for a plain file of the same name.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    h.screenshots(QStringLiteral("export-failed"));
}

TEST(SettingsTexts, StoredClockTimesVersionAndIncidentCount)
{
    // A stored time without an hour or a minute shows 7 or 30 in their place.
    platform::DateComponents late;
    // Only the hour is set. The missing minute becomes 30, giving 22:30, while empty components
    // give 7:30.
    late.hour = 22;
    EXPECT_EQ(clockTime({}), QTime(7, 30));
    EXPECT_EQ(clockTime(late), QTime(22, 30));
    EXPECT_EQ(clockTime(timeOfDay(6, 5)), QTime(6, 5));

    // The build number is added in brackets only when it has text, so an empty one leaves "2.3"
    // and not "2.3 ()". A version that is absent, or is a number and not a string, falls back to
    // "1.0".
    const std::pair<QVariantMap, const char*> versions[] = {
        {{}, "1.0"},
        {{{"CFBundleShortVersionString", "2.3"}, {"CFBundleVersion", ""}}, "2.3"},
        {{{"CFBundleShortVersionString", "2.3"}, {"CFBundleVersion", "41"}}, "2.3 (41)"},
        {{{"CFBundleShortVersionString", 7}}, "1.0"},
    };
    for (const auto& [info, text] : versions)
        EXPECT_EQ(AboutMirnSettingsView::versionText(info), QString::fromLatin1(text));
    // Zero has wording of its own; from 1 upwards the count is simply put in front.
    EXPECT_EQ(AboutMirnSettingsView::incidentCountText(0), QStringLiteral("None recorded"));
    EXPECT_EQ(AboutMirnSettingsView::incidentCountText(1), QStringLiteral("1 recorded"));
    EXPECT_EQ(AboutMirnSettingsView::incidentCountText(12), QStringLiteral("12 recorded"));
}

}  // namespace
}  // namespace mirn
