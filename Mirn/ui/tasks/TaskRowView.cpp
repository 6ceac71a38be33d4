/*
 * Runs a task row's state and draws it from a set of MotionValues, whose every step is passed on
 * as changed. Data enters through setInputs, which also hands the task to the editor; a tap that
 * should open or close the row only emits expansionRequested, and the row moves when setExpanded
 * is called. complete plays a chain of clock-timed steps that ends in the write and a check, and
 * revertCompletion restores the resting values. Painting and hit tests share the rect methods and
 * the title font, so a change to either affects both.
 */
#include "ui/tasks/TaskRowView.h"

#include "platform/Clock.h"
#include "state/MirnArch.h"
#include "ui/kit/BowlTone.h"
#include "ui/kit/Motion.h"
#include "ui/tasks/TasksGlyphs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

QFont rowTitleFont()
{
    return MirnFont::sans(15, QFont::Medium);
}

QFont rowTimeFont(bool italic)
{
    QFont font = MirnFont::sans(12);
    font.setItalic(italic);
    return font;
}

// `text` cut to what `room` can show, ending in an ellipsis when cut. Only a prefix is measured: a
// glyph is about a pixel wide at the least, so nothing past room + a few characters can show, and
// shaping a title of many kilobytes would hold up the frame.
QString rowElided(const QFontMetricsF& metrics, const QString& text, double room)
{
    // The 16 spare characters cover narrow glyphs and rounding: with a room of 100, at most 116
    // characters are measured.
    const qsizetype most = static_cast<qsizetype>(std::max(0.0, room)) + 16;
    if (text.size() <= most)
        return metrics.elidedText(text, Qt::ElideRight, room);
    // The ellipsis is added by hand, because a prefix that happens to fit would come back from
    // elidedText unchanged and look like the whole title.
    return metrics.elidedText(text.left(most) + QChar(0x2026), Qt::ElideRight, room);
}

QRgb blendRgba(QRgb from, QRgb to, double t)
{
    // Each channel moves on its own and is rounded: 100 towards 200 at t = 0.25 gives 125. Callers
    // keep t within 0 to 1, since qRgba would wrap a channel that leaves 0 to 255.
    auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return qRgba(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)), mix(qBlue(from), qBlue(to)),
                 mix(qAlpha(from), qAlpha(to)));
}

}  // namespace

TaskRowView::TaskRowView(MirnArch& arch, platform::Clock& clock, Inputs inputs, QObject* parent)
    : QObject(parent),
      arch_(arch),
      clock_(clock),
      inputs_(std::move(inputs)),
      editor_(arch, inputs_.task),
      circleScale_(new MotionValue(1.0, this)),
      titleOpacity_(new MotionValue(1.0, this)),
      rowOpacity_(new MotionValue(1.0, this)),
      fold_(new MotionValue(1.0, this)),
      fill_(new MotionValue(0.0, this)),
      open_(new MotionValue(0.0, this)),
      listTint_(new MotionValue(1.0, this)),
      listColorFrom_(inputs_.listColor)
{
    // One connection per value means an owner listening to changed alone follows every animation.
    // The values are children of this object and are deleted with it.
    for (MotionValue* value : {circleScale_, titleOpacity_, rowOpacity_, fold_, fill_, open_, listTint_})
        connect(value, &MotionValue::valueChanged, this, &TaskRowView::changed);
}

TaskRowView::~TaskRowView() = default;

void TaskRowView::setInputs(Inputs inputs)
{
    // Both old values are read before inputs_ and the editor's task are replaced; afterwards there
    // would be nothing to compare with.
    const std::optional<platform::Date> dueBefore = editor_.reminderDueDate();
    const bool completedBefore = inputs_.task.isCompleted();
    if (inputs.listColor != inputs_.listColor) {
        // From wherever a running fade has got to, so a second change does not jump.
        const double t = std::clamp(listTint_->value(), 0.0, 1.0);
        // The blend needs the old target colour, so it must come before inputs_ is replaced. A
        // channel halfway from 0 to 100 starts the new fade at 50.
        listColorFrom_ = Tone{blendRgba(listColorFrom_.light, inputs_.listColor.light, t),
                              blendRgba(listColorFrom_.dark, inputs_.listColor.dark, t)};
        listTint_->setValue(0.0);
        listTint_->animateTo(1.0, MirnMotion::gentle());
    }
    inputs_ = std::move(inputs);
    editor_.setTask(inputs_.task);
    if (isCompleting()) {
        const bool completedNow = inputs_.task.isCompleted();
        // Only a moved due date or a completion flag going from set to unset cancels the sequence.
        // A task that is merely still open does not, because the write comes at the end of the
        // delay.
        if (editor_.reminderDueDate() != dueBefore || (completedBefore && !completedNow))
            revertCompletion();
    }
    emit changed();
}

