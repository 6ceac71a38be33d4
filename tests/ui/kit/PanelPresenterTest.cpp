/*
 * Checks a stack of open panels and a store of anchor frames. The stack tests share a fixture that
 * counts publications and logs dismissals, so a test closes something and then compares who went,
 * in what order and with how many publications. The store tests set frames directly or let a live
 * widget report its own.
 */
#include "ui/kit/PanelPresenter.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace mirn {
namespace {

// The counter is connected before a panel can be presented, and the functor runs directly on
// emission. A test that cares about one step sets the count back to 0 first.
class PanelPresenterTest : public ::testing::Test {
protected:
    PanelPresenterTest()
    {
        QObject::connect(&presenter, &PanelPresenter::stackChanged, [this] { ++publications; });
    }

    // A panel named for the log; its dismissal records the name and the stack it saw.
    QUuid present(const QString& name, std::function<bool()> shouldClose = {})
    {
        PanelPresenter::Panel panel;
        panel.id = QUuid::createUuid();
        panel.shouldClose = std::move(shouldClose);
        panel.onDismiss = [this, name] {
            dismissed.push_back(name);
            stackSizesSeen.push_back(presenter.stack().size());
        };
        presenter.present(panel);
        return panel.id;
    }

    PanelPresenter presenter;
    int publications = 0;
    std::vector<QString> dismissed;
    std::vector<std::size_t> stackSizesSeen;
};

TEST_F(PanelPresenterTest, DismissClosesThePanelAndEverythingAboveItFrontmostFirst)
{
    present(QStringLiteral("A"));
    const QUuid b = present(QStringLiteral("B"));
    present(QStringLiteral("C"));
    ASSERT_NE(presenter.frontmost(), nullptr);

    publications = 0;
    // From A, B, C, closing B takes C and then B and leaves A. Two panels go, but the stack is
    // published once.
    presenter.dismiss(b);
    EXPECT_EQ(dismissed, (std::vector<QString>{QStringLiteral("C"), QStringLiteral("B")}));
    EXPECT_EQ(stackSizesSeen, (std::vector<std::size_t>{1, 1}));  // callbacks see the final stack
    EXPECT_EQ(presenter.stack().size(), 1u);
    EXPECT_EQ(publications, 1);

    // Closing again, or an unknown id, changes nothing and runs nothing.
    presenter.dismiss(b);
    presenter.requestClose(QUuid::createUuid());
    EXPECT_EQ(dismissed.size(), 2u);
    EXPECT_EQ(publications, 1);
}

TEST_F(PanelPresenterTest, APoliteCloseMayBeRefusedButNoOtherCloseAsks)
{
    // Stays false to the end, so the closing of this panel by dismissAll proves that shouldClose
    // has no say there.
    bool allow = false;
    const QUuid ritual = present(QStringLiteral("ritual"), [&allow] { return allow; });
    presenter.requestClose(ritual);
    EXPECT_EQ(presenter.stack().size(), 1u);
    EXPECT_TRUE(dismissed.empty());

    const QUuid plain = present(QStringLiteral("plain"));
    presenter.requestClose(plain);  // no shouldClose: always closes
    EXPECT_EQ(dismissed, std::vector<QString>{QStringLiteral("plain")});

    present(QStringLiteral("top"));
    presenter.dismissAll();  // never asks
    EXPECT_EQ(dismissed, (std::vector<QString>{QStringLiteral("plain"), QStringLiteral("top"), QStringLiteral("ritual")}));
    EXPECT_TRUE(presenter.stack().empty());

    publications = 0;
    presenter.dismissAll();
    EXPECT_EQ(publications, 1);  // an empty stack is still published
    EXPECT_EQ(dismissed.size(), 3u);
}

TEST_F(PanelPresenterTest, APanelPresentedWhileClosingLandsAboveWhatRemains)
{
    present(QStringLiteral("base"));
    PanelPresenter::Panel editor;
    editor.id = QUuid::createUuid();
    // Runs during the dismissal, when the closing panel has already left the stack, so the new one
    // lands on base and survives: base, confirm.
    editor.onDismiss = [this] { present(QStringLiteral("confirm")); };
    presenter.present(editor);
    presenter.dismiss(editor.id);
    ASSERT_EQ(presenter.stack().size(), 2u);
    EXPECT_NE(presenter.stack().back().id, editor.id);
}

TEST_F(PanelPresenterTest, DepartingLayersKeepPanelsCountedAsOpen)
{
    const QUuid id = present(QStringLiteral("A"));
    presenter.setLayersOnScreen(1);
    // The stack is empty after this, but one layer is still on screen, so a panel counts as open.
    // The negative count below is taken as 0, which ends that.
    presenter.dismiss(id);
    EXPECT_TRUE(presenter.isAnyPanelOpen());
    presenter.setLayersOnScreen(-3);
    EXPECT_EQ(presenter.layersOnScreen(), 0);
    EXPECT_FALSE(presenter.isAnyPanelOpen());
}

TEST(MirnPanelAnchorStoreTest, PublishesOnlyWhenAFrameChanges)
{
    MirnPanelAnchorStore store;
    int publications = 0;
    QObject::connect(&store, &MirnPanelAnchorStore::rectsChanged, [&publications] { ++publications; });
    const MirnPanelAnchor anchor{QStringLiteral("quickAdd")};
    store.setRect(QRectF(1, 2, 3, 4), anchor);
    // The same frame again publishes nothing. The total then goes to 2 when the height changes
    // from 4 to 5, to 3 on the first removal, and stays there on the second.
    store.setRect(QRectF(1, 2, 3, 4), anchor);
    EXPECT_EQ(publications, 1);
    store.setRect(QRectF(1, 2, 3, 5), anchor);
    EXPECT_EQ(publications, 2);
    store.removeRect(anchor);
    store.removeRect(anchor);
    EXPECT_EQ(publications, 3);
    EXPECT_FALSE(store.rect(anchor));
}

TEST(MirnPanelAnchorStoreTest, AnAnchorViewReportsItsWindowFrameUntilItGoes)
{
    // Declared before the window, so it outlives the widgets that report into it.
    MirnPanelAnchorStore store;
    QWidget window;
    window.resize(400, 300);
    auto* box = new QWidget(&window);
    box->setGeometry(20, 30, 200, 200);
    auto* button = new QWidget(box);
    button->setGeometry(10, 5, 40, 20);
    reportPanelAnchor(button, MirnPanelAnchor{QStringLiteral("historyButton")}, store);
    reportPanelAnchor(button, std::nullopt, store);  // no anchor: nothing
    window.show();
    const MirnPanelAnchor anchor{QStringLiteral("historyButton")};
    // Positions add up to window coordinates: box (20, 30) plus button (10, 5) gives (30, 35), and
    // (30, 85) once the box is at y 80.
    EXPECT_EQ(store.rect(anchor), QRectF(30, 35, 40, 20));
    EXPECT_EQ(store.rects().size(), 1);
    // An ancestor moving (as a scroll does) moves the frame.
    box->move(20, 80);
    EXPECT_EQ(store.rect(anchor), QRectF(30, 85, 40, 20));
    // Hiding withdraws the frame, and showing brings it back without another call to
    // reportPanelAnchor.
    button->hide();
    EXPECT_FALSE(store.rect(anchor));
    button->show();
    EXPECT_TRUE(store.rect(anchor));
    delete button;
    EXPECT_FALSE(store.rect(anchor));
}

}  // namespace
}  // namespace mirn
