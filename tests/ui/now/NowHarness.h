#pragma once

#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"

#include "app/AppearanceMode.h"
#include "focus/TimerEvent.h"
#include "model/WeeklyAvailability.h"
#include "model/ScheduledBlock.h"
#include "platform/BackgroundWork.h"
#include "ui/now/NowView.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/RootContentView.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QThreadPool>

namespace mirn::test {

inline const char* const kNowZone = "Europe/Berlin";

// The main window composed as the app composes it (see MainWindowHarness), with the clock on
// Wednesday 5 March 2025, 10:00 in Berlin, working days that end at 17:00, a "Work" list, and the
// activity log rows kept in `events`.
class NowHarness : public MainWindowHarness {
public:
    explicit NowHarness(platform::AuthorizationStatus reminders = platform::AuthorizationStatus::fullAccess,
                        std::function<void(std::function<void()>)> compositionWorker = {})
        : MainWindowHarness(setupWith(reminders, std::move(compositionWorker)))
    {
        // Tasks are read before the window shows, as at a launch over a filled store.
        state->setModelContext(&container->mainContext());
        state->timerEventRecorder = [this](const TimerEvent& event) { events.push_back(event); };
        WeeklyAvailability week;
        for (DayAvailability& day : week.days)
            day = DayAvailability{9 * 60, 17 * 60, 17 * 60, {}};  // the working day ends at 17:00
        week.save(defaults);
        const platform::CalendarColor blue{0.3, 0.5, 0.8, 1.0};
        if (reminders == platform::AuthorizationStatus::fullAccess) {
            work = addList(QStringLiteral("Work"), blue);
        } else {
            work.title = QStringLiteral("Work");
            work.color = blue;
            work.allowsEvents = false;
            work.allowsReminders = true;
        }
    }
    ~NowHarness() { setApplicationAppearance(AppearanceMode::system); }

    platform::Date at(int hour, int minute = 0) const { return dateIn(kNowZone, 2025, 3, 5, hour, minute); }

    // A task in the Work list (due today at 17:00 unless told otherwise), read into the task list with its record.
    enum class Due { todayAtFive, todayNoTime, none };
    using MainWindowHarness::addTask;
    QString addTask(const QString& title, Due when = Due::todayAtFive)
    {
        const QString id = when == Due::none ? MainWindowHarness::addTask(work, title)
                                             : MainWindowHarness::addTask(work, title, at(17), when == Due::todayAtFive);
        state->fetchUnifiedTasks();
        QCoreApplication::processEvents();
        for (const UnifiedTask& task : std::vector<UnifiedTask>(state->unifiedTasks()))
            state->ensureTaskMeta(*task.reminder());
        state->fetchUnifiedTasks();
        QCoreApplication::processEvents();
        return id;
    }

    static ScheduledBlockRef block(const QString& taskID, platform::Date start, double seconds, const QString& title = {})
    {
        // Due on its day, so that it is work the day still owes.
        ScheduledBlockRef made = ScheduledBlock::make(taskID, start, SchedulingState::suggested, seconds, 0.0);
        made->dueDate = start;
        if (!title.isEmpty())
            made->taskTitle = title;
        return made;
    }

    // Today's plan, as the planner would publish it, and the screen's reaction to it.
    void plan(const std::vector<ScheduledBlockRef>& blocks)
    {
        state->setGhostBlocks(blocks);
        pass(0);
    }

    // Shows the window with its content at `size`, lets the launch splash go, and opens the Now tab
    // from the rail.
    NowView* open(QSize size = {900, 600})
    {
        show();
        const QSize around = window().size() - window().rootContent()->size();
        window().resize(around + size);
        pass(1.0);  // the splash's least time on screen
        clickTab(AppTab::calendar);
        clickTab(AppTab::now);
        return now();
    }

    NowView* now() const { return qobject_cast<NowView*>(content().screen()); }

    // Lets `seconds` pass on the clock with the posted main-thread work run before and after.
    void pass(double seconds)
    {
        settle();
        if (seconds > 0)
            clock.advance(seconds);
        settle();
    }

    // Runs the posted main-thread work and lets the planning work on other threads hand its results back.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            MainWindowHarness::settle();
            platform::backgroundPool().waitForDone(10000);
            QThreadPool::globalInstance()->waitForDone(10000);
            MainWindowHarness::settle();
        }
    }

    platform::StoreCalendar work;
    std::vector<TimerEvent> events;

private:
    static Setup setupWith(platform::AuthorizationStatus reminders, std::function<void(std::function<void()>)> compositionWorker)
    {
        Setup setup;
        setup.compositionWorker = std::move(compositionWorker);
        setup.zone = kNowZone;
        setup.remindersStatus = reminders;
        return setup;
    }
};

// Screenshots go to MIRN_SCREENSHOTS when it names a folder.
inline QString nowScreenshotFolder()
{
    const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return folder;
}

}  // namespace mirn::test
