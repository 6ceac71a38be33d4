/*
 * Shows the evening ritual as a paper card that grows out of a small slip in the view's bottom
 * right corner and shrinks back into it. Clicks go to the EveningRitual object; its change signal
 * queues a rebuild, which replaces the card's content with the work beat or the evening beat.
 * Widgets and animated values that must keep moving across a rebuild live outside that content and
 * are handed to the new one. layoutCard turns the animated openness and height into geometry, and
 * morphTick_ lets a later opening or closing cancel the delayed step of an earlier one.
 */
#include "ui/evening/EveningSelectionView.h"

#include "model/MirnPreferencesManager.h"
#include "state/MirnArch.h"
#include "ui/evening/RitualCloseSignal.h"
#include "ui/evening/RitualPaper.h"
#include "ui/evening/RitualTaskList.h"
#include "ui/evening/RitualWidgets.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PageSlide.h"
#include "ui/study/PracticeChipFlow.h"
#include "ui/study/PracticeChips.h"

#include <QEvent>

#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace mirn {

namespace {

// A claimed practice's row that has left the list of the others: its picture, on its paper, fades out
// where the row stood (ease-out 0.25 s; a fade, so reduce motion keeps it), taking no clicks, and is
// gone once faded, hidden or drawn in another appearance.
class EveningLeavingRow final : public QWidget {
public:
    // Starts its own fade and from then on needs no owner: the parent holds it until the end of
    // the fade or a hide deletes it. The geometry is in the parent's coordinates, so the picture
    // has to be grabbed from the same parent at the same rectangle.
    EveningLeavingRow(const QString& practiceID, QPixmap picture, const QRect& at, QWidget* parent)
        : QWidget(parent), picture_(std::move(picture)), fade_(new MotionValue(1, this))
    {
        setObjectName(QStringLiteral("ritualLeavingPractice:") + practiceID);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(at);
        // Remembered so that changeEvent can tell a real switch between light and dark from a
        // palette change that leaves the appearance as it was.
        dark_ = isDark(this);
        connect(fade_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
        connect(fade_, &MotionValue::finished, this, &QObject::deleteLater);
        fade_->animateTo(0, Animation::timed(TimedCurve::Ease::easeOut, 0.25));
        show();
        raise();
    }
    double opacity() const { return fade_->value(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // setOpacity takes 0 to 1, so the animated value is clamped before it is used.
        painter.setOpacity(std::clamp(fade_->value(), 0.0, 1.0));
        painter.drawPixmap(0, 0, picture_);
    }
    // Also reached when an ancestor is hidden, so a row does not linger in a card that went away
    // in mid-fade. A second deleteLater, from the fade's end, does no harm.
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        deleteLater();
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        // Its picture is of the old appearance: light to dark, it is simply gone.
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && isDark(this) != dark_)
            hide();
    }

private:
    QPixmap picture_;
    MotionValue* fade_;
    bool dark_ = false;
};

using platform::Date;

// The gaps between the paper and the view's right and bottom edges. layoutCard anchors the card by
// them and counts kBottom when it limits the height; the loading line is painted to the same
// corner.
constexpr int kTrailing = 20;
constexpr int kBottom = 24;

// The spring every change of the card's openness uses.
Animation cardSpring()
{
    return Animation::spring(0.26, 0.8);
}

QFont serifItalic(int size)
{
    return MirnFont::serif(size, QFont::Light, true);
}

// A vertical stack with the paddings the ritual's rows use.
QVBoxLayout* column(QWidget* widget, int spacing = 0)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Puts the child in a new box that carries the margins. The box takes the child over from whatever
// parent it was built with, so the caller places the returned box in its layout, not the child.
QWidget* padded(QWidget* child, QWidget* parent, int left, int top, int right, int bottom)
{
    auto* box = new QWidget(parent);
    auto* layout = column(box);
    layout->setContentsMargins(left, top, right, bottom);
    child->setParent(box);
    layout->addWidget(child);
    return box;
}

// The shared look of the evening's action rows. Horizontal padding is zero because the rows sit in
// a padded box that already gives the side margin; the "add a task" row starts from this look and
// overrides its font, tone and vertical padding.
RitualRowButton::Look actionLook(const QString& symbol, const Tone& tint, bool checked)
{
    RitualRowButton::Look look;
    look.mark = RitualRowButton::Look::Mark::symbol;
    look.symbol = symbol;
    look.markTone = tint;
    look.font = MirnFont::serif(14);
    look.titleTone = MirnPalette::ink;
    look.checked = checked;
    look.horizontalPadding = 0;
    look.verticalPadding = 11;
    look.spacing = 10;
    return look;
}

// Fades in a part just built into a shown card, from nothing.
void fadeInAfresh(QWidget* widget, int ms)
{
    // Callers pass the result of findChild straight in, which is null when the beat just built has
    // no such part.
    if (!widget)
        return;
    widget->hide();
    fadeIn(widget, ms);
}

// The "Locked in" mark: a seal and its words, in the caller's size and gold.
QWidget* sealMark(QWidget* parent, int iconSize, int textSize)
{
    auto* box = new QWidget(parent);
    // rebuild finds the seals by this name to fade them in after a lock-in, so the header's seal
    // and the bar's seal must both carry it.
    box->setObjectName(QStringLiteral("ritualSealMark"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(ritualLabel(QStringLiteral("\u2714"), MirnFont::sans(iconSize, QFont::Medium), MirnPalette::gold, box));
    row->addWidget(ritualLabel(QStringLiteral("Locked in"), MirnFont::sans(textSize, QFont::Medium), MirnPalette::gold, box));
    row->addStretch(1);
    return box;
}

}  // namespace

// Builds the parts in order of need: the ritual model, the card, the animated values, then the
// task list and transitions that are children of the card. The card's painter reads openness_ and
// ear_, which are made after it; that works because the card stays hidden until openCard. The
// ritual is told to appear before the first rebuild, so that build reads a model that has been
// started, and the opening comes last because it needs content to measure.
EveningSelectionView::EveningSelectionView(MirnArch& arch, platform::Clock& clock, HabitStore* habits, Inputs inputs,
                                           QWidget* parent)
    : QWidget(parent), arch_(arch), clock_(clock), inputs_(std::move(inputs))
{
    setObjectName(QStringLiteral("eveningSelectionView"));
    setAttribute(Qt::WA_TranslucentBackground);
    ritual_ = new EveningRitual(arch, clock, habits, this);
    card_ = new RitualPaintedPanel(
        [this](QPainter& painter, const QRectF& rect, bool dark) {
            // The paper's shadows are eight antialiased fills over the whole card. While the card
            // morphs they change every frame and are painted as they are; once the paper stands
            // still for a second frame it is kept as a picture, so that a slide, a fade or a row
            // repainting over it does not fill them all again.
            const PaperKey key{rect.size().toSize(), openness_->value(), ear_->value(), dark, painter.device()->devicePixelRatioF()};
            // The card widget is 16 larger than the paper on each side, which leaves room for the
            // shadows. layoutCard, cardGeometry and the content's margins use the same 16 and must
            // change with it.
            const double margin = 16;
            const auto paintPaper = [&](QPainter& on, const QRectF& area) {
                RitualPaper::paint(on, area.adjusted(margin, margin, -margin, -margin), RitualPaper::between(key.openness), dark,
                                   RitualPaper::slipPaper, RitualPaper::slipEdge, key.ear);
            };
            if (!paperPicture_.isNull() && key == paperPictureKey_) {
                painter.drawPixmap(rect.topLeft(), paperPicture_);
                return;
            }
            // A key not seen in the previous frame is painted directly and remembered. With
            // openness at 0.42 and then 0.47 both frames take this path; two frames in a row at
            // 1.0 fall through the second time and make the picture, and the third frame draws it.
            if (!(key == lastPaperKey_)) {
                lastPaperKey_ = key;
                paintPaper(painter, rect);
                return;
            }
            paperPictureKey_ = key;
            // Sized in device pixels: a 412 by 632 card at ratio 2 gets an 824 by 1264 picture.
            // With the ratio set on it, it still draws at 412 by 632.
            paperPicture_ = QPixmap((QSizeF(key.size) * key.ratio).toSize());
            paperPicture_.setDevicePixelRatio(key.ratio);
            paperPicture_.fill(Qt::transparent);
            {
                // The inner scope ends this painter before the picture is drawn below; a pixmap
                // should not be drawn while a painter is still active on it.
                QPainter paper(&paperPicture_);
                paintPaper(paper, QRectF(QPointF(0, 0), QSizeF(key.size)));
            }
            painter.drawPixmap(rect.topLeft(), paperPicture_);
        },
        this);
    card_->setObjectName(QStringLiteral("ritualCard"));
    card_->hide();
    // 0 is the slip's size and 1 the open card's. Each step goes through layoutCard, since it
    // changes geometry, while the ear's value changes only how the paper is painted and asks for a
    // repaint alone.
    openness_ = new MotionValue(0, this);
    ear_ = new MotionValue(1, this);
    connect(openness_, &MotionValue::valueChanged, this, &EveningSelectionView::layoutCard);
    connect(ear_, &MotionValue::valueChanged, card_, qOverload<>(&QWidget::update));
    // The open card's height on its way to what the content needs. It is kept apart from openness_
    // so that content can grow or shrink while the card is open without disturbing the morph.
    openHeight_ = new MotionValue(0, this);
    connect(openHeight_, &MotionValue::valueChanged, this, &EveningSelectionView::layoutCard);
    bloom_ = new MotionValue(0, this);
    // The bar is looked up by name at each step because rebuild replaces it, and because the work
    // beat has none.
    connect(bloom_, &MotionValue::valueChanged, this, [this] {
        if (auto* bar = findChild<QWidget*>(QStringLiteral("ritualLockInBar")))
            bar->update();
    });
    // Connected directly, not through the queued rebuild, so the pulse and the bloom start as soon
    // as the model reports them.
    connect(ritual_, &EveningRitual::changed, this, &EveningSelectionView::followBloom);
    pulse_ = new MotionValue(0, this);
    connect(pulse_, &MotionValue::valueChanged, this, &EveningSelectionView::applyPulse);
    taskList_ = new RitualTaskList(card_);
    taskList_->hide();
    connect(taskList_, &RitualTaskList::rowClicked, ritual_, [this](const QString& id) { ritual_->tapRow(id); });
    // The list's height moves with its rows; the card follows it.
    connect(taskList_, &RitualTaskList::heightChanged, this, [this] {
        // The size hints are brought up to date at once. Left to the event loop, the layouts would
        // still give layoutCard the height from before the rows moved.
        if (content_ && content_->layout())
            content_->layout()->activate();
        if (scroll_ && scroll_->widget() && scroll_->widget()->layout())
            scroll_->widget()->layout()->activate();
        layoutCard();
    });
    if (inputs_.preferences)
        connect(inputs_.preferences, &MirnPreferencesManager::preferencesChanged, this, &EveningSelectionView::scheduleRebuild);
    beatTransition_ = new PageSlide(card_);
    readoutsFade_ = new PageSlide(card_);
    connect(ritual_, &EveningRitual::changed, this, &EveningSelectionView::scheduleRebuild);
    connect(ritual_, &EveningRitual::tuckedAway, this, [this] {
        if (inputs_.onTuckAway)
            inputs_.onTuckAway();
    });
    if (inputs_.closing) {
        // Only the start of closing matters here; when the signal returns to false the card is
        // left as it is.
        connect(inputs_.closing, &RitualCloseSignal::isClosingChanged, this, [this](bool closing) {
            if (closing)
                closeCard();
        });
    }
    ritual_->appear();
    rebuild();
    openCardWhenReady();
}

EveningSelectionView::~EveningSelectionView()
{
    // Balances the appear() in the constructor. The ritual is a child of this view, so it still
    // exists here; children are deleted later, in the base class's destructor.
    ritual_->disappear();
}

// Gives the paper's size at either end of the morph, without the shadow margin. A slip of exactly
// 0 by 0 counts as not measured and is taken as 112 by 50. A natural height of zero or less falls
// back to the closed height, which lets layoutCard ask for the width alone.
QSizeF EveningSelectionView::cardSize(bool open, QSizeF closedSlip, QSizeF space, double naturalHeight)
{
    const QSizeF closed = closedSlip.width() == 0 && closedSlip.height() == 0 ? QSizeF(112, 50) : closedSlip;
    if (!open)
        return closed;
    // The width follows the space but is held between 380 and 560. A space 1000 wide gives 950 /
    // 8.5, about 112, and 332 with the 220 added, so 380 is used; 2090 wide gives 240 + 220 = 460;
    // from 2940 upwards it stays at 560.
    const double m = std::max((space.width() - 50) / 8.5, 90.0);
    const double width = std::min(560.0, std::max(380.0, m + 220));
    return {width, naturalHeight > 0 ? naturalHeight : closed.height()};
}

double EveningSelectionView::cardEarOpacity() const
{
    return ear_->value();
}

double EveningSelectionView::openCardHeight() const
{
    return openHeight_->value();
}

double EveningSelectionView::lockInBloom() const
{
    return bloom_->value();
}

double EveningSelectionView::chosenPulse() const
{
    return pulse_->value();
}

void EveningSelectionView::applyPulse()
{
    // The pulse and a dot's entrance both act on the mark's scale and opacity, which are set in
    // one call, so a pulse step goes through the function that combines them.
    applyPracticeDots();
}

void EveningSelectionView::followPracticeDots(bool beatIsNew)
{
    // A dot that changes between chosen and not springs from one form to the other (response 0.32,
    // damping 0.85), the new form growing from half its size as the old one shrinks away; a practice
    // claimed while the beat is shown has its dot come in the same way. Under reduce motion the forms
    // only cross-fade.
    const Animation spring = Animation::spring(0.32, 0.85);
    std::set<QString> claimed;
    for (const EveningPractice& practice : ritual_->claimedEveningPractices()) {
        claimed.insert(practice.practiceID);
        // The fill is 1 for a practice chosen for the person and 0 for one they claimed
        // themselves.
        const double fill = ritual_->mirnChosenPracticeIDs().contains(practice.practiceID) ? 1 : 0;
        auto found = practiceDots_.find(practice.practiceID);
        if (found == practiceDots_.end()) {
            PracticeDot dot;
            // A dot not known yet starts with its final fill; only its entrance may move. On a
            // beat just shown the entrance starts at 1, so going to the evening does not make the
            // dots pop in one by one.
            dot.fill = new MotionValue(fill, this);
            dot.entrance = new MotionValue(beatIsNew ? 1 : 0, this);
            connect(dot.fill, &MotionValue::valueChanged, this, &EveningSelectionView::applyPracticeDots);
            connect(dot.entrance, &MotionValue::valueChanged, this, &EveningSelectionView::applyPracticeDots);
            if (!beatIsNew)
                dot.entrance->animateTo(1, spring);
            practiceDots_.emplace(practice.practiceID, dot);
            continue;
        }
        if (beatIsNew) {
            found->second.fill->setValue(fill);
            found->second.entrance->setValue(1);
        } else if (found->second.fill->target() != fill) {
            found->second.fill->animateTo(fill, spring);
        }
    }
    // Practices no longer claimed lose their values here, so claiming one again later counts as
    // new and plays its entrance.
    dropPracticeDots(claimed);
}

// Removes the dots whose practice is not in the given set; an empty set removes them all, as the
// work beat does. The values are disconnected at once but deleted later, so they change nothing
// more here even if one is in the middle of its own signal.
void EveningSelectionView::dropPracticeDots(const std::set<QString>& keeping)
{
    for (auto it = practiceDots_.begin(); it != practiceDots_.end();) {
        if (keeping.contains(it->first)) {
            ++it;
            continue;
        }
        for (MotionValue* value : {it->second.fill, it->second.entrance}) {
            value->disconnect(this);
            value->deleteLater();
        }
        it = practiceDots_.erase(it);
    }
}

// Writes the state of the animated dots to the rows that exist now. It runs at each animation step
// and again after a rebuild, because new rows know nothing of a motion already under way.
void EveningSelectionView::applyPracticeDots()
{
    // The dots of the practices chosen for the person also swell by a fifth and soften a little
    // while "decide for me" pulses.
    const double p = pulse_->value();
    const bool reduced = MirnMotion::reduceMotion();
    for (RitualRowButton* row : findChildren<RitualRowButton*>()) {
        const QString id = row->property("practiceID").toString();
        if (id.isEmpty())
            continue;
        const auto dot = practiceDots_.find(id);
        // A row without a stored dot counts as fully arrived. The upper limit of 1.2 leaves the
        // spring some overshoot in the scale, while the opacity below is held to 1.
        const double entrance = dot == practiceDots_.end() ? 1 : std::clamp(dot->second.entrance->value(), 0.0, 1.2);
        const double swell = row->property("chosenDot").toBool() ? p : 0;
        // An entrance of 0 gives half size and 1 gives full size; an overshoot to 1.2 gives 1.1. A
        // full pulse multiplies that by 1.2 and lowers the opacity to 0.9. Under reduce motion the
        // entrance no longer affects the scale and shows only in the opacity.
        const double scale = (1 + 0.2 * swell) * (reduced ? 1 : 0.5 + 0.5 * entrance);
        row->setMarkPulse(scale, (1 - 0.1 * swell) * std::min(entrance, 1.0));
        if (dot != practiceDots_.end())
            row->setDotFill(dot->second.fill->value(), !reduced);
    }
}

// Returns -1 when the practice has no dot, which keeps that case apart from a fill of 0.
double EveningSelectionView::practiceDotFill(const QString& practiceID) const
{
    const auto found = practiceDots_.find(practiceID);
    return found == practiceDots_.end() ? -1 : found->second.fill->value();
}

double EveningSelectionView::practiceDotEntrance(const QString& practiceID) const
{
    const auto found = practiceDots_.find(practiceID);
    return found == practiceDots_.end() ? -1 : found->second.entrance->value();
}

// Blends the four channels separately: red going from 0.2 to 0.6 stands at 0.3 when the mix is
// 0.25. Without a mix value the final colour is returned.
QColor EveningSelectionView::ListDot::now() const
{
    const double t = mix ? std::clamp(mix->value(), 0.0, 1.0) : 1.0;
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// Gives the opacity of a practice's fading row, or -1 when none is fading. The rows are direct
// children of the card and not of its content, so they are looked for there; their class has no
// Q_OBJECT, hence dynamic_cast.
double EveningSelectionView::leavingPracticeRow(const QString& practiceID) const
{
    for (QObject* child : card_->children()) {
        const auto* row = dynamic_cast<const EveningLeavingRow*>(child);
        if (row && row->objectName() == QStringLiteral("ritualLeavingPractice:") + practiceID)
            return row->opacity();
    }
    return -1;
}

// An invalid colour means that the task has no dot so far.
QColor EveningSelectionView::listDotColour(const QString& taskID) const
{
    const auto found = listDots_.find(taskID);
    return found == listDots_.end() ? QColor() : found->second.now();
}

// Carries the blended colours to the candidate rows, matched by the task ID each row holds as a
// property. Rows without it, such as the practices, are passed over.
void EveningSelectionView::applyListDots()
{
    for (RitualRowButton* row : findChildren<RitualRowButton*>()) {
        const QString id = row->property("listDotTask").toString();
        if (id.isEmpty())
            continue;
        if (const auto found = listDots_.find(id); found != listDots_.end())
            row->setMarkColour(found->second.now());
    }
}

// Turns two states of the ritual into animations. The changed signal also comes for other reasons,
// so each state is compared with the one last seen and only a flip starts a motion. The pulse is
// handled first because the bloom's part returns early when nothing changed.
void EveningSelectionView::followBloom()
{
    const bool pulsing = ritual_->eveningChosenPulsing();
    if (pulsing != wasPulsing_) {
        wasPulsing_ = pulsing;
        if (MirnMotion::reduceMotion())
            pulse_->setValue(pulsing ? 1 : 0);
        else
            pulse_->animateTo(pulsing ? 1 : 0, pulsing ? Animation::spring(0.45, 0.8) : Animation::spring(0.5, 0.85));
    }
    const bool blooming = ritual_->sealBlooming();
    if (blooming == wasBlooming_)
        return;
    wasBlooming_ = blooming;
    // The bloom springs in and settles back; under reduce motion it only shows and goes.
    if (MirnMotion::reduceMotion())
        bloom_->setValue(blooming ? 1 : 0);
    else
        bloom_->animateTo(blooming ? 1 : 0, blooming ? Animation::spring(0.34, 0.7) : Animation::spring(0.5, 0.85));
}

QRect EveningSelectionView::cardGeometry() const
{
    // Takes the shadow margin off again, leaving the paper's own rectangle in this view's
    // coordinates.
    return card_->geometry().adjusted(16, 16, -16, -16);
}

// Gathers several changes into one rebuild on the next turn of the event loop. The delay matters
// for clicks too: rebuild deletes the content and with it the button whose click may have caused
// the change, so it must not run inside that click.
void EveningSelectionView::scheduleRebuild()
{
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change reported while it runs schedules another one
        // instead of being lost.
        rebuildPending_ = false;
        rebuild();
    });
}

void EveningSelectionView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Queued, so that the new palette has reached every child before the colours are taken.
    if (event->type() == QEvent::PaletteChange)
        scheduleRebuild();
}

