#pragma once

#include <QAbstractButton>
#include <memory>

namespace mirn {

class MotionValue;
class NowView;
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
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    NowView& now_;
    std::shared_ptr<ScheduledBlock> block_;
    bool hoverable_;
    int width_;
    bool hovered_ = false;
    double scale_ = 1.0;
    MotionValue* hover_ = nullptr;
    double opacity_ = 1.0;
};

}  // namespace mirn
