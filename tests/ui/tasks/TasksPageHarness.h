#pragma once

#include "support/MainWindowHarness.h"
#include "support/PaperPalette.h"
#include "support/StillMotion.h"
#include "support/TestSupport.h"

#include "platform/EventStore.h"
#include "state/MirnArch.h"
#include "ui/kit/Motion.h"
#include "ui/shell/MainWindow.h"
#include "ui/tasks/TasksView.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>

namespace mirn::test {

inline const char* const kTasksZone = "Europe/Berlin";

// The main window composed as the app composes it (see MainWindowHarness), with the clock at Monday
// 10 March 2025, 10:00 in Berlin and animations on. `makePage` shows the window and opens its Tasks
// tab, as a person would once the tasks are in, and hands out the page the window shows.
class TasksPageHarness : public MainWindowHarness {
public:
    explicit TasksPageHarness(platform::Date now = dateIn(kTasksZone, 2025, 3, 10, 10))
        : MainWindowHarness(setupAt(now))
    {
        // Tasks are read before the window shows, as at a launch over a filled store.
        state->setModelContext(&container->mainContext());
        // The page's own motion is under test here.
        MirnMotion::setAnimationsEnabled(true);
    }

    platform::Date at(int day, int hour = 0, int minute = 0) const { return dateIn(kTasksZone, 2025, 3, day, hour, minute); }

    // A reminder in the list, due at `due` (a date alone when `timed` is false), saved to its file.
    QString addTask(const platform::StoreCalendar& list, const QString& title, std::optional<platform::Date> due = std::nullopt,
                    bool timed = true)
    {
        return MainWindowHarness::addTask(list, title, due, timed);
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

    // Opens the Tasks tab and gives its page, the window sized so that the page is `width` by `height`.
    TasksView* makePage(int width = 900, int height = 700)
    {
        {
            // The launch and the tab's fade-in are the shell's motion, not the page's: both are over
            // before the page is handed out.
            const StillMotion still;
            if (!window().isVisible()) {
                show();
                step(0);
                // The launch splash covers the page (and takes the pointer) for its shortest stay.
                step(0.9);
            }
            clickTab(AppTab::tasks);
        }
        TasksView* page = find<TasksView>();
        const QSize around = window().size() - page->size();
        window().resize(around.width() + width, around.height() + height);
        settle();
        page->refreshNow();
        return page;
    }

private:
    static Setup setupAt(platform::Date now)
    {
        Setup setup;
        setup.zone = kTasksZone;
        setup.now = now;
        return setup;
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
