/*
 * Builds the pages shown inside the settings panes: daily rhythm, usual week, calendar choice,
 * notifications, privacy and about. Each page gets a SettingsServices and builds its rows from the
 * shared row helpers. Edits go the same way on the pages that store preferences themselves: read
 * the manager's current preferences, change this page's fields, hand the result back through
 * update. Pages with outside state read it again when shown, and callbacks that may outlive a page
 * hold a QPointer to it. The about page also shows the acknowledgements panel and runs the data
 * export.
 */
#include "ui/settings/SettingsPages.h"

#include "calendar/CalendarManager.h"
#include "diagnostics/DataExporter.h"
#include "model/MirnPreferencesManager.h"
#include "model/ClockText.h"
#include "platform/Clock.h"
#include "platform/EventStore.h"
#include "practices/HabitStore.h"
#include "rhythm/EnergyProfileManager.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "state/MirnArch.h"
#include "ui/kit/AvailabilityGridView.h"
#include "ui/kit/CalendarFolderAccess.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/settings/SettingsPageKit.h"
#include "ui/settings/SettingsRows.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace mirn {

namespace {

// Shown both in the notice on the notifications page and in the privacy page's status row, so the
// two give the same reason.
const char* const kNotificationUse =
    "Mirn uses notifications for planning reminders, task starts, timer check-ins, and budget warnings.";

// The picker is made without a parent; the caller passes it to SettingsRows::control to be placed
// in a row.
QTimeEdit* makeTimePicker(const QTime& time)
{
    auto* picker = new QTimeEdit(time);
    picker->setDisplayFormat(QStringLiteral("h:mm AP"));
    picker->setFixedWidth(110);
    return picker;
}

// Keeps hour and minute only; seconds are dropped.
TimeOfDay componentsOf(const QTime& time)
{
    return timeOfDay(time.hour(), time.minute());
}

QVBoxLayout* bareColumn(QWidget* widget)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

}  // namespace

// The way back from componentsOf. Each missing part is filled by itself: nothing set gives 7:30,
// and an hour of 9 without minutes gives 9:30.
QTime clockTime(const platform::DateComponents& components)
{
    return QTime(components.hour.value_or(7), components.minute.value_or(30));
}

QString peakWindowText(const QTime& wake, Chronotype chronotype)
{
    const auto [start, end] = EnergyProfileManager::peakWindowComponents(componentsOf(wake), chronotype);
    return clockText(start) + QLatin1Char('-') + clockText(end);
}

// ---- Daily rhythm

DailyRhythmSettingsView::DailyRhythmSettingsView(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("dailyRhythmPage"));
    auto* scaffold = new SettingsDetailScaffold(this);
    bareColumn(this)->addWidget(scaffold);
    auto* rows = new FlatRows(0, scaffold);
    scaffold->addBlock(rows);

    // The controls get their stored values before any signal is connected, so building the page
    // saves nothing.
    const UserPreferences stored = UserPreferences::load(services_.defaults);
    wake_ = makeTimePicker(clockTime(stored.wakeTime));
    wake_->setObjectName(QStringLiteral("wakeTime"));
    bed_ = makeTimePicker(clockTime(stored.bedTime));
    bed_->setObjectName(QStringLiteral("bedTime"));
    chronotype_ = new QComboBox;
    chronotype_->setObjectName(QStringLiteral("chronotype"));
    chronotype_->addItems({QStringLiteral("Early"), QStringLiteral("Midday"), QStringLiteral("Later"), QStringLiteral("Two stretches")});
    chronotype_->setFixedWidth(150);
    // The list index is used as the Chronotype value here, in storeChronotype and in showPeak, so
    // the four entries must stay in the order of the enum.
    chronotype_->setCurrentIndex(static_cast<int>(stored.chronotype));

    rows->addRow(SettingsRows::control(QStringLiteral("Wake Time"), std::nullopt, std::nullopt, 2, wake_, rows));
    rows->addRow(SettingsRows::control(QStringLiteral("Bedtime"), std::nullopt, std::nullopt, 2, bed_, rows));
    rows->addRow(SettingsRows::control(QStringLiteral("Best hours"), std::nullopt, std::nullopt, 2, chronotype_, rows));
    QWidget* peakRow = SettingsRows::value(QStringLiteral("Peak Window"), QString(), rows);
    // The label is found by its object name and kept, so later changes only replace its text.
    // showPeak uses it without a check, so the row must contain a child called "value".
    peak_ = peakRow->findChild<SettingsText*>(QStringLiteral("value"));
    rows->addRow(peakRow);
    showPeak();

    // The peak window depends on the wake time and the chronotype, so those two refresh it; a new
    // bedtime is only stored.
    connect(wake_, &QTimeEdit::timeChanged, this, [this] {
        showPeak();
        storeTimes();
    });
    connect(bed_, &QTimeEdit::timeChanged, this, [this] { storeTimes(); });
    connect(chronotype_, &QComboBox::currentIndexChanged, this, [this] {
        showPeak();
        storeChronotype();
    });
}

