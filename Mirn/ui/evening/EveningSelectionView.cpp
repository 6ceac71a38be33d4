#include "ui/evening/EveningSelectionView.h"

#include "state/MirnArch.h"
#include "ui/evening/RitualCloseSignal.h"
#include "ui/evening/RitualPaper.h"
#include "ui/evening/RitualWidgets.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PageSlide.h"
#include "ui/study/PracticeChipFlow.h"
#include "ui/study/PracticeChips.h"

#include <QEvent>

#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace mirn {

namespace {

using platform::Date;

constexpr int kTrailing = 20;
constexpr int kBottom = 24;

// The spring every change of the card's openness uses.
Animation cardSpring()
{
    return Animation::spring(0.26, 0.8);
}

QFont serifItalic(int size)
{
    return MirnFont::serif(size, QFont::Light, true);
}

// A vertical stack with the paddings the ritual's rows use.
QVBoxLayout* column(QWidget* widget, int spacing = 0)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* padded(QWidget* child, QWidget* parent, int left, int top, int right, int bottom)
{
    auto* box = new QWidget(parent);
    auto* layout = column(box);
    layout->setContentsMargins(left, top, right, bottom);
    child->setParent(box);
    layout->addWidget(child);
    return box;
}

RitualRowButton::Look actionLook(const QString& symbol, const Tone& tint, bool checked)
{
    RitualRowButton::Look look;
    look.mark = RitualRowButton::Look::Mark::symbol;
    look.symbol = symbol;
    look.markTone = tint;
    look.font = MirnFont::serif(14);
    look.titleTone = MirnPalette::ink;
    look.checked = checked;
    look.horizontalPadding = 0;
    look.verticalPadding = 11;
    look.spacing = 10;
    return look;
}

// Fades in a part just built into a shown card, from nothing.
void fadeInAfresh(QWidget* widget, int ms)
{
    if (!widget)
        return;
    widget->hide();
    fadeIn(widget, ms);
}

// The "Locked in" mark: a seal and its words, in the caller's size and gold.
QWidget* sealMark(QWidget* parent, int iconSize, int textSize)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("ritualSealMark"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(ritualLabel(QStringLiteral("\u2714"), MirnFont::sans(iconSize, QFont::Medium), MirnPalette::gold, box));
    row->addWidget(ritualLabel(QStringLiteral("Locked in"), MirnFont::sans(textSize, QFont::Medium), MirnPalette::gold, box));
    row->addStretch(1);
    return box;
}

}  // namespace

EveningSelectionView::EveningSelectionView(MirnArch& arch, platform::Clock& clock, HabitStore* habits, Inputs inputs,
                                           QWidget* parent)
    : QWidget(parent), arch_(arch), clock_(clock), inputs_(std::move(inputs))
{
    setObjectName(QStringLiteral("eveningSelectionView"));
    setAttribute(Qt::WA_TranslucentBackground);
    ritual_ = new EveningRitual(arch, clock, habits, this);
    card_ = new RitualPaintedPanel(
        [this](QPainter& painter, const QRectF& rect, bool dark) {
            const RitualPaper::Shape shape = RitualPaper::between(openness_->value());
            const double margin = 16;
            RitualPaper::paint(painter, rect.adjusted(margin, margin, -margin, -margin), shape, dark, RitualPaper::slipPaper,
                               RitualPaper::slipEdge, ear_->value());
        },
        this);
    card_->setObjectName(QStringLiteral("ritualCard"));
    card_->hide();
    openness_ = new MotionValue(0, this);
    ear_ = new MotionValue(1, this);
    connect(openness_, &MotionValue::valueChanged, this, &EveningSelectionView::layoutCard);
    connect(ear_, &MotionValue::valueChanged, card_, qOverload<>(&QWidget::update));
    openHeight_ = new MotionValue(0, this);
    connect(openHeight_, &MotionValue::valueChanged, this, &EveningSelectionView::layoutCard);
    bloom_ = new MotionValue(0, this);
    connect(bloom_, &MotionValue::valueChanged, this, [this] {
        if (auto* bar = findChild<QWidget*>(QStringLiteral("ritualLockInBar")))
            bar->update();
    });
    connect(ritual_, &EveningRitual::changed, this, &EveningSelectionView::followBloom);
    pulse_ = new MotionValue(0, this);
    connect(pulse_, &MotionValue::valueChanged, this, &EveningSelectionView::applyPulse);
    beatTransition_ = new PageSlide(card_);
    readoutsFade_ = new PageSlide(card_);
    connect(ritual_, &EveningRitual::changed, this, &EveningSelectionView::scheduleRebuild);
    connect(ritual_, &EveningRitual::tuckedAway, this, [this] {
        if (inputs_.onTuckAway)
            inputs_.onTuckAway();
    });
    if (inputs_.closing) {
        connect(inputs_.closing, &RitualCloseSignal::isClosingChanged, this, [this](bool closing) {
            if (closing)
                closeCard();
        });
    }
    ritual_->appear();
    rebuild();
    openCardWhenReady();
}

