/*
 * Checks the dialog that reports an update check: its wording for the three outcomes, where its
 * download button leads, and when a background check may show it. The tests build results by hand
 * through resultWith, so no server is asked. OpenedUrls takes over the URL schemes for its
 * lifetime and records what a click would have opened. It is a QObject declared in a source file,
 * which is why the generated moc file is included at the end.
 */
#include "ui/shell/UpdateResultDialog.h"

#include "app/AppearanceMode.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace mirn {
namespace {

using Outcome = platform::UpdateCheckResult::Outcome;

// An update is attached just for updateAvailable and an error text just for failed, so a test that
// reads result.update must ask for updateAvailable first.
platform::UpdateCheckResult resultWith(Outcome outcome, bool userInitiated = true)
{
    platform::UpdateCheckResult result;
    result.outcome = outcome;
    result.userInitiated = userInitiated;
    result.currentVersion = QStringLiteral("57");
    result.currentDisplayVersion = QStringLiteral("0.2.0");
    if (outcome == Outcome::updateAvailable) {
        platform::AppcastItem item;
        item.version = QStringLiteral("61");
        item.displayVersion = QStringLiteral("0.3.0");
        // The download and information addresses differ on purpose: a test can then tell which of
        // them the button opened.
        item.downloadUrl = QUrl(QStringLiteral("https://example.org/Mirn-61.tar.gz"));
        item.infoUrl = QUrl(QStringLiteral("https://example.org/mirn/61"));
        result.update = item;
    }
    if (outcome == Outcome::failed)
        result.error = QStringLiteral("The update server answered with status 500.");
    return result;
}

// Receives what QDesktopServices would hand to the desktop, so nothing is really opened.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls the handler by its slot name, so "open" must match the slot below and
    // the class needs Q_OBJECT.
    OpenedUrls()
    {
        for (const char* scheme : {"https", "http", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // The handler registry is shared by the whole process, so the schemes are given back before
    // the object goes away.
    ~OpenedUrls() override
    {
        for (const char* scheme : {"https", "http", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    std::vector<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.push_back(url); }
};

TEST(UpdateResultDialogTest, SaysWhatTheCheckFound)
{
    struct Case {
        Outcome outcome;
        const char* headline;
        const char* messagePart;
        bool offersDownload;
    };
    const Case cases[] = {
        {Outcome::updateAvailable, "A new version of Mirn is available", "Mirn 0.3.0 (61) is available; you have 0.2.0 (57).", true},
        {Outcome::upToDate, "You're up to date", "Mirn 0.2.0 (57) is the newest version available.", false},
        {Outcome::failed, "Couldn't check for updates", "The update server answered with status 500. Try again later.", false},
    };
    const QString screenshots = qEnvironmentVariable("MIRN_SCREENSHOTS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headline);
        UpdateResultDialog dialog(resultWith(c.outcome));
        EXPECT_EQ(dialog.headline(), QLatin1String(c.headline));
        // Compares a part of the message, so the dialog may add further text around it.
        EXPECT_TRUE(dialog.message().contains(QLatin1String(c.messagePart))) << dialog.message().toStdString();
        EXPECT_EQ(dialog.downloadButton() != nullptr, c.offersDownload);
        // Version and error texts come from outside the dialog. Plain text format stops Qt from
        // detecting markup in them and rendering it as rich text.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            }
        }
        // mkpath also succeeds when the folder already exists, so repeated runs overwrite their
        // pictures.
        if (!screenshots.isEmpty() && QDir().mkpath(screenshots)) {
            for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
                setApplicationAppearance(mode);
                QCoreApplication::processEvents();
                // The file name carries the outcome's number, which keeps the three cases from
                // overwriting one another.
                dialog.grab().save(QStringLiteral("%1/UpdateResultDialog-%2-%3.png")
                                       .arg(screenshots)
                                       .arg(static_cast<int>(c.outcome))
                                       .arg(toRaw(mode)));
            }
            setApplicationAppearance(AppearanceMode::system);
        }
    }
}

TEST(UpdateResultDialogTest, DownloadOpensTheBuildsWebPageOnly)
{
    // Created before any click, so the handlers are in place when the button asks the desktop to
    // open something.
    OpenedUrls opened;
    {
        UpdateResultDialog dialog(resultWith(Outcome::updateAvailable));
        ASSERT_TRUE(dialog.downloadButton());
        dialog.downloadButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_EQ(opened.urls.size(), 1u);
    // The page at infoUrl is expected, not the archive at downloadUrl.
    EXPECT_EQ(opened.urls[0], QUrl(QStringLiteral("https://example.org/mirn/61")));

    // Same result, but its page is a local file. The file scheme is handled by OpenedUrls too, so
    // an attempt to open it would be recorded; the count staying at 1 shows that the click opened
    // nothing.
    platform::UpdateCheckResult local = resultWith(Outcome::updateAvailable);
    local.update->infoUrl = QUrl(QStringLiteral("file:///usr/bin/true"));
    UpdateResultDialog dialog(local);
    ASSERT_TRUE(dialog.downloadButton());
    dialog.downloadButton()->click();
    EXPECT_EQ(opened.urls.size(), 1u);
}

TEST(UpdateResultDialogTest, BackgroundChecksSpeakOnlyOfAnUpdate)
{
    // With userInitiated false, an available update is shown while an up-to-date or failed check
    // stays quiet. The loop below covers checks the user asked for, which are shown whatever the
    // outcome.
    EXPECT_TRUE(UpdateResultDialog::shouldShow(resultWith(Outcome::updateAvailable, false)));
    EXPECT_FALSE(UpdateResultDialog::shouldShow(resultWith(Outcome::upToDate, false)));
    EXPECT_FALSE(UpdateResultDialog::shouldShow(resultWith(Outcome::failed, false)));
    for (Outcome outcome : {Outcome::updateAvailable, Outcome::upToDate, Outcome::failed})
        EXPECT_TRUE(UpdateResultDialog::shouldShow(resultWith(outcome, true)));
}

}  // namespace
}  // namespace mirn

#include "UpdateResultDialogTest.moc"
