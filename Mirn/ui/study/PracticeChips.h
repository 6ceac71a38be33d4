#pragma once

#include "model/Habit.h"

#include <QAbstractButton>
#include <QUuid>
#include <functional>
#include <optional>

namespace mirn {

class MirnArch;
class MotionValue;
class PanelPresenter;

namespace platform {
class Clock;
}

// A title in a quiet capsule whose hairline warms to gold under the pointer.
class CalmChip : public QAbstractButton {
    Q_OBJECT
public:
    CalmChip(const QString& title, QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }
    // Drawn at `presence` opacity, scaled from `fromScale` at 0 to full size at 1 (a chip coming in).
    void setPresence(double presence, double fromScale);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered_ = false;
    double presence_ = 1;
    double fromScale_ = 1;
    MotionValue* warmth_;
};

// A practice as a chip: a click opens the practice's session sheet in a panel anchored to the chip.
// A preview chip only shows itself.
class PracticeChip final : public CalmChip {
    Q_OBJECT
public:
    PracticeChip(MirnArch& arch, PanelPresenter& panels, platform::Clock& clock, Habit habit, bool isPreview,
                 QWidget* parent = nullptr);

    QString anchorName() const;
    const std::optional<QUuid>& sessionPanelID() const { return sessionPanelID_; }
    void setShowSession(bool show);

private:
    MirnArch& arch_;
    PanelPresenter& panels_;
    platform::Clock& clock_;
    Habit habit_;
    bool isPreview_;
    bool showSession_ = false;
    std::optional<QUuid> sessionPanelID_;
};

// An optional block of today's plan as a chip; a click starts it unless the chip is a preview.
class BacklogChip final : public CalmChip {
    Q_OBJECT
public:
    BacklogChip(const QString& title, bool isPreview, std::function<void()> onStart, QWidget* parent = nullptr);
};

}  // namespace mirn
