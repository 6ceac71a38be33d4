/*
 * Keeps a QTextEdit aligned to evenly spaced rules and as tall as its text. Typing, a new note,
 * new metrics or a new width all end in fitHeight, which counts laid-out lines, turns them into a
 * height through the metrics and fixes the widget to it. A change of text or metrics first passes
 * through restyle, which forces one font, ink and line spacing on the document. The restyling_
 * flag and lastNote_ keep the editor's own changes from being taken for the person's.
 */
#include "ui/kit/RuledNoteEditor.h"

#include "ui/kit/Tokens.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace mirn {

RuledNoteEditor::RuledNoteEditor(RuledNoteMetrics metrics, QWidget* parent) : QTextEdit(parent), metrics_(metrics)
{
    setObjectName(QStringLiteral("ruledNoteEditor"));
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    // The paper never scrolls under the rules, even when the caret reaches the last line.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Setting the value back to 0 emits this signal once more, and the test ends the loop
        // there.
        if (value != 0)
            verticalScrollBar()->setValue(0);
    });
    connect(this, &QTextEdit::textChanged, this, &RuledNoteEditor::onTextChanged);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    restyle();
    fitHeight();
}

// The text, its measurements and the placeholder all take their font from here, so they agree on
// ascent and height. The size is rounded to a whole number: 14.4 becomes 14.
QFont RuledNoteEditor::editorFont() const
{
    return MirnFont::serif(static_cast<int>(std::lround(metrics_.fontSize)));
}

void RuledNoteEditor::setNote(const QString& note)
{
    if (note == toPlainText())
        return;
    // Recorded before setPlainText, which emits textChanged at once: onTextChanged then finds the
    // text it already knows and does not report the owner's own note back through noteEdited.
    lastNote_ = note;
    setPlainText(note);
    restyle();
    fitHeight();
    viewport()->update();
}

void RuledNoteEditor::setPlaceholder(const QString& placeholder)
{
    if (placeholder == placeholder_)
        return;
    placeholder_ = placeholder;
    viewport()->update();
}

void RuledNoteEditor::setMetrics(const RuledNoteMetrics& metrics)
{
    // Every field of the metrics has to be compared here; a field left out could change without
    // the editor noticing.
    if (metrics.pitch == metrics_.pitch && metrics.firstRuleY == metrics_.firstRuleY
        && metrics.minimumRules == metrics_.minimumRules && metrics.fontSize == metrics_.fontSize)
        return;
    metrics_ = metrics;
    restyle();
    fitHeight();
    viewport()->update();
}

void RuledNoteEditor::restyle()
{
    const QFont font = editorFont();
    const QFontMetricsF fontMetrics(font);
    QTextCharFormat character;
    character.setFont(font);
    character.setForeground(MirnPalette::inkSecondary.in(this));
    QTextBlockFormat block;
    // Each line is exactly one pitch, its baseline on a rule: the first line starts high enough
    // that its baseline sits on the first rule.
    block.setLineHeight(std::max<qreal>(0, metrics_.pitch - fontMetrics.height()), QTextBlockFormat::LineDistanceHeight);
    QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    // The first baseline lies one ascent below the margin: with the first rule at 28 and an ascent
    // of 16, the margin is 12.
    frame.setTopMargin(std::max<qreal>(0, metrics_.firstRuleY - fontMetrics.ascent()));
    frame.setBottomMargin(0);
    frame.setLeftMargin(0);
    frame.setRightMargin(0);

    // Typed text already carries these; only text that came in with others is rewritten, inside the
    // edit that brought it, so undo takes both back together.
    bool uniform = document()->rootFrame()->frameFormat().topMargin() == frame.topMargin();
    for (QTextBlock at = document()->begin(); uniform && at.isValid(); at = at.next()) {
        if (at.blockFormat().lineHeight() != block.lineHeight()
            || at.blockFormat().lineHeightType() != block.lineHeightType())
            uniform = false;
        for (auto fragment = at.begin(); uniform && !fragment.atEnd(); ++fragment) {
            const QTextCharFormat current = fragment.fragment().charFormat();
            // A run can have the right font and ink and still carry something more, such as a
            // background; the number of properties gives it away.
            if (current.font() != font || current.foreground() != character.foreground()
                || current.properties().size() != character.properties().size())
                uniform = false;
        }
    }
    // Applying formats makes the document emit textChanged. While the flag is set onTextChanged
    // returns at once; without it restyle would be entered again from its own changes.
    restyling_ = true;
    // An empty document has no runs to rewrite, so the style of the next typed character is set on
    // the caret itself.
    setCurrentCharFormat(character);
    setTextColor(MirnPalette::inkSecondary.in(this));
    if (!uniform) {
        document()->rootFrame()->setFrameFormat(frame);
        QTextCursor all(document());
        all.joinPreviousEditBlock();
        all.select(QTextCursor::Document);
        all.setCharFormat(character);
        all.setBlockFormat(block);
        all.endEditBlock();
    }
    QPalette colours = palette();
    colours.setColor(QPalette::Text, MirnPalette::inkSecondary.in(this));
    setPalette(colours);
    restyling_ = false;
}

