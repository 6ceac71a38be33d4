#pragma once

// A fortnight of the broad benchmark reached the way the app reaches a plan, in the main window as the
// app composes it over a vdir tree, a store file and a manual clock: the meetings and about two tasks in
// five in the tree at a launch at noon on the window's first day; about two in five written into the
// tree by another program while the window runs, three at a time, the overdue ones among them, and
// picked up by the app's own watch and change pass; the rest, and every typed time, typed into the Tasks
// page's quick add between those batches (each line's first placement, then the refinement); the locks
// laid by the central state's lock on drop, as the week grid's drop calls it, their length then written
// on the record (a drop keeps the dropped block's length, the fortnight's lock has its own); one more task deleted and one completed by the central state's
// Delete (its undo let lapse) and Done, as the Tasks page's row actions call them (each replans); then a
// relaunch over the same tree, defaults and store file.
// What is on screen at the end is the path's plan, with the tasks as the fortnight has them under the
// app's ids.

#include "BroadFortnights.h"

#include "model/TaskMeta.h"
#include "platform/ModelContainer.h"
#include "platform/ModelContext.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/UnifiedTask.h"
#include "support/MainWindowHarness.h"
#include "ui/tasks/QuickAddHarness.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mirn::bench {

// The launch: noon on the window's first day.
inline Date pathLaunch(Date windowStart)
{
    return windowStart + 12 * 3600.0;
}

struct PathPlan {
    // The fortnight under the app's task ids (a task the app never listed keeps its own).
    BroadFortnight fortnight;
    // The plan on screen and the tasks the app names as not fitting.
    WindowComposition plan;
    Date now;
    // The fortnight's tasks the app lists open at the end, by the app's id.
    std::set<QString> listed;
    std::size_t notArrived = 0;  // tasks of the fortnight the app does not list
    std::size_t misread = 0;     // typed lines or files read with another length or due
    std::size_t errandsLeft = 0;  // of the deleted and the completed errand, those still listed open
    std::string firstMisread;
};

class BroadPathRun {
public:
    enum class Route { tree, changePass, typed };

    BroadPathRun(const WeekKind& week, const BroadFortnight& fortnight) : week_(week), f_(fortnight)
    {
        QDir(home_.path()).mkpath(QStringLiteral("calendars"));
    }

    static Route routeOf(const BroadFortnight::TaskSpec& task, std::size_t index)
    {
        if (task.fixed && !task.fixed->lock)
            return Route::typed;
        if (BroadFortnight::overdueAtStart(task))
            return index % 3 == 2 ? Route::tree : Route::changePass;
        const std::size_t lot = index % 5;
        return lot < 2 ? Route::tree : lot < 4 ? Route::changePass : Route::typed;
    }

    PathPlan run()
    {
        const Date launch = pathLaunch(f_.plan.windowStart);
        launchAt(launch, true);
        std::vector<std::size_t> arriving, typed;
        for (std::size_t i = 0; i < f_.plan.tasks.size(); ++i) {
            const Route route = routeOf(f_.plan.tasks[i], i);
            if (route != Route::tree)
                (route == Route::changePass ? arriving : typed).push_back(i);
        }
        // Another program's writes, three at a time, each batch picked up before the next, and lines typed
        // between the batches.
        const std::size_t batches = std::max<std::size_t>(1, (arriving.size() + 2) / 3);
        const std::size_t linesPerBatch = (typed.size() + batches - 1) / batches;
        auto line = typed.begin();
        for (std::size_t from = 0; from < arriving.size(); from += 3) {
            std::vector<QString> ids;
            for (std::size_t i = from; i < std::min(arriving.size(), from + 3); ++i) {
                writeTaskFile(f_.plan.tasks[arriving[i]], arriving[i]);
                ids.push_back(f_.plan.tasks[arriving[i]].id);
            }
            waitUntilListed(ids);
            for (std::size_t n = 0; n < linesPerBatch && line != typed.end(); ++n, ++line)
                typeTask(f_.plan.tasks[*line], *line);
        }
        for (; line != typed.end(); ++line)
            typeTask(f_.plan.tasks[*line], *line);
        refine();
        lockAndMarkDone();
        deleteAndComplete();
        const Date end = current_->clock.now() + 60.0;
        launchAt(end, false);
        return measure();
    }

private:
    static constexpr const char* kDropped = "errand to drop";
    static constexpr const char* kFinished = "errand to finish";

    // Each task's title: three words from its place in the fortnight, none a date, a time or a length.
    static QString titleOf(std::size_t index)
    {
        static const char* const words[] = {"amber", "birch", "cedar", "dune",  "ember",  "fern",   "grove", "heath",
                                            "iris",  "kelp",  "larch", "moss",  "nettle", "orchid", "pine",  "quill"};
        return QStringLiteral("piece %1 %2 %3")
            .arg(QLatin1String(words[(index / 256) % 16]), QLatin1String(words[(index / 16) % 16]), QLatin1String(words[index % 16]));
    }

