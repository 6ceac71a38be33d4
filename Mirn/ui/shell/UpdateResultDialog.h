#pragma once

#include "platform/Updater.h"

#include <QDialog>
#include <QString>
#include <QUrl>

class QPushButton;

namespace mirn {

// Shows what an update check found. With a newer build it offers "Download", which opens the
// build's page in the browser; Mirn itself never downloads or installs anything.
class UpdateResultDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateResultDialog(const platform::UpdateCheckResult& result, QWidget* parent = nullptr);

    // A check the person asked for always answers; a background check speaks only of an update.
    static bool shouldShow(const platform::UpdateCheckResult& result);
    // Shows a non-modal dialog that deletes itself when closed, when `shouldShow`; else null.
    static UpdateResultDialog* showFor(const platform::UpdateCheckResult& result, QWidget* parent = nullptr);

    const QString& headline() const { return headline_; }
    const QString& message() const { return message_; }
    // The page "Download" opens; empty when there is no update.
    const QUrl& downloadPage() const { return downloadPage_; }
    // Null unless an update is available.
    QPushButton* downloadButton() const { return downloadButton_; }

private:
    void openDownloadPage();

    QString headline_;
    QString message_;
    QUrl downloadPage_;
    QPushButton* downloadButton_ = nullptr;
};

}  // namespace mirn
