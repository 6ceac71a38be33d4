/*
 * Registers the program's font files and sets text whose digits share one width.
 * registerInstalledFaces walks the list from faceFiles, looks each file up in the data directories
 * and collects those it cannot use. tabularTextWidth and drawTabularText split a text alike, into
 * digits and the runs between them. Drawing measures first to place the line, so the two must
 * advance by the same amounts or centred and right-aligned text would shift.
 */
#include "ui/kit/MirnFaces.h"

#include "platform/Logger.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QStandardPaths>

#include <algorithm>
#include <set>

namespace mirn {

namespace {

const platform::Logger& facesLog()
{
    static const platform::Logger instance(QStringLiteral("Faces"));
    return instance;
}

// A digit's advance as a one-letter text: unlike a lone character's, it carries the font's letter
// spacing, so tracked figures close up like the letters around them.
qreal digitAdvance(const QFontMetricsF& metrics, QChar digit)
{
    return metrics.horizontalAdvance(QString(digit));
}

qreal widestDigit(const QFontMetricsF& metrics)
{
    qreal widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, digitAdvance(metrics, QChar(digit)));
    return widest;
}

}  // namespace

QStringList MirnFaces::faceFiles()
{
    QStringList files;
    for (const char* weight : {"Regular", "Italic", "Light", "Medium", "SemiBold", "Bold", "BoldItalic"})
        files << QStringLiteral("fonts/opentype/inter/Inter-%1.otf").arg(QLatin1String(weight));
    for (const char* style : {"EBGaramond12-Regular", "EBGaramond12-Italic", "EBGaramond12-Bold"})
        files << QStringLiteral("fonts/opentype/ebgaramond/%1.otf").arg(QLatin1String(style));
    for (const char* style : {"GFSDidot", "GFSDidotItalic", "GFSDidotBold"})
        files << QStringLiteral("fonts/opentype/didot/%1.otf").arg(QLatin1String(style));
    return files;
}

QStringList MirnFaces::registerInstalledFaces()
{
    // Registering a file twice would list its family twice; the first registration serves all.
    static std::set<QString> registered;
    QStringList missing;
    for (const QString& relative : faceFiles()) {
        // Searches the user's and the system's shared data directories and gives the first match,
        // or an empty string when there is none.
        const QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
        if (path.isEmpty()) {
            missing << relative;
            continue;
        }
        if (registered.count(path))
            continue;
        // A negative id means the file could not be loaded. It is reported like an absent one and
        // not remembered, so a later call tries it again.
        if (QFontDatabase::addApplicationFont(path) < 0) {
            missing << relative;
            continue;
        }
        registered.insert(path);
    }
    if (!missing.isEmpty())
        facesLog().error("faces not installed (run scripts/setup.sh): %{public}s", missing.join(QStringLiteral(", ")));
    return missing;
}

qreal tabularTextWidth(const QFontMetricsF& metrics, const QString& text)
{
    const qreal cell = widestDigit(metrics);
    qreal width = 0;
    QString run;
    for (const QChar c : text) {
        if (!c.isDigit()) {
            run += c;
            continue;
        }
        // With a cell of 10 and a colon 4 wide, "12:30" comes to 10 + 10 + (4 + 10) + 10 = 44; an
        // empty run adds nothing.
        width += metrics.horizontalAdvance(run) + cell;
        run.clear();
    }
    return width + metrics.horizontalAdvance(run);
}

QRectF drawTabularText(QPainter& painter, const QRectF& rect, int alignment, const QString& text)
{
    // Measured with the font already set on the painter, so the caller must set it before the
    // call.
    const QFontMetricsF metrics(painter.font());
    const qreal cell = widestDigit(metrics);
    const qreal width = tabularTextWidth(metrics, text);
    // Left and top hold when no other flag is given. A text 40 wide, aligned right in a box from 0
    // to 100, starts at 60.
    qreal x = rect.left();
    if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - width / 2;
    else if (alignment & Qt::AlignRight)
        x = rect.right() - width;
    qreal top = rect.top();
    if (alignment & Qt::AlignVCenter)
        top = rect.center().y() - metrics.height() / 2;
    else if (alignment & Qt::AlignBottom)
        top = rect.bottom() - metrics.height();
    // Drawing text at a point places its baseline there, not its top, so the ascent is added.
    const qreal baseline = top + metrics.ascent();
    // Runs of non-digits are drawn whole so that their kerning and ligatures survive.
    QString run;
    qreal runStart = x;
    auto flush = [&] {
        if (run.isEmpty())
            return;
        painter.drawText(QPointF(runStart, baseline), run);
        runStart += metrics.horizontalAdvance(run);
        run.clear();
    };
    for (const QChar c : text) {
        if (c.isDigit()) {
            flush();
            const qreal advance = digitAdvance(metrics, c);
            // A digit 6 wide in a cell of 10 is moved in by 2, and the position then advances by
            // the whole cell.
            painter.drawText(QPointF(runStart + (cell - advance) / 2, baseline), QString(c));
            runStart += cell;
        } else {
            run += c;
        }
    }
    // Draws what follows the last digit, or the whole text when it has none.
    flush();
    // Nothing is clipped or shortened, so this box can reach beyond the given rectangle when the
    // text is too wide.
    return {x, top, width, metrics.height()};
}

}  // namespace mirn
