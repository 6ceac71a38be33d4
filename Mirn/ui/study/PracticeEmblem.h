#pragma once

#include "model/PracticeDomain.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

namespace mirn {

// The line drawing of a practice's area, laid on a 100 × 100 grid over `rect` (u and v scale
// independently): an eye, books on a shelf, a drawing compass, a quill, two mountains, a desk globe.
// Meant to be stroked, never filled.
struct PracticeEmblemMark {
    PracticeDomain domain = PracticeDomain::attention;

    QPainterPath path(const QRectF& rect) const;
};

// The round badge of a practice: a pale disc with a thin ring and the area's glyph, or the practice's
// initial when no area is given. Every length is a fraction of `size`; only the ring has a 1-point floor.
class PracticeEmblem final : public QWidget {
    Q_OBJECT
public:
    PracticeEmblem(std::optional<PracticeDomain> domain, QString initial, qreal size, QWidget* parent = nullptr);

    void setContent(std::optional<PracticeDomain> domain, const QString& initial);
    std::optional<PracticeDomain> domain() const { return domain_; }
    const QString& initial() const { return initial_; }

    static qreal ringWidth(qreal size) { return std::max(0.018 * size, 1.0); }
    static qreal glyphLineWidth(qreal size) { return 0.0325 * 0.64 * size; }

    // Draws the emblem centred in `frame` (a square of side `size`).
    static void paint(QPainter& painter, const QRectF& frame, std::optional<PracticeDomain> domain, const QString& initial,
                      const QWidget* surface);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<PracticeDomain> domain_;
    QString initial_;
    qreal size_;
};

}  // namespace mirn
