/*
 * Checks the Return and Escape handlers that a widget can claim while it is shown, even when
 * another widget has the focus. The fixture focuses a line edit and counts its Return signal, so a
 * press that was taken can be told from one that went through. Keys are sent to the window and not
 * to the claiming widget.
 */
#include "KitTestSupport.h"

#include "ui/kit/KeyHandlers.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace mirn {
namespace {

class KeyHandlersTest : public ::testing::Test {
protected:
    KeyHandlersTest()
    {
        auto* column = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        column->addWidget(field);
        claimer = new QWidget(&window);
        column->addWidget(claimer);
        window.show();
        field->setFocus();
        QObject::connect(field, &QLineEdit::returnPressed, [this] { ++fieldReturns; });
    }

    QWidget window;
    QLineEdit* field = nullptr;
    QWidget* claimer = nullptr;
    int fieldReturns = 0;
};

TEST_F(KeyHandlersTest, APressIsTakenOnlyWhenTheHandlerSaysSo)
{
    bool claim = true;
    int calls = 0;
    // claim is captured by reference, so the one installed handler can change its answer between
    // presses.
    onReturnKey(claimer, [&] {
        ++calls;
        return claim;
    });
    test::pressKeyInWindow(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fieldReturns, 0);  // the focused field never saw it

    claim = false;
    test::pressKeyInWindow(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(fieldReturns, 1);  // as if no handler were installed

    // Modifiers do not matter; the keypad's Enter is another key.
    claim = true;
    test::pressKeyInWindow(window, Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
    EXPECT_EQ(calls, 3);
    test::pressKeyInWindow(window, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
    EXPECT_EQ(calls, 3);
}

TEST_F(KeyHandlersTest, ThePressRunsTheNewestHandlerWhileTheViewIsShown)
{
    int first = 0;
    int second = 0;
    EscapeKeyHandler* handler = onEscapeKey(claimer, [&first] {
        ++first;
        return true;
    });
    // The handler object stays the same and only its callback is replaced, so first must remain 0.
    handler->setHandler([&second] {
        ++second;
        return true;
    });
    test::pressKeyInWindow(window, Qt::Key_Escape);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // Shown twice without being hidden: still one listener.
    claimer->show();
    test::pressKeyInWindow(window, Qt::Key_Escape);
    EXPECT_EQ(second, 2);

    // Hiding removes the listener and showing puts it back with the replaced callback, so second
    // goes 2, 2, 3.
    claimer->hide();
    EXPECT_FALSE(handler->isInstalled());
    test::pressKeyInWindow(window, Qt::Key_Escape);
    EXPECT_EQ(second, 2);
    claimer->show();
    test::pressKeyInWindow(window, Qt::Key_Escape);
    EXPECT_EQ(second, 3);
}

TEST_F(KeyHandlersTest, AHandlerMayCloseItsOwnView)
{
    auto* doomed = new QWidget(&window);
    doomed->show();
    int calls = 0;
    // The callback deletes the widget it is attached to while it is still running. It touches no
    // capture after the delete, since the callback may be gone with its widget, and its true must
    // still reach the sender of the press.
    onEscapeKey(doomed, [&calls, doomed] {
        ++calls;
        delete doomed;
        return true;
    });
    EXPECT_TRUE(test::pressKeyInWindow(window, Qt::Key_Escape));
    test::pressKeyInWindow(window, Qt::Key_Escape);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace mirn
