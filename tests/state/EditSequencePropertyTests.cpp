/*
 * Makes random but repeatable edits to a planned week and checks the published plan after each
 * one. step() applies one edit and notes in timed_ and pins_ what must hold from then on; check()
 * compares the plan with those notes and with the hours, breaks and meetings. A second state
 * object, built over a copy of the stored defaults, then shows whether a relaunch gives the same
 * plan and whether locking in tomorrow keeps it. An edit that changes what must hold therefore has
 * to change the notes as well as the state. The first broken promise ends the sequence.
 */
#include "ArchHarness.h"

#include "model/WeeklyAvailability.h"
#include "scheduling/BlockPredicates.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// Seeded sequences of a person's edits against the central state on a stepped clock, with the plan's
// promises checked after every step. A broken promise prints the steps that led to it.
class EditSequence {
public:
    // The clock starts on Monday 10 March 2025 at 8:30, half an hour before the day opens. Hours
    // and meetings are stored before the state object is made, so its first pass already plans
    // around them.
    explicit EditSequence(unsigned seed) : random_(seed), h(berlin(2025, 3, 10, 8, 30))
    {
        WeeklyAvailability week;
        // Entries 0 and 6 are closed. The others are open from 9:00 to 19:00 with the edge at
        // 17:00, which leaves two evening hours that work should enter only when the time before
        // the edge is not enough.
        for (std::size_t day = 0; day < week.days.size(); ++day)
            week.days[day] = (day == 0 || day == 6) ? DayAvailability::closed(9 * 60, 17 * 60)
                                                    : DayAvailability{9 * 60, 19 * 60, 17 * 60, {}};
        week.save(h.defaults);
        h.openStore();
        // A short meeting every working morning: typed times and pins may land on it.
        platform::StoreCalendar meetings;
        meetings.title = QStringLiteral("Meetings");
        h.store->saveCalendar(meetings);
        // The same four days and the same half hour are written again in check() and meetings(); a
        // change here has to be made there too.
        for (int day = 11; day <= 14; ++day) {
            platform::CalendarEvent retro;
            retro.calendar = meetings;
            retro.title = QStringLiteral("Retro");
            retro.startDate = berlin(2025, 3, day, 10, 0);
            retro.endDate = berlin(2025, 3, day, 10, 30);
            h.store->saveEvent(retro);
        }
        h.calendarManager->refreshAuthorization();
        // The sequence edits a state object of its own, built from the harness's services with the
        // composition runner taken out. From here on `arch` is the one under test, not h.arch.
        MirnArch::Services services = h.arch->services();
        services.compositionRunner = nullptr;
        arch = std::make_unique<MirnArch>(std::move(services));
        arch->setModelContext(&h.container->mainContext());
    }

