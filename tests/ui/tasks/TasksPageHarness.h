#pragma once

#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "model/MirnSchemaV7.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/ModelContainer.h"
#include "platform/NotificationCenter.h"
#include "reading/VectorProjection.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "state/MirnArch.h"
#include "support/TestSupport.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/tasks/TasksView.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QTemporaryDir>

#include <memory>

namespace mirn::test {

inline const char* const kTasksZone = "Europe/Berlin";

// The Tasks page's surroundings, all the test's own: a manual clock (Monday 10 March 2025, 10:00 in
// Berlin), in-memory defaults, a reminders folder with full access, an in-memory object store, the
// preferences manager (list states written through it, as the composition root wires them), a panel
// presenter and the central state.
class TasksPageHarness {
public:
    explicit TasksPageHarness(platform::Date now = dateIn(kTasksZone, 2025, 3, 10, 10)) : clock(now)
    {
        platform::EventStore::Options options;
        options.clock = &clock;
        options.timeZone = [] { return QTimeZone(QByteArray(kTasksZone)); };
        store = std::make_unique<platform::EventStore>(folder.path() + QStringLiteral("/calendars"), options);

        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.notifications = &notifications;
        environment.testHost = true;
        environment.applicationIsActive = [] { return true; };
        environment.calendar = [] { return calendarIn(kTasksZone); };
        environment.selectedCalendarIDs = [] { return QStringList(); };
        calendarManager = std::make_unique<CalendarManager>(*store, defaults, environment);

        PreferenceServices services;
        services.energyProfile = &profile;
        services.setWeekendSchedulingEnabled = [](bool) {};
        services.updatePlanningReminder = [](const UserPreferences&) {};
        services.setFocusSignalAutomation = [](bool) {};
        preferences = std::make_unique<MirnPreferencesManager>(defaults, clock, [] { return calendarIn(kTasksZone); }, services,
                                                               notifications);

        MirnArch::Services arch;
        arch.clock = &clock;
        arch.calendar = [] { return calendarIn(kTasksZone); };
        arch.defaults = &defaults;
        arch.notifications = &notifications;
        arch.calendarManager = calendarManager.get();
        arch.fatigueTracker = &fatigue;
        arch.energyProfile = &profile;
        arch.vectorizer = std::make_shared<const VectorProjection>(QByteArray("{}"), nullptr);
        arch.preferences = [this] { return preferences->preferences(); };
        arch.practiceLoad = [](const QString&) { return 0.5; };
        state = std::make_unique<MirnArch>(std::move(arch));
        state->setCalendarDayKey(calendar().startOfDay(now));
        state->storeChangeSeams.setListState = [this](ReminderListState listState, const QString& listID) {
            preferences->setListState(listState, listID);
        };

        platform::ModelConfiguration configuration{QString()};
        configuration.isStoredInMemoryOnly = true;
        container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
        state->setModelContext(&container->mainContext());
        calendarManager->refreshAuthorization();
    }

    platform::Calendar calendar() const { return calendarIn(kTasksZone); }
    platform::Date at(int day, int hour = 0, int minute = 0) const { return dateIn(kTasksZone, 2025, 3, day, hour, minute); }

    platform::StoreCalendar addList(const QString& title, platform::CalendarColor color = {0.3, 0.5, 0.8, 1.0})
    {
        platform::StoreCalendar list;
        list.title = title;
        list.color = color;
        list.allowsEvents = false;
        list.allowsReminders = true;
        store->saveCalendar(list);
        calendarManager->refreshAuthorization();
        return list;
    }

    // A reminder in the list, due at `due` (a date alone when `timed` is false), saved to its file.
    QString addTask(const platform::StoreCalendar& list, const QString& title, std::optional<platform::Date> due = std::nullopt,
                    bool timed = true)
    {
        platform::Reminder reminder;
        reminder.calendar = list;
        reminder.title = title;
        if (due) {
            const platform::DateComponents all = calendar().components(*due);
            platform::DueDateComponents components;
            components.components.year = all.year;
            components.components.month = all.month;
            components.components.day = all.day;
            if (timed) {
                components.components.hour = all.hour;
                components.components.minute = all.minute;
            }
            components.timeZone = calendar().timeZone();
            reminder.dueDateComponents = components;
        }
        store->saveReminder(reminder);
        return reminder.calendarItemIdentifier;
    }

    // Reads the store into the task list and gives every task its record.
    void load()
    {
        state->fetchUnifiedTasks();
        QCoreApplication::processEvents();
        const std::vector<UnifiedTask> tasks = state->unifiedTasks();
        for (const UnifiedTask& task : tasks)
            state->ensureTaskMeta(*task.reminder());
        state->fetchUnifiedTasks();
        QCoreApplication::processEvents();
    }

    // The reminder as its file holds it now.
    std::optional<platform::Reminder> stored(const QString& id) const
    {
        const auto all = store->fetchReminders(platform::ReminderPredicate::remindersInCalendars());
        if (!all)
            return std::nullopt;
        for (const platform::Reminder& reminder : *all) {
            if (reminder.calendarItemIdentifier == id)
                return reminder;
        }
        return std::nullopt;
    }

    // Lets `seconds` pass on the clock with the posted main-thread work run before and after.
    void pass(double seconds)
    {
        QCoreApplication::processEvents();
        clock.advance(seconds);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TasksView> makePage(int width = 900, int height = 700)
    {
        auto page = std::make_unique<TasksView>(
            TasksView::Services{*state, *calendarManager, *preferences, panels, clock, notifications});
        page->resize(width, height);
        page->show();
        QCoreApplication::processEvents();
        page->refreshNow();
        return page;
    }

    QTemporaryDir folder;
    platform::ManualClock clock;
    platform::DefaultsStore defaults{QStringLiteral("tasks-page-tests")};
    platform::NotificationCenter notifications;
    std::unique_ptr<platform::EventStore> store;
    std::unique_ptr<CalendarManager> calendarManager;
    FatigueTracker fatigue{nullptr, clock, [] { return calendarIn(kTasksZone); }};
    EnergyProfileManager profile{defaults};
    std::unique_ptr<MirnPreferencesManager> preferences;
    std::shared_ptr<platform::ModelContainer> container;
    std::unique_ptr<MirnArch> state;
    PanelPresenter panels;
};

// A mouse event delivered straight to a widget, with the buttons held as given.
inline void sendMouse(QWidget* target, QEvent::Type type, const QPointF& at, Qt::MouseButtons held,
                      Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

inline void clickAt(QWidget* target, const QPointF& at)
{
    sendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// The kit's palette in light or dark.
inline QPalette tasksPalette(bool dark)
{
    QPalette palette;
    const QColor paper = MirnPalette::paper.resolve(dark);
    const QColor ink = MirnPalette::ink.resolve(dark);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, paper);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, ink);
    return palette;
}

// The widget drawn in the scheme; saved to $MIRN_SCREENSHOTS under `name` when set.
inline QImage tasksShot(QWidget& widget, bool dark, const QString& name)
{
    widget.setPalette(tasksPalette(dark));
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(QStringLiteral("%1/%2-%3.png").arg(folder, name, dark ? QStringLiteral("dark") : QStringLiteral("light")));
    return image;
}

}  // namespace mirn::test