QString DailyRhythmSettingsView::peakWindow() const
{
    return peak_->text();
}

// The manager's preferences may have changed while the page was hidden, so the controls are set
// again each time it is shown.
void DailyRhythmSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reload();
}

void DailyRhythmSettingsView::reload()
{
    // A reloaded value that differs from the page's counts as a change and is stored.
    const UserPreferences current = services_.preferences.preferences();
    wake_->setTime(clockTime(current.wakeTime));
    bed_->setTime(clockTime(current.bedTime));
    chronotype_->setCurrentIndex(static_cast<int>(current.chronotype));
    showPeak();
}

// Starts from the manager's present preferences, so fields this page does not show keep their
// values. Both times are written whichever one changed.
void DailyRhythmSettingsView::storeTimes()
{
    UserPreferences updated = services_.preferences.preferences();
    updated.wakeTime = componentsOf(wake_->time());
    updated.bedTime = componentsOf(bed_->time());
    services_.preferences.update(updated);
}

void DailyRhythmSettingsView::storeChronotype()
{
    const auto chosen = static_cast<Chronotype>(chronotype_->currentIndex());
    UserPreferences updated = services_.preferences.preferences();
    // When reload moves the list to the stored value the two are equal, and leaving here keeps
    // that from being marked as the user's own override.
    if (updated.chronotype == chosen)
        return;
    updated.chronotype = chosen;
    updated.chronotypeManuallyOverridden = true;
    services_.preferences.update(updated);
}

// Works from what the controls show, not from the stored preferences, so it is right even before a
// change has been saved.
void DailyRhythmSettingsView::showPeak()
{
    peak_->setText(peakWindowText(wake_->time(), static_cast<Chronotype>(chronotype_->currentIndex())));
}

// ---- Usual week

// The week the planner works with: stored, or derived from the rhythm with the day's edge where the
// planner puts it (a zero edge would make every derived hour a deadline-only tail).
namespace {
// The availability page and the data export both call this, so the exported week is worked out in
// the same way as the one on screen.
WeeklyAvailability usualWeek(const SettingsServices& services, const platform::Calendar& calendar)
{
    return services.preferences.preferences()
        .schedulingSnapshot(services.preferences.profileManager().endOfWorkHour(), services.clock.now(), calendar, services.defaults)
        .availability;
}
}  // namespace

AvailabilityWeekSettingsView::AvailabilityWeekSettingsView(SettingsServices services, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("availabilityPage"));
    QVBoxLayout* column = bareColumn(this);
    const platform::Calendar calendar = services.calendar();
    const WeeklyAvailability week = usualWeek(services, calendar);
    // The grid's callback runs long after the constructor's own services parameter is gone, so it
    // captures a pointer to the manager instead. The manager must outlive the grid.
    MirnPreferencesManager* manager = &services.preferences;
    auto* grid = new AvailabilityGridView(week, calendar,
                                          [manager](const WeeklyAvailability& edited) { manager->setWeeklyAvailability(edited); }, this);
    grid->takeWakingHoursFrom(*manager);
    column->addWidget(grid);
    auto* caption = new SettingsText(QString::fromLatin1(kCaption), SettingsInk::secondary, MirnFont::sans(12), std::nullopt, this);
    column->addWidget(caption);
}

// ---- Calendar selection