    double owedSeconds(const BroadFortnight::TaskSpec& task) const
    {
        const auto done = f_.doneBefore.find(task.id);
        return task.seconds + (done == f_.doneBefore.end() ? 0.0 : done->second);
    }

    test::MainWindowHarness::Setup setupAt(Date now) const
    {
        test::MainWindowHarness::Setup setup;
        setup.zone = kBroadZone;
        setup.now = now;
        setup.calendarsFolder = home_.filePath(QStringLiteral("calendars"));
        setup.modelFile = home_.filePath(QStringLiteral("mirn.store"));
        setup.storedDefaults = kept_;
        return setup;
    }

    void launchAt(Date now, bool first)
    {
        if (current_) {
            current_->state->abandonCompositions();
            kept_.clear();
            for (const QString& key : current_->defaults.keys())
                kept_.insert(key, *current_->defaults.object(key));
            current_.reset();
        }
        current_ = std::make_unique<test::MainWindowHarness>(setupAt(now));
        if (first)
            prepareHome();
        current_->show();
        settlePlan();
    }

    // The person's week painted as onboarding paints it, the meetings in a calendar, the list and the
    // tasks already there when the app starts (two errands among them, to be deleted and completed).
    void prepareHome()
    {
        test::MainWindowHarness& h = *current_;
        paintPerson(h, week_);
        const platform::StoreCalendar work = h.addCalendar(QStringLiteral("Work"), {0.8, 0.4, 0.3, 1.0});
        for (const DateInterval& meeting : f_.plan.meetings)
            h.addEvent(work, QStringLiteral("Meeting"), meeting.start, meeting.end);
        const platform::StoreCalendar inbox = h.addList(QStringLiteral("Inbox"));
        listFolder_ = h.store->rootPath() + QLatin1Char('/') + inbox.calendarIdentifier;
        for (std::size_t i = 0; i < f_.plan.tasks.size(); ++i)
            if (routeOf(f_.plan.tasks[i], i) == Route::tree)
                writeTaskFile(f_.plan.tasks[i], i);
        writeFile(QStringLiteral("errand-drop"), QString::fromLatin1(kDropped), {}, 1800.0);
        writeFile(QStringLiteral("errand-finish"), QString::fromLatin1(kFinished), {}, 1800.0);
    }

    static QByteArray utcText(Date at)
    {
        return at.toQDateTime().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    }

    void writeTaskFile(const BroadFortnight::TaskSpec& task, std::size_t index)
    {
        titles_[titleOf(index)] = task.id;
        QByteArray due;
        if (task.dueDay && task.dueMinute)
            due = "DUE:" + utcText(*f_.deadline(task));
        else if (task.dueDay)
            due = "DUE;VALUE=DATE:" + f_.day(*task.dueDay).toQDateTime().toTimeZone(QTimeZone(QByteArray(kBroadZone))).toString(QStringLiteral("yyyyMMdd")).toLatin1();
        writeFile(task.id, titleOf(index), due, owedSeconds(task));
    }

    // A task file as another program writes it: made beside the folder and renamed into it.
    void writeFile(const QString& uid, const QString& title, const QByteArray& due, double seconds)
    {
        QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//example.org//todo cli//EN\r\nBEGIN:VTODO\r\nUID:" + uid.toUtf8()
            + "\r\nSUMMARY:" + title.toUtf8() + "\r\n";
        if (!due.isEmpty())
            text += due + "\r\n";
        text += "ESTIMATED-DURATION:PT" + QByteArray::number(std::lround(seconds / 60.0)) + "M\r\n";
        const QByteArray stamp = utcText(f_.plan.windowStart - 86400.0 * 20);
        text += "CREATED:" + stamp + "\r\nDTSTAMP:" + stamp + "\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
        const QString staged = home_.filePath(uid + QStringLiteral(".ics.part"));
        QFile file(staged);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return;
        file.close();
        QFile::rename(staged, listFolder_ + QLatin1Char('/') + uid + QStringLiteral(".ics"));
    }

    const UnifiedTask* listedTask(const QString& id) const
    {
        for (const UnifiedTask& task : current_->state->unifiedTasks())
            if (task.id() == id)
                return &task;
        return nullptr;
    }

    void settlePlan()
    {
        test::MainWindowHarness& h = *current_;
        h.step(0.05);
        h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
        h.step(2.0);
        h.settleUntil([&] { return !h.state->isSettling(); });
    }

