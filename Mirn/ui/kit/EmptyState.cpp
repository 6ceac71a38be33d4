/*
 * Provides the pieces for empty places and section headings: a card with symbol, title, message
 * and optional button, plus capital eyebrows, a hairline rule and a one-colour icon. The card
 * widget reserves a border for its shadow, lays its children out inside that border and paints the
 * card behind them. Palette colours are looked up while painting, so these drawings use the tones
 * in force at each repaint.
 */
#include "ui/kit/EmptyState.h"

#include "ui/kit/InkLabel.h"
#include "ui/kit/SurfaceStyles.h"
#include "ui/kit/Tokens.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirn {

namespace {

// Room around the card for its shadow (radius 8, 2 down).
constexpr int kShadowRoom = 10;
// Counted from the card's edge, not the widget's: contents start 10 + 24 = 34 in from the widget.
constexpr int kPadding = 24;

}  // namespace

QPixmap tintedPixmap(const QIcon& icon, int size, const QColor& colour, qreal devicePixelRatio)
{
    QPixmap pixmap = icon.pixmap(QSize(size, size), devicePixelRatio);
    // A painter cannot be opened on a null pixmap, so an icon that renders nothing is returned as
    // it is.
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // `SourceIn` weighs the fill by the alpha already in the pixmap: transparent areas stay empty
    // and soft edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

TintedIcon::TintedIcon(const QIcon& icon, int size, QWidget* parent) : QWidget(parent), icon_(icon), size_(size)
{
    setFixedSize(size, size);
}

void TintedIcon::setTone(QColor colour)
{
    // An invalid colour is accepted and brings back the default gold, which `paintEvent` picks
    // when no valid tone is set.
    if (colour == colour_)
        return;
    colour_ = colour;
    update();
}

void TintedIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, tintedPixmap(icon_, size_, colour_.isValid() ? colour_ : MirnPalette::gold.in(this),
                                           devicePixelRatioF()));
}

MirnEmptyState::MirnEmptyState(const QIcon& icon, const QString& title, const QString& message,
                               std::optional<QString> actionTitle, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kShadowRoom + kPadding, kShadowRoom + kPadding, kShadowRoom + kPadding,
                               kShadowRoom + kPadding);
    column->setSpacing(12);
    column->addWidget(new TintedIcon(icon, 22, this), 0, Qt::AlignHCenter);
    title_ = new InkLabel(title, MirnPalette::ink, MirnFont::emptyTitle(), this);
    title_->setObjectName(QStringLiteral("emptyStateTitle"));
    title_->setAlignment(Qt::AlignHCenter);
    column->addWidget(title_);
    message_ = new InkLabel(message, MirnPalette::inkSecondary, MirnFont::emptyMessage(), this);
    message_->setObjectName(QStringLiteral("emptyStateMessage"));
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(message_);
    // Without both parts `button_` stays null, so callers of `actionButton` have to check it.
    if (actionTitle && action) {
        button_ = new QPushButton(*actionTitle, this);
        button_->setObjectName(QStringLiteral("emptyStateAction"));
        button_->setFont(MirnFont::sans(12));
        // The action is moved into the connection, which keeps it for as long as the button and
        // this widget live.
        connect(button_, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        column->addWidget(button_, 0, Qt::AlignHCenter);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QRectF MirnEmptyState::cardRect() const
{
    // Uses the same `kShadowRoom` as the layout margins, which keeps the contents inside the
    // painted card. A 200 by 150 widget has a 180 by 130 card at (10, 10).
    return QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
}

void MirnEmptyState::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCardStyle(painter, cardRect(), MirnPalette::card.in(this), MirnPalette::wash.in(this));
}

InkLabel* makeEyebrow(const QString& text, QWidget* parent)
{
    QFont font = MirnFont::serif(11);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    // Hinted at this size the serif's capitals snap to two heights ("laTer Today"); unhinted they
    // share one cap height. The capitals are in the text itself, not a font effect.
    font.setHintingPreference(QFont::PreferNoHinting);
    return new InkLabel(text.toUpper(), MirnPalette::inkMuted, font, parent);
}

void setEyebrowText(InkLabel* eyebrow, const QString& text)
{
    // The capitals belong to the string, so new words should come through here and not go straight
    // to the label's `setText`.
    eyebrow->setText(text.toUpper());
}

MirnSheetRule::MirnSheetRule(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MirnSheetRule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point tall and centred in the 1-point widget (0.25 to 0.75); antialiasing is what
    // lets such a thin line show as a lighter one.
    painter.fillRect(QRectF(0, 0.25, width(), 0.5), MirnPalette::hairline.in(this));
}

}  // namespace mirn