CalendarSelectionSettingsView::CalendarSelectionSettingsView(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("calendarSelectionPage"));
    scaffold_ = new SettingsDetailScaffold(this);
    bareColumn(this)->addWidget(scaffold_);
    // Calendars are read from a folder on this desktop: the notice opens it.
    const QString folder = services_.calendarManager.store().rootPath();
    const auto open = services_.openUrl;
    notice_ = new PermissionNotice(QStringLiteral("Calendar access is off."),
                                   QStringLiteral("Mirn can still plan tasks, but it won't know when you're busy. "
                                                  "Calendars are read from %1 (Choose folder… below picks another folder).")
                                       .arg(folder),
                                   QStringLiteral("Open Calendars Folder"),
                                   [open, folder] {
                                       if (open)
                                           open(QUrl::fromLocalFile(folder));
                                   },
                                   scaffold_);
    scaffold_->addBlock(notice_);
    rows_ = new FlatRows(39, scaffold_);
    scaffold_->addBlock(rows_);
    // Authorization can change while the page is open; the notice and the list are then both
    // brought up to date by reloadSelections.
    connect(&services_.calendarManager, &CalendarManager::isCalendarAuthorizedChanged, this, [this] { reloadSelections(); });
    // No selections have been read yet, so this first pass sets only the notice and leaves the
    // list empty; showEvent fills it.
    rebuild();
}

void CalendarSelectionSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reloadSelections();
}

// Authorization is refreshed first, so the calendars are read under the current permission. Code
// reacting to that refresh may close the page, hence the guard before any member is touched again.
void CalendarSelectionSettingsView::reloadSelections()
{
    QPointer<CalendarSelectionSettingsView> guard(this);
    services_.calendarManager.refreshAuthorization();
    if (!guard)
        return;
    selections_ = services_.calendarManager.calendarSelections();
    rebuild();
}

void CalendarSelectionSettingsView::rebuild()
{
    notice_->setVisible(!services_.calendarManager.isCalendarAuthorized());
    // clear() defers deletion, so a toggle whose click led here can finish its own handler.
    rows_->clear();
    for (std::size_t i = 0; i < selections_.size(); ++i) {
        rows_->addRow(SettingsRows::calendarSelection(selections_[i],
                                                      [this, i](bool on) {
                                                          // The callback knows its calendar by index, and
                                                          // selections_ may have been replaced since the row
                                                          // was made, so the bound is checked first. A toggle
                                                          // that repeats the held state saves nothing.
                                                          if (i < selections_.size() && selections_[i].isSelected != on) {
                                                              selections_[i].isSelected = on;
                                                              saveSelection();
                                                          }
                                                      },
                                                      rows_));
    }
    rows_->setVisible(!selections_.empty());
}

// Collects the chosen IDs in list order and replaces the stored list as a whole. With every
// calendar switched off, an empty list is stored.
void CalendarSelectionSettingsView::saveSelection()
{
    QStringList chosen;
    for (const CalendarSelection& selection : selections_) {
        if (selection.isSelected)
            chosen.append(selection.calendarID);
    }
    UserPreferences updated = services_.preferences.preferences();
    updated.selectedCalendarIDs = chosen;
    services_.preferences.update(updated);
}

// ---- Notifications

