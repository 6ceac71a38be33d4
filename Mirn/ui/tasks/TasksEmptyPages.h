#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class QPainter;
class QPushButton;

namespace mirn {

class MotionValue;

// The small drawn emblem of the Tasks page's quiet states: a stem with six leaves and one olive.
struct OliveSprigMark {
    // Draws into `frame`, scaled by its width over 60 design units.
    static void paint(QPainter& painter, const QRectF& frame, const QWidget* surface);
};

// "Nothing open.": laid over the list when no task is open; takes no clicks.
class TasksEmptyPage final : public QWidget {
    Q_OBJECT
public:
    explicit TasksEmptyPage(QWidget* parent = nullptr);
    // The top of the emblem for the page's height: max(0, (H − 88) × 0.48).
    static double topSpace(double height) { return std::max(0.0, (height - 88) * 0.48); }
    // The top as drawn now: a change of height moves the emblem there over 0.2 s (at once under
    // reduce motion or while hidden).
    double shownTopSpace() const;
    // Where the emblem and its line stand, in the page; the tour's card keeps off it.
    QRectF markRect() const;
    static constexpr const char* kMarkAnchor = "tasksNothingOpen";

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeMark();

    MotionValue* top_;
    QWidget* mark_;  // an empty stand-in over the emblem that reports its frame as an anchor
};

// Takes the place of the quick-add line and the list when the task lists cannot be read: says why and
// opens the folder the lists live in.
class TasksReminderAccessAskPage final : public QWidget {
    Q_OBJECT
public:
    using FolderOpener = std::function<void()>;
    TasksReminderAccessAskPage(bool restricted, FolderOpener openFolder, QWidget* parent = nullptr);

    static QString explanation(bool restricted);
    QPushButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* button_ = nullptr;
};

}  // namespace mirn
