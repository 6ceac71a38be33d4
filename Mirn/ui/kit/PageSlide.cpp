/*
 * Runs one animated value from 0 to 1 and turns each step into offsets and opacities for two
 * pages: a picture painted by the slide and a live widget moved within its own parent. start()
 * resets the state, setArriving() records the widget's resting place, and each value change then
 * goes through apply(). The position is kept as arrivingBase_ plus arrivingShift_, which tells a
 * layout's move from the slide's own. Whether the value finishes, the slide is hidden or another
 * change starts, land() restores the page and clears the state.
 */
#include "ui/kit/PageSlide.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mirn {

PageSlide::Frame PageSlide::frame(double progress, double width, Travel travel, bool reduced)
{
    // Only the fade is clamped; the travel takes progress as it is, so a value past 1 carries the
    // pages past their rest. Forward at 0.25 and width 400, the leaving page stands at -100 with
    // opacity 0.75 and the arriving one at 300 with 0.25.
    const double fade = std::clamp(progress, 0.0, 1.0);
    const double direction = reduced || travel == Travel::none ? 0.0 : travel == Travel::forward ? 1.0 : -1.0;
    return {-direction * progress * width, 1 - fade, direction * (1 - progress) * width, fade};
}

PageSlide::PageSlide(QWidget* parent) : QWidget(parent), progress_(new MotionValue(1, this))
{
    setObjectName(QStringLiteral("pageSlide"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    connect(progress_, &MotionValue::valueChanged, this, &PageSlide::apply);
    connect(progress_, &MotionValue::finished, this, &PageSlide::land);
}

QPixmap PageSlide::pictureOf(QWidget* page)
{
    if (!page)
        return {};
    const qreal scale = page->devicePixelRatioF();
    QPixmap picture(page->size() * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    // Only the page's own drawing and its children: the ground behind it stays where it is.
    page->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

void PageSlide::start(const QPixmap& leaving, QPoint leavingAt, QWidget* arriving, Travel travel, const Animation& animation)
{
    // A change under way is landed first: its page returns to rest and settled() is emitted before
    // the new one begins.
    if (running_)
        land();
    leaving_ = leaving;
    leavingAt_ = leavingAt;
    travel_ = travel;
    running_ = true;
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
    // The value goes to 0 before the page is taken, so setArriving() places it at the start of its
    // travel, not at rest.
    progress_->setValue(0);
    setArriving(arriving);
    progress_->animateTo(1, animation);
}

void PageSlide::setArriving(QWidget* arriving)
{
    if (arriving_ && arriving_ != arriving) {
        arriving_->move(arrivingBase_);
        if (effect_)
            arriving_->setGraphicsEffect(nullptr);
    }
    if (arriving_)
        arriving_->removeEventFilter(this);
    arriving_ = arriving;
    effect_ = nullptr;
    arrivingShift_ = {};
    if (arriving_) {
        // A layout that places the page again while it slides must not snap it to rest.
        arriving_->installEventFilter(this);
        arrivingBase_ = arriving_->pos();
        effect_ = new QGraphicsOpacityEffect(arriving_);
        arriving_->setGraphicsEffect(effect_);
    }
    apply();
}

PageSlide::Frame PageSlide::currentFrame() const
{
    return frame(progress(), arriving_ ? arriving_->width() : width(), travel_, MirnMotion::reduceMotion());
}

void PageSlide::apply()
{
    if (!running_)
        return;
    const Frame f = currentFrame();
    if (arriving_) {
        // A layout that placed the page afresh since the last frame gives its new resting place.
        if (arriving_->pos() != arrivingBase_ + arrivingShift_)
            arrivingBase_ = arriving_->pos();
        arrivingShift_ = QPoint(static_cast<int>(std::lround(f.arrivingX)), 0);
        // Marks the move as the slide's own, so eventFilter() lets it pass.
        placing_ = true;
        arriving_->move(arrivingBase_ + arrivingShift_);
        placing_ = false;
        if (effect_)
            effect_->setOpacity(f.arrivingOpacity);
    }
    update();
}

void PageSlide::land()
{
    if (!running_)
        return;
    // Cleared first: setValue(1) and hide() can lead back into apply() and land(), which then
    // return at once.
    running_ = false;
    progress_->setValue(1);
    if (arriving_) {
        arriving_->removeEventFilter(this);
        // A page that stands elsewhere by now was placed by someone else and stays there.
        if (arriving_->pos() == arrivingBase_ + arrivingShift_)
            arriving_->move(arrivingBase_);
        if (effect_)
            arriving_->setGraphicsEffect(nullptr);
    }
    arriving_ = nullptr;
    effect_ = nullptr;
    leaving_ = QPixmap();
    hide();
    Q_EMIT settled();
}

bool PageSlide::eventFilter(QObject* watched, QEvent* event)
{
    if (running_ && watched == arriving_ && event->type() == QEvent::Move && !placing_
        && arriving_->pos() != arrivingBase_ + arrivingShift_) {
        arrivingBase_ = arriving_->pos();
        placing_ = true;
        arriving_->move(arrivingBase_ + arrivingShift_);
        placing_ = false;
    }
    return QWidget::eventFilter(watched, event);
}

void PageSlide::paintEvent(QPaintEvent*)
{
    if (leaving_.isNull())
        return;
    QPainter painter(this);
    if (clip_.isValid())
        painter.setClipRect(clip_);
    // The picture travels by its own width, which may differ from the arriving page's.
    const Frame f = frame(progress(), leaving_.deviceIndependentSize().width(), travel_, MirnMotion::reduceMotion());
    painter.setOpacity(f.leavingOpacity);
    painter.drawPixmap(QPointF(leavingAt_) + QPointF(f.leavingX, 0), leaving_);
}

void PageSlide::hideEvent(QHideEvent* event)
{
    // Out of sight the change has nothing left to show: it lands.
    QWidget::hideEvent(event);
    land();
}

}  // namespace mirn