NotificationSettingsView::NotificationSettingsView(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), preferences_(UserPreferences::load(services_.defaults))
{
    setObjectName(QStringLiteral("notificationsPage"));
    scaffold_ = new SettingsDetailScaffold(this);
    bareColumn(this)->addWidget(scaffold_);
    rows_ = new FlatRows(0, scaffold_);
    scaffold_->addBlock(rows_);

    // Makes the handler for one toggle from a pointer to its preference field, so three toggles
    // share the same code. The handler keeps the page's copy in step and then saves.
    const auto saveOn = [this](bool UserPreferences::*field) {
        return [this, field](bool on) {
            preferences_.*field = on;
            // Only the planning reminder has a time, which can be edited while that reminder is on
            // and notifications are allowed. time_ is created after the planning toggle, so this
            // handler must not run while the rows are still being built.
            if (field == &UserPreferences::planningReminderEnabled)
                time_->setEnabled(allowed() && on);
            saveNotificationPreferences();
        };
    };
    rows_->addRow(SettingsRows::toggle(QStringLiteral("Planning reminder"),
                                       QStringLiteral("Reminds you in the evening to look over tomorrow."), std::nullopt, 2,
                                       preferences_.planningReminderEnabled, saveOn(&UserPreferences::planningReminderEnabled),
                                       rows_, &planning_));
    time_ = makeTimePicker(clockTime(preferences_.planningReminderTime));
    time_->setObjectName(QStringLiteral("reminderTime"));
    // Connected after the picker has its stored time, so that first value is not taken for an
    // edit.
    connect(time_, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        preferences_.planningReminderTime = componentsOf(time);
        saveNotificationPreferences();
    });
    rows_->addRow(SettingsRows::control(QStringLiteral("Reminder time"), std::nullopt, std::nullopt, 2, time_, rows_));
    rows_->addRow(SettingsRows::toggle(QStringLiteral("Task start reminders"),
                                       QStringLiteral("Reminds you when a scheduled task is about to begin."), std::nullopt, 2,
                                       preferences_.taskStartNotificationsEnabled,
                                       saveOn(&UserPreferences::taskStartNotificationsEnabled), rows_, &taskStart_));
    rows_->addRow(SettingsRows::toggle(QStringLiteral("Timer reminders"), QStringLiteral("Checks in when a task runs past its estimate."),
                                       std::nullopt, 2, preferences_.timerReminderNotificationsEnabled,
                                       saveOn(&UserPreferences::timerReminderNotificationsEnabled), rows_, &timer_));
    // The toggles come back through the last argument of SettingsRows::toggle, so they can be
    // named here and set again in rebuild.
    planning_->setObjectName(QStringLiteral("planningReminder"));
    taskStart_->setObjectName(QStringLiteral("taskStartReminders"));
    timer_->setObjectName(QStringLiteral("timerReminders"));
    rebuild();
}

// Provisional permission counts as allowed; undecided and denied do not. The reminder controls are
// enabled from this.
bool NotificationSettingsView::allowed() const
{
    using Status = platform::NotificationAuthorizationStatus;
    return status_ == Status::authorized || status_ == Status::provisional;
}

void NotificationSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadSettings();
}

// Asks for the permission state and, once it arrives, takes the manager's latest preferences as
// well before redrawing. The answer may come after the pane has closed, so the callback holds a
// guarded pointer. Without a notification center the page keeps what it has.
void NotificationSettingsView::loadSettings()
{
    if (!services_.notificationCenter)
        return;
    QPointer<NotificationSettingsView> guard(this);
    services_.notificationCenter->getAuthorizationStatus([guard](platform::NotificationAuthorizationStatus status) {
        if (!guard)
            return;
        guard->status_ = status;
        guard->preferences_ = guard->services_.preferences.preferences();
        guard->rebuild();
    });
}

// Brings the page in line with status_ and preferences_. The notice is made afresh, because its
// text and button differ between the two states that need one; the rows stay and only change their
// values.
void NotificationSettingsView::rebuild()
{
    using Status = platform::NotificationAuthorizationStatus;
    if (notice_) {
        // Its own button may be what asked for this rebuild.
        notice_->hide();
        notice_->deleteLater();
        notice_ = nullptr;
    }
    if (status_ == Status::notDetermined || status_ == Status::denied) {
        const bool asked = status_ == Status::denied;
        // The desktop has no settings pane to open from here: a refused permission is looked at again.
        notice_ = new PermissionNotice(asked ? QStringLiteral("Notifications are off in your desktop's settings.")
                                             : QStringLiteral("Mirn has not asked to send you notifications yet."),
                                       QString::fromLatin1(kNotificationUse),
                                       asked ? QStringLiteral("Check Again") : QStringLiteral("Allow Notifications"),
                                       [this] { noticeAction(); }, scaffold_);
        // Index 0 keeps the notice above the rows, which were added to the scaffold first.
        scaffold_->insertBlock(0, notice_);
    }
    // Without the blockers, setting the controls would look like edits and write the preferences
    // back. They last to the end of the function and then restore the signals.
    const QSignalBlocker a(planning_), b(time_), c(taskStart_), d(timer_);
    planning_->setChecked(preferences_.planningReminderEnabled);
    time_->setTime(clockTime(preferences_.planningReminderTime));
    taskStart_->setChecked(preferences_.taskStartNotificationsEnabled);
    timer_->setChecked(preferences_.timerReminderNotificationsEnabled);
    // The toggle's parent widget is disabled, not just the toggle, so what stands beside it in the
    // same parent is disabled too.
    for (QWidget* control : {static_cast<QWidget*>(planning_), static_cast<QWidget*>(taskStart_), static_cast<QWidget*>(timer_)})
        control->parentWidget()->setEnabled(allowed());
    // Both conditions count: with notifications allowed but the planning reminder off, the time
    // stays disabled.
    time_->setEnabled(allowed() && preferences_.planningReminderEnabled);
}

