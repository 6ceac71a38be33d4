/*
 * Supplies the painted and styled pieces the ritual is put together from: rows with a mark and a
 * title, hairlines, labels and text buttons. A row's setters store a value and ask for a repaint
 * when it differs, and paintRow then draws the row from the stored look and motion. The painted
 * pieces resolve their colours on each paint, while labels and flat buttons get theirs written
 * into a style sheet when they are made. Long titles are cut before they are measured or laid out.
 */
#include "ui/evening/RitualWidgets.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QtMath>

#include <algorithm>

namespace mirn {

namespace {

QString colourCss(const QColor& colour)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alphaF());
}

// A row shows one line of its title: far more characters than the widest card takes are never
// measured or laid out (a title may run to many kilobytes).
QString drawnPart(const QString& title)
{
    constexpr qsizetype kDrawnCharacters = 400;
    if (title.size() <= kDrawnCharacters)
        return title;
    qsizetype end = kDrawnCharacters;
    // A character outside the basic plane takes two units; if the cut falls between them, the text
    // ends at 399 units instead of keeping half a character.
    if (title.at(end - 1).isHighSurrogate())
        --end;
    return title.left(end);
}

// Wrapped words drawn by the button itself: a push button asks for its whole text on one line, which
// widens the card's column past the card and cuts every wrapped line in it at the card's edge.
class WrappingTextButton final : public QAbstractButton {
public:
    WrappingTextButton(const QString& text, const QFont& font, const Tone& tone, QWidget* parent)
        : QAbstractButton(parent), tone_(tone)
    {
        setText(drawnPart(text));
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // A layout consults heightForWidth when this is true, which lets the button gain lines as its
    // column narrows.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return textRect(width).height(); }
    QSize sizeHint() const override
    {
        const int oneLine = qCeil(QFontMetricsF(font()).horizontalAdvance(text()));
        return {oneLine, heightForWidth(oneLine)};
    }
    QSize minimumSizeHint() const override
    {
        // The least width is that of one sample word, not of the text, so a long text cannot hold
        // the column wide.
        const int word = qCeil(QFontMetricsF(font()).horizontalAdvance(QStringLiteral("lighter")));
        return {word, heightForWidth(word)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(tone_.resolve(isDark(this)));
        painter.drawText(rect(), kFlags, text());
    }

private:
    // Shared by measuring and drawing, so the lines break at the same places in both and the
    // measured height fits.
    static constexpr int kFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

    QRect textRect(int width) const
    {
        // The width is kept to at least 1 so the rectangle stays valid, and the height is left
        // practically unbounded so that all the wrapped lines are counted.
        return QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(1, width), QWIDGETSIZE_MAX), kFlags, text());
    }

    Tone tone_;
};

}  // namespace

RitualPaintedPanel::RitualPaintedPanel(Painter painter, QWidget* parent) : QWidget(parent), painter_(std::move(painter)) {}

// The scheme is looked up on each paint and handed to the callback, so the callback can resolve
// its tones late. With an empty callback nothing is drawn.
void RitualPaintedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (painter_)
        painter_(painter, QRectF(rect()), isDark(this));
}

RitualRowButton::RitualRowButton(const QString& title, Look look, QWidget* parent) : QAbstractButton(parent), look_(std::move(look))
{
    // The whole title is kept here, so text() returns it in full; it is cut when it is measured
    // and painted.
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Both factors multiply the look's own size and opacity, so 1 and 1 leave the mark as it was.
void RitualRowButton::setMarkPulse(double scale, double opacity)
{
    if (scale == motion_.pulseScale && opacity == motion_.pulseOpacity)
        return;
    motion_.pulseScale = scale;
    motion_.pulseOpacity = opacity;
    update();
}

// From 0 to 1 the fill blends a ring into a disc and overrides which kind of dot the look names; a
// negative fill hands the choice back to the look.
void RitualRowButton::setDotFill(double fill, bool scaled)
{
    if (fill == motion_.dotFill && scaled == motion_.dotScaled)
        return;
    motion_.dotFill = fill;
    motion_.dotScaled = scaled;
    update();
}

// The early return matters during motion: the task list restyles a row whenever one of its values
// changes, even if just its place moved.
void RitualRowButton::setRowOpacity(double opacity)
{
    if (opacity == look_.rowOpacity)
        return;
    look_.rowOpacity = opacity;
    update();
}

void RitualRowButton::setMarkOpacity(double opacity)
{
    if (opacity == look_.markOpacity)
        return;
    look_.markOpacity = opacity;
    update();
}

// An invalid colour returns the mark to the look's own tone.
void RitualRowButton::setMarkColour(const QColor& colour)
{
    if (colour == motion_.colour)
        return;
    motion_.colour = colour;
    update();
}

QSize RitualRowButton::sizeHint() const
{
    const QFontMetricsF metrics(look_.font);
    const int height = std::max(look_.minimumHeight, qCeil(metrics.height() + 2 * look_.verticalPadding));
    // The 16 for the mark's column and the 8 of spare room are the same amounts paintRow takes off
    // the title, so the two must change together.
    return {qCeil(2 * look_.horizontalPadding + 16 + look_.spacing + metrics.horizontalAdvance(drawnPart(text())) + 8), height};
}

void RitualRowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRow(painter, size(), text(), look_, motion_, isDark(this));
}

