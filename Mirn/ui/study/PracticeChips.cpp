/*
 * Chips painted by hand and the actions behind them. CalmChip supplies the look: hovering drives
 * an animated warmth that tints the border, and setPresence() fades and scales the chip.
 * PracticeChip opens a session panel anchored to itself and keeps its state in step with the
 * presenter through the panel's id, while BacklogChip just calls its handler. Preview chips ignore
 * clicks.
 */
#include "ui/study/PracticeChips.h"

#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/SurfaceStyles.h"
#include "ui/kit/Tokens.h"
#include "ui/study/ClearEveningPracticeSheet.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointer>

namespace mirn {

namespace {

// Mixes each channel in a straight line, alpha included: amount 0 gives `from`, 1 gives `to`.
QColor mixedColour(const QColor& from, const QColor& to, double amount)
{
    const auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(static_cast<float>(mix(from.redF(), to.redF())), static_cast<float>(mix(from.greenF(), to.greenF())),
                            static_cast<float>(mix(from.blueF(), to.blueF())), static_cast<float>(mix(from.alphaF(), to.alphaF())));
}

}  // namespace

CalmChip::CalmChip(const QString& title, QWidget* parent) : QAbstractButton(parent), warmth_(new MotionValue(0, this))
{
    setText(chipLabel(title));
    setAccessibleName(text());
    setFont(MirnFont::sans(15));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(warmth_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize CalmChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The 32 is the 16 left free on each side in paintEvent(), so at this width the title fits
    // without being elided.
    return {metrics.horizontalAdvance(text()) + 32, metrics.height() + 18};
}

void CalmChip::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    warmth_->animateTo(1, MirnMotion::quick());
    QAbstractButton::enterEvent(event);
}

void CalmChip::leaveEvent(QEvent* event)
{
    hovered_ = false;
    warmth_->animateTo(0, MirnMotion::quick());
    QAbstractButton::leaveEvent(event);
}

void CalmChip::setPresence(double presence, double fromScale)
{
    presence_ = presence;
    fromScale_ = fromScale;
    update();
}

void CalmChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (presence_ < 1) {
        // The scale runs from fromScale_ up to 1: a presence of 0.5 from 0.9 gives 0.95. The
        // translations around it keep the chip's centre in place.
        const double scale = fromScale_ + (1 - fromScale_) * presence_;
        painter.setOpacity(std::clamp(presence_, 0.0, 1.0));
        painter.translate(rect().center());
        painter.scale(scale, scale);
        painter.translate(-rect().center());
    }
    const QColor border = mixedColour(MirnPalette::rule.in(this), MirnPalette::gold.in(this), warmth_->value());
    paintChipStyle(painter, QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), MirnPalette::card.in(this), border, 0.5);
    painter.setFont(font());
    painter.setPen(MirnPalette::inkSecondary.in(this));
    const QFontMetrics metrics(font());
    painter.drawText(QRectF(rect()).adjusted(16, 0, -16, 0), Qt::AlignCenter,
                     metrics.elidedText(text(), Qt::ElideRight, width() - 32));
}

// The base class reads habit.name before the member takes the habit by move; bases are initialised
// first, so the name is still there.
PracticeChip::PracticeChip(MirnArch& arch, PanelPresenter& panels, platform::Clock& clock, Habit habit, bool isPreview, QWidget* parent)
    : CalmChip(habit.name, parent), arch_(arch), panels_(panels), clock_(clock), habit_(std::move(habit)), isPreview_(isPreview)
{
    setObjectName(anchorName());
    reportPanelAnchor(this, MirnPanelAnchor{anchorName()});
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!isPreview_)
            setShowSession(true);
    });
}

// Serves both as the reported anchor and as the panel's placement, which have to match for the
// panel to find its chip.
QString PracticeChip::anchorName() const
{
    return QStringLiteral("practiceChip#") + habit_.id.toString(QUuid::WithoutBraces).toUpper();
}

// Opens or dismisses the session panel; asking for the current state does nothing, so a second
// click can't open a second panel.
void PracticeChip::setShowSession(bool show)
{
    if (show == showSession_)
        return;
    showSession_ = show;
    if (!show) {
        if (sessionPanelID_)
            panels_.dismiss(*sessionPanelID_);
        return;
    }
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = ClearEveningPracticeSheet::kPanelWidth;
    panel.placement = MirnPanelPlacement::anchored(anchorName());
    MirnArch* arch = &arch_;
    platform::Clock* clock = &clock_;
    const Habit practice = habit_;
    // Captures no chip, only pointers and a copy of the practice, so the content can be built even
    // if the chip has gone.
    panel.content = [arch, clock, practice](std::function<void()>) -> QWidget* {
        return new ClearEveningPracticeSheet(*arch, *clock, practice);
    };
    // The panel may outlive the chip, so its dismissal must check that the chip still exists.
    QPointer<PracticeChip> self(this);
    panel.onDismiss = [self] {
        if (!self)
            return;
        // The id goes first, so turning the state off finds nothing left to dismiss.
        self->sessionPanelID_.reset();
        self->showSession_ = false;
    };
    // Kept before the panel is moved away below, and already in place should onDismiss run during
    // present().
    sessionPanelID_ = panel.id;
    panels_.present(std::move(panel));
}

BacklogChip::BacklogChip(const QString& title, bool isPreview, std::function<void()> onStart, QWidget* parent) : CalmChip(title, parent)
{
    // An empty handler is allowed and makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [isPreview, onStart = std::move(onStart)] {
        if (!isPreview && onStart)
            onStart();
    });
}

}  // namespace mirn