// One handler serves both notice buttons. Permission is requested only while it is undecided; in
// another state the click just reads the status again.
void NotificationSettingsView::noticeAction()
{
    if (!services_.notificationCenter)
        return;
    if (status_ != platform::NotificationAuthorizationStatus::notDetermined) {
        loadSettings();
        return;
    }
    QPointer<NotificationSettingsView> guard(this);
    // The outcome passed to this callback is ignored: loadSettings reads the status itself, so the
    // page is updated by one path whether permission was given or refused.
    services_.notificationCenter->requestAuthorization([guard](bool, std::optional<QString>) {
        if (guard)
            guard->loadSettings();
    });
}

// Copies just the four notification fields onto the manager's current preferences. Storing the
// page's whole copy would undo changes made elsewhere since it was loaded.
void NotificationSettingsView::saveNotificationPreferences()
{
    UserPreferences updated = services_.preferences.preferences();
    updated.planningReminderEnabled = preferences_.planningReminderEnabled;
    updated.planningReminderTime = preferences_.planningReminderTime;
    updated.taskStartNotificationsEnabled = preferences_.taskStartNotificationsEnabled;
    updated.timerReminderNotificationsEnabled = preferences_.timerReminderNotificationsEnabled;
    services_.preferences.update(updated);
}

// ---- Privacy

PrivacySettingsView::PrivacySettingsView(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("privacyPage"));
    auto* scaffold = new SettingsDetailScaffold(this);
    bareColumn(this)->addWidget(scaffold);
    rows_ = new FlatRows(0, scaffold);
    scaffold->addBlock(rows_);
    // Calendar permission reaches the rows through this signal, while the notification status
    // comes from refreshStatuses.
    connect(&services_.calendarManager, &CalendarManager::isCalendarAuthorizedChanged, this, [this] { rebuild(); });
    rebuild();
}

void PrivacySettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshStatuses();
}

void PrivacySettingsView::refreshStatuses()
{
    QPointer<PrivacySettingsView> guard(this);
    services_.calendarManager.refreshAuthorization();
    // The guard has to be tested first, because services_ belongs to the page and cannot be read
    // once the page is gone.
    if (!guard || !services_.notificationCenter)
        return;
    services_.notificationCenter->getAuthorizationStatus([guard](platform::NotificationAuthorizationStatus status) {
        if (!guard)
            return;
        guard->status_ = status;
        guard->rebuild();
    });
}

