/*
 * Shows the forest as a clickable band with two optional lines of text under it. The band's canvas
 * hands painting, size, hover and clicks to the vignette, which draws through its model. A store
 * signal leads to a signature check, then a rebuild, and a landed map updates the lines, the
 * spoken summary and the picture and may start a growth run. Hiding cancels that run and releases
 * the picture, so each new showing has to refresh. Results, timers and panels can call back late,
 * and the callbacks are therefore guarded, bound to the widget or cleared in the destructor.
 */
#include "ui/study/ForestVignette.h"

#include "forest/ForestInkToken.h"
#include "forest/ForestPresenter.h"
#include "forest/ForestMiniatures.h"
#include "forest/ForestRenderer.h"
#include "forest/ForestSeason.h"
#include "forest/ForestWashStampCache.h"
#include "platform/Clock.h"
#include "platform/Timing.h"
#include "practices/HabitStore.h"
#include "practices/PracticesSnapshot.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/SurfaceStyles.h"
#include "ui/kit/Tokens.h"
#include "ui/study/InkTextButton.h"
#include "ui/study/WoodNamingSheet.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace mirn {

namespace {

// The one outline for both the clip and the hairline. The shadow calls in paintBand() and
// paintEvent() repeat its radius of 16 as a plain number, so a new radius has to go there too.
QPainterPath bandShape(QSizeF size)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), size), 16, 16);
    return shape;
}

// The expand glyph: a diagonal with arrowheads into the top-leading and bottom-trailing corners.
void paintExpandGlyph(QPainter& painter, const QRectF& box, const QColor& colour)
{
    QPen pen(colour, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF a = box.topLeft();
    const QPointF b = box.bottomRight();
    // The arms scale with the box: at 10.5 across, each arrowhead arm is 4.41 long.
    const double head = box.width() * 0.42;
    painter.drawLine(a + QPointF(1, 1), b - QPointF(1, 1));
    painter.drawPolyline(QPolygonF({a + QPointF(head, 0), a, a + QPointF(0, head)}));
    painter.drawPolyline(QPolygonF({b - QPointF(head, 0), b, b - QPointF(0, head)}));
}

// The band itself: paints through the vignette, reports its size, follows the pointer and takes the click.
class ForestBandCanvas final : public QWidget {
public:
    explicit ForestBandCanvas(ForestVignette* owner) : QWidget(owner), owner_(owner)
    {
        setObjectName(QStringLiteral("forestBand"));
        setFixedHeight(ForestVignette::kBandHeight);
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Enter the forest"));
        // Qt does not clear the background of such a widget, so paintBand() must cover each pixel,
        // including the corners outside the rounded shape.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        owner_->paintBand(painter, QSizeF(size()));
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        owner_->bandResized(QSizeF(size()));
    }
    void enterEvent(QEnterEvent*) override { owner_->setHovering(true); }
    void leaveEvent(QEvent*) override { owner_->setHovering(false); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing outside the band does nothing, so a press can be taken back by dragging off
        // it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            owner_->openForest();
    }

private:
    ForestVignette* owner_;
};

// The band is one button to assistive technology: named by the forest's summary, its inner drawing
// not exposed, pressing it opens the map.
class ForestBandAccessible final : public QAccessibleWidget {
public:
    ForestBandAccessible(ForestBandCanvas* band, ForestVignette* owner) : QAccessibleWidget(band, QAccessible::Button), owner_(owner) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && owner_)
            owner_->openForest();
    }

private:
    // Guarded, because this interface is a separate object from the vignette; a press that comes
    // after the vignette is gone is ignored.
    QPointer<ForestVignette> owner_;
};

QAccessibleInterface* forestBandAccessible(const QString&, QObject* object)
{
    // The canvas has no meta-object of its own, so dynamic_cast picks it out rather than the class
    // name. For other objects the null result lets Qt go on to other factories. The canvas is
    // created with the vignette as its parent, which is how the owner is found.
    if (auto* band = dynamic_cast<ForestBandCanvas*>(object))
        return new ForestBandAccessible(band, qobject_cast<ForestVignette*>(band->parentWidget()));
    return nullptr;
}

}  // namespace

