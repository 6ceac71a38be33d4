#pragma once

#include <QGraphicsOpacityEffect>
#include <QPixmap>
#include <QPoint>

namespace mirn {

// An opacity effect for fades: the widget is drawn offscreen once, at the first partly seen frame,
// and that picture is painted at the fading opacity on every later frame. A plain opacity effect
// draws the whole widget and its children offscreen again on every frame, which costs a large
// screen tens of milliseconds per frame. What changes inside the widget during the fade shows once
// the effect is removed (the fades remove it when they land); a change of size takes a new picture.
class FadeSnapshotEffect : public QGraphicsOpacityEffect
{
    Q_OBJECT

public:
    explicit FadeSnapshotEffect(QObject* parent = nullptr);

    // Drops the kept picture, so the next frame draws the widget afresh.
    void retake();

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    QPixmap picture_;
    QPoint offset_;
};

}  // namespace mirn