// Makes every row afresh, since which rows exist depends on the two permissions: the button for
// opening the folder appears only without calendar access, and the explanatory text only without
// notifications.
void PrivacySettingsView::rebuild()
{
    using Status = platform::NotificationAuthorizationStatus;
    rows_->clear();
    const bool calendars = services_.calendarManager.isCalendarAuthorized();
    const bool notifications = status_ == Status::authorized || status_ == Status::provisional;
    rows_->addRow(SettingsRows::status(
        QStringLiteral("Calendar Access"), calendars ? QStringLiteral("Allowed") : QStringLiteral("Off"),
        QStringLiteral("Mirn reads selected calendars to avoid scheduling over real commitments. It writes task blocks only to "
                       "the Mirn calendar."),
        std::nullopt, rows_));
    // The folder in use, and another chosen here as in the first-run step.
    rows_->addRow(SettingsRows::status(QStringLiteral("Calendars Folder"),
                                       CalendarFolderAccess::displayPath(services_.calendarManager.store().rootPath()),
                                       QStringLiteral("Your task lists and calendars are the folders inside it."), std::nullopt,
                                       rows_));
    // When chooseFolder returns false the rows stay as they are. A queued rebuild is dropped if
    // the page is destroyed before it runs.
    rows_->addRow(SettingsRows::inlineAction(QStringLiteral("Choose folder…"),
                                             [this] {
                                                 if (!CalendarFolderAccess::chooseFolder(this, services_.calendarManager.store(),
                                                                                         services_.defaults))
                                                     return;
                                                 // The rows are rebuilt once this click is over.
                                                 QMetaObject::invokeMethod(this, [this] { rebuild(); },
                                                                           Qt::QueuedConnection);
                                             },
                                             rows_));
    if (!calendars) {
        // Read at each rebuild, so after another folder is chosen the button opens the new one.
        const QString folder = services_.calendarManager.store().rootPath();
        const auto open = services_.openUrl;
        rows_->addRow(SettingsRows::inlineAction(QStringLiteral("Open Calendars Folder"),
                                                 [open, folder] {
                                                     if (open)
                                                         open(QUrl::fromLocalFile(folder));
                                                 },
                                                 rows_));
    }
    rows_->addRow(SettingsRows::status(QStringLiteral("Notifications"),
                                       notifications ? QStringLiteral("Allowed") : QStringLiteral("Off"),
                                       QString::fromLatin1(kNotificationUse), std::nullopt, rows_));
    // The text tells an undecided permission, which can still be turned on from the notifications
    // page, from one that the desktop blocks.
    if (!notifications) {
        // The desktop has no pane to open from here: say where the setting lives.
        auto* where = new QWidget(rows_);
        QHBoxLayout* layout = SettingsRows::chrome(where, 48);
        layout->addWidget(new SettingsText(status_ == Status::notDetermined
                                               ? QStringLiteral("Turn them on in Settings, Notifications; your desktop's "
                                                                "notification settings decide how they are shown.")
                                               : QStringLiteral("Notifications are blocked in your desktop's notification settings."),
                                           SettingsInk::secondary, MirnFont::sans(12), std::nullopt, where),
                          1);
        where->setObjectName(QStringLiteral("notificationsWhere"));
        rows_->addRow(where);
    }
}

// ---- About

