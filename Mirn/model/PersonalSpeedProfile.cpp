/*
 * Keeps learned pace data in flat persistent attributes and converts it to and from richer
 * in-memory models. Finished tasks go through recordSample into one of three load bands, each a
 * running ratio with a sample count. The duration model is read from and written to two sets of
 * four parallel lists, whose entries belong together by index. The load model travels as one JSON
 * text that is decoded, changed and stored again as a whole. The model objects handed out are
 * separate from the profile, so changes to them last only once the matching store method is
 * called.
 */
#include "model/PersonalSpeedProfile.h"

namespace mirn {

const platform::EntityDescription& PersonalSpeedProfile::entityDescription()
{
    // The attributes follow the Keys indices 0 to 17. A ratio of 1.0 means work takes as long as
    // estimated. lastUpdated gets a function as its default because this description is built
    // once: a plain date here would give every later profile the same moment.
    static const platform::EntityDescription entity =
        platform::EntityBuilder<PersonalSpeedProfile>(QStringLiteral("PersonalSpeedProfile"))
            .attribute(Keys::highLoadRatio, "highLoadRatio").defaultValue(1.0)
            .attribute(Keys::highLoadSamples, "highLoadSamples").defaultValue(qint64{0})
            .attribute(Keys::medLoadRatio, "medLoadRatio").defaultValue(1.0)
            .attribute(Keys::medLoadSamples, "medLoadSamples").defaultValue(qint64{0})
            .attribute(Keys::lowLoadRatio, "lowLoadRatio").defaultValue(1.0)
            .attribute(Keys::lowLoadSamples, "lowLoadSamples").defaultValue(qint64{0})
            .attribute(Keys::lastUpdated, "lastUpdated").defaultValueMadeBy([] { return platform::ModelValueTraits<platform::Date>::store(platform::Date::now()); })
            .attribute(Keys::urgencyCorrectionsPredicted, "urgencyCorrectionsPredicted").defaultValue(std::vector<double>())
            .attribute(Keys::urgencyCorrectionsCorrected, "urgencyCorrectionsCorrected").defaultValue(std::vector<double>())
            .attribute(Keys::recurringKeys, "recurringKeys").defaultValue(QStringList())
            .attribute(Keys::recurringRatios, "recurringRatios").defaultValue(std::vector<double>())
            .attribute(Keys::recurringSamples, "recurringSamples").defaultValue(std::vector<qint64>())
            .attribute(Keys::recurringLastUpdated, "recurringLastUpdated").defaultValue(std::vector<platform::Date>())
            .attribute(Keys::conceptKeys, "conceptKeys").defaultValue(QStringList())
            .attribute(Keys::conceptRatios, "conceptRatios").defaultValue(std::vector<double>())
            .attribute(Keys::conceptSamples, "conceptSamples").defaultValue(std::vector<qint64>())
            .attribute(Keys::conceptLastUpdated, "conceptLastUpdated").defaultValue(std::vector<platform::Date>())
            .attribute(Keys::learnedLoadJSON, "learnedLoadJSON").defaultValue("")
            .build();
    return entity;
}

PersonalSpeedProfile::PersonalSpeedProfile() : PersistentModel(entityDescription()) {}

}  // namespace mirn

#include "platform/Json.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mirn {

