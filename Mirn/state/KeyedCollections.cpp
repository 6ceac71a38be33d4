/*
 * Builds the lookup of task records by reminder and the stored JSON of the week plan. Both collect
 * pairs in order and pass them through `keyedMap`, so the first of a repeated key wins.
 */
#include "state/KeyedCollections.h"

#include "platform/Json.h"
#include "platform/Logger.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace mirn {

namespace json = platform::json;

QHash<QString, std::shared_ptr<TaskMeta>> taskRecordsByReminder(const std::vector<std::shared_ptr<TaskMeta>>& records)
{
    std::vector<std::pair<QString, std::shared_ptr<TaskMeta>>> pairs;
    pairs.reserve(records.size());
    for (const auto& record : records) {
        // Null records are dropped before counting, so they never pass for repetitions: five
        // records with one null and two sharing a reminder give 4 pairs, 3 keys and 1 repetition.
        if (record)
            pairs.emplace_back(record->reminderID(), record);
    }
    auto map = keyedMap(pairs);
    const auto repeated = static_cast<qint64>(pairs.size()) - static_cast<qint64>(map.size());
    if (repeated > 0) {
        static const platform::Logger log(QStringLiteral("Tasks"));
        log.notice("loadUnifiedTasks: repeated task records=%{public}ld; the first of each reminder is used", repeated);
    }
    return map;
}

QString epochDayKey(platform::Date day)
{
    return json::defaultDoubleText(day.timeIntervalSince1970());
}

QByteArray encodeKanbanWeekPlan(const std::map<platform::Date, std::vector<QString>>& plan)
{
    std::vector<std::pair<QString, std::vector<QString>>> pairs;
    pairs.reserve(plan.size());
    for (const auto& [day, taskIDs] : plan) {
        // Only this day is lost; the remaining days are still encoded.
        if (!std::isfinite(day.timeIntervalSince1970())) {
            static const platform::Logger log(QStringLiteral("Scheduling"));
            log.error("reconcileKanbanWeek: left out a day with a non-finite start tasks=%{public}ld",
                      static_cast<qint64>(taskIDs.size()));
            continue;
        }
        pairs.emplace_back(epochDayKey(day), taskIDs);
    }
    const auto byKey = keyedMap(pairs);
    QJsonObject object;
    // QHash iterates in no fixed order, but QJsonObject keeps its keys sorted, so equal plans give
    // equal objects. The identifiers within a day keep their plan order.
    for (auto it = byKey.constBegin(); it != byKey.constEnd(); ++it) {
        QJsonArray taskIDs;
        for (const QString& taskID : it.value())
            taskIDs.append(taskID);
        object.insert(it.key(), taskIDs);
    }
    return json::serialize(object);
}

}  // namespace mirn