void EveningSelectionView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden, the ritual runs no motion of its rows and dots: each lands where it was going.
    taskList_->finishMotion();
    // Setting a value to its own target ends the motion in the state it was heading for, so a view
    // shown again does not resume half-finished dots.
    for (const auto& [id, dot] : practiceDots_) {
        dot.fill->setValue(dot.fill->target());
        dot.entrance->setValue(dot.entrance->target());
    }
    // A colour mix runs only towards 1, so that end can be written directly.
    for (const auto& [id, dot] : listDots_)
        dot.mix->setValue(1);
}

void EveningSelectionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCard();
}

void EveningSelectionView::paintEvent(QPaintEvent*)
{
    // The line belongs to the time before tomorrow's preview is there. The card is a child widget
    // and is drawn over it.
    if (!ritual_->isLoading())
        return;
    QPainter painter(this);
    painter.setFont(serifItalic(14));
    painter.setPen(MirnPalette::inkSecondary.in(this));
    painter.drawText(rect().adjusted(0, 0, -kTrailing, -kBottom), Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("Shaping your evening\u2026"));
}

// Replaces the card's content in a fixed order: picture what is about to leave, move the lasting
// widgets out, delete the old content, build and lay out the new, start the transitions, then
// record what was built. The pictures and the moves must come before the delete, and the built and
// was fields are written last because the steps before them compare against the previous build.
void EveningSelectionView::rebuild()
{
    // The scroll area is deleted below, so its position is read first. It is put back after the
    // layout if the beat stays the same.
    const int scroll = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    // A change of beat plays from a picture of the beat that leaves (or of the change already playing).
    const EveningRitual::RitualBeat beatNow = ritual_->ritualBeat();
    // A slide needs an old beat that was really on show; on the first build, or while the content
    // is hidden, the new beat simply appears.
    const bool beatChanges = builtBeat_ && *builtBeat_ != beatNow && scroll_ && content_ && content_->isVisible()
                             && MirnMotion::animationsEnabled();
    QPixmap leaving;
    QRect leavingRect;
    if (beatChanges) {
        leaving = PageSlide::pictureOf(scroll_);
        leavingRect = scroll_->geometry();
    }
    // The shaping line fades out (ease-out 0.3 s) as the settled read-outs take its place.
    const bool shapingEnds = wasShaping_ && !ritual_->isShaping() && !beatChanges && content_ && content_->isVisible()
                             && MirnMotion::animationsEnabled();
    QPixmap shapingLine;
    QPoint shapingLineAt;
    if (shapingEnds) {
        // The read-outs exist only in the work beat, so the slot may be missing; the picture then
        // stays null and no fade is started.
        if (QWidget* slot = content_->findChild<QWidget*>(QStringLiteral("ritualReadouts"))) {
            shapingLine = PageSlide::pictureOf(slot);
            shapingLineAt = slot->mapTo(card_, QPoint(0, 0));
        }
    }
    // The task rows and the add list's rows outlive the redraw: they wait on the card while the new
    // beat is built, which takes back the ones still listed.
    if (taskList_->parentWidget() != card_) {
        // Deleting the old content would delete the list with it. It waits hidden on the card
        // until buildWorkBeat takes it back, and stays there during the evening beat.
        taskList_->hide();
        taskList_->setParent(card_);
    }
    for (auto& [id, row] : candidateRows_) {
        if (row && row->parentWidget() != card_) {
            row->hide();
            row->setParent(card_);
        }
    }
    // Unlike beatChanges this is also true for the first build and when nothing was visible: it
    // says whether the dots should simply stand, not whether there is something to slide away.
    const bool beatIsNew = !builtBeat_ || *builtBeat_ != beatNow;
    // The rows of the other claimed practices, as they stand, so that one that leaves fades out there.
    struct StandingRow {
        QString id;
        QPixmap picture;
        QRect at;
    };
    std::vector<StandingRow> standing;
    QRect rowsClip;
    if (!beatChanges && !beatIsNew && beatNow == EveningRitual::RitualBeat::evening && scroll_ && content_
        && content_->isVisible() && MirnMotion::animationsEnabled()) {
        // The part of the card through which the rows are seen. A row scrolled half out of view is
        // pictured only where it shows, and one wholly outside is left out, so no fading row
        // appears over the header.
        rowsClip = QRect(scroll_->viewport()->mapTo(card_, QPoint(0, 0)), scroll_->viewport()->size());
        for (RitualRowButton* row : content_->findChildren<RitualRowButton*>()) {
            if (row->objectName().startsWith(QStringLiteral("ritualRelease:")) && row->isVisible()) {
                // On its paper: what takes the row's place shows through as the old row dissolves,
                // rather than the two lying over each other.
                const QRect at = QRect(row->mapTo(card_, QPoint(0, 0)), row->size()).intersected(rowsClip);
                if (!at.isEmpty())
                    standing.push_back({row->property("practiceID").toString(), card_->grab(at), at});
            }
        }
    }
    // Takes the scroll area and the rows built for the last beat with it, so scroll_ is cleared at
    // once. From here on the old content exists only in the pictures and the widgets moved out
    // above.
    delete content_;
    scroll_ = nullptr;
    content_ = new QWidget(card_);
    content_->setObjectName(QStringLiteral("ritualContent"));
    auto* layout = column(content_);
    // The same 16 as the card's shadow margin, which leaves the header and the beat exactly the
    // paper's width.
    layout->setContentsMargins(16, 16, 16, 16);
    // The header must stay the first item in this layout: layoutCard measures item 0 as the
    // header.
    layout->addWidget(buildHeader(content_));
    scroll_ = new QScrollArea(content_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still holds the scroll position, and the wheel can still move the beat
    // when it is taller than the room.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    QWidget* beat = ritual_->ritualBeat() == EveningRitual::RitualBeat::work ? buildWorkBeat(scroll_) : buildEveningBeat(scroll_);
    scroll_->setWidget(beat);
    layout->addWidget(scroll_);
    // While the card is opening or closing the opacity is 0, and a rebuild at that moment must not
    // bring the content back too early.
    content_->setVisible(cardContentOpacity_ > 0);
    // The scroll area needs its new size first: until then the bar's range may be too small, and a
    // restored position would be cut down to it.
    layoutCard();
    scroll_->verticalScrollBar()->setValue(beatChanges ? 0 : scroll);
    if (beatChanges || beatTransition_->isRunning()) {
        // The layout is settled before the transition starts, so that the arriving widget already
        // has its final place and size.
        content_->layout()->activate();
        if (beatChanges) {
            // Towards the evening the beats slide on the ritual's spring; back to the work they cross-fade.
            beatTransition_->setClip(leavingRect);
            // The beat slides inside the scroll area's window, so the paper's edge clips it.
            beatTransition_->start(leaving, leavingRect.topLeft(), scroll_->widget(),
                                   beatNow == EveningRitual::RitualBeat::evening ? PageSlide::Travel::forward
                                                                                 : PageSlide::Travel::none,
                                   Animation::spring(0.32, 0.85));
        } else {
            // A rebuild can fall in the middle of a slide without changing the beat. The widget
            // that was arriving has just been deleted, so the running slide is given its
            // replacement and carries on.
            beatTransition_->setArriving(scroll_->widget());
        }
    }
    if (!shapingLine.isNull()) {
        if (QWidget* slot = content_->findChild<QWidget*>(QStringLiteral("ritualReadouts"))) {
            // The fade is laid over the new slot, which has to be in place first. Only the
            // read-outs take part; the rest of the beat stays still.
            content_->layout()->activate();
            readoutsFade_->setClip(QRect(shapingLineAt, shapingLine.deviceIndependentSize().toSize()));
            readoutsFade_->start(shapingLine, shapingLineAt, slot, PageSlide::Travel::none,
                                 Animation::timed(TimedCurve::Ease::easeOut, 0.3));
        }
    }
    // Candidate rows that the new beat wanted have been moved off the card by now. A row still on
    // it is no longer listed and is deleted; an entry whose row is already gone is erased as well.
    for (auto it = candidateRows_.begin(); it != candidateRows_.end();) {
        if (it->second && it->second->parentWidget() != card_) {
            ++it;
            continue;
        }
        delete it->second.data();
        it = candidateRows_.erase(it);
    }
    for (StandingRow& row : standing) {
        // A practice that still has a row in the new content gets no fading copy. For one that
        // left, the copy belongs to the card, so a further rebuild does not cut its fade short.
        if (!content_->findChild<RitualRowButton*>(QStringLiteral("ritualRelease:") + row.id))
            new EveningLeavingRow(row.id, std::move(row.picture), row.at, card_);
    }
    // A row still fading stays over the content built since.
    for (QObject* child : card_->children()) {
        if (auto* leaving = dynamic_cast<EveningLeavingRow*>(child))
            leaving->raise();
    }
    // Written after the build because buildWorkBeat reads the old value to tell whether the task
    // list was on show before, and so whether its rows should move.
    builtBeat_ = beatNow;
    if (beatNow == EveningRitual::RitualBeat::evening)
        followPracticeDots(beatIsNew);
    else
        dropPracticeDots({});
    applyPracticeDots();
    applyListDots();
    // What this build was made from. The next work beat compares it with the current choices to
    // tell a change by the person from a preview in a new order.
    builtLockedIn_ = arch_.lockedInForTomorrow();
    builtSetAside_ = arch_.setAsideForTomorrow();
    // The seal and the shaping line fade in where they appear.
    if (ritual_->isLockedIn() && !wasLockedIn_) {
        for (QWidget* seal : content_->findChildren<QWidget*>(QStringLiteral("ritualSealMark")))
            fadeInAfresh(seal, 250);
    }
    if (ritual_->isShaping() && !wasShaping_)
        fadeInAfresh(content_->findChild<QWidget*>(QStringLiteral("ritualShapingLine")), 200);
    // The add list and the practices on offer come in fading as they open.
    if (ritual_->showAddTask() && !wasShowingAddTask_)
        fadeInAfresh(content_->findChild<QWidget*>(QStringLiteral("ritualAddList")), 250);
    if (ritual_->showAddPractice() && !wasShowingAddPractice_)
        fadeInAfresh(content_->findChild<QWidget*>(QStringLiteral("ritualPracticePool")), 250);
    wasShowingAddTask_ = ritual_->showAddTask();
    wasShowingAddPractice_ = ritual_->showAddPractice();
    wasShaping_ = ritual_->isShaping();
    wasLockedIn_ = ritual_->isLockedIn();
    update();
}

// Measures the content and places the card. It runs on a resize, after a rebuild and at each step
// of the morph or the height spring, so it must give the right frame at whatever point those
// motions have reached.
void EveningSelectionView::layoutCard()
{
    if (!content_)
        return;
    const QSizeF space = size();
    // The width of the open card is used even during the morph. Text is measured for where it will
    // end up, so its wrapping and height do not change while the card grows.
    const double width = cardSize(true, inputs_.closedSlipSize, space, 0).width();
    QWidget* beat = scroll_->widget();
    // Wrapped text makes the height depend on the width. A beat whose layout gives no positive
    // height for that width falls back to its size hint.
    const int beatHeight = beat ? beat->heightForWidth(qRound(width)) > 0 ? beat->heightForWidth(qRound(width))
                                                                           : beat->sizeHint().height()
                                : 0;
    const int header = content_->layout()->itemAt(0)->widget()->sizeHint().height();
    // The room left for the beat after the shadow margins, the bottom gap and the header. In a
    // view 600 high with a header of 90 that is 600 - 32 - 24 - 90 = 454: a beat of 520 is cut to
    // 454 and scrolls, one of 300 is shown whole.
    const double limit = std::max(0.0, space.height() - 32 - kBottom - header);
    // A limit of 0 means that the view has no usable height yet, so the beat's full height is
    // taken for the time being.
    const int shown = limit > 0 && limit < beatHeight ? qRound(limit) : beatHeight;
    scroll_->setFixedHeight(shown);
    // The card's size follows the morph from the slip's size to the open card's.
    const QSizeF closed = cardSize(false, inputs_.closedSlipSize, space, 0);
    // What the card holds grows and shrinks with a spring; the first height is taken as it is.
    const double natural = header + shown;
    // The height also jumps while the card is closed or closing, where the morph alone should
    // show, and under reduce motion.
    if (openHeight_->value() <= 0 || MirnMotion::reduceMotion() || !cardIsOpen_)
        openHeight_->setValue(natural);
    else if (std::abs(openHeight_->target() - natural) > 0.5)
        openHeight_->animateTo(natural, Animation::spring(0.32, 0.85));
    const QSizeF opened = cardSize(true, inputs_.closedSlipSize, space, openHeight_->value());
    const double t = openness_->value();
    // Width and height run from the slip's to the open card's with the same t. From 112 by 50 to
    // 380 by 500, half way is 246 by 275. If the spring passes 1 the card briefly grows beyond its
    // final size.
    const QSizeF card(closed.width() + (opened.width() - closed.width()) * t, closed.height() + (opened.height() - closed.height()) * t);
    // The right and bottom edges stay put while the card grows up and to the left. At 246 by 275
    // in a view of 1000 by 700 the paper starts at x = 734 and y = 401.
    const QRectF frame(space.width() - kTrailing - card.width(), space.height() - kBottom - card.height(), card.width(),
                       card.height());
    // The margin is added back around the paper for its shadows, and the content fills the whole
    // widget because its own margins take it off again.
    card_->setGeometry(frame.toRect().adjusted(-16, -16, 16, 16));
    content_->setGeometry(0, 0, card_->width(), card_->height());
    // Before the first opening the card is laid out but kept hidden, so the constructor's rebuild
    // shows nothing. Once opened, the paper stays visible after closing too, at the slip's size.
    card_->setVisible(paperHasOpened_);
    card_->raise();
}

// ---- The morph

void EveningSelectionView::openCardWhenReady()
{
    const int tick = ++morphTick_;
    if (morphTick_ != tick)
        return;
    // Told before the spring starts, in the same call, so the receiver can react to the paper from
    // its first frame.
    if (inputs_.onPaperOpens)
        inputs_.onPaperOpens();
    openCard();
}

void EveningSelectionView::openCard()
{
    paperHasOpened_ = true;
    // Asking again for a card that is open only lays it out; the springs and the delayed step are
    // not started a second time.
    if (cardIsOpen_) {
        layoutCard();
        return;
    }
    // Names this opening for the delayed step below. closeCard takes a new number, so closing
    // within the 0.08 s keeps the content from being shown on a card that is on its way out.
    const int tick = ++morphTick_;
    cardIsOpen_ = true;
    openness_->animateTo(1, cardSpring());
    ear_->animateTo(0, Animation::timed(TimedCurve::Ease::easeOut, 0.05));
    layoutCard();
    // The paper grows first and its content follows 0.08 s later, while the spring is still
    // moving, so that text is not squeezed into a card of the slip's size.
    clock_.scheduleAfter(0.08, this, [this, tick] {
        if (morphTick_ != tick)
            return;
        cardContentOpacity_ = 1;
        if (content_)
            content_->setVisible(true);
        card_->update();
    });
}

// placeholder
void EveningSelectionView::closeCard()
{
    const int tick = ++morphTick_;
    // Set along with hiding the content, so that a rebuild during the closing builds its content
    // hidden.
    cardContentOpacity_ = 0;
    if (content_)
        content_->setVisible(false);
    // The reverse of the opening: the content goes at once and the paper starts to shrink 0.07 s
    // later. The number is checked again in case an opening or another closing has come in
    // between.
    clock_.scheduleAfter(0.07, this, [this, tick] {
        if (morphTick_ != tick)
            return;
        cardIsOpen_ = false;
        openness_->animateTo(0, cardSpring());
        // The ear comes back near the end of the shrinking: 0.07 s of waiting, 0.21 s of delay and
        // 0.05 s of easing put it fully in place about 0.33 s after the closing began.
        ear_->animateTo(1, Animation::timed(TimedCurve::Ease::easeIn, 0.05).delayed(0.21));
        layoutCard();
    });
}

// ---- Header

QWidget* EveningSelectionView::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("ritualHeader"));
    auto* outer = column(header);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* headline = new QWidget(header);
    auto* lines = column(headline, 2);
    lines->setContentsMargins(20, 16, 20, 0);
    const QLocale locale;
    const platform::Calendar calendar = arch_.calendar();
    // Tomorrow comes from the shared state and its calendar, not from the system's date, so the
    // header names the same day that the plan is made for.
    const Date tomorrowDay = arch_.startOfTomorrow();
    const QDate tomorrow(calendar.year(tomorrowDay), calendar.month(tomorrowDay), calendar.day(tomorrowDay));
    auto* date = ritualLabel(locale.toString(tomorrow, QStringLiteral("dddd, MMM d")), MirnFont::serif(22), MirnPalette::ink, headline);
    date->setObjectName(QStringLiteral("ritualDate"));
    lines->addWidget(date);
    const bool work = ritual_->ritualBeat() == EveningRitual::RitualBeat::work;
    auto* subtitle = ritualLabel(work ? QStringLiteral("Mirn shaped your day. Glance, set anything aside.")
                                      : QStringLiteral("Now, the evening. It's yours to claim."),
                                 serifItalic(12), MirnPalette::inkSecondary, headline, true);
    subtitle->setObjectName(QStringLiteral("ritualSubtitle"));
    lines->addWidget(subtitle);
    // In the evening beat the lock-in bar carries the seal, so the header shows it only beside the
    // work.
    if (work && ritual_->isLockedIn())
        lines->addWidget(padded(sealMark(headline, 10, 11), headline, 0, 3, 0, 0));
    row->addWidget(headline, 1);
    auto* tuck = ritualTextButton(QStringLiteral("\u2303"), MirnFont::sans(18), MirnPalette::inkMuted, header,
                                  QStringLiteral("ritualTuckAway"));
    tuck->setToolTip(QStringLiteral("Tuck the plan away"));
    connect(tuck, &QAbstractButton::clicked, ritual_, &EveningRitual::tuckAway);
    auto* tuckBox = padded(tuck, header, 0, 14, 14, 0);
    row->addWidget(tuckBox, 0, Qt::AlignTop);
    outer->addLayout(row);
    outer->addWidget(padded(ritualHairline(header, 0, 0.6), header, 14, 4, 14, 0));
    return header;
}

