#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <optional>

namespace mirn {

// How mature the drawn forest looks: practised hours against a pace.
struct ForestMaturity {
    enum class Pace { fixed, lifetime, decade, year };

    double practicedHours = 0.0;
    Pace pace = Pace::fixed;

    bool operator==(const ForestMaturity&) const = default;

    static std::array<Pace, 4> allPaces();
    static QString rawValue(Pace pace);
    static std::optional<Pace> paceFromRaw(const QString& text);
    // 0 for `fixed`; otherwise hours over the pace's span, capped at 1 (not a number gives 1).
    static double progress(Pace pace, double practicedHours);
    double progress() const { return progress(pace, practicedHours); }
    // Hours (negative zero as zero) and then the pace's raw text.
    std::size_t hash() const;
};

}  // namespace mirn
