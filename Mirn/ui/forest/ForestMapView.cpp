/*
 * Runs the interactive forest map: input moves a camera, frame ticks advance it, and paintEvent
 * draws the model's map through that camera. Store changes lead to rebuildMap; the result lands in
 * mapLanded, which submits it to the warmer and starts the growth of unseen sessions. Showing and
 * hiding the widget switch the application-wide event filter and the frame clock on and off
 * through appeared_. Ticks run only while something needs them, so code that changes the camera,
 * warmer or growth must be followed by updateTicking, and a change of hover, pin or walk by
 * updateOverlays.
 */
#include "ui/forest/ForestMapView.h"

#include "forest/ForestInkToken.h"
#include "forest/ForestMiniatures.h"
#include "forest/ForestSeason.h"
#include "forest/ForestSurfaces.h"
#include "forest/ForestStrokeSpriteCache.h"
#include "forest/ForestWashSpriteCache.h"
#include "forest/ForestWashStampCache.h"
#include "forest/InkPlate.h"
#include "practices/HabitStore.h"
#include "ui/forest/ForestLandmarkCard.h"
#include "ui/forest/ForestPathHint.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

namespace mirn {

namespace {

// The map's two controls: a plain glyph in the faint ink, 14 points, light.
class ForestMapControl final : public QAbstractButton {
public:
    enum class Glyph { redraw, close };

    ForestMapControl(Glyph glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDark(this);
        QColor ink = ForestInk::color(ForestInkToken::inkFaint, dark);
        // The ring is inset by half a pixel so that its one-pixel line falls on whole pixels.
        if (hasFocus()) {
            painter.setPen(QPen(withOpacity(ForestInk::color(ForestInkToken::ink, dark), 0.35), 1.0));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        }
        if (isDown())
            ink = ForestInk::color(ForestInkToken::ink, dark);
        QPen pen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const QPointF c = QRectF(rect()).center();
        if (glyph_ == Glyph::close) {
            const double r = 5.0;
            painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
            painter.drawLine(c + QPointF(r, -r), c + QPointF(-r, r));
            return;
        }
        // Two arrows chasing each other round a circle.
        const QRectF ring(c.x() - 6, c.y() - 6, 12, 12);
        for (int half = 0; half < 2; ++half) {
            // Each arc sweeps 130 degrees, from 20 to 150 and from 200 to 330, which leaves a gap
            // of 50 degrees before the other begins.
            const double start = half == 0 ? 20.0 : 200.0;
            QPainterPath arc;
            arc.arcMoveTo(ring, start);
            arc.arcTo(ring, start, 130.0);
            painter.drawPath(arc);
            const double end = (start + 130.0) * std::numbers::pi / 180.0;
            // Qt's arc angles run counter-clockwise while y grows downwards, hence the minus on
            // the sine. For the first arc, ending at 150 degrees, the tip lies about 5.2 left of
            // and 3 above the centre.
            const QPointF tip(c.x() + 6 * std::cos(end), c.y() - 6 * std::sin(end));
            // The direction of travel at the tip, with the outward radius below it. The two barbs
            // go 3 back along the first and 2.2 to either side along the second.
            const QPointF along(-std::sin(end), -std::cos(end));
            const QPointF across(std::cos(end), -std::sin(end));
            painter.drawLine(tip, tip - along * 3.0 + across * 2.2);
            painter.drawLine(tip, tip - along * 3.0 - across * 2.2);
        }
    }

private:
    Glyph glyph_;
};

}  // namespace

// The store is held by reference and must outlive the view. With no calendar given, the current
// one is looked up at every call, so a change of the system's calendar is followed. The warmer
// gets its season day through this view, and so from the same calendar and clock as todaysGrowth.
ForestMapView::ForestMapView(HabitStore& store, platform::Clock& clock, std::function<void()> onClose, QWidget* parent,
                             std::function<platform::Calendar()> calendar)
    : QWidget(parent), store_(store), onClose_(std::move(onClose)),
      calendar_(calendar ? std::move(calendar) : std::function<platform::Calendar()>([] { return platform::Calendar::current(); })),
      warmer_(ForestMiniatures::builders(), {}, [this] { return seasonDay(); }), clock_(clock), inkFlow_(clock) {
    setObjectName(QStringLiteral("forestMap"));
    setMouseTracking(true);
    // Qt does not clear the background for such a widget, so paintEvent has to cover the whole
    // area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);

    card_ = new ForestLandmarkCard(this);
    card_->hide();
    hint_ = new ForestPathHint(this);
    hint_->hide();
    connect(hint_, &ForestPathHint::releaseRequested, this, &ForestMapView::releasePath);

    auto* redraw = new ForestMapControl(ForestMapControl::Glyph::redraw, this);
    redraw->setObjectName(QStringLiteral("forestMapRedraw"));
    redraw->setToolTip(QStringLiteral("Draw the whole forest again, from bare paper"));
    redraw->setAccessibleName(QStringLiteral("Draw the forest again"));
    redraw->hide();
    connect(redraw, &QAbstractButton::clicked, this, &ForestMapView::redrawWholeForest);
    redraw_ = redraw;
    auto* closeButton = new ForestMapControl(ForestMapControl::Glyph::close, this);
    closeButton->setObjectName(QStringLiteral("forestMapClose"));
    closeButton->setToolTip(QStringLiteral("Close the forest map (Escape)"));
    closeButton->setAccessibleName(QStringLiteral("Close forest map"));
    connect(closeButton, &QAbstractButton::clicked, this, &ForestMapView::close);
    close_ = closeButton;

    // Tiles are made off the frame path; each batch that lands is painted in.
    frame_.setOnTilesMade([this] { update(); });

    // The growth run can start, wait or end outside a frame tick, when the view may not be
    // subscribed to the clock; these signals bring the ticking up to date.
    for (auto signal : {&ForestLifecycleRunner::clockChanged, &ForestLifecycleRunner::isWaitingForItsPlateChanged})
        connect(&inkFlow_, signal, this, [this] {
            updateTicking();
            update();
        });

    // Practices, sessions and wood names change the map; the signature tells whether it must be rebuilt.
    for (auto signal : {&HabitStore::habitsChanged, &HabitStore::archivedHabitsChanged, &HabitStore::objectWillChange})
        connect(&store_, signal, this, &ForestMapView::practicesChanged, Qt::QueuedConnection);
}

// Once the base class destructor runs, the hideEvent override is no longer reached, so a view
// destroyed while showing must drop its event filter and clock subscription here.
ForestMapView::~ForestMapView() {
    if (appeared_)
        handleDisappear();
}

// appeared_ pairs the two handlers, so a repeated show or hide event does not set up or tear down
// twice.
void ForestMapView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!appeared_)
        handleAppear();
}

