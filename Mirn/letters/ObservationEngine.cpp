/*
 * Looks for a pattern in the finished tasks, the planned blocks and the task estimates, and words
 * it as one sentence. refresh() drives it: after a seven-day wait it tries the rules in a fixed
 * order, and the first text returned goes through the setter, which signals a change. The rules
 * read the central state and store nothing in the engine, so one can be called alone or in any
 * order. Where a rule compares a share or a mean with a limit, it first makes sure there is
 * something to divide by.
 */
#include "letters/ObservationEngine.h"

#include "platform/DefaultsStore.h"
// Only the central state's inline accessors are read here, so the letters library takes no link
// dependency on it.
#include "state/MirnArch.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <vector>

namespace mirn {

namespace {

// Shared by the weekday, overrun and started-block rules, so that they agree on what counts as
// work.
bool isObservedWorkBlock(const ScheduledBlock& block)
{
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent;
}

// The live plan, then every sealed day before today.
std::vector<ScheduledBlockRef> observedLiveAndPastBlocks(const MirnArch& arch, platform::Date today)
{
    std::vector<ScheduledBlockRef> blocks = arch.ghostBlocks();
    for (const auto& [day, sealed] : arch.sealedSchedules) {
        // Expects `today` to be a start of day, as both callers pass it. A sealed entry for today
        // is left out, while the live plan above is taken whole, whatever the dates of its blocks.
        if (day < today)
            blocks.insert(blocks.end(), sealed.begin(), sealed.end());
    }
    return blocks;
}

// Today and the six days before it.
std::array<platform::Date, 7> observedLastSevenDays(const platform::Calendar& calendar, platform::Date today)
{
    std::array<platform::Date, 7> days;
    // Steps by calendar days rather than by 24 hours, so a clock change does not skip or repeat a
    // day. Index 0 is today, index 6 the oldest.
    for (int offset = 0; offset < 7; ++offset)
        days[static_cast<std::size_t>(offset)] = calendar.startOfDay(calendar.addingDays(-offset, today));
    return days;
}

// Weekdays run from 1 for Sunday to 7 for Saturday, the numbering the Sunday rule also relies on.
QString observedWeekdayName(int weekday, bool plural)
{
    static const std::array<const char*, 7> names = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    if (weekday < 1 || weekday > 7)
        return QStringLiteral("that day");
    const QString name = QString::fromLatin1(names[static_cast<std::size_t>(weekday - 1)]);
    return plural ? name + QLatin1Char('s') : name;
}

}  // namespace

ObservationEngine::ObservationEngine(platform::Calendar calendar, QObject* parent) : QObject(parent), calendar_(std::move(calendar)) {}

void ObservationEngine::setTodayObservation(const std::optional<QString>& value)
{
    // An unchanged sentence emits nothing, so repeated refreshes do not disturb listeners.
    if (todayObservation_ == value)
        return;
    // Stored before the signal, so a slot that reads todayObservation() gets the new sentence.
    todayObservation_ = value;
    Q_EMIT todayObservationChanged();
}

// A missing or non-finite date gives 0, which keeps refresh() silent. An install date in the
// future gives zero or a negative count, with the same effect.
int ObservationEngine::daysSinceInstall(const platform::DefaultsStore& defaults, platform::Date now, const platform::Calendar& calendar)
{
    const std::optional<platform::Date> installed = defaults.date(QString::fromLatin1(MirnArch::kInstallDateKey));
    if (!installed || !installed->isFinite() || !now.isFinite())
        return 0;
    // Whole days elapsed, as the calendar counts them: a day not yet complete does not count.
    int days = calendar.daysBetween(*installed, now);
    // Corrects the count towards zero when the last day is incomplete. Installed Monday 18:00 and
    // now Tuesday 09:00: if the calendar says 1, Monday plus one day is Tuesday 18:00, later than
    // now, so the result is 0.
    if (days > 0 && calendar.addingDays(days, *installed) > now)
        --days;
    else if (days < 0 && calendar.addingDays(days, *installed) < now)
        ++days;
    return days;
}

void ObservationEngine::refresh(const MirnArch& arch)
{
    if (daysSinceInstall(arch.defaults(), arch.clock().now(), calendar_) < 7)
        return;
    // The order here is the priority. The array size must match the number of rules: a larger one
    // leaves an empty std::function, which throws when called. The lambdas hold references and
    // must not outlive this call.
    const std::array<std::function<std::optional<QString>()>, 7> rules = {
        [&] { return sundayMustDoObservation(arch); },     [&] { return weekdayObservation(arch); },
        [&] { return harderWorkObservation(arch); },       [&] { return afternoonOverrunObservation(arch); },
        [&] { return startedBlocksObservation(arch); },    [&] { return longerWorkObservation(arch); },
        [&] { return hardThingsEarlyObservation(arch); },
    };
    for (const auto& rule : rules) {
        if (std::optional<QString> text = rule()) {
            setTodayObservation(text);
            return;
        }
    }
}

std::optional<QString> ObservationEngine::sundayMustDoObservation(const MirnArch& arch) const
{
    const platform::Date now = arch.clock().now();
    // Runs on Sundays alone, so the seven days below are Monday up to and including today.
    if (calendar_.weekday(now) != 1)
        return std::nullopt;
    int countingDays = 0;
    for (const platform::Date day : observedLastSevenDays(calendar_, calendar_.startOfDay(now))) {
        const auto finished = std::count_if(arch.completedHistory().begin(), arch.completedHistory().end(), [&](const HistoryEntry& entry) {
            return entry.isMustDo && calendar_.isSameDay(entry.date, day);
        });
        // A day counts once however many must-do tasks were finished on it: ten on one day do not
        // make up for a day with two.
        if (finished >= 3)
            ++countingDays;
    }
    if (countingDays >= 5)
        return QStringLiteral("The weeks where you finish what you chose tend to start quietly.");
    return std::nullopt;
}

std::optional<QString> ObservationEngine::weekdayObservation(const MirnArch& arch) const
{
    const platform::Date today = calendar_.startOfDay(arch.clock().now());
    // Pointers into the sealed days spare copying the block lists; they hold because the state is
    // not changed during this call.
    std::vector<std::pair<platform::Date, const std::vector<ScheduledBlockRef>*>> pastDays;
    for (const auto& [day, blocks] : arch.sealedSchedules) {
        if (day < today)
            pastDays.emplace_back(day, &blocks);
    }
    // With fewer than three past days no weekday can reach the three records needed below.
    if (pastDays.size() < 3)
        return std::nullopt;

    // An ordered map, so when several weekdays are weak the lowest number, starting at Sunday,
    // gets the sentence.
    std::map<int, std::vector<DayRecord>> byWeekday;
    for (const auto& past : pastDays) {
        DayRecord record{past.first, 0, 0};
        for (const ScheduledBlockRef& block : *past.second) {
            if (!isObservedWorkBlock(*block))
                continue;
            ++record.scheduled;
            if (block->isCompleted)
                ++record.completed;
        }
        // Days with fewer than two work blocks say too little, and dropping them keeps zero out of
        // the later division. The three days compared may therefore be more than a week apart.
        if (record.scheduled < 2)
            continue;
        byWeekday[calendar_.weekday(past.first)].push_back(record);
    }

    for (auto& [weekday, records] : byWeekday) {
        if (records.size() < 3)
            continue;
        // Sorted by date so that the last three records are the newest; the size check above makes
        // stepping back three valid.
        std::sort(records.begin(), records.end(), [](const DayRecord& a, const DayRecord& b) { return a.date < b.date; });
        const std::vector<DayRecord> recent(records.end() - 3, records.end());
        // Each of the three days must fall below half by itself; they are not averaged. 2 of 5 is
        // 0.4 and weak, 1 of 2 is 0.5 and not.
        const bool weak = std::all_of(recent.begin(), recent.end(), [](const DayRecord& r) {
            return static_cast<double>(r.completed) / static_cast<double>(r.scheduled) < 0.5;
        });
        if (!weak)
            continue;
        int entries = 0;
        int morning = 0;
        for (const HistoryEntry& entry : arch.completedHistory()) {
            // The wording depends on when tasks were finished on those three days, taken from the
            // history and not from the blocks counted above.
            const bool onKeptDay = std::any_of(recent.begin(), recent.end(),
                                               [&](const DayRecord& r) { return calendar_.isSameDay(entry.date, r.date); });
            if (!onKeptDay)
                continue;
            ++entries;
            if (calendar_.hour(entry.date) < 12)
                ++morning;
        }
        // Testing for no entries first avoids dividing by zero and picks this wording. With 3 of 5
        // before noon, 0.6 passes the limit; 1 of 2 gives 0.5 and falls through to the afternoon
        // sentence.
        if (entries == 0 || static_cast<double>(morning) / static_cast<double>(entries) > 0.55)
            return observedWeekdayName(weekday, true) + QStringLiteral(" have been restless lately. Things start well and scatter.");
        return QStringLiteral("Your ") + observedWeekdayName(weekday, false) + QStringLiteral("s have been losing their shape in the afternoons.");
    }
    return std::nullopt;
}

std::optional<QString> ObservationEngine::harderWorkObservation(const MirnArch& arch)
{
    std::vector<double> ratios;
    for (const UnifiedTask& task : arch.unifiedTasks()) {
        const auto& meta = task.meta();
        // The negated comparison rejects a zero, negative or NaN estimate before it becomes a
        // divisor. A load of exactly 0.7 is accepted.
        if (!meta || !meta->cognitiveLoad() || *meta->cognitiveLoad() < 0.7 || !(meta->estimatedDuration() > 0.0))
            continue;
        // One ratio per recorded completion, so a task finished often weighs more, and a single
        // task can supply all five. An estimate of 1800 and a completion of 2700 give 1.5.
        for (const double seconds : meta->completionHistory())
            ratios.push_back(seconds / meta->estimatedDuration());
    }
    if (ratios.size() < 5)
        return std::nullopt;
    double sum = 0.0;
    for (const double ratio : ratios)
        sum += ratio;
    if (sum / static_cast<double>(ratios.size()) >= 1.3)
        return QStringLiteral("The harder work has been taking longer than expected. You're not rushing it.");
    return std::nullopt;
}

std::optional<QString> ObservationEngine::afternoonOverrunObservation(const MirnArch& arch) const
{
    const platform::Date today = calendar_.startOfDay(arch.clock().now());
    int overruns = 0;
    int afternoon = 0;
    for (const ScheduledBlockRef& block : observedLiveAndPastBlocks(arch, today)) {
        if (!block->isCompleted || !isObservedWorkBlock(*block) || !(block->timerProgressLogged > block->duration())
            || !(block->timerProgressLogged > 60.0))
            continue;
        ++overruns;
        // Goes by the planned start, not the finish: a block planned for 11:30 that runs past noon
        // is no afternoon overrun, while one planned for 16:59 is.
        const int hour = calendar_.hour(block->scheduledTime());
        if (hour >= 12 && hour <= 16)
            ++afternoon;
    }
    if (overruns < 6)
        return std::nullopt;
    // 5 of 7 is about 0.71 and passes; 4 of 6 is about 0.67 and does not.
    if (static_cast<double>(afternoon) / static_cast<double>(overruns) >= 0.7)
        return QStringLiteral("The afternoons have been running long. Something about that time of day.");
    return std::nullopt;
}

std::optional<QString> ObservationEngine::startedBlocksObservation(const MirnArch& arch) const
{
    const platform::Date today = calendar_.startOfDay(arch.clock().now());
    int work = 0;
    int started = 0;
    int startedCompleted = 0;
    int untouched = 0;
    for (const ScheduledBlockRef& block : observedLiveAndPastBlocks(arch, today)) {
        if (!isObservedWorkBlock(*block))
            continue;
        ++work;
        // A block completed with 60 or less logged counts as work but as neither started nor
        // untouched, so those two need not add up to the total.
        if (block->timerProgressLogged > 60.0) {
            ++started;
            if (block->isCompleted)
                ++startedCompleted;
        } else if (!block->isCompleted) {
            ++untouched;
        }
    }
    if (work < 8 || started < 4 || untouched < 4)
        return std::nullopt;
    // Strictly more than a fifth: 1 of 4 is enough, 1 of 5 is not. The minimum of four started
    // blocks keeps the divisor above zero.
    if (static_cast<double>(startedCompleted) / static_cast<double>(started) > 0.2)
        return QStringLiteral("When you begin something close to when you planned, it tends to get finished.");
    return std::nullopt;
}

std::optional<QString> ObservationEngine::longerWorkObservation(const MirnArch& arch)
{
    const auto& live = arch.ghostBlocks();
    // The first unfinished portion in plan order decides alone; if its label does not fit, later
    // portions are not tried.
    const auto first = std::find_if(live.begin(), live.end(),
                                    [](const ScheduledBlockRef& block) { return block->portionLabel && !block->isCompleted; });
    if (first == live.end())
        return std::nullopt;
    const ScheduledBlock& block = **first;
    if (!block.taskTitle || !block.portionLabel->contains(QStringLiteral("on track")))
        return std::nullopt;
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    const QStringList words = block.portionLabel->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Counts words that are whole numbers by themselves. "2 of 5 on track" has two and passes;
    // "2/5 on track" has none.
    const auto numbers = std::count_if(words.begin(), words.end(),
                                       [](const QString& word) { return wholeNumber.match(word).hasMatch(); });
    if (numbers >= 2)
        return QStringLiteral("The longer work is moving. Slowly, but it's moving.");
    return std::nullopt;
}

std::optional<QString> ObservationEngine::hardThingsEarlyObservation(const MirnArch& arch) const
{
    int countingDays = 0;
    for (const platform::Date day : observedLastSevenDays(calendar_, calendar_.startOfDay(arch.clock().now()))) {
        const std::optional<platform::Date> noon = calendar_.dateBySettingTime(12, 0, 0, day);
        if (!noon)
            continue;
        const auto& history = arch.completedHistory();
        const bool hardBeforeNoon = std::any_of(history.begin(), history.end(), [&](const HistoryEntry& entry) {
            // The same-day test is needed beside the noon test, since entries from earlier days
            // also lie before this noon. An entry at exactly 12:00 does not count, nor does one
            // without a load.
            return calendar_.isSameDay(entry.date, day) && entry.date < *noon && entry.cognitiveLoad && *entry.cognitiveLoad >= 0.7;
        });
        if (hardBeforeNoon)
            ++countingDays;
    }
    // One hard task before noon is enough for a day, and four of the seven days are needed, in a
    // row or not.
    if (countingDays >= 4)
        return QStringLiteral("You've been meeting the hard things early. That's not nothing.");
    return std::nullopt;
}

}  // namespace mirn
