#pragma once

#include <QString>

class QWidget;

namespace mirn {

// The text editor the person is typing in: the focused widget of the active window when it edits
// text; else the focused editor of the first window whose text equals `text`; else none. Both
// quick-add surfaces use it after they rewrite their field.
QWidget* activeFieldEditor(const QString& text);

// A field that got its whole text selected (as on gaining focus or after a rewrite) gets a plain
// caret at the end instead; any other selection is left alone.
void moveCaretToEndIfAllSelected(const QString& text);

}  // namespace mirn
