#pragma once

#include "ui/kit/PanelPresenter.h"
#include "ui/tour/TourCallout.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mirn {

// The pulsing example line inside the card: gold serif italic whose opacity and glow breathe with
// the clock (a 2 s swing) while it pulses; still at full strength otherwise.
class TourExampleLine final : public QWidget {
    Q_OBJECT
public:
    explicit TourExampleLine(QWidget* parent = nullptr);
    void setText(const QString& text);
    void setPulses(bool pulses);
    bool isPulsing() const { return timer_.isActive(); }
    // The level p of the pulse at a moment (seconds since 1 January 2001).
    static double level(double secondsSinceReference);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateTimer();

    QString text_;
    bool pulses_ = false;
    bool hovering_ = false;
    QTimer timer_;
};

// The tour's floating note: the stop's callout, the example line, the progress and the buttons.
// It lays out what it is given and reports clicks; the layer wires the actions.
class TourCard final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onExample, onSkip, onConfirmSkip, onKeepGoing, onBack, onAdvance;
    };

    explicit TourCard(Actions actions, QWidget* parent = nullptr);
    void update(std::optional<TourStop> stop, const TourCallout& callout, MirnPanelSurface surface, bool pulsesExample,
                bool isConfirmingSkip);
    TourExampleLine* exampleLine() const { return example_; }
    static constexpr int kWidth = 360;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTones();
    QPushButton* makeButton(const QString& text, const QString& name, int size, bool medium, const std::function<void()>& action);

    Actions actions_;
    bool applyingTones_ = false;
    MirnPanelSurface surface_ = MirnPanelSurface::app;
    QLabel* lead_ = nullptr;
    TourExampleLine* example_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* tail_ = nullptr;
    QWidget* confirm_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* progressGroup_ = nullptr;
    QLabel* progress_ = nullptr;
    QPushButton* back_ = nullptr;
    QLabel* navDot_ = nullptr;
    QPushButton* forward_ = nullptr;
};

}  // namespace mirn
