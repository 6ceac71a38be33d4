/*
 * Plans a set of tasks in a full window, starts a second window a little later over the same store
 * file, calendars folder and stored defaults, and checks that the planned minutes are still there.
 * The launches share their data through the fixture's members, so a test has to record the
 * calendars folder between the first launch and the second. One test types its tasks into the
 * quick-add line; the other adds them through the harness with working ahead turned off, and also
 * accepts a task that is named as unplaced.
 */
#include "model/MirnPreferencesManager.h"
#include "model/WeeklyAvailability.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/UnifiedTask.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kKeepsWorkZone = "Europe/Berlin";

// Twelve small tasks typed on the Tasks page late on a Wednesday afternoon (open 09:00-17:00 on
// weekdays), the week otherwise open; the app relaunched half an hour later over the same tree.
class TypedTaskKeepsItsWorkScreenTest : public ::testing::Test {
protected:
    MainWindowHarness::Setup setupAt(Date now) const
    {
        MainWindowHarness::Setup setup;
        setup.zone = kKeepsWorkZone;
        setup.now = now;
        setup.modelFile = setupFile.isEmpty() ? files.filePath(QStringLiteral("mirn.store")) : setupFile;
        setup.storedDefaults = kept;
        setup.calendarsFolder = calendars;
        setup.preferencesReachTheApp = true;
        return setup;
    }
    // The results of both waits are left unchecked, since a home without tasks, as at a first
    // launch, has no block to wait for. The 2 s between them let later work begin, which the
    // second wait then sees to its end.
    static void settlePlan(MainWindowHarness& h)
    {
        h.step(0.05);
        h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
        h.step(2.0);
        h.settleUntil([&] { return !h.state->isSettling(); });
    }
    void launch(Date now)
    {
        if (current) {
            current->state->abandonCompositions();
            // This has to be refilled before setupAt reads it for the next window. Clearing it
            // first drops keys the last window no longer has.
            kept.clear();
            for (const QString& key : current->defaults.keys())
                kept.insert(key, *current->defaults.object(key));
            // The old window is moved aside and not destroyed, so its store, whose root folder the
            // next window may be using, stays alive with it.
            earlier.push_back(std::move(current));
        }
        current = std::make_unique<MainWindowHarness>(setupAt(now));
        current->show();
        settlePlan(*current);
    }
    // Open `from`-`to` (minutes) on weekdays, the evening from `edge` when given; the weekend closed,
    // and with `noWeekendWork` kept off the plan as well.
    void openWeekdays(int from, int to, std::optional<int> edge, bool noWeekendWork)
    {
        WeeklyAvailability week = WeeklyAvailability::defaultWeek();
        for (DayAvailability& day : week.days)
            day = DayAvailability{from, to, edge, {}};
        // The loop has opened all days alike, so the weekend is closed after it; in the other
        // order the loop would open it again.
        week.days[size_t(WeeklyAvailability::index(1))] = DayAvailability::closed(from, to);
        week.days[size_t(WeeklyAvailability::index(7))] = DayAvailability::closed(from, to);
        current->preferences->setWeeklyAvailability(week);
        if (noWeekendWork) {
            UserPreferences value = current->preferences->preferences();
            value.weekendSchedulingEnabled = false;
            current->preferences->update(value);
        }
        settlePlan(*current);
    }
    // Types the line into the Tasks page's quick add, lets its reading run and presses Return.
    QString type(const QString& line)
    {
        MainWindowHarness& h = *current;
        h.clickTab(QStringLiteral("Tasks"));
        auto* quick = h.find<TasksQuickAddLine>();
        if (!quick)
            return {};
        quick->field()->setFocus();
        test::typeInto(quick->field(), line);
        // The first step covers the pause after typing, the second the time until the reading is
        // accepted, so Return comes when the line has been read.
        h.step(0.8);
        h.step(0.6);
        test::pressKey(quick->field(), Qt::Key_Return, QStringLiteral("\r"));
        return h.state->lastCreatedTaskID.value_or(QString());
    }
    double plannedSeconds(const QString& id) const
    {
        double seconds = 0.0;
        for (const ScheduledBlockRef& block : current->state->ghostBlocks()) {
            // A task may be split over several blocks, so their lengths are added up; a task with
            // no work block gives 0.
            if (isWorkBlock(*block) && block->taskID() == id)
                seconds += block->duration();
        }
        return seconds;
    }

    // Members are destroyed in reverse order, so this folder, declared first, outlasts the windows
    // whose store files lie in it.
    QTemporaryDir files;
    QString setupFile;  // the store of the case at hand, when a test composes several homes
    QString calendars;
    QVariantMap kept;
    std::vector<std::unique_ptr<MainWindowHarness>> earlier;
    std::unique_ptr<MainWindowHarness> current;
};

