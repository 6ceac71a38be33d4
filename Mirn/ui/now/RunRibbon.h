#pragma once

#include <QColor>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <optional>
#include <vector>

namespace mirn {

class MotionValue;

// What is left of a run: one capsule per remaining block, as long as the block lasts, the first in
// gold and the later ones tinted from sage (light work) to slate (demanding work). Pointing at a
// capsule raises it and names its task under the ribbon.
class RunRibbon final : public QWidget {
    Q_OBJECT
public:
    struct Piece {
        QUuid id;
        double duration = 0.0;  // seconds
        double load = 0.5;
        QString title;
        bool operator==(const Piece&) const = default;
    };

    static constexpr double kSpacing = 3.0;
    static constexpr double kMinimumLength = 10.0;
    static constexpr double kRowHeight = 10.0;
    static constexpr double kNameRowHeight = 15.0;

    RunRibbon(std::vector<Piece> pieces, std::optional<QUuid> hovered, bool animatesName, double pointsPerMinute,
              QWidget* parent = nullptr);

    static double pieceWidth(const Piece& piece, double pointsPerMinute);
    static double ribbonWidth(const std::vector<Piece>& pieces, double pointsPerMinute);
    // Where the piece's name starts so that it sits centred under the piece; unclamped.
    static double nameOffset(const std::vector<Piece>& pieces, const QUuid& id, double pointsPerMinute);
    static std::optional<QColor> loadColor(double load, bool dark);
    static std::optional<QColor> blendHex(const QString& from, const QString& to, double fraction);
    static std::optional<QColor> components(const QString& hex);
    static const QFont& nameFont();
    static QString accessibilityText(std::size_t pieceCount);

    const std::vector<Piece>& pieces() const { return pieces_; }
    std::optional<QUuid> hovered() const { return hovered_; }
    // Pointer handling: entering a piece hovers it; leaving clears only the piece that left.
    void enterPiece(const QUuid& id);
    void leavePiece(const QUuid& id);
    // The piece frame (full 10 pt row height) of piece `index`, in the ribbon's coordinates.
    QRectF pieceFrame(std::size_t index) const;
    // The height piece `index` is drawn at now (6 pt, 10 pt while hovered, easing between).
    double pieceHeight(std::size_t index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(std::optional<QUuid> hovered);
    double left() const;

    std::vector<Piece> pieces_;
    std::optional<QUuid> hovered_;
    bool animatesName_;
    double pointsPerMinute_;
    std::optional<QUuid> pointerPiece_;
    std::vector<MotionValue*> raise_;
    MotionValue* nameOpacity_ = nullptr;
};

}  // namespace mirn
