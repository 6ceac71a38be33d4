#include "scheduling/SchedulingEngine.h"

#include "reading/VectorProjection.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace mirn {

// Title readings already worked out. The engine is used on the main thread, but a const engine may be
// handed around, so the memo takes a lock; it is dropped whole once it grows past its bound. A
// composition reads every open task's title many times over, so the bound sits well above the titles
// of a large task list: below them the memo would be dropped again and again within one pass, and a
// list read in turn over and over finds nothing left of the last pass. Placements raise it to twice
// the most tasks one has numbered, which leaves room for titles asked from elsewhere.
struct SchedulingEngine::TitleMemo {
    static constexpr std::size_t kLeastBound = 32768;
    std::size_t bound = kLeastBound;
    // What an anchor before its day depends on besides the title's keyword, which the title fixes.
    struct AnchorKey {
        QString title;
        std::optional<int> hour;
        std::optional<int> minute;
        bool recurring = false;
        QString semantic;
        bool operator==(const AnchorKey&) const = default;
    };
    struct AnchorKeyHash {
        std::size_t operator()(const AnchorKey& key) const
        {
            return qHashMulti(0, key.title, key.hour.value_or(-1), key.hour.has_value(), key.minute.value_or(-1),
                              key.minute.has_value(), key.recurring, key.semantic);
        }
    };
    // A due date depends on nothing but its fields and the zones it is read in.
    struct DueKey {
        int year = 0;
        int month = 0;
        int day = 0;
        std::optional<int> hour;
        int minute = 0;
        int second = 0;
        bool hasOwnZone = false;
        QByteArray ownZone;
        QByteArray calendarZone;
        bool operator==(const DueKey&) const = default;
    };
    struct DueKeyHash {
        std::size_t operator()(const DueKey& key) const
        {
            return qHashMulti(0, key.year, key.month, key.day, key.hour.value_or(-1), key.hour.has_value(), key.minute,
                              key.second, key.hasOwnZone, key.ownZone, key.calendarZone);
        }
    };
    std::mutex mutex;
    std::unordered_map<QString, TitleReading> readings;
    std::unordered_map<QString, QStringList> keywords;
    std::unordered_map<AnchorKey, std::optional<TaskAnchor>, AnchorKeyHash> anchors;
    std::unordered_map<DueKey, std::optional<Date>, DueKeyHash> dues;

    // The remembered value for `key`, else what `read` gives, remembered. `read` runs outside the lock.
    template <class Map, class Read>
    typename Map::mapped_type recall(Map& map, typename Map::key_type key, const Read& read)
    {
        {
            std::lock_guard lock(mutex);
            if (const auto found = map.find(key); found != map.end())
                return found->second;
        }
        typename Map::mapped_type value = read();
        std::lock_guard lock(mutex);
        if (map.size() >= bound)
            map.clear();
        map.emplace(std::move(key), value);
        return value;
    }
};

std::shared_ptr<SchedulingEngine::TitleMemo> SchedulingEngine::makeTitleMemo()
{
    return std::make_shared<TitleMemo>();
}

void SchedulingEngine::expectTitles(std::size_t tasks) const
{
    std::lock_guard lock(titleMemo_->mutex);
    // Never lowered: a placement of a few tasks between two of the whole list would drop it all again.
    titleMemo_->bound = std::max(titleMemo_->bound, 2 * tasks);
}

void SchedulingEngine::setMemoizesTitles(bool on)
{
    memoizesTitles_ = on;
    std::lock_guard lock(titleMemo_->mutex);
    titleMemo_->readings.clear();
    titleMemo_->keywords.clear();
    titleMemo_->anchors.clear();
    titleMemo_->dues.clear();
}

SchedulingEngine::TitleReading SchedulingEngine::titleReading(const QString& title) const
{
    const auto read = [&] { return TitleReading{learningTitleKey(title), titleKeywords(title)}; };
    if (!memoizesTitles_)
        return read();
    return titleMemo_->recall(titleMemo_->readings, title, read);
}

QStringList SchedulingEngine::titleKeywords(const QString& title) const
{
    const auto read = [&] { return vectorProjection_ ? vectorProjection_->keywordMatches(title) : QStringList(); };
    if (!memoizesTitles_)
        return read();
    return titleMemo_->recall(titleMemo_->keywords, title, read);
}

namespace {

// Whether TaskAnchor::forReminder reads the title's keyword for a reminder with these fields: a due time
// under no target contract is a deadline at that time whatever the title says.
bool anchorReadsKeyword(const platform::Reminder& reminder, bool recurring, const std::optional<QString>& semantic)
{
    if (!reminder.dueDateComponents || !reminder.dueDateComponents->components.hour)
        return true;
    const QString contract = semantic.value_or(QString());
    if (contract == QLatin1String("done_by"))
        return false;
    const bool target = contract == QLatin1String("done_around") || contract == QLatin1String("done_at");
    const std::optional<int> minute = reminder.dueDateComponents->components.minute;
    return target || !(minute == 59 || !recurring);
}

}  // namespace