void TaskRowView::setExpanded(bool expanded)
{
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    open_->animateTo(expanded ? 1.0 : 0.0, MirnMotion::rowSpring());
    if (expanded) {
        editor_.loadEditState();
        setEditingTitle(false);
    } else {
        // Title editing ends before the flush, so directly connected listeners of
        // titleEditingChanged run while the edits are still pending in the editor.
        setEditingTitle(false);
        editor_.collapsed();
    }
    emit changed();
}

void TaskRowView::setEditingTitle(bool editing)
{
    if (editingTitle_ == editing)
        return;
    editingTitle_ = editing;
    emit titleEditingChanged(editing);
    emit changed();
}

void TaskRowView::setDeleteHovering(bool hovering)
{
    if (deleteHovering_ == hovering)
        return;
    deleteHovering_ = hovering;
    emit changed();
}

double TaskRowView::circleScale() const
{
    return circleScale_->value();
}

double TaskRowView::titleOpacity() const
{
    return titleOpacity_->value();
}

double TaskRowView::rowOpacity() const
{
    return rowOpacity_->value();
}

QColor TaskRowView::shownListColor(const QWidget* surface, double opacity) const
{
    const double t = std::clamp(listTint_->value(), 0.0, 1.0);
    const Tone tone{blendRgba(listColorFrom_.light, inputs_.listColor.light, t),
                    blendRgba(listColorFrom_.dark, inputs_.listColor.dark, t)};
    return tone.in(surface, opacity);
}

bool TaskRowView::isListColorFading() const
{
    return listTint_->isAnimating();
}

void TaskRowView::schedule(double delay, std::function<void()> work)
{
    clock_.scheduleAfter(delay, this, std::move(work));
}

void TaskRowView::complete()
{
    if (editor_.isCompleting)
        return;
    // Besides blocking a second start, this flag holds back the editor's flush triggers until
    // revertCompletion clears it.
    editor_.isCompleting = true;
    BowlTone::shared().play();
    // Under reduce motion the mark fills without swelling.
    if (!MirnMotion::reduceMotion())
        circleScale_->animateTo(1.35, Animation::spring(0.18, 0.38));
    fill_->animateTo(1.0, Animation::spring(0.28, 0.5));
    emit changed();
    // The steps run whatever happens meanwhile: a revert before the write still lets it run.
    schedule(0.12, [this] { circleScale_->animateTo(1.0, Animation::spring(0.3, 0.7)); });
    schedule(0.18, [this] { titleOpacity_->animateTo(0.3, Animation::timed(TimedCurve::Ease::easeOut, 0.22)); });
    schedule(0.45, [this] {
        // An expanded row does not fold; height ignores fold_ in that case as well.
        rowCollapsed_ = true;
        if (!expanded_)
            fold_->animateTo(0.0, Animation::timed(TimedCurve::Ease::easeOut, 0.3));
        emit changed();
    });
    schedule(0.47, [this] { rowOpacity_->animateTo(0.0, Animation::timed(TimedCurve::Ease::easeIn, 0.26)); });
    schedule(kCompletionWriteDelay, [this] {
        // The task is read when the step runs, so it is the latest one from setInputs, and the
        // copy stays valid should inputs_ be replaced during the call.
        const UnifiedTask task = inputs_.task;
        arch_.completeTask(task);
        schedule(kCompletionCheckDelay, [this] {
            // Runs 0.93 s after the click (0.78 + 0.15) and looks at the reminder as inputs_ holds
            // it by then.
            if (!inputs_.task.reminder()->isCompleted)
                revertCompletion();
        });
    });
}

