#pragma once

#include "ui/kit/Tokens.h"

#include <QWidget>

#include <array>

class QPainter;

namespace mirn {

class FramePacer;

// Three small dots that light up one after another and go out again in a 1.2 s cycle, a quiet sign
// that something is being worked on. The cycle is counted on the frame clock from `startTime`; the
// dots are looked at 20 times a second and redrawn only when another dot lights or goes out, only
// while the view is on screen, and not at all under reduce motion (three steady dots).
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
    bool isTicking() const;
    // How many times the dots were painted (each change of the lit dots is one).
    int paintCount() const { return paints_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTicking();
    void onPaced();

    double dotSize_;
    double spacing_;
    Tone color_;
    double startTime_;
    FramePacer* pacer_;
    std::array<bool, 3> shown_{};
    int paints_ = 0;
};

}  // namespace mirn
