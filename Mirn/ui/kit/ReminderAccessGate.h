#pragma once

#include "platform/EventStoreItems.h"
#include "ui/kit/CalendarFolderAccess.h"

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;

namespace mirn {

class CalendarManager;
class MirnPrimaryButton;

// The full-window card that blocks the main window while the program has never been able to read the
// person's task lists. On Linux they are the folders of one vdir tree, and access means that tree can
// be read and written: while access is undecided the button creates the tree when it is missing and
// asks the store for access; for any other status it opens the folder (or its nearest existing
// parent) so that its permissions can be put right. Another tree is chosen with "Choose folder…",
// which the card says. It reads the status and the folder afresh each time it is drawn and when its
// button is pressed, and re-reads access each time the application becomes active.
class ReminderAccessGate final : public QWidget {
    Q_OBJECT
public:
    // Opens a local folder on the desktop; the default hands it to QDesktopServices.
    using FolderOpener = std::function<void(const QUrl& folder)>;

    explicit ReminderAccessGate(CalendarManager& calendarManager, QWidget* parent = nullptr,
                                FolderOpener openFolder = {});

    struct Texts {
        QString title;
        QString body;
        QString button;
    };
    // `status` is the effective one (CalendarFolderAccess::effectiveStatus); `root` the tree's root.
    static Texts textsFor(platform::AuthorizationStatus status, CalendarFolderAccess::FolderState folder,
                          const QString& root);
    static const char* const kCalendarNote;

    bool isRequesting() const { return isRequesting_; }
    // The reminders status as the store reports it, made no better than the folder allows.
    platform::AuthorizationStatus remindersStatus() const;
    QString primaryButtonTitle() const;
    // The button's action.
    void performPrimaryAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshOnActivation();

    CalendarManager& calendarManager_;
    FolderOpener openFolder_;
    bool isRequesting_ = false;
    QWidget* card_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    QLabel* note_ = nullptr;
    MirnPrimaryButton* button_ = nullptr;
};

}  // namespace mirn