std::optional<TaskAnchor> SchedulingEngine::dayFreeAnchor(const Reminder& written, const std::optional<QString>& semantic) const
{
    // A due time written in another zone anchors at the wall time its moment has in this one.
    std::optional<Reminder> seenHere;
    if (const auto& due = written.dueDateComponents; due && due->hasTimeOfDay() && due->timeZone) {
        const platform::Calendar current = calendar();
        if (const auto moment = *due->timeZone != current.timeZone() ? due->date(current) : std::nullopt) {
            seenHere = written;
            seenHere->dueDateComponents = platform::DueDateComponents::minuteOf(*moment, current);
        }
    }
    const Reminder& reminder = seenHere ? *seenHere : written;
    const auto read = [&] {
        ++placementCounters_.anchorsRead;
        // The title's top keyword: the first of its matches. The anchor itself is remembered, so the
        // matches are read afresh rather than remembered a second time on their own. Most dated work
        // has a due time that alone makes its anchor: its title is not matched at all.
        std::optional<QString> keyword;
        if (const VectorProjection* projection = vectorProjection();
            projection && anchorReadsKeyword(reminder, reminder.hasRecurrenceRules(), semantic)) {
            const QStringList keywords = projection->keywordMatches(reminder.title);
            if (!keywords.isEmpty())
                keyword = keywords.first();
        }
        return TaskAnchor::forReminder(reminder, reminder.hasRecurrenceRules(), keyword, semantic);
    };
    if (!memoizesTitles_)
        return read();
    TitleMemo::AnchorKey key{reminder.title, std::nullopt, std::nullopt, reminder.hasRecurrenceRules(),
                             semantic.value_or(QString())};
    if (reminder.dueDateComponents) {
        key.hour = reminder.dueDateComponents->components.hour;
        key.minute = reminder.dueDateComponents->components.minute;
    }
    return titleMemo_->recall(titleMemo_->anchors, std::move(key), read);
}

namespace {

bool isUsableSeconds(double seconds)
{
    return std::isfinite(seconds) && seconds > 0.0;
}

}  // namespace

double SchedulingEngine::clampedLoad(const TaskMeta* meta)
{
    const std::optional<double> load = meta ? meta->cognitiveLoad() : std::nullopt;
    if (!load || !std::isfinite(*load))
        return kDefaultLoad;
    return std::clamp(*load, 0.0, 1.0);
}

std::optional<SchedulingEngine::LearnedCorrection> SchedulingEngine::correctionWith(const Reminder& reminder,
                                                                                    const TaskMeta* meta,
                                                                                    const LearnedDurationModel* model,
                                                                                    TimeInterval seconds) const
{
    if (!model || (meta && meta->durationUserSet()))
        return std::nullopt;
    // The load as stored: the floor's band test treats a value outside 0...1 by its own thresholds.
    const std::optional<double> storedLoad = meta ? meta->cognitiveLoad() : std::nullopt;
    const double load = storedLoad && std::isfinite(*storedLoad) ? *storedLoad : kDefaultLoad;
    std::optional<LearnedDurationModel::Correction> found;
    if (model->recurring.empty() && model->concept_.empty()) {
        // Nothing learned by title or keyword yet: the title's reading could not change the answer.
        found = model->lookup(std::nullopt, {}, load);
    } else {
        const TitleReading reading = titleReading(reminder.title);
        const QString& key = reading.learningKey;
        found = model->lookup(key.isEmpty() ? std::nullopt : std::optional<QString>(key), reading.keywords, load);
    }
    if (!found)
        return std::nullopt;
    const double minutes = seconds / 60.0;
    if (!(minutes > 0.0))
        return std::nullopt;
    const double corrected = minutes * found->ratio * 60.0;
    // A stored ratio that is no number (or an overflow) must not reach a plan.
    if (!std::isfinite(corrected))
        return std::nullopt;
    return LearnedCorrection{found->source, corrected};
}

std::optional<SchedulingEngine::LearnedCorrection> SchedulingEngine::learnedDurationCorrection(
    const Reminder& reminder, const TaskMeta* meta, const LearnedDurationModel* model, TimeInterval seconds) const
{
    return correctionWith(reminder, meta, model, seconds);
}

SchedulingEngine::TimeInterval SchedulingEngine::applyLearnedRatio(const Reminder& reminder, const TaskMeta* meta,
                                                                   const LearnedDurationModel* model, TimeInterval seconds)
{
    const LearnedDurationModel* inForce = model ? model : (learnedDurations ? &*learnedDurations : nullptr);
    const QString id = reminder.calendarItemIdentifier;
    const std::optional<LearnedCorrection> correction = correctionWith(reminder, meta, inForce, seconds);
    if (!correction) {
        learnedAppliedRatios.erase(id);
        learnedAppliedSource.erase(id);
        return seconds;
    }
    // The seconds are above 0 whenever there is a correction.
    learnedAppliedRatios[id] = correction->seconds / seconds;
    learnedAppliedSource.insert_or_assign(id, correction->source);
    return correction->seconds;
}

