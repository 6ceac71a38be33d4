#pragma once

#include "model/CalendarSelection.h"
#include "ui/kit/Tokens.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QPushButton;

namespace mirn {

class InkLabel;
class MotionValue;

// The pieces every onboarding step is built from.
namespace OnboardingParts {
// A centred title (serif 27) over a centred subtitle at most 440 wide.
QWidget* header(const QString& title, const QString& subtitle, QWidget* parent);
// A left-aligned question (serif 30), with a subtitle under it when given.
QWidget* question(const QString& title, const std::optional<QString>& subtitle, QWidget* parent);
// The fill of a row or card: the card paper, clipped to a rounded rectangle, with a hairline inside.
void paintRowFill(QPainter& painter, const QWidget* widget, QRectF rect, double radius, QColor fill, QColor border);
}  // namespace OnboardingParts

// A round mark: a gold disc with a check when selected, else a muted ring.
class SelectionIndicator final : public QWidget {
public:
    explicit SelectionIndicator(QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};

// A card for a step with nothing to offer: a symbol, a title and a message.
class EmptyOnboardingState final : public QWidget {
    Q_OBJECT
public:
    EmptyOnboardingState(const QString& icon, const QString& title, const QString& message, QWidget* parent = nullptr);
    QString title() const;
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InkLabel* title_ = nullptr;
    InkLabel* message_ = nullptr;
};

// One thing the program needs: its symbol, title and status, and either a gold check mark once granted
// or one button that asks for it.
class PermissionActionRow final : public QWidget {
    Q_OBJECT
public:
    PermissionActionRow(const QString& icon, const QString& title, QWidget* parent = nullptr);
    // The button runs `action`; `help` is its hover text (none when empty). A change of `granted`
    // after the first state springs: the button gives way and the check mark grows in from nothing.
    void setState(const QString& status, bool granted, const QString& buttonTitle, const QString& help,
              std::function<void()> action);
    QString status() const;
    bool isGranted() const { return granted_; }
    QPushButton* button() const { return button_; }
    // How far the row is towards its granted form now (0 the button, 1 the check mark), and the
    // check mark's scale and opacity.
    double grantedShare() const;
    double checkScale() const;
    double checkOpacity() const;
    double buttonOpacity() const;
    // The width the trailing slot (button or check mark) takes now.
    int trailingWidth() const;
    // Paints the 24-point check mark, grown to `scale` about its centre, at `opacity`.
    static void paintCheckMark(QPainter& painter, const QColor& fill, const QColor& tick, double scale, double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyGrant();

    QString title_;
    QLabel* status_ = nullptr;
    QWidget* trailing_ = nullptr;
    QPushButton* button_ = nullptr;
    QWidget* check_ = nullptr;
    MotionValue* grant_ = nullptr;
    std::function<void()> action_;
    bool granted_ = false;
    bool hasState_ = false;
};

// A calendar to tick: its colour bar, title and selection mark; a press flips the selection.
class CalendarSelectionRow final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QRgb kFallbackColour = 0xB8D4E8;

    CalendarSelectionRow(CalendarSelection selection, std::function<void(bool selected)> toggled, QWidget* parent = nullptr);
    const CalendarSelection& selection() const { return selection_; }
    void setSelection(const CalendarSelection& selection);
    // The bar's colour: the calendar's own when it is a valid hex colour, else a pale blue.
    static QColor barColour(const std::optional<QString>& hex);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CalendarSelection selection_;
    std::function<void(bool)> toggled_;
    SelectionIndicator* indicator_ = nullptr;
};

// The small buttons of the time control: a preset time (gold when it is the time shown) or a 38-wide
// tile with a minus or plus.
class TimeChoiceButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { preset, nudge };
    TimeChoiceButton(Kind kind, const QString& text, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    bool selected_ = false;
};

}  // namespace mirn
