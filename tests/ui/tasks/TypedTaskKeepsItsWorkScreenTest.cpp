#include "model/MirnPreferencesManager.h"
#include "model/WeeklyAvailability.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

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
        setup.modelFile = files.filePath(QStringLiteral("mirn.store"));
        setup.storedDefaults = kept;
        setup.calendarsFolder = calendars;
        setup.preferencesReachTheApp = true;
        return setup;
    }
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
            kept.clear();
            for (const QString& key : current->defaults.keys())
                kept.insert(key, *current->defaults.object(key));
            earlier.push_back(std::move(current));
        }
        current = std::make_unique<MainWindowHarness>(setupAt(now));
        current->show();
        settlePlan(*current);
    }
    void openWeekdaysNineToFive()
    {
        WeeklyAvailability week = WeeklyAvailability::defaultWeek();
        for (DayAvailability& day : week.days)
            day = DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
        week.days[size_t(WeeklyAvailability::index(1))] = DayAvailability::closed(9 * 60, 17 * 60);
        week.days[size_t(WeeklyAvailability::index(7))] = DayAvailability::closed(9 * 60, 17 * 60);
        current->preferences->setWeeklyAvailability(week);
        UserPreferences value = current->preferences->preferences();
        value.weekendSchedulingEnabled = false;
        current->preferences->update(value);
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
        h.step(0.8);
        h.step(0.6);
        test::pressKey(quick->field(), Qt::Key_Return, QStringLiteral("\r"));
        return h.state->lastCreatedTaskID.value_or(QString());
    }
    double plannedSeconds(const QString& id) const
    {
        double seconds = 0.0;
        for (const ScheduledBlockRef& block : current->state->ghostBlocks()) {
            if (isWorkBlock(*block) && block->taskID() == id)
                seconds += block->duration();
        }
        return seconds;
    }

    QTemporaryDir files;
    QString calendars;
    QVariantMap kept;
    std::vector<std::unique_ptr<MainWindowHarness>> earlier;
    std::unique_ptr<MainWindowHarness> current;
};

TEST_F(TypedTaskKeepsItsWorkScreenTest, EveryTypedTaskKeepsItsWorkThroughTheRefinementAndARelaunch)
{
    launch(test::dateIn(kKeepsWorkZone, 2025, 3, 5, 16, 20));
    openWeekdaysNineToFive();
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
    for (const auto& [id, seconds] : typed)
        EXPECT_NEAR(plannedSeconds(id), seconds, 60.0) << "after the refinement " << id.toStdString();

    launch(test::dateIn(kKeepsWorkZone, 2025, 3, 5, 16, 50));
    for (const auto& [id, seconds] : typed)
        EXPECT_NEAR(plannedSeconds(id), seconds, 60.0) << "after the relaunch " << id.toStdString();
}

}  // namespace
}  // namespace mirn
