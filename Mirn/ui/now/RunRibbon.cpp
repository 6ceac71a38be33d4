/*
 * Draws the remaining blocks as a row of capsules and the name of the hovered one beneath them.
 * The static functions hold the geometry and colours, and sizeHint(), hit testing and painting all
 * build on the same widths, so they agree. Pointer events become enterPiece() and leavePiece(),
 * which go through setHovered(); that starts the easing values, and their changes trigger
 * repaints. raise_ runs parallel to pieces_, which is fixed at construction.
 */
#include "ui/now/RunRibbon.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace mirn {

RunRibbon::RunRibbon(std::vector<Piece> pieces, std::optional<QUuid> hovered, bool animatesName, double pointsPerMinute,
                     QWidget* parent)
    : QWidget(parent), pieces_(std::move(pieces)), hovered_(hovered), animatesName_(animatesName), pointsPerMinute_(pointsPerMinute)
{
    setObjectName(QStringLiteral("runRibbon"));
    // Without tracking, move events would arrive only while a mouse button is held.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (const Piece& piece : pieces_) {
        // A piece hovered from the start begins fully raised, with no easing.
        auto* raise = new MotionValue(hovered_ == piece.id ? 1.0 : 0.0, this);
        connect(raise, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
        raise_.push_back(raise);
    }
    nameOpacity_ = new MotionValue(hovered_ ? 1.0 : 0.0, this);
    connect(nameOpacity_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    setAccessibleName(accessibilityText(pieces_.size()));
}

double RunRibbon::pieceWidth(const Piece& piece, double pointsPerMinute)
{
    // At 2 points a minute, 30 minutes give 60 points, while 4 minutes would give 8 and are
    // widened to 10 to stay visible and easy to hit.
    return std::max(piece.duration / 60.0 * pointsPerMinute, kMinimumLength);
}

double RunRibbon::ribbonWidth(const std::vector<Piece>& pieces, double pointsPerMinute)
{
    // Returns early because size() - 1 is unsigned and would wrap round to a huge number for an
    // empty list.
    if (pieces.empty())
        return 0.0;
    double sum = kSpacing * static_cast<double>(pieces.size() - 1);
    for (const Piece& piece : pieces)
        sum += pieceWidth(piece, pointsPerMinute);
    return sum;
}

double RunRibbon::nameOffset(const std::vector<Piece>& pieces, const QUuid& id, double pointsPerMinute)
{
    const auto found = std::find_if(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.id == id; });
    if (found == pieces.end())
        return 0.0;
    double before = 0.0;
    for (auto it = pieces.begin(); it != found; ++it)
        before += pieceWidth(*it, pointsPerMinute) + kSpacing;
    const double measured = QFontMetricsF(nameFont()).horizontalAdvance(found->title);
    // With pieces 60 and 10 wide, the second starts at 63 and has its centre at 68, so a name 40
    // wide starts at 48. Under a lone piece of 10 the same name starts at -15.
    return before + pieceWidth(*found, pointsPerMinute) / 2.0 - measured / 2.0;
}