void ForestMapView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (appeared_)
        handleDisappear();
}

// appeared_ and the camera's size are set before the rebuild, because mapLanded stops early
// without the first and warmViewport sets no viewport while the second is empty.
void ForestMapView::handleAppear() {
    appeared_ = true;
    camera_.viewSize = size();
    rebuildMap();
    seenEpoch_ = warmer_.plateEpoch();
    seenGeneration_ = warmer_.generation();
    if (!filtering_) {
        // Filtering at the application catches the map's keys whichever widget has the focus.
        qApp->installEventFilter(this);
        filtering_ = true;
    }
    // Focus is given once the event loop runs again, after the show event is done. With the button
    // as the timer's context, the call is dropped if the button is destroyed first.
    QTimer::singleShot(0, close_, [button = close_] { button->setFocus(Qt::OtherFocusReason); });
    updateOverlays();
    updateTicking();
}

void ForestMapView::handleDisappear() {
    appeared_ = false;
    // Leaving mid-run marks nothing seen: the same growth plays at the next opening.
    inkFlow_.cancel();
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    // A key held while the map goes away must not drive a later camera.
    camera_.keyVec = {};
    // If cancel() above emits a change, updateTicking has already unsubscribed, as appeared_ is
    // false by then; the flag keeps that from happening twice.
    if (ticking_) {
        disconnect(&FrameClock::shared(), &FrameClock::tick, this, nullptr);
        FrameClock::shared().unsubscribe(this);
        ticking_ = false;
    }
    ForestWashStampCache::shared().clearTinted();
    // Sprites of those tints would never be met again.
    ForestWashSpriteCache::shared().clear();
    ForestStrokeSpriteCache::shared().clear();
}

