/*
 * Turns one item of the full forest map into what its card shows. The item is a variant that both
 * card() and position() visit, so a new alternative needs a branch in card() and, for position(),
 * a `position` member or a branch of its own. card() builds its lines from the static helpers,
 * which take care of dates, capitals and missing names, and reads a wood's name from the map
 * passed in.
 */
#include "forest/ForestLandmark.h"

#include "forest/ForestMap.h"

#include <QLocale>
#include <cmath>

namespace mirn {

namespace {

// Merges several lambdas into one callable, so that std::visit picks the overload by the type the
// variant holds.
template <class... Ts>
struct LandmarkVisitor : Ts... {
    using Ts::operator()...;
};

QString landmarkFirstUpper(const QString& text) { return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1); }

}  // namespace

std::optional<ForestPoint> ForestLandmark::position() const {
    // The generic lambda takes whatever is not a Wood; for a Wood both match equally well and the
    // non-template one wins.
    return std::visit(LandmarkVisitor{[](const Wood&) -> std::optional<ForestPoint> { return std::nullopt; },
                                      [](const auto& item) -> std::optional<ForestPoint> { return item.position; }},
                      value);
}

QString ForestLandmark::kindCaption(ForestEncounters::Landmark::Kind kind) {
    using Kind = ForestEncounters::Landmark::Kind;
    switch (kind) {
    case Kind::waystone: return QStringLiteral("A WAYSTONE");
    case Kind::standingStones: return QStringLiteral("STANDING STONES");
    case Kind::grotto: return QStringLiteral("A GROTTO");
    case Kind::tendedField: return QStringLiteral("A TENDED FIELD");
    case Kind::shrine: return QStringLiteral("A SHRINE");
    case Kind::hut: return QStringLiteral("A HUT");
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new kind is left out.
    return {};
}

QString ForestLandmark::caption(const QString& text, std::optional<platform::Date> date) {
    if (!date)
        return text;
    // The day is taken in the user's time zone, so a moment late in the evening UTC can show as
    // the next day.
    const QDate day = date->toQDateTime().toLocalTime().date();
    return text + QStringLiteral(" · ") + QLocale().toString(day, QStringLiteral("d MMMM yyyy")).toLower();
}

QString ForestLandmark::shownPracticeName(const std::optional<QString>& name) {
    return name ? landmarkFirstUpper(*name) : QStringLiteral("a practice");
}

ForestLandmark::Card ForestLandmark::card(const ForestMap& map, const std::function<std::optional<QString>(const QUuid&)>& practiceName) const {
    // An empty practiceName is treated like an unknown id, because calling an empty std::function
    // throws.
    auto nameOf = [&](const QUuid& id) { return shownPracticeName(practiceName ? practiceName(id) : std::nullopt); };
    return std::visit(
        LandmarkVisitor{
            [&](const ForestEncounters::Spring& s) {
                return Card{caption(QStringLiteral("A SPRING"), s.date), QStringLiteral("You started %1 here").arg(nameOf(s.habitID)), std::nullopt};
            },
            [&](const ForestEncounters::Cairn& c) {
                return Card{caption(QStringLiteral("A CAIRN"), c.date), QStringLiteral("\u201C%1\u201D").arg(c.note), nameOf(c.habitID)};
            },
            [&](const ForestEncounters::Overlook& o) {
                // Truncated, not rounded: 99.9 hours reads as 99.
                const auto hours = static_cast<long long>(std::trunc(o.tierHours));
                return Card{caption(QStringLiteral("AN OVERLOOK"), o.date), QStringLiteral("%1 hours into %2").arg(hours).arg(displayName(o.domain)),
                            QStringLiteral("From here, the map shows farther")};
            },
            [&](const Wood& w) {
                const auto it = map.woodNames.find(w.habitID);
                return Card{QStringLiteral("A WOOD"), it != map.woodNames.end() ? it->second : QStringLiteral("Not yet named"), std::nullopt};
            },
            [&](const ForestEncounters::Landmark& l) { return Card{caption(kindCaption(l.kind), l.date), l.reason, std::nullopt}; }},
        value);
}

}  // namespace mirn
