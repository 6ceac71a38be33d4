#pragma once

#include "model/MirnListSwatch.h"
#include "ui/kit/Tokens.h"

#include <QWidget>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

class MotionValue;
class RaisedCircleState;

// A chip of the list colour card: the list's own reminders colour, or one swatch.
struct ListColourChip {
    enum class Kind { remindersColor, swatch };
    Kind kind = Kind::remindersColor;
    MirnListSwatch swatch = MirnListSwatch::rose;  // only for `swatch`

    static ListColourChip reminders() { return {}; }
    static ListColourChip of(MirnListSwatch swatch) { return {Kind::swatch, swatch}; }
    bool operator==(const ListColourChip& other) const
    {
        return kind == other.kind && (kind == Kind::remindersColor || swatch == other.swatch);
    }
    bool operator<(const ListColourChip& other) const
    {
        if (kind != other.kind)
            return kind < other.kind;
        return kind == Kind::swatch && swatch < other.swatch;
    }
};

// The chips' arithmetic, apart from the widget.
struct ListColourCardModel {
    enum class Direction { up, down, left, right, other };

    // The reminders chip, then a chip for each swatch not near the reminders colour.
    static std::vector<ListColourChip> chips(const QColor& remindersColor, bool dark);
    // (n + 1) · 22 + 26 for n available swatches.
    static int cardWidth(std::size_t chipCount) { return static_cast<int>(chipCount) * 22 + 19 + 7; }
    static constexpr int cardHeight = 44;
    // Arrow keys walk the chips and stop at either end; no focus (or a chip not shown) goes to the
    // first.
    static std::optional<ListColourChip> moveFocus(const std::vector<ListColourChip>& chips,
                                                   const std::optional<ListColourChip>& focused, Direction direction);
    // The chip focused when the card is first shown: the active swatch's, else the reminders chip.
    static ListColourChip initialFocus(const std::optional<MirnListSwatch>& activeSwatch);
    static bool isActive(const ListColourChip& chip, const std::optional<MirnListSwatch>& activeSwatch);
};

// A small floating card in which the person picks a reminder list's colour with the mouse or the
// arrow keys. It only reports the choice (and asks to be closed on Escape); its owner places it.
class ListColourCard final : public QWidget {
    Q_OBJECT
public:
    ListColourCard(const QString& listTitle, Tone remindersColor, std::optional<MirnListSwatch> activeSwatch,
                   std::set<MirnListSwatch> takenSwatches, QWidget* parent = nullptr);

    std::vector<ListColourChip> chips() const;
    std::optional<ListColourChip> focusedChip() const { return focused_; }
    std::optional<ListColourChip> hoveredChip() const { return hovered_; }
    // The card inside the widget (the rest is room for its shadow), and a chip's 22-point frame.
    QRectF cardRect() const;
    QRectF chipFrame(std::size_t index) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(mirn::MirnListSwatch swatch);
    void clearedToReminders();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<std::size_t> chipAt(const QPointF& point) const;
    void choose(const ListColourChip& chip);
    void setHovered(std::optional<ListColourChip> chip);
    void refreshChips();
    RaisedCircleState& circle(const ListColourChip& chip);

    QString listTitle_;
    Tone remindersColor_;
    std::optional<MirnListSwatch> activeSwatch_;
    std::set<MirnListSwatch> taken_;
    std::vector<ListColourChip> chips_;
    std::optional<ListColourChip> focused_;
    std::optional<ListColourChip> hovered_;
    bool focusSet_ = false;
    std::map<ListColourChip, RaisedCircleState*> circles_;
};

// A small capsule that marks one reminder by its title and a ring in its list's colour; the ring is
// the button.
class ReminderMarkerChip final : public QWidget {
    Q_OBJECT
public:
    enum class Density { regular, compact };
    struct Metrics {
        int spacing;
        int horizontalPadding;
        int verticalPadding;
        int ring;
        int titleSize;
        static Metrics of(Density density);
    };

    ReminderMarkerChip(const QString& title, Tone listColor, Density density, QWidget* parent = nullptr);

    void setListColor(Tone listColor);
    QRectF ringRect() const;
    QRectF titleRect() const;
    QString shownTitle() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void ringClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont titleFont() const;

    QString title_;
    Tone listColor_;
    Tone previousColor_;
    Density density_;
    MotionValue* colourProgress_;
};

}  // namespace mirn
