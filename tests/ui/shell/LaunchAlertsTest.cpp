/*
 * Checks how a launch alert becomes a message box, first by inspecting a box that is never shown,
 * then by running one modally. The modal test has to queue its button press beforehand, because
 * runModal does not return until the box is closed.
 */
#include "ui/shell/LaunchAlerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace mirn {
namespace {

const LaunchAlert kCouldNotOpen{LaunchAlert::Style::critical, QStringLiteral("Mirn could not open its data."),
                                QStringLiteral("Your data files are untouched at /data/Mirn."),
                                {QStringLiteral("Quit")}};

TEST(LaunchAlerts, aMessageBoxCarriesTheAlert)
{
    const auto box = MessageBoxLaunchAlerts::makeMessageBox(kCouldNotOpen);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->text(), kCouldNotOpen.messageText);
    EXPECT_EQ(box->informativeText(), kCouldNotOpen.informativeText);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons()[0]->text(), QStringLiteral("Quit"));
    // The default button comes back as a QPushButton and the list holds QAbstractButton pointers,
    // hence the cast before comparing them.
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->buttons()[0]);

    LaunchAlert newer = kCouldNotOpen;
    newer.style = LaunchAlert::Style::informational;
    EXPECT_EQ(MessageBoxLaunchAlerts::makeMessageBox(newer)->icon(), QMessageBox::Information);
}

TEST(LaunchAlerts, runModalReturnsOnceTheButtonIsPressed)
{
    QString shownText;
    // A zero timer cannot fire before an event loop runs, and here that is the loop of the modal
    // box, so the box is already the active modal widget. The click then ends the loop. The text
    // is copied first, as the box is not reachable after the call.
    QTimer::singleShot(0, [&shownText] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        box->buttons().first()->click();
    });
    MessageBoxLaunchAlerts().runModal(kCouldNotOpen);
    EXPECT_EQ(shownText, kCouldNotOpen.messageText);
}

}  // namespace
}  // namespace mirn
