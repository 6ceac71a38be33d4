/*
 * Turns the result of an update check into a small dialog. The constructor first derives the
 * headline, the message and, for an available update only, the download page from the outcome,
 * then builds the widgets from those fields. showFor() decides whether to show anything and makes
 * the dialog delete itself; a click on Download goes through openDownloadPage(), which checks the
 * address and closes the dialog.
 */
#include "ui/shell/UpdateResultDialog.h"

#include "platform/Logger.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirn {

namespace {

// Created at first use, so it does not depend on the order in which static objects are
// initialized.
const platform::Logger& updateResultDialogLog()
{
    static const platform::Logger instance(QStringLiteral("Updates"));
    return instance;
}

// Names a version once when one text is enough: "2.1" and "2104" give "2.1 (2104)", "2.1" twice
// gives "2.1", and if one is empty the other stands alone.
QString versionText(const QString& displayVersion, const QString& version)
{
    if (displayVersion.isEmpty() || displayVersion == version)
        return version;
    if (version.isEmpty())
        return displayVersion;
    // The two-argument arg() fills both places in one pass, so a "%2" inside the display version
    // stays as written.
    return QStringLiteral("%1 (%2)").arg(displayVersion, version);
}

// Feed texts are shown as written, never interpreted as markup.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

UpdateResultDialog::UpdateResultDialog(const platform::UpdateCheckResult& result, QWidget* parent)
    : QDialog(parent)
{
    using Outcome = platform::UpdateCheckResult::Outcome;
    setWindowTitle(tr("Software Update"));

    const QString current = versionText(result.currentDisplayVersion, result.currentVersion);
    switch (result.outcome) {
    case Outcome::updateAvailable:
        headline_ = tr("A new version of Mirn is available");
        // `result.update` is read without a test, so a result with this outcome must carry an
        // update.
        message_ = tr("Mirn %1 is available; you have %2. Download opens its page in your browser.")
                       .arg(versionText(result.update->displayVersion, result.update->version), current);
        downloadPage_ = result.update->pageUrl();
        break;
    case Outcome::upToDate:
        headline_ = tr("You're up to date");
        message_ = tr("Mirn %1 is the newest version available.").arg(current);
        break;
    case Outcome::failed:
        headline_ = tr("Couldn't check for updates");
        // An error of "No connection." reads "No connection. Try again later."; without an error
        // text only the advice remains.
        message_ = result.error.isEmpty() ? tr("Try again later.") : result.error + QLatin1Char(' ') + tr("Try again later.");
        break;
    }

    auto* headline = plainLabel(headline_, this);
    QFont headlineFont = headline->font();
    headlineFont.setBold(true);
    headline->setFont(headlineFont);

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(QSize(64, 64)));
    icon->setAlignment(Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->addWidget(headline);
    texts->addWidget(plainLabel(message_, this));
    texts->addStretch(1);

    auto* body = new QHBoxLayout;
    body->addWidget(icon);
    body->addLayout(texts, 1);

    auto* buttons = new QDialogButtonBox(this);
    // The page, not the outcome, picks the buttons, so Download is offered only when there is an
    // address to open.
    if (!downloadPage_.isEmpty()) {
        downloadButton_ = buttons->addButton(tr("Download"), QDialogButtonBox::AcceptRole);
        buttons->addButton(tr("Not Now"), QDialogButtonBox::RejectRole);
        downloadButton_->setDefault(true);
        // The box's accepted signal is left unconnected in this branch, because openDownloadPage()
        // closes the dialog itself once it has dealt with the address.
        connect(downloadButton_, &QPushButton::clicked, this, &UpdateResultDialog::openDownloadPage);
    } else {
        buttons->addButton(QDialogButtonBox::Ok);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    }
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

bool UpdateResultDialog::shouldShow(const platform::UpdateCheckResult& result)
{
    return result.userInitiated || result.outcome == platform::UpdateCheckResult::Outcome::updateAvailable;
}

UpdateResultDialog* UpdateResultDialog::showFor(const platform::UpdateCheckResult& result, QWidget* parent)
{
    if (!shouldShow(result))
        return nullptr;
    auto* dialog = new UpdateResultDialog(result, parent);
    // Any way of closing deletes the dialog, so a caller that keeps the returned pointer needs a
    // QPointer or must drop it by then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

void UpdateResultDialog::openDownloadPage()
{
    // Only a web page is handed to the desktop; any other scheme could open or run something local.
    const QString scheme = downloadPage_.scheme().toLower();
    // An address without a scheme is refused too. A refused address can be of any length, so the
    // log takes its first 200 characters.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        updateResultDialogLog().error("update: refusing to open %{public}s", downloadPage_.toString().left(200));
    else if (!QDesktopServices::openUrl(downloadPage_))
        updateResultDialogLog().error("update: could not open %{public}s", downloadPage_.toString());
    // Reached on all three paths: a refused or failed opening is told only in the log, and the
    // dialog closes as after a success.
    accept();
}

}  // namespace mirn
