/*
 * Draws the stack of small cards in the host's bottom right corner and turns clicks on their texts
 * into signals. setInputs takes a snapshot of what should be shown; syncCards compares it with the
 * cards held and starts each arrival or departure, and relayout then measures the cards, places
 * them, moves the widget and masks it. Painting and hit testing read the same stored layouts, so a
 * text is clickable where its settled frame lies. A card that is no longer wanted stays in the
 * list, marked as leaving, until its fade has finished. Clicks change nothing here: the owner acts
 * on the signals and later passes new inputs.
 */
#include "ui/shell/CornerCardStack.h"

#include "ui/evening/EveningRitualPanel.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/schedule/WeekGridView.h"

#include "ui/kit/Motion.h"
#include "ui/kit/SurfaceStyles.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

constexpr double kPadX = 12;
constexpr double kPadY = 8;
constexpr double kCardRadius = 7;
// The cards' own paper: warm white in light, the card brown in dark.
constexpr Tone kCardFill = MirnPalette::toastPaper;

QFont cardFont(int pixelSize, QFont::Weight weight)
{
    return MirnFont::sans(pixelSize, weight);
}

// A text's frame at `origin`: one line at its natural width, or wrapped within `limit` when it is
// wider (or always limited when `wrapAt` is set).
QSizeF measure(const QString& text, const QFont& font, double limit)
{
    const QFontMetricsF metrics(font);
    if (text.isEmpty())
        return {0, 0};
    // Rounded up so that the frame is never narrower than the text: paintEvent draws with word
    // wrap on, and a frame cut from 87.2 to 87 could break a one-line text in two. Up to 88 it
    // fits.
    const double natural = std::ceil(metrics.horizontalAdvance(text));
    if (natural <= limit)
        return {natural, std::ceil(metrics.height())};
    const QRectF wrapped = metrics.boundingRect(QRectF(0, 0, limit, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text);
    // A single word longer than the limit cannot be broken and makes the measured rectangle wider
    // than asked, so the width is capped at the limit again.
    return {std::ceil(std::min(limit, wrapped.width())), std::ceil(wrapped.height())};
}

// Builds one piece of text with its measured frame, in coordinates of the card's own top left
// corner. Without a target the text is drawn but answers no click.
CornerCardStack::TextRun textRun(const QString& text, const QFont& font, Tone ink, const QPointF& origin, double limit,
                             std::optional<CornerCardStack::Target> target)
{
    const QSizeF size = measure(text, font, limit);
    CornerCardStack::TextRun result;
    result.text = text;
    result.font = font;
    result.ink = MirnPalette::textForm(ink);
    result.frame = QRectF(origin, size);
    result.target = target;
    // Any height above one line means the text was broken; the half pixel keeps rounding from
    // counting as a second line. An empty text has height 0 and so does not wrap.
    result.wraps = size.height() > std::ceil(QFontMetricsF(font).height()) + 0.5;
    return result;
}

double rightEdge(const std::vector<CornerCardStack::TextRun>& runs)
{
    double right = 0;
    for (const CornerCardStack::TextRun& p : runs)
        right = std::max(right, p.frame.right());
    return right;
}

double bottomEdge(const std::vector<CornerCardStack::TextRun>& runs)
{
    double bottom = 0;
    for (const CornerCardStack::TextRun& p : runs)
        bottom = std::max(bottom, p.frame.bottom());
    return bottom;
}

// A card's first row: what happened and, when it can be taken back, "Undo" beside it on its centre line.
std::vector<CornerCardStack::TextRun> undoRow(const QString& what, std::optional<CornerCardStack::Target> undoTarget,
                                              const QPointF& start, double limit)
{
    const QFont rowFont = cardFont(13, QFont::Medium);
    CornerCardStack::TextRun said = textRun(what, rowFont, MirnPalette::ink, start, limit, std::nullopt);
    CornerCardStack::TextRun undo =
        textRun(QStringLiteral("Undo"), rowFont, MirnPalette::gold, QPointF(said.frame.right() + 8, start.y()), limit, undoTarget);
    // Both texts are centred on the taller one. If the first wraps to a height of 40 and "Undo" is
    // 16 high, "Undo" moves down by 12 and the first text stays at the start.
    const double rowHeight = std::max(said.frame.height(), undo.frame.height());
    said.frame.moveTop(start.y() + (rowHeight - said.frame.height()) / 2);
    undo.frame.moveTop(start.y() + (rowHeight - undo.frame.height()) / 2);
    if (!undoTarget)
        return {said};
    return {said, undo};
}

}  // namespace

