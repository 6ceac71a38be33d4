/*
 * Turns a launch alert into a Qt message box, which makeMessageBox() only builds and runModal()
 * also runs, blocking until it is closed.
 */
#include "ui/shell/LaunchAlerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace mirn {

std::unique_ptr<QMessageBox> MessageBoxLaunchAlerts::makeMessageBox(const LaunchAlert& alert)
{
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(QStringLiteral("Mirn"));
    box->setIcon(alert.style == LaunchAlert::Style::critical ? QMessageBox::Critical : QMessageBox::Information);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    for (const QString& title : alert.buttons) {
        QPushButton* button = box->addButton(title, QMessageBox::AcceptRole);
        // No default is set until the first title is added, so later buttons leave it alone.
        if (!box->defaultButton())
            box->setDefaultButton(button);
    }
    return box;
}

void MessageBoxLaunchAlerts::runModal(const LaunchAlert& alert)
{
    makeMessageBox(alert)->exec();
}

}  // namespace mirn
