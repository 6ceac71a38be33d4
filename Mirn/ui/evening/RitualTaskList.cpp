/*
 * Lays out a column of task rows and animates it from one state to the next. Each task id owns a
 * slot with a button and three moving values: its top, its share of the set-aside look and its
 * presence. setRows walks the new rows from top to bottom, gives every value its target and marks
 * the slots that are no longer listed as leaving. From then on the values drive the widget: each
 * change restyles and places the buttons, while the list itself paints the hairlines and the label
 * between them. A leaving slot stays in the map until its presence reaches zero.
 */
#include "ui/evening/RitualTaskList.h"

#include "ui/evening/RitualWidgets.h"
#include "ui/kit/Tokens.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <set>

namespace mirn {

namespace {

// The set-aside look: the row at 0.42, its dot a half-strength ring.
constexpr double kAsideRowOpacity = 0.42;
constexpr double kAsideMarkOpacity = 0.5;

// Used for both measuring and drawing the label, so the room reserved for it fits the words.
QFont asideLabelFont()
{
    return MirnFont::sans(11);
}

// Moves a value to `target` on the animation, or puts it there at once without one; a value already
// heading there is left alone, so a redraw that changes nothing restarts nothing.
void moveTo(MotionValue* value, double target, const std::optional<Animation>& animation)
{
    if (!animation) {
        value->setValue(target);
        return;
    }
    // Comparing targets is not enough: a value that rests somewhere other than its target has to
    // be started again.
    if (std::abs(value->target() - target) > 1e-9 || (!value->isAnimating() && value->value() != target))
        value->animateTo(target, *animation);
}

}  // namespace

RitualTaskList::RitualTaskList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ritualTaskList"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    height_ = new MotionValue(0, this);
    // The size hint reads this value, so the surrounding layout has to ask for it again on each
    // change.
    connect(height_, &MotionValue::valueChanged, this, [this] {
        updateGeometry();
        Q_EMIT heightChanged();
    });
    labelTop_ = new MotionValue(0, this);
    labelPresence_ = new MotionValue(0, this);
    connect(labelTop_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(labelPresence_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
}

double RitualTaskList::labelHeight() const
{
    return std::ceil(QFontMetricsF(asideLabelFont()).height());
}

// Ids must be unique and kept rows must come first. A repeated id would share one slot, which ends
// at the later place and leaves the earlier one blank; a kept row after a set-aside one would land
// below the label.
void RitualTaskList::setRows(const std::vector<Row>& rows, const std::optional<Animation>& animation)
{
    // Under reduce motion nothing travels: rows take their new places at once and only fade.
    const std::optional<Animation> travel = MirnMotion::reduceMotion() ? std::nullopt : animation;
    std::set<QString> listed;
    double y = 0;
    bool sawAside = false;
    bool firstOfGroup = true;
    // Starts from the label's present target, so that when no row is set aside the label fades out
    // where it stands.
    double labelAt = labelTop_->target();
    for (const Row& row : rows) {
        if (row.setAside && !sawAside) {
            // With two kept rows 36 high and a label 15 high, the rows sit at 0 and 37 and end at
            // 73, the label goes to 91, and the first set-aside row to 108 without a hairline.
            sawAside = true;
            firstOfGroup = true;
            y += kLabelTop;
            labelAt = y;
            y += labelHeight() + kLabelBottom;
        }
        if (!firstOfGroup)
            y += 1;  // the hairline between rows
        listed.insert(row.id);
        auto found = slots_.find(row.id);
        // A slot that is still fading out counts as arriving: its button is used again, jumps to
        // the new place and fades back in from the presence it has left.
        const bool arrives = found == slots_.end() || found->second.leaving;
        if (found == slots_.end()) {
            Slot slot;
            RitualRowButton::Look look;
            look.font = MirnFont::sans(15);
            slot.button = new RitualRowButton(row.title, look, this);
            slot.button->setObjectName(QStringLiteral("ritualRow:") + row.id);
            const QString id = row.id;
            connect(slot.button, &QAbstractButton::clicked, this, [this, id] { Q_EMIT rowClicked(id); });
            slot.top = new MotionValue(y, this);
            // A new row is made with its final look, so it fades in already set aside instead of
            // changing on the way.
            slot.aside = new MotionValue(row.setAside ? 1 : 0, this);
            slot.presence = new MotionValue(animation ? 0 : 1, this);
            for (MotionValue* value : {slot.top, slot.aside, slot.presence}) {
                // The slot is looked up by id because the local one is copied into the map, and
                // because the value lives on for a moment after its slot has been erased.
                connect(value, &MotionValue::valueChanged, this, [this, id] {
                    if (auto it = slots_.find(id); it != slots_.end())
                        applyLook(it->second);
                    place();
                });
            }
            found = slots_.emplace(row.id, slot).first;
        }
        Slot& slot = found->second;
        // Calls off a departure: the handler connected when the row began to leave tests this flag
        // before it drops anything.
        slot.leaving = false;
        slot.hairline = !firstOfGroup;
        slot.button->setText(row.title);
        slot.button->setToolTip(row.help);
        slot.button->setEnabled(true);
        slot.button->show();
        // An arriving row fades in where it belongs rather than gliding in from somewhere else.
        if (arrives)
            slot.top->setValue(y);
        else
            moveTo(slot.top, y, travel);
        moveTo(slot.aside, row.setAside ? 1 : 0, animation);
        moveTo(slot.presence, 1, animation);
        applyLook(slot);
        y += slot.button->sizeHint().height();
        firstOfGroup = false;
    }
    // Rows no longer listed fade where they stand and go.
    for (auto& [id, slot] : slots_) {
        if (listed.contains(id) || slot.leaving)
            continue;
        slot.leaving = true;
        slot.button->setEnabled(false);
        // Nothing will play, so the presence goes straight to zero and the sweep after this loop
        // drops the slot.
        if (!animation || !MirnMotion::animationsEnabled()) {
            slot.presence->setValue(0);
            continue;
        }
        const QString key = id;
        connect(slot.presence, &MotionValue::finished, this, [this, key] {
            if (auto it = slots_.find(key); it != slots_.end() && it->second.leaving && it->second.presence->value() <= 0)
                dropSlot(key);
        });
        slot.presence->animateTo(0, *animation);
    }
    // Ids are gathered first and dropped afterwards, since dropSlot erases from the map being
    // walked.
    std::vector<QString> gone;
    for (const auto& [id, slot] : slots_) {
        if (slot.leaving && slot.presence->value() <= 0 && !slot.presence->isAnimating())
            gone.push_back(id);
    }
    for (const QString& id : gone)
        dropSlot(id);
    const bool labelShown = sawAside;
    // A label that is fully hidden is put in place at once, so it fades in there instead of
    // sliding from where it was last seen.
    if (labelShown && labelPresence_->target() <= 0 && labelPresence_->value() <= 0)
        labelTop_->setValue(labelAt);
    else
        moveTo(labelTop_, labelAt, travel);
    moveTo(labelPresence_, labelShown ? 1 : 0, animation);
    moveTo(height_, y, travel);
    updateGeometry();
    // A new row's values are made already holding their places, so no change signal can be counted
    // on to give its button a geometry.
    place();
}

// The slot is copied and erased before its objects go, so a late signal from one of its values
// finds nothing to act on.
void RitualTaskList::dropSlot(const QString& id)
{
    auto it = slots_.find(id);
    if (it == slots_.end())
        return;
    Slot slot = it->second;
    slots_.erase(it);
    delete slot.button.data();
    // Deferred because this can run inside the presence value's own finished signal, where
    // deleting the sender at once would pull it out from under the call.
    for (MotionValue* value : {slot.top, slot.aside, slot.presence})
        value->deleteLater();
    update();
}

void RitualTaskList::applyLook(Slot& slot)
{
    if (!slot.button)
        return;
    // Halfway to set aside and fully present, the row is at 0.71, its mark at 0.75 and its dot
    // half filled; at half presence the row drops to 0.355. Clamping keeps a value that overshoots
    // from giving an opacity out of range.
    const double a = std::clamp(slot.aside->value(), 0.0, 1.0);
    const double p = std::clamp(slot.presence->value(), 0.0, 1.0);
    slot.button->setRowOpacity((1 - (1 - kAsideRowOpacity) * a) * p);
    slot.button->setMarkOpacity(1 - (1 - kAsideMarkOpacity) * a);
    slot.button->setDotFill(1 - a);
}

void RitualTaskList::place()
{
    for (auto& [id, slot] : slots_) {
        if (!slot.button)
            continue;
        const int h = slot.button->sizeHint().height();
        slot.button->setGeometry(0, qRound(slot.top->value()), width(), h);
    }
    // Moving the buttons does not redraw the hairlines and the label, which belong to this widget.
    update();
}

// Null for a row that is leaving, although rowTop, targetTop, asideShare and presence still report
// it until its slot is dropped.
RitualRowButton* RitualTaskList::row(const QString& id) const
{
    const auto found = slots_.find(id);
    return found == slots_.end() || found->second.leaving ? nullptr : found->second.button.data();
}

double RitualTaskList::rowTop(const QString& id) const
{
    const auto found = slots_.find(id);
    return found == slots_.end() ? -1 : found->second.top->value();
}

double RitualTaskList::targetTop(const QString& id) const
{
    const auto found = slots_.find(id);
    return found == slots_.end() ? -1 : found->second.top->target();
}

double RitualTaskList::asideShare(const QString& id) const
{
    const auto found = slots_.find(id);
    return found == slots_.end() ? -1 : found->second.aside->value();
}

double RitualTaskList::presence(const QString& id) const
{
    const auto found = slots_.find(id);
    return found == slots_.end() ? 0 : found->second.presence->value();
}

bool RitualTaskList::isMoving() const
{
    if (height_->isAnimating() || labelTop_->isAnimating() || labelPresence_->isAnimating())
        return true;
    return std::any_of(slots_.begin(), slots_.end(), [](const auto& entry) {
        const Slot& slot = entry.second;
        return slot.top->isAnimating() || slot.aside->isAnimating() || slot.presence->isAnimating();
    });
}

void RitualTaskList::finishMotion()
{
    // Setting each value to its own target ends the motion where it was heading; leaving rows,
    // whose presence is bound for zero, are then dropped directly.
    for (MotionValue* value : {height_, labelTop_, labelPresence_})
        value->setValue(value->target());
    std::vector<QString> gone;
    for (auto& [id, slot] : slots_) {
        for (MotionValue* value : {slot.top, slot.aside, slot.presence})
            value->setValue(value->target());
        if (slot.leaving)
            gone.push_back(id);
    }
    for (const QString& id : gone)
        dropSlot(id);
}

QSize RitualTaskList::sizeHint() const
{
    // Rounded up so that a height of 72.3 gets 73 and the last row is not cut.
    return {200, std::max(0, static_cast<int>(std::ceil(height_->value())))};
}

void RitualTaskList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void RitualTaskList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = isDark(this);
    // The hairline above every row but the first of its group, in the row's own fade.
    for (const auto& [id, slot] : slots_) {
        if (!slot.hairline || !slot.button)
            continue;
        // This opacity already combines the set-aside look and the presence, as applyLook worked
        // them out.
        painter.setOpacity(slot.button->look().rowOpacity);
        painter.fillRect(QRectF(20, slot.top->value() - 1, std::max(0.0, width() - 40.0), 0.5),
                         MirnPalette::rule.resolve(dark));
    }
    const double label = std::clamp(labelPresence_->value(), 0.0, 1.0);
    if (label > 0) {
        painter.setOpacity(label);
        painter.setFont(asideLabelFont());
        painter.setPen(MirnPalette::inkMuted.resolve(dark));
        painter.drawText(QRectF(20, labelTop_->value(), std::max(0.0, width() - 40.0), labelHeight()),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("set aside"));
    }
}

}  // namespace mirn
