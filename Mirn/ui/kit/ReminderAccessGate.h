#pragma once

#include "platform/EventStoreItems.h"

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;

namespace mirn {

class CalendarManager;
class MirnPrimaryButton;

// The full-window card that blocks the main window while the program has never been allowed to read
// the person's task lists. It asks for access while that is undecided; for any other status it opens
// the folder the task lists live in, whose permissions decide access on this system. It reads the
// status afresh each time it is drawn and when its button is pressed, and re-reads access each time
// the application becomes active.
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
    static Texts textsFor(platform::AuthorizationStatus remindersStatus);
    static const char* const kCalendarNote;

    bool isRequesting() const { return isRequesting_; }
    QString primaryButtonTitle() const;
    // The button's action.
    void performPrimaryAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    platform::AuthorizationStatus remindersStatus() const;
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
