#pragma once

#include <QAbstractButton>
#include <memory>

class QPainter;

namespace mirn {

class MotionColour;
class MotionValue;
class NowView;
struct Animation;
class ScheduledBlock;

// The quiet form of a planned block: its list's dot, its title in serif and when it starts. In the
// Later today row it lights up under the pointer, offers "Start now  →" and starts the block when
// clicked; as the running face's preview of what comes next it ignores the pointer and clicks.
class UpcomingBlockCard final : public QAbstractButton {
    Q_OBJECT
public:
    // `width` 0: as wide as its content.
    UpcomingBlockCard(NowView& now, std::shared_ptr<ScheduledBlock> block, bool hoverable, int width, QWidget* parent = nullptr);

    const std::shared_ptr<ScheduledBlock>& block() const { return block_; }
    // The same block published afresh by a replan: the card stays and shows it.
    void setBlock(std::shared_ptr<ScheduledBlock> block);
    bool isHovered() const { return hovered_; }
    // The hovered look eases in and out over 0.12 s: 0 resting, 1 lit.
    double hoverLevel() const;
    QString title() const;
    // Drawn scaled about its centre and at an opacity (the running face's quiet preview); the layout
    // keeps the card's own size.
    void setDrawnScale(double scale);
    void setDrawnOpacity(double opacity);
    double drawnScale() const { return scale_; }
    double drawnOpacity() const { return opacity_; }

    // Comes into the Later today row: fades in where the row puts it.
    void enter(const Animation& animation);
    // Leaves the row, already taken out of its layout: lifts toward the row's top edge by its own height
    // as it fades (under reduce motion it only fades), takes no clicks on the way, and is deleted once
    // gone; hidden on the way, it goes at once.
    void leave(const Animation& animation);
    bool isLeaving() const { return leaving_; }
    // 0 gone, 1 there.
    double presence() const;
    // How far above its place a leaving card is drawn.
    int lift() const { return leaving_ ? home_.y() - y() : 0; }

    // The list's colour as the dot shows it now; `syncDot` takes the list's colour afresh and eases a
    // change over 0.25 s (ease-in-out).
    QColor dotColour() const;
    void syncDot();

    // What one frame of a card shows, and its drawing (shared with the frame benchmark).
    struct Face {
        QString title;
        QString time;
        QColor dot;
        double lit = 0;        // the hovered look, 0…1
        double opacity = 1;    // the card's own opacity (preview, entrance, exit)
        double scale = 1;      // about its centre
        double markHeight = 0;  // a replan's gold mark along the leading edge
        double markOpacity = 0;
        bool dark = false;
    };
    static void paintFace(QPainter& painter, const QRectF& rect, const Face& face);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    NowView& now_;
    std::shared_ptr<ScheduledBlock> block_;
    bool hoverable_;
    int width_;
    bool hovered_ = false;
    double scale_ = 1.0;
    MotionValue* hover_ = nullptr;
    double opacity_ = 1.0;
    MotionValue* presence_ = nullptr;
    MotionColour* dot_ = nullptr;
    bool leaving_ = false;
    QPoint home_;
    QColor listColour() const;
};

}  // namespace mirn