void ForestMapView::rebuildMap() {
    // A long practice log is assembled off the main thread; the map shows what it has until it lands.
    model_.rebuild(
        store_,
        [this](std::vector<HabitSession> unseen, ForestLifecycleClock growth) { mapLanded(std::move(unseen), std::move(growth)); },
        MirnMotion::reduceMotion(), warmer_.recipe());
}

// Takes in a finished rebuild. The bounds, the redraw control and the accessible summary are
// updated even if the view has since been hidden; warming and growth need it on show.
void ForestMapView::mapLanded(std::vector<HabitSession> unseen, ForestLifecycleClock growth) {
    camera_.setPointBounds(ForestMapModel::pointBounds(model_.map()));
    // Redrawing makes sense only when some branch has a point, so the control stays hidden on an
    // empty map.
    bool anyPoint = false;
    for (const Branch& branch : model_.map().branches)
        anyPoint = anyPoint || !branch.points.empty();
    redraw_->setVisible(anyPoint);
    setAccessibleName(memo_.mapSummary(model_.practices(), model_.worldName(), static_cast<std::size_t>(model_.signature())));
    layoutControls();
    if (!appeared_)
        return;
    warmViewport();
    // The map went to the warmer just now, and the clock was built from it: the run plays on the plate
    // that shows these sessions.
    inkFlow_.begin(ForestSurface::map, std::move(unseen), std::move(growth), warmer_, store_);
    updateOverlays();
    updateTicking();
    update();
}

// The calendar decides which day the present instant belongs to, and its time zone goes along so
// that sessions can be judged by the same day. paintEvent asks at every paint, so a map left open
// past midnight moves to the new day when next painted.
const std::set<std::uint64_t>& ForestMapView::todaysGrowth() {
    const platform::Calendar calendar = calendar_();
    const platform::Date now = clock_.now();
    return model_.freshKeys(QDate(calendar.year(now), calendar.month(now), calendar.day(now)), calendar.timeZone());
}

int ForestMapView::seasonDay() const {
    const platform::Calendar calendar = calendar_();
    const platform::Date now = clock_.now();
    return ForestSeason::dayOfYear(QDate(calendar.year(now), calendar.month(now), calendar.day(now)));
}

// Hands the warmer the model's ready plate if takePlate gives one, otherwise the map itself. The
// viewport is set only for a view with an area and only when it differs from the warmer's present
// one.
void ForestMapView::warmViewport() {
    if (std::shared_ptr<InkPlate> plate = model_.takePlate())
        warmer_.submit(std::move(plate));
    else
        warmer_.submit(model_.map());
    const QSizeF size = camera_.viewSize;
    if (size.width() > 0.0 && size.height() > 0.0) {
        const ForestRect visible = camera_.visibleRect(size);
        if (warmer_.viewport() != std::optional<ForestRect>(visible))
            warmer_.setViewport(visible);
    }
    updateTicking();
}

// Runs through queued connections, so the store has finished its change by then. One change may
// queue several calls; those that find the signature already matching return at once. A hidden
// view can ignore changes because handleAppear rebuilds anyway.
void ForestMapView::practicesChanged() {
    if (!appeared_ || model_.currentSignature(store_) == model_.signature())
        return;
    rebuildMap();
}

void ForestMapView::plateEpochChanged() {
    // A run that waited for this plate starts now.
    inkFlow_.platePublished(store_);
    update();
}

void ForestMapView::startGrowth(const std::vector<HabitSession>& sessions) {
    // The map was submitted to the warmer before, so the run is built against the plate that shows
    // these sessions.
    inkFlow_.begin(ForestSurface::map, sessions, warmer_, store_, MirnMotion::reduceMotion());
    updateTicking();
    update();
}