// The parent must not be null: its size decides where the cards go, and its resize events are
// watched through the filter. Mouse tracking is needed for the hand cursor to follow the pointer
// with no button pressed. The widget stays hidden until relayout has a card to show.
CornerCardStack::CornerCardStack(QWidget* parent) : QWidget(parent)
{
    connect(&MirnPanelAnchorStore::shared(), &MirnPanelAnchorStore::rectsChanged, this, [this] {
        if (!cards_.empty())
            relayout();
    });
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    parent->installEventFilter(this);
    hide();
}

CornerCardStack::~CornerCardStack() = default;

// Works out one card's texts and size from its arguments alone, with frames relative to the card;
// relayout gives the card its origin afterwards. An action the owner cannot carry out, as told by
// the can... inputs, gets no target.
CornerCardStack::CardLayout CornerCardStack::layOut(CardKind kind, const Inputs& inputs, double availableWidth)
{
    CardLayout layout;
    // Takes the padding off both sides, so 500 available leaves 476 for text. The floor of 40
    // keeps the limit positive in a very narrow host: 60 available would leave 36 and gives 40.
    const double windowLimit = std::max(40.0, availableWidth - 2 * kPadX);
    const QPointF start(kPadX, kPadY);
    switch (kind) {
    case CardKind::moveUndo: {
        // With a due-today offer the card grows two more texts below the first row and takes the
        // offer's narrower width limit; without one it is only "Moved." with its undo.
        const bool offer = inputs.moveUndo && inputs.moveUndo->dueTodayOffer;
        const double limit = offer ? std::min(windowLimit, kOfferMaxWidth - 2 * kPadX) : windowLimit;
        layout.runs = undoRow(QStringLiteral("Moved."), inputs.canUndo ? std::optional(Target::undo) : std::nullopt, start, limit);
        const double rowHeight = bottomEdge(layout.runs) - start.y();
        if (offer) {
            const DueTodayCopy& copy = *inputs.moveUndo->dueTodayOffer;
            TextRun primary = textRun(copy.primaryCopy, cardFont(12, QFont::Medium), MirnPalette::gold,
                                  QPointF(start.x(), start.y() + rowHeight + 8), limit,
                                  inputs.canAnswerDueToday ? std::optional(Target::putBack) : std::nullopt);
            TextRun deadline = textRun(copy.deadlineCopy, cardFont(11, QFont::Normal), MirnPalette::inkSecondary,
                                   QPointF(start.x(), primary.frame.bottom() + 4), limit,
                                   inputs.canAnswerDueToday ? std::optional(Target::changeDeadline) : std::nullopt);
            layout.runs.push_back(primary);
            layout.runs.push_back(deadline);
        }
        break;
    }
    case CardKind::completionPull: {
        const double limit = std::min(windowLimit, kOfferMaxWidth - 2 * kPadX);
        layout.runs = {textRun(inputs.completionPullCopy.value_or(QString()), cardFont(13, QFont::Medium), MirnPalette::gold,
                               start, limit,
                               inputs.canAcceptCompletionPull ? std::optional(Target::acceptCompletionPull) : std::nullopt)};
        break;
    }
    case CardKind::writeFailure: {
        const double limit = inputs.writeFailureWraps ? std::min(windowLimit, kWrapWidth) : windowLimit;
        layout.runs = {textRun(inputs.writeFailureMessage.value_or(QString()), cardFont(13, QFont::Medium), MirnPalette::ink,
                               start, limit, std::nullopt)};
        // The button goes below the message's real bottom edge, so it also clears a message that
        // wrapped over several lines.
        if (inputs.writeFailureDismissable) {
            layout.runs.push_back(textRun(QStringLiteral("Dismiss"), cardFont(12, QFont::Medium), MirnPalette::gold,
                                          QPointF(start.x(), bottomEdge(layout.runs) + 8), limit, Target::dismissWriteFailure));
        }
        break;
    }
    case CardKind::deleteUndo:
        layout.runs = undoRow(QStringLiteral("Deleted."), Target::undoDelete, start, windowLimit);
        break;
    }
    // The texts already start at the left and top padding, so only the right and bottom padding is
    // added. A card whose only text is empty still measures 24 by 16.
    layout.size = QSizeF(std::max(rightEdge(layout.runs), kPadX) + kPadX, std::max(bottomEdge(layout.runs), kPadY) + kPadY);
    return layout;
}

