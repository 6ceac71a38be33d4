#pragma once

#include <QTextEdit>

namespace mirn {

// A plain-text field that wraps its text and grows downward one line at a time from one line up to
// `maxLines`; past that it keeps its height and scrolls to the caret. A title field refuses line
// breaks (Return is left to the surrounding view and pasted breaks become spaces).
class GrowingTextField final : public QTextEdit {
    Q_OBJECT
public:
    GrowingTextField(int maxLines, bool acceptsLineBreaks, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);
    int cursorPosition() const;
    void setCursorPosition(int position);
    int selectionStart() const;
    QString selectedText() const;

    // Space above the text inside the field (part of its height, not of its lines).
    void setTopGap(int gap);

    int maxLines() const { return maxLines_; }
    // Lines the wrapped text takes at the current width.
    int contentLines() const;
    // Lines the field's height shows: the content's, between 1 and `maxLines`.
    int shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // Every change of the text, typed or set.
    void textChangedTo(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int heightFor(int lines) const;
    void fitHeight();

    int maxLines_;
    bool acceptsLineBreaks_;
    bool fitting_ = false;
};

}  // namespace mirn
