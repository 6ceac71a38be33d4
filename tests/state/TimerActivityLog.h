#pragma once

#include "focus/ActivityDatabase.h"
#include "platform/DatabaseQueue.h"
#include "platform/SqliteConnection.h"

#include <QString>
#include <vector>

namespace mirn::test {

// One row of `timer_events` as the file holds it.
struct TimerLogRow {
    QString timestamp;
    QString taskId;
    QString eventType;
    double durationAtEvent = 0.0;

    bool operator==(const TimerLogRow&) const = default;
};

// The rows the shared activity database (in memory under the test host) gained since this object was
// made: the state object writes there through the seam it sets up at construction.
class TimerActivityLog {
public:
    TimerActivityLog() : after_(lastID()) {}

    std::vector<TimerLogRow> rows() const
    {
        platform::DatabaseQueue* queue = ActivityDatabase::shared().dbQueue();
        if (!queue)
            return {};
        const qint64 after = after_;
        return queue->read([after](platform::SqliteConnection& db) {
            std::vector<TimerLogRow> rows;
            platform::SqliteStatement select = db.prepare(QStringLiteral(
                "SELECT timestamp, taskId, eventType, durationAtEvent FROM timer_events WHERE id > ? ORDER BY id"));
            select.bind(1, after);
            while (select.step())
                rows.push_back({select.columnText(0), select.columnText(1), select.columnText(2), select.columnDouble(3)});
            return rows;
        });
    }

    std::vector<QString> types() const
    {
        std::vector<QString> types;
        for (const TimerLogRow& row : rows())
            types.push_back(row.eventType);
        return types;
    }

    // Forgets what was written so far.
    void restart() { after_ = lastID(); }

private:
    static qint64 lastID()
    {
        platform::DatabaseQueue* queue = ActivityDatabase::shared().dbQueue();
        if (!queue)
            return 0;
        return queue->read([](platform::SqliteConnection& db) {
            platform::SqliteStatement select = db.prepare(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM timer_events"));
            return select.step() ? select.columnInt64(0) : qint64(0);
        });
    }

    qint64 after_ = 0;
};

}  // namespace mirn::test
