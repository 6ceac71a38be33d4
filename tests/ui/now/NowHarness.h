#pragma once

#include "support/CentralStateHarness.h"
#include "support/TestSupport.h"

#include "app/AppearanceMode.h"
#include "focus/TimerEvent.h"
#include "model/MirnSchemaV7.h"
#include "model/WeeklyAvailability.h"
#include "model/ScheduledBlock.h"
#include "platform/ModelContainer.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/now/NowView.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/LaunchGate.h"
#include "ui/shell/MirnScene.h"
#include "ui/shell/MirnTabBar.h"
#include "ui/shell/RailLayout.h"
#include "ui/shell/RootContentView.h"
#include "ui/shell/ShellContext.h"
#include "ui/shell/TabScreens.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QThreadPool>

#include <memory>

namespace mirn::test {

inline const char* const kNowZone = "Europe/Berlin";

// The main window's content composed as the application composes it (the tab screens and the corner
// cards' actions of the composition root) over the test's own central state: a manual clock on
// Wednesday 5 March 2025, 10:00 in Berlin, a reminders folder with a "Work" list, an in-memory object
// store, and the activity log rows kept in `events`.
class NowHarness : public CentralStateHarness {
public:
    explicit NowHarness(platform::AuthorizationStatus reminders = platform::AuthorizationStatus::fullAccess)
        : CentralStateHarness(kNowZone, dateIn(kNowZone, 2025, 3, 5, 10), options(reminders))
    {
        MirnMotion::setAnimationsEnabled(false);
        state->setCalendarDayKey(calendar().startOfDay(clock.now()));
        platform::ModelConfiguration configuration{QString()};
        configuration.isStoredInMemoryOnly = true;
        container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
        state->setModelContext(&container->mainContext());
        state->timerEventRecorder = [this](const TimerEvent& event) { events.push_back(event); };
        work.title = QStringLiteral("Work");
        work.color = {0.3, 0.5, 0.8, 1.0};
        work.allowsEvents = false;
        work.allowsReminders = true;
        WeeklyAvailability week;
        for (DayAvailability& day : week.days)
            day = DayAvailability{9 * 60, 17 * 60, 17 * 60, {}};  // the working day ends at 17:00
        week.save(defaults);
        if (reminders == platform::AuthorizationStatus::fullAccess)
            store->saveCalendar(work);
        calendarManager->refreshAuthorization();
        UserPreferences value = preferences->preferences();
        value.hasCompletedOnboarding = true;
        preferences->update(value);
    }
    ~NowHarness()
    {
        root.reset();
        state.reset();
        MirnMotion::setAnimationsEnabled(true);
        setApplicationAppearance(AppearanceMode::system);
    }

    platform::Date at(int hour, int minute = 0) const { return dateIn(kNowZone, 2025, 3, 5, hour, minute); }

    // A task in the Work list (due today at 17:00 unless told otherwise), read into the task list with its record.
    enum class Due { todayAtFive, todayNoTime, none };
    QString addTask(const QString& title, Due when = Due::todayAtFive)
    {
        platform::Reminder reminder;
        reminder.calendar = work;
        reminder.title = title;
        const platform::DateComponents all = calendar().components(at(17));
        platform::DueDateComponents due;
        due.components.year = all.year;
        due.components.month = all.month;
        due.components.day = all.day;
        if (when == Due::todayAtFive) {
            due.components.hour = all.hour;
            due.components.minute = all.minute;
        }
        due.timeZone = calendar().timeZone();
        if (when != Due::none)
            reminder.dueDateComponents = due;
        store->saveReminder(reminder);
        state->fetchUnifiedTasks();
        QCoreApplication::processEvents();
        for (const UnifiedTask& task : std::vector<UnifiedTask>(state->unifiedTasks()))
            state->ensureTaskMeta(*task.reminder());
        state->fetchUnifiedTasks();
        QCoreApplication::processEvents();
        return reminder.calendarItemIdentifier;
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

    // The window's content at `size`, past its launch splash, on the Now tab reached from the rail.
    NowView* open(QSize size = {900, 600})
    {
        ShellContext context{*state, *preferences, *calendarManager, panels, defaults, notifications, clock, &container->mainContext()};
        context.cornerCardActions = MirnScene::cornerCardActions(*state);
        context.makeScreen = [context](AppTab tab, QWidget* parent) { return makeTabScreen(context, tab, parent); };
        state->setHasCompletedFirstLoad(true);
        root = std::make_unique<RootContentView>(context);
        root->resize(size);
        root->show();
        pass(1.0);  // the splash's least time on screen
        clickTab(AppTab::calendar);
        clickTab(AppTab::now);
        return now();
    }

    void clickTab(AppTab tab)
    {
        MirnTabBar* rail = root->contentView()->rail();
        rail->clickAt(RailLayout(rail->height()).item(tab).center());
        QCoreApplication::processEvents();
    }

    NowView* now() const { return qobject_cast<NowView*>(root->contentView()->screen()); }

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
            QCoreApplication::processEvents();
            QThreadPool::globalInstance()->waitForDone(10000);
            QCoreApplication::processEvents();
        }
    }

    template <class T>
    T* find(const char* name) const
    {
        return root->findChild<T*>(QString::fromLatin1(name));
    }

    platform::StoreCalendar work;
    std::shared_ptr<platform::ModelContainer> container;
    PanelPresenter panels;
    std::unique_ptr<RootContentView> root;
    std::vector<TimerEvent> events;

private:
    static Options options(platform::AuthorizationStatus reminders)
    {
        Options options;
        options.defaultsSuite = QStringLiteral("now-tests");
        options.remindersStatus = reminders;
        options.refreshAuthorization = false;
        return options;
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
