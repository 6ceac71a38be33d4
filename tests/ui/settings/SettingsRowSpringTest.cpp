#include "SettingsHarness.h"

#include "ui/kit/Motion.h"
#include "ui/settings/SettingsPageKit.h"
#include "ui/settings/SettingsView.h"

#include <QLabel>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>
#include <gtest/gtest.h>

namespace mirn {
namespace {

// Moves the frame clock on and lets the layouts follow.
void advance(double seconds)
{
    FrameClock::shared().advance(seconds);
    test::MainWindowHarness::settle();
}

// Opening a pane springs its row open (the rows below move with it) while the page fades in;
// opening another shuts the first on the same spring. Under reduce motion the rows take their
// heights at once.
TEST(SettingsRowSpringTest, PanesSpringOpenAndShut)
{
    test::SettingsHarness h;
    SettingsView* settings = h.openSettings();
    ASSERT_NE(settings, nullptr);
    MirnMotion::setAnimationsEnabled(true);
    MirnMotion::setReduceMotionPreference(false);
    FrameClock::shared().setManual(true);

    SettingsExpandableRow* about = settings->paneRow(SettingsPane::about);
    SettingsExpandableRow* privacy = settings->paneRow(SettingsPane::privacy);
    h.openPane(SettingsPane::about);
    advance(2.0);
    const double aboutOpen = about->pageHeight();
    ASSERT_GT(aboutOpen, 20.0);
    h.openPane(SettingsPane::privacy);
    advance(2.0);
    const int privacyRowOpen = privacy->height();
    ASSERT_GT(privacyRowOpen, privacy->header()->height() + 20);

    // Opening About shuts Privacy on the same spring.
    h.openPane(SettingsPane::about);
    ASSERT_NE(about->page(), nullptr);
    EXPECT_EQ(privacy->page(), nullptr);
    struct Moment {
        double at;
        double least;  // share of About's open height
        double most;
        bool springing;
    };
    double now = 0;
    for (const Moment m : {Moment{0, 0, 0.02, true}, Moment{0.07, 0.2, 0.95, true}, Moment{2.0, 0.99, 1.01, false}}) {
        SCOPED_TRACE(m.at);
        advance(m.at - now);
        now = m.at;
        const double share = about->pageHeight() / aboutOpen;
        EXPECT_GE(share, m.least);
        EXPECT_LE(share, m.most);
        EXPECT_EQ(about->isSpringing() || privacy->isSpringing(), m.springing);
        if (m.at == 0.07) {
            EXPECT_LT(privacy->height(), privacyRowOpen);
            EXPECT_GT(privacy->height(), privacy->header()->height());
            h.screenshots(QStringLiteral("rows-springing"));
        }
    }
    EXPECT_NEAR(privacy->height(), privacy->header()->height(), 1.0);
    // (The layouts above the row take a few turns to follow a change of appearance.)
    for (int turn = 0; turn < 5; ++turn)
        test::MainWindowHarness::settle();
    // The row's own height follows its page's place.
    EXPECT_NEAR(about->height(), about->header()->height() + about->pageHeight(), 2.0);
    EXPECT_NEAR(about->pageHeight(), about->page()->height(), 1.0);

    // Shutting: the place springs from open to nothing.
    h.openPane(SettingsPane::about);
    EXPECT_EQ(about->page(), nullptr);
    EXPECT_TRUE(about->isSpringing());
    const int openRow = about->height();
    advance(0.07);
    EXPECT_LT(about->height(), openRow);
    EXPECT_GT(about->height(), about->header()->height());
    advance(2.0);
    EXPECT_FALSE(about->isSpringing());
    EXPECT_NEAR(about->height(), about->header()->height(), 1.0);

    // Reduced: the page's place is there at once.
    MirnMotion::setReduceMotionPreference(true);
    h.openPane(SettingsPane::about);
    EXPECT_FALSE(about->isSpringing());
    EXPECT_NEAR(about->pageHeight(), aboutOpen, 1.0);
    // At rest nothing keeps the frame clock running.
    advance(2.0);
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);

    FrameClock::shared().setManual(false);
    MirnMotion::setReduceMotionPreference(std::nullopt);
    MirnMotion::setAnimationsEnabled(false);
}

}  // namespace
}  // namespace mirn

namespace mirn {
namespace {

// The widget a person's click at a point of the window lands on.
QWidget* widgetAt(QWidget& window, QPoint point)
{
    QWidget* hit = window.childAt(point);
    return hit ? hit : &window;
}

// An open pane closes again from its title, as from anywhere else on its row's header.
TEST(SettingsRowTitleTest, AnOpenPaneClosesFromItsTitle)
{
    test::SettingsHarness h;
    SettingsView* settings = h.openSettings();
    ASSERT_NE(settings, nullptr);
    // With the springs and fades running, as in the app.
    MirnMotion::setAnimationsEnabled(true);
    MirnMotion::setReduceMotionPreference(false);
    FrameClock::shared().setManual(true);
    for (const SettingsPane pane : {SettingsPane::dailyRhythm, SettingsPane::availability, SettingsPane::calendarSelection,
                                    SettingsPane::notifications, SettingsPane::lists, SettingsPane::privacy, SettingsPane::about}) {
        SettingsExpandableRow* row = settings->paneRow(pane);
        ASSERT_NE(row, nullptr);
        QLabel* title = nullptr;
        for (QLabel* label : row->header()->findChildren<QLabel*>()) {
            if (label->text() == row->header()->accessibleName())
                title = label;
        }
        ASSERT_NE(title, nullptr) << row->header()->accessibleName().toStdString();
        const auto clickTitle = [&] {
            settings->scrollArea()->ensureWidgetVisible(title, 0, 40);
            h.step(0.5);
            const QPoint at = title->mapTo(&h.window(), title->rect().center());
            // Through the window, as the system delivers a person's click: press and release there.
            ASSERT_EQ(widgetAt(h.window(), at), title);
            QWindow* window = h.window().windowHandle();
            ASSERT_NE(window, nullptr);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(window, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), window->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &release);
            test::MainWindowHarness::settle();
            advance(1.0);
            h.step(1.0);
        };
        clickTitle();
        EXPECT_TRUE(row->isExpanded()) << row->header()->accessibleName().toStdString();
        clickTitle();
        EXPECT_FALSE(row->isExpanded()) << row->header()->accessibleName().toStdString();
    }
    MirnMotion::setReduceMotionPreference(std::nullopt);
    FrameClock::shared().setManual(false);
    MirnMotion::setAnimationsEnabled(false);
}

}  // namespace
}  // namespace mirn