ForestVignette::ForestVignette(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)),
      model_(services_.store, ForestMiniatures::builders(),
             [this] {
                 // Read on each call, so the day of the year follows the clock and the calendar
                 // instead of staying at the day of construction.
                 const platform::Calendar calendar = services_.calendar();
                 const platform::Date now = services_.clock.now();
                 return ForestSeason::dayOfYear(QDate(calendar.year(now), calendar.month(now), calendar.day(now)));
             }),
      inkFlow_(services_.clock)
{
    setObjectName(QStringLiteral("forestVignette"));
    ForestRenderer::prepareGrainVeils();
    ForestWashStampCache::prepareMasks();
    // A function-local static runs its initialiser once per process, so more vignettes do not
    // install the factory again.
    static const bool accessibleBand = [] {
        QAccessible::installFactory(&forestBandAccessible);
        return true;
    }();
    Q_UNUSED(accessibleBand);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    band_ = new ForestBandCanvas(this);
    column->addWidget(band_);

    QFont serifItalic = MirnFont::serif(12, QFont::Normal, true);
    quietLineLabel_ = new InkLabel(QString(), MirnPalette::inkMuted, serifItalic, this);
    quietLineLabel_->setObjectName(QStringLiteral("forestQuietLine"));
    quietLineLabel_->hide();
    column->addWidget(quietLineLabel_, 0, Qt::AlignLeft);

    auto* naming = new InkTextButton(QStringLiteral("This wood has no name yet"), MirnPalette::forestNameInk, serifItalic, this);
    naming->setObjectName(QStringLiteral("woodNamingLine"));
    naming->setCursor(Qt::PointingHandCursor);
    naming->hide();
    reportPanelAnchor(naming, MirnPanelAnchor{QStringLiteral("woodNamingLine")});
    connect(naming, &QPushButton::clicked, this, [this] {
        const ForestMap& map = model_.forestMap();
        // The map is read at the click, not when the line was shown, and may have no wood left to
        // name; front() on an empty list would be undefined.
        if (!map.namingEligible.empty())
            setNamingHabitID(map.namingEligible.front());
    });
    namingLine_ = naming;
    column->addWidget(naming, 0, Qt::AlignLeft);

    hover_ = new MotionValue(0, this);
    connect(hover_, &MotionValue::valueChanged, band_, qOverload<>(&QWidget::update));

    HabitStore* store = &services_.store;
    // Three signals share one slot, and one change may raise several of them; storeChanged() folds
    // them into one check.
    connect(store, &HabitStore::habitsChanged, this, &ForestVignette::storeChanged);
    connect(store, &HabitStore::archivedHabitsChanged, this, &ForestVignette::storeChanged);
    connect(store, &HabitStore::objectWillChange, this, &ForestVignette::storeChanged);
    warmingRepaint_.setSingleShot(true);
    warmingRepaint_.setInterval(kWarmingRepaintMs);
    connect(&warmingRepaint_, &QTimer::timeout, band_, qOverload<>(&QWidget::update));
    // This callback and the next capture this without a guard, which is why the destructor clears
    // both.
    model_.warmer().setOnChange([this] { warmerChanged(); });
    model_.setOnPictureReady([this] { band_->update(); });
    growthFrames_.setTimerType(Qt::PreciseTimer);
    growthFrames_.setInterval(kGrowthFrameMs);
    // The frame timer just asks for a repaint. How far the run has come is read from the clock in
    // paintBand(), so a late frame skips ahead instead of slowing the growth.
    connect(&growthFrames_, &QTimer::timeout, band_, qOverload<>(&QWidget::update));
    connect(&inkFlow_, &ForestLifecycleRunner::clockChanged, this, &ForestVignette::growthClockChanged);
    connect(&inkFlow_, &ForestLifecycleRunner::isWaitingForItsPlateChanged, this, &ForestVignette::growthClockChanged);
}

ForestVignette::~ForestVignette()
{
    // Cleared first, so that neither the warmer nor the model can call into a half-destroyed
    // vignette.
    model_.warmer().setOnChange({});
    model_.setOnPictureReady({});
    services_.clock.cancel(quietLineTimer_);
    services_.clock.cancel(quietLineEntranceTimer_);
    if (namingPanelID_) {
        // The id is copied and cleared before the call. If dismissing runs onDismiss,
        // namingPanelClosed() then finds no panel and does not dismiss it a second time.
        const QUuid id = *namingPanelID_;
        namingPanelID_.reset();
        services_.panels.dismiss(id);
    }
}

double ForestVignette::glyphOpacity() const
{
    // 0.28 at rest and 0.85 under the pointer, with the animated value in between: halfway it is
    // 0.565. The hint, by contrast, starts from nothing.
    return 0.28 + (0.85 - 0.28) * hover_->value();
}

double ForestVignette::hintOpacity() const
{
    return 0.9 * hover_->value();
}