std::optional<QColor> RunRibbon::components(const QString& hex)
{
    QString text = hex.trimmed();
    text.remove(QLatin1Char('#'));
    // Exactly six hex digits are expected once the # is gone; short forms such as "#abc" give no
    // colour.
    if (text.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return QColor::fromRgbF(static_cast<float>(((value >> 16) & 0xFF) / 255.0), static_cast<float>(((value >> 8) & 0xFF) / 255.0),
                            static_cast<float>((value & 0xFF) / 255.0));
}

std::optional<QColor> RunRibbon::blendHex(const QString& from, const QString& to, double fraction)
{
    const std::optional<QColor> a = components(from);
    const std::optional<QColor> b = components(to);
    if (!a || !b)
        return std::nullopt;
    const double t = std::clamp(fraction, 0.0, 1.0);
    // Each channel moves in a straight line from x at t = 0 to y at t = 1.
    auto mix = [t](double x, double y) { return static_cast<float>(x + (y - x) * t); };
    return QColor::fromRgbF(mix(a->redF(), b->redF()), mix(a->greenF(), b->greenF()), mix(a->blueF(), b->blueF()));
}

std::optional<QColor> RunRibbon::loadColor(double load, bool dark)
{
    // The tint reaches its far end at a load of 0.7 and stays there: 0.35 gives t = 0.5, and 0.9
    // gives 1 just as 0.7 does.
    const double t = load <= 0.0 ? 0.0 : std::min(load, 0.7) / 0.7;
    return dark ? blendHex(QStringLiteral("#93A88E"), QStringLiteral("#7FA0BC"), t)
                : blendHex(QStringLiteral("#879A80"), QStringLiteral("#5F7E99"), t);
}

const QFont& RunRibbon::nameFont()
{
    // Measuring and painting share this one font; a different one in either place would put names
    // off centre.
    static const QFont font = MirnFont::serif(11);
    return font;
}

QString RunRibbon::accessibilityText(std::size_t pieceCount)
{
    return pieceCount < 2 ? QStringLiteral("The rest of this sitting.") : QStringLiteral("The rest of this sitting, piece by piece.");
}

QSize RunRibbon::sizeHint() const
{
    // Names are not clamped to the ribbon, so the widget leaves room on both sides for the widest overhang.
    const double ribbon = ribbonWidth(pieces_, pointsPerMinute_);
    double overhang = 0.0;
    const QFontMetricsF metrics(nameFont());
    for (const Piece& piece : pieces_) {
        const double offset = nameOffset(pieces_, piece.id, pointsPerMinute_);
        overhang = std::max({overhang, -offset, offset + metrics.horizontalAdvance(piece.title) - ribbon});
    }
    // The larger overhang is added on both sides because left() centres the ribbon. A ribbon of 73
    // with an overhang of 15 asks for 103, and left() then returns 15.
    return QSize(static_cast<int>(std::ceil(ribbon + 2.0 * overhang)),
                 static_cast<int>(kRowHeight + kSpacing + kNameRowHeight));
}

double RunRibbon::left() const
{
    return (width() - ribbonWidth(pieces_, pointsPerMinute_)) / 2.0;
}

QRectF RunRibbon::pieceFrame(std::size_t index) const
{
    double x = left();
    for (std::size_t i = 0; i < index && i < pieces_.size(); ++i)
        x += pieceWidth(pieces_[i], pointsPerMinute_) + kSpacing;
    // The frame has the full row height even when the capsule is drawn at 6, so the pointer target
    // does not change as the capsule grows. An index past the end gives an empty width.
    return QRectF(x, 0, index < pieces_.size() ? pieceWidth(pieces_[index], pointsPerMinute_) : 0.0, kRowHeight);
}

double RunRibbon::pieceHeight(std::size_t index) const
{
    // A raise of 0.5 gives 8, and a full raise gives 10, just the height of the row.
    return 6.0 + 4.0 * (index < raise_.size() ? raise_[index]->value() : 0.0);
}

void RunRibbon::setHovered(std::optional<QUuid> hovered)
{
    // An unchanged hover returns here, so it does not restart the easing or make the name fade in
    // again.
    if (hovered_ == hovered)
        return;
    hovered_ = hovered;
    const Animation ease = MirnMotion::reduceMotion() ? Animation::timed(TimedCurve::Ease::easeOut, 0.0)
                                                      : Animation::timed(TimedCurve::Ease::easeOut, 0.14);
    for (std::size_t i = 0; i < pieces_.size(); ++i)
        raise_[i]->animateTo(hovered_ == pieces_[i].id ? 1.0 : 0.0, ease);
    if (animatesName_) {
        // Starting from zero makes each newly hovered name fade in, even when the pointer comes
        // straight from another piece.
        nameOpacity_->setValue(0.0);
        nameOpacity_->animateTo(hovered_ ? 1.0 : 0.0, ease);
    } else {
        nameOpacity_->setValue(hovered_ ? 1.0 : 0.0);
    }
    // Needed on its own: moving between pieces without a name fade leaves the opacity at 1, yet a
    // different name must be drawn.
    update();
}

void RunRibbon::enterPiece(const QUuid& id)
{
    setHovered(id);
}

void RunRibbon::leavePiece(const QUuid& id)
{
    // A late leave for the old piece must not clear a hover that has already passed to another.
    if (hovered_ == id)
        setHovered(std::nullopt);
}

void RunRibbon::mouseMoveEvent(QMouseEvent* event)
{
    std::optional<QUuid> under;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        if (pieceFrame(i).contains(event->position()))
            under = pieces_[i].id;
    }
    // Acts when the piece under the pointer changes, not on every move. The gap of 3 between
    // frames counts as no piece, and the old piece is left before the new one is entered.
    if (under != pointerPiece_) {
        if (pointerPiece_)
            leavePiece(*pointerPiece_);
        pointerPiece_ = under;
        if (under)
            enterPiece(*under);
    }
    QWidget::mouseMoveEvent(event);
}

void RunRibbon::leaveEvent(QEvent* event)
{
    if (pointerPiece_)
        leavePiece(*pointerPiece_);
    pointerPiece_.reset();
    QWidget::leaveEvent(event);
}

void RunRibbon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool darkLook = isDark(this);
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        const QRectF frame = pieceFrame(i);
        const double h = pieceHeight(i);
        // Centred on the row, so the capsule grows equally up and down: from 2 to 8 at rest, from
        // 0 to 10 when raised.
        const QRectF capsule(frame.x(), frame.center().y() - h / 2.0, frame.width(), h);
        const QColor colour = i == 0 ? MirnPalette::gold.in(this)
                                     : loadColor(pieces_[i].load, darkLook).value_or(MirnPalette::inkMuted.in(this));
        painter.setBrush(colour);
        painter.drawRoundedRect(capsule, h / 2.0, h / 2.0);
    }
    if (!hovered_)
        return;
    const auto found = std::find_if(pieces_.begin(), pieces_.end(), [this](const Piece& p) { return p.id == *hovered_; });
    if (found == pieces_.end())
        return;
    // Set after the capsules are drawn, so the fade touches the name alone.
    painter.setOpacity(nameOpacity_->value());
    painter.setFont(nameFont());
    painter.setPen(MirnPalette::inkMuted.in(this));
    const double x = left() + nameOffset(pieces_, found->id, pointsPerMinute_);
    const QFontMetricsF metrics(nameFont());
    // drawText() takes the baseline, and this one centres the text in the name row: ascent 11 and
    // descent 3 put it (15 + 11 - 3) / 2 = 11.5 below the row's top.
    painter.drawText(QPointF(x, kRowHeight + kSpacing + (kNameRowHeight + metrics.ascent() - metrics.descent()) / 2.0), found->title);
}

}  // namespace mirn