void TaskRowView::revertCompletion()
{
    editor_.isCompleting = false;
    rowCollapsed_ = false;
    const Animation ease = Animation::timed(TimedCurve::Ease::easeOut, 0.3);
    // The height returns at once while opacity and mark ease back, so the row has its full space
    // before it becomes visible again.
    fold_->setValue(1.0);
    rowOpacity_->animateTo(1.0, ease);
    titleOpacity_->animateTo(1.0, ease);
    circleScale_->animateTo(1.0, ease);
    fill_->animateTo(0.0, Animation::spring(0.28, 0.5));
    emit changed();
}

double TaskRowView::expansion() const
{
    return open_->value();
}

bool TaskRowView::isExpansionMoving() const
{
    return open_->isAnimating();
}

double TaskRowView::height(double detailHeight) const
{
    // Kept only while expanded: on collapse the caller may pass 0, and the spring still needs a
    // height to close over. With a detail of 200 and the spring at 0.5 the row is 52 + 100 = 152
    // high.
    if (expanded_ && detailHeight > 0)
        lastDetailHeight_ = detailHeight;
    // The spring overshoots a little past open; closed it never goes below the line.
    const double natural = kLineHeight + std::max(0.0, lastDetailHeight_ * open_->value());
    // Folding scales the whole row: at 0.5 a plain line of 52 takes 26, and the rows below can
    // move up.
    if (isCompleting() && !expanded_)
        return natural * fold_->value();
    return natural;
}

QRectF TaskRowView::dotRect() const
{
    return inputs_.showListDot ? QRectF(16, kLineHeight / 2 - 2.5, 5, 5) : QRectF();
}

QRectF TaskRowView::checkRect() const
{
    // With the dot the mark starts at 34 and ends at 52; without it, it spans 16 to 34. Adding the
    // gap of 13 in bandRect gives 65 and 47, the same numbers leadingInset returns, so these must
    // change together.
    const double x = inputs_.showListDot ? 16 + 5 + 13 : 16;
    return QRectF(x, kLineHeight / 2 - 9, 18, 18);
}

QRectF TaskRowView::bandRect(double width) const
{
    const double x = checkRect().right() + 13;
    return QRectF(x, 0, std::max(0.0, width - kTrailingInset - x), kLineHeight);
}

QRectF TaskRowView::deleteRect(double width) const
{
    const QRectF band = bandRect(width);
    // The zone sits at the band's trailing end: in a row 400 wide it covers x 356 to 384 and y 12
    // to 40.
    return QRectF(band.right() - kDeleteZone, kLineHeight / 2 - kDeleteZone / 2, kDeleteZone, kDeleteZone);
}

double TaskRowView::titleWidth() const
{
    const QString text = expanded_ ? (editor_.editTitle.isEmpty() ? QStringLiteral("Task title") : editor_.editTitle)
                                   : inputs_.task.title();
    // Only as far as a row could ever reach: a tap lies within it whatever lies beyond.
    constexpr qsizetype kMeasured = 4096;
    return QFontMetricsF(rowTitleFont()).horizontalAdvance(text.size() > kMeasured ? text.left(kMeasured) : text);
}

void TaskRowView::handleBandTap(double x, double bandWidth)
{
    if (!expanded_) {
        emit expansionRequested(true);
        return;
    }
    // Tested before the title, so a title long enough to reach under the zone cannot claim the
    // tap. Here x counts from the band: with a band of 319 the zone starts at 291.
    if (bandWidth > 0 && x >= bandWidth - kDeleteZone) {
        arch_.deleteTaskWithUndo(inputs_.task.id());
        return;
    }
    // A tap on the words starts editing; one on the empty space behind them first ends editing,
    // and only the next asks to collapse.
    if (x <= titleWidth()) {
        if (!editingTitle_)
            setEditingTitle(true);
        return;
    }
    if (editingTitle_)
        setEditingTitle(false);
    else
        emit expansionRequested(false);
}