// A run still waiting for its plate does not count, so the wait alone neither keeps frames ticking
// nor forces repaints.
bool ForestMapView::growthPlaying() const {
    return inkFlow_.clock().run.has_value() && !inkFlow_.isWaitingForItsPlate();
}

// Replays the sessions of all the model's practices, where mapLanded plays just the unseen ones.
// The map is not rebuilt for it.
void ForestMapView::redrawWholeForest() { startGrowth(ForestSurfaces::sessionOrder(model_.practices())); }

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer would bypass
// onClose_.
void ForestMapView::close() {
    if (onClose_)
        onClose_();
    else
        hide();
}

// While installed, this sees the events of the whole application. Returning true keeps a map key
// or a wheel turn from its target; other keys return false and go on as usual.
bool ForestMapView::eventFilter(QObject* watched, QEvent* event) {
    if (!filtering_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    // Accepting the override stops Qt from firing a shortcut on the same key, which then arrives
    // as a KeyPress. The action is carried out there, so it does not run twice.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        const ForestMapKeys::Action action = ForestMapKeys::action(key->key(), key->nativeScanCode(), key->modifiers());
        if (action == ForestMapKeys::Action::none)
            return false;
        key->accept();
        if (event->type() == QEvent::KeyPress)
            handleKey(action, true);
        else if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat())
            handleKey(action, false);
        return true;
    }
    case QEvent::Wheel:
        handleWheel(static_cast<QWheelEvent*>(event));
        return true;
    default:
        return false;
    }
}

// Pan keys act on both press and release: the press sets one component of the camera's key vector
// and the release sets it back to 0. Since x and y are kept apart, a horizontal and a vertical key
// together pan diagonally. The other actions run on each press, so holding a walk key keeps
// stepping.
void ForestMapView::handleKey(ForestMapKeys::Action action, bool down) {
    using Action = ForestMapKeys::Action;
    if (ForestMapKeys::isPan(action)) {
        const ForestMapKeys::Axis axis = ForestMapKeys::axisOf(action);
        const double value = down ? axis.value : 0.0;
        if (axis.horizontal)
            camera_.keyVec.setX(value);
        else
            camera_.keyVec.setY(value);
        updateTicking();
        return;
    }
    if (!down)
        return;
    switch (action) {
    case Action::recentre: recentre(); break;
    case Action::close:
        if (onClose_)
            onClose_();
        // Returns without touching any member, as the callback may have destroyed the view.
        return;
    case Action::walkBack: walkPath(-1); break;
    case Action::walkForward: walkPath(1); break;
    default: break;
    }
    updateTicking();
}

// Devices that report pixels pass their vertical distance as it is. Others report angles, with 120
// for a usual wheel notch, so 240 becomes 2 steps and 60 becomes 0.5. The hover point goes along
// and is empty when the pointer is off the map.
void ForestMapView::handleWheel(QWheelEvent* event) {
    const bool precise = !event->pixelDelta().isNull();
    const double dy = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    camera_.scroll(dy, precise, hoverPoint_);
    updateTicking();
}

bool ForestMapView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture: magnification_ = 1.0; break;
        case Qt::ZoomNativeGesture:
            // Each event carries only its own increment, while the camera is given the total since
            // the gesture began: two increments of 0.1 make 1.1 and then 1.21.
            magnification_ *= 1.0 + gesture->value();
            camera_.magnifyChanged(magnification_);
            updateTicking();
            break;
        case Qt::EndNativeGesture: camera_.magnifyEnded(); break;
        default: break;
        }
        return true;
    }
    return QWidget::event(event);
}

void ForestMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressPoint_ = event->position();
    // A drag begins with no translation. Later calls pass the whole distance from the press point,
    // not the step since the last move.
    camera_.dragChanged(FrameClock::shared().now(), QPointF());
    updateTicking();
}

void ForestMapView::mouseMoveEvent(QMouseEvent* event) {
    hoverAt(event->position());
    if (pressPoint_) {
        camera_.dragChanged(FrameClock::shared().now(), event->position() - *pressPoint_);
        updateTicking();
    }
}

void ForestMapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressPoint_)
        return QWidget::mouseReleaseEvent(event);
    const QPointF translation = event->position() - *pressPoint_;
    pressPoint_.reset();
    // The camera tells a click from a drag. A click near a node begins a walk there; any other
    // click pins the landmark under the pointer, or clears the pin when there is none.
    if (camera_.dragEnded(FrameClock::shared().now(), translation) == ForestMapCamera::DragEnd::click) {
        if (!focusNearestNode(event->position()))
            pinned_ = hovered_;
        updateOverlays();
        update();
    }
    updateTicking();
}

void ForestMapView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hoverAt(std::nullopt);
}

// Finds the landmark under a view point, with no point meaning no landmark. The overlays are
// refreshed only when the landmark changes, not on every pointer move.
void ForestMapView::hoverAt(std::optional<QPointF> point) {
    hoverPoint_ = point;
    std::optional<ForestLandmark> found;
    if (point)
        found = ForestMapModel::landmarkAt(model_.map(), camera_.viewToWorld(*point, size()), camera_.zoom);
    if (found != hovered_) {
        hovered_ = found;
        updateOverlays();
    }
}

// Starts the walk and the glide but refreshes nothing; the caller must update the overlays and the
// ticking.
bool ForestMapView::focusNearestNode(QPointF viewPoint) {
    const std::optional<ForestMapModel::Node> node =
        ForestMapModel::nearestNode(model_.map(), camera_.viewToWorld(viewPoint, camera_.viewSize), camera_.zoom);
    if (!node)
        return false;
    walk_.begin(node->habitID, node->index);
    camera_.glide(node->position);
    return true;
}

void ForestMapView::walkPath(int step) {
    // When there is no node to step to, the camera stays where it is.
    if (const std::optional<ForestPoint> target = walk_.walk(model_.map(), step))
        camera_.glide(*target);
    updateOverlays();
    update();
    updateTicking();
}

void ForestMapView::releasePath() {
    walk_.release();
    recentre();
}

void ForestMapView::recentre() {
    camera_.recentre();
    walk_.release();
    updateOverlays();
    update();
    updateTicking();
}

// Advances the camera one step, passes news to the warmer and repaints if anything visible
// changed. Pan and zoom are copied first, so the comparison below covers both possible steps.
void ForestMapView::onFrame() {
    const QPointF pan = camera_.pan;
    const double zoom = camera_.zoom;
    std::optional<ForestRect> warm = camera_.step();
    // A camera come to rest hands over where it stopped, as the next (idle) step would.
    if (!camera_.needsSteps())
        if (std::optional<ForestRect> rest = camera_.step())
            warm = rest;
    if (warm && warmer_.viewport() != warm)
        warmer_.setViewport(warm);
    bool dirty = pan != camera_.pan || zoom != camera_.zoom;
    if (warmer_.plateEpoch() != seenEpoch_) {
        // The new epoch is recorded before the handler runs, so an updateTicking call made from
        // within it does not take the epoch for unseen.
        seenEpoch_ = warmer_.plateEpoch();
        plateEpochChanged();
        dirty = true;
    }
    if (warmer_.generation() != seenGeneration_) {
        seenGeneration_ = warmer_.generation();
        dirty = true;
    }
    dirty = dirty || growthPlaying();
    if (dirty) {
        // A moving map can bring another landmark under a still pointer, so the last hover point
        // is tested again.
        if (hoverPoint_)
            hoverAt(hoverPoint_);
        updateOverlays();
        update();
    }
    updateTicking();
}

// Subscribes to the frame clock while there is work and leaves it when there is none; repeated
// calls without a change do nothing. The comparisons of epoch and generation ask for one more tick
// after the warmer stops, so that onFrame still sees its last result.
void ForestMapView::updateTicking() {
    const bool need = appeared_ && (camera_.needsSteps() || warmer_.isPumping() || warmer_.plateEpoch() != seenEpoch_ ||
                                    warmer_.generation() != seenGeneration_ || growthPlaying());
    if (need == ticking_)
        return;
    ticking_ = need;
    FrameClock& clock = FrameClock::shared();
    if (need) {
        connect(&clock, &FrameClock::tick, this, &ForestMapView::onFrame);
        clock.subscribe(this);
    } else {
        disconnect(&clock, &FrameClock::tick, this, nullptr);
        clock.unsubscribe(this);
    }
}

void ForestMapView::updateOverlays() {
    const ForestMap& map = model_.map();
    const std::optional<ForestLandmark> shown = shownLandmark();
    const std::optional<ForestPoint> anchor = shown ? shown->position() : std::nullopt;
    if (anchor) {
        card_->setCard(shown->card(map, [this](const QUuid& id) -> std::optional<QString> {
            // A practice the store no longer finds yields no name.
            if (const std::optional<Habit> practice = store_.habit(id))
                return practice->name;
            return std::nullopt;
        }));
        // The landmark's position is in world coordinates, so the card must be placed again
        // whenever the camera moves or the view is resized.
        card_->placeAt(camera_.worldTransform(size()).map(QPointF(anchor->x, anchor->y)));
        card_->show();
        card_->raise();
    } else {
        card_->hide();
    }
    const Branch* branch = walk_.focusedBranch(map);
    const std::optional<BranchPoint> point = walk_.focusedPoint(map);
    if (branch && point) {
        // The index counts from 0 and the hint from 1: index 0 on a branch of 5 points is passed
        // as 1 and 5.
        hint_->setNode(ForestPathWalk::nodeDate(point->date), walk_.focusedNodeIndex + 1, static_cast<int>(branch->points.size()));
        hint_->placeIn(width());
        hint_->show();
        hint_->raise();
    } else {
        hint_->hide();
    }
    // Raised last, so that neither the card nor the hint covers the controls.
    redraw_->raise();
    close_->raise();
}

// Works from the right edge inwards. At a width of 800 the close button, 24 wide, sits at 754 and
// the redraw button at 712, which leaves 18 between them.
void ForestMapView::layoutControls() {
    const int top = 22;
    int right = width() - 22;
    close_->move(right - close_->width(), top);
    right -= close_->width() + 18;
    redraw_->move(right - redraw_->width(), top);
}

void ForestMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
    // Before the view appears only the controls need placing, since handleAppear reads the size
    // itself.
    if (!appeared_)
        return;
    camera_.viewSize = size();
    if (size().width() > 0 && size().height() > 0) {
        const ForestRect visible = camera_.visibleRect(size());
        if (warmer_.viewport() != std::optional<ForestRect>(visible))
            warmer_.setViewport(visible);
    }
    updateOverlays();
    updateTicking();
}

void ForestMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = isDark(this);
    ForestMapFrame::Input input;
    input.size = size();
    input.pan = camera_.pan;
    input.zoom = camera_.zoom;
    input.plate = warmer_.plate().get();
    input.fresh = &todaysGrowth();
    if (const std::optional<BranchPoint> point = walk_.focusedPoint(model_.map()))
        input.focus = point->position;
    input.map = &model_.map();
    input.labels = &model_.labels();
    input.dark = dark;
    // The zoom counts as settled within 0.0008 of its target and with no zoom focus set: 1.0005
    // against 1.0 passes, 1.001 does not.
    input.zoomSettled = !camera_.zoomFocusView && !(std::abs(camera_.zoom - camera_.targetZoom) > 0.0008);
    // The reading uses the same clock that inkFlow_ was built with, so both measure the run on one
    // time scale.
    if (inkFlow_.clock().run)
        input.growth = inkFlow_.reading(clock_.now());
    frame_.paint(painter, input);

    // The world's name in the bottom-left corner, in the ink of the current appearance.
    QFont font = MirnFont::serif(13, QFont::Normal, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    painter.setFont(font);
    painter.setPen(ForestInk::color(ForestInkToken::ink, dark));
    // At 800 by 600 the text box runs from x = 18 to 782 and ends at y = 582, which leaves 18 free
    // at the sides and bottom.
    painter.drawText(QRectF(18, 0, width() - 36, height() - 18), Qt::AlignLeft | Qt::AlignBottom, model_.worldName());
}

}  // namespace mirn
