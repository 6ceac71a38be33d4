/*
 * Prices each finished piece of work in load-hours, raised by a factor for the current high-load
 * streak, and keeps the day's totals. Recording runs in a fixed order: the day check, recovery for
 * the break, pricing, the streak and lastly persistence, so each step works on what the one before
 * it left. Running changes to the three counters go through the publishing setters, while
 * restoring assigns the fields directly. With a null store, both persisting and restoring return
 * at once and the account lives only in memory.
 */
#include "rhythm/FatigueTracker.h"

#include "model/MirnDefaults.h"
#include "platform/Published.h"
#include "platform/Json.h"
#include "platform/Logger.h"
#include "platform/TestHost.h"

#include <cmath>

namespace mirn {

namespace {

const platform::Logger& fatigueLogger()
{
    static const platform::Logger logger(QStringLiteral("Fatigue"));
    return logger;
}

// Whole minutes for the log lines, truncated toward zero.
qint64 wholeMinutes(double minutes)
{
    // Casting NaN or an infinity to an integer is undefined, so those log as 0.
    return std::isfinite(minutes) ? static_cast<qint64>(std::trunc(minutes)) : 0;
}

// Accepts only values stored as a double or one of two integer types. A number kept as text counts
// as missing, although QVariant could convert it.
std::optional<double> storedNumber(const platform::DefaultsStore& store, const QString& key)
{
    const auto value = store.object(key);
    if (!value)
        return std::nullopt;
    const auto type = value->typeId();
    if (type != QMetaType::Double && type != QMetaType::LongLong && type != QMetaType::Int)
        return std::nullopt;
    return value->toDouble();
}

}  // namespace

FatigueTracker::FatigueTracker(platform::DefaultsStore* store, platform::Clock& clock,
                               std::function<platform::Calendar()> calendar, QObject* parent)
    : QObject(parent), store_(store), clock_(clock), calendar_(std::move(calendar))
{
    restore();
}

FatigueTracker& FatigueTracker::shared()
{
    // Allocated once and never deleted, so the tracker stays usable while other static objects are
    // destroyed at exit.
    static FatigueTracker* tracker = new FatigueTracker(platform::isTestHost() ? nullptr : &MirnDefaults::store(),
                                                        platform::Clock::system(), &platform::Calendar::current);
    return *tracker;
}

void FatigueTracker::setTotalCUConsumed(double value)
{
    platform::publish(this, totalCUConsumed_, value, &FatigueTracker::totalCUConsumedChanged);
}

void FatigueTracker::setConsecutiveHighLoadMinutes(double value)
{
    platform::publish(this, consecutiveHighLoadMinutes_, value, &FatigueTracker::consecutiveHighLoadMinutesChanged);
}

void FatigueTracker::setNovelSecondsConsumed(double value)
{
    platform::publish(this, novelSecondsConsumed_, value, &FatigueTracker::novelSecondsConsumedChanged);
}

double FatigueTracker::multiplier(double streakMinutes)
{
    // Each limit belongs to the lower band: exactly 90 minutes still gives 1.0 and exactly 180
    // gives 1.3.
    if (streakMinutes <= 90.0)
        return 1.0;
    if (streakMinutes <= 180.0)
        return 1.3;
    return 1.6;
}

double FatigueTracker::fatigueAdjustedCost(double load, double minutes, std::optional<double> consecutiveHighLoadMinutes) const
{
    const double streak = consecutiveHighLoadMinutes.value_or(consecutiveHighLoadMinutes_);
    // One factor covers the whole piece, even if it would carry the streak past a limit. With a
    // streak of 120, 90 minutes at load 0.8 cost 1.5 × 0.8 × 1.3 = 1.56.
    return minutes / 60.0 * load * multiplier(streak);
}

void FatigueTracker::recordCompletedTask(double load, double durationMinutes, bool isNovel,
                                         std::optional<platform::Date> completedAt)
{
    const platform::Date now = completedAt.value_or(clock_.now());
    // Must come before the break is worked out: a new day clears the last completion, so the night
    // is not treated as a break.
    resetIfNewDay(now);

    if (completedAt && lastCompletionAt_) {
        // The gap between two completions includes the present task, so its duration is taken off.
        // Completions at 10:00 and 11:00 with a 45-minute task leave a break of 15 minutes.
        // Overlapping work gives a negative number and earns no recovery.
        const double breakMinutes = (*completedAt - *lastCompletionAt_) / 60.0 - durationMinutes;
        if (breakMinutes >= 3.0)
            applyBreakRecovery(breakMinutes, lastCompletionLoad_);
    }

    // Priced before the streak grows, so a piece does not raise its own cost. With a streak of 80,
    // an hour at load 0.7 costs 0.7; the streak then becomes 140 and the next piece is priced at
    // 1.3.
    const double cost = fatigueAdjustedCost(load, durationMinutes);
    setTotalCUConsumed(totalCUConsumed_ + cost);
    // Lighter work leaves the streak as it is; only a break or a day reset shortens it.
    if (load >= kHighLoad)
        setConsecutiveHighLoadMinutes(consecutiveHighLoadMinutes_ + durationMinutes);
    if (isNovel)
        setNovelSecondsConsumed(novelSecondsConsumed_ + 60.0 * durationMinutes);

    // The factor logged here belongs to the updated streak, so it can differ from the one used for
    // the logged cost.
    const QString line =
        QStringLiteral("task recorded: load=%1 dur=%2m cost=%3CU novel=%4 | total=%5CU consecutive=%6m mult=%7 novelHrs=%8/3.5")
            .arg(QString::asprintf("%.2f", load))
            .arg(wholeMinutes(durationMinutes))
            .arg(QString::asprintf("%.1f", cost))
            .arg(isNovel ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(QString::asprintf("%.1f", totalCUConsumed_))
            .arg(wholeMinutes(consecutiveHighLoadMinutes_))
            .arg(platform::json::defaultDoubleText(multiplier(consecutiveHighLoadMinutes_)))
            .arg(QString::asprintf("%.2f", novelSecondsConsumed_ / 3600.0));
    fatigueLogger().debug("%{public}s", line);

    if (completedAt)
        lastCompletionAt_ = completedAt;
    lastCompletionLoad_ = load;
    persist();
}

void FatigueTracker::resetIfNewDay(platform::Date now)
{
    const platform::Calendar calendar = calendar_();
    // A missing stamp also leads to a reset, which is how a tracker with nothing restored gets its
    // first day.
    if (lastResetDayKey_ && calendar.isSameDay(*lastResetDayKey_, calendar.startOfDay(now)))
        return;
    resetDay(now);
}

void FatigueTracker::resetDay(platform::Date date)
{
    setTotalCUConsumed(0.0);
    setConsecutiveHighLoadMinutes(0.0);
    setNovelSecondsConsumed(0.0);
    lastResetDayKey_ = calendar_().startOfDay(date);
    lastCompletionAt_.reset();
    lastCompletionLoad_ = 0.5;
    // Persisting last stores the zeroed counters together with the new day stamp.
    persist();
    fatigueLogger().debug("day reset - all counters zeroed (incl. novel hours)");
}

// The heavier the previous work, the longer the break needed for a full reset: 3 minutes below
// load 0.4, 12 below 0.7 and 20 from there on. This changes only the streak and does not persist
// it; recordCompletedTask does that at its end.
void FatigueTracker::applyBreakRecovery(double breakMinutes, double previousLoad)
{
    const qint64 minutes = wholeMinutes(breakMinutes);
    if (previousLoad < 0.4) {
        if (breakMinutes >= 3.0) {
            setConsecutiveHighLoadMinutes(0.0);
            fatigueLogger().debug("low-load break (%ldm) - full reset", minutes);
        }
    } else if (previousLoad < kHighLoad) {
        if (breakMinutes < 12.0) {
            fatigueLogger().debug("moderate break too short (%ldm < 12m) - no reset", minutes);
        } else {
            setConsecutiveHighLoadMinutes(0.0);
            fatigueLogger().debug("moderate break (%ldm) - full reset", minutes);
        }
    } else if (breakMinutes < 10.0) {
        fatigueLogger().debug("high-load break too short (%ldm) - no effect", minutes);
    } else if (breakMinutes < 20.0) {
        // Partial recovery can still lower the price: a streak of 100 becomes 70, which takes the
        // factor from 1.3 back to 1.0.
        setConsecutiveHighLoadMinutes(consecutiveHighLoadMinutes_ * 0.7);
        fatigueLogger().debug(
            "short high-load break (%ldm) - 30%% reduction only; a 20+ min break would fully reset", minutes);
    } else {
        setConsecutiveHighLoadMinutes(0.0);
        fatigueLogger().debug("high-load break (%ldm) - full reset", minutes);
    }
}

void FatigueTracker::persist() const
{
    if (!store_)
        return;
    store_->setDouble(QString::fromLatin1(kTotalKey), totalCUConsumed_);
    store_->setDouble(QString::fromLatin1(kStreakKey), consecutiveHighLoadMinutes_);
    store_->setDouble(QString::fromLatin1(kNovelKey), novelSecondsConsumed_);
    // An empty optional removes its key; otherwise a value from before a day reset would be read
    // back at the next launch.
    if (lastResetDayKey_)
        store_->setDouble(QString::fromLatin1(kResetDayKey), lastResetDayKey_->timeIntervalSince1970());
    else
        store_->remove(QString::fromLatin1(kResetDayKey));
    if (lastCompletionAt_)
        store_->setDouble(QString::fromLatin1(kLastCompletionKey), lastCompletionAt_->timeIntervalSince1970());
    else
        store_->remove(QString::fromLatin1(kLastCompletionKey));
    store_->setDouble(QString::fromLatin1(kLastLoadKey), lastCompletionLoad_);
}

void FatigueTracker::restore()
{
    if (!store_)
        return;
    // The day stamp decides whether anything else is read. Without a finite one for today, the
    // fields keep their initial values.
    const auto resetDay = storedNumber(*store_, QString::fromLatin1(kResetDayKey));
    if (!resetDay || !std::isfinite(*resetDay))
        return;
    const platform::Date day = platform::Date::fromTimeIntervalSince1970(*resetDay);
    const platform::Calendar calendar = calendar_();
    // Yesterday's account is not carried over.
    if (!calendar.isSameDay(day, calendar.startOfDay(clock_.now())))
        return;
    lastResetDayKey_ = day;
    totalCUConsumed_ = storedNumber(*store_, QString::fromLatin1(kTotalKey)).value_or(0.0);
    consecutiveHighLoadMinutes_ = storedNumber(*store_, QString::fromLatin1(kStreakKey)).value_or(0.0);
    novelSecondsConsumed_ = storedNumber(*store_, QString::fromLatin1(kNovelKey)).value_or(0.0);
    lastCompletionLoad_ = storedNumber(*store_, QString::fromLatin1(kLastLoadKey)).value_or(0.5);
    if (const auto at = storedNumber(*store_, QString::fromLatin1(kLastCompletionKey)); at && std::isfinite(*at))
        lastCompletionAt_ = platform::Date::fromTimeIntervalSince1970(*at);
}

}  // namespace mirn