EveningSelectionView::~EveningSelectionView()
{
    ritual_->disappear();
}

QSizeF EveningSelectionView::cardSize(bool open, QSizeF closedSlip, QSizeF space, double naturalHeight)
{
    const QSizeF closed = closedSlip.width() == 0 && closedSlip.height() == 0 ? QSizeF(112, 50) : closedSlip;
    if (!open)
        return closed;
    const double m = std::max((space.width() - 50) / 8.5, 90.0);
    const double width = std::min(560.0, std::max(380.0, m + 220));
    return {width, naturalHeight > 0 ? naturalHeight : closed.height()};
}

double EveningSelectionView::cardEarOpacity() const
{
    return ear_->value();
}

double EveningSelectionView::openCardHeight() const
{
    return openHeight_->value();
}

double EveningSelectionView::lockInBloom() const
{
    return bloom_->value();
}

double EveningSelectionView::chosenPulse() const
{
    return pulse_->value();
}

void EveningSelectionView::applyPulse()
{
    // The dots of the practices chosen for the person swell by a fifth and soften a little.
    const double p = pulse_->value();
    for (RitualRowButton* row : findChildren<RitualRowButton*>()) {
        if (row->property("chosenDot").toBool())
            row->setMarkPulse(1 + 0.2 * p, 1 - 0.1 * p);
    }
}

void EveningSelectionView::followBloom()
{
    const bool pulsing = ritual_->eveningChosenPulsing();
    if (pulsing != wasPulsing_) {
        wasPulsing_ = pulsing;
        if (MirnMotion::reduceMotion())
            pulse_->setValue(pulsing ? 1 : 0);
        else
            pulse_->animateTo(pulsing ? 1 : 0, pulsing ? Animation::spring(0.45, 0.8) : Animation::spring(0.5, 0.85));
    }
    const bool blooming = ritual_->sealBlooming();
    if (blooming == wasBlooming_)
        return;
    wasBlooming_ = blooming;
    // The bloom springs in and settles back; under reduce motion it only shows and goes.
    if (MirnMotion::reduceMotion())
        bloom_->setValue(blooming ? 1 : 0);
    else
        bloom_->animateTo(blooming ? 1 : 0, blooming ? Animation::spring(0.34, 0.7) : Animation::spring(0.5, 0.85));
}

QRect EveningSelectionView::cardGeometry() const
{
    return card_->geometry().adjusted(16, 16, -16, -16);
}

void EveningSelectionView::scheduleRebuild()
{
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildPending_ = false;
        rebuild();
    });
}

void EveningSelectionView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Queued, so that the new palette has reached every child before the colours are taken.
    if (event->type() == QEvent::PaletteChange)
        scheduleRebuild();
}

void EveningSelectionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCard();
}

void EveningSelectionView::paintEvent(QPaintEvent*)
{
    if (!ritual_->isLoading())
        return;
    QPainter painter(this);
    painter.setFont(serifItalic(14));
    painter.setPen(MirnPalette::inkSecondary.in(this));
    painter.drawText(rect().adjusted(0, 0, -kTrailing, -kBottom), Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("Shaping your evening\u2026"));
}

