#pragma once

#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPixmap>
#include <QPoint>

namespace mirn {

// An opacity effect for fades: the widget is drawn offscreen once, at the first partly seen frame,
// and that picture is painted at the fading opacity on every later frame. The picture holds only the
// part of the widget inside its window, which is all that can be seen: a long page of rows below
// the window's edge is not drawn, and a fade whose widget moves in its window takes a new picture. A plain opacity effect
// draws the whole widget and its children offscreen again on every frame, which costs a large
// screen tens of milliseconds per frame. What changes inside the widget during the fade shows once
// the effect is removed (the fades remove it when they land); a change of size takes a new picture.
// The memory of a picture outlives its effect for a while and is drawn into again by the next fade:
// a new screen-sized picture costs thousands of page faults where the fade begins.
class FadeSnapshotEffect : public QGraphicsOpacityEffect
{
    Q_OBJECT

public:
    explicit FadeSnapshotEffect(QObject* parent = nullptr);
    ~FadeSnapshotEffect() override;

    // Drops the kept picture, so the next frame draws the widget afresh.
    void retake();

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    // Draws the part `area` of the widget this effect is set on into `canvas_`, reusing spare memory;
    // false when the effect is not on its parent widget.
    bool takePicture(const QRect& area, qreal scale);
    // The part of the widget inside its window, in the widget's coordinates.
    QRect areaInWindow() const;

    QImage canvas_;
    QRect pictureArea_;
    bool taken_ = false;
    QPixmap picture_;
    QPoint offset_;
};

}  // namespace mirn