    // Runs `steps` edits; gives the first broken promise with the steps before it, or nothing.
    std::optional<std::string> run(int steps)
    {
        // The first plan is not checked on its own but together with the first edit. It is listed
        // as step 1, so edit number n appears as n + 1 in a report.
        regenerate();
        steps_.push_back("plan the week");
        for (int i = 0; i < steps; ++i) {
            step();
            // The relaunch is tried only on a plan that passed these checks, so a report names the
            // simpler fault first.
            std::optional<std::string> broken = check();
            if (!broken)
                broken = relaunchShowsTheSamePlanAndLockInSealsIt();
            if (broken) {
                std::ostringstream out;
                out << *broken << "\nafter:";
                for (std::size_t n = 0; n < steps_.size(); ++n)
                    out << "\n  " << n + 1 << ". " << steps_[n];
                return out.str();
            }
        }
        return std::nullopt;
    }

private:
    // Both ends are included, and low must not be above high. All random choices draw from the one
    // generator, so adding or removing a call changes every later step of a seed. The standard
    // does not fix how the distribution maps its numbers, so a seed repeats only with the same
    // library.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Runs a full pass and waits for it. The result arrives through a callback, so the event loop
    // is turned until the callback has run.
    void regenerate()
    {
        // Marks the plan as the direct result of a pass, which is what allows the relaunch check
        // to compare it with a fresh pass.
        composedLast_ = true;
        h.clock.advance(2.0);
        bool done = false;
        arch->forceRegenerateSchedule([&] { done = true; });
        QElapsedTimer waited;
        // The wait is measured in real time, since the harness clock moves only when told to. Ten
        // seconds is the limit, so a pass that does not finish cannot hang the test.
        waited.start();
        while (!done && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more turn handles events that the end of the pass may have queued.
        QCoreApplication::processEvents();
    }

    platform::Date today() const { return calendar_.startOfDay(h.clock.now()); }

    // Makes one edit and records it in words. An edit that finds nothing to work on still counts
    // as a step and is checked, because the plan must hold then too.
    void step()
    {
        composedLast_ = false;
        std::ostringstream said;
        // Eight equally likely draws: time passes on two of them (4 and 5), and 6 falls to the
        // default, a plain regenerate.
        switch (pick(0, 7)) {
        case 0: {  // quick add, with or without a due day or a time of its own
            // The counter only goes up, so the id of a finished task is not given out again and
            // old blocks cannot be taken for a new task's.
            const QString id = QStringLiteral("t%1").arg(++added_);
            // Kind 0 has no due date, kind 1 is due at 17:00, and kind 2 is typed for a quarter
            // hour between 7:00 (28 quarters) and 21:00 (84 quarters).
            const int kind = pick(0, 2);
            // A typed time at any waking hour and up to three hours long; other work up to two hours.
            const double minutes = 15.0 * (kind == 2 ? pick(1, 12) : pick(1, 8));
            // One to five days ahead can reach the weekend: from Monday 10 March, five days lead
            // to Saturday. A typed time may thus fall on a closed day, which check() allows if the
            // block says so.
            const platform::Date day = calendar_.addingDays(pick(1, 5), today());
            std::optional<platform::Date> due;
            if (kind > 0)
                due = day + (kind == 1 ? 17 * 3600.0 : 900.0 * pick(7 * 4, 21 * 4));
            UnifiedTask task = ArchHarness::task(id, minutes * 60.0, due);
            if (kind == 2) {
                // With this mark the due date is the moment the work stands at rather than a
                // deadline, so start and length go into timed_ and are checked exactly.
                task.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
                timed_[id] = {*due, minutes * 60.0};
            }
            tasks_.push_back(task);
            arch->setUnifiedTasks(tasks_);
            // As a capture follows up its task: work due today is replanned into today, the rest regenerates.
            if (due && calendar_.isSameDay(*due, h.clock.now()))
                arch->replan(ReplanTrigger::newTaskAdded(id), false, false);
            else
                regenerate();
            said << "add " << id.toStdString() << " " << minutes << " min"
                 << (due ? (kind == 2 && timed_.contains(id) ? " at " : " due ") + stamp(*due) : std::string());
            break;
        }
        case 1: {  // hours changed in the week grid
            const int weekday = pick(1, 5);
            const int shape = pick(0, 3);
            // The three open shapes carry no edge, so on such a day the whole opening counts as
            // ordinary time and the evening check does not apply. Closing a day leaves typed times
            // and pins on it standing.
            const DayAvailability day = shape == 0   ? DayAvailability{9 * 60, 13 * 60, std::nullopt, {}}
                                        : shape == 1 ? DayAvailability{13 * 60, 17 * 60, std::nullopt, {}}
                                        : shape == 2 ? DayAvailability::closed(0, 24 * 60)
                                                     : DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
            // Only one day is replaced; the rest of the stored week, with the changes of earlier
            // steps, is kept.
            WeeklyAvailability week = WeeklyAvailability::loadStored(h.defaults).value_or(WeeklyAvailability{});
            week.days[static_cast<std::size_t>(weekday)] = day;
            week.save(h.defaults);
            regenerate();
            said << "hours of weekday " << weekday << " set to " << day.startMinute / 60 << "-" << day.endMinute / 60
                 << (day.isClosed() ? " closed" : "");
            break;
        }
        case 2: {  // pin a planned block where it stands
            std::vector<ScheduledBlockRef> work;
            for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
                // Only future work of tasks still in the list can be pinned. Typed tasks are left
                // out because they already have a fixed time, and a pin would set a second promise
                // against the first.
                const bool open = std::any_of(tasks_.begin(), tasks_.end(), [&](const UnifiedTask& task) { return task.id() == block->taskID(); });
                if (open && isWorkBlock(*block) && block->scheduledTime() > h.clock.now() && !timed_.contains(block->taskID()))
                    work.push_back(block);
            }
            if (work.empty()) {
                said << "pin: nothing to pin";
                break;
            }
            // Reached only with a candidate in the list; for an empty one the upper bound would be
            // -1, which the distribution does not accept.
            const ScheduledBlockRef block = work[static_cast<std::size_t>(pick(0, static_cast<int>(work.size()) - 1))];
            // Origin and target are the same time, so the block is locked without being moved.
            arch->lockToTimeOnDrop(block->taskID(), block->scheduledTime(), block->scheduledTime());
            // A task has one entry here, so pinning another of its blocks replaces the earlier
            // pin, and only the newest one is checked.
            pins_[block->taskID()] = {block->scheduledTime(), block->duration()};
            said << "pin " << block->taskID().toStdString() << " at " << stamp(block->scheduledTime());
            break;
        }
        case 3: {  // finish a task
            if (tasks_.empty()) {
                said << "finish: no task";
                break;
            }
            const std::size_t index = static_cast<std::size_t>(pick(0, static_cast<int>(tasks_.size()) - 1));
            const QString id = tasks_[index].id();
            // The task leaves the list and both maps before the replan; a note left behind would
            // make check() look for a block that is rightly gone.
            tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(index));
            timed_.erase(id);
            pins_.erase(id);
            arch->setUnifiedTasks(tasks_);
            arch->removeTaskBlocks(id, std::nullopt);
            arch->replan(ReplanTrigger{ReplanTrigger::TaskCompleted{id}}, false, false);
            said << "finish " << id.toStdString();
            break;
        }
        case 4:
        case 5: {  // time passes
            const int minutes = pick(10, 180);
            // The jump may pass the start or the end of planned blocks. Only a replan follows and
            // not a full pass, so composedLast_ stays false and the relaunch comparison is skipped
            // for this step.
            h.clock.advance(minutes * 60.0);
            arch->replan(ReplanTrigger::staleTodayReflow(), false, false);
            said << minutes << " min pass, now " << stamp(h.clock.now());
            break;
        }
        case 7: {  // drag a block to another day, then undo the move
            std::vector<ScheduledBlockRef> work;
            for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
                const bool open = std::any_of(tasks_.begin(), tasks_.end(), [&](const UnifiedTask& task) { return task.id() == block->taskID(); });
                // A block has to start more than an hour from now to be dragged, while a pin takes
                // any future one. Pinned blocks may be dragged too, so the undo has to bring back
                // their lock and time.
                if (open && isWorkBlock(*block) && block->scheduledTime() > h.clock.now() + 3600.0 && !timed_.contains(block->taskID()))
                    work.push_back(block);
            }
            if (work.empty()) {
                said << "drag: nothing to drag";
                break;
            }
            const ScheduledBlockRef block = work[static_cast<std::size_t>(pick(0, static_cast<int>(work.size()) - 1))];
            const platform::Date from = block->scheduledTime();
            const platform::Date day = calendar_.addingDays(pick(1, 3), today());
            const platform::Date to = day + 3600.0 * pick(9, 15);
            const std::optional<DragSchedulePreview> preview = arch->advisoryPreviewBlocks(block->taskID(), day, to);
            // No preview or a refused commit is a valid outcome, not a failure. The step is
            // recorded as refused, and the plan must still pass the checks.
            if (!preview || !arch->commitWeekDrag(block->taskID(), calendar_.startOfDay(from), day, *preview, to, from)) {
                said << "drag " << block->taskID().toStdString() << ": refused";
                break;
            }
            // Undone before anything is checked. Neither map is touched, so the plan has to keep
            // every earlier promise as if the drag had not happened.
            arch->undoLastMove();
            said << "drag " << block->taskID().toStdString() << " from " << stamp(from) << " to " << stamp(to) << ", undone";
            break;
        }
        default:
            regenerate();
            said << "regenerate";
            break;
        }
        // Times that have passed hold nothing to keep.
        std::erase_if(timed_, [&](const auto& entry) { return entry.second.first < h.clock.now() + 600.0; });
        // The ten minutes' margin also lets go of what is about to start: at 9:55 a pin at 10:00
        // is no longer checked.
        std::erase_if(pins_, [&](const auto& entry) { return entry.second.first < h.clock.now() + 600.0; });
        steps_.push_back(said.str());
    }

    // Gives the first broken promise in words, or nothing. The first loop gathers the work, the
    // breaks and the planned seconds of each task, and the later checks rely on those lists.
    std::optional<std::string> check() const
    {
        const SchedulingPreferencesSnapshot preferences = arch->schedulingPreferences();
        const platform::Date now = h.clock.now();
        std::vector<ScheduledBlockRef> work, breaks;
        std::map<QString, double> planned;
        for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
            if (block->isBreak)
                breaks.push_back(block);
            // Finished work and blocks already over are left out. A block under way stays in with
            // its whole length, not just the rest of it.
            if (!isWorkBlock(*block) || block->isCompleted || block->endTime() <= now)
                continue;
            work.push_back(block);
            planned[block->taskID()] += block->duration();
            const platform::Date dayStart = calendar_.startOfDay(block->scheduledTime());
            // Minutes are counted from midnight of the day the block starts, so one that runs past
            // midnight ends above 1440: 23:30 to 0:30 is 1410 to 1470.
            const double from = (block->scheduledTime() - dayStart) / 60.0, to = (block->endTime() - dayStart) / 60.0;
            // A fixed time stands where the person put it, outside the waking hours too, and says so there.
            const bool fixed = block->isLockedToTime || block->isAppointment;
            // Half a minute of slack at both ends keeps rounding from counting as a breach.
            if (from < static_cast<double>(preferences.wakeMinute()) - 0.5 || to > static_cast<double>(preferences.bedMinute()) + 0.5) {
                if (!fixed)
                    return "outside the waking hours: " + describe(*block);
                if (!block->explanationText)
                    return "a fixed time outside the waking hours, not marked: " + describe(*block);
            }
        }
        for (std::size_t i = 0; i < work.size(); ++i) {
            for (std::size_t j = i + 1; j < work.size(); ++j) {
                // Touching is not overlapping: a block that ends at 10:00 and one that starts at
                // 10:00 pass.
                if (!(work[i]->scheduledTime() < work[j]->endTime() && work[j]->scheduledTime() < work[i]->endTime()))
                    continue;
                // Two fixed times the person put over each other both stand, one marked as over the other.
                const bool bothFixed = (work[i]->isLockedToTime || work[i]->isAppointment) && (work[j]->isLockedToTime || work[j]->isAppointment);
                if (!bothFixed || !(work[i]->explanationText || work[j]->explanationText))
                    return "two blocks at once: " + describe(*work[i]) + " and " + describe(*work[j]);
            }
            for (const ScheduledBlockRef& rest : breaks) {
                // Unlike the overlap of two blocks, this has no exception for fixed times: a break
                // has to give way to a pin or a typed time.
                if (work[i]->scheduledTime() < rest->endTime() && rest->scheduledTime() < work[i]->endTime())
                    return "work over a break: " + describe(*work[i]) + " and break at " + stamp(rest->scheduledTime());
            }
        }
        for (const UnifiedTask& task : tasks_) {
            const auto seconds = planned.find(task.id());
            // A plan may hold less than the estimate, because work can be done or not fit, but
            // more than a minute above it means that some work was planned twice.
            if (seconds != planned.end() && seconds->second > task.meta()->estimatedDuration() + 60.0)
                return task.id().toStdString() + " planned " + std::to_string(seconds->second / 60.0) + " min of its "
                    + std::to_string(task.meta()->estimatedDuration() / 60.0);
        }
        // Every typed time stands at its instant for its whole length, and only there.
        for (const auto& [id, typed] : timed_) {
            const auto& [at, seconds] = typed;
            const auto kept = std::find_if(work.begin(), work.end(),
                                           [&](const ScheduledBlockRef& block) { return block->taskID() == id && block->scheduledTime() == at; });
            if (kept == work.end())
                return id.toStdString() + " does not stand at its time " + stamp(at);
            // The block and the task's total are both compared with the typed length. The total
            // catches a second piece elsewhere: 60 minutes typed with another 30 on the next day
            // gives 90.
            if (std::abs((*kept)->duration() - seconds) > 1.0 || std::abs(planned[id] - seconds) > 1.0)
                return id.toStdString() + " typed for " + std::to_string(int(seconds / 60)) + " min holds " + describe(**kept) + " and "
                    + std::to_string(int(planned[id] / 60)) + " min in all";
            const platform::Date dayStart = calendar_.startOfDay(at);
            if (preferences.availability.day(dayStart, preferences.availabilityExceptions, calendar_).isClosed() && !(*kept)->explanationText)
                return id.toStdString() + " stands on a closed day, not marked";
        }
        for (const auto& [id, pin] : pins_) {
            // Only the pinned block itself is checked, by task and exact start. Other portions of
            // the task may lie elsewhere, which a typed time does not allow.
            const auto pinned = std::find_if(work.begin(), work.end(), [&](const ScheduledBlockRef& block) {
                return block->taskID() == id && block->scheduledTime() == pin.first;
            });
            if (pinned == work.end())
                return id.toStdString() + " lost its pin at " + stamp(pin.first);
            if (std::abs((*pinned)->duration() - pin.second) > 1.0)
                return id.toStdString() + " pinned for " + std::to_string(int(pin.second / 60)) + " min now holds " + describe(**pinned);
            if (!(*pinned)->isLockedToTime)
                return id.toStdString() + " is at its pin without its lock";
        }
        // Nothing lies over a meeting but a fixed time, and that one carries the meeting as its conflict.
        for (const ScheduledBlockRef& block : work) {
            const int day = calendar_.components(block->scheduledTime()).day.value_or(0);
            if (day < 11 || day > 14)
                continue;
            const platform::Date retro = berlin(2025, 3, day, 10, 0);
            // The meeting runs from 10:00 to 10:30 and its ends are open, so work that ends at
            // 10:00 or starts at 10:30 does not touch it.
            if (!(block->scheduledTime() < retro + 1800.0 && retro < block->endTime()))
                continue;
            if (!block->isLockedToTime && !block->isAppointment)
                return "work over the meeting: " + describe(*block);
            if (!block->conflictingEventName)
                return "a fixed time over the meeting without its conflict: " + describe(*block);
        }
        if (std::optional<std::string> held = heldBackWhileOpenTimeHolds(preferences, work, breaks))
            return held;
        std::set<QString> withWork;  // a block gone by unticked counts: the person may have done it
        // Goes over the whole plan again, since `work` leaves out completed and past blocks, and a
        // task with one of those is not without work.
        for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
            if (isWorkBlock(*block))
                withWork.insert(block->taskID());
        }
        return datedWorkLeftWithNothing(preferences, work, breaks, withWork);
    }

    // The open work of `blocks` from now on, as (task, start, seconds) in order.
    std::vector<std::tuple<QString, double, double>> openWorkOf(const std::vector<ScheduledBlockRef>& blocks) const
    {
        // Blocks are reduced to plain values and sorted, so the plans of two state objects can be
        // compared although each holds its own blocks in its own order. Work that has already
        // started is left out.
        std::vector<std::tuple<QString, double, double>> work;
        for (const ScheduledBlockRef& block : blocks) {
            if (isPlainWorkBlock(*block) && !block->isCompleted && block->scheduledTime() > h.clock.now())
                work.emplace_back(block->taskID(), block->scheduledTime().timeIntervalSince1970(), block->duration());
        }
        std::sort(work.begin(), work.end());
        return work;
    }

    std::string describeWork(const std::vector<std::tuple<QString, double, double>>& work) const
    {
        std::string text;
        for (const auto& [id, start, seconds] : work)
            text += " " + id.toStdString() + "@" + stamp(platform::Date::fromTimeIntervalSince1970(start)) + "+"
                + std::to_string(int(seconds / 60)) + "m";
        return text;
    }

    // The app opened again over what this run kept, nothing changed: the plan it publishes is the one
    // on screen. Then, in that run, tomorrow locked in with what it holds is sealed as it was shown.
    // The relaunched state is a probe: the sequence goes on with the state it had.
    std::optional<std::string> relaunchShowsTheSamePlanAndLockInSealsIt()
    {
        platform::DefaultsStore kept{QStringLiteral("edit-sequence-relaunch")};
        // This runs after every step under the same store name, so the keys of the previous probe
        // are cleared first; a leftover key would make the relaunch start from something the app
        // had not kept.
        for (const QString& key : kept.keys())
            kept.remove(key);
        for (const QString& key : h.defaults.keys())
            kept.set(key, *h.defaults.object(key));
        // Only the defaults are swapped for the copy. What the probe writes there does not reach
        // the sequence, while the other services and the model context are the ones the sequence
        // uses.
        MirnArch::Services services = arch->services();
        services.defaults = &kept;
        MirnArch relaunched(std::move(services));
        relaunched.setModelContext(&h.container->mainContext());
        // The kept state is restored before the tasks are set and the pass runs; a pass over an
        // empty state would lay the days without the seals, locks and set-asides.
        relaunched.restoreSealedSchedules();
        relaunched.restoreSetAsideByDay();
        relaunched.restoreLockedByDay();
        relaunched.restoreShownWork();
        relaunched.setUnifiedTasks(tasks_);
        bool done = false;
        relaunched.forceRegenerateSchedule([&] { done = true; });
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The plan a pass published is the plan a relaunch publishes (a replan of today since may have
        // laid the day otherwise than a composition of the window would).
        const auto shown = openWorkOf(arch->ghostBlocks());
        const auto again = openWorkOf(relaunched.ghostBlocks());
        // Compared only when the last step ended in a pass. After a bare replan the two may differ
        // rightly.
        if (composedLast_ && again != shown)
            return "a relaunch with nothing changed shows another plan:\n  shown:" + describeWork(shown) + "\n  again:" + describeWork(again);

        const platform::Date tomorrow = relaunched.startOfTomorrow();
        // Taken from the relaunched state and not from the sequence's, so the lock-in is measured
        // against what that run itself shows.
        const std::vector<ScheduledBlockRef> before = relaunched.blocks(tomorrow);
        std::set<QString> onTomorrow;
        for (const ScheduledBlockRef& block : before) {
            if (isPlainWorkBlock(*block) && !block->isCompleted)
                onTomorrow.insert(block->taskID());
        }
        // With no open work tomorrow there is nothing to lock in, and the check passes.
        if (onTomorrow.empty())
            return std::nullopt;
        relaunched.commitEveningPlanNow(tomorrow, onTomorrow, false, false);
        const auto locked = openWorkOf(relaunched.blocks(tomorrow));
        if (locked != openWorkOf(before))
            return "Lock in moved tomorrow:\n  shown:" + describeWork(openWorkOf(before)) + "\n  sealed:" + describeWork(locked);
        return std::nullopt;
    }

    // Dated work with no second planned while its due day or the day before (where no daily limit holds
    // it back) still has a free quarter hour in the open hours before the due.
    std::optional<std::string> datedWorkLeftWithNothing(const SchedulingPreferencesSnapshot& preferences,
                                                        const std::vector<ScheduledBlockRef>& work,
                                                        const std::vector<ScheduledBlockRef>& breaks,
                                                        const std::set<QString>& withWork) const
    {
        // Meetings, work and breaks all use up time, so a quarter hour under a meeting is not
        // reported as free.
        std::vector<DateInterval> taken = meetings();
        for (const auto* list : {&work, &breaks})
            for (const ScheduledBlockRef& block : *list)
                taken.push_back({block->scheduledTime(), block->endTime()});
        for (const UnifiedTask& task : tasks_) {
            if (timed_.contains(task.id()) || withWork.contains(task.id()))
                continue;
            const std::optional<platform::Date> due = task.dueDate(calendar_);
            // Work due within half an hour, or already overdue, is not expected to find a place
            // any more.
            if (!due || *due < h.clock.now() + 1800.0)
                continue;
            // Due Thursday at 17:00, the search covers Wednesday and Thursday until 17:00. If
            // Wednesday is already past, it starts with today.
            const platform::Date dayBefore = calendar_.startOfDay(calendar_.addingDays(-1, calendar_.startOfDay(*due)));
            const double free = openFreeBetween(preferences, std::max(dayBefore, today()), *due, taken);
            if (free >= 900.0)
                return task.id().toStdString() + " (due " + stamp(*due) + ") has nothing planned while " +
                    std::to_string(int(free / 60)) + " min before its due are free";
        }
        return std::nullopt;
    }

    std::vector<DateInterval> meetings() const
    {
        std::vector<DateInterval> retros;
        for (int day = 11; day <= 14; ++day)
            retros.push_back({berlin(2025, 3, day, 10, 0), berlin(2025, 3, day, 10, 30)});
        return retros;
    }

    // Work on a closed day or in the held-back evening while the open hours before its due (the end of
    // the planning fortnight for undated work) still have free stretches that could hold it.
    std::optional<std::string> heldBackWhileOpenTimeHolds(const SchedulingPreferencesSnapshot& preferences,
                                                          const std::vector<ScheduledBlockRef>& work,
                                                          const std::vector<ScheduledBlockRef>& breaks) const
    {
        std::vector<DateInterval> taken;
        for (const auto* list : {&work, &breaks})
            for (const ScheduledBlockRef& block : *list)
                taken.push_back({block->scheduledTime(), block->endTime()});
        for (const ScheduledBlockRef& block : work) {
            const QString& id = block->taskID();
            // Typed times and pins stand where the person put them, so an evening or a closed day
            // is no fault of the planner.
            if (timed_.contains(id) || pins_.contains(id))
                continue;
            const platform::Date dayStart = calendar_.startOfDay(block->scheduledTime());
            const DayAvailability hours = preferences.availability.day(dayStart, preferences.availabilityExceptions, calendar_);
            const bool closed = hours.isClosed();
            // A block counts as evening work as soon as its end is more than a second past the
            // edge: with the edge at 17:00, 16:30 to 17:15 does. On a day without an edge nothing
            // does.
            const bool evening = !closed && hours.edgeMinute
                && block->endTime() > dayStart + 60.0 * static_cast<double>(*hours.edgeMinute) + 1.0;
            if (!closed && !evening)
                continue;
            const auto task = std::find_if(tasks_.begin(), tasks_.end(), [&](const UnifiedTask& t) { return t.id() == id; });
            if (task == tasks_.end())
                continue;
            const platform::Date due = task->dueDate(calendar_).value_or(calendar_.addingDays(14, today()));
            // The free time is a sum of stretches and need not be one piece, since work can be
            // split. A 30 minute block is reported from 31 free minutes on, for example 16 and 15.
            if (openFreeBefore(preferences, due, taken) >= block->duration() + 60.0)
                return std::string(closed ? "on a closed day" : "in the held-back evening") + " while the open hours before its due are free: " + describe(*block);
        }
        return std::nullopt;
    }

    // Seconds of free open hours (before each day's edge, less its gaps and what is planned) from now to
    // `due`, in stretches of a quarter hour or more.
    double openFreeBefore(const SchedulingPreferencesSnapshot& preferences, platform::Date due, const std::vector<DateInterval>& taken) const
    {
        return openFreeBetween(preferences, today(), due, taken);
    }

    // The same from the start of `firstDay` on.
    double openFreeBetween(const SchedulingPreferencesSnapshot& preferences, platform::Date firstDay, platform::Date due,
                           const std::vector<DateInterval>& taken) const
    {
        // Counting starts five minutes from now, because a plan made at this moment cannot use
        // time that is just beginning.
        const platform::Date from = h.clock.now() + 300.0;
        double seconds = 0.0;
        for (platform::Date day = firstDay; day < due; day = calendar_.startOfDay(calendar_.addingDays(1, day))) {
            const DayAvailability hours = preferences.availability.day(day, preferences.availabilityExceptions, calendar_);
            if (hours.isClosed())
                continue;
            for (const FreeInterval& free : hours.freeIntervals()) {
                // What lies after the edge is the evening and does not count as open time, so the
                // interval is cut there.
                const qint64 end = hours.edgeMinute ? std::min(free.end, *hours.edgeMinute) : free.end;
                // An interval that is already past, lies after the edge or starts after the due
                // gets an end before its start. Subtracting busy time cannot make it longer than
                // zero, and the quarter-hour test below drops it.
                std::vector<DateInterval> stretches{{std::max(from, day + 60.0 * static_cast<double>(free.start)),
                                                      std::min(due, day + 60.0 * static_cast<double>(end))}};
                // Each busy interval is cut out in turn and may leave a piece on either side: 9:00
                // to 17:00 less a meeting from 10:00 to 10:30 leaves 9:00 to 10:00 and 10:30 to
                // 17:00, or 27000 seconds.
                for (const DateInterval& busy : taken) {
                    std::vector<DateInterval> left;
                    for (const DateInterval& stretch : stretches) {
                        if (!(busy.start < stretch.end && stretch.start < busy.end)) {
                            left.push_back(stretch);
                            continue;
                        }
                        if (stretch.start < busy.start)
                            left.push_back({stretch.start, busy.start});
                        if (busy.end < stretch.end)
                            left.push_back({busy.end, stretch.end});
                    }
                    stretches = std::move(left);
                }
                // The length is tested only after all cuts, so small gaps between blocks do not
                // add up to time that seems usable.
                for (const DateInterval& stretch : stretches)
                    seconds += stretch.duration() >= 900.0 ? stretch.duration() : 0.0;
            }
        }
        return seconds;
    }

    std::string stamp(platform::Date date) const
    {
        const platform::DateComponents parts = calendar_.components(date);
        char text[32];
        std::snprintf(text, sizeof text, "%02d.%02d %02d:%02d", parts.day.value_or(0), parts.month.value_or(0),
                      parts.hour.value_or(0), parts.minute.value_or(0));
        return text;
    }

    std::string describe(const ScheduledBlock& block) const
    {
        // Whole minutes, with the fraction cut off, so a block a few seconds short of 30 minutes
        // shows as 29.
        return block.taskID().toStdString() + " " + stamp(block.scheduledTime()) + "+" + std::to_string(int(block.duration() / 60)) + "m";
    }

    std::mt19937 random_;
    // Declared before `arch`, so it is destroyed after it; the state object works with services
    // that belong to the harness.
    ArchHarness h;
    std::unique_ptr<MirnArch> arch;
    const platform::Calendar calendar_ = test::calendarIn(test::kZone);
    std::vector<UnifiedTask> tasks_;
    std::map<QString, std::pair<platform::Date, double>> timed_;  // typed times: start and length
    std::map<QString, std::pair<platform::Date, double>> pins_;  // where each pin is, and its length
    std::vector<std::string> steps_;
    int added_ = 0;
    bool composedLast_ = false;  // the step's plan is a pass's
};

}  // namespace

TEST(EditSequenceProperty, ThePlanKeepsItsPromisesThroughSeededEdits)
{
    // Each seed gets a new harness and state object, so no sequence depends on another.
    // ADD_FAILURE does not stop the test, so the remaining seeds still run, and the printed seed
    // is enough to repeat a failure.
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        EditSequence sequence(seed);
        if (const std::optional<std::string> broken = sequence.run(60))
            ADD_FAILURE() << "seed " << seed << ": " << *broken;
    }
}