void EveningSelectionView::rebuild()
{
    const int scroll = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    // A change of beat plays from a picture of the beat that leaves (or of the change already playing).
    const EveningRitual::RitualBeat beatNow = ritual_->ritualBeat();
    const bool beatChanges = builtBeat_ && *builtBeat_ != beatNow && scroll_ && content_ && content_->isVisible()
                             && MirnMotion::animationsEnabled();
    QPixmap leaving;
    QRect leavingRect;
    if (beatChanges) {
        leaving = PageSlide::pictureOf(scroll_);
        leavingRect = scroll_->geometry();
    }
    // The shaping line fades out (ease-out 0.3 s) as the settled read-outs take its place.
    const bool shapingEnds = wasShaping_ && !ritual_->isShaping() && !beatChanges && content_ && content_->isVisible()
                             && MirnMotion::animationsEnabled();
    QPixmap shapingLine;
    QPoint shapingLineAt;
    if (shapingEnds) {
        if (QWidget* slot = content_->findChild<QWidget*>(QStringLiteral("ritualReadouts"))) {
            shapingLine = PageSlide::pictureOf(slot);
            shapingLineAt = slot->mapTo(card_, QPoint(0, 0));
        }
    }
    delete content_;
    scroll_ = nullptr;
    content_ = new QWidget(card_);
    content_->setObjectName(QStringLiteral("ritualContent"));
    auto* layout = column(content_);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(buildHeader(content_));
    scroll_ = new QScrollArea(content_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    QWidget* beat = ritual_->ritualBeat() == EveningRitual::RitualBeat::work ? buildWorkBeat(scroll_) : buildEveningBeat(scroll_);
    scroll_->setWidget(beat);
    layout->addWidget(scroll_);
    content_->setVisible(cardContentOpacity_ > 0);
    layoutCard();
    scroll_->verticalScrollBar()->setValue(beatChanges ? 0 : scroll);
    if (beatChanges || beatTransition_->isRunning()) {
        content_->layout()->activate();
        if (beatChanges) {
            // Towards the evening the beats slide on the ritual's spring; back to the work they cross-fade.
            beatTransition_->setClip(leavingRect);
            // The beat slides inside the scroll area's window, so the paper's edge clips it.
            beatTransition_->start(leaving, leavingRect.topLeft(), scroll_->widget(),
                                   beatNow == EveningRitual::RitualBeat::evening ? PageSlide::Travel::forward
                                                                                 : PageSlide::Travel::none,
                                   Animation::spring(0.32, 0.85));
        } else {
            beatTransition_->setArriving(scroll_->widget());
        }
    }
    if (!shapingLine.isNull()) {
        if (QWidget* slot = content_->findChild<QWidget*>(QStringLiteral("ritualReadouts"))) {
            content_->layout()->activate();
            readoutsFade_->setClip(QRect(shapingLineAt, shapingLine.deviceIndependentSize().toSize()));
            readoutsFade_->start(shapingLine, shapingLineAt, slot, PageSlide::Travel::none,
                                 Animation::timed(TimedCurve::Ease::easeOut, 0.3));
        }
    }
    builtBeat_ = beatNow;
    applyPulse();
    // The seal and the shaping line fade in where they appear.
    if (ritual_->isLockedIn() && !wasLockedIn_) {
        for (QWidget* seal : content_->findChildren<QWidget*>(QStringLiteral("ritualSealMark")))
            fadeInAfresh(seal, 250);
    }
    if (ritual_->isShaping() && !wasShaping_)
        fadeInAfresh(content_->findChild<QWidget*>(QStringLiteral("ritualShapingLine")), 200);
    // The add list and the practices on offer come in fading as they open.
    if (ritual_->showAddTask() && !wasShowingAddTask_)
        fadeInAfresh(content_->findChild<QWidget*>(QStringLiteral("ritualAddList")), 250);
    if (ritual_->showAddPractice() && !wasShowingAddPractice_)
        fadeInAfresh(content_->findChild<QWidget*>(QStringLiteral("ritualPracticePool")), 250);
    wasShowingAddTask_ = ritual_->showAddTask();
    wasShowingAddPractice_ = ritual_->showAddPractice();
    wasShaping_ = ritual_->isShaping();
    wasLockedIn_ = ritual_->isLockedIn();
    update();
}

void EveningSelectionView::layoutCard()
{
    if (!content_)
        return;
    const QSizeF space = size();
    const double width = cardSize(true, inputs_.closedSlipSize, space, 0).width();
    QWidget* beat = scroll_->widget();
    const int beatHeight = beat ? beat->heightForWidth(qRound(width)) > 0 ? beat->heightForWidth(qRound(width))
                                                                           : beat->sizeHint().height()
                                : 0;
    const int header = content_->layout()->itemAt(0)->widget()->sizeHint().height();
    const double limit = std::max(0.0, space.height() - 32 - kBottom - header);
    const int shown = limit > 0 && limit < beatHeight ? qRound(limit) : beatHeight;
    scroll_->setFixedHeight(shown);
    // The card's size follows the morph from the slip's size to the open card's.
    const QSizeF closed = cardSize(false, inputs_.closedSlipSize, space, 0);
    // What the card holds grows and shrinks with a spring; the first height is taken as it is.
    const double natural = header + shown;
    if (openHeight_->value() <= 0 || MirnMotion::reduceMotion() || !cardIsOpen_)
        openHeight_->setValue(natural);
    else if (std::abs(openHeight_->target() - natural) > 0.5)
        openHeight_->animateTo(natural, Animation::spring(0.32, 0.85));
    const QSizeF opened = cardSize(true, inputs_.closedSlipSize, space, openHeight_->value());
    const double t = openness_->value();
    const QSizeF card(closed.width() + (opened.width() - closed.width()) * t, closed.height() + (opened.height() - closed.height()) * t);
    const QRectF frame(space.width() - kTrailing - card.width(), space.height() - kBottom - card.height(), card.width(),
                       card.height());
    card_->setGeometry(frame.toRect().adjusted(-16, -16, 16, 16));
    content_->setGeometry(0, 0, card_->width(), card_->height());
    card_->setVisible(paperHasOpened_);
    card_->raise();
}

// ---- The morph

void EveningSelectionView::openCardWhenReady()
{
    const int tick = ++morphTick_;
    if (morphTick_ != tick)
        return;
    if (inputs_.onPaperOpens)
        inputs_.onPaperOpens();
    openCard();
}

void EveningSelectionView::openCard()
{
    paperHasOpened_ = true;
    if (cardIsOpen_) {
        layoutCard();
        return;
    }
    const int tick = ++morphTick_;
    cardIsOpen_ = true;
    openness_->animateTo(1, cardSpring());
    ear_->animateTo(0, Animation::timed(TimedCurve::Ease::easeOut, 0.05));
    layoutCard();
    clock_.scheduleAfter(0.08, this, [this, tick] {
        if (morphTick_ != tick)
            return;
        cardContentOpacity_ = 1;
        if (content_)
            content_->setVisible(true);
        card_->update();
    });
}

void EveningSelectionView::closeCard()
{
    const int tick = ++morphTick_;
    cardContentOpacity_ = 0;
    if (content_)
        content_->setVisible(false);
    clock_.scheduleAfter(0.07, this, [this, tick] {
        if (morphTick_ != tick)
            return;
        cardIsOpen_ = false;
        openness_->animateTo(0, cardSpring());
        ear_->animateTo(1, Animation::timed(TimedCurve::Ease::easeIn, 0.05).delayed(0.21));
        layoutCard();
    });
}

// ---- Header

QWidget* EveningSelectionView::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("ritualHeader"));
    auto* outer = column(header);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* headline = new QWidget(header);
    auto* lines = column(headline, 2);
    lines->setContentsMargins(20, 16, 20, 0);
    const QLocale locale;
    const platform::Calendar calendar = arch_.calendar();
    const Date tomorrowDay = arch_.startOfTomorrow();
    const QDate tomorrow(calendar.year(tomorrowDay), calendar.month(tomorrowDay), calendar.day(tomorrowDay));
    auto* date = ritualLabel(locale.toString(tomorrow, QStringLiteral("dddd, MMM d")), MirnFont::serif(22), MirnPalette::ink, headline);
    date->setObjectName(QStringLiteral("ritualDate"));
    lines->addWidget(date);
    const bool work = ritual_->ritualBeat() == EveningRitual::RitualBeat::work;
    auto* subtitle = ritualLabel(work ? QStringLiteral("Mirn shaped your day. Glance, set anything aside.")
                                      : QStringLiteral("Now, the evening. It's yours to claim."),
                                 serifItalic(12), MirnPalette::inkSecondary, headline, true);
    subtitle->setObjectName(QStringLiteral("ritualSubtitle"));
    lines->addWidget(subtitle);
    if (work && ritual_->isLockedIn())
        lines->addWidget(padded(sealMark(headline, 10, 11), headline, 0, 3, 0, 0));
    row->addWidget(headline, 1);
    auto* tuck = ritualTextButton(QStringLiteral("\u2303"), MirnFont::sans(18), MirnPalette::inkMuted, header,
                                  QStringLiteral("ritualTuckAway"));
    tuck->setToolTip(QStringLiteral("Tuck the plan away"));
    connect(tuck, &QAbstractButton::clicked, ritual_, &EveningRitual::tuckAway);
    auto* tuckBox = padded(tuck, header, 0, 14, 14, 0);
    row->addWidget(tuckBox, 0, Qt::AlignTop);
    outer->addLayout(row);
    outer->addWidget(padded(ritualHairline(header, 0, 0.6), header, 14, 4, 14, 0));
    return header;
}