AboutMirnSettingsView::AboutMirnSettingsView(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("aboutPage"));
    // Without a counter the page shows 0, which reads as "None recorded".
    incidentCount_ = services_.incidentCount ? services_.incidentCount() : 0;
    auto* scaffold = new SettingsDetailScaffold(this);
    bareColumn(this)->addWidget(scaffold);

    auto* version = new FlatRows(0, scaffold);
    version->addRow(SettingsRows::value(QStringLiteral("Version"), versionText(services_.bundleInfo), version));
    version->addRow(SettingsRows::value(QStringLiteral("Privacy Note"), QStringLiteral("Calendar-aware scheduling stays on device."), version));
    scaffold->addBlock(version);

    auto* acknowledgements = new FlatRows(0, scaffold);
    QAbstractButton* row = SettingsRows::navigation(QStringLiteral("Acknowledgements"),
                                                    QStringLiteral("Open-source libraries and fonts used in Mirn."), std::nullopt,
                                                    [this] { setShowingAcknowledgements(true); }, acknowledgements);
    row->setObjectName(QStringLiteral("acknowledgementsRow"));
    // setShowingAcknowledgements places its panel by this same anchor name, so the two strings
    // must match.
    reportPanelAnchor(row, MirnPanelAnchor{QStringLiteral("acknowledgementsRow")});
    acknowledgements->addRow(row);
    scaffold->addBlock(acknowledgements);

    auto* actions = new FlatRows(0, scaffold);
    // Wraps an optional action for a row. The inner lambda holds its own copy of the function, and
    // an empty one makes the click do nothing.
    const auto call = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    QAbstractButton* support = SettingsRows::navigation(QStringLiteral("Contact Support"), services_.supportAddress, std::nullopt,
                                                        call(services_.contactSupport), actions);
    support->setObjectName(QStringLiteral("contactSupportRow"));
    actions->addRow(support);
    QAbstractButton* diagnostics = SettingsRows::navigation(
        QStringLiteral("Export Diagnostics..."),
        QStringLiteral("Last 24 hours of app logs, saved as a text file. No task content is included."), std::nullopt,
        call(services_.exportDiagnostics), actions);
    diagnostics->setObjectName(QStringLiteral("exportDiagnosticsRow"));
    actions->addRow(diagnostics);
    QAbstractButton* data = SettingsRows::navigation(QStringLiteral("Export My Data..."),
                                                     QStringLiteral("Everything Mirn has learned about you, saved as one JSON file."),
                                                     std::nullopt, [this] { exportMyData(); }, actions);
    data->setObjectName(QStringLiteral("exportMyDataRow"));
    actions->addRow(data);
    // Where the export went, or why it was not saved.
    exportStatus_ = new SettingsText(QString(), SettingsInk::secondary, MirnFont::sans(12), std::nullopt, actions);
    exportStatus_->setObjectName(QStringLiteral("exportMyDataStatus"));
    exportStatus_->setContentsMargins(16, 6, 16, 10);
    // Hidden before it is added, so FlatRows treats the export row as the last one and draws no
    // divider below it. Once the line is shown, the event filter adds that divider.
    exportStatus_->hide();
    actions->addRow(exportStatus_);
    scaffold->addBlock(actions);

    auto* incidents = new FlatRows(0, scaffold);
    QWidget* countRow = SettingsRows::value(QStringLiteral("Recorded incidents"), incidentCountText(incidentCount_), incidents);
    // Kept so that showEvent can replace the text without building the row again.
    incidents_ = countRow->findChild<SettingsText*>(QStringLiteral("value"));
    incidents->addRow(countRow);
    QAbstractButton* reveal = SettingsRows::navigation(
        QStringLiteral("Show Incident Log in Files"),
        QStringLiteral("A local file with counts, timings, and versions. Nothing is sent automatically."), std::nullopt,
        call(services_.revealIncidents), incidents);
    reveal->setObjectName(QStringLiteral("revealIncidentsRow"));
    incidents->addRow(reveal);
    scaffold->addBlock(incidents);
}

AboutMirnSettingsView::~AboutMirnSettingsView() = default;

void AboutMirnSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Incidents may have been recorded since the page was built or last shown, so the count is
    // taken again.
    incidentCount_ = services_.incidentCount ? services_.incidentCount() : 0;
    incidents_->setText(incidentCountText(incidentCount_));
}

// Only string values are accepted. Without a short version the text starts as "1.0", and a build
// of "7" makes it "1.0 (7)"; a missing, empty or non-string build adds nothing.
QString AboutMirnSettingsView::versionText(const QVariantMap& info)
{
    const QVariant shortVersion = info.value(QStringLiteral("CFBundleShortVersionString"));
    QString text = shortVersion.typeId() == QMetaType::QString ? shortVersion.toString() : QStringLiteral("1.0");
    const QVariant build = info.value(QStringLiteral("CFBundleVersion"));
    if (build.typeId() == QMetaType::QString && !build.toString().isEmpty())
        text += QStringLiteral(" (%1)").arg(build.toString());
    return text;
}

// For example, 0 gives "None recorded" and 3 gives "3 recorded".
QString AboutMirnSettingsView::incidentCountText(std::size_t count)
{
    if (count == 0)
        return QStringLiteral("None recorded");
    return QStringLiteral("%1 recorded").arg(count);
}