// ---- Work beat

QWidget* EveningSelectionView::buildReadouts(QWidget* parent)
{
    // The slot is returned under its name even when it holds nothing, because rebuild looks it up
    // to lay the fading shaping line over the settled read-outs.
    auto* slot = new QWidget(parent);
    slot->setObjectName(QStringLiteral("ritualReadouts"));
    auto* layout = column(slot, 7);
    // While tomorrow is being shaped the line stands in for the other read-outs, whose figures
    // belong to a settled plan.
    if (ritual_->isShaping()) {
        layout->setContentsMargins(0, 4, 0, 0);
        auto* line = ritualLabel(QStringLiteral("Shaping your day\u2026"), MirnFont::serif(12, QFont::Light, true),
                                 MirnPalette::inkMuted, slot);
        line->setObjectName(QStringLiteral("ritualShapingLine"));
        layout->addWidget(line);
        return slot;
    }
    if (!ritual_->settledSpillingTasks().empty()) {
        const EveningRitual::OverflowReadout readout = ritual_->overflowReadout();
        layout->setContentsMargins(0, 4, 0, 0);
        auto* headline = ritualLabel(readout.headline, MirnFont::serif(12, QFont::Light, true), MirnPalette::inkSecondary, slot, true);
        headline->setObjectName(QStringLiteral("ritualOverflowHeadline"));
        layout->addWidget(headline);
        for (const EveningRitual::MoveableOffer& offer : readout.offers) {
            auto* button = ritualWrappingTextButton(QStringLiteral("\u21B7 ") + offer.line, MirnFont::serif(11, QFont::Light, true),
                                                    MirnPalette::gold, slot, QStringLiteral("ritualOffer:") + offer.taskID);
            // The click comes long after this loop and its readout are gone, so the handler keeps
            // its own copy of the ID.
            const QString id = offer.taskID;
            connect(button, &QAbstractButton::clicked, ritual_, [this, id] { ritual_->takeOffer(id); });
            layout->addWidget(button);
        }
        if (readout.dueNote)
            layout->addWidget(ritualLabel(*readout.dueNote, serifItalic(11), MirnPalette::inkMuted, slot, true));
        if (readout.closingLine)
            layout->addWidget(ritualLabel(*readout.closingLine, serifItalic(11), MirnPalette::inkSecondary, slot, true));
    }
    // Independent of the spilling tasks above: a week that falls short is reported even when
    // tomorrow itself fits.
    if (const auto& surface = arch_.weekShortfallSurface()) {
        auto* week = new QWidget(slot);
        auto* lines = column(week, 4);
        lines->setContentsMargins(0, 6, 0, 0);
        lines->addWidget(ritualLabel(surface->reported.headline, MirnFont::serif(12, QFont::Light, true), MirnPalette::inkSecondary,
                                     week, true));
        if (surface->reported.shortfallLine)
            lines->addWidget(ritualLabel(*surface->reported.shortfallLine, serifItalic(11), MirnPalette::inkMuted, week, true));
        for (const QString& fits : surface->reported.fitsLines)
            lines->addWidget(ritualLabel(fits, serifItalic(11), MirnPalette::inkMuted, week, true));
        layout->addWidget(week);
    }
    return slot;
}

