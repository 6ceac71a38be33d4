#pragma once

#include "model/DeadlineRiskLevel.h"
#include "platform/Calendar.h"
#include "ui/kit/Tokens.h"

#include <QString>
#include <QWidget>
#include <array>
#include <optional>

class QPainter;

namespace mirn {

class FrameSchedule;
class ScheduledBlock;

struct DeadlineRisk {
    using Inputs = DeadlineRiskInputs;

    static std::optional<DeadlineRiskLevel> fromRaw(int raw);
    static Inputs inputsOf(const ScheduledBlock& block) { return DeadlineRiskInputs::of(block); }
    static DeadlineRiskLevel level(const Inputs& block, const platform::Calendar& calendar) { return deadlineRiskLevel(block, calendar); }
    static DeadlineRiskLevel level(const ScheduledBlock& block, const platform::Calendar& calendar = platform::Calendar::current())
    {
        return deadlineRiskLevel(block, calendar);
    }

    static QString label(DeadlineRiskLevel level);
    // The same in light and dark; clear for `none`.
    static QColor color(DeadlineRiskLevel level);
    // The opacity the dots draw the colour at.
    static double dotOpacity(DeadlineRiskLevel level);
    // When dot `index` of a reveal appears (its step fires, then it animates over `quick`).
    static double revealStepDelay(int index) { return 0.14 + 0.06 * index; }
};

// A row of one to three dots in the level's colour that pop in one after another; a new level or a
// new trigger text replays the reveal. It takes no clicks and carries the level's label as its tooltip
// and accessible name.
class DeadlineRiskDots final : public QWidget {
    Q_OBJECT
public:
    DeadlineRiskDots(DeadlineRiskLevel level, double dotSize, double spacing, const QString& animationTrigger,
                     QWidget* parent = nullptr);
    ~DeadlineRiskDots() override;

    void setLevel(DeadlineRiskLevel level);
    void setAnimationTrigger(const QString& trigger);
    DeadlineRiskLevel level() const { return level_; }
    int visibleDots() const { return visibleDots_; }
    // Scale and opacity of dot `index` as drawn now.
    double dotScale(int index) const;
    double dotOpacity(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    void replayReveal();

    // How far dot `index` has come in (0…1) `elapsed` seconds after a reveal began: its step fires
    // 0.14 + 0.06 × index s in, then it eases out over 0.12 s after as long again (at once under
    // reduce motion). For painters that draw the dots themselves.
    static double revealProgress(int index, double elapsed, bool reducedMotion);
    // When a reveal is over.
    static double revealLength(DeadlineRiskLevel level, bool reducedMotion);
    // The row of dots in `rect` (left-aligned, vertically centred), dot `i` at `progress[i]`.
    static void paintRow(QPainter& painter, const QRectF& rect, DeadlineRiskLevel level, double dotSize, double spacing,
                         const std::array<double, 3>& progress, bool reducedMotion);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setVisibleDots(int count, bool reducedMotion);
    double dotProgress(int index) const;

    DeadlineRiskLevel level_;
    double dotSize_;
    double spacing_;
    QString trigger_;
    int visibleDots_ = 0;
    int animationGeneration_ = 0;
    bool shown_ = false;
    bool reducedMotion_ = false;
    // Per dot: where its own animation started and from which value, to which value.
    struct DotMotion {
        double startedAt = 0;
        double delay = 0;
        double from = 0;
        double to = 0;
    };
    DotMotion dots_[3];
    FrameSchedule* schedule_ = nullptr;
};

}  // namespace mirn
