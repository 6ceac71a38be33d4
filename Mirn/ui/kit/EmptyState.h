#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace mirn {

class InkLabel;

// A card for a place with nothing to show yet: a gold symbol, a title, a message that wraps (never
// cut off) and, only when both a title and an action are given, a small button.
class MirnEmptyState final : public QWidget {
    Q_OBJECT
public:
    MirnEmptyState(const QIcon& icon, const QString& title, const QString& message,
                   std::optional<QString> actionTitle = std::nullopt, std::function<void()> action = {},
                   QWidget* parent = nullptr);

    InkLabel* titleLabel() const { return title_; }
    InkLabel* messageLabel() const { return message_; }
    QPushButton* actionButton() const { return button_; }
    // The card's frame inside the widget (the rest is room for its shadow).
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InkLabel* title_ = nullptr;
    InkLabel* message_ = nullptr;
    QPushButton* button_ = nullptr;
};

// The small capitals over a section: 11 px serif, tracked 1.6, in the muted ink.
InkLabel* makeEyebrow(const QString& text, QWidget* parent = nullptr);
// Changes an eyebrow's words, keeping them in capitals.
void setEyebrowText(InkLabel* eyebrow, const QString& text);

// A hairline across its whole width, 0.5 high, for separating parts of a sheet.
class MirnSheetRule final : public QWidget {
public:
    explicit MirnSheetRule(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A symbol drawn in one ink at a fixed size.
class TintedIcon final : public QWidget {
public:
    TintedIcon(const QIcon& icon, int size, QWidget* parent = nullptr);
    void setTone(QColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
    int size_;
    QColor colour_;
};

// The icon rendered at `size` and painted over in `colour` (its shape kept, its own colours dropped).
QPixmap tintedPixmap(const QIcon& icon, int size, const QColor& colour, qreal devicePixelRatio);

}  // namespace mirn
