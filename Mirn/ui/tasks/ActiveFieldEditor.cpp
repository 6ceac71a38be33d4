/*
 * Finds the text widget being edited and tidies its selection. The application's focus widget is
 * tried first, then the focus widget of each visible top-level window, matched by its text.
 */
#include "ui/tasks/ActiveFieldEditor.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

namespace mirn {

namespace {

// Null is accepted and gives false, as qobject_cast passes null through; callers can hand over a
// missing focus widget unchecked.
bool activeFieldIsEditor(const QWidget* widget)
{
    const auto* textEdit = qobject_cast<const QTextEdit*>(widget);
    return qobject_cast<const QLineEdit*>(widget) || (textEdit && !textEdit->isReadOnly());
}

QString activeFieldText(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return line->text();
    if (const auto* textEdit = qobject_cast<const QTextEdit*>(widget))
        return textEdit->toPlainText();
    return {};
}

}  // namespace

QWidget* activeFieldEditor(const QString& text)
{
    if (QWidget* focused = QApplication::focusWidget(); activeFieldIsEditor(focused))
        return focused;
    // A window remembers its focus widget while inactive, so this finds the field when the
    // application has no focus widget. The text must match, because several windows may each
    // remember one.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QWidget* focused = window->isVisible() ? window->focusWidget() : nullptr;
        if (activeFieldIsEditor(focused) && activeFieldText(focused) == text)
            return focused;
    }
    return nullptr;
}

void moveCaretToEndIfAllSelected(const QString& text)
{
    QWidget* editor = activeFieldEditor(text);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        const qsizetype n = line->text().size();
        // With "milk", a selection from 0 of length 4 moves the caret to 4; selecting "mil"
        // changes nothing. The n > 0 test leaves an empty field out.
        if (n > 0 && line->selectionStart() == 0 && line->selectedText().size() == n)
            line->setCursorPosition(static_cast<int>(n));
    } else if (auto* textEdit = qobject_cast<QTextEdit*>(editor)) {
        QTextCursor cursor = textEdit->textCursor();
        const int n = static_cast<int>(textEdit->toPlainText().size());
        if (n > 0 && cursor.selectionStart() == 0 && cursor.selectionEnd() == n) {
            cursor.setPosition(n);
            textEdit->setTextCursor(cursor);
        }
    }
}

}  // namespace mirn
