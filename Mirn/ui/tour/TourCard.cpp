/*
 * Builds the card's widgets once and afterwards only refills, shows or hides them. The constructor
 * makes labels and buttons that carry the address of a tone but no colour yet; update puts in the
 * words, picks the visible parts, turns the tones into colours and fits the height. A click goes
 * out through the Actions callbacks and leaves the shown stop as it is until the owner calls
 * update again. The example line paints itself and runs its own timer, so its pulse needs no help
 * from the card.
 */
#include "ui/tour/TourCard.h"

#include "platform/Date.h"
#include "ui/kit/Motion.h"
#include "ui/kit/SurfaceStyles.h"
#include "ui/kit/Tokens.h"

#include <QDateTime>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>

#include <cmath>
#include <numbers>

namespace mirn {

namespace {

// Dynamic property that holds the address of a widget's Tone. cardText and makeButton write it and
// applyTones reads it back, so a colour can be worked out again without a list of widgets.
constexpr const char* kToneProperty = "tourTone";

// Only the address of the tone is stored, so the Tone passed in must outlive the label; a
// temporary would leave a dangling pointer. The label gets its colour when applyTones next runs.
QLabel* cardText(const QString& name, const QFont& font, const Tone& tone, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setWordWrap(true);
    label->setProperty(kToneProperty, QVariant::fromValue(static_cast<const void*>(&tone)));
    return label;
}

}  // namespace

// ---- The example line

TourExampleLine::TourExampleLine(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tourExampleLine"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Type this into the add line"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Integer division gives 33 ms, about 30 frames a second.
    timer_.setInterval(1000 / 30);
    // QWidget::update has several overloads, so the one without arguments has to be picked by
    // hand.
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void TourExampleLine::setText(const QString& text)
{
    text_ = text;
    // The wrapped height depends on the text, so the layout must ask for it again.
    updateGeometry();
    QWidget::update();
}

void TourExampleLine::setPulses(bool pulses)
{
    pulses_ = pulses;
    updateTimer();
}

// Works out from all three conditions whether the timer should run, so every change to one of them
// has to end here. Reduced motion is read only at these moments. The closing repaint matters when
// the timer stops: no further tick would come to replace the last dimmed frame.
void TourExampleLine::updateTimer()
{
    // The timeline runs only while the line pulses.
    if (pulses_ && !hovering_ && !MirnMotion::reduceMotion())
        timer_.start();
    else
        timer_.stop();
    QWidget::update();
}

// Maps a sine of period 2 s from -1..1 to 0..1: 0 s gives 0.5, 0.5 s gives 1, and 1.5 s gives 0.
double TourExampleLine::level(double secondsSinceReference)
{
    return (std::sin(std::numbers::pi * secondsSinceReference) + 1.0) / 2.0;
}

QSize TourExampleLine::sizeHint() const
{
    // The 40 is the card's left and right margin of 20 each, which leaves 320 px for the text.
    return {TourCard::kWidth - 40, heightForWidth(TourCard::kWidth - 40)};
}

int TourExampleLine::heightForWidth(int width) const
{
    // Font and wrap flag must match those in paintEvent, or the measured height won't fit the
    // drawn lines. The 4 extra pixels are the 2 px that paintEvent leaves free above and below,
    // and the 10000 px box is there so that height doesn't limit the measuring.
    const QFontMetrics metrics(MirnFont::serif(14, QFont::Normal, true));
    return metrics.boundingRect(QRect(0, 0, std::max(width, 1), 10000), Qt::TextWordWrap, text_).height() + 4;
}

void TourExampleLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Stays at 1 while the timer is stopped, which gives the still line its full glow and opacity.
    double p = 1.0;
    if (timer_.isActive()) {
        // The phase comes from the clock and not from a frame count, so late or dropped ticks
        // don't slow the pulse, and after a pause it picks up wherever the clock is.
        const double seconds = QDateTime::currentMSecsSinceEpoch() / 1000.0 - platform::Date::kSeconds1970To2001;
        p = level(seconds);
    }
    QColor gold = MirnPalette::goldInk.in(this);
    painter.setFont(MirnFont::serif(14, QFont::Normal, true));
    const QRect box = rect().adjusted(0, 2, 0, -2);
    // A soft glow: the text drawn a few times around itself, faintly.
    QColor glow = gold;
    // Six copies share the glow's strength: at p = 1 each one gets an alpha of about 0.057.
    glow.setAlphaF(0.34 * p / 6.0);
    painter.setPen(glow);
    for (const QPoint offset : {QPoint(-2, 0), QPoint(2, 0), QPoint(0, -2), QPoint(0, 2), QPoint(-1, -1), QPoint(1, 1)})
        painter.drawText(box.translated(offset), Qt::TextWordWrap | Qt::AlignLeft, text_);
    // Opacity swings between 0.78 and 1, so the text stays readable at the lowest point.
    gold.setAlphaF(0.78 + 0.22 * p);
    painter.setPen(gold);
    painter.drawText(box, Qt::TextWordWrap | Qt::AlignLeft, text_);
}

void TourExampleLine::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Hovering stops the timer, so the line rests at full strength under the pointer.
    hovering_ = true;
    updateTimer();
}

