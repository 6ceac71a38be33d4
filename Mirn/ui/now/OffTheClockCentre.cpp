/*
 * Positions the offer by hand, on a row that has no layout of its own. The left edge depends on
 * the entry width last measured, so the offer has to be changed first and refresh() called after
 * it. refresh() measures, announces the new size hint and places the offer, while a resize only
 * places it again.
 */
#include "ui/now/OffTheClockCentre.h"

#include "ui/now/NowButtons.h"
#include "ui/now/OffTheClockParts.h"

#include <algorithm>
#include <cmath>

namespace mirn {

OffTheClockCentreRow::OffTheClockCentreRow(OffTheClockOffer* offer, double entryRowWidth, QWidget* parent)
    : QWidget(parent), offer_(offer), entryRowWidth_(entryRowWidth)
{
    setObjectName(QStringLiteral("offTheClockCentreRow"));
    offer_->setParent(this);
}

double OffTheClockCentreRow::reduceEntryWidths(const std::vector<double>& reports)
{
    double widest = 0.0;
    for (double report : reports)
        widest = std::max(widest, report);
    return widest;
}

void OffTheClockCentreRow::refresh()
{
    std::vector<double> reports;
    for (QWidget* entry : {static_cast<QWidget*>(offer_->backlogEntry()), static_cast<QWidget*>(offer_->practiceEntry())}) {
        // Visibility is asked relative to the offer, so an entry counts even while the whole face
        // is still hidden.
        if (entry && entry->isVisibleTo(offer_))
            reports.push_back(entry->sizeHint().width());
    }
    const double reported = reduceEntryWidths(reports);
    if (reported > 0.0)
        entryRowWidth_ = reported;
    updateGeometry();
    place();
}

QSize OffTheClockCentreRow::sizeHint() const
{
    const QSize offer = offer_->sizeHint();
    // Room for the offer to reach right of the centre line by all but half its entry row.
    const int reach = static_cast<int>(std::ceil(std::max(0.0, offer.width() - 0.5 * entryRowWidth_)));
    // With an offer of 300 and an entry row of 172, reach is 214 and the hint 428: the offer then
    // starts at 128 and just fits.
    return {2 * reach, offer.height()};
}

QSize OffTheClockCentreRow::minimumSizeHint() const
{
    return {0, offer_->sizeHint().height()};
}

void OffTheClockCentreRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void OffTheClockCentreRow::place()
{
    const QSize hint = offer_->sizeHint();
    // In a row 560 wide with entries of 172, the offer starts at 194 and gets at most 366.
    const double left = std::max(0.0, offerLeft(width() / 2.0, entryRowWidth_));
    const int x = static_cast<int>(std::lround(left));
    offer_->setGeometry(x, 0, std::min(hint.width(), std::max(0, width() - x)), std::max(hint.height(), height()));
}

}  // namespace mirn
