#pragma once

#include "ui/kit/AppTab.h"

#include <QPointF>
#include <QRectF>
#include <array>
#include <optional>

namespace mirn {

// Where the left rail puts its parts for a given height: the logo at the top of the column, the four
// tab items and the settings gear below it (the gear stands for the Settings tab). The column sits
// with at least 48 above it, taking one share of the spare height above and two below.
class RailLayout {
public:
    static constexpr double kWidth = 62;        // 4 leading inset + the 58 column
    static constexpr double kColumnWidth = 58;
    static constexpr double kItemWidth = 46;
    static constexpr double kItemHeight = 38;
    static constexpr double kItemSpacing = 9;
    static constexpr double kLogoSide = 30;
    static constexpr double kMinimumSpacer = 48;

    // The items from top to bottom; `settings` is the gear.
    static constexpr std::array<AppTab, 5> kItems{AppTab::now, AppTab::calendar, AppTab::tasks, AppTab::renaissance,
                                                  AppTab::settings};

    explicit RailLayout(double height);

    // The least height that shows the whole column with its spacers at their minimum (48 above, 48
    // below).
    static double minimumHeight();

    QRectF column() const;
    // The rounded surface behind the column, 4 in from each side of it.
    QRectF surface() const;
    QRectF logo() const;
    QRectF item(AppTab tab) const;
    // The padded stack of the items, where the pointer hovers them.
    QRectF itemStack() const;

    // What a click at the point lands on: an item (the tab it stands for), the logo (`now` through
    // `isLogo`), or nothing.
    struct Hit {
        AppTab tab;
        bool isLogo = false;
        bool operator==(const Hit&) const = default;
    };
    std::optional<Hit> hitTest(const QPointF& point) const;
    // The item the hover wash sits under: over the item stack, the one whose centre line is nearest in
    // height (an earlier item wins a tie); outside the stack none.
    std::optional<AppTab> hoverTarget(const QPointF& point) const;

private:
    double columnTop_;
};

}  // namespace mirn
