#pragma once

#include "forest/ForestEncounters.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <variant>

namespace mirn {

struct ForestMap;

// What a card of the full forest map is about: a spring, cairn, overlook, a practice's wood or a landmark.
struct ForestLandmark {
    struct Wood {
        QUuid habitID;
        bool operator==(const Wood&) const = default;
    };
    using Value = std::variant<ForestEncounters::Spring, ForestEncounters::Cairn, ForestEncounters::Overlook, Wood, ForestEncounters::Landmark>;

    Value value;

    bool operator==(const ForestLandmark&) const = default;

    // The world position the card is placed beside; none for a wood.
    std::optional<ForestPoint> position() const;

    // The card's lines: the small-caps caption (with its date), the italic body and an optional
    // secondary line.
    struct Card {
        QString caption;
        QString body;
        std::optional<QString> secondary;
        bool operator==(const Card&) const = default;
    };
    // `practiceName` gives a practice's name by id, none when no such practice exists.
    Card card(const ForestMap& map, const std::function<std::optional<QString>(const QUuid&)>& practiceName) const;

    static QString kindCaption(ForestEncounters::Landmark::Kind kind);
    // The caption, then " · " and the date as "d MMMM yyyy" in the current locale, lowercased.
    static QString caption(const QString& text, std::optional<platform::Date> date);
    // A stored name with its first character uppercased; "a practice" when there is none.
    static QString shownPracticeName(const std::optional<QString>& name);
};

}  // namespace mirn
