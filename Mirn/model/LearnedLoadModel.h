#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace mirn {

// How heavy (0...1) the person's tasks turned out to be, per title key, shared within families of
// titles that differ only by a trailing sequence number ("Read chapter 3", "Read chapter 4"). A load
// the person set always outranks one the program inferred. A plain value; the personal speed profile
// keeps the stored copy as JSON.
struct LearnedLoadModel {
    struct Entry {
        std::optional<QString> familyKey;
        std::optional<double> inferred;
        std::optional<double> userSet;
        platform::Date lastUpdated;

        bool operator==(const Entry&) const = default;
    };

    // One task taking part in `familyAlignment`.
    struct FamilyMember {
        QString id;
        QString title;
        double load = 0.5;
        bool userSet = false;
        std::optional<QString> category;
    };

    static constexpr int kMaxEntries = 500;
    static constexpr double kAlignmentSpread = 0.15;

    std::map<QString, Entry> entries;

    static QString titleKey(const QString& title);
    // The title key without its trailing sequence numbers (and a "part"/"no" right before one); none
    // unless a number was removed and at least two words remain.
    static std::optional<QString> familyKey(const QString& title);
    // For a word already trimmed and lower-cased: digits, a roman numeral from ii to xv, or v2 / v.3.
    static bool isSequenceToken(const QString& token);

    // The title's user-set load, the family's agreed user-set load, the title's inferred load, then the
    // median of the family's loads.
    std::optional<double> load(const QString& title) const;
    // The user-set load all entries of the title's family agree on; none when they differ.
    std::optional<double> familyUserSetLoad(const QString& title) const;
    // Each family entry's user-set, else inferred load, ordered by title key; `excluding`'s own entry
    // left out.
    std::vector<double> familyLoads(const QString& title, const std::optional<QString>& excluding = std::nullopt) const;
    static std::optional<double> median(std::vector<double> values);
    // At most 500 entries: inferred-only entries go first, oldest first.
    LearnedLoadModel pruned() const;
    // Member id → suggested load for the members a family agreement moves (the caller passes 0.15).
    static std::map<QString, double> familyAlignment(const std::vector<FamilyMember>& members, double spreadThreshold);

    // Stored form: {"entries": {key: {"familyKey", "inferred", "userSet", "lastUpdated"}}}, dates as
    // seconds since 2001. Encoding throws platform::json::EncodingError for a load that is not finite.
    QByteArray encoded() const;
    // None for bytes that are not a model.
    static std::optional<LearnedLoadModel> decoded(const QByteArray& json);

    bool operator==(const LearnedLoadModel&) const = default;
};

}  // namespace mirn
