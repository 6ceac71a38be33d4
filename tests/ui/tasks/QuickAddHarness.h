#pragma once

#include "support/KeyPresses.h"
#include "support/PaperPalette.h"
#include "support/StillMotion.h"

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
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"
#include "ui/tasks/GrowingTextField.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QPalette>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace mirn::test {

inline const char* const kQuickAddZone = "Europe/Berlin";

// The quick-add screens' surroundings, all the test's own: a manual clock (Monday 10 March 2025, 10:00
// in Berlin), in-memory defaults, a reminders folder with full access and a writable "Work" list, an
// in-memory object store, the preferences manager and the central state.
class QuickAddHarness : public CentralStateHarness {
public:
    explicit QuickAddHarness(bool withWorkList = true, platform::Date now = dateIn(kQuickAddZone, 2025, 3, 10, 10))
        : CentralStateHarness(kQuickAddZone, now, options())
    {
        state->setCalendarDayKey(calendar().startOfDay(now));
        // As the composition root wires it: list states go through the preferences manager.
        state->storeChangeSeams.setListState = [this](ReminderListState listState, const QString& listID) {
            preferences->setListState(listState, listID);
        };

        platform::ModelConfiguration configuration{QString()};
        configuration.isStoredInMemoryOnly = true;
        container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
        state->setModelContext(&container->mainContext());

        if (withWorkList)
            work = addList(QStringLiteral("Work"));
        calendarManager->refreshAuthorization();
        calendarManager->fetchReminders();
    }
    // The central state goes before the object store it reads.
    ~QuickAddHarness() { state.reset(); }

    platform::Date at(int day, int hour, int minute = 0) const { return dateIn(kQuickAddZone, 2025, 3, day, hour, minute); }

    platform::StoreCalendar addList(const QString& title)
    {
        platform::StoreCalendar list;
        list.title = title;
        list.allowsEvents = false;
        list.allowsReminders = true;
        store->saveCalendar(list);
        calendarManager->refreshAuthorization();
        calendarManager->fetchReminders();
        return list;
    }

    // The reminder files of a list.
    QStringList filesOf(const platform::StoreCalendar& list) const
    {
        return QDir(store->rootPath() + QLatin1Char('/') + list.calendarIdentifier).entryList({QStringLiteral("*.ics")}, QDir::Files);
    }

    // Lets `seconds` pass on the clock with the posted main-thread work run before and after.
    void pass(double seconds)
    {
        QCoreApplication::processEvents();
        clock.advance(seconds);
        QCoreApplication::processEvents();
    }

    // The task of `unifiedTasks` with that title; null when there is none.
    const UnifiedTask* taskTitled(const QString& title) const
    {
        for (const UnifiedTask& task : state->unifiedTasks()) {
            if (task.title() == title)
                return &task;
        }
        return nullptr;
    }

    // A test about motion switches animations on and steps the frame clock itself.
    StillMotion stillMotion;
    std::shared_ptr<platform::ModelContainer> container;
    platform::StoreCalendar work;

private:
    static Options options()
    {
        Options options;
        options.defaultsSuite = QStringLiteral("quick-add-tests");
        options.refreshAuthorization = false;
        return options;
    }
};

// The widget drawn on the paper of the scheme; saved to $MIRN_SCREENSHOTS under `name` when set.
inline QImage quickAddShot(QWidget& widget, bool dark, const QString& name)
{
    widget.setPalette(paperPalette(dark));
    QCoreApplication::processEvents();
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(MirnPalette::paper.resolve(dark));
    widget.render(&image);
    const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(QStringLiteral("%1/%2-%3.png").arg(folder, name, dark ? QStringLiteral("dark") : QStringLiteral("light")));
    return image;
}

}  // namespace mirn::test
