/*
 * Places a single child across the full width of its area and a little above the middle of the
 * height. The height is counted from recoveringTopInset above the area, as if the strip on top
 * belonged to it. setGeometry() asks the child for its height at the given width and lets
 * placementY() turn that into a top edge.
 */
#include "ui/now/OpticallyCentredGroup.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace mirn {

OpticallyCentredGroup::OpticallyCentredGroup(double recoveringTopInset, QWidget* parent) : QLayout(parent), inset_(recoveringTopInset)
{
    setContentsMargins(0, 0, 0, 0);
}

OpticallyCentredGroup::~OpticallyCentredGroup()
{
    delete item_;
}

QSizeF OpticallyCentredGroup::sizeThatFits(std::optional<double> width, std::optional<double> height, std::optional<double> contentHeight)
{
    const double w = width.value_or(10.0);
    double h = height.value_or(10.0);
    if (contentHeight)
        h = std::max(h, *contentHeight);
    return {w, h};
}

// With top 50, height 700, inset 50 and content 300, 450 is free and y is 216, where the true
// middle would be 225. Content of 720 gives 14.4, which the last line raises to 50, the top of the
// bounds.
double OpticallyCentredGroup::placementY(const QRectF& bounds, double recoveringTopInset, double contentHeight)
{
    const double free = std::max(0.0, bounds.height() + recoveringTopInset - contentHeight);
    const double y = (bounds.top() - recoveringTopInset) + 0.48 * free;
    return std::max(y, bounds.top());
}

void OpticallyCentredGroup::setRecoveringTopInset(double inset)
{
    if (inset_ == inset)
        return;
    inset_ = inset;
    invalidate();
}

void OpticallyCentredGroup::addItem(QLayoutItem* item)
{
    if (item_) {
        // One child only; a second one is not placed.
        delete item;
        return;
    }
    item_ = item;
}

// The caller becomes the owner; clearing item_ keeps the destructor from deleting the item again.
QLayoutItem* OpticallyCentredGroup::takeAt(int index)
{
    if (index != 0 || !item_)
        return nullptr;
    QLayoutItem* item = item_;
    item_ = nullptr;
    return item;
}

double OpticallyCentredGroup::contentHeight(int width) const
{
    if (!item_)
        return 0.0;
    // Wrapped text grows taller as it gets narrower, so a child that can tell is asked for its
    // height at the actual width.
    return item_->hasHeightForWidth() ? item_->heightForWidth(width) : item_->sizeHint().height();
}

QSize OpticallyCentredGroup::sizeHint() const
{
    const QSize content = item_ ? item_->sizeHint() : QSize(10, 10);
    return {content.width(), std::max(10, content.height())};
}

QSize OpticallyCentredGroup::minimumSize() const
{
    return item_ ? item_->minimumSize() : QSize(0, 0);
}

void OpticallyCentredGroup::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (!item_)
        return;
    // A taller content starts at the top edge and runs past the bottom.
    const double h = contentHeight(rect.width());
    const double y = placementY(QRectF(rect), inset_, h);
    item_->setGeometry(QRect(rect.x(), static_cast<int>(std::lround(y)), rect.width(), static_cast<int>(std::ceil(h))));
}

}  // namespace mirn