SchedulingEngine::TimeInterval SchedulingEngine::estimatedSeconds(const Reminder& reminder, const TaskMeta* meta) const
{
    if (meta) {
        if (const auto total = meta->portionTotalDuration(); total && std::isfinite(*total))
            return std::max(0.0, *total);
    }
    double estimate = meta ? meta->estimatedDuration() : kDefaultEstimate;
    if (!std::isfinite(estimate))
        estimate = 0.0;
    const LearnedDurationModel* model = learnedDurations ? &*learnedDurations : nullptr;
    if (const auto correction = correctionWith(reminder, meta, model, estimate))
        estimate = correction->seconds;
    return std::max(0.0, estimate);
}

SchedulingEngine::TimeInterval SchedulingEngine::unplacedSeconds(const Reminder& reminder, const TaskMeta* meta,
                                                                 TimeInterval alreadyPlaced) const
{
    return unplacedSeconds(estimatedSeconds(reminder, meta), meta, alreadyPlaced);
}

SchedulingEngine::TimeInterval SchedulingEngine::unplacedSeconds(TimeInterval estimate, const TaskMeta* meta,
                                                                 TimeInterval alreadyPlaced)
{
    double result = estimate;
    if (meta) {
        const double done = meta->portionCompletedSeconds();
        if (std::isfinite(done) && done >= 0.0)
            result -= done;
    }
    if (std::isfinite(alreadyPlaced) && alreadyPlaced >= 0.0)
        result -= alreadyPlaced;
    return std::max(0.0, result);
}

SchedulingEngine::TimeInterval SchedulingEngine::plannedDurationWith(const Reminder& reminder, const TaskMeta* meta,
                                                                     const LearnedDurationModel* model) const
{
    double value = kDefaultEstimate;
    if (meta) {
        if (const auto total = meta->portionTotalDuration())
            return isUsableSeconds(*total) ? *total : kDefaultEstimate;
        const double estimate = meta->estimatedDuration();
        value = isUsableSeconds(estimate) ? estimate : kDefaultEstimate;
    }
    if (const auto correction = correctionWith(reminder, meta, model, value))
        return correction->seconds;
    return value;
}

SchedulingEngine::TimeInterval SchedulingEngine::plannedDuration(const Reminder& reminder, const TaskMeta* meta) const
{
    return plannedDurationWith(reminder, meta, learnedDurations ? &*learnedDurations : nullptr);
}

SchedulingEngine::TimeInterval SchedulingEngine::remainingSeconds(const Reminder& reminder, const TaskMeta* meta,
                                                                  const LearnedDurationModel* learnedModel) const
{
    // The given model alone is in force for this call; the engine's own stays untouched.
    const double duration = plannedDurationWith(reminder, meta, learnedModel);
    return remainingAfterSpent(duration, meta ? meta->portionCompletedSeconds() : 0.0);
}

std::optional<SchedulingEngine::Date> SchedulingEngine::dueDate(const Reminder& reminder) const
{
    if (!reminder.dueDateComponents)
        return std::nullopt;
    const platform::DueDateComponents& fields = *reminder.dueDateComponents;
    const platform::Calendar current = calendar();
    const auto read = [&]() -> std::optional<Date> {
        const std::optional<Date> due = fields.date(current.timeZone());
        if (!due || !due->isFinite())
            return std::nullopt;
        // A date without a time holds until the end of its day: its last moment, still on that day.
        if (!fields.hasTimeOfDay()) {
            const Date day = current.startOfDay(*due);
            const Date next = current.startOfDay(current.addingDays(1, day));
            return next.isFinite() && next > day ? next - 1.0 : day;
        }
        return due;
    };
    const platform::DateComponents& parts = fields.components;
    if (!memoizesTitles_ || !parts.year || !parts.month || !parts.day)
        return read();
    // Every task's due is asked for many times over in a composition; working it out means the zone's rules.
    TitleMemo::DueKey key{*parts.year,
                          *parts.month,
                          *parts.day,
                          parts.hour,
                          parts.minute.value_or(0),
                          parts.second.value_or(0),
                          fields.timeZone.has_value(),
                          fields.timeZone ? fields.timeZone->id() : QByteArray(),
                          current.timeZone().id()};
    return titleMemo_->recall(titleMemo_->dues, std::move(key), read);
}

SchedulingEngine::TimeInterval SchedulingEngine::rawEstimatedSeconds(const TaskMeta* meta)
{
    if (!meta)
        return 0.0;
    double figure = meta->estimatedDuration();
    if (const auto total = meta->portionTotalDuration(); total && std::isfinite(*total))
        figure = *total;
    if (!std::isfinite(figure))
        return 0.0;
    return std::max(0.0, figure);
}

}  // namespace mirn
