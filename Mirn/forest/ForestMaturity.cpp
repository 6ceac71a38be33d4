/*
 * Maps practised hours and a pace to a fraction of at most 1, and a pace to and from its raw text,
 * which also feeds the hash; a pace missing from the list of all paces cannot be read back from
 * text.
 */
#include "forest/ForestMaturity.h"

#include <QHash>

namespace mirn {

std::array<ForestMaturity::Pace, 4> ForestMaturity::allPaces() { return {Pace::fixed, Pace::lifetime, Pace::decade, Pace::year}; }

QString ForestMaturity::rawValue(Pace pace) {
    switch (pace) {
    case Pace::fixed: return QStringLiteral("fixed");
    case Pace::lifetime: return QStringLiteral("lifetime");
    case Pace::decade: return QStringLiteral("decade");
    case Pace::year: return QStringLiteral("year");
    }
    return {};
}

std::optional<ForestMaturity::Pace> ForestMaturity::paceFromRaw(const QString& text) {
    for (const Pace pace : allPaces())
        if (rawValue(pace) == text)
            return pace;
    return std::nullopt;
}

double ForestMaturity::progress(Pace pace, double practicedHours) {
    double span = 0.0;
    switch (pace) {
    case Pace::fixed: return 0.0;
    case Pace::lifetime: span = 10000.0; break;
    case Pace::decade: span = 2000.0; break;
    case Pace::year: span = 500.0; break;
    }
    // 500 hours give 0.25 at the decade pace (500 / 2000) and 1 at the year pace.
    const double fraction = practicedHours / span;
    return fraction < 1.0 ? fraction : 1.0;
}

std::size_t ForestMaturity::hash() const {
    // Negative and positive zero compare equal, so they must hash alike too.
    const double hours = practicedHours == 0.0 ? 0.0 : practicedHours;
    return static_cast<std::size_t>(qHashMulti(0, hours, rawValue(pace)));
}

}  // namespace mirn
