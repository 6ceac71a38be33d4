#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace mirn {

// A piece of the grid that is paper and what lies on it (the hour labels, a day header), kept as an
// opaque image between frames so that a steady or whole-pixel scroll copies it instead of laying out
// its text again. The image is painted by the same code at the same place within device pixels, so the
// copy lands pixel for pixel. It is made only for a picture asked for a second time, as frames of a
// scroll ask; a painter that is not a plain translation and scale is drawn to directly.
class WeekKeptPicture {
public:
    // Paints `area` (the painter's coordinates) over `paper` through `draw`, which must draw inside
    // `area` only; `content` names everything `draw` depends on besides the place. Only the part inside
    // `visible` is copied.
    void paint(QPainter& painter, const QRectF& area, const QRectF& visible, const QColor& paper, const QString& content,
               const std::function<void(QPainter&)>& draw);
    bool hasImage() const { return !image_.isNull(); }
    void drop();

private:
    struct Key {
        QString content;
        QRgb paper = 0;
        double dpr = 1;
        QSizeF size;
        QPointF fraction;  // the area's offset from whole device pixels
        bool operator==(const Key&) const = default;
    };
    QImage image_;
    std::optional<Key> imageKey_;
    std::optional<Key> lastAsked_;
};

}  // namespace mirn