void CornerCardStack::setInputs(const Inputs& inputs)
{
    // Equal inputs end here, so the owner may call this after every state change without
    // restarting animations or moving cards.
    if (inputs == inputs_)
        return;
    inputs_ = inputs;
    syncCards();
}

// Lists the cards top to bottom, including those still fading out.
std::vector<CornerCardStack::CardKind> CornerCardStack::cards() const
{
    std::vector<CardKind> kinds;
    for (const Card& card : cards_)
        kinds.push_back(card.kind);
    return kinds;
}

// There is at most one card of a kind, because syncCards adds one only when this finds none. The
// pointer goes into the vector, so an insert or erase makes it unusable.
CornerCardStack::Card* CornerCardStack::find(CardKind kind)
{
    for (Card& card : cards_) {
        if (card.kind == kind)
            return &card;
    }
    return nullptr;
}

const CornerCardStack::Card* CornerCardStack::find(CardKind kind) const
{
    return const_cast<CornerCardStack*>(this)->find(kind);
}

// Gives the card's settled place in this widget's coordinates, without the travel that paintEvent
// adds during an arrival, and also answers for a leaving card.
std::optional<QRectF> CornerCardStack::cardFrame(CardKind kind) const
{
    const Card* card = find(kind);
    if (!card)
        return std::nullopt;
    return QRectF(card->origin, card->layout.size);
}

std::optional<QRectF> CornerCardStack::targetFrame(Target target) const
{
    for (const Card& card : cards_) {
        if (card.leaving)
            continue;
        for (const TextRun& p : card.layout.runs) {
            if (p.target == target)
                return p.frame.translated(card.origin);
        }
    }
    return std::nullopt;
}

void CornerCardStack::syncCards()
{
    // The two arrays run in parallel: entry i says whether the card of kind i is wanted now. The
    // loop below acts only on a difference, so a card already in the right state keeps its running
    // animation.
    const bool present[] = {inputs_.moveUndo.has_value(), inputs_.completionPullCopy.has_value(),
                            inputs_.writeFailureMessage.has_value(), inputs_.deleteUndo};
    const CardKind kinds[] = {CardKind::moveUndo, CardKind::completionPull, CardKind::writeFailure, CardKind::deleteUndo};
    // Under reduce motion the cards only fade, briefly.
    const bool reduce = MirnMotion::reduceMotion();
    const Animation motion = reduce ? Animation::timed(TimedCurve::Ease::easeOut, 0.15) : Animation::spring(0.35, 0.8);
    // Read by paintEvent: when false, cards fade at their place instead of sliding in from below.
    travels_ = !reduce;
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        Card* card = find(kinds[i]);
        if (present[i] && !card) {
            Card fresh;
            fresh.kind = kinds[i];
            fresh.presence = new MotionValue(0.0, this);
            connect(fresh.presence, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
            // Cards keep their order top to bottom whatever order they come in.
            auto at = std::find_if(cards_.begin(), cards_.end(),
                                   [&fresh](const Card& other) { return static_cast<int>(other.kind) > static_cast<int>(fresh.kind); });
            cards_.insert(at, fresh);
            // Looked up again because the vector holds a copy of the local card. Both copies share
            // the same presence pointer, which this widget owns as its parent.
            find(kinds[i])->presence->animateTo(1.0, motion);
        } else if (present[i] && card && card->leaving) {
            // A card wanted again before its fade ended is kept and turned round, so no second
            // card of its kind appears.
            card->leaving = false;
            card->presence->animateTo(1.0, motion);
        } else if (!present[i] && card && !card->leaving) {
            card->leaving = true;
            MotionValue* presence = card->presence;
            const CardKind kind = kinds[i];
            connect(presence, &MotionValue::finished, this, [this, kind, presence] {
                // The card is looked up afresh, since the vector may have changed during the fade.
                // A card that has come back is no longer leaving and must stay. One that left,
                // came back and left again has this slot connected twice: the first call removes
                // the card and the second finds nothing to do.
                Card* gone = find(kind);
                if (!gone || gone->presence != presence || !gone->leaving)
                    return;
                // Deleted later, not at once, because this code runs inside a signal that the
                // object itself is emitting.
                presence->deleteLater();
                cards_.erase(cards_.begin() + (gone - cards_.data()));
                relayout();
            });
            presence->animateTo(0.0, motion);
        }
    }
    relayout();
}