// ---- Work beat

QWidget* EveningSelectionView::buildReadouts(QWidget* parent)
{
    auto* slot = new QWidget(parent);
    slot->setObjectName(QStringLiteral("ritualReadouts"));
    auto* layout = column(slot, 7);
    if (ritual_->isShaping()) {
        layout->setContentsMargins(0, 4, 0, 0);
        auto* line = ritualLabel(QStringLiteral("Shaping your day\u2026"), MirnFont::serif(12, QFont::Light, true),
                                 MirnPalette::inkMuted, slot);
        line->setObjectName(QStringLiteral("ritualShapingLine"));
        layout->addWidget(line);
        return slot;
    }
    if (!ritual_->settledSpillingTasks().empty()) {
        const EveningRitual::OverflowReadout readout = ritual_->overflowReadout();
        layout->setContentsMargins(0, 4, 0, 0);
        auto* headline = ritualLabel(readout.headline, MirnFont::serif(12, QFont::Light, true), MirnPalette::inkSecondary, slot, true);
        headline->setObjectName(QStringLiteral("ritualOverflowHeadline"));
        layout->addWidget(headline);
        for (const EveningRitual::MoveableOffer& offer : readout.offers) {
            auto* button = ritualTextButton(QStringLiteral("\u21B7 ") + offer.line, MirnFont::serif(11, QFont::Light, true),
                                            MirnPalette::gold, slot, QStringLiteral("ritualOffer:") + offer.taskID);
            const QString id = offer.taskID;
            connect(button, &QAbstractButton::clicked, ritual_, [this, id] { ritual_->takeOffer(id); });
            layout->addWidget(button);
        }
        if (readout.dueNote)
            layout->addWidget(ritualLabel(*readout.dueNote, serifItalic(11), MirnPalette::inkMuted, slot, true));
        if (readout.closingLine)
            layout->addWidget(ritualLabel(*readout.closingLine, serifItalic(11), MirnPalette::inkSecondary, slot, true));
    }
    if (const auto& surface = arch_.weekShortfallSurface()) {
        auto* week = new QWidget(slot);
        auto* lines = column(week, 4);
        lines->setContentsMargins(0, 6, 0, 0);
        lines->addWidget(ritualLabel(surface->reported.headline, MirnFont::serif(12, QFont::Light, true), MirnPalette::inkSecondary,
                                     week, true));
        if (surface->reported.shortfallLine)
            lines->addWidget(ritualLabel(*surface->reported.shortfallLine, serifItalic(11), MirnPalette::inkMuted, week, true));
        for (const QString& fits : surface->reported.fitsLines)
            lines->addWidget(ritualLabel(fits, serifItalic(11), MirnPalette::inkMuted, week, true));
        layout->addWidget(week);
    }
    return slot;
}