// Keeps the flag and the panel in step from both sides: the row opens the panel through here, and
// the panel's own closing comes back through onDismiss. The early return for an unchanged state
// ends that round trip.
void AboutMirnSettingsView::setShowingAcknowledgements(bool showing)
{
    if (showing == showingAcknowledgements_)
        return;
    showingAcknowledgements_ = showing;
    if (!showing) {
        // The ID is set only while a panel is up. When the panel closed by itself, onDismiss has
        // already cleared it and no second dismissal is sent.
        if (acknowledgementsPanelID_)
            services_.panels.dismiss(*acknowledgementsPanelID_);
        return;
    }
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = 520;
    panel.surface = MirnPanelSurface::app;
    panel.placement = MirnPanelPlacement::anchored(QStringLiteral("acknowledgementsRow"));
    panel.content = [](std::function<void()> dismiss) { return new AcknowledgementsSheet(std::move(dismiss)); };
    // The page may be gone (its pane closed) when the panel closes.
    QPointer<AboutMirnSettingsView> guard(this);
    panel.onDismiss = [guard] {
        if (!guard)
            return;
        // The ID is cleared before the flag is changed; in the other order
        // setShowingAcknowledgements would try to dismiss a panel that is already closing.
        guard->acknowledgementsPanelID_.reset();
        guard->setShowingAcknowledgements(false);
    };
    // Stored before present is called, because the panel is moved into that call, and so that an
    // onDismiss arriving during it finds the ID already set.
    acknowledgementsPanelID_ = panel.id;
    services_.panels.present(std::move(panel));
}

QString AboutMirnSettingsView::exportSavedLine(const QString& path)
{
    // The folder by a name a person knows: the home folder is not left as a bare "~".
    const QFileInfo saved(path);
    // Both paths are cleaned before they are compared, so a trailing slash or a "." part does not
    // hide that they are the same folder.
    const QString folder = QDir::cleanPath(saved.absolutePath());
    const QString where = folder == QDir::cleanPath(QDir::homePath())
                              ? QStringLiteral("your home folder (%1)").arg(QDir::toNativeSeparators(folder))
                              : CalendarFolderAccess::displayPath(folder);
    // Both values go into one arg call, which fills the places in a single pass. In two calls, a
    // file name that contains "%2" would itself be replaced.
    return QStringLiteral("Saved “%1” in %2.").arg(saved.fileName(), where);
}

// Hands DataExporter a set of callbacks for choosing the place, gathering the data and revealing
// the file, then shows the result under the row. The time is taken once at the start and passed
// along to the export.
void AboutMirnSettingsView::exportMyData()
{
    const platform::Date now = services_.clock.now();
    DataExporter::Actions actions;
    // The window is held by a guarded pointer, so if it goes away before the chooser is called,
    // the chooser gets null instead of a dangling pointer.
    QPointer<QWidget> window(this->window());
    const auto choose = services_.chooseDataExportLocation;
    actions.chooseLocation = [choose, window](const QString& name) -> std::optional<QString> {
        // With no chooser supplied, the answer is the same as when no location was picked.
        return choose ? choose(window, name) : std::nullopt;
    };
    // The task list as it stands at the moment of the click.
    std::map<QString, QString> titles;
    // emplace keeps the first title if an ID turns up twice.
    for (const UnifiedTask& task : services_.arch.unifiedTasks())
        titles.emplace(task.id(), task.title());
    // The gather callback holds its own copy of the services and titles, so it does not reach back
    // into the page.
    SettingsServices services = services_;
    actions.gather = [services, titles] {
        DataExporter::Sources sources;
        sources.context = services.modelContext;
        sources.titles = titles;
        const HabitStore& habits = services.arch.habitStore();
        sources.activePractices = habits.habits();
        sources.archivedPractices = habits.archivedHabits();
        sources.preferences = services.preferences.preferences();
        sources.calendar = services.calendar();
        // Uses the calendar read just above, so the exported week and the exported calendar agree.
        sources.availability = usualWeek(services, sources.calendar);
        sources.info = services.bundleInfo;
        return sources;
    };
    actions.reveal = services_.revealFile;
    actions.zone = services_.calendar().timeZone();
    const DataExporter::Outcome outcome = DataExporter::exportUserData(actions, now);
    // A cancelled export leaves the line from an earlier one as it was, whether shown or hidden.
    if (outcome.status == DataExporter::Outcome::Status::cancelled)
        return;
    // A successful outcome is written in the quieter secondary ink; a failure takes the title ink
    // and shows the exporter's own message.
    exportStatus_->setInk(outcome ? SettingsInk::secondary : SettingsInk::title);
    exportStatus_->setText(outcome.status == DataExporter::Outcome::Status::saved ? exportSavedLine(outcome.path)
                                                                                  : outcome.message);
    // Showing the label also makes FlatRows recount its rows, so the line gets its divider without
    // a call from here.
    exportStatus_->show();
}

}  // namespace mirn
