#pragma once

#include "scheduling/OverflowPhrases.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace mirn {

// The week's shortfall mark: a small dog-eared slip reading "THIS WEEK" over its one line. Pressing it
// runs the action; the line is never cut or wrapped, the slip grows with it.
class WeekShortfallMark final : public QWidget {
    Q_OBJECT
public:
    WeekShortfallMark(QString markLine, std::function<void()> action, QWidget* parent = nullptr);

    const QString& markLine() const { return markLine_; }
    void setMarkLine(const QString& line);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString markLine_;
    std::function<void()> action_;
};

// The read-out of the week's shortfall: its headline and shortfall line, what fits, the moves that
// would help as buttons, the week's other shortfalls in a quieter voice, and Close. It neither closes
// itself nor changes after a move: the host does both.
class ShortfallReadView final : public QWidget {
    Q_OBJECT
public:
    ShortfallReadView(const PlanOverflow::WeekSurface& surface, std::function<void(const PlanOverflow::Move&)> onTake,
                      std::function<void()> onClose, QWidget* parent = nullptr);

    // The move buttons, in the surface's order.
    const std::vector<QPushButton*>& moveButtons() const { return moveButtons_; }
    QPushButton* closeButton() const { return closeButton_; }

private:
    std::vector<QPushButton*> moveButtons_;
    QPushButton* closeButton_ = nullptr;
};

}  // namespace mirn