QWidget* EveningSelectionView::buildWorkBeat(QWidget* parent)
{
    auto* beat = new QWidget(parent);
    beat->setObjectName(QStringLiteral("ritualWorkBeat"));
    auto* layout = column(beat);
    layout->addWidget(padded(buildReadouts(beat), beat, 20, 0, 20, 0));

    const std::vector<EveningRitual::WorkRow> all = ritual_->tomorrowRows();
    const std::vector<EveningRitual::WorkRow> kept = ritual_->keptRows();
    const std::vector<EveningRitual::WorkRow> aside = ritual_->setAsideRows();
    const auto addRows = [&](const std::vector<EveningRitual::WorkRow>& rows, bool setAside) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0)
                layout->addWidget(ritualHairline(beat, 20));
            RitualRowButton::Look look;
            look.mark = setAside ? RitualRowButton::Look::Mark::hollowDot : RitualRowButton::Look::Mark::filledDot;
            look.markOpacity = setAside ? 0.5 : 1.0;
            look.font = MirnFont::sans(15);
            look.rowOpacity = setAside ? 0.42 : 1.0;
            auto* row = new RitualRowButton(rows[i].title, look, beat);
            row->setObjectName(QStringLiteral("ritualRow:") + rows[i].id);
            row->setToolTip(ritual_->rowHelp(rows[i], setAside));
            const QString id = rows[i].id;
            connect(row, &QAbstractButton::clicked, ritual_, [this, id] { ritual_->tapRow(id); });
            layout->addWidget(row);
        }
    };
    if (!all.empty() || !aside.empty()) {
        layout->addSpacing(14);
        addRows(kept, false);
        if (!aside.empty()) {
            layout->addWidget(padded(ritualLabel(QStringLiteral("set aside"), MirnFont::sans(11), MirnPalette::inkMuted, beat), beat,
                                     20, 18, 20, 2));
            addRows(aside, true);
        }
    } else {
        auto* empty = ritualLabel(QStringLiteral("Nothing needs doing tomorrow."), MirnFont::serif(13, QFont::Light, true),
                                  MirnPalette::inkSecondary, beat);
        empty->setObjectName(QStringLiteral("ritualNothingTomorrow"));
        layout->addWidget(padded(empty, beat, 20, 18, 20, 18));
    }

    const std::vector<UnifiedTask> candidates = ritual_->addCandidates();
    RitualRowButton::Look addLook = actionLook(QStringLiteral("+"), MirnPalette::inkSecondary, false);
    addLook.font = MirnFont::sans(13);
    addLook.titleTone = MirnPalette::inkSecondary;
    addLook.rowOpacity = candidates.empty() ? 0.45 : 1.0;
    addLook.verticalPadding = 0;
    auto* add = new RitualRowButton(QStringLiteral("add a task"), addLook, beat);
    add->setObjectName(QStringLiteral("ritualAddTask"));
    add->setEnabled(!candidates.empty());
    connect(add, &QAbstractButton::clicked, ritual_, [this] { ritual_->setShowAddTask(!ritual_->showAddTask()); });
    layout->addWidget(padded(add, beat, 20, 22, 20, 0));

    if (ritual_->showAddTask()) {
        auto* list = new QWidget(beat);
        list->setObjectName(QStringLiteral("ritualAddList"));
        auto* rows = column(list);
        if (candidates.empty()) {
            rows->addWidget(padded(ritualLabel(QStringLiteral("Everything is already in tomorrow."), serifItalic(12),
                                               MirnPalette::inkMuted, list),
                                   list, 0, 4, 0, 4));
        }
        for (std::size_t i = 0; i < candidates.size() && i < std::size_t(EveningRitual::maxAddCandidatesShown); ++i) {
            RitualRowButton::Look look;
            look.dotSize = 6;
            look.markOpacity = 0.8;
            const QColor listColour = arch_.listColor(*candidates[i].reminder());
            look.markTone = Tone::of(listColour, listColour);
            look.font = MirnFont::sans(14);
            look.horizontalPadding = 0;
            look.verticalPadding = 0;
            look.spacing = 10;
            look.minimumHeight = 34;
            auto* row = new RitualRowButton(candidates[i].title() + QStringLiteral("  +"), look, list);
            row->setObjectName(QStringLiteral("ritualAddCandidate:") + candidates[i].id());
            const QString id = candidates[i].id();
            connect(row, &QAbstractButton::clicked, ritual_, [this, id] { ritual_->addTaskByHand(id); });
            rows->addWidget(row);
        }
        layout->addWidget(padded(list, beat, 20, 12, 20, 0));
    }

    auto* toEvening = ritualTextButton(QStringLiteral("the evening  \u2192"), MirnFont::sans(13, QFont::Medium), MirnPalette::ink,
                                       beat, QStringLiteral("ritualToEvening"));
    toEvening->setStyleSheet(toEvening->styleSheet()
                             + QStringLiteral("QPushButton { background: %1; border-radius: 17px; padding: 10px 18px; }")
                                   .arg(RitualPaper::capsuleFill.resolve(isDark(this)).name()));
    connect(toEvening, &QAbstractButton::clicked, ritual_, [this] { ritual_->setRitualBeat(EveningRitual::RitualBeat::evening); });
    auto* centre = new QWidget(beat);
    auto* centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 18, 0, 22);
    centreRow->addStretch(1);
    centreRow->addWidget(toEvening);
    centreRow->addStretch(1);
    layout->addWidget(centre);
    return beat;
}