    // The watch sees the files and the change pass takes them in; then the plan settles.
    void waitUntilListed(const std::vector<QString>& ids)
    {
        test::MainWindowHarness& h = *current_;
        const auto allListed = [&] {
            return std::all_of(ids.begin(), ids.end(), [&](const QString& id) { return listedTask(id) != nullptr; });
        };
        // The watch's news comes in real time, the change pass after a pause on the clock.
        for (int tries = 0; tries < 40 && !allListed(); ++tries) {
            if (!settleWithin(allListed, 100))
                h.step(0.25);
        }
        settlePlan();
    }

    // Runs events until `done` holds or `milliseconds` have passed; whether it holds.
    static bool settleWithin(const std::function<bool()>& done, int milliseconds)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > milliseconds)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }

    // Typed into the Tasks page's quick add: the title, the due or the typed time, the length.
    void typeTask(const BroadFortnight::TaskSpec& task, std::size_t index)
    {
        test::MainWindowHarness& h = *current_;
        const QString title = titleOf(index);
        titles_[title] = task.id;
        QString line = title;
        const platform::Calendar calendar = f_.plan.calendar;
        // Written out whole, as no order of day and month is then in doubt.
        const auto dayText = [&](int day) {
            const platform::DateComponents parts = calendar.components(f_.day(day));
            return QStringLiteral("%1-%2-%3").arg(*parts.year).arg(*parts.month, 2, 10, QLatin1Char('0')).arg(*parts.day, 2, 10, QLatin1Char('0'));
        };
        const auto clockText = [](int minute) {
            const int hour = (minute / 60) % 24;
            return QStringLiteral("%1:%2%3")
                .arg(hour % 12 == 0 ? 12 : hour % 12)
                .arg(minute % 60, 2, 10, QLatin1Char('0'))
                .arg(hour < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
        };
        if (task.fixed && !task.fixed->lock) {
            const int day = calendar.daysBetween(f_.plan.windowStart, calendar.startOfDay(task.fixed->start));
            const int minute = static_cast<int>(std::lround((task.fixed->start - f_.day(day)) / 60.0));
            line += QStringLiteral(" ") + dayText(day) + QStringLiteral(" at ") + clockText(minute);
        } else if (task.dueDay && task.dueMinute) {
            line += QStringLiteral(" ") + dayText(*task.dueDay) + QStringLiteral(" by ") + clockText(*task.dueMinute);
        } else if (task.dueDay) {
            line += QStringLiteral(" ") + dayText(*task.dueDay);
        }
        line += QStringLiteral(" %1m").arg(std::lround(owedSeconds(task) / 60.0));
        h.clickTab(QStringLiteral("Tasks"));
        auto* quick = h.find<TasksQuickAddLine>();
        if (!quick)
            return;
        quick->field()->setFocus();
        test::typeInto(quick->field(), line);
        h.step(0.8);
        h.step(0.6);
        test::pressKey(quick->field(), Qt::Key_Return, QStringLiteral("\r"));
        if (h.state->lastCreatedTaskID)
            typedIDs_[task.id] = *h.state->lastCreatedTaskID;
        h.settleUntil([&] { return !h.state->isSettling(); });
    }

    // The refinement's pause and the pass it starts.
    void refine()
    {
        test::MainWindowHarness& h = *current_;
        for (int i = 0; i < 6; ++i) {
            h.step(0.5);
            h.settleUntil([&] { return !h.state->isSettling(); });
        }
        settlePlan();
    }

    QString appID(const QString& specID) const
    {
        const auto typed = typedIDs_.find(specID);
        return typed == typedIDs_.end() ? specID : typed->second;
    }

    // A lock as a drop on the grid leaves it (the task's block put at the time), with the fortnight's
    // length on the record; the work done before the window as its record keeps it. Then one pass.
    void lockAndMarkDone()
    {
        test::MainWindowHarness& h = *current_;
        bool changed = false;
        for (const BroadFortnight::TaskSpec& task : f_.plan.tasks) {
            const QString id = appID(task.id);
            const std::shared_ptr<TaskMeta> record = h.state->taskMetaRecord(id);
            if (!record)
                continue;
            if (task.fixed && task.fixed->lock) {
                std::optional<Date> origin;
                for (const ScheduledBlockRef& block : h.state->ghostBlocks())
                    if (block->taskID() == id && isWorkBlock(*block) && !origin)
                        origin = block->scheduledTime();
                h.state->lockToTimeOnDrop(id, task.fixed->start, origin);
                record->setLockedDuration(task.fixed->seconds);
                changed = true;
            }
            if (const auto done = f_.doneBefore.find(task.id); done != f_.doneBefore.end()) {
                record->setPortionCompletedSeconds(done->second);
                changed = true;
            }
        }
        if (!changed)
            return;
        h.container->mainContext().save();
        h.state->forceRegenerateSchedule();
        settlePlan();
    }

    // The Tasks page's Delete (its undo left to lapse) and Done, each through the replan it runs.
    void deleteAndComplete()
    {
        test::MainWindowHarness& h = *current_;
        const auto byTitle = [&](const char* title) -> std::optional<UnifiedTask> {
            for (const UnifiedTask& task : h.state->unifiedTasks())
                if (task.reminder() && task.reminder()->title == QLatin1String(title))
                    return task;
            return std::nullopt;
        };
        if (const auto dropped = byTitle(kDropped)) {
            h.state->deleteTaskWithUndo(dropped->id());
            h.step(5.5);
            h.settleUntil([&] { return !h.state->isSettling(); });
        }
        if (const auto finished = byTitle(kFinished)) {
            h.state->completeTask(*finished);
            h.settleUntil([&] { return !h.state->isSettling(); });
        }
        settlePlan();
    }

    PathPlan measure()
    {
        test::MainWindowHarness& h = *current_;
        PathPlan path;
        path.now = h.clock.now();
        path.fortnight = f_;
        std::map<QString, QString> toApp;
        for (const UnifiedTask& task : h.state->unifiedTasks()) {
            if (!task.reminder() || task.reminder()->isCompleted)
                continue;
            if (task.reminder()->title == QLatin1String(kDropped) || task.reminder()->title == QLatin1String(kFinished))
                ++path.errandsLeft;
            const auto spec = titles_.find(task.reminder()->title);
            if (spec == titles_.end())
                continue;
            toApp[spec->second] = task.id();
            path.listed.insert(task.id());
            noteMisread(path, task, spec->second);
        }
        for (BroadFortnight::TaskSpec& task : path.fortnight.plan.tasks) {
            const auto found = toApp.find(task.id);
            if (found == toApp.end()) {
                ++path.notArrived;
                continue;
            }
            if (const auto done = path.fortnight.doneBefore.find(task.id); done != path.fortnight.doneBefore.end()) {
                const double seconds = done->second;
                path.fortnight.doneBefore.erase(done);
                path.fortnight.doneBefore[found->second] = seconds;
            }
            task.id = found->second;
        }
        path.plan.blocks = h.state->ghostBlocks();
        for (const QString& id : h.state->lastUnplacedTaskIDs())
            path.plan.unplacedIDs.push_back(id);
        for (const QString& id : h.state->lastWindowShortfallIDs)
            path.plan.windowShortfallIDs.push_back(id);
        return path;
    }

    // A task the app reads with another length or due than the fortnight gives it.
    void noteMisread(PathPlan& path, const UnifiedTask& task, const QString& specID) const
    {
        const auto spec = std::find_if(f_.plan.tasks.begin(), f_.plan.tasks.end(),
                                       [&](const BroadFortnight::TaskSpec& t) { return t.id == specID; });
        if (spec == f_.plan.tasks.end() || !task.meta())
            return;
        const double estimate = task.meta()->estimatedDuration();
        std::optional<Date> due;
        if (task.reminder()->dueDateComponents)
            due = task.reminder()->dueDateComponents->date(f_.plan.calendar);
        std::optional<Date> wanted = spec->fixed && !spec->fixed->lock ? std::optional<Date>(spec->fixed->start) : f_.deadline(*spec);
        const bool dueAgrees = due.has_value() == wanted.has_value() && (!due || std::abs(*due - *wanted) < 1.0
                                                                          || (spec->dueDay && !spec->dueMinute && f_.plan.calendar.isSameDay(*due, *wanted - 1.0)));
        if (std::abs(estimate - owedSeconds(*spec)) < 1.0 && dueAgrees)
            return;
        if (path.misread++ == 0)
            path.firstMisread = (task.reminder()->title + QStringLiteral(": estimate %1 min for %2, due %3 for %4")
                                     .arg(estimate / 60.0).arg(owedSeconds(*spec) / 60.0)
                                     .arg(due ? due->toQDateTime().toString(Qt::ISODate) : QStringLiteral("none"))
                                     .arg(wanted ? wanted->toQDateTime().toString(Qt::ISODate) : QStringLiteral("none")))
                                     .toStdString();
    }

    const WeekKind week_;
    const BroadFortnight& f_;
    QTemporaryDir home_;
    QString listFolder_;
    QVariantMap kept_;
    std::unique_ptr<test::MainWindowHarness> current_;
    std::map<QString, QString> titles_;    // title → the fortnight's id
    std::map<QString, QString> typedIDs_;  // the fortnight's id → the app's, of typed lines
};

}  // namespace mirn::bench