QWidget* EveningSelectionView::buildWorkBeat(QWidget* parent)
{
    // Builds the read-outs, tomorrow's tasks, the add list and the way to the evening. The task
    // list and the candidate rows are taken over from the previous build, not made anew, and that
    // keeps their motions going.
    auto* beat = new QWidget(parent);
    beat->setObjectName(QStringLiteral("ritualWorkBeat"));
    auto* layout = column(beat);
    layout->addWidget(padded(buildReadouts(beat), beat, 20, 0, 20, 0));

    const std::vector<EveningRitual::WorkRow> all = ritual_->tomorrowRows();
    const std::vector<EveningRitual::WorkRow> kept = ritual_->keptRows();
    const std::vector<EveningRitual::WorkRow> aside = ritual_->setAsideRows();
    // A task brought back from the set-aside group has no place in the preview until tomorrow is
    // shaped again; while that pass runs its row stays, at the end of the kept rows, rather than
    // dropping out and coming back a moment later.
    std::vector<EveningRitual::WorkRow> held;
    if (ritual_->isShaping() && taskListShown_ && builtBeat_ == EveningRitual::RitualBeat::work) {
        for (const QString& id : arch_.lockedInForTomorrow()) {
            // The task list still holds the rows of the last build here, as setRows comes later.
            // That is how a row on show is recognised, and where its title comes from while the
            // preview does not have it.
            RitualRowButton* shown = taskList_->row(id);
            const bool listed = std::any_of(kept.begin(), kept.end(), [&id](const auto& row) { return row.id == id; });
            const UnifiedTask* task = shown && !listed ? arch_.firstListedTask(id) : nullptr;
            // A held row must still be an open task and must not have been set aside again;
            // otherwise it would come back under the wrong heading or appear twice.
            if (task && !task->isCompleted() && !arch_.setAsideForTomorrow().contains(id))
                held.push_back({id, shown->text()});
        }
    }
    if (!all.empty() || !aside.empty() || !held.empty()) {
        // The order is the order on screen: kept rows, then held ones, then those set aside. The
        // last field marks the set-aside group.
        std::vector<RitualTaskList::Row> rows;
        for (const EveningRitual::WorkRow& row : kept)
            rows.push_back({row.id, row.title, ritual_->rowHelp(row, false), false});
        for (const EveningRitual::WorkRow& row : held)
            rows.push_back({row.id, row.title, ritual_->rowHelp(row, false), false});
        for (const EveningRitual::WorkRow& row : aside)
            rows.push_back({row.id, row.title, ritual_->rowHelp(row, true), true});
        // A change of what is kept or set aside moves the rows with ease-out 0.25 s; a new preview
        // that reorders them, with the preview's own ease-out 0.35 s. A list that was not on show
        // (the first look, back from the evening) simply shows its rows.
        std::optional<Animation> animation;
        if (taskListShown_ && builtBeat_ == EveningRitual::RitualBeat::work) {
            const bool choiceChanged = builtLockedIn_ != arch_.lockedInForTomorrow() || builtSetAside_ != arch_.setAsideForTomorrow();
            animation = Animation::timed(TimedCurve::Ease::easeOut, choiceChanged ? 0.25 : 0.35);
        }
        layout->addSpacing(14);
        // Brings the list back from the card, where rebuild had parked it hidden, so it has to be
        // shown again explicitly.
        taskList_->setParent(beat);
        taskList_->setRows(rows, animation);
        layout->addWidget(taskList_);
        taskList_->show();
        taskListShown_ = true;
    } else {
        // Until tomorrow's preview lands from the worker there is nothing to list yet, not nothing to do.
        const bool loading = ritual_->isLoading();
        auto* empty = ritualLabel(loading ? QStringLiteral("Shaping your evening\u2026") : QStringLiteral("Nothing needs doing tomorrow."),
                                  MirnFont::serif(13, QFont::Light, true), MirnPalette::inkSecondary, beat);
        empty->setObjectName(loading ? QStringLiteral("ritualLoadingTomorrow") : QStringLiteral("ritualNothingTomorrow"));
        layout->addWidget(padded(empty, beat, 20, 18, 20, 18));
        // The list is emptied and marked as not on show, so that when tasks turn up later they
        // appear in place instead of sliding in from old positions.
        taskList_->setRows({}, std::nullopt);
        taskListShown_ = false;
    }

    const std::vector<UnifiedTask> candidates = ritual_->addCandidates(std::size_t(EveningRitual::maxAddCandidatesShown));
    RitualRowButton::Look addLook = actionLook(QStringLiteral("+"), MirnPalette::inkSecondary, false);
    addLook.font = MirnFont::sans(13);
    addLook.titleTone = MirnPalette::inkSecondary;
    // With nothing to add the row is dimmed and disabled but keeps its place, so the beat does not
    // shift when candidates come or go.
    addLook.rowOpacity = candidates.empty() ? 0.45 : 1.0;
    addLook.verticalPadding = 0;
    auto* add = new RitualRowButton(QStringLiteral("add a task"), addLook, beat);
    add->setObjectName(QStringLiteral("ritualAddTask"));
    add->setEnabled(!candidates.empty());
    // Opens and closes the add list with the same click. The list itself appears at the rebuild
    // that follows the change.
    connect(add, &QAbstractButton::clicked, ritual_, [this] { ritual_->setShowAddTask(!ritual_->showAddTask()); });
    layout->addWidget(padded(add, beat, 20, 22, 20, 0));

    if (ritual_->showAddTask()) {
        auto* list = new QWidget(beat);
        list->setObjectName(QStringLiteral("ritualAddList"));
        auto* rows = column(list);
        if (candidates.empty()) {
            rows->addWidget(padded(ritualLabel(QStringLiteral("Everything is already in tomorrow."), serifItalic(12),
                                               MirnPalette::inkMuted, list),
                                   list, 0, 4, 0, 4));
        }
        for (std::size_t i = 0; i < candidates.size() && i < std::size_t(EveningRitual::maxAddCandidatesShown); ++i) {
            RitualRowButton::Look look;
            look.dotSize = 6;
            look.markOpacity = 0.8;
            const QColor listColour = arch_.listColor(*candidates[i].reminder());
            look.markTone = Tone::of(listColour, listColour);
            look.font = MirnFont::sans(14);
            look.horizontalPadding = 0;
            look.verticalPadding = 0;
            look.spacing = 10;
            look.minimumHeight = 34;
            const QString id = candidates[i].id();
            // Each candidate keeps its row across redraws.
            RitualRowButton* row = candidateRows_.contains(id) ? candidateRows_[id].data() : nullptr;
            if (row) {
                row->setParent(list);
                row->setText(candidates[i].title() + QStringLiteral("  +"));
                row->show();
            } else {
                row = new RitualRowButton(candidates[i].title() + QStringLiteral("  +"), look, list);
                row->setObjectName(QStringLiteral("ritualAddCandidate:") + id);
                connect(row, &QAbstractButton::clicked, ritual_, [this, id] { ritual_->addTaskByHand(id); });
                candidateRows_[id] = row;
            }
            // The dot keeps the colour it shows per task, so a new list colour eases in (ease-in-out 0.25 s).
            row->setProperty("listDotTask", id);
            auto dot = listDots_.find(id);
            if (dot == listDots_.end()) {
                ListDot fresh{listColour, listColour, new MotionValue(1, this)};
                connect(fresh.mix, &MotionValue::valueChanged, this, &EveningSelectionView::applyListDots);
                dot = listDots_.emplace(id, fresh).first;
            } else if (dot->second.to != listColour) {
                // The colour on show is taken as the new start before the target and the mix are
                // changed. If red was at 0.5 on its way from 0 to 1, the next blend starts at 0.5;
                // reading it after the reset would make the dot jump.
                dot->second.from = dot->second.now();
                dot->second.to = listColour;
                dot->second.mix->setValue(0);
                dot->second.mix->animateTo(1, MirnMotion::gentle());
            }
            // Set directly as well, because a row made in this pass carries the final list colour
            // while its task's blend may still be on the way.
            row->setMarkColour(dot->second.now());
            rows->addWidget(row);
        }
        layout->addWidget(padded(list, beat, 20, 12, 20, 0));
    }

    auto* toEvening = ritualTextButton(QStringLiteral("the evening  \u2192"), MirnFont::sans(13, QFont::Medium), MirnPalette::ink,
                                       beat, QStringLiteral("ritualToEvening"));
    // A style sheet holds a fixed colour, resolved for the present appearance. The rebuild after a
    // palette change is what brings it up to date.
    toEvening->setStyleSheet(toEvening->styleSheet()
                             + QStringLiteral("QPushButton { background: %1; border-radius: 17px; padding: 10px 18px; }")
                                   .arg(RitualPaper::capsuleFill.resolve(isDark(this)).name()));
    connect(toEvening, &QAbstractButton::clicked, ritual_, [this] { ritual_->setRitualBeat(EveningRitual::RitualBeat::evening); });
    auto* centre = new QWidget(beat);
    auto* centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 18, 0, 22);
    centreRow->addStretch(1);
    centreRow->addWidget(toEvening);
    centreRow->addStretch(1);
    layout->addWidget(centre);
    return beat;
}