void ForestVignette::setHovering(bool hovering)
{
    if (hovering_ == hovering)
        return;
    hovering_ = hovering;
    hover_->animateTo(hovering ? 1.0 : 0.0, Animation::timed(TimedCurve::Ease::easeInOut, 0.2));
    band_->update();
}

void ForestVignette::openForest()
{
    ForestPresenter::shared().setOpen(true);
}

void ForestVignette::bandResized(QSizeF size)
{
    model_.setBandSize(size);
}

const std::set<std::uint64_t>& ForestVignette::todaySessionKeys()
{
    const platform::Calendar calendar = services_.calendar();
    const platform::Date now = services_.clock.now();
    const QDate today(calendar.year(now), calendar.month(now), calendar.day(now));
    // The keys are kept for one pair of map and date. A newly landed map raises refreshCount_ and
    // midnight changes the date; either one makes them stale, while the many repaints of a hover
    // or a growth run reuse them.
    if (!todayKeysFor_ || todayKeysFor_->first != refreshCount_ || todayKeysFor_->second != today) {
        todayKeys_ = ForestRenderer::sessionKeys(model_.forestMap(), today, calendar.timeZone());
        todayKeysFor_ = std::make_pair(refreshCount_, today);
    }
    return todayKeys_;
}

void ForestVignette::paintBand(QPainter& painter, QSizeF size)
{
    const bool dark = isDark(this);
    const QPainterPath shape = bandShape(size);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fills the full rectangle, corners included, before the clip to the rounded shape is set.
    painter.fillRect(QRectF(QPointF(0, 0), size), MirnPalette::studyPaper.in(this));
    painter.save();
    painter.setClipPath(shape);
    painter.fillPath(shape, ForestInk::color(ForestInkToken::paper, dark));
    // Left empty while the growth clock is idle, so drawBand() gets a reading just when a run is
    // there to show.
    std::optional<ForestClockReading> growth;
    if (!inkFlow_.clock().isIdle())
        growth = inkFlow_.reading(services_.clock.now());
    model_.drawBand(painter, size, dark, todaySessionKeys(), growth);
    // The inner shade: the outline blurred inwards.
    paintRoundedRectShadow(painter, QRectF(QPointF(0, 0), size), 16, 6, ForestInk::frameStroke(dark), 4, QPointF(0, 0));
    // Lifts the clip, which would otherwise cut into the hairline's outer edge.
    painter.restore();

    QPen hairline(ForestInk::color(ForestInkToken::ink, dark), 0.5);
    QColor hairlineColour = hairline.color();
    hairlineColour.setAlphaF(hairlineColour.alphaF() * 0.18);
    hairline.setColor(hairlineColour);
    painter.setPen(hairline);
    painter.setBrush(Qt::NoBrush);
    // Shrunk by 0.5 and moved by 0.25 so that the 0.5 pen ends exactly at the edge: on a band 400
    // wide the path runs from 0.25 to 399.75 and the stroke from 0 to 400.
    painter.drawPath(bandShape(size - QSizeF(0.5, 0.5)).translated(0.25, 0.25));

    const QColor faint = ForestInk::color(ForestInkToken::inkFaint, dark);
    painter.setOpacity(glyphOpacity());
    // Kept 14 from the top and right edges: at a width of 400 the box runs from 375.5 to 386.
    paintExpandGlyph(painter, QRectF(size.width() - 14 - 10.5, 14, 10.5, 10.5), faint);
    if (const double hint = hintOpacity(); hint > 0) {
        painter.setOpacity(hint);
        painter.setPen(faint);
        painter.setFont(MirnFont::serif(11, QFont::Normal, true));
        painter.drawText(QRectF(0, 0, size.width() - 14, size.height() - 14), Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("Walk in \u2192"));
    }
    painter.setOpacity(1);
}

void ForestVignette::paintEvent(QPaintEvent*)
{
    // The band's shadow falls into the gap under it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted by the parent, because the canvas cannot draw outside its own rectangle.
    paintRoundedRectShadow(painter, QRectF(band_->geometry()), 16, 0, ForestInk::frameStroke(isDark(this)), 10, QPointF(0, 3));
}

void ForestVignette::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance on minimising and restoring.
    // They are passed over here and in hideEvent(), so the picture is kept through them, and
    // onScreen_ pairs each showing with one hiding.
    if (event->spontaneous() || onScreen_)
        return;
    onScreen_ = true;
    refresh();
}

void ForestVignette::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !onScreen_)
        return;
    onScreen_ = false;
    disappear();
}

