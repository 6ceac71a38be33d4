#include "state/MirnArch.h"

#include "app/WriterStamp.h"
#include "platform/BundleInfo.h"
#include "platform/Json.h"
#include "state/Orderings.h"
#include "state/SealedBlockRecord.h"

#include <QRegularExpression>

namespace mirn {

namespace json = platform::json;
using platform::Date;

namespace {

// An empty map never replaces stored days: "{}" (2 bytes) is the most it may overwrite.
constexpr qsizetype kEmptyStoreBytes = 2;

const QLatin1StringView kBreakID("__break__");
const QLatin1StringView kBreathingRoomID("__breathing_room__");

// A day key is the whole text of a decimal or exponent number, nothing around it.
std::optional<double> parseDayStamp(const QString& key)
{
    static const QRegularExpression number(QStringLiteral(R"(\A[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\z)"));
    if (!number.match(key).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = key.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

void MirnArch::persistSealedSchedules()
{
    const QString dataKey = QString::fromLatin1(sealedSchedulesKey);
    if (sealedSchedules.empty()) {
        if (const auto stored = defaults().data(dataKey); stored && stored->size() > kEmptyStoreBytes) {
            schedulingLogger().notice("seal-persist: refused empty overwrite of non-empty store");
            return;
        }
    }
    QByteArray encoded;
    try {
        encoded = encodeSealedSchedules(sealedSchedules);
    } catch (const json::EncodingError&) {
        return;
    }
    // The days are read in the zone and against the stamp stored with them: never one without the other.
    const platform::DefaultsStore::Group together(defaults());
    defaults().setData(dataKey, encoded);
    defaults().setString(QString::fromLatin1(sealedSchedulesZoneKey), QString::fromUtf8(calendar().timeZone().id()));
    // Every day is keyed and laid in the zone just stored.
    defaults().remove(QString::fromLatin1(sealedSchedulesDayZonesKey));

    const QVariantMap info = sealedScheduleWriterInfo ? sealedScheduleWriterInfo() : platform::BundleInfo::main().infoDictionary();
    try {
        defaults().setData(QString::fromLatin1(sealedSchedulesWriterKey),
                           json::serialize(ScheduleWriterStamp::current(info).toJson()));
    } catch (const json::EncodingError&) {
        // The stamp only warns a later older build; the days are stored.
    }
    // Whatever changed a sealed day (a deletion, a drop, an undo, a replan) stores it here: the starts
    // already armed for it follow.
    armTaskStarts(sealedDays(), true);
}

void MirnArch::relayWorkSealedElsewhere(std::vector<ScheduledBlockRef>& blocks, const QTimeZone& sealedIn) const
{
    const platform::Calendar here = calendar();
    if (sealedIn == here.timeZone())
        return;
    platform::Calendar there = here;
    there.setTimeZone(sealedIn);
    const auto moves = [this](const ScheduledBlock& block) {
        return !block.isHabitBlock && !block.intentBlockID && isDraggable(block, block.scheduledTime());
    };
    const auto shiftToWallTime = [&](const ScheduledBlockRef& block) {
        if (const std::optional<Date> moved = here.date(there.components(block->scheduledTime())))
            block->setScheduledTime(*moved);
    };
    std::vector<ScheduledBlockRef> moving;
    std::vector<DateInterval> standing;
    for (const ScheduledBlockRef& block : blocks) {
        if (block->isBreak || block->isBreathingRoom == true) {
            // The rests between the work go with it.
            if (!(block->scheduledTime() < clock().now()))
                shiftToWallTime(block);
        } else if (moves(*block)) {
            shiftToWallTime(block);
            moving.push_back(block);
        } else {
            standing.push_back({block->scheduledTime(), block->endTime()});
        }
    }
    // In their order, each after what stands at its instant and after the one before it.
    stableSort(moving, [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
    std::sort(standing.begin(), standing.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
    Date free = Date::distantPast();
    for (const ScheduledBlockRef& block : moving) {
        Date start = std::max(block->scheduledTime(), free);
        for (const DateInterval& fixed : standing) {
            if (start < fixed.end && fixed.start < start + block->duration())
                start = fixed.end;
        }
        block->setScheduledTime(start);
        free = block->endTime();
    }
    stableSort(blocks, [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
}

void MirnArch::restoreSealedSchedules()
{
    const auto data = defaults().data(QString::fromLatin1(sealedSchedulesKey));
    if (!data)
        return;

    if (const auto writerData = defaults().data(QString::fromLatin1(sealedSchedulesWriterKey))) {
        try {
            const ScheduleWriterStamp writer = ScheduleWriterStamp::fromJson(json::toObject(json::parse(*writerData), {}));
            const QVariantMap info = sealedScheduleWriterInfo ? sealedScheduleWriterInfo() : platform::BundleInfo::main().infoDictionary();
            if (writer.isNewer(ScheduleWriterStamp::current(info))) {
                schedulingLogger().notice("seal-restore: week last written by a newer build (%{public}s/%{public}s); loading it anyway",
                                          writer.marketingVersion, writer.buildNumber);
            }
        } catch (const json::DecodingError&) {
            // An unreadable stamp skips the check.
        }
    }

    // Record by record: a bad record or day costs only itself (each is logged at error level).
    const auto days = decodeSealedSchedules(*data);
    if (!days)
        return;

    const platform::Calendar current = calendar();
    const Date todayStart = current.startOfDay(clock().now());
    const Date yesterdayStart = current.startOfDay(current.addingDays(-1, todayStart));
    const Date tomorrowStart = current.startOfDay(current.addingDays(1, todayStart));

    std::optional<QTimeZone> storedZone;
    if (const auto zoneID = defaults().string(QString::fromLatin1(sealedSchedulesZoneKey)); zoneID && !zoneID->isEmpty()) {
        const QTimeZone zone(zoneID->toUtf8());
        if (zone.isValid())
            storedZone = zone;
    }
    const std::optional<std::map<QString, double>> progress = storedTimerProgress();
    // The zone each day was sealed in; a map written before days kept their own zone was sealed in its
    // stored zone.
    const QVariantMap dayZones = defaults().dictionary(QString::fromLatin1(sealedSchedulesDayZonesKey)).value_or(QVariantMap());

    std::set<QString> mustDo = mustDoTaskIDs_;
    for (const SealedDay& day : *days) {
        const auto seconds = parseDayStamp(day.key);
        if (!seconds)
            continue;
        const Date stamp = Date::fromTimeIntervalSince1970(*seconds);
        Date dayKey;
        if (!storedZone)
            dayKey = current.startOfDay(stamp + 43200.0);  // a midnight written up to 12 h east or west
        else if (*storedZone == current.timeZone())
            dayKey = stamp;
        else
            dayKey = rekeyedDay(stamp, *storedZone, current.timeZone());
        if (dayKey < yesterdayStart)
            continue;

        std::vector<ScheduledBlockRef> blocks;
        blocks.reserve(day.records.size());
        for (const SealedBlockRecord& record : day.records)
            blocks.push_back(record.restoredBlock());

        if (!blocks.empty() && progress && !progress->empty()) {
            for (const ScheduledBlockRef& block : blocks) {
                const auto value = progress->find(timerProgressMapKey(*block, blocks, current));
                if (value != progress->end() && value->second > 0.0)
                    block->timerProgressLogged = value->second;
            }
        }
        if (dayKey < todayStart)
            std::erase_if(blocks, [&](const ScheduledBlockRef& block) { return isDraggable(*block, dayKey); });

        if (current.isSameDay(dayKey, todayStart) || current.isSameDay(dayKey, tomorrowStart)) {
            for (const ScheduledBlockRef& block : blocks) {
                if (block->isMustDo && block->taskID() != kBreakID && block->taskID() != kBreathingRoomID)
                    mustDo.insert(block->taskID());
            }
        }
        QByteArray sealedIn = dayZones.value(current.dayKey(dayKey)).toString().toUtf8();
        if (sealedIn.isEmpty() && storedZone)
            sealedIn = storedZone->id();
        if (!sealedIn.isEmpty() && sealedIn != current.timeZone().id()) {
            if (const QTimeZone zone(sealedIn); zone.isValid())
                relayWorkSealedElsewhere(blocks, zone);
        }
        sealedSchedules[dayKey] = blocks;
    }
    setMustDoTaskIDs(mustDo);
    schedulingLogger().notice("seal-restore: days=%{public}ld", static_cast<qint64>(sealedSchedules.size()));
}

}  // namespace mirn