// ---- Evening beat

QWidget* EveningSelectionView::buildEveningBeat(QWidget* parent)
{
    // Builds the evening: the first claimed practice as a card with the others as rows below it,
    // or a note when none is claimed, then the actions and the lock-in bar. The row names and
    // properties set here are how rebuild and applyPracticeDots find the practices again.
    auto* beat = new QWidget(parent);
    beat->setObjectName(QStringLiteral("ritualEveningBeat"));
    auto* layout = column(beat);
    auto* back = ritualTextButton(QStringLiteral("\u2190 the work"), MirnFont::serif(12), MirnPalette::inkMuted, beat,
                                  QStringLiteral("ritualToWork"));
    connect(back, &QAbstractButton::clicked, ritual_, [this] { ritual_->setRitualBeat(EveningRitual::RitualBeat::work); });
    layout->addWidget(padded(back, beat, 20, 12, 20, 0));

    const std::vector<EveningPractice>& claimed = ritual_->claimedEveningPractices();
    const auto dotLook = [this](const EveningPractice& practice, double size, const Tone& tone, double opacity) {
        RitualRowButton::Look look;
        // The mark is full for a practice chosen for the person and hollow for their own. The look
        // gives the state at build time; the stored dot values then take over and draw the change
        // between the two.
        const bool chosen = ritual_->mirnChosenPracticeIDs().contains(practice.practiceID);
        look.mark = chosen ? RitualRowButton::Look::Mark::filledDot : RitualRowButton::Look::Mark::hollowDot;
        look.dotSize = size;
        look.markTone = tone;
        look.markOpacity = opacity;
        return look;
    };
    if (!claimed.empty()) {
        // A copy, since the click handler below outlives this call and the list it comes from may
        // have changed by then.
        const EveningPractice first = claimed.front();
        auto* card = new RitualPaintedPanel(
            [](QPainter& painter, const QRectF& rect, bool dark) {
                QPainterPath shape;
                // Moved in by half of the 0.5 wide pen, so that the outline lies inside the panel
                // and is not cut at its edge.
                shape.addRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), 14, 14);
                painter.fillPath(shape, withOpacity(MirnPalette::eveningGold.resolve(dark), 0.06));
                // The gold strip is a plain rectangle; clipping it to the shape lets it follow the
                // rounded top corners. The clip is lifted again before the outline is drawn.
                painter.save();
                painter.setClipPath(shape);
                painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 1.5), withOpacity(MirnPalette::gold.resolve(dark), 0.6));
                painter.restore();
                painter.setPen(QPen(withOpacity(MirnPalette::rule.resolve(dark), 0.7), 0.5));
                painter.drawPath(shape);
            },
            beat);
        card->setObjectName(QStringLiteral("ritualFirstPractice"));
        auto* lines = column(card, 10);
        lines->setContentsMargins(22, 20, 22, 24);
        QFont eyebrow = MirnFont::serif(11);
        eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
        lines->addWidget(ritualLabel(QStringLiteral("THIS EVENING"), eyebrow, MirnPalette::inkMuted, card));
        RitualRowButton::Look title = dotLook(first, 9, MirnPalette::gold, 1.0);
        title.font = MirnFont::serif(27);
        title.horizontalPadding = 0;
        title.verticalPadding = 0;
        title.spacing = 10;
        auto* titleRow = new RitualRowButton(first.title, title, card);
        titleRow->setObjectName(QStringLiteral("ritualFirstPracticeTitle"));
        // Read by applyPracticeDots: "practiceID" links the row to its dot, and "chosenDot" says
        // whether it takes part in the pulse.
        titleRow->setProperty("chosenDot", ritual_->mirnChosenPracticeIDs().contains(first.practiceID));
        titleRow->setProperty("practiceID", first.practiceID);
        // A row button is used here for its animated dot alone; the practice is set aside with the
        // button below, so the title takes no clicks.
        titleRow->setEnabled(false);
        lines->addWidget(titleRow);
        lines->addWidget(ritualLabel(QStringLiteral("a little while, whenever you like"), serifItalic(14),
                                     MirnPalette::inkSecondary, card));
        auto* release = ritualTextButton(QStringLiteral("Set it aside"), MirnFont::serif(13), MirnPalette::inkSecondary, card,
                                         QStringLiteral("ritualRelease:") + first.practiceID);
        // The rule colour is partly transparent, and the ARGB form of the name keeps that in the
        // style sheet; the default form would drop the alpha.
        release->setStyleSheet(release->styleSheet()
                               + QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 15px; padding: 8px 18px; }")
                                     .arg(withOpacity(MirnPalette::rule.resolve(isDark(this)), 0.8).name(QColor::HexArgb)));
        release->setToolTip(QStringLiteral("Set it aside (you can claim it again below)"));
        connect(release, &QAbstractButton::clicked, ritual_, [this, first] { ritual_->releaseEveningPractice(first); });
        auto* releaseRow = new QHBoxLayout();
        releaseRow->setContentsMargins(0, 4, 0, 0);
        releaseRow->addWidget(release);
        releaseRow->addStretch(1);
        lines->addLayout(releaseRow);
        layout->addWidget(padded(card, beat, 20, 22, 20, 0));
        if (claimed.size() > 1) {
            auto* others = new QWidget(beat);
            auto* rows = column(others);
            for (std::size_t i = 1; i < claimed.size(); ++i) {
                if (i > 1)
                    rows->addWidget(ritualHairline(others, 0));
                RitualRowButton::Look look = dotLook(claimed[i], 7, MirnPalette::eveningGold, 0.85);
                look.font = MirnFont::serif(14);
                look.horizontalPadding = 0;
                look.verticalPadding = 11;
                look.spacing = 10;
                auto* row = new RitualRowButton(claimed[i].title, look, others);
                // rebuild looks for this prefix to picture the rows before the content is
                // replaced, and for the full name afterwards to see which ones have left.
                row->setObjectName(QStringLiteral("ritualRelease:") + claimed[i].practiceID);
                row->setProperty("chosenDot", ritual_->mirnChosenPracticeIDs().contains(claimed[i].practiceID));
                row->setProperty("practiceID", claimed[i].practiceID);
                row->setToolTip(QStringLiteral("Set it aside (you can claim it again below)"));
                const EveningPractice practice = claimed[i];
                connect(row, &QAbstractButton::clicked, ritual_, [this, practice] { ritual_->releaseEveningPractice(practice); });
                rows->addWidget(row);
            }
            layout->addWidget(padded(others, beat, 20, 12, 20, 0));
        }
    } else {
        auto* open = new QWidget(beat);
        open->setObjectName(QStringLiteral("ritualOpenEvening"));
        auto* lines = column(open, 8);
        lines->setContentsMargins(0, 4, 0, 4);
        QFont eyebrow = MirnFont::serif(11);
        eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
        lines->addWidget(ritualLabel(QStringLiteral("THIS EVENING"), eyebrow, MirnPalette::inkMuted, open));
        lines->addWidget(ritualLabel(QStringLiteral("The evening is yours."), MirnFont::serif(22), MirnPalette::ink, open));
        // The note can name tasks by their titles: it wraps rather than widen the card.
        auto* note = ritualLabel(ritual_->openEveningNote(), serifItalic(14), MirnPalette::inkSecondary, open, true);
        note->setObjectName(QStringLiteral("ritualOpenEveningNote"));
        lines->addWidget(note);
        layout->addWidget(padded(open, beat, 20, 22, 20, 0));
    }

    auto* actions = new QWidget(beat);
    auto* rows = column(actions);
    const std::vector<EveningPractice> pool = ritual_->eveningPracticePool();
    // Offered when there is something to decide about: a practice already claimed or one that
    // could be suggested.
    if (!claimed.empty() || !ritual_->suggestedCultivation().empty()) {
        auto* decide = new RitualRowButton(QStringLiteral("decide for me"), actionLook(QStringLiteral("\u2726"), MirnPalette::inkSecondary, false),
                                           actions);
        decide->setObjectName(QStringLiteral("ritualDecideForMe"));
        connect(decide, &QAbstractButton::clicked, ritual_, &EveningRitual::decideEveningForMe);
        rows->addWidget(decide);
        rows->addWidget(ritualHairline(actions, 0));
    }
    // With two practices claimed the row is still there and a third can be added; with three it
    // goes, as it does when the pool is empty.
    if (claimed.size() <= 2 && !pool.empty()) {
        auto* tend = new RitualRowButton(QStringLiteral("tend something else"),
                                         actionLook(QStringLiteral("+"), MirnPalette::inkSecondary, false), actions);
        tend->setObjectName(QStringLiteral("ritualTendSomethingElse"));
        connect(tend, &QAbstractButton::clicked, ritual_, [this] { ritual_->setShowAddPractice(!ritual_->showAddPractice()); });
        rows->addWidget(tend);
        if (ritual_->showAddPractice()) {
            // The practices on offer as the shared calm chips, flowing onto further lines.
            auto* chips = new QWidget(actions);
            chips->setObjectName(QStringLiteral("ritualPracticePool"));
            auto* flow = new PracticeChipFlow(8, 8, Qt::AlignLeft, chips);
            flow->setContentsMargins(0, 8, 0, 8);
            for (const EveningPractice& practice : pool) {
                auto* chip = new CalmChip(practice.title, chips);
                chip->setObjectName(QStringLiteral("ritualPool:") + practice.practiceID);
                connect(chip, &QAbstractButton::clicked, ritual_, [this, practice] {
                    // Both calls change the ritual, but the rebuild is queued, so the new practice
                    // and the closed pool appear together. It also means that the clicked chip is
                    // not deleted under its own handler.
                    ritual_->claimEveningPractice(practice);
                    ritual_->setShowAddPractice(false);
                });
                flow->addWidget(chip);
            }
            rows->addWidget(chips);
        }
        rows->addWidget(ritualHairline(actions, 0));
    }
    // An evening without claims is already open, so the row shows as checked and in gold.
    const bool open = claimed.empty();
    auto* keep = new RitualRowButton(QStringLiteral("keep the evening open"),
                                     actionLook(QStringLiteral("\u263E"), open ? MirnPalette::gold : MirnPalette::inkSecondary, open),
                                     actions);
    keep->setObjectName(QStringLiteral("ritualKeepOpen"));
    connect(keep, &QAbstractButton::clicked, ritual_, &EveningRitual::keepEveningOpen);
    rows->addWidget(keep);
    layout->addWidget(padded(actions, beat, 20, 22, 20, 0));

    layout->addWidget(padded(buildLockInBar(beat), beat, 20, 28, 20, 0));
    layout->addWidget(padded(ritualLabel(QStringLiteral("A day shaped for you, on purpose."), serifItalic(12),
                                         MirnPalette::inkSecondary, beat),
                             beat, 20, 20, 20, 22));
    return beat;
}