void ForestVignette::storeChanged()
{
    // Several store signals arrive for one change; the signature is compared once they are all in.
    if (checkQueued_)
        return;
    checkQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            checkQueued_ = false;
            // Off the screen nothing is rebuilt, since showEvent() refreshes anyway. The spoken
            // summary is brought up to date in either case: here, or when the rebuilt map lands.
            if (onScreen_ && model_.habitsSignature() != lastSignature_)
                refresh();
            else
                updateAccessibleSummary();
        },
        Qt::QueuedConnection);
}

void ForestVignette::refresh()
{
    // Taken before the rebuild, so a change that arrives while the map is being built differs from
    // it and sets off another refresh.
    lastSignature_ = model_.habitsSignature();
    // Over a long log even the copy of the practices handed to the worker is dear: it is taken in a
    // turn of its own, not in the one that shows the screen.
    if (model_.holdsLongLog()) {
        // The rebuild already waiting reads the store when its turn comes, so it will include this
        // change as well.
        if (rebuildQueued_)
            return;
        rebuildQueued_ = true;
        QPointer<ForestVignette> self(this);
        platform::nextTurn(this, [self] {
            if (!self)
                return;
            self->rebuildQueued_ = false;
            // Gone from the screen meanwhile: the next showing refreshes.
            if (self->onScreen_)
                self->rebuildMap();
        });
        return;
    }
    rebuildMap();
}

void ForestVignette::rebuildMap()
{
    // A long practice log is assembled off the main thread: the band shows what it has until then.
    QPointer<ForestVignette> self(this);
    // The result may arrive after the vignette is gone, hence the guarded pointer instead of this.
    model_.rebuild(
        [self](std::vector<HabitSession> sessions, ForestLifecycleClock growth) {
            if (self)
                self->mapLanded(std::move(sessions), std::move(growth));
        },
        MirnMotion::reduceMotion());
}

void ForestVignette::mapLanded(std::vector<HabitSession> sessions, ForestLifecycleClock growth)
{
    // Raised before the repaint is asked for, so today's session keys are worked out again from
    // the new map.
    ++refreshCount_;
    updateLines();
    updateAccessibleSummary();
    band_->update();
    // With no sessions to grow, the new picture is simply shown: no run begins and no overlook is
    // announced.
    if (sessions.empty())
        return;
    startGrowthRun(std::move(sessions), std::move(growth));
    announceOverlooks();
}

void ForestVignette::startGrowthRun(std::vector<HabitSession> sessions, ForestLifecycleClock growth)
{
    // The map was submitted to the warmer as it landed, and the clock was built from that map, so the
    // run plays on the plate that shows these sessions.
    inkFlow_.begin(ForestSurface::vignette, std::move(sessions), std::move(growth), model_.warmer(), services_.store);
    band_->update();
}

void ForestVignette::cancelGrowthRun()
{
    inkFlow_.cancel();
}

void ForestVignette::growthClockChanged()
{
    // Frames tick only while a run plays with its plate; a waiting run shows its start state and is
    // repainted as the warmer publishes.
    const bool animate = inkFlow_.clock().run.has_value() && !inkFlow_.isWaitingForItsPlate();
    // Starting an active QTimer restarts its interval, so clock changes coming faster than the
    // interval would hold the frames back.
    if (animate && !growthFrames_.isActive())
        growthFrames_.start();
    else if (!animate)
        growthFrames_.stop();
    band_->update();
}

void ForestVignette::updateAccessibleSummary()
{
    // The practices are joined for the sentence only when its key changed: over a long log the copy is dear.
    const std::size_t key = model_.summaryKey();
    if (memo_.vignetteSummaryKey != key) {
        // A landed rebuild worded it off the main thread.
        if (const auto& landed = model_.landedSummary(); landed && landed->first == key) {
            memo_.vignetteSummaryKey = key;
            memo_.vignetteSummaryText = landed->second;
        }
    }
    // Three sources in order of cost: the remembered sentence, the one worded by a landed rebuild,
    // and last the wording done here from a snapshot. The first two count only if their key
    // matches the present one.
    const QString summary = memo_.vignetteSummaryKey == key ? memo_.vignetteSummaryText : memo_.vignetteSummary(*PracticesSnapshot::of(services_.store), key);
    if (band_->accessibleName() != summary)
        band_->setAccessibleName(summary);
}

