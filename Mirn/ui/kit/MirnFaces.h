#pragma once

#include <QString>
#include <QStringList>

class QFont;
class QFontMetricsF;
class QPainter;
class QRectF;

namespace mirn {

// The typefaces the program draws with, installed by the setup script from Debian packages
// (fonts-inter, fonts-ebgaramond, fonts-gfs-didot) and registered from their files at start-up, so
// that every machine and every screenshot shows the same letters.
struct MirnFaces {
    static QString sansFamily() { return QStringLiteral("Inter"); }
    static QString serifFamily() { return QStringLiteral("EB Garamond"); }
    static QString didoneFamily() { return QStringLiteral("GFS Didot"); }

    // Registers every face file that is installed; returns the files that were not found (logged).
    // Safe to call more than once.
    static QStringList registerInstalledFaces();
    // The face files looked for, relative to a data directory ("fonts/opentype/inter/Inter-Regular.otf").
    static QStringList faceFiles();
};

// Figures of equal width: Qt 6.4 cannot switch on the faces' tabular figures, so each digit is set
// centred in a cell as wide as the font's widest digit, which keeps columns of numbers from jittering.
qreal tabularTextWidth(const QFontMetricsF& metrics, const QString& text);
// Draws one line of text with tabular digits, aligned in `rect` by `alignment` (horizontal and
// vertical flags of Qt::Alignment); returns the box the text took.
QRectF drawTabularText(QPainter& painter, const QRectF& rect, int alignment, const QString& text);

}  // namespace mirn
