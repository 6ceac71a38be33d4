#pragma once

#include "model/Habit.h"
#include "platform/DatabaseQueue.h"
#include "platform/Json.h"
#include "platform/SqliteConnection.h"
#include "practices/HabitStore.h"
#include "practices/PracticeStoreFixture.h"

#include <QUuid>
#include <vector>

namespace mirn::test {

// A practice of `area` created `sessions` days before `now` with one session a day of `hours` each,
// written with all its sessions in one write (logging them one by one reloads the store each
// time), then published.
inline Habit plantPractice(HabitStore& store, const QString& name, PracticeDomain area, platform::Date now, int sessions, double hours)
{
    Habit practice = makePractice(name, now - (sessions + 1) * 86'400.0);
    practice.primaryDomain = area;
    store.save(practice);
    store.dbQueue()->write([&](platform::SqliteConnection& db) {
        for (int i = 0; i < sessions; ++i) {
            platform::SqliteStatement insert =
                db.prepare(QStringLiteral("INSERT INTO habit_sessions (id, habitId, startedAt, duration, note) VALUES (?, ?, ?, ?, NULL)"));
            insert.bind(1, platform::json::uuidText(QUuid::createUuid()));
            insert.bind(2, platform::json::uuidText(practice.id));
            insert.bind(3, platform::databaseDateText(now - (sessions - i) * 86'400.0 + 3600.0 * 9));
            insert.bind(4, hours * 3600.0);
            insert.run();
        }
    });
    store.reload();
    return *store.habit(practice.id);
}

}  // namespace mirn::test
