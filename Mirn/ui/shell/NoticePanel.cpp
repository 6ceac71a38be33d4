/*
 * Builds the widgets of one notice from a Notice value and, through present, wraps them in a panel
 * for a PanelPresenter. The constructor lays out title, message, the optional copy row and the
 * buttons once; only the copy button's label changes afterwards. The button handlers keep their
 * own copies of texts and actions, so the Notice need not outlive the call.
 */
#include "ui/shell/NoticePanel.h"

#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/shell/ShellText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirn {

NoticePanel::NoticePanel(const Notice& notice, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto* title = new ShellText(notice.title, MirnPalette::ink, MirnFont::serif(20), this);
    title->setObjectName(QStringLiteral("noticeTitle"));
    column->addWidget(title);
    auto* message = new ShellText(notice.message, MirnPalette::inkSecondary, MirnFont::sans(13), this);
    message->setLineSpacing(2);
    message->setObjectName(QStringLiteral("noticeMessage"));
    column->addWidget(message);

    // Without a text to copy, copyField_ and copyButton_ stay null, so users of their getters must
    // check them.
    if (notice.copyText) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        copyField_ = new QLineEdit(*notice.copyText, this);
        copyField_->setReadOnly(true);
        copyField_->setObjectName(QStringLiteral("noticeCopyText"));
        // Shows the start of a text longer than the field instead of its end.
        copyField_->setCursorPosition(0);
        copyButton_ = new QPushButton(QStringLiteral("Copy"), this);
        copyButton_->setObjectName(QStringLiteral("noticeCopy"));
        // Captured by value, since the notice is a reference that may be gone by the time of the
        // click.
        const QString text = *notice.copyText;
        connect(copyButton_, &QPushButton::clicked, this, [this, text] {
            QGuiApplication::clipboard()->setText(text);
            copyButton_->setText(QStringLiteral("Copied"));
        });
        row->addWidget(copyField_, 1);
        row->addWidget(copyButton_);
        column->addLayout(row);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    std::vector<Action> actions = notice.actions;
    // The dismiss button is an action with nothing to run, so the loop treats it like the rest. It
    // also means buttons_ is never empty when back() is read below.
    actions.push_back({notice.dismissTitle, {}, true});
    for (const Action& action : actions) {
        auto* button = new QPushButton(action.title, this);
        // The action runs before the panel closes. One with closes set to false leaves the panel
        // open for another try.
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (action.run)
                action.run();
            if (action.closes)
                panelDismiss(this)();
        });
        buttons->addWidget(button);
        buttons_.push_back(button);
    }
    buttons_.back()->setDefault(true);
    column->addLayout(buttons);
}

NoticePanel::Notice NoticePanel::supportAddressNotice(const QString& address)
{
    Notice notice;
    notice.title = QStringLiteral("Write to us");
    notice.message = QStringLiteral("No mail program is set up to send this. Copy the address below into the mail "
                                    "you use, and tell us what happened. Export Diagnostics in the Help menu gives "
                                    "a log you can attach.");
    notice.copyText = address;
    return notice;
}

QUuid NoticePanel::present(PanelPresenter& panels, const Notice& notice, std::function<void()> onDismiss)
{
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = kWidth;
    panel.placement = MirnPanelPlacement::centered();
    // The lambda holds a copy of the notice, so the presenter can build the widget after present
    // has returned.
    panel.content = [notice](std::function<void()>) -> QWidget* { return new NoticePanel(notice); };
    panel.onDismiss = std::move(onDismiss);
    // Read before the panel is moved into the presenter.
    const QUuid id = panel.id;
    panels.present(std::move(panel));
    return id;
}

}  // namespace mirn
