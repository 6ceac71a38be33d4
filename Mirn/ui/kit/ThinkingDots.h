#pragma once

#include "ui/kit/Tokens.h"

#include <QBasicTimer>
#include <QWidget>

#include <array>

class QPainter;

namespace mirn {

// Three small dots that light up one after another and go out again in a 1.2 s cycle, a quiet sign
// that something is being worked on. The cycle is counted on the frame clock from `startTime`; the
// dots redraw at most 20 times a second, only while the view is on screen, and not at all under
// reduce motion (three steady dots).
class ThinkingDotsWave final : public QWidget {
    Q_OBJECT
public:
    ThinkingDotsWave(double dotSize, double spacing, Tone color, double startTime, QWidget* parent = nullptr);

    static constexpr double kCycle = 1.2;
    static constexpr int kTickMs = 50;
    // Which dots are lit `elapsed` seconds after the start (none before it).
    static std::array<bool, 3> litDots(double elapsed);

    std::array<bool, 3> litNow() const;
    // The row of three dots in `rect` (left-aligned, vertically centred), the lit ones drawn. For
    // painters that draw the dots themselves.
    static void paintRow(QPainter& painter, const QRectF& rect, double dotSize, double spacing, const QColor& color,
                         const std::array<bool, 3>& lit);
    bool isTicking() const { return timer_.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void updateTicking();

    double dotSize_;
    double spacing_;
    Tone color_;
    double startTime_;
    QBasicTimer timer_;
};

}  // namespace mirn
