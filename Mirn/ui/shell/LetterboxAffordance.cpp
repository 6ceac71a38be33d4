/*
 * Shows the letterbox mark as a button, plays an arrival on it when the store brings a new letter,
 * and opens or closes the drawer panel. Store changes are compared with a baseline of letter ids
 * that is taken afresh at each show. `panelID_` is the single record of an open drawer:
 * `toggleDrawer` sets it, and the panel's dismiss handler clears it and tells the tour.
 */
#include "ui/shell/LetterboxAffordance.h"

#include "letters/LetterboxStore.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/shell/LetterboxDrawer.h"
#include "ui/tour/TourController.h"

#include <QPointer>

namespace mirn {

LetterboxAffordance::LetterboxAffordance(LetterboxStore& store, PanelPresenter& panels,
                                         std::function<platform::Date()> now,
                                         std::function<platform::Calendar()> calendar, QWidget* parent)
    : QAbstractButton(parent), store_(store), panels_(panels), now_(std::move(now)), calendar_(std::move(calendar))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Letterbox"));
    setAccessibleDescription(QStringLiteral("Notes about your schedule"));
    setToolTip(QStringLiteral("Letterbox"));
    mark_ = new LetterArrivalMark(LetterArrivalStyle::posted, 0, MirnMotion::reduceMotion(), this);
    // Both children let the mouse through, so that presses reach the button and `hitButton` can
    // judge them.
    mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    squareWidget_ = new QWidget(this);
    squareWidget_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The drawer opens beside the square, and the tour points at it.
    reportPanelAnchor(squareWidget_, MirnPanelAnchor{QString::fromLatin1(kAnchor)});
    // `sizeHint` asks the mark for its size, so the mark has to exist by now.
    setFixedSize(sizeHint());
    mark_->setGeometry(rect());
    squareWidget_->setGeometry(square());
    connect(this, &QAbstractButton::clicked, this, &LetterboxAffordance::toggleDrawer);
    connect(&store_, &LetterboxStore::lettersChanged, this, &LetterboxAffordance::lettersChanged);
}

QSize LetterboxAffordance::sizeHint() const
{
    return mark_->sizeHint().expandedTo(QSize(kSide, kSide));
}

QRect LetterboxAffordance::square() const
{
    // Centred in the widget: at a width of 60 the left edge lies at (60 - 28) / 2 = 16.
    return {(width() - kSide) / 2, (height() - kSide) / 2, kSide, kSide};
}

void LetterboxAffordance::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    mark_->setGeometry(rect());
    squareWidget_->setGeometry(square());
}

bool LetterboxAffordance::hitButton(const QPoint& position) const
{
    return square().contains(position);
}

void LetterboxAffordance::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // Letters already there, or that came while the button was away, are no arrival.
    trigger_.observe(store_.letters());
    lastOrder_.clear();
    for (const Letter& letter : store_.letters())
        lastOrder_.push_back(letter.id);
}

void LetterboxAffordance::lettersChanged()
{
    // Changes while hidden are passed over; the next `showEvent` takes them into the baseline.
    if (!isVisible())
        return;
    std::vector<QUuid> order;
    for (const Letter& letter : store_.letters())
        order.push_back(letter.id);
    // A change that leaves the same ids in the same order, such as a reworded line, stops here.
    if (order == lastOrder_)
        return;
    lastOrder_ = order;
    if (trigger_.observe(store_.letters())) {
        ++arrivals_;
        mark_->setReduceMotion(MirnMotion::reduceMotion());
        mark_->setArrivals(arrivals_);
        Q_EMIT arrivalsChanged(arrivals_);
    }
}

void LetterboxAffordance::toggleDrawer()
{
    if (panelID_) {
        // The panel's own dismiss handler clears the state.
        panels_.dismiss(*panelID_);
        return;
    }
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = kDrawerWidth;
    panel.surface = MirnPanelSurface::app;
    panel.placement = MirnPanelPlacement::anchored(QString::fromLatin1(kAnchor));
    // The content builder captures the store and copies of the two functions rather than the
    // button, so it does not depend on the button's lifetime.
    LetterboxStore* store = &store_;
    // The tour's no-room letter goes first in the drawer and lights as "tourLetter".
    const std::optional<QString> tourTask = TourController::shared() ? TourController::shared()->tourTaskID() : std::nullopt;
    panel.content = [store, now = now_, calendar = calendar_, tourTask](std::function<void()>) -> QWidget* {
        return new LetterboxDrawerContainer(*store, now, calendar, tourTask);
    };
    QPointer<LetterboxAffordance> self(this);
    const QUuid id = panel.id;
    panel.onDismiss = [self, id] {
        // The button may be gone before its panel, and a late dismissal of an earlier panel must
        // not clear the state of a newer one.
        if (!self || self->panelID_ != id)
            return;
        self->panelID_.reset();
        if (TourController* tour = TourController::shared())
            tour->setLetterboxDrawerIsOpen(false);
        Q_EMIT self->drawerOpenChanged(false);
    };
    // Stored before the panel is moved into `present`, because `onDismiss` ignores an id that does
    // not match.
    panelID_ = panel.id;
    panels_.present(std::move(panel));
    if (TourController* tour = TourController::shared())
        tour->setLetterboxDrawerIsOpen(true);
    Q_EMIT drawerOpenChanged(true);
}

void LetterboxAffordance::paintEvent(QPaintEvent*)
{
    // The mark draws itself.
}

}  // namespace mirn