void CornerCardStack::relayout(bool force)
{
    // Nothing moves under a resting pointer: a card arriving or leaving below would lift the ones
    // above it, and a click aimed at "Undo" would land beside it. The change waits until the pointer
    // leaves; a card that arrives meanwhile is drawn once it has its place.
    if (!force && pointerInside_ && !isHidden() && !cards_.empty()) {
        // Remembered for leaveEvent, which runs the layout once the pointer has gone. The hold
        // applies only while the widget is shown with cards in it, so the first card to arrive and
        // the removal of the last one are handled at once.
        relayoutHeld_ = true;
        update();
        return;
    }
    relayoutHeld_ = false;
    QWidget* host = parentWidget();
    const double available = std::max(0.0, host->width() - 2 * kInset);
    double width = 0;
    double height = 0;
    for (Card& card : cards_) {
        // A leaving card keeps what it showed as it goes.
        if (!card.leaving)
            card.layout = layOut(card.kind, inputs_, available);
        width = std::max(width, card.layout.size.width());
        height += card.layout.size.height();
    }
    // Gaps lie only between cards: three cards have two.
    if (!cards_.empty())
        height += kSpacing * static_cast<double>(cards_.size() - 1);
    double y = kShadowMargin;
    for (Card& card : cards_) {
        // Cards line up on their right edges. With a widest card of 200, one of 120 starts 80
        // further right. The shadow margin leaves room around the cards for their shadows to be
        // drawn inside the widget.
        card.origin = QPointF(kShadowMargin + width - card.layout.size.width(), y);
        y += card.layout.size.height() + kSpacing;
    }
    const QSize size(static_cast<int>(std::ceil(width)) + 2 * kShadowMargin, static_cast<int>(std::ceil(height)) + 2 * kShadowMargin);
    // The widget reaches past the cards by the shadow margin on each side, so it is shifted by
    // that margin to put the cards themselves, not their shadows, at the inset from the host's
    // right and bottom edges.
    setGeometry(keptClear(QRect(static_cast<int>(host->width() - kInset) - size.width() + kShadowMargin,
                                static_cast<int>(host->height() - kInset) - size.height() + kShadowMargin, size.width(),
                                size.height())));
    // Clicks beside a narrower card reach the screen under it.
    QRegion region;
    for (const Card& card : cards_)
        region += QRectF(card.origin, card.layout.size).adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin).toAlignedRect();
    if (cards_.empty()) {
        hide();
        return;
    }
    setMask(region);
    show();
    update();
}

QRect CornerCardStack::keptClear(QRect place) const
{
    // The papers in the Schedule's corner (tomorrow's slip, the shortfall mark) keep their places; the
    // cards step to their leading side.
    QWidget* top = window();
    QWidget* host = parentWidget();
    std::vector<QRect> papers;
    const auto& rects = MirnPanelAnchorStore::shared().rects();
    for (const char* name : {EveningRitualPanel::kSlipAnchor, WeekGridView::kShortfallSlipAnchor}) {
        const QRectF frame = rects.value(MirnPanelAnchor{QString::fromLatin1(name)});
        // Anchor frames are in window coordinates and are mapped to the host's, in which the stack
        // is placed. An empty frame means there is no paper to avoid.
        if (!frame.isEmpty() && top && host)
            papers.push_back(QRect(host->mapFrom(top, frame.topLeft().toPoint()), frame.size().toSize()));
    }
    // Taken from right to left because the cards only ever step left: moving clear of one paper
    // can bring them onto another further left, which is then still to be checked, but not back
    // onto one already passed.
    std::sort(papers.begin(), papers.end(), [](const QRect& a, const QRect& b) { return a.right() > b.right(); });
    for (const QRect& paper : papers) {
        const QRect cards = place.adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
        // Compared without the shadow margin, so a shadow may touch a paper but a card may not.
        // QRect's right edge is its last pixel inside, hence the 1: beside a paper starting at 800
        // the cards end at pixel 799 less the spacing, leaving a gap of exactly kSpacing.
        if (cards.intersects(paper))
            place.moveRight(paper.left() - static_cast<int>(kSpacing) + kShadowMargin - 1);
    }
    return place;
}

