#pragma once

#include "ui/kit/LaunchBeacon.h"
#include "ui/shell/LaunchGateModel.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFuture>
#include <QImage>
#include <QPixmap>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace mirn {

class MirnArch;

// The quiet splash while the central state loads: the program's mark, its name and "Settling your
// day", breathing slowly.
class LaunchView final : public QWidget {
    Q_OBJECT
public:
    explicit LaunchView(QWidget* parent = nullptr);

    // 0 to 1: how far the column has risen into place, and where the slow pulse stands.
    double settled() const { return settled_; }
    double breathe() const { return breathe_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The mark and its shadow drawn once per theme and pixel ratio; each frame only places it.
    const QPixmap& markLayer(bool dark);
    struct Mark {
        QImage image;
        bool dark = false;
    };
    static Mark drawMark(bool dark, double ratio);
    static QFont titleFont();
    static QFont subtitleFont();

    double settled_ = 0.0;
    double breathe_ = 0.0;
    QVariantAnimation* settle_ = nullptr;
    QVariantAnimation* pulse_ = nullptr;
    QElapsedTimer sinceFrame_;
    QPixmap mark_;
    bool markDark_ = false;
    // The mark for the theme and ratio the view is made with, drawn on a pooled thread meanwhile.
    QFuture<Mark> earlyMark_;
};

// Lays the main content underneath at once, so that its own start-up runs while hidden, and covers it
// with the splash until the first load is complete (at least 0.9 s, at most 6.0 s from when the gate
// comes on screen); then the splash fades out over 0.45 s.
class LaunchGate final : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`.
    LaunchGate(MirnArch& arch, platform::Clock& clock, QWidget* content, QWidget* parent = nullptr);

    LaunchGateModel& model() { return model_; }
    QWidget* content() const { return content_; }
    // The splash while it is on screen or fading; null once it has gone.
    LaunchView* splash() const { return splash_; }
    bool showsSplash() const { return model_.showsSplash(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void dismissSplash();
    // Draws a band of the covered content off screen, then asks for the next.
    void warmUpContent(int band);

    MirnArch& arch_;
    platform::Clock& clock_;
    LaunchGateModel model_;
    QWidget* content_;
    LaunchView* splash_ = nullptr;
    bool contentWarmUpAsked_ = false;
};

}  // namespace mirn
