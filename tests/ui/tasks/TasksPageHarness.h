#pragma once

#include "support/PaperPalette.h"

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
#include "support/CentralStateHarness.h"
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
class TasksPageHarness : public CentralStateHarness {
public:
    explicit TasksPageHarness(platform::Date now = dateIn(kTasksZone, 2025, 3, 10, 10))
        : CentralStateHarness(kTasksZone, now, options())
    {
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
    // The central state goes before the object store it reads.
    ~TasksPageHarness() { state.reset(); }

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

    std::shared_ptr<platform::ModelContainer> container;
    PanelPresenter panels;

private:
    static Options options()
    {
        Options options;
        options.defaultsSuite = QStringLiteral("tasks-page-tests");
        options.refreshAuthorization = false;
        return options;
    }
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

// The widget drawn in the scheme; saved to $MIRN_SCREENSHOTS under `name` when set.
inline QImage tasksShot(QWidget& widget, bool dark, const QString& name)
{
    widget.setPalette(paperPalette(dark));
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(QStringLiteral("%1/%2-%3.png").arg(folder, name, dark ? QStringLiteral("dark") : QStringLiteral("light")));
    return image;
}

}  // namespace mirn::test