bool CornerCardStack::eventFilter(QObject* watched, QEvent* event)
{
    // A resize lays out again even under the pointer, because the old place was worked out from
    // the old host size. The event is passed on, so the host still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !cards_.empty())
        relayout(true);
    return QWidget::eventFilter(watched, event);
}

void CornerCardStack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = isDark(this);
    for (const Card& card : cards_) {
        // Clamped for the opacity only. The travel uses the raw value, so a spring running past 1
        // lifts the card slightly above its place before it settles.
        const double presence = std::clamp(card.presence->value(), 0.0, 1.0);
        if (presence <= 0.0 || card.layout.size.isEmpty())
            continue;
        painter.save();
        painter.setOpacity(presence);
        // In from the bottom edge: a card still arriving sits below its place.
        const double travel = travels_ ? (1.0 - card.presence->value()) * (height() - card.origin.y()) : 0.0;
        // In a widget 120 high, a card whose place is at 20 is drawn 75 lower at a presence of
        // 0.25; at 0 its top lies on the widget's bottom edge.
        const QRectF frame(card.origin + QPointF(0, travel), card.layout.size);
        QPainterPath shape;
        shape.addRoundedRect(frame, kCardRadius, kCardRadius);
        paintSoftShadow(painter, shape, QColor(0, 0, 0, 26), 5, QPointF(0, 2));
        painter.fillPath(shape, kCardFill.resolve(dark));
        // The border lies inside the card's edge.
        painter.setPen(QPen(withOpacity(MirnPalette::inkMuted.resolve(dark), 0.25), 0.6));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 0.6 pen, since a stroke is centred on its path; the radius shrinks by
        // the same amount to keep the corners parallel.
        painter.drawRoundedRect(frame.adjusted(0.3, 0.3, -0.3, -0.3), kCardRadius - 0.3, kCardRadius - 0.3);
        for (const TextRun& p : card.layout.runs) {
            painter.setFont(p.font);
            painter.setPen(withOpacity(p.ink.resolve(dark), p.opacity));
            // Wraps with the same flags that measure used, so the lines break as they were
            // measured.
            painter.drawText(p.frame.translated(frame.topLeft()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, p.text);
        }
        painter.restore();
    }
}

// Finds the clickable text under a point in this widget's coordinates. Leaving cards are passed
// over, so an action cannot be asked for again while its card fades.
std::optional<CornerCardStack::Target> CornerCardStack::targetAt(const QPointF& point) const
{
    for (const Card& card : cards_) {
        if (card.leaving)
            continue;
        for (const TextRun& p : card.layout.runs) {
            if (p.target && p.frame.translated(card.origin).contains(point))
                return p.target;
        }
    }
    return std::nullopt;
}

// Only emits the signal that belongs to the text hit; a click on plain text or padding does
// nothing. The card stays until setInputs no longer asks for it.
void CornerCardStack::clickAt(const QPointF& point)
{
    const std::optional<Target> target = targetAt(point);
    if (!target)
        return;
    switch (*target) {
    case Target::undo:
        Q_EMIT undoRequested();
        break;
    case Target::putBack:
        Q_EMIT dueTodayActionRequested(DueTodayAction::putBack);
        break;
    case Target::changeDeadline:
        Q_EMIT dueTodayActionRequested(DueTodayAction::changeDeadline);
        break;
    case Target::acceptCompletionPull:
        Q_EMIT completionPullAccepted();
        break;
    case Target::undoDelete:
        Q_EMIT deleteUndoRequested();
        break;
    case Target::dismissWriteFailure:
        Q_EMIT writeFailureDismissed();
        break;
    }
}

void CornerCardStack::enterEvent(QEnterEvent* event)
{
    pointerInside_ = true;
    QWidget::enterEvent(event);
}

void CornerCardStack::leaveEvent(QEvent* event)
{
    // Cleared before the layout that was held back, which would otherwise be held again.
    pointerInside_ = false;
    if (relayoutHeld_)
        relayout();
    QWidget::leaveEvent(event);
}

void CornerCardStack::mouseMoveEvent(QMouseEvent* event)
{
    // A move also counts as being inside, so the cards hold still even if no enter event came
    // first.
    pointerInside_ = true;
    setCursor(targetAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void CornerCardStack::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        clickAt(event->position());
    QWidget::mouseReleaseEvent(event);
}

}  // namespace mirn