void TourExampleLine::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hovering_ = false;
    updateTimer();
}

void TourExampleLine::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the line and released outside it doesn't count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

// ---- The card

TourCard::TourCard(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("tourCard"));
    setAccessibleName(QStringLiteral("Tour"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(14);

    auto* calloutBlock = new QVBoxLayout;
    calloutBlock->setSpacing(8);
    lead_ = cardText(QStringLiteral("tourLead"), MirnFont::serif(15), MirnPalette::ink, this);
    example_ = new TourExampleLine(this);
    // The callbacks are looked up in actions_ at the moment of the click. Each must be set by
    // then, since calling an empty std::function throws std::bad_function_call.
    connect(example_, &TourExampleLine::clicked, this, [this] { actions_.onExample(); });
    hint_ = cardText(QStringLiteral("tourHint"), MirnFont::serif(12), MirnPalette::inkSecondary, this);
    tail_ = cardText(QStringLiteral("tourTail"), MirnFont::serif(15), MirnPalette::ink, this);
    calloutBlock->addWidget(lead_);
    calloutBlock->addWidget(example_);
    calloutBlock->addWidget(hint_);
    calloutBlock->addWidget(tail_);
    column->addLayout(calloutBlock);

    // Takes the footer's place while the skip question is open; update shows exactly one of the
    // two.
    confirm_ = new QWidget(this);
    auto* confirmRow = new QHBoxLayout(confirm_);
    confirmRow->setContentsMargins(0, 0, 0, 0);
    confirmRow->setSpacing(16);
    confirmRow->addWidget(cardText(QStringLiteral("tourSkipQuestion"), MirnFont::serif(13), MirnPalette::ink, confirm_), 1);
    confirmRow->addSpacing(8);
    auto* confirmButtons = new QHBoxLayout;
    confirmButtons->setSpacing(12);
    confirmButtons->addWidget(makeButton(QStringLiteral("Skip"), QStringLiteral("tourConfirmSkip"), 13, false,
                                         [this] { actions_.onConfirmSkip(); }));
    confirmButtons->addWidget(cardText(QStringLiteral("tourConfirmDot"), MirnFont::sans(13), MirnPalette::inkMuted, confirm_));
    confirmButtons->addWidget(makeButton(QStringLiteral("Keep going"), QStringLiteral("tourKeepGoing"), 13, true,
                                         [this] { actions_.onKeepGoing(); }));
    // makeButton gives its buttons the card as parent. Nesting their row here moves them under
    // confirm_, so hiding confirm_ hides them as well.
    confirmRow->addLayout(confirmButtons);
    confirm_->findChild<QLabel*>(QStringLiteral("tourSkipQuestion"))->setText(QStringLiteral("Skip the tour? It takes a minute."));
    confirm_->findChild<QLabel*>(QStringLiteral("tourConfirmDot"))->setText(QStringLiteral("\u00B7"));
    column->addWidget(confirm_);

    footer_ = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer_);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(0);
    progressGroup_ = new QWidget(footer_);
    auto* progressRow = new QHBoxLayout(progressGroup_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(6);
    progress_ = cardText(QStringLiteral("tourProgress"), MirnFont::sans(11, QFont::Medium), MirnPalette::inkMuted, progressGroup_);
    progress_->setWordWrap(false);
    auto* progressDot = cardText(QStringLiteral("tourProgressDot"), MirnFont::sans(11), MirnPalette::inkMuted, progressGroup_);
    progressDot->setText(QStringLiteral("\u00B7"));
    progressRow->addWidget(progress_);
    progressRow->addWidget(progressDot);
    auto* skip = makeButton(QStringLiteral("Skip"), QStringLiteral("tourSkip"), 11, false, [this] { actions_.onSkip(); });
    skip->setParent(progressGroup_);
    // Skip sits in the same group as the counter, so both vanish together when there is no stop.
    progressRow->addWidget(skip);
    footerRow->addWidget(progressGroup_);
    footerRow->addStretch(1);
    footerRow->addSpacing(16);
    back_ = makeButton(QStringLiteral("Back"), QStringLiteral("tourBack"), 13, false, [this] { actions_.onBack(); });
    navDot_ = cardText(QStringLiteral("tourNavDot"), MirnFont::sans(13), MirnPalette::inkMuted, footer_);
    navDot_->setText(QStringLiteral("\u00B7"));
    forward_ = makeButton(QStringLiteral("Next"), QStringLiteral("tourForward"), 13, true, [this] { actions_.onAdvance(); });
    auto* nav = new QHBoxLayout;
    nav->setSpacing(12);
    nav->addWidget(back_);
    nav->addWidget(navDot_);
    nav->addWidget(forward_);
    // Moves Back and Next under footer_ in the same way, so they disappear while the skip question
    // is open.
    footerRow->addLayout(nav);
    column->addWidget(footer_);
}

// Font weight and size also choose the tone: medium gives gold, size 11 the muted ink and other
// sizes the secondary ink. The footer's Skip (11) is therefore fainter than the question's Skip
// (13). The card is the connection's context, so the action can't run after the card is gone.
QPushButton* TourCard::makeButton(const QString& text, const QString& name, int size, bool medium,
                                  const std::function<void()>& action)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(MirnFont::sans(size, medium ? QFont::Medium : QFont::Normal));
    const Tone& tone = medium ? MirnPalette::goldInk : (size == 11 ? MirnPalette::inkMuted : MirnPalette::inkSecondary);
    button->setProperty(kToneProperty, QVariant::fromValue(static_cast<const void*>(&tone)));
    connect(button, &QPushButton::clicked, this, action);
    return button;
}

