#pragma once

#include "platform/Date.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace mirn {

// The three bands of cognitive load: high from 0.7, medium from 0.3, low below.
enum class LoadBand { high, medium, low };

LoadBand loadBand(double load);

// The key of every per-title statistic: lower-cased, split at white space with empty pieces dropped,
// joined with single spaces. Empty for a title of white space only.
QString learningTitleKey(const QString& title);

// Order of stored keys: by Unicode scalar values of the canonically composed texts.
bool unicodeScalarLess(const QString& a, const QString& b);

// Where an applied duration correction came from: a concept keyword (with that keyword), a recurring
// title, or the load-band floor.
struct DurationCorrectionSource {
    enum class Kind { concept_, recurring, floor };

    Kind kind = Kind::floor;
    QString conceptKey;  // only for `concept_`

    static DurationCorrectionSource concept_(const QString& key) { return {Kind::concept_, key}; }
    static DurationCorrectionSource recurring() { return {Kind::recurring, {}}; }
    static DurationCorrectionSource floor() { return {Kind::floor, {}}; }

    bool isConcept() const { return kind == Kind::concept_; }
    // Equal by kind and, for a concept, by key.
    bool operator==(const DurationCorrectionSource& other) const
    {
        return kind == other.kind && (kind != Kind::concept_ || conceptKey == other.conceptKey);
    }
};

// What finished work taught about how long tasks take against their estimates: one ratio (actual ÷
// estimated) per recurring title key, per concept keyword and per load band (the floor). A plain value
// rebuilt from the personal speed profile whenever it is needed; it never touches storage.
struct LearnedDurationModel {
    struct KeyStat {
        double ratio = 1.0;
        qint64 samples = 0;
        platform::Date lastUpdated;

        // Dates play no part.
        bool operator==(const KeyStat& other) const { return ratio == other.ratio && samples == other.samples; }
    };

    // One ratio and sample count per load band.
    struct FloorSnapshot {
        double highRatio = 1.0;
        qint64 highSamples = 0;
        double medRatio = 1.0;
        qint64 medSamples = 0;
        double lowRatio = 1.0;
        qint64 lowSamples = 0;

        // The ratio of the load's band, pulled towards 1.0 while the band has few samples and pooled
        // over the bands when it has very few; none while all bands together hold fewer than 7.
        std::optional<double> ratio(double load) const;

        bool operator==(const FloorSnapshot&) const = default;
    };

    struct Correction {
        double ratio = 1.0;
        DurationCorrectionSource source;

        bool operator==(const Correction&) const = default;
    };

    static constexpr double kMinSampleRatio = 0.25;
    static constexpr double kMaxSampleRatio = 4.0;
    static constexpr int kMaxEntries = 500;
    static constexpr platform::TimeInterval kSingleSampleLifetime = 2592000.0;  // 30 days

    std::map<QString, KeyStat> recurring;
    std::map<QString, KeyStat> concept_;
    // A model built by the profile always carries one.
    std::optional<FloorSnapshot> floor;

    // The title key's ratio, else the first concept key that yields one; never `floor`.
    std::optional<Correction> correction(const std::optional<QString>& titleKey, const QStringList& conceptKeys) const;
    // The full lookup every caller performs: `correction`, else the floor's ratio for the load.
    std::optional<Correction> lookup(const std::optional<QString>& titleKey, const QStringList& conceptKeys, double load) const;
    // The ratio a statistic may contribute: none below 5 samples or within 0.15 of 1.0.
    static std::optional<double> trustedRatio(const std::optional<KeyStat>& stat);

    // Learns from one finished task (estimate and actual in the same unit, callers pass minutes) and
    // prunes both maps. A non-positive estimate or actual changes nothing at all.
    void record(const std::optional<QString>& titleKey, const std::optional<QString>& conceptKey, platform::Date now,
                double estimated, double actual);
    // The map without one-sample entries 30 days old or more, then cut to 500 entries.
    static std::map<QString, KeyStat> prune(std::map<QString, KeyStat> map, platform::Date now);

    // actual ÷ estimated, kept within 0.25...4.0 (a ratio that is not a number counts as 1.0).
    static double sampleRatio(double estimated, double actual);

    bool operator==(const LearnedDurationModel&) const = default;
};

}  // namespace mirn
