/*
 * Shows or hides a one-line notice according to the store's access statuses, the state of its
 * folder and the saved preferences. Manager signals, the widget being shown and the application
 * becoming active all lead to refresh, which asks notice() for the current case and messageFor for
 * its words; an empty message hides the line. The button works out the case again before it opens
 * the folder. Both managers are held by reference and must outlive the widget.
 */
#include "ui/kit/ScheduleAccessLine.h"

#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "platform/EventStore.h"
#include "platform/Logger.h"
#include "ui/kit/CalendarFolderAccess.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Tokens.h"

#include "ui/kit/PermissionBannerLogic.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace mirn {

namespace {

// A borderless button whose label is drawn in gold, like a link in running text.
class GoldTextButton final : public QPushButton {
public:
    GoldTextButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
    {
        setFont(MirnFont::sans(12, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The label gets 2 pixels of room on each side, measured with the same font that
        // paintEvent draws with.
        return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 4};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The base class is not called, so the style draws no frame or background; the slightly
    // fainter ink while pressed is the button's only feedback.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor ink = MirnPalette::goldInk.in(this);
        if (isDown())
            ink.setAlphaF(0.7);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

const char* const ScheduleAccessLine::kButtonTitle = "Open Task Folder";

ScheduleAccessLine::ScheduleAccessLine(CalendarManager& calendarManager, MirnPreferencesManager& preferencesManager,
                                       QWidget* parent, FolderOpener openFolder)
    : QWidget(parent), calendarManager_(calendarManager), preferencesManager_(preferencesManager),
      openFolder_(std::move(openFolder))
{
    setObjectName(QStringLiteral("scheduleAccessLine"));
    // A caller may pass its own opener; without one the folder goes to PermissionBannerLogic.
    // Either way openFolder_ is callable from here on, and openSettings relies on that.
    if (!openFolder_) {
        openFolder_ = [](const QUrl& folder) { PermissionBannerLogic::openSettings(folder.toString()); };
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(6);
    message_ = new InkLabel(QString(), MirnPalette::inkSecondary, MirnFont::sans(12), this);
    button_ = new GoldTextButton(QString::fromUtf8(kButtonTitle), this);
    button_->setObjectName(QStringLiteral("scheduleAccessLineButton"));
    row->addWidget(message_);
    row->addWidget(button_);
    row->addStretch(1);
    connect(button_, &QPushButton::clicked, this, &ScheduleAccessLine::openSettings);

    connect(&calendarManager_, &CalendarManager::isRemindersAuthorizedChanged, this, &ScheduleAccessLine::refresh);
    connect(&calendarManager_, &CalendarManager::isCalendarAuthorizedChanged, this, &ScheduleAccessLine::refresh);
    connect(&calendarManager_, &CalendarManager::remindersEverGrantedChanged, this, &ScheduleAccessLine::refresh);
    connect(&preferencesManager_, &MirnPreferencesManager::preferencesChanged, this, &ScheduleAccessLine::refresh);
    // The cast gives null when the application object is not a QGuiApplication, and the line then
    // does without the check on activation.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshOnActivation();
        });
    }
    refresh();
}

// Reminders count as lost only if they were granted once, and then with any status short of full
// access. Calendars need no earlier grant but count only when restricted or denied. So with both
// denied, the result is remindersAndCalendar after an earlier grant and calendarOnly without one.
ScheduleAccessLine::Notice ScheduleAccessLine::noticeFor(platform::AuthorizationStatus reminders,
                                                         platform::AuthorizationStatus events,
                                                         bool hasCompletedOnboarding, bool remindersEverGranted)
{
    using platform::AuthorizationStatus;
    // Until onboarding is complete nothing is reported, whatever the statuses are.
    if (!hasCompletedOnboarding)
        return Notice::none;
    const bool lost = remindersEverGranted && reminders != AuthorizationStatus::fullAccess;
    const bool calendarBlocked = events == AuthorizationStatus::restricted || events == AuthorizationStatus::denied;
    if (lost)
        return calendarBlocked ? Notice::remindersAndCalendar : Notice::remindersOnly;
    return calendarBlocked ? Notice::calendarOnly : Notice::none;
}

QString ScheduleAccessLine::messageFor(Notice notice)
{
    switch (notice) {
    case Notice::remindersAndCalendar:
        return QStringLiteral("Mirn can't see your task lists or calendars.");
    case Notice::remindersOnly:
        return QStringLiteral("Mirn can't see your task lists.");
    case Notice::none:
    // Calendars blocked on their own give no message, so refresh hides the line just as it does
    // for none.
    case Notice::calendarOnly:
        break;
    }
    return {};
}

// Worked out afresh on each call. The folder is inspected once and the same result corrects both
// statuses, so the two cannot rest on different states of the disk.
ScheduleAccessLine::Notice ScheduleAccessLine::notice() const
{
    const platform::EventStore& store = calendarManager_.store();
    const CalendarFolderAccess::FolderState folder = CalendarFolderAccess::inspect(store.rootPath());
    return noticeFor(
        CalendarFolderAccess::effectiveStatus(store.authorizationStatus(platform::EntityType::reminder), folder),
        CalendarFolderAccess::effectiveStatus(store.authorizationStatus(platform::EntityType::event), folder),
        preferencesManager_.preferences().hasCompletedOnboarding, calendarManager_.remindersEverGranted());
}

// The case is checked again at the click, since access may have come back after the line was last
// refreshed; then nothing opens.
void ScheduleAccessLine::openSettings()
{
    // Reminder lists and calendars are folders of the same tree, so every notice leads to its root.
    if (notice() == Notice::none)
        return;
    openFolder_(QUrl::fromLocalFile(CalendarFolderAccess::nearestExistingFolder(calendarManager_.store().rootPath())));
}

// Safe to call repeatedly, also from showEvent: show() on a widget that is already shown does
// nothing, so the two do not call each other without end.
void ScheduleAccessLine::refresh()
{
    const QString message = messageFor(notice());
    message_->setText(message);
    if (message.isEmpty())
        hide();
    else if (parentWidget())
        show();  // a line without a parent is shown by whoever holds it
}

void ScheduleAccessLine::refreshOnActivation()
{
    // The line hides itself when it has nothing to say; what counts is whether its page is on screen.
    const bool onScreen = parentWidget() ? parentWidget()->isVisible() : isVisible();
    if (!onScreen)
        return;
    // The store is reset before the authorization is read again, and the line is refreshed last.
    // That final call is needed even though the manager's signals also lead to refresh: the folder
    // can change while no authorization flag does, and then no signal comes.
    calendarManager_.store().reset();
    calendarManager_.refreshAuthorization();
    refresh();
}

void ScheduleAccessLine::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The folder may have changed while the page was hidden, and no signal here reports that. A
    // line shown with nothing to say hides itself again at this point.
    refresh();
}

}  // namespace mirn
