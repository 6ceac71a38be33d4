// Display titles laid glyph by glyph from kept pictures look as the painter draws the text itself:
// the same lines, breaks and places, at the sizes, alignments and scales the Now screen uses.
#include "ui/kit/Tokens.h"
#include "ui/now/NowGlyphText.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace mirn {
namespace {

struct GlyphCase {
    const char* name;
    int flags;
    qreal scale;
    QPoint shift;
};

QImage glyphCanvas(QSize size, qreal scale)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    return image;
}

// Pixels whose colour differs by more than a faint edge step, and the largest difference.
std::pair<int, int> glyphDifference(const QImage& a, const QImage& b)
{
    int off = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(left[x]) - qRed(right[x])), std::abs(qGreen(left[x]) - qGreen(right[x])),
                                    std::abs(qBlue(left[x]) - qBlue(right[x]))});
            largest = std::max(largest, d);
            off += d > 40 ? 1 : 0;
        }
    }
    return {off, largest};
}

TEST(NowGlyphText, TextLaidFromGlyphPicturesLooksAsThePainterDrawsIt)
{
    const QString title = QStringLiteral("Write the quarterly report before Friday's review, with the figures \u2026");
    const QFont display = MirnFont::serif(72, QFont::Light, true);
    const QColor ink(40, 36, 30);
    const QRectF box(12, 8, 820, 330);
    const GlyphCase cases[] = {
        {"centred, wrapped", Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, 1.0, {}},
        {"left, one line clipped", Qt::AlignLeft | Qt::AlignVCenter, 1.0, {}},
        {"right, wrapped", Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, 1.0, {}},
        {"centred at twice the scale", Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, 2.0, {}},
        {"moved by whole pixels", Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, 1.0, {3, 5}},
    };
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(c.name);
        QImage drawn = glyphCanvas(QSize(850, 350), c.scale);
        QImage laid = glyphCanvas(QSize(850, 350), c.scale);
        {
            QPainter painter(&drawn);
            painter.translate(c.shift);
            painter.setFont(display);
            painter.setPen(ink);
            painter.drawText(box, c.flags, title);
        }
        {
            QPainter painter(&laid);
            painter.translate(c.shift);
            NowGlyphText::draw(painter, box, c.flags, title, display, ink);
        }
        const auto [off, largest] = glyphDifference(drawn, laid);
        // Places are kept to an eighth of a pixel, so an edge pixel may change by a shade; a glyph out of
        // place or a line broken elsewhere changes thousands.
        EXPECT_LE(off, drawn.width() * drawn.height() / 2000) << "largest difference " << largest;
        EXPECT_LT(largest, 128);
    }
}

}  // namespace
}  // namespace mirn