// Draws from its arguments alone. It replaces the painter's opacity and leaves its pen, brush and
// font changed, so a caller that goes on drawing with the same painter should save and restore it.
void RitualRowButton::paintRow(QPainter& painter, const QSizeF& size, const QString& title, const Look& look,
                               const MarkMotion& motion, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.rowOpacity);
    const double midY = size.height() / 2.0;
    double x = look.horizontalPadding;
    const QColor tone = motion.colour.isValid() ? motion.colour : look.markTone.resolve(dark);
    const QColor mark = withOpacity(tone, look.markOpacity * motion.pulseOpacity);
    switch (look.mark) {
    case Look::Mark::filledDot:
    case Look::Mark::hollowDot: {
        const double dotSize = look.dotSize * look.markScale * motion.pulseScale;
        const auto dotAt = [&](double scale) {
            // Centres the dot in its 16 wide column: a dot of 8 starts 4 in, and swollen to 10 it
            // starts 3 in, so a pulse grows evenly around the same point.
            const double s = dotSize * scale;
            return QRectF(x + (16 - s) / 2, midY - s / 2, s, s);
        };
        const auto filled = [&](double share, double scale) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(mark, share));
            painter.drawEllipse(dotAt(scale));
        };
        const auto hollow = [&](double share, double scale) {
            painter.setPen(QPen(withOpacity(mark, share), 1));
            painter.setBrush(Qt::NoBrush);
            // A pen 1 wide straddles its path, so the ring is drawn half a unit inside to keep its
            // outer edge level with the filled dot's.
            painter.drawEllipse(dotAt(scale).adjusted(0.5, 0.5, -0.5, -0.5));
        };
        if (motion.dotFill < 0) {
            if (look.mark == Look::Mark::filledDot)
                filled(1, 1);
            else
                hollow(1, 1);
            break;
        }
        const double fill = std::clamp(motion.dotFill, 0.0, 1.0);
        // At a fill of 0.25 with scaling, the ring is drawn at opacity 0.75 and scale 0.875 and
        // the disc at opacity 0.25 and scale 0.625. At either end one of the two is left out.
        const auto scaleFor = [&motion](double share) { return motion.dotScaled ? 0.5 + 0.5 * share : 1.0; };
        if (fill < 1)
            hollow(1 - fill, scaleFor(1 - fill));
        if (fill > 0)
            filled(fill, scaleFor(fill));
        break;
    }
    case Look::Mark::symbol: {
        // A symbol is read like a word: it takes the tone's text form. The fallback faces draw some
        // symbols (the moon) in hairline strokes that show only a pale blend of any ink, so the outline
        // is traced a little thicker.
        QPainterPath glyph;
        glyph.addText(0, 0, MirnFont::sans(12), look.symbol);
        const QRectF bounds = glyph.boundingRect();
        // Centred by the bounds of the drawn shape, not by font metrics, so symbols that sit high
        // or low in their face still line up with the dots.
        glyph.translate(x + 8 - bounds.center().x(), midY - bounds.center().y());
        const QColor ink = withOpacity(MirnPalette::textForm(look.markTone).resolve(dark), look.markOpacity * motion.pulseOpacity);
        painter.setPen(QPen(ink, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(ink);
        painter.drawPath(glyph);
        break;
    }
    // The column is still skipped below, so titles without a mark line up with those that have
    // one.
    case Look::Mark::none:
        break;
    }
    x += 16 + look.spacing;
    const double trailing = look.checked ? 20 : 0;
    // In a row 300 wide with a padding of 20 and a spacing of 10, the title starts at 46 and gets
    // 226, or 206 beside a check mark. A row too narrow for this gets a width of 0, not a negative
    // one.
    const QRectF titleRect(x, 0, std::max(0.0, size.width() - x - look.horizontalPadding - 8 - trailing), size.height());
    painter.setFont(look.font);
    painter.setPen(look.titleTone.resolve(dark));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(look.font).elidedText(drawnPart(title), Qt::ElideRight, titleRect.width()));
    if (look.checked) {
        painter.setFont(MirnFont::sans(11, QFont::Bold));
        painter.setPen(MirnPalette::textForm(MirnPalette::gold).resolve(dark));
        painter.drawText(QRectF(size.width() - look.horizontalPadding - trailing, 0, trailing, size.height()), Qt::AlignCenter,
                         QStringLiteral("\u2713"));
    }
}

