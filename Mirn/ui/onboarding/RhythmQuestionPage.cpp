/*
 * Shows one question as a column of answer rows with a single gold dot laid over them. Clicks and
 * arrow keys both end in choose(), which updates chosen_, the rows' check states and the dot, and
 * then reports the index to the owner. dotY_ drives the dot while it slides, calling placeDot() on
 * each change of value; at rest the dot's place comes from the chosen row's geometry, so the
 * layout has to be up to date when it is read. Return and Enter call continueOn_ and leave the
 * choice as it is.
 */
#include "ui/onboarding/RhythmQuestionPage.h"

#include "ui/kit/InkLabel.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// One answer: the ring (a gold dot when chosen) and the text, 46 high, the whole row clickable.
class RhythmAnswerRow final : public QAbstractButton {
public:
    RhythmAnswerRow(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // The rows never take the focus, so the arrow keys and Return reach the page's
        // keyPressEvent() instead of a button.
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(46);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {400, 46}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool chosen = isChecked();
        // The gold dot of the chosen answer is the page's, sliding from row to row; the ring stays.
        if (!chosen) {
            // In a row 46 high the ring spans 18 to 28. The sliding dot has the same diameter and
            // comes to rest at the same height.
            const QRectF mark(0.5, height() / 2.0 - 5, 10, 10);
            p.setPen(QPen(MirnPalette::rule.in(this), 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(mark);
        }
        p.setFont(MirnFont::sans(17, chosen ? QFont::Medium : QFont::Normal));
        p.setPen(chosen ? MirnPalette::ink.in(this) : MirnPalette::inkSecondary.in(this));
        p.drawText(QRectF(22, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// The chosen answer's gold dot, laid over the rows so it can travel between them.
class RhythmChosenDot final : public QWidget {
public:
    explicit RhythmChosenDot(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("chosenDot"));
        // The dot lies on top of a row and would otherwise swallow clicks meant for the answer
        // beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MirnPalette::gold.in(this));
        p.drawEllipse(QRectF(1, 1, 10, 10));
    }
};

}  // namespace

// An index outside the answers, such as -1, means no answer yet: no row is checked and the dot
// stays hidden until the first choose().
RhythmQuestionPage::RhythmQuestionPage(int number, const QString& title, QStringList answers, int chosen,
                                       std::function<void(int)> choose, std::function<void()> continueOn, QWidget* parent)
    : QWidget(parent), number_(number), answers_(std::move(answers)), chosen_(chosen), choose_(std::move(choose)),
      continueOn_(std::move(continueOn))
{
    setObjectName(QStringLiteral("question-%1").arg(number));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 40);
    column->setSpacing(0);
    auto* counter = new InkLabel(counterText(), MirnPalette::inkMuted, MirnFont::sans(12), this);
    counter->setObjectName(QStringLiteral("counter"));
    column->addWidget(counter);
    column->addSpacing(10);
    auto* heading = new InkLabel(title, MirnPalette::ink, MirnFont::serif(30), this);
    heading->setObjectName(QStringLiteral("stepTitle"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    column->addSpacing(34);
    for (int i = 0; i < answers_.size(); ++i) {
        auto* row = new RhythmAnswerRow(answers_[i], this);
        row->setChecked(i == chosen_);
        // setChecked() does not emit clicked, so marking the initial answer never calls back to
        // the owner. The captured i is also the row's position in buttons_.
        connect(row, &QAbstractButton::clicked, this, [this, i] { this->choose(i); });
        column->addWidget(row);
        buttons_.push_back(row);
    }
    column->addStretch(1);
    dot_ = new RhythmChosenDot(this);
    dot_->setVisible(chosen_ >= 0 && chosen_ < static_cast<int>(buttons_.size()));
    dotY_ = new MotionValue(0, this);
    connect(dotY_, &MotionValue::valueChanged, this, &RhythmQuestionPage::placeDot);
}

double RhythmQuestionPage::restingDotY(int index) const
{
    const QAbstractButton* row = answerButton(index);
    // The 6 is half the dot's height of 12. A row at y 100 gives 100 + 23 - 6 = 117; the circle is
    // drawn one pixel inside its widget, so it starts at 118, level with the ring.
    return row ? row->y() + row->height() / 2.0 - 6 : 0.0;
}

double RhythmQuestionPage::dotY() const
{
    // isVisible() also depends on the parents, so this gives -1 while the page itself is hidden,
    // even with an answer chosen.
    return dot_->isVisible() ? dot_->y() : -1.0;
}

void RhythmQuestionPage::placeDot()
{
    const QAbstractButton* row = answerButton(chosen_);
    if (!row)
        return;
    // At rest the row's current place is used rather than the stored value, so the dot follows a
    // row that the layout has moved.
    dot_->move(row->x() - 0.5, static_cast<int>(std::lround(dotY_->isAnimating() ? dotY_->value() : restingDotY(chosen_))));
    dot_->raise();
}

void RhythmQuestionPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rows have their places now: the dot rests on the chosen one.
    if (!dotY_->isAnimating() && chosen_ >= 0) {
        // Finishes any pending layout first, so that the row positions read next are current. A
        // slide under way is left to run.
        layout()->activate();
        dotY_->setValue(restingDotY(chosen_));
        placeDot();
    }
}

QString RhythmQuestionPage::counterText() const
{
    return QStringLiteral("%1 of %2").arg(number_).arg(kQuestionCount);
}

QAbstractButton* RhythmQuestionPage::answerButton(int index) const
{
    return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

void RhythmQuestionPage::choose(int index)
{
    if (index < 0 || index >= static_cast<int>(buttons_.size()))
        return;
    // Read before dot_->show() below, which would make it true. It is also false while the page is
    // hidden, so a choice made then sets the dot without a slide.
    const bool hadChoice = dot_->isVisible();
    chosen_ = index;
    // A click toggles a checkable button before clicked is emitted, so clicking the chosen answer
    // has just unchecked it. Setting each row again restores the mark and clears the others.
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setChecked(static_cast<int>(i) == index);
    // The dot slides to the new answer (ease-out 0.16 s); under reduce motion, or for a first answer, it
    // is simply there.
    dot_->show();
    if (!hadChoice || MirnMotion::reduceMotion())
        dotY_->setValue(restingDotY(index));
    else
        dotY_->animateTo(restingDotY(index), Animation::timed(TimedCurve::Ease::easeOut, 0.16));
    placeDot();
    if (choose_)
        choose_(index);
}

void RhythmQuestionPage::moveSelection(int delta)
{
    // With no answer chosen there is no row to move from, so the arrow keys do nothing.
    if (chosen_ < 0 || chosen_ >= static_cast<int>(buttons_.size()))
        return;
    // With five answers and the last one (4) chosen, a step down gives clamp(5, 0, 4) = 4. That
    // equals chosen_, so choose() is skipped and the owner hears nothing.
    const int target = std::clamp(chosen_ + delta, 0, static_cast<int>(buttons_.size()) - 1);
    if (target != chosen_)
        choose(target);
}

void RhythmQuestionPage::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        moveSelection(-1);
        return;
    case Qt::Key_Down:
        moveSelection(1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The flow replaces this page; it goes on the next turn.
        if (continueOn_)
            continueOn_();
        return;
    default:
        // QWidget ignores keys it does not use, which passes them on to the parent; the keys
        // handled above stop here.
        QWidget::keyPressEvent(event);
    }
}

void RhythmQuestionPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Without the focus the page would get no key events, as its rows refuse it.
    setFocus(Qt::OtherFocusReason);
}

}  // namespace mirn
