#pragma once

#include "platform/EventStoreItems.h"

#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace mirn {

class CalendarManager;
class MirnPreferencesManager;

// The Schedule tab's quiet one-line notice for access that was granted once and is missing now: the
// task lists (and perhaps the calendars) can no longer be read, with a button that opens the folder
// they live in. It reads the statuses and the folder at each refresh and keeps no copy; when it has
// nothing to say it is hidden and takes no space.
class ScheduleAccessLine final : public QWidget {
    Q_OBJECT
public:
    using FolderOpener = std::function<void(const QUrl& folder)>;

    enum class Notice { none, remindersAndCalendar, remindersOnly, calendarOnly };

    ScheduleAccessLine(CalendarManager& calendarManager, MirnPreferencesManager& preferencesManager,
                       QWidget* parent = nullptr, FolderOpener openFolder = {});

    // The rule over effective statuses (see CalendarFolderAccess::effectiveStatus).
    static Notice noticeFor(platform::AuthorizationStatus reminders, platform::AuthorizationStatus events,
                            bool hasCompletedOnboarding, bool remindersEverGranted);
    // The message for a notice; empty for those the line does not show.
    static QString messageFor(Notice notice);
    static const char* const kButtonTitle;

    Notice notice() const;
    // The button's action: opens the folder of the task lists (calendars share the same tree).
    void openSettings();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshOnActivation();

    CalendarManager& calendarManager_;
    MirnPreferencesManager& preferencesManager_;
    FolderOpener openFolder_;
    QLabel* message_ = nullptr;
    QPushButton* button_ = nullptr;
};

}  // namespace mirn