QWidget* ritualHairline(QWidget* parent, int inset, double opacity)
{
    auto* line = new RitualPaintedPanel(
        [inset, opacity](QPainter& painter, const QRectF& rect, bool dark) {
            painter.fillRect(QRectF(rect.left() + inset, rect.top(), std::max(0.0, rect.width() - 2 * inset), 0.5),
                             withOpacity(MirnPalette::rule.resolve(dark), opacity));
        },
        parent);
    line->setFixedHeight(1);
    return line;
}

QLabel* ritualLabel(const QString& text, const QFont& font, const Tone& tone, QWidget* parent, bool wrap, double opacity)
{
    // A wrapped line that names a task or an event can carry a title of many kilobytes; the card shows
    // its first few lines, and laying out the rest would hold the window on every relayout.
    constexpr qsizetype kWrappedCharacters = 600;
    QString shown = text;
    // Only wrapped text is cut: 700 units become the first 600 and an ellipsis, or 599 if the last
    // would be half a pair.
    if (wrap && shown.size() > kWrappedCharacters) {
        qsizetype end = kWrappedCharacters;
        if (shown.at(end - 1).isHighSurrogate())
            --end;
        shown = shown.left(end) + QChar(0x2026);
    }
    auto* label = new QLabel(shown, parent);
    label->setFont(font);
    label->setWordWrap(wrap);
    // The colour is fixed for the scheme the parent has now, so a label has to be made again to
    // follow a change of scheme.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                             .arg(colourCss(withOpacity(MirnPalette::textForm(tone).resolve(isDark(parent)), opacity))));
    return label;
}

QAbstractButton* ritualTextButton(const QString& text, const QFont& font, const Tone& tone, QWidget* parent,
                                  const QString& objectName, double opacity)
{
    // One unwrapped line, clipped at the card's edge.
    auto* button = new QPushButton(drawnPart(text), parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    // The tone is used as it is given, without the text form that ritualLabel applies, and is
    // likewise fixed when the button is made.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; text-align: left; }")
                              .arg(colourCss(withOpacity(tone.resolve(isDark(parent)), opacity))));
    return button;
}

QAbstractButton* ritualWrappingTextButton(const QString& text, const QFont& font, const Tone& tone, QWidget* parent,
                                          const QString& objectName)
{
    // Unlike ritualTextButton, this keeps the tone itself and resolves it on each paint, so it
    // follows the scheme.
    auto* button = new WrappingTextButton(text, font, tone, parent);
    button->setObjectName(objectName);
    return button;
}

QAbstractButton* ritualLockInButton(QWidget* parent, const QString& objectName)
{
    auto* button = ritualTextButton(QStringLiteral("Lock in"), MirnFont::sans(13, QFont::DemiBold), MirnPalette::goldFillLabel, parent,
                                    objectName);
    // The added rule has to come second: between rules of equal weight the later one wins, so its
    // background and padding replace the flat ones while the text colour and the missing border
    // carry over.
    button->setStyleSheet(button->styleSheet()
                          + QStringLiteral("QPushButton { background: %1; border-radius: 14px; padding: 7px 14px; }")
                                .arg(MirnPalette::gold.resolve(isDark(parent)).name()));
    return button;
}

}  // namespace mirn
