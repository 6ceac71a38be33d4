#pragma once

#include "model/CalendarSelection.h"
#include "model/Chronotype.h"
#include "model/UserPreferences.h"
#include "platform/UserNotificationCenter.h"
#include "ui/settings/SettingsServices.h"

#include <QTime>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QTimeEdit;

namespace mirn {

class FlatRows;
class PermissionNotice;
class SettingsDetailScaffold;
class SettingsSwitch;
class SettingsText;

// A stored clock time as a time of today: 7:30 stands in for a missing hour or minute.
QTime clockTime(const platform::DateComponents& components);
// "9:00 AM-1:00 PM": the peak window that a wake time and chronotype give.
QString peakWindowText(const QTime& wake, Chronotype chronotype);

// Wake time, bedtime and chronotype, each stored the moment it changes, with the peak window.
class DailyRhythmSettingsView final : public QWidget {
    Q_OBJECT
public:
    DailyRhythmSettingsView(SettingsServices services, QWidget* parent = nullptr);
    QTimeEdit* wakePicker() const { return wake_; }
    QTimeEdit* bedPicker() const { return bed_; }
    QComboBox* chronotypePicker() const { return chronotype_; }
    QString peakWindow() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void storeTimes();
    void storeChronotype();
    void showPeak();

    SettingsServices services_;
    QTimeEdit* wake_ = nullptr;
    QTimeEdit* bed_ = nullptr;
    QComboBox* chronotype_ = nullptr;
    SettingsText* peak_ = nullptr;
};

// The usual week on the hours grid; every completed edit is stored as the weekly availability.
class AvailabilityWeekSettingsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCaption =
        "This is your usual week. For a one off, put it in your calendar and Mirn plans around it.";
    AvailabilityWeekSettingsView(SettingsServices services, QWidget* parent = nullptr);
};

// The event calendars, each switched on or off as a commitment; a notice while calendar access is off.
class CalendarSelectionSettingsView final : public QWidget {
    Q_OBJECT
public:
    CalendarSelectionSettingsView(SettingsServices services, QWidget* parent = nullptr);
    const std::vector<CalendarSelection>& selections() const { return selections_; }
    void reloadSelections();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void saveSelection();

    SettingsServices services_;
    std::vector<CalendarSelection> selections_;
    SettingsDetailScaffold* scaffold_ = nullptr;
    PermissionNotice* notice_ = nullptr;
    FlatRows* rows_ = nullptr;
};

// Notification permission, the planning reminder with its time, task start and timer reminders.
class NotificationSettingsView final : public QWidget {
    Q_OBJECT
public:
    NotificationSettingsView(SettingsServices services, QWidget* parent = nullptr);
    platform::NotificationAuthorizationStatus authorizationStatus() const { return status_; }
    void loadSettings();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void saveNotificationPreferences();
    void noticeAction();
    bool allowed() const;

    SettingsServices services_;
    UserPreferences preferences_;
    platform::NotificationAuthorizationStatus status_ = platform::NotificationAuthorizationStatus::notDetermined;
    SettingsDetailScaffold* scaffold_ = nullptr;
    PermissionNotice* notice_ = nullptr;
    FlatRows* rows_ = nullptr;
    SettingsSwitch* planning_ = nullptr;
    QTimeEdit* time_ = nullptr;
    SettingsSwitch* taskStart_ = nullptr;
    SettingsSwitch* timer_ = nullptr;
};

// Whether calendars can be read and notifications posted, and where each is set on this desktop.
class PrivacySettingsView final : public QWidget {
    Q_OBJECT
public:
    PrivacySettingsView(SettingsServices services, QWidget* parent = nullptr);
    void refreshStatuses();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    SettingsServices services_;
    platform::NotificationAuthorizationStatus status_ = platform::NotificationAuthorizationStatus::notDetermined;
    FlatRows* rows_ = nullptr;
};

// Version, privacy note, acknowledgements, support, both exports and the recorded incidents.
class AboutMirnSettingsView final : public QWidget {
    Q_OBJECT
public:
    AboutMirnSettingsView(SettingsServices services, QWidget* parent = nullptr);
    ~AboutMirnSettingsView() override;

    static QString versionText(const QVariantMap& info);
    static QString incidentCountText(std::size_t count);
    std::optional<QUuid> acknowledgementsPanelID() const { return acknowledgementsPanelID_; }
    void setShowingAcknowledgements(bool showing);
    void exportMyData();
    // The line under the export row once the file is written: its name and the folder it went to.
    static QString exportSavedLine(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsServices services_;
    bool showingAcknowledgements_ = false;
    std::optional<QUuid> acknowledgementsPanelID_;
    std::size_t incidentCount_ = 0;
    SettingsText* incidents_ = nullptr;
    SettingsText* exportStatus_ = nullptr;
};

// The libraries and fonts Mirn ships, each with what it is used for and its licence.
class AcknowledgementsSheet final : public QWidget {
    Q_OBJECT
public:
    struct Acknowledgement {
        QString name;
        QString purpose;
        QString license;
    };
    static std::vector<Acknowledgement> acknowledgements();

    AcknowledgementsSheet(std::function<void()> dismiss, QWidget* parent = nullptr);
};

}  // namespace mirn
