/*
 * Learns how actual durations compare with estimates and turns that into correction ratios.
 * Recording clamps one actual-to-estimated ratio, folds it into a running average for the title
 * and for the concept, and then prunes both maps. A lookup goes from the specific to the general:
 * title, then concepts in the order given, then the floor snapshot for the load band. With few
 * samples, a ratio is left out or drawn towards 1.0, so that a handful of sessions cannot swing an
 * estimate.
 */
#include "model/LearnedDurationModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mirn {

namespace {

// A ratio this close to 1.0 is no correction; the margin keeps a difference of exactly 0.15, which
// doubles cannot hold exactly, on the "no correction" side.
constexpr double kNeutralBand = 0.15;
constexpr double kBoundarySlack = 1e-9;

// Pulls a ratio towards 1.0 in proportion to how far `samples` is from `full`.
double blendedRatio(double ratio, qint64 samples, double full)
{
    // With 6 samples of 12 the weight is 0.5, so a ratio of 1.5 becomes 0.5 + 0.75 = 1.25. The
    // weight exceeds 1 if `samples` is above `full`, so callers switch to the plain ratio before
    // that.
    const double weight = static_cast<double>(samples) / full;
    return 1.0 - weight + ratio * weight;
}

// Lower groups are dropped first: a single sample, then fewer than 5, then the keys with enough
// samples to be used in corrections.
int pruneGroup(const LearnedDurationModel::KeyStat& stat)
{
    if (stat.samples == 1)
        return 0;
    return stat.samples < 5 ? 1 : 2;
}

}  // namespace

// The limits belong to the upper band: 0.7 is high and 0.3 is medium. NaN fails both comparisons
// and ends up low.
LoadBand loadBand(double load)
{
    if (load >= 0.7)
        return LoadBand::high;
    if (load >= 0.3)
        return LoadBand::medium;
    return LoadBand::low;
}

// Lowers the case and reduces each run of white space to one space, so "  Read \t Book " becomes
// "read book". A title of nothing but white space gives an empty key, which lookup and recording
// skip.
QString learningTitleKey(const QString& title)
{
    const QString lower = title.toLower();
    QString key;
    key.reserve(lower.size());
    bool pendingSpace = false;
    for (const QChar ch : lower) {
        if (ch.isSpace()) {
            // Only noted here and written before the next visible character, so spaces at the
            // start and end never reach the key.
            pendingSpace = !key.isEmpty();
            continue;
        }
        if (pendingSpace)
            key.append(QLatin1Char(' '));
        pendingSpace = false;
        key.append(ch);
    }
    return key;
}