void TourCard::update(std::optional<TourStop> stop, const TourCallout& callout, MirnPanelSurface surface, bool pulsesExample,
                      bool isConfirmingSkip)
{
    surface_ = surface;
    lead_->setText(callout.lead);
    example_->setVisible(callout.example.has_value());
    // An absent part is also emptied, so no words from the previous stop linger in a hidden
    // widget.
    example_->setText(callout.example.value_or(QString()));
    example_->setPulses(pulsesExample);
    hint_->setVisible(callout.hint.has_value());
    hint_->setText(callout.hint.value_or(QString()));
    tail_->setVisible(callout.tail.has_value());
    tail_->setText(callout.tail.value_or(QString()));

    confirm_->setVisible(isConfirmingSkip);
    footer_->setVisible(!isConfirmingSkip);
    progressGroup_->setVisible(stop.has_value());
    // The enum starts at 1, so its value is the number shown: addLine reads "1 of 5" and practices
    // "5 of 5".
    if (stop)
        progress_->setText(QStringLiteral("%1 of 5").arg(static_cast<int>(*stop)));
    const bool hasBack = stop && tourStopHasPrevious(*stop);
    // The first stop has no Next button; the tour moves on from there through the add line or the
    // example.
    const bool hasForward = stop && *stop != TourStop::addLine;
    back_->setVisible(hasBack);
    navDot_->setVisible(hasBack && hasForward);
    forward_->setVisible(hasForward);
    forward_->setText(stop == TourStop::practices ? QStringLiteral("Done") : QStringLiteral("Next"));
    applyTones();
    // Texts and visibility have just changed, so the layout is brought up to date before it is
    // asked for its height at the fixed width.
    layout()->activate();
    setFixedHeight(layout()->totalHeightForWidth(kWidth));
    // Qualified because TourCard::update hides the QWidget overloads.
    QWidget::update();
}

// Visits all descendants and skips those without a tone, such as the containers and the example
// line. Buttons take their colour from a style sheet, labels from the palette.
void TourCard::applyTones()
{
    // Colours follow the appearance: set again whenever it changes.
    for (QWidget* child : findChildren<QWidget*>()) {
        const auto* tone = static_cast<const Tone*>(child->property(kToneProperty).value<const void*>());
        if (!tone)
            continue;
        if (auto* button = qobject_cast<QPushButton*>(child)) {
            // The HexArgb form keeps the tone's alpha.
            button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; }")
                                      .arg(tone->in(this).name(QColor::HexArgb)));
        } else {
            QPalette palette = child->palette();
            palette.setColor(QPalette::WindowText, tone->in(this));
            child->setPalette(palette);
        }
    }
}

void TourCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The flag keeps a palette event that arrives during applyTones from starting it again.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && !applyingTones_) {
        applyingTones_ = true;
        applyTones();
        applyingTones_ = false;
    }
}

void TourCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the outline on pixel centres, so it stays sharp and inside the
    // widget.
    paintSheetChrome(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, surface_, isDark(this));
}

}  // namespace mirn