// ---- Evening beat

QWidget* EveningSelectionView::buildEveningBeat(QWidget* parent)
{
    auto* beat = new QWidget(parent);
    beat->setObjectName(QStringLiteral("ritualEveningBeat"));
    auto* layout = column(beat);
    auto* back = ritualTextButton(QStringLiteral("\u2190 the work"), MirnFont::serif(12), MirnPalette::inkMuted, beat,
                                  QStringLiteral("ritualToWork"));
    connect(back, &QAbstractButton::clicked, ritual_, [this] { ritual_->setRitualBeat(EveningRitual::RitualBeat::work); });
    layout->addWidget(padded(back, beat, 20, 12, 20, 0));

    const std::vector<EveningPractice>& claimed = ritual_->claimedEveningPractices();
    const auto dotLook = [this](const EveningPractice& practice, double size, const Tone& tone, double opacity) {
        RitualRowButton::Look look;
        const bool chosen = ritual_->mirnChosenPracticeIDs().contains(practice.practiceID);
        look.mark = chosen ? RitualRowButton::Look::Mark::filledDot : RitualRowButton::Look::Mark::hollowDot;
        look.dotSize = size;
        look.markTone = tone;
        look.markOpacity = opacity;
        return look;
    };
    if (!claimed.empty()) {
        const EveningPractice first = claimed.front();
        auto* card = new RitualPaintedPanel(
            [](QPainter& painter, const QRectF& rect, bool dark) {
                QPainterPath shape;
                shape.addRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), 14, 14);
                painter.fillPath(shape, withOpacity(MirnPalette::eveningGold.resolve(dark), 0.06));
                painter.save();
                painter.setClipPath(shape);
                painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 1.5), withOpacity(MirnPalette::gold.resolve(dark), 0.6));
                painter.restore();
                painter.setPen(QPen(withOpacity(MirnPalette::rule.resolve(dark), 0.7), 0.5));
                painter.drawPath(shape);
            },
            beat);
        card->setObjectName(QStringLiteral("ritualFirstPractice"));
        auto* lines = column(card, 10);
        lines->setContentsMargins(22, 20, 22, 24);
        QFont eyebrow = MirnFont::serif(11);
        eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
        lines->addWidget(ritualLabel(QStringLiteral("THIS EVENING"), eyebrow, MirnPalette::inkMuted, card));
        RitualRowButton::Look title = dotLook(first, 9, MirnPalette::gold, 1.0);
        title.font = MirnFont::serif(27);
        title.horizontalPadding = 0;
        title.verticalPadding = 0;
        title.spacing = 10;
        auto* titleRow = new RitualRowButton(first.title, title, card);
        titleRow->setObjectName(QStringLiteral("ritualFirstPracticeTitle"));
        titleRow->setProperty("chosenDot", ritual_->mirnChosenPracticeIDs().contains(first.practiceID));
        titleRow->setEnabled(false);
        lines->addWidget(titleRow);
        lines->addWidget(ritualLabel(QStringLiteral("a little while, whenever you like"), serifItalic(14),
                                     MirnPalette::inkSecondary, card));
        auto* release = ritualTextButton(QStringLiteral("Set it aside"), MirnFont::serif(13), MirnPalette::inkSecondary, card,
                                         QStringLiteral("ritualRelease:") + first.practiceID);
        release->setStyleSheet(release->styleSheet()
                               + QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 15px; padding: 8px 18px; }")
                                     .arg(withOpacity(MirnPalette::rule.resolve(isDark(this)), 0.8).name(QColor::HexArgb)));
        release->setToolTip(QStringLiteral("Set it aside (you can claim it again below)"));
        connect(release, &QAbstractButton::clicked, ritual_, [this, first] { ritual_->releaseEveningPractice(first); });
        auto* releaseRow = new QHBoxLayout();
        releaseRow->setContentsMargins(0, 4, 0, 0);
        releaseRow->addWidget(release);
        releaseRow->addStretch(1);
        lines->addLayout(releaseRow);
        layout->addWidget(padded(card, beat, 20, 22, 20, 0));
        if (claimed.size() > 1) {
            auto* others = new QWidget(beat);
            auto* rows = column(others);
            for (std::size_t i = 1; i < claimed.size(); ++i) {
                if (i > 1)
                    rows->addWidget(ritualHairline(others, 0));
                RitualRowButton::Look look = dotLook(claimed[i], 7, MirnPalette::eveningGold, 0.85);
                look.font = MirnFont::serif(14);
                look.horizontalPadding = 0;
                look.verticalPadding = 11;
                look.spacing = 10;
                auto* row = new RitualRowButton(claimed[i].title, look, others);
                row->setObjectName(QStringLiteral("ritualRelease:") + claimed[i].practiceID);
                row->setProperty("chosenDot", ritual_->mirnChosenPracticeIDs().contains(claimed[i].practiceID));
                row->setToolTip(QStringLiteral("Set it aside (you can claim it again below)"));
                const EveningPractice practice = claimed[i];
                connect(row, &QAbstractButton::clicked, ritual_, [this, practice] { ritual_->releaseEveningPractice(practice); });
                rows->addWidget(row);
            }
            layout->addWidget(padded(others, beat, 20, 12, 20, 0));
        }
    } else {
        auto* open = new QWidget(beat);
        open->setObjectName(QStringLiteral("ritualOpenEvening"));
        auto* lines = column(open, 8);
        lines->setContentsMargins(0, 4, 0, 4);
        QFont eyebrow = MirnFont::serif(11);
        eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
        lines->addWidget(ritualLabel(QStringLiteral("THIS EVENING"), eyebrow, MirnPalette::inkMuted, open));
        lines->addWidget(ritualLabel(QStringLiteral("The evening is yours."), MirnFont::serif(22), MirnPalette::ink, open));
        lines->addWidget(ritualLabel(QStringLiteral("Nothing is asked of it."), serifItalic(14), MirnPalette::inkSecondary, open));
        layout->addWidget(padded(open, beat, 20, 22, 20, 0));
    }

    auto* actions = new QWidget(beat);
    auto* rows = column(actions);
    const std::vector<EveningPractice> pool = ritual_->eveningPracticePool();
    if (!claimed.empty() || !ritual_->suggestedCultivation().empty()) {
        auto* decide = new RitualRowButton(QStringLiteral("decide for me"), actionLook(QStringLiteral("\u2726"), MirnPalette::inkSecondary, false),
                                           actions);
        decide->setObjectName(QStringLiteral("ritualDecideForMe"));
        connect(decide, &QAbstractButton::clicked, ritual_, &EveningRitual::decideEveningForMe);
        rows->addWidget(decide);
        rows->addWidget(ritualHairline(actions, 0));
    }
    if (claimed.size() <= 2 && !pool.empty()) {
        auto* tend = new RitualRowButton(QStringLiteral("tend something else"),
                                         actionLook(QStringLiteral("+"), MirnPalette::inkSecondary, false), actions);
        tend->setObjectName(QStringLiteral("ritualTendSomethingElse"));
        connect(tend, &QAbstractButton::clicked, ritual_, [this] { ritual_->setShowAddPractice(!ritual_->showAddPractice()); });
        rows->addWidget(tend);
        if (ritual_->showAddPractice()) {
            // The practices on offer as the shared calm chips, flowing onto further lines.
            auto* chips = new QWidget(actions);
            chips->setObjectName(QStringLiteral("ritualPracticePool"));
            auto* flow = new PracticeChipFlow(8, 8, Qt::AlignLeft, chips);
            flow->setContentsMargins(0, 8, 0, 8);
            for (const EveningPractice& practice : pool) {
                auto* chip = new CalmChip(practice.title, chips);
                chip->setObjectName(QStringLiteral("ritualPool:") + practice.practiceID);
                connect(chip, &QAbstractButton::clicked, ritual_, [this, practice] {
                    ritual_->claimEveningPractice(practice);
                    ritual_->setShowAddPractice(false);
                });
                flow->addWidget(chip);
            }
            rows->addWidget(chips);
        }
        rows->addWidget(ritualHairline(actions, 0));
    }
    const bool open = claimed.empty();
    auto* keep = new RitualRowButton(QStringLiteral("keep the evening open"),
                                     actionLook(QStringLiteral("\u263E"), open ? MirnPalette::gold : MirnPalette::inkSecondary, open),
                                     actions);
    keep->setObjectName(QStringLiteral("ritualKeepOpen"));
    connect(keep, &QAbstractButton::clicked, ritual_, &EveningRitual::keepEveningOpen);
    rows->addWidget(keep);
    layout->addWidget(padded(actions, beat, 20, 22, 20, 0));

    layout->addWidget(padded(buildLockInBar(beat), beat, 20, 28, 20, 0));
    layout->addWidget(padded(ritualLabel(QStringLiteral("A day shaped for you, on purpose."), serifItalic(12),
                                         MirnPalette::inkSecondary, beat),
                             beat, 20, 20, 20, 22));
    return beat;
}