void TaskRowView::paint(QPainter& painter, const QRectF& rect, const QWidget* surface) const
{
    painter.save();
    // The 8 pixels at each side leave room for the swelling mark, while top and bottom stay tight
    // so that a folding row does not paint over its neighbours.
    painter.setClipRect(rect.adjusted(-8, 0, 8, 0));
    painter.setOpacity(painter.opacity() * rowOpacity());
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = rect.width();

    if (inputs_.showListDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(shownListColor(surface));
        painter.drawEllipse(dotRect());
    }

    // The done mark: a gold disc and a checkmark that grow in while completing, over an outline that fades.
    const QRectF check = checkRect();
    painter.save();
    painter.translate(check.center());
    painter.scale(circleScale(), circleScale());
    const QRectF mark(-9, -9, 18, 18);
    // The spring may overshoot, so the disc is allowed up to 1.2, a radius of 10.8 instead of 9,
    // and never a negative one.
    const double fill = std::clamp(fill_->value(), 0.0, 1.2);
    if (fill > 0.001) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(MirnPalette::gold.in(surface));
        const double r = 9 * fill;
        painter.drawEllipse(QPointF(0, 0), r, r);
        TasksGlyphs::paint(painter, TasksGlyphs::Glyph::checkmark, QRectF(-5 * fill, -5 * fill, 10 * fill, 10 * fill),
                           MirnPalette::inkFixed.in(surface));
    }
    if (!isCompleting()) {
        const QColor outline = expanded_ ? shownListColor(surface, 0.5) : MirnPalette::rule.in(surface);
        painter.setPen(QPen(outline, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    painter.restore();

    // The title band: the stored title collapsed, the edit title expanded (the field covers it while editing).
    const QRectF band = bandRect(width);
    const QFont titleFont = rowTitleFont();
    painter.setFont(titleFont);
    const QFontMetricsF titleMetrics(titleFont);
    // Centres the text on the line: an ascent of 14 and a descent of 4 put the baseline at 26 + 5
    // = 31, with the glyph box from 17 to 35.
    const double baseline = kLineHeight / 2 + (titleMetrics.ascent() - titleMetrics.descent()) / 2;
    painter.save();
    painter.setOpacity(painter.opacity() * titleOpacity());
    if (!expanded_) {
        double timeWidth = 0;
        QFont timeFont = rowTimeFont(inputs_.isAnyTime);
        if (inputs_.scheduledTime)
            timeWidth = QFontMetricsF(timeFont).horizontalAdvance(*inputs_.scheduledTime) + 14;
        // The time text is reserved first and the title gets the rest: a band of 319 with a time
        // 40 wide leaves 319 - 54 - 12 = 253. The time then follows the title as drawn, not the
        // band's end.
        const double titleRoom = std::max(0.0, band.width() - timeWidth - 12);
        const QString title = rowElided(titleMetrics, inputs_.task.title(), titleRoom);
        painter.setPen(MirnPalette::ink.in(surface));
        painter.drawText(QPointF(band.left(), baseline), title);
        if (inputs_.scheduledTime) {
            const double x = band.left() + titleMetrics.horizontalAdvance(title) + 14;
            painter.setFont(timeFont);
            const Tone tone = inputs_.isOverdue ? MirnPalette::rowAlert
                                                : (inputs_.isAnyTime ? MirnPalette::inkMuted : MirnPalette::inkSecondary);
            painter.setPen(tone.in(surface));
            painter.drawText(QPointF(x, baseline), *inputs_.scheduledTime);
        }
    } else if (!editingTitle_) {
        const bool placeholder = editor_.editTitle.isEmpty();
        painter.setPen((placeholder ? MirnPalette::inkMuted : MirnPalette::ink).in(surface));
        const QString text = placeholder ? QStringLiteral("Task title") : editor_.editTitle;
        painter.drawText(QPointF(band.left(), baseline),
                         rowElided(titleMetrics, text, std::max(0.0, band.width() - kDeleteZone - 12)));
    }
    painter.restore();

    if (expanded_) {
        const QRectF trash = deleteRect(width);
        const QColor ink = deleteHovering_ ? QColor(Qt::red) : MirnPalette::inkMuted.in(surface);
        TasksGlyphs::paint(painter, TasksGlyphs::Glyph::trash, QRectF(trash.center() - QPointF(7, 7), QSizeF(14, 14)), ink);
    } else if (!inputs_.isLastInGroup) {
        // Passing 0 is harmless because height stores a detail height only while expanded. The
        // rule therefore follows the bottom edge of a row that is still closing or folding.
        painter.fillRect(QRectF(leadingInset(), height(0) - 1, width - leadingInset(), 1), MirnPalette::wash.in(surface, 0.55));
    }
    painter.restore();
}

}  // namespace mirn