// Runs after each change of the document that restyle did not cause. Style and height come first,
// so a listener to noteEdited sees an editor that already fits its text.
void RuledNoteEditor::onTextChanged()
{
    if (restyling_)
        return;
    restyle();
    fitHeight();
    viewport()->update();
    const QString text = toPlainText();
    // A change of formatting alone leaves the plain text equal and is not reported. The new text
    // is stored before the signal, so a listener that calls back into the editor meets the current
    // state.
    if (text != lastNote_) {
        lastNote_ = text;
        Q_EMIT noteEdited(text);
    }
}

namespace {

// Counts lines after wrapping, not paragraphs: a paragraph wrapped over three lines adds 3, an
// empty one adds 1.
int linesOf(const QTextDocument& document)
{
    document.documentLayout()->documentSize();  // makes sure the text is laid out
    int lines = 0;
    for (QTextBlock at = document.begin(); at.isValid(); at = at.next()) {
        if (const QTextLayout* layout = at.layout())
            lines += std::max(1, layout->lineCount());
    }
    return std::max(1, lines);
}

}  // namespace

int RuledNoteEditor::lineCount() const
{
    return linesOf(*document());
}

qreal RuledNoteEditor::heightForWidthF(int width) const
{
    // The shown text is laid out at the viewport's width; another width is measured on a copy.
    if (std::abs(width - viewport()->width()) <= 0.5 && viewport()->width() > 0)
        return metrics_.height(lineCount());
    // The clone has no parent, so the pointer must own it. Setting the width on the shown document
    // instead would rewrap the text on screen.
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setTextWidth(width);
    return metrics_.height(linesOf(*copy));
}

int RuledNoteEditor::heightForWidth(int width) const
{
    // Rounded up so the last rule is not cut off: five lines at the default metrics need 4 · 40 +
    // 28 + 0.5 = 188.5, which becomes 189.
    return static_cast<int>(std::ceil(heightForWidthF(width)));
}

QSize RuledNoteEditor::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 300;
    return {width, heightForWidth(width)};
}

// Before the viewport has a width, 300 stands in for it, as in sizeHint; the first resizeEvent
// then measures again at the real width.
void RuledNoteEditor::fitHeight()
{
    const int width = viewport()->width() > 0 ? viewport()->width() : 300;
    const int height = heightForWidth(width);
    if (height != this->height())
        setFixedHeight(height);
    updateGeometry();
}

void RuledNoteEditor::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // Only a real change of width moves the lines.
    if (std::abs(laidOutWidth_ - viewport()->width()) > 0) {
        // Stored before fitHeight, whose setFixedHeight can bring another resize event; that one
        // finds the width unchanged and stops.
        laidOutWidth_ = viewport()->width();
        fitHeight();
    }
}

void RuledNoteEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Leaves the editor; the text stays as typed.
        clearFocus();
        // Accepting the event keeps Escape from travelling on to a parent, where it could close a
        // dialog.
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

// Rules and placeholder are drawn first so that the text and caret lie over them. The inner block
// ends this painter before QTextEdit opens its own on the same viewport.
void RuledNoteEditor::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor rule = MirnPalette::noteRule.in(this);
        const int rules = metrics_.ruleCount(lineCount());
        for (int index = 0; index < rules; ++index) {
            const QRectF line(0, metrics_.ruleY(index), viewport()->width(), 0.5);
            // The exposed area is widened by one unit above and below, so a hairline on its very
            // edge is redrawn too.
            if (line.intersects(QRectF(event->rect()).adjusted(0, -1, 0, 1)))
                painter.fillRect(line, rule);
        }
        if (document()->isEmpty() && !placeholder_.isEmpty()) {
            QFont italic = editorFont();
            italic.setItalic(true);
            painter.setFont(italic);
            painter.setPen(MirnPalette::inkMuted.in(this));
            const QString shown = QFontMetricsF(italic).elidedText(placeholder_, Qt::ElideRight, viewport()->width());
            // The point given to drawText is the baseline, so the placeholder rests on the first
            // rule just where typed text will.
            painter.drawText(QPointF(0, metrics_.firstRuleY), shown);
        }
    }
    QTextEdit::paintEvent(event);
}

}  // namespace mirn