QWidget* EveningSelectionView::buildLockInBar(QWidget* parent)
{
    MotionValue* bloom = bloom_;
    auto* bar = new RitualPaintedPanel(
        [bloom](QPainter& painter, const QRectF& rect, bool dark) {
            // The bloom swells the bar a little about its centre and turns its outline gold.
            const double b = std::clamp(bloom->value(), 0.0, 1.2);
            const double scale = 1 + 0.015 * b;
            painter.save();
            painter.translate(rect.center());
            painter.scale(scale, scale);
            painter.translate(-rect.center());
            QPainterPath shape;
            shape.addRoundedRect(rect.adjusted(1, 1, -1, -1), 10, 10);
            painter.fillPath(shape, withOpacity(MirnPalette::eveningGold.resolve(dark), 0.06));
            const double glow = std::clamp(b, 0.0, 1.0);
            if (glow > 0)
                painter.fillPath(shape, withOpacity(MirnPalette::gold.resolve(dark), 0.45 * glow));
            const QColor rule = withOpacity(MirnPalette::rule.resolve(dark), 0.6);
            const QColor gold = withOpacity(MirnPalette::gold.resolve(dark), 0.55);
            const QColor edge = QColor::fromRgbF(rule.redF() + (gold.redF() - rule.redF()) * glow,
                                                 rule.greenF() + (gold.greenF() - rule.greenF()) * glow,
                                                 rule.blueF() + (gold.blueF() - rule.blueF()) * glow,
                                                 rule.alphaF() + (gold.alphaF() - rule.alphaF()) * glow);
            painter.setPen(QPen(edge, 0.5 + 0.5 * glow));
            painter.drawPath(shape);
            painter.restore();
        },
        parent);
    bar->setObjectName(QStringLiteral("ritualLockInBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    const bool hasWork = !arch_.lockedInForTomorrow().empty();
    row->addWidget(ritualLabel(hasWork ? QStringLiteral("\u25C9") : QStringLiteral("\u25CB"), MirnFont::sans(12, QFont::Medium),
                               hasWork ? MirnPalette::gold : MirnPalette::inkMuted, bar));
    auto* status = ritualLabel(ritual_->lockInStatusText(), MirnFont::sans(13, hasWork ? QFont::Medium : QFont::Normal),
                               hasWork ? MirnPalette::ink : MirnPalette::inkMuted, bar, true);
    status->setObjectName(QStringLiteral("ritualLockInStatus"));
    row->addWidget(status, 1);
    if (hasWork) {
        if (ritual_->isLockedIn()) {
            row->addWidget(sealMark(bar, 11, 12));
        } else {
            auto* lock = ritualLockInButton(bar, QStringLiteral("ritualLockIn"));
            connect(lock, &QAbstractButton::clicked, ritual_, [this] {
                ritual_->lockIn();
                if (inputs_.releaseEveningOnLock)
                    inputs_.releaseEveningOnLock();
            });
            row->addWidget(lock);
        }
    }
    return bar;
}

}  // namespace mirn