TEST_F(TypedTaskKeepsItsWorkScreenTest, EveryTypedTaskKeepsItsWorkThroughTheRefinementAndARelaunch)
{
    // At 16:20 only 40 minutes are left before closing at 17:00, while the twelve tasks need 425,
    // so most of the work has to go to later days.
    launch(test::dateIn(kKeepsWorkZone, 2025, 3, 5, 16, 20));
    openWeekdays(9 * 60, 17 * 60, std::nullopt, true);
    current->addList(QStringLiteral("Inbox"));
    calendars = current->store->rootPath();
    std::vector<std::pair<QString, double>> typed;
    for (const auto& [line, minutes] :
         {std::pair{"email Sam 20m", 20}, {"water plants 15m", 15}, {"tidy the garage 1h", 60}, {"call the bank 30m", 30},
          {"read the report 1h", 60}, {"plan the week 30m", 30}, {"fix the bike 45m", 45}, {"write to grandma 30m", 30},
          {"book the dentist 15m", 15}, {"clean the oven 45m", 45}, {"sort the receipts 30m", 30}}) {
        typed.emplace_back(type(QString::fromLatin1(line)), minutes * 60.0);
    }
    current->step(2.0);
    settlePlan(*current);
    const QString shelf = type(QStringLiteral("sort the bookshelf 45m"));
    ASSERT_FALSE(shelf.isEmpty());
    typed.emplace_back(shelf, 45 * 60.0);
    // The refinement's pause and the pass it starts.
    for (int i = 0; i < 6; ++i) {
        current->step(0.5);
        current->settleUntil([&] { return !current->state->isSettling(); });
    }
    // The margin of 60 s works both ways: a 20 minute task needs between 1140 and 1260 s, so lost
    // work fails and so does work planned twice.
    for (const auto& [id, seconds] : typed)
        EXPECT_NEAR(plannedSeconds(id), seconds, 60.0) << "after the refinement " << id.toStdString();

    launch(test::dateIn(kKeepsWorkZone, 2025, 3, 5, 16, 50));
    for (const auto& [id, seconds] : typed)
        EXPECT_NEAR(plannedSeconds(id), seconds, 60.0) << "after the relaunch " << id.toStdString();
}

// With working ahead turned off, the day's share of work ahead turns long undated work away: each
// task the list holds has its time somewhere in the window after a relaunch, or is named with the
// work that did not fit.
TEST_F(TypedTaskKeepsItsWorkScreenTest, WithWorkingAheadOffEveryTaskKeepsItsWorkOrIsNamedAfterARelaunch)
{
    struct Case {
        const char* name;
        int day, hour, minute;  // of March 2025
        std::vector<int> undatedMinutes;
        std::vector<std::pair<int, int>> dated;  // minutes, days from today to the due at 17:00
    };
    const Case cases[] = {
        {"six short tasks beside work due this week", 10, 12, 0, {45, 45, 45, 45, 45, 45}, {{180, 1}, {240, 2}, {120, 0}, {300, 4}}},
        {"seven long tasks on a Wednesday morning", 5, 10, 30, {120, 75, 60, 195, 105, 45, 60}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a home of its own. If current were left standing, launch would copy the
        // last case's defaults into this one.
        earlier.clear();
        current.reset();
        kept.clear();
        calendars.clear();
        QDir(files.path()).mkpath(QString::fromLatin1(c.name));
        setupFile = files.filePath(QString::fromLatin1(c.name) + QStringLiteral("/mirn.store"));
        const Date now = test::dateIn(kKeepsWorkZone, 2025, 3, c.day, c.hour, c.minute);
        launch(now);
        openWeekdays(8 * 60, 22 * 60, 20 * 60, false);
        current->state->setWorkAheadEnabled(false);
        const platform::StoreCalendar inbox = current->addList(QStringLiteral("Inbox"));
        calendars = current->store->rootPath();
        std::vector<std::pair<QString, double>> undated, all;
        for (int minutes : c.undatedMinutes) {
            undated.emplace_back(current->addTask(inbox, QStringLiteral("errand %1").arg(undated.size())), minutes * 60.0);
            all.push_back(undated.back());
        }
        for (const auto& [minutes, dueIn] : c.dated) {
            const Date due = test::dateIn(kKeepsWorkZone, 2025, 3, c.day + dueIn, 17, 0);
            all.emplace_back(current->addTask(inbox, QStringLiteral("due %1").arg(all.size()), due, true), minutes * 60.0);
        }
        current->state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        for (const auto& [id, seconds] : all) {
            // The estimates go onto the records of fetched tasks, so the fetch above has to come
            // first.
            const UnifiedTask* task = findTask(current->state->unifiedTasks(), id);
            ASSERT_NE(task, nullptr);
            current->state->ensureTaskMeta(*task->reminder())->setEstimatedDuration(seconds);
        }
        // The relaunch reads the same store file through a new window, so the estimates must be
        // saved before it.
        current->container->mainContext().save();
        settlePlan(*current);

        launch(now + 600.0);
        const std::vector<QString>& named = current->state->lastUnplacedTaskIDs();
        for (const auto& [id, seconds] : undated) {
            // Being named is enough, even if part of the work is planned; otherwise a 45 minute
            // task needs at least 44 minutes. The dated tasks are not checked here and only
            // compete for the time.
            const bool isNamed = std::find(named.begin(), named.end(), id) != named.end();
            EXPECT_TRUE(isNamed || plannedSeconds(id) + 60.0 >= seconds) << id.toStdString() << " has "
                                                                          << plannedSeconds(id) / 60.0 << " min and no word";
        }
    }
}

}  // namespace
}  // namespace mirn
