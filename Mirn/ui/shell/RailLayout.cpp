/*
 * Derives the rail's rectangles and pointer lookups from one stored number, columnTop_. The logo,
 * the items and the surface are offsets from it, so they move together when the height changes.
 * The order of kItems sets the position of each item, and both lookups use the same rectangles
 * that are painted.
 */
#include "ui/shell/RailLayout.h"

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

constexpr double kLeadingInset = 4;
constexpr double kLogoTop = 22;
constexpr double kLogoBottom = 20;
constexpr double kStackSide = 6;
constexpr double kStackBottom = 18;
constexpr double kLogoBlock = kLogoTop + RailLayout::kLogoSide + kLogoBottom;
// Five items and four gaps: 5 * 38 + 4 * 9 + 18 = 244. With the logo block of 22 + 30 + 20 = 72
// the column is 316 high.
constexpr double kStackHeight =
    RailLayout::kItems.size() * RailLayout::kItemHeight + (RailLayout::kItems.size() - 1) * RailLayout::kItemSpacing + kStackBottom;
constexpr double kColumnHeight = kLogoBlock + kStackHeight;

}  // namespace

// At height 600 the top is (600 - 316) / 3, about 94.7. At the minimum height of 412 a third would
// be 32, so 48 is used.
RailLayout::RailLayout(double height)
{
    // Three spacers share what the column leaves (48, 48 and 0 at least); the one above gets a third
    // of it, never less than its minimum.
    columnTop_ = std::max(kMinimumSpacer, (height - kColumnHeight) / 3.0);
}

double RailLayout::minimumHeight()
{
    return 2 * kMinimumSpacer + kColumnHeight;
}

QRectF RailLayout::column() const
{
    return {kLeadingInset, columnTop_, kColumnWidth, kColumnHeight};
}

QRectF RailLayout::surface() const
{
    return column().adjusted(4, 0, -4, 0);
}

QRectF RailLayout::logo() const
{
    return {kLeadingInset + (kColumnWidth - kLogoSide) / 2, columnTop_ + kLogoTop, kLogoSide, kLogoSide};
}

QRectF RailLayout::itemStack() const
{
    return {kLeadingInset, columnTop_ + kLogoBlock, kColumnWidth, kStackHeight};
}

QRectF RailLayout::item(AppTab tab) const
{
    // A tab missing from kItems would get index 5, one place below the gear.
    const auto index = static_cast<double>(std::find(kItems.begin(), kItems.end(), tab) - kItems.begin());
    return {kLeadingInset + kStackSide, columnTop_ + kLogoBlock + index * (kItemHeight + kItemSpacing), kItemWidth,
            kItemHeight};
}

std::optional<RailLayout::Hit> RailLayout::hitTest(const QPointF& point) const
{
    if (logo().contains(point))
        return Hit{AppTab::now, true};
    for (AppTab tab : kItems) {
        if (item(tab).contains(point))
            return Hit{tab, false};
    }
    return std::nullopt;
}

std::optional<AppTab> RailLayout::hoverTarget(const QPointF& point) const
{
    if (!itemStack().contains(point))
        return std::nullopt;
    std::optional<AppTab> nearest;
    double best = 0;
    for (AppTab tab : kItems) {
        const double distance = std::abs(item(tab).center().y() - point.y());
        // The first item is taken unconditionally, so best needs no large starting value. At 40
        // below the stack's top, the centres at 19 and 66 are 21 and 26 away, so the first item
        // wins.
        if (!nearest || distance < best) {
            nearest = tab;
            best = distance;
        }
    }
    return nearest;
}

}  // namespace mirn