// QString's own order compares UTF-16 units, which puts characters beyond U+FFFF before U+E000 to
// U+FFFF. Composing first makes equivalent spellings of an accented letter equal.
bool unicodeScalarLess(const QString& a, const QString& b)
{
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

std::optional<double> LearnedDurationModel::FloorSnapshot::ratio(double load) const
{
    double bandRatio = medRatio;
    qint64 samples = medSamples;
    switch (loadBand(load)) {
    case LoadBand::high:
        bandRatio = highRatio;
        samples = highSamples;
        break;
    case LoadBand::medium:
        break;
    case LoadBand::low:
        bandRatio = lowRatio;
        samples = lowSamples;
        break;
    }
    double result = 0.0;
    if (samples > 14) {
        result = bandRatio;
    } else if (samples >= 7) {
        // Seven samples at 1.3 have the weight 7/15 and give 1.14.
        result = blendedRatio(bandRatio, samples, 15.0);
    } else {
        // Too few samples in this band, so all three are pooled and weighted by their counts: 4 at
        // 1.5 and 4 at 1.1 give 10.4 / 8 = 1.3.
        const qint64 total = highSamples + medSamples + lowSamples;
        if (total < 7)
            return std::nullopt;
        result = (static_cast<double>(highSamples) * highRatio + static_cast<double>(medSamples) * medRatio
                  + static_cast<double>(lowSamples) * lowRatio)
            / static_cast<double>(total);
    }
    // A damaged stored ratio must not stretch a duration into nothing or infinity.
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

std::optional<double> LearnedDurationModel::trustedRatio(const std::optional<KeyStat>& stat)
{
    if (!stat || stat->samples < 5)
        return std::nullopt;
    // The neutral band is applied after blending: 6 samples at 1.3 blend to 1.15 and yield
    // nothing, while 12 samples at 1.3 yield 1.3.
    const double ratio = stat->samples >= 12 ? stat->ratio : blendedRatio(stat->ratio, stat->samples, 12.0);
    if (!std::isfinite(ratio) || !(std::abs(ratio - 1.0) > kNeutralBand + kBoundarySlack))
        return std::nullopt;
    return ratio;
}

std::optional<LearnedDurationModel::Correction> LearnedDurationModel::correction(const std::optional<QString>& titleKey,
                                                                                 const QStringList& conceptKeys) const
{
    const auto statOf = [](const std::map<QString, KeyStat>& map, const QString& key) -> std::optional<KeyStat> {
        const auto found = map.find(key);
        if (found == map.end())
            return std::nullopt;
        return found->second;
    };
    if (titleKey && !titleKey->isEmpty()) {
        if (const auto ratio = trustedRatio(statOf(recurring, *titleKey)))
            return Correction{*ratio, DurationCorrectionSource::recurring()};
    }
    // The first concept with a usable ratio wins, not the one with the most samples, so the order
    // of the list matters.
    for (const QString& key : conceptKeys) {
        if (key.isEmpty())
            continue;
        if (const auto ratio = trustedRatio(statOf(concept_, key)))
            return Correction{*ratio, DurationCorrectionSource::concept_(key)};
    }
    return std::nullopt;
}

std::optional<LearnedDurationModel::Correction> LearnedDurationModel::lookup(const std::optional<QString>& titleKey,
                                                                             const QStringList& conceptKeys, double load) const
{
    if (auto found = correction(titleKey, conceptKeys))
        return found;
    if (floor) {
        // No neutral band applies to the floor, so a ratio of 1.0 or close to it can be returned.
        if (const auto ratio = floor->ratio(load))
            return Correction{*ratio, DurationCorrectionSource::floor()};
    }
    return std::nullopt;
}

double LearnedDurationModel::sampleRatio(double estimated, double actual)
{
    const double ratio = actual / estimated;
    // Zero divided by zero gives NaN, which clamp cannot bring into range; it counts as no
    // deviation.
    if (std::isnan(ratio))
        return 1.0;
    return std::clamp(ratio, kMinSampleRatio, kMaxSampleRatio);
}

void LearnedDurationModel::record(const std::optional<QString>& titleKey, const std::optional<QString>& conceptKey,
                                  platform::Date now, double estimated, double actual)
{
    // Not-a-number durations would poison the stored ratios for good.
    if (!(estimated > 0.0) || !(actual > 0.0) || !std::isfinite(estimated) || !std::isfinite(actual))
        return;
    const double sample = sampleRatio(estimated, actual);
    const auto learn = [&](std::map<QString, KeyStat>& map, const std::optional<QString>& key) {
        if (!key || key->isEmpty())
            return;
        const auto found = map.find(*key);
        // A new key starts at ratio 1.0 with no samples, so a first sample of 2.0 moves it only to
        // 0.8 + 0.4 = 1.2.
        const KeyStat current = found == map.end() ? KeyStat{1.0, 0, now} : found->second;
        // Once there are 5 samples, outliers are ignored: at a ratio of 1.2, anything above 2.4 or
        // below 0.6 leaves the ratio, count and date unchanged.
        if (current.samples >= 5 && (sample > 2.0 * current.ratio || sample < 0.5 * current.ratio))
            return;
        map[*key] = KeyStat{0.8 * current.ratio + 0.2 * sample, current.samples + 1, now};
    };
    learn(recurring, titleKey);
    learn(concept_, conceptKey);
    // Runs even if neither key learned anything, so old single samples also expire then.
    recurring = prune(std::move(recurring), now);
    concept_ = prune(std::move(concept_), now);
}

std::map<QString, LearnedDurationModel::KeyStat> LearnedDurationModel::prune(std::map<QString, KeyStat> map, platform::Date now)
{
    std::erase_if(map, [now](const auto& entry) {
        return entry.second.samples == 1 && now - entry.second.lastUpdated >= kSingleSampleLifetime;
    });
    if (map.size() <= static_cast<std::size_t>(kMaxEntries))
        return map;
    std::vector<std::map<QString, KeyStat>::const_iterator> order;
    order.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        order.push_back(it);
    // Within a group the entry updated longest ago goes first.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        const int groupA = pruneGroup(a->second);
        const int groupB = pruneGroup(b->second);
        if (groupA != groupB)
            return groupA < groupB;
        return a->second.lastUpdated < b->second.lastUpdated;
    });
    const std::size_t surplus = map.size() - static_cast<std::size_t>(kMaxEntries);
    // The keys are copied, so that erase is not given a reference into the entry it destroys.
    std::vector<QString> doomed;
    doomed.reserve(surplus);
    for (std::size_t i = 0; i < surplus; ++i)
        doomed.push_back(order[i]->first);
    for (const QString& key : doomed)
        map.erase(key);
    return map;
}

}  // namespace mirn
