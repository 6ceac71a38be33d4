#pragma once

#include "platform/Clock.h"
#include "platform/DatabaseQueue.h"
#include "platform/FileManager.h"
#include "platform/SqliteConnection.h"
#include "practices/HabitStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>
#include <optional>

namespace mirn::test {

// The real file system under a folder of the test's own, or no Application Support folder at all.
class FolderFileManager : public platform::LocalFileManager {
public:
    explicit FolderFileManager(std::optional<QString> root) : root_(std::move(root)) {}
    std::optional<QString> applicationSupportDirectory() const override { return root_; }

private:
    std::optional<QString> root_;
};

// A practices store over "Mirn/habits.sqlite" in a temporary folder, on a manual clock.
struct PracticeStoreFixture {
    QTemporaryDir folder;
    FolderFileManager files{folder.path()};
    platform::ManualClock clock{platform::Date(788'918'400.0)};  // 2026-01-01 00:00 UTC

    QString mirnFolder() const { return folder.path() + QStringLiteral("/Mirn"); }
    QString databasePath() const { return mirnFolder() + QStringLiteral("/habits.sqlite"); }

    std::unique_ptr<HabitStore> open(bool testHost = true)
    {
        return std::make_unique<HabitStore>(files, clock, testHost);
    }

    // Raw SQL on the file, beside (or before) any store.
    void execute(const QString& sql) const
    {
        QDir().mkpath(mirnFolder());
        platform::SqliteConnection db(databasePath(), platform::SqliteConnection::OpenMode::readWriteCreate);
        db.execute(sql);
    }
    QString text(const QString& sql) const
    {
        platform::SqliteConnection db(databasePath(), platform::SqliteConnection::OpenMode::readWrite);
        platform::SqliteStatement statement = db.prepare(sql);
        return statement.step() && !statement.isNull(0) ? statement.columnText(0) : QStringLiteral("<none>");
    }
};

inline Habit makePractice(const QString& name, platform::Date createdAt)
{
    Habit habit;
    habit.id = QUuid::createUuid();
    habit.name = name;
    habit.goal = HabitGoal::frequency(3, HabitPeriod::weekly);
    habit.icon = HabitIcon::of(HabitIcon::Kind::reading);
    habit.primaryDomain = PracticeDomain::knowledge;
    habit.createdAt = createdAt;
    habit.cadence = PursuitCadence::fewTimesAWeek;
    habit.isPaced = true;
    return habit;
}

}  // namespace mirn::test