void ForestVignette::warmerChanged()
{
    // A new epoch means a new plate, which is shown at once. Other progress is gathered by a
    // single-shot timer that is left alone while it runs, so a steady stream of reports repaints
    // once per interval instead of pushing the repaint off again and again.
    const bool published = model_.warmer().plateEpoch() != lastPlateEpoch_;
    if (published)
        band_->update();
    else if (!warmingRepaint_.isActive())
        warmingRepaint_.start();
    if (published) {
        lastPlateEpoch_ = model_.warmer().plateEpoch();
        QPointer<ForestVignette> self(this);
        // Queued, so a waiting run starts after the warmer's callback has returned and not from
        // inside it.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->plateEpochChanged();
            },
            Qt::QueuedConnection);
    }
}

void ForestVignette::plateEpochChanged()
{
    // A run waiting for its plate starts now; the plate is not compared with the awaited one.
    if (model_.warmer().plate())
        inkFlow_.platePublished(services_.store);
}

void ForestVignette::announceOverlooks()
{
    if (model_.announceOverlooks())
        showQuietLine(quietLineText());
}

void ForestVignette::showQuietLine(const QString& text)
{
    quietLine_ = text;
    quietLineLabel_->setText(text);
    // Timers of an earlier line are cancelled before anything else; otherwise its fade-out could
    // take the new line away early, even where motion is reduced.
    services_.clock.cancel(quietLineEntranceTimer_);
    services_.clock.cancel(quietLineTimer_);
    if (MirnMotion::reduceMotion()) {
        // Shown at once, and it stays while the band lives.
        quietLineLabel_->show();
        return;
    }
    QPointer<ForestVignette> self(this);
    quietLineEntranceTimer_ = services_.clock.scheduleAfter(kQuietLineDelay, this, [self] {
        // A line already withdrawn is not faded in.
        if (self && self->quietLine_)
            fadeIn(self->quietLineLabel_, static_cast<int>(kQuietLineEntrance * 1000));
    });
    // Counted from now, like the entrance, so the lifetime includes the delay before the line
    // appears.
    quietLineTimer_ = services_.clock.scheduleAfter(kQuietLineLifetime, this, [self] {
        if (self)
            self->fadeQuietLine();
    });
}

void ForestVignette::fadeQuietLine()
{
    // The stored text goes first, while the label keeps its own copy to show as it fades.
    quietLine_.reset();
    fadeOut(quietLineLabel_, static_cast<int>(kQuietLineExit * 1000));
}

void ForestVignette::setNamingHabitID(std::optional<QUuid> id)
{
    // An unchanged id stops here, so repeated clicks for the same wood do not open a second panel.
    if (namingHabitID_ == id)
        return;
    namingHabitID_ = id;
    namingHabitChanged(id);
}

void ForestVignette::namingHabitChanged(const std::optional<QUuid>& id)
{
    if (!id) {
        if (namingPanelID_)
            services_.panels.dismiss(*namingPanelID_);
        return;
    }
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = kNamingPanelWidth;
    panel.surface = MirnPanelSurface::forest;
    panel.placement = MirnPanelPlacement::anchored(QStringLiteral("woodNamingLine"));
    QPointer<ForestVignette> self(this);
    const QUuid habitID = *id;
    // The presenter expects a widget, so an empty one is handed over if the vignette has gone by
    // the time the content is made.
    panel.content = [self, habitID](std::function<void()>) -> QWidget* { return self ? self->makeNamingSheet(habitID) : new QWidget; };
    panel.onDismiss = [self] {
        if (self)
            self->namingPanelClosed();
    };
    // Noted before the panel is moved into the presenter, after which its fields can no longer be
    // relied on.
    namingPanelID_ = panel.id;
    services_.panels.present(std::move(panel));
}

void ForestVignette::namingPanelClosed()
{
    // Cleared before the habit id, since clearing that one leads to namingHabitChanged(), which
    // would dismiss a panel it still knew of.
    namingPanelID_.reset();
    setNamingHabitID(std::nullopt);
}

QWidget* ForestVignette::makeNamingSheet(const QUuid& habitID)
{
    return new WoodNamingSheet(services_.store, habitID);
}

void ForestVignette::disappear()
{
    // The run is stopped before the picture it plays on is released. The tinted stamps belong to a
    // shared cache, so clearing them reaches beyond this vignette.
    cancelGrowthRun();
    ForestWashStampCache::shared().clearTinted();
    model_.releasePicture();
}

void ForestVignette::updateLines()
{
    // Hidden as long as there is no cached map, and again once a landed map has no wood left to
    // name.
    const bool offersName = model_.cachedMap() && !model_.cachedMap()->namingEligible.empty();
    namingLine_->setVisible(offersName);
}

}  // namespace mirn