QWidget* EveningSelectionView::buildLockInBar(QWidget* parent)
{
    // The painter keeps the animated value itself, which is made once in the constructor, while
    // the bar is built again with each evening beat. A bar built in mid-bloom therefore goes on
    // from where the bloom stands.
    MotionValue* bloom = bloom_;
    auto* bar = new RitualPaintedPanel(
        [bloom](QPainter& painter, const QRectF& rect, bool dark) {
            // The bloom swells the bar a little about its centre and turns its outline gold.
            const double b = std::clamp(bloom->value(), 0.0, 1.2);
            const double scale = 1 + 0.015 * b;
            painter.save();
            // Moving the centre to the origin, scaling and moving back makes the bar grow evenly
            // on all sides instead of from its top left corner.
            painter.translate(rect.center());
            painter.scale(scale, scale);
            painter.translate(-rect.center());
            QPainterPath shape;
            shape.addRoundedRect(rect.adjusted(1, 1, -1, -1), 10, 10);
            painter.fillPath(shape, withOpacity(MirnPalette::eveningGold.resolve(dark), 0.06));
            // The colours must not overshoot, so the glow stops at 1 even while the swell goes
            // beyond it.
            const double glow = std::clamp(b, 0.0, 1.0);
            if (glow > 0)
                painter.fillPath(shape, withOpacity(MirnPalette::gold.resolve(dark), 0.45 * glow));
            const QColor rule = withOpacity(MirnPalette::rule.resolve(dark), 0.6);
            const QColor gold = withOpacity(MirnPalette::gold.resolve(dark), 0.55);
            // Goes from the grey rule to gold with the glow, alpha included; the pen widens with
            // it from 0.5 to 1.
            const QColor edge = QColor::fromRgbF(rule.redF() + (gold.redF() - rule.redF()) * glow,
                                                 rule.greenF() + (gold.greenF() - rule.greenF()) * glow,
                                                 rule.blueF() + (gold.blueF() - rule.blueF()) * glow,
                                                 rule.alphaF() + (gold.alphaF() - rule.alphaF()) * glow);
            painter.setPen(QPen(edge, 0.5 + 0.5 * glow));
            painter.drawPath(shape);
            painter.restore();
        },
        parent);
    bar->setObjectName(QStringLiteral("ritualLockInBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    // Whether tasks are locked in for tomorrow decides the mark, the tone and the weight of the
    // text, and whether a seal or a button appears; an evening without work has nothing to lock.
    const bool hasWork = !arch_.lockedInForTomorrow().empty();
    row->addWidget(ritualLabel(hasWork ? QStringLiteral("\u25C9") : QStringLiteral("\u25CB"), MirnFont::sans(12, QFont::Medium),
                               hasWork ? MirnPalette::gold : MirnPalette::inkMuted, bar));
    auto* status = ritualLabel(ritual_->lockInStatusText(), MirnFont::sans(13, hasWork ? QFont::Medium : QFont::Normal),
                               hasWork ? MirnPalette::ink : MirnPalette::inkMuted, bar, true);
    status->setObjectName(QStringLiteral("ritualLockInStatus"));
    row->addWidget(status, 1);
    if (hasWork) {
        if (ritual_->isLockedIn()) {
            row->addWidget(sealMark(bar, 11, 12));
        } else {
            auto* lock = ritualLockInButton(bar, QStringLiteral("ritualLockIn"));
            connect(lock, &QAbstractButton::clicked, ritual_, [this] {
                // The lock-in comes first, so the owner's callback runs after the ritual has taken
                // the choice. The callback is optional, and without it the lock-in still takes
                // effect.
                ritual_->lockIn();
                if (inputs_.releaseEveningOnLock)
                    inputs_.releaseEveningOnLock();
            });
            row->addWidget(lock);
        }
    }
    return bar;
}

}  // namespace mirn