namespace {

// The list must not be empty, since the size is the divisor; urgencyBias checks this first. The
// start value 0.0 makes accumulate sum in double, where an integer 0 would cut off the fractions.
double mean(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Rebuilds one map of the learned duration model from its four parallel lists.
std::map<QString, LearnedDurationModel::KeyStat> statsFromLists(const QStringList& keys, const std::vector<double>& ratios,
                                                                const std::vector<qint64>& samples,
                                                                const std::vector<platform::Date>& dates, platform::Date now)
{
    // The dates are left out of this minimum on purpose, as a missing date has a substitute. With
    // 3 keys, 2 ratios, 3 samples and 1 date, two entries result and the second is dated `now`.
    const std::size_t count = std::min({static_cast<std::size_t>(keys.size()), ratios.size(), samples.size()});
    std::map<QString, LearnedDurationModel::KeyStat> map;
    // If a key occurs twice in the list, the later entry replaces the earlier one.
    for (std::size_t i = 0; i < count; ++i)
        map[keys.at(static_cast<qsizetype>(i))] = {ratios[i], samples[i], i < dates.size() ? dates[i] : now};
    return map;
}

struct StatLists {
    QStringList keys;
    std::vector<double> ratios;
    std::vector<qint64> samples;
    std::vector<platform::Date> dates;
};

// The reverse of statsFromLists: all four lists are filled in one loop, so index i means the same
// entry in each and their lengths are equal.
StatLists listsFromStats(const std::map<QString, LearnedDurationModel::KeyStat>& map)
{
    // Iterators are sorted instead of entries, which avoids copying keys and values; they stay
    // valid because the map is not changed.
    std::vector<std::map<QString, LearnedDurationModel::KeyStat>::const_iterator> order;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        order.push_back(it);
    // The map iterates in QString's own order, which compares UTF-16 code units, so the entries
    // are sorted again with unicodeScalarLess to settle the stored order.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return unicodeScalarLess(a->first, b->first); });
    StatLists lists;
    for (const auto& it : order) {
        lists.keys.append(it->first);
        lists.ratios.push_back(it->second.ratio);
        lists.samples.push_back(it->second.samples);
        lists.dates.push_back(it->second.lastUpdated);
    }
    return lists;
}

}  // namespace

PersonalSpeedProfile::BandStats PersonalSpeedProfile::bandStats(LoadBand band) const
{
    switch (band) {
    case LoadBand::high:
        return {highLoadRatio(), highLoadSamples()};
    case LoadBand::medium:
        return {medLoadRatio(), medLoadSamples()};
    case LoadBand::low:
        return {lowLoadRatio(), lowLoadSamples()};
    }
    // Reached only by a value outside the three enumerators; the result is then the struct's own
    // defaults, ratio 1.0 and 0 samples.
    return {};
}

// The samples come before the ratio here, but after it in BandStats. Both are numbers that convert
// into each other, so swapped arguments may compile unnoticed.
void PersonalSpeedProfile::setBandStats(LoadBand band, qint64 samples, double ratio)
{
    switch (band) {
    case LoadBand::high:
        setHighLoadRatio(ratio);
        setHighLoadSamples(samples);
        break;
    case LoadBand::medium:
        setMedLoadRatio(ratio);
        setMedLoadSamples(samples);
        break;
    case LoadBand::low:
        setLowLoadRatio(ratio);
        setLowLoadSamples(samples);
        break;
    }
}

void PersonalSpeedProfile::recordSample(double load, double estimatedMinutes, double actualMinutes, platform::Date now)
{
    // Durations that are no finite number would leave a band ratio that is none for good.
    if (!(estimatedMinutes > 0.0) || !(actualMinutes > 0.0) || !std::isfinite(estimatedMinutes) || !std::isfinite(actualMinutes))
        return;
    const LoadBand band = loadBand(load);
    const BandStats current = bandStats(band);
    const double sample = LearnedDurationModel::sampleRatio(estimatedMinutes, actualMinutes);
    // The first sample is blended with the default 1.0 and does not replace it. With 30 minutes
    // estimated and 60 taken the sample is 2.0, so the ratio goes from 1.0 to 0.8 + 0.4 = 1.2, and
    // a second such sample gives 0.96 + 0.4 = 1.36.
    setBandStats(band, current.samples + 1, 0.8 * current.ratio + 0.2 * sample);
    setLastUpdated(now);
}

LearnedDurationModel::FloorSnapshot PersonalSpeedProfile::floorSnapshot() const
{
    // The values are matched by position, a ratio and its count for high, medium and low in turn;
    // two exchanged bands would still compile.
    return {highLoadRatio(), highLoadSamples(), medLoadRatio(), medLoadSamples(), lowLoadRatio(), lowLoadSamples()};
}

LearnedDurationModel PersonalSpeedProfile::learnedDurationModel(platform::Date now) const
{
    LearnedDurationModel model;
    model.recurring = statsFromLists(recurringKeys(), recurringRatios(), recurringSamples(), recurringLastUpdated(), now);
    model.concept_ = statsFromLists(conceptKeys(), conceptRatios(), conceptSamples(), conceptLastUpdated(), now);
    model.floor = floorSnapshot();
    return model;
}

void PersonalSpeedProfile::storeLearnedDurationModel(const LearnedDurationModel& model)
{
    // All four setters of a group must take their lists from the same StatLists, or the indices
    // would no longer pair up when read back.
    const StatLists recurring = listsFromStats(model.recurring);
    setRecurringKeys(recurring.keys);
    setRecurringRatios(recurring.ratios);
    setRecurringSamples(recurring.samples);
    setRecurringLastUpdated(recurring.dates);
    const StatLists concepts = listsFromStats(model.concept_);
    setConceptKeys(concepts.keys);
    setConceptRatios(concepts.ratios);
    setConceptSamples(concepts.samples);
    setConceptLastUpdated(concepts.dates);
}

LearnedLoadModel PersonalSpeedProfile::learnedLoadModel() const
{
    // The text is parsed anew on each call, so a caller that changes the result has to pass it to
    // storeLearnedLoadModel.
    const QString text = learnedLoadJSON();
    if (text.isEmpty())
        return {};
    return LearnedLoadModel::decoded(text.toUtf8()).value_or(LearnedLoadModel{});
}

void PersonalSpeedProfile::storeLearnedLoadModel(const LearnedLoadModel& model, platform::Date now)
{
    // Encoding comes before both setters, so a failure can return with nothing half written.
    // Exceptions of other types pass on to the caller.
    QByteArray text;
    try {
        text = model.encoded();
    } catch (const platform::json::EncodingError&) {
        return;
    }
    setLearnedLoadJSON(QString::fromUtf8(text));
    setLastUpdated(now);
}

void PersonalSpeedProfile::recordLoad(const QString& title, bool userSet, platform::Date at, double load, platform::Date now)
{
    LearnedLoadModel model = learnedLoadModel();
    const QString key = LearnedLoadModel::titleKey(title);
    if (!key.isEmpty()) {
        // An existing entry is copied and extended, so what was learned earlier for this title is
        // kept.
        const auto found = model.entries.find(key);
        LearnedLoadModel::Entry entry = found == model.entries.end() ? LearnedLoadModel::Entry{} : found->second;
        entry.familyKey = LearnedLoadModel::familyKey(title);
        // Only one of the two values is written. A title inferred at 0.4 and later set to 0.7 by
        // the person keeps both numbers.
        if (userSet)
            entry.userSet = load;
        else
            entry.inferred = load;
        // The entry is dated with `at`, while the profile as a whole gets `now` when the model is
        // stored below.
        entry.lastUpdated = at;
        model.entries[key] = entry;
        // Pruning follows the insertion so that the new entry is taken into account, and its
        // result has to be assigned back.
        model = model.pruned();
    }
    // This also runs for a title with an empty key: the entries are then unchanged, but the model
    // is stored again and lastUpdated moves.
    storeLearnedLoadModel(model, now);
}

std::optional<double> PersonalSpeedProfile::urgencyBias() const
{
    const std::vector<double> predicted = urgencyCorrectionsPredicted();
    const std::vector<double> corrected = urgencyCorrectionsCorrected();
    // Without corrections the mean would be a division by zero.
    if (predicted.size() < 10 || corrected.empty())
        return std::nullopt;
    // Positive when corrections raise the urgency on average: means of 0.7 corrected and 0.5
    // predicted give 0.2.
    return mean(corrected) - mean(predicted);
}

}  // namespace mirn
