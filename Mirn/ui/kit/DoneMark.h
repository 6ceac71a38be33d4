#pragma once

#include "ui/kit/Tokens.h"

#include <QRectF>
#include <QWidget>
#include <optional>

namespace mirn {

class MotionValue;

// A thin strip, 7 points tall, of focus time logged against a task's plan, drawn like ink on a ruled
// line: a hairline track for the plan, a gold line for the time logged, a bright stroke of fresh ink
// over what was logged since the person last looked (it fades), and an overflow mark past the plan.
// When the logged time grows the line springs forward and fresh ink flashes over the new stretch.
// Reduce motion, or `setRendersStill` on an ancestor, draws it still.
class DoneMark final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 7;

    struct Stretch {
        double from = 0;
        double to = 0;
        bool operator==(const Stretch&) const = default;
    };

    // Where each layer lies in a strip `width` wide (y of the 1-point lines is the strip's middle).
    struct Strip {
        bool overflows = false;
        double trackWidth = 0;
        QRectF track;
        QRectF logged;
        std::optional<QRectF> freshInk;
        std::optional<QRectF> overflowTick;
        std::optional<QRectF> overflowDash;
    };
    static Strip inkStrip(double width, double loggedSeconds, int plannedMinutes, double shownSeconds,
                          const std::optional<Stretch>& freshInk);
    // The stretch of the plan (fractions 0…1) between two logged amounts; none without a plan, when the
    // time did not grow, or when both amounts lie past the plan.
    static std::optional<Stretch> freshInkSpan(int plannedMinutes, double from, double to);

    // Every mark below `subtree` is drawn in its final state at once when first shown.
    static void setRendersStill(QWidget* subtree, bool still);

    DoneMark(double loggedSeconds, double seenSeconds, int plannedMinutes, Tone trackColor, QWidget* parent = nullptr);
    ~DoneMark() override;

    double loggedSeconds() const { return loggedSeconds_; }
    // A change while shown plays the growth (or redraws at once for a decrease).
    void setLoggedSeconds(double seconds);

    double shownSeconds() const;
    std::optional<Stretch> freshInkStretch() const { return freshInkStretch_; }
    double freshInkOpacity() const;
    bool animatesGrowth() const { return animatesGrowth_; }

    QSize sizeHint() const override { return {120, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showFirst();
    void loggedChanged(double from, double to);
    bool rendersStill() const;
    void setShownSeconds(double seconds);
    void setFreshInkOpacity(double opacity);

    double loggedSeconds_;
    double seenSeconds_;
    int plannedMinutes_;
    Tone trackColor_;
    std::optional<Stretch> freshInkStretch_;
    bool animatesGrowth_ = false;
    int beat_ = 0;
    bool shown_ = false;
    MotionValue* shownValue_;
    MotionValue* freshOpacity_;
};

}  // namespace mirn
