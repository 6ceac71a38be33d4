#pragma once

#include "ui/kit/Motion.h"

#include <QPixmap>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <vector>

class QGraphicsOpacityEffect;

namespace mirn {

// Where a planned block shows on a face of the Now screen (the up-next title, a card of the Later
// today row, the running face's preview of what comes next): the widget, the part of it that is
// the block, and how it is drawn there.
struct NowBlockPlace {
    QUuid id;
    QWidget* widget = nullptr;
    QRect area;            // in the widget's coordinates
    double scale = 1.0;    // drawn scaled about the area's centre
    double opacity = 1.0;
};

// A block that moves from one place on the Now screen to another glides there instead of jumping:
// a picture of it in its new place travels from the old frame to the new one, fitted to the frame
// about its centre, growing from the old place's opacity, while the live widget waits unseen; when
// the glide lands the live widget shows again. Under reduce motion nothing travels: the picture
// fades in where it lands. The glide takes no clicks, runs only on a shown screen, and lands at once
// when hidden.
class NowBlockGlide final : public QWidget {
    Q_OBJECT
public:
    struct Flight {
        QUuid id;
        QRectF from;  // in this widget's coordinates
        QRectF to;
        double fromOpacity = 1.0;
        QPixmap picture;
        QPointer<QWidget> live;
        QRect area;  // the block's part of the live widget
    };
    // Where a flight's picture stands and how opaque it is at a progress (0 start, 1 landed).
    struct Frame {
        QRectF rect;
        double opacity;
    };
    static Frame frame(const Flight& flight, double progress, bool reduced);
    // The rectangle a picture of `size` takes inside `frame`: as large as fits, centred.
    static QRectF fitted(QSizeF size, const QRectF& frame);

    explicit NowBlockGlide(QWidget* parent);

    // Where each block stands now, in this widget's coordinates; taken before a change.
    struct Mark {
        QUuid id;
        QRectF frame;
        double opacity;
    };
    std::vector<Mark> marks(const std::vector<NowBlockPlace>& places) const;
    // Starts a glide for every block that stood elsewhere before the change; a glide still running
    // lands first, unless this change moves nothing. Whether anything glides.
    bool start(const std::vector<Mark>& before, const std::vector<NowBlockPlace>& after, const Animation& animation);
    bool isRunning() const { return running_; }
    double progress() const { return progress_->value(); }
    const std::vector<Flight>& flights() const { return flights_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void land();
    // Takes the pictures again from the live widgets (the appearance changed under way).
    void retake();
    // The rectangle the pictures take at a progress.
    QRect drawnArea(double progress) const;

    std::vector<Flight> flights_;
    // The live widgets kept unseen while their pictures travel.
    std::vector<QPointer<QGraphicsOpacityEffect>> waiting_;
    bool running_ = false;
    bool reduced_ = false;
    QRect drawnArea_;
    MotionValue* progress_;
};

}  // namespace mirn
