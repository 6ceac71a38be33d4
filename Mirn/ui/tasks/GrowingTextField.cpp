/*
 * Implements a plain-text editor whose height follows its wrapped line count up to a limit.
 * Changes to the text, width, font or top gap lead to one fitting step, which counts the laid-out
 * lines, caps them and fixes the widget's height. Key presses and pasted text are filtered so that
 * a field without line breaks stays a single paragraph while still wrapping.
 */
#include "ui/tasks/GrowingTextField.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace mirn {

// A limit below 1 is raised to 1, so the field keeps room for a line.
GrowingTextField::GrowingTextField(int maxLines, bool acceptsLineBreaks, QWidget* parent)
    : QTextEdit(parent), maxLines_(std::max(1, maxLines)), acceptsLineBreaks_(acceptsLineBreaks)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Past the last grown line the text scrolls with the caret; a bar would only crowd a short field.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    // The height is fitted before the signal goes out, so listeners find the field at its new
    // size.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        fitHeight();
        Q_EMIT textChangedTo(toPlainText());
    });
    fitHeight();
}

// Equal text returns early, which keeps the caret and selection in place and sends no change
// signal. Otherwise the caret goes to the end, as setPlainText leaves it at the start.
void GrowingTextField::setText(const QString& text)
{
    if (text == toPlainText())
        return;
    setPlainText(text);
    setCursorPosition(static_cast<int>(text.size()));
}

void GrowingTextField::setTopGap(int gap)
{
    setViewportMargins(0, gap, 0, 0);
    fitHeight();
}

int GrowingTextField::cursorPosition() const
{
    return textCursor().position();
}

// Clamped because QTextCursor rejects positions outside the document; -3 becomes 0.
void GrowingTextField::setCursorPosition(int position)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(position, 0, static_cast<int>(toPlainText().size())));
    setTextCursor(cursor);
}

// Returns -1 without a selection, the same convention as QLineEdit.
int GrowingTextField::selectionStart() const
{
    const QTextCursor cursor = textCursor();
    return cursor.hasSelection() ? cursor.selectionStart() : -1;
}

QString GrowingTextField::selectedText() const
{
    // The cursor's own text marks paragraph breaks with U+2029.
    return textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// Counts visual lines, not paragraphs: one paragraph wrapped over three lines plus an empty one
// gives 4. The width is set first because wrapping depends on it.
int GrowingTextField::contentLines() const
{
    QTextDocument* doc = document();
    doc->setTextWidth(viewport()->width());
    doc->documentLayout()->documentSize();  // lays every block out
    int lines = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        lines += block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
    return std::max(1, lines);
}

int GrowingTextField::shownLines() const
{
    return std::min(contentLines(), maxLines_);
}

// With a line spacing of 20, three lines and a top gap of 4, the height is 66: 60 for text, 4 for
// the gap and 2 spare, the frame being 0 wide.
int GrowingTextField::heightFor(int lines) const
{
    const QMargins margins = contentsMargins() + viewportMargins();
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom() + 2 * frameWidth() + 2;
}

QSize GrowingTextField::sizeHint() const
{
    return {QTextEdit::sizeHint().width(), heightFor(shownLines())};
}

// Fixing the height can trigger resizeEvent, which calls back here; the flag stops that recursion.
void GrowingTextField::fitHeight()
{
    if (fitting_)
        return;
    fitting_ = true;
    const int height = heightFor(shownLines());
    // The minimum is checked too, since a height that happens to match may not have been fixed
    // yet.
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
        updateGeometry();
    }
    ensureCursorVisible();
    fitting_ = false;
}

void GrowingTextField::keyPressEvent(QKeyEvent* event)
{
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A title breaks no lines, and a modified Return (Ctrl+Return adds) is never a line break here.
    if (lineBreak && (!acceptsLineBreaks_ || (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)))) {
        // Ignoring the event lets it travel on to the parent widget, which can treat Return as its
        // own command.
        event->ignore();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void GrowingTextField::insertFromMimeData(const QMimeData* source)
{
    if (acceptsLineBreaks_ || !source || !source->hasText()) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    QString text = source->text();
    // The pair is replaced first, so "a\r\nb" becomes "a b" with one space, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    textCursor().insertText(text);
}

// A new width can rewrap the text and so change the line count.
void GrowingTextField::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void GrowingTextField::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitHeight();
}

}  // namespace mirn
