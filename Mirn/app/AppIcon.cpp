#include "app/AppIcon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace mirn {

namespace {

struct IconColors {
    QColor tileTop, tileBottom, rule, blockA, blockB, blockC, sun;
};

IconColors colorsFor(bool dark)
{
    if (dark)
        return {QColor(0x2C, 0x31, 0x3C), QColor(0x16, 0x19, 0x20), QColor(0x4A, 0x50, 0x5C),
                QColor(0x86, 0xAD, 0xDB), QColor(0xE9, 0xB9, 0x64), QColor(0xA1, 0xC6, 0x9B), QColor(0xF2, 0xC6, 0x6E)};
    return {QColor(0xFC, 0xF9, 0xF3), QColor(0xED, 0xE6, 0xDA), QColor(0xD6, 0xCD, 0xBE),
            QColor(0x2F, 0x5D, 0x8A), QColor(0xE0, 0x9E, 0x3E), QColor(0x76, 0x9E, 0x71), QColor(0xE6, 0xA8, 0x3C)};
}

// Paints on demand at whatever size is asked, so no raster set has to be shipped.
class AppIconEngine final : public QIconEngine {
public:
    explicit AppIconEngine(bool dark) : dark_(dark) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        paintAppIcon(*painter, QRectF(rect), dark_);
    }
    // The default leaves the pixmap uninitialised, which shows as garbage in the rounded corners.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paintAppIcon(painter, QRectF(QPointF(0, 0), QSizeF(size)), dark_);
        }
        return QPixmap::fromImage(std::move(image));
    }
    QIconEngine* clone() const override { return new AppIconEngine(dark_); }
    QString iconName() override { return QLatin1String(dark_ ? kAppIconDarkName : kAppIconName); }
    // Window managers pick from the listed sizes; an engine that lists none gets no icon on X11.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int side : {16, 22, 24, 32, 48, 64, 128, 256, 512})
            sizes.append(QSize(side, side));
        return sizes;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }

private:
    bool dark_;
};

}  // namespace

void paintAppIcon(QPainter& painter, const QRectF& rect, bool dark)
{
    const IconColors c = colorsFor(dark);
    const qreal side = qMin(rect.width(), rect.height());
    const QRectF tile(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const qreal unit = side / 64.0;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);

    // The tile: a rounded square with a soft vertical wash.
    const QRectF inset = tile.adjusted(2 * unit, 2 * unit, -2 * unit, -2 * unit);
    QLinearGradient wash(inset.topLeft(), inset.bottomLeft());
    wash.setColorAt(0.0, c.tileTop);
    wash.setColorAt(1.0, c.tileBottom);
    painter.setBrush(wash);
    painter.drawRoundedRect(inset, 14 * unit, 14 * unit);

    // Hour rules of a day column.
    painter.setBrush(c.rule);
    for (int i = 0; i < 4; ++i)
        painter.drawRect(QRectF(inset.left() + 10 * unit, inset.top() + (16 + 10 * i) * unit, 30 * unit, 1.2 * unit));

    // Three planned blocks of different lengths.
    const auto block = [&](qreal top, qreal width, const QColor& color) {
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(inset.left() + 10 * unit, inset.top() + top * unit, width * unit, 7 * unit),
                                3 * unit, 3 * unit);
    };
    block(19, 34, c.blockA);
    block(29, 24, c.blockB);
    block(39, 40, c.blockC);

    // The sun rising over the day.
    painter.setBrush(c.sun);
    painter.drawEllipse(QPointF(inset.right() - 13 * unit, inset.top() + 13 * unit), 6 * unit, 6 * unit);
    painter.restore();
}

std::optional<QIcon> bundleImage(const QString& name)
{
    if (name == QLatin1String(kAppIconName))
        return QIcon(new AppIconEngine(false));
    if (name == QLatin1String(kAppIconDarkName))
        return QIcon(new AppIconEngine(true));
    return std::nullopt;
}

void installBundleIcon()
{
    if (const auto icon = bundleImage(QLatin1String(kAppIconName)))
        QGuiApplication::setWindowIcon(*icon);
}

}  // namespace mirn
