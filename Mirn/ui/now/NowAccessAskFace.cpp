/*
 * Tells the person that the task lists can't be read and offers a button that opens the task
 * folder through NowView. sync() fills in the time and the wording from the day's state, and
 * recheckAccess() runs whenever the application becomes active. The face does not leave the screen
 * itself; it only has the authorization read again.
 */
#include "ui/now/NowAccessAskFace.h"

#include "calendar/CalendarManager.h"
#include "platform/EventStore.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Tokens.h"
#include "ui/now/NowButtons.h"
#include "ui/now/NowText.h"
#include "ui/now/NowView.h"

#include <QGuiApplication>
#include <QVBoxLayout>

namespace mirn {

NowAccessAskFace::NowAccessAskFace(NowView& now, QWidget* parent) : NowFace(now, parent)
{
    setObjectName(QStringLiteral("remindersAccessAskFace"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(36, 0, 36, 0);
    column->setSpacing(16);
    column->addStretch(1);
    eyebrow_ = makeEyebrow(QString(), this);
    column->addWidget(eyebrow_, 0, Qt::AlignHCenter);
    auto* title = new InkLabel(QStringLiteral("Mirn can't see your day"), MirnPalette::ink, MirnFont::serif(38, QFont::Light, true), this);
    title->setObjectName(QStringLiteral("accessAskTitle"));
    column->addWidget(nowCentredRow(title, 560, this));
    body_ = new InkLabel(QString(), MirnPalette::inkSecondary, MirnFont::sans(17), this);
    body_->setObjectName(QStringLiteral("accessAskBody"));
    column->addWidget(nowCentredRow(body_, 560, this));
    button_ = new NowTextButton(QStringLiteral("Open Task Folder"), MirnPalette::gold, MirnFont::sans(15, QFont::Medium), this);
    button_->setObjectName(QStringLiteral("accessAskButton"));
    column->addSpacing(8);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    connect(button_, &QAbstractButton::clicked, this, [this] { now_.openTaskFolder(); });
    column->addStretch(1);
    // The cast gives null when the running application is not a GUI one, and the face then works
    // without the automatic recheck. With this as context, the connection ends when the face is
    // destroyed.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                recheckAccess();
        });
    }
}

void NowAccessAskFace::recheckAccess()
{
    CalendarManager& manager = now_.calendarManager();
    // The store is reset before the authorization is refreshed, so the refresh works on a store
    // that has already let go of its earlier state.
    manager.store().reset();
    manager.refreshAuthorization();
}

void NowAccessAskFace::sync()
{
    const NowDay& day = now_.day();
    setEyebrowText(eyebrow_, QStringLiteral("Now \u00B7 ") + NowText::shortTime(day.now(), day.calendar()));
    const std::optional<RemindersAccessAsk> ask = day.remindersAccessAsk();
    // Without an ask both flags are false, so the call is valid in that case too. The two lines
    // returned share one label and wrap as one body.
    const NowText::AskLines lines = NowText::accessAskLines(ask && ask->calendarBlocked, ask && ask->remindersRestricted);
    body_->setText(lines.first + QLatin1Char('\n') + lines.second);
}

}  // namespace mirn
