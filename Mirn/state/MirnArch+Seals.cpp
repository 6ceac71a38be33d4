#include "state/MirnArch.h"

#include "app/WriterStamp.h"
#include "platform/BundleInfo.h"
#include "platform/Json.h"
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

void MirnArch::releaseWorkSealedElsewhere(std::vector<ScheduledBlockRef>& blocks) const
{
    std::erase_if(blocks, [this](const ScheduledBlockRef& block) {
        return !block->isHabitBlock && !block->intentBlockID && isDraggable(*block, block->scheduledTime());
    });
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
        if (!sealedIn.isEmpty() && sealedIn != current.timeZone().id())
            releaseWorkSealedElsewhere(blocks);
        sealedSchedules[dayKey] = blocks;
    }
    setMustDoTaskIDs(mustDo);
    schedulingLogger().notice("seal-restore: days=%{public}ld", static_cast<qint64>(sealedSchedules.size()));
}

}  // namespace mirn
