/*
 * A wrapping layout for chips. lines() does the breaking for both passes: fittingSize() measures
 * with it for the size hint and the height for a width, and setGeometry() places the items with
 * it. Items that are empty, such as hidden widgets, take no room in either pass.
 */
#include "ui/study/PracticeChipFlow.h"

#include <QWidget>
#include <cmath>
#include <limits>

namespace mirn {

PracticeChipFlow::PracticeChipFlow(qreal spacing, qreal lineSpacing, Qt::Alignment alignment, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing), alignment_(alignment)
{
    setContentsMargins(0, 0, 0, 0);
}

// takeAt() removes the item before it is deleted, so the loop ends with an empty list.
PracticeChipFlow::~PracticeChipFlow()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

// Greedy breaking: a chip joins the line while the width with its gap stays within maxWidth.
// Widths 60, 50 and 40 with spacing 8 in 120 give 60 + 8 + 50 = 118 on the first line; 118 + 8 +
// 40 = 166 is too wide, so 40 starts the second. The first chip of a line is never tested, so no
// line is empty.
std::vector<PracticeChipFlow::Line> PracticeChipFlow::lines(const std::vector<QSizeF>& sizes, qreal maxWidth, qreal spacing)
{
    std::vector<Line> result;
    Line current;
    for (const QSizeF& size : sizes) {
        if (!current.sizes.empty() && current.width + spacing + size.width() > maxWidth) {
            result.push_back(current);
            current = Line{};
            current.width = size.width();
        } else if (!current.sizes.empty()) {
            current.width += spacing + size.width();
        } else {
            current.width = size.width();
        }
        current.sizes.push_back(size);
        current.height = std::max(current.height, size.height());
    }
    if (!current.sizes.empty())
        result.push_back(current);
    return result;
}

std::vector<QSizeF> PracticeChipFlow::itemSizes() const
{
    std::vector<QSizeF> sizes;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        sizes.push_back(QSizeF(item->sizeHint()));
    }
    return sizes;
}

QSizeF PracticeChipFlow::fittingSize(qreal maxWidth) const
{
    const auto broken = lines(itemSizes(), maxWidth, spacing_);
    if (broken.empty())
        return {0, 0};
    qreal height = 0;
    qreal widest = 0;
    for (const Line& line : broken) {
        height += line.height;
        widest = std::max(widest, line.width);
    }
    // Gaps lie only between lines: three lines have two. The early return above keeps the unsigned
    // size from going below zero here.
    height += lineSpacing_ * static_cast<qreal>(broken.size() - 1);
    return {std::min(maxWidth, widest), height};
}

void PracticeChipFlow::addItem(QLayoutItem* item)
{
    items_.append(item);
}

QLayoutItem* PracticeChipFlow::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* PracticeChipFlow::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize PracticeChipFlow::sizeHint() const
{
    // Without a width limit nothing wraps, so the preferred size is one single line.
    const QSizeF size = fittingSize(std::numeric_limits<qreal>::infinity());
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QSize PracticeChipFlow::minimumSize() const
{
    // The width stays 0, so the layout may be squeezed and wrap; only the tallest item's minimum
    // height counts.
    QSize widest(0, 0);
    for (QLayoutItem* item : items_)
        widest = widest.expandedTo(QSize(0, item->minimumSize().height()));
    return widest;
}

int PracticeChipFlow::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(fittingSize(width).height()));
}

void PracticeChipFlow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // Must skip the same items as itemSizes(), because `next` pairs sizes with items by position.
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty())
            shown.push_back(item);
    }
    const auto broken = lines(itemSizes(), rect.width(), spacing_);
    std::size_t next = 0;
    qreal y = rect.top();
    for (const Line& line : broken) {
        // No alignment at all counts as left; anything other than left is centred.
        qreal x = (alignment_ & Qt::AlignLeft) || alignment_ == Qt::Alignment() ? rect.left()
                                                                                 : rect.left() + (rect.width() - line.width) * 0.5;
        for (const QSizeF& size : line.sizes) {
            const QRectF frame(x, y + (line.height - size.height()) * 0.5, size.width(), size.height());
            shown[next++]->setGeometry(frame.toRect());
            x += size.width() + spacing_;
        }
        y += line.height + lineSpacing_;
    }
}

}  // namespace mirn
