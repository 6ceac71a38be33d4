/*
 * Learns from completed tasks how actual time compares with the estimate, and uses that to correct
 * the minutes shown for a task. Completions and loads set by hand feed one PersonalSpeedProfile,
 * which also holds the duration model that speedHint looks up. Recording and lookup derive their
 * keys the same way, from learningTitleKey and the vectorizer's keywords, and must stay in step.
 * Without a model context there is no profile: nothing is learned and the plain estimate is shown.
 */
#include "state/MirnArch.h"

#include "model/LearnedDurationModel.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "reading/MetadataExtractor.h"
#include "reading/QuickAddParser.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace mirn {

namespace {

// Minutes rounded to the nearest whole minute, at least 1 (and within an int).
int shownMinutes(double minutes)
{
    // The negated comparison also catches NaN, which becomes 1; infinity and oversized values
    // become INT_MAX before the cast could overflow.
    if (!(minutes < static_cast<double>(INT_MAX)))
        return std::isnan(minutes) ? 1 : INT_MAX;
    // 12.5 gives 13, while 0.2 and negative values give 1.
    return std::max(1, static_cast<int>(std::lround(std::max(minutes, 0.0))));
}

std::optional<QString> nonEmptyKey(const QString& key)
{
    return key.isEmpty() ? std::nullopt : std::optional<QString>(key);
}

}  // namespace

std::shared_ptr<PersonalSpeedProfile> MirnArch::ensurePersonalSpeedProfile()
{
    if (!modelContext_)
        return nullptr;
    try {
        auto profiles = modelContext_->fetch<PersonalSpeedProfile>();
        // When several profiles are stored, the first one fetched serves.
        if (!profiles.empty())
            return profiles.front();
    } catch (const platform::StoreError&) {
        // A profile that cannot be read is replaced by a new one below.
    }
    auto profile = std::make_shared<PersonalSpeedProfile>();
    profile->setLastUpdated(clock().now());
    try {
        modelContext_->insert(profile);
    } catch (const platform::StoreError&) {
        // A closed store takes nothing; the profile serves this call and is not kept.
        return profile;
    }
    if (modelContext_)
        modelContext_->trySave();
    return profile;
}

void MirnArch::learnDurationFromCompletion(const platform::Reminder& reminder, TaskMeta& meta, bool learnKeys, double actualSeconds)
{
    // Without a positive estimate there is nothing to compare the actual time with; the negated
    // test turns NaN away too.
    if (!(meta.estimatedDuration() > 0.0))
        return;
    const auto profile = ensurePersonalSpeedProfile();
    if (!profile)
        return;
    const platform::Date now = clock().now();
    const double estimatedMinutes = meta.estimatedDuration() / 60.0;
    const double actualMinutes = actualSeconds / 60.0;
    const double load = meta.cognitiveLoad().value_or(0.5);
    // Without learnKeys only the load sample is recorded, and the title and keyword corrections
    // stay as they are.
    if (learnKeys) {
        if (estimatedMinutes > 0.0 && actualMinutes > 0.0) {
            const QStringList matches = vectorizer().keywordMatches(reminder.title);
            // Only the first keyword is learned, while speedHint offers all the matches to the
            // lookup.
            const std::optional<QString> conceptKey = matches.isEmpty() ? std::nullopt : std::optional<QString>(matches.first());
            profile->recordSample(load, estimatedMinutes, actualMinutes, now);
            LearnedDurationModel model = profile->learnedDurationModel(now);
            model.record(nonEmptyKey(learningTitleKey(reminder.title)), conceptKey, now, estimatedMinutes, actualMinutes);
            // The sample was recorded in a local model, so it has to be stored back on the
            // profile.
            profile->storeLearnedDurationModel(model);
            profile->setLastUpdated(now);
        }
    } else {
        profile->recordSample(load, estimatedMinutes, actualMinutes, now);
    }
    if (modelContext_)
        modelContext_->trySave();
}

SpeedHint MirnArch::speedHint(const QString& title, const TaskMeta* meta)
{
    if (!meta)
        return {};
    const double estimateMinutes = meta->estimatedDuration() / 60.0;
    // An estimate the person set is shown uncorrected and without a hint text, as is an unusable
    // one; zero shows as 1 minute.
    if (meta->durationUserSet() || !(estimateMinutes > 0.0) || !std::isfinite(estimateMinutes))
        return {shownMinutes(estimateMinutes), std::nullopt};
    const auto profile = ensurePersonalSpeedProfile();
    if (!profile)
        return {shownMinutes(estimateMinutes), std::nullopt};
    const LearnedDurationModel model = profile->learnedDurationModel(clock().now());
    const auto correction = model.lookup(nonEmptyKey(learningTitleKey(title)), vectorizer().keywordMatches(title),
                                         meta->cognitiveLoad().value_or(0.5));
    // An estimate of 30 minutes with a ratio of 1.5 predicts 45.
    const double predicted = correction ? estimateMinutes * correction->ratio : estimateMinutes;
    const int minutes = shownMinutes(predicted);
    // A floor correction still changes the minutes, but the hint text is not told that it was
    // learned.
    const bool learned = correction && correction->source.kind != DurationCorrectionSource::Kind::floor;
    const std::optional<QString> label =
        correction && correction->source.isConcept() ? std::optional<QString>(correction->source.conceptKey) : std::nullopt;
    return {minutes, speedHintText(learned, predicted / estimateMinutes, minutes, label)};
}

void MirnArch::setTaskLoad(double load, bool inferred, TaskMeta& meta, const std::optional<QString>& title)
{
    // Set before the checks below, so the task keeps its load even when nothing can be learned
    // from it.
    meta.setCognitiveLoad(load);
    meta.setLoadWasUserSet(!inferred);
    if (inferred || !title || title->isEmpty())
        return;
    const auto profile = ensurePersonalSpeedProfile();
    if (!profile)
        return;
    // The clean title the task line parser reads from the title, so that "Read chapter 3 30m" learns
    // for "Read chapter 3".
    const DefaultMetadataExtractor extractor(clock(), calendar());
    QString learningTitle = QuickAddParser(extractor, clock(), calendar()).parse(*title).cleanTitle;
    // When the parser leaves no clean title, the load is learned under the title as given.
    if (learningTitle.isEmpty())
        learningTitle = *title;
    const platform::Date now = clock().now();
    profile->recordLoad(learningTitle, true, now, load, now);
}

}  // namespace mirn
