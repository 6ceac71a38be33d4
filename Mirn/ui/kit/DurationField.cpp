/*
 * Shows a duration as a label that swaps with a line editor in a stacked layout. A click, a key or
 * a changed signal number leads to `beginEditing`, which fills the editor from the edit state.
 * Each edit by the person goes into that state and through `commitText`, which writes a readable
 * new value by way of `setMinutes`. Return and focus loss both lead to `finishEditing`. The edit
 * state decides whether an edit is open, so repeated starts or ends have no effect.
 */
#include "ui/kit/DurationField.h"

#include "reading/DurationText.h"
#include "reading/DurationParse.h"
#include "ui/kit/MirnFaces.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>

#include <cmath>

namespace mirn {

bool DurationEditState::beginEditing(int minutes)
{
    if (editing_)
        return false;
    text_ = minutesLabel(minutes);
    editing_ = true;
    return true;
}

std::optional<int> DurationEditState::commit(int minutes) const
{
    // Unreadable text and an unchanged value give the same empty result, so the caller keeps the
    // last value that could be read.
    const std::optional<int> parsed = DurationParse::minutes(text_);
    if (!parsed || *parsed == minutes)
        return std::nullopt;
    return parsed;
}

bool DurationEditState::finishEditing()
{
    if (!editing_)
        return false;
    editing_ = false;
    return true;
}

int caretAfterLastDigit(const QString& text)
{
    // Scans backwards: in "1h 30m" the last digit is at index 4, so the caret position is 5, just
    // before the "m".
    for (qsizetype at = text.size(); at > 0; --at) {
        if (text.at(at - 1).isNumber())
            return static_cast<int>(at);
    }
    return static_cast<int>(text.size());
}

// The display face: the formatted duration, optionally underlined, in a frame at least the hit
// height tall that takes clicks anywhere.
class DurationLabel final : public QWidget {
public:
    explicit DurationLabel(DurationField* field) : QWidget(field), field_(field)
    {
        setObjectName(QStringLiteral("durationLabel"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    void setText(const QString& text)
    {
        text_ = text;
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    // These are plain fields, so whoever changes one also has to call `update`, and
    // `updateGeometry` if it affects the size; the setters of `DurationField` do this.
    Tone tone = MirnPalette::ink;
    bool underlined = false;
    bool tabular = false;
    int minHitHeight = 0;

    qreal textWidth() const
    {
        const QFontMetricsF metrics(font());
        // Measured the same way as it is painted, so the size hint, the centred box and the
        // underline all agree with the drawn digits.
        return tabular ? tabularTextWidth(metrics, text_) : metrics.horizontalAdvance(text_);
    }
    // The text's box, centred in the frame.
    QRectF textRect() const
    {
        const QFontMetricsF metrics(font());
        QRectF box(0, 0, textWidth(), metrics.height());
        box.moveCenter(QRectF(rect()).center());
        return box;
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(textWidth())) + 2,
                std::max(minHitHeight, static_cast<int>(std::ceil(metrics.height())) + (underlined ? 4 : 0))};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = tone.in(this);
        painter.setPen(MirnPalette::textForm(tone).in(this));
        painter.setFont(font());
        const QRectF box = textRect();
        if (tabular)
            drawTabularText(painter, box, Qt::AlignLeft | Qt::AlignTop, text_);
        else
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text_);
        if (underlined) {
            // A 1-point rule as wide as the text, 3 points below its bottom edge.
            const QFontMetricsF metrics(font());
            // With the text bottom at 20, the rule fills 22 to 23, so its lower edge is the one 3
            // points below.
            const qreal bottom = box.top() + metrics.ascent() + metrics.descent();
            painter.fillRect(QRectF(box.left(), bottom + 3 - 1, box.width(), 1), colour);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release and only inside the frame, so dragging off the label before letting go
        // cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            field_->beginEditing();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)
            field_->beginEditing();
        else
            QWidget::keyPressEvent(event);
    }

private:
    DurationField* field_;
    QString text_;
};

DurationField::DurationField(int minutes, QWidget* parent) : QWidget(parent), minutes_(minutes)
{
    faces_ = new QStackedLayout(this);
    faces_->setContentsMargins(0, 0, 0, 0);
    label_ = new DurationLabel(this);
    editor_ = new QLineEdit(this);
    editor_->setObjectName(QStringLiteral("durationEditor"));
    editor_->setFrame(false);
    editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
    editor_->installEventFilter(this);
    // The label is added first, which makes it the current face of the stacked layout.
    faces_->addWidget(label_);
    faces_->addWidget(editor_);
    // Has to follow the creation of both faces, as it sets the font on each.
    setTextFont(MirnFont::sans(13));
    applyEditorColour();
    label_->setText(minutesLabel(minutes_));

    // `textEdited` fires only for changes by the person, so the `setText` in `beginEditing` does
    // not count as typing and writes nothing.
    connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.setText(text);
        commitText();
    });
    connect(editor_, &QLineEdit::returnPressed, this, &DurationField::finishEditing);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QWidget* DurationField::label() const
{
    return label_;
}

QString DurationField::displayText() const
{
    return label_->text();
}

void DurationField::setMinutes(int minutes)
{
    // Stopping on an equal value keeps an owner that writes back on `minutesChanged` from looping.
    if (minutes == minutes_)
        return;
    minutes_ = minutes;
    // Only the label is updated. An open editor keeps what was typed, so writing on each keystroke
    // does not reformat the text under the caret.
    label_->setText(minutesLabel(minutes_));
    updateGeometry();
    Q_EMIT minutesChanged(minutes_);
}

void DurationField::setTextFont(const QFont& font)
{
    label_->setFont(font);
    editor_->setFont(font);
    updateGeometry();
}

void DurationField::setTone(Tone tone)
{
    // Stored before `applyEditorColour`, which reads `tone_`.
    tone_ = tone;
    label_->tone = tone;
    applyEditorColour();
    label_->update();
}

void DurationField::applyEditorColour()
{
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Text, MirnPalette::textForm(tone_).in(this));
    palette.setColor(QPalette::Base, Qt::transparent);
    editor_->setPalette(palette);
}

void DurationField::changeEvent(QEvent* event)
{
    // The editor's text follows the scheme like the label does.
    if (event->type() == QEvent::PaletteChange)
        applyEditorColour();
    QWidget::changeEvent(event);
}

void DurationField::setUnderlined(bool underlined)
{
    label_->underlined = underlined;
    label_->updateGeometry();
    label_->update();
}

void DurationField::setMinHitHeight(int height)
{
    label_->minHitHeight = height;
    label_->updateGeometry();
}

void DurationField::setTabularDigits(bool tabular)
{
    label_->tabular = tabular;
    label_->updateGeometry();
    label_->update();
}

void DurationField::setStartEditingSignal(int signal)
{
    // The stored number starts at 0, so a first 0 opens nothing and a 1 does; passing 1 again is
    // ignored. A number that arrives during an edit is still remembered and does not open the
    // editor later.
    if (signal == startEditingSignal_)
        return;
    startEditingSignal_ = signal;
    beginEditing();
}

void DurationField::beginEditing()
{
    if (!state_.beginEditing(minutes_))
        return;
    editor_->setText(state_.text());
    editor_->setMinimumWidth(editor_->fontMetrics().horizontalAdvance(state_.text()) + 24);
    // The editor has to be the visible face before it is given focus, since a hidden widget cannot
    // take it.
    showFace();
    editor_->setFocus(Qt::OtherFocusReason);
    // The caret goes after the last digit once the focus has settled ("1h 30m": after "30").
    QPointer<QLineEdit> editor(editor_);
    // Deferred until the event loop runs again, so that focus handling cannot move the caret
    // afterwards. The guarded pointer and the focus test cover an editor destroyed or left in the
    // meantime.
    QTimer::singleShot(0, this, [editor] {
        if (editor && editor->hasFocus())
            editor->setCursorPosition(caretAfterLastDigit(editor->text()));
    });
}

void DurationField::finishEditing()
{
    // The state closes before the faces swap: hiding the editor takes its focus away, and the
    // filter then sees no open edit and schedules no second finish.
    if (!state_.finishEditing())
        return;
    showFace();
    commitText();
    // Sent after the last commit, so listeners find the final minutes in place.
    Q_EMIT finished();
}

void DurationField::commitText()
{
    const std::optional<int> value = state_.commit(minutes_);
    if (!value)
        return;
    // `minutesChanged` therefore reaches listeners before `committed`.
    setMinutes(*value);
    Q_EMIT committed();
}

void DurationField::showFace()
{
    faces_->setCurrentWidget(state_.isEditing() ? static_cast<QWidget*>(editor_) : label_);
    updateGeometry();
}

bool DurationField::eventFilter(QObject* watched, QEvent* event)
{
    // The finish waits for the next turn of the event loop, so the editor is not hidden in the
    // middle of its own focus event. If Return ends the edit first, the delayed call finds nothing
    // open and returns.
    if (watched == editor_ && event->type() == QEvent::FocusOut && state_.isEditing())
        QTimer::singleShot(0, this, &DurationField::finishEditing);
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirn
