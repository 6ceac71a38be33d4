#pragma once

#include "ui/kit/Motion.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace mirn {

// The change from one page to the next, in the place the pages share. The leaving page is drawn from
// a picture taken before it went; the arriving page is the live widget, moved and faded in by the
// slide, so it takes clicks and keys from the first frame. Forward, the new page comes in from the
// trailing side while the old one leaves to the leading side, both fading; back, the same mirrored;
// a plain change only cross-fades. Under reduce motion nothing travels. The slide takes no clicks,
// and a hidden slide lands at once.
class PageSlide final : public QWidget {
    Q_OBJECT
public:
    enum class Travel { forward, back, none };
    struct Frame {
        double leavingX;
        double leavingOpacity;
        double arrivingX;
        double arrivingOpacity;
    };
    // Where the two pages stand and how opaque they are at a progress (0 start, 1 settled), for pages
    // `width` wide.
    static Frame frame(double progress, double width, Travel travel, bool reduced);

    explicit PageSlide(QWidget* parent = nullptr);

    // A picture of a page as it stands, on a clear ground, for the page that leaves.
    static QPixmap pictureOf(QWidget* page);

    // Starts a change: `leaving` (a picture taken at `leavingAt` in this widget's parent) goes while
    // `arriving` comes in. The slide lies over the whole of its parent.
    void start(const QPixmap& leaving, QPoint leavingAt, QWidget* arriving, Travel travel, const Animation& animation);
    // Keeps the leaving picture inside `clip` (in this widget's coordinates); none: the whole slide.
    void setClip(const QRect& clip) { clip_ = clip; }
    // The arriving page was built anew while the change runs.
    void setArriving(QWidget* arriving);
    bool isRunning() const { return running_; }
    double progress() const { return progress_->value(); }
    Frame currentFrame() const;

Q_SIGNALS:
    void settled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void land();

    QPixmap leaving_;
    QPoint leavingAt_;
    QRect clip_;
    QPointer<QWidget> arriving_;
    QPointer<QGraphicsOpacityEffect> effect_;
    QPoint arrivingBase_;
    QPoint arrivingShift_;
    Travel travel_ = Travel::none;
    bool running_ = false;
    bool placing_ = false;
    MotionValue* progress_;
};

}  // namespace mirn
