#pragma once

#include "ui/kit/CalendarFolderAccess.h"

#include <QWidget>
#include <functional>

class QPushButton;

namespace mirn {

class SettingsText;
class PermissionActionRow;

// On this desktop the tasks and calendars are a folder of calendar files, not a store behind a system
// permission: the step shows the folder in use, offers to create it, open it or choose
// another one, and asks for notifications where the desktop has a notification service.
class PermissionsStep final : public QWidget {
    Q_OBJECT
public:
    struct Folder {
        QString root;
        CalendarFolderAccess::FolderState state = CalendarFolderAccess::FolderState::missing;
        bool namedByEnvironment = false;
        // The store lets the program read and write both tasks and events.
        bool accessGranted = false;
    };
    struct Notifications {
        QString statusText;
        bool granted = false;
        bool denied = false;
        bool serviceMissing = false;
    };
    struct Actions {
        std::function<void()> createFolder;
        std::function<void()> openFolder;
        // "Choose folder…": another folder for the tasks and calendars.
        std::function<void()> chooseFolder;
        std::function<void()> checkAgain;
        std::function<void()> requestNotifications;
    };
    enum class FolderAction { none, create, open, checkAgain };
    struct FolderRow {
        QString status;
        bool granted = false;
        FolderAction action = FolderAction::none;
        QString buttonTitle;
        bool operator==(const FolderRow&) const = default;
    };
    // What the folder row says and offers for a folder and the store's access.
    static FolderRow folderRow(const Folder& folder);

    PermissionsStep(Actions actions, QWidget* parent = nullptr);
    void showState(const Folder& folder, const Notifications& notifications);

    PermissionActionRow* folderRowView() const { return folderRow_; }
    PermissionActionRow* notificationRowView() const { return notificationRow_; }
    QPushButton* openFolderButton() const { return openFolder_; }
    QPushButton* chooseFolderButton() const { return chooseFolder_; }

private:
    Actions actions_;
    PermissionActionRow* folderRow_ = nullptr;
    PermissionActionRow* notificationRow_ = nullptr;
    SettingsText* explanation_ = nullptr;
    QPushButton* openFolder_ = nullptr;
    QPushButton* chooseFolder_ = nullptr;
};

}  // namespace mirn
