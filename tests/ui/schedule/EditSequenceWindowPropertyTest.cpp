#include "model/TaskMeta.h"
#include "model/WeeklyAvailability.h"
#include "platform/Logger.h"
#include "reading/FastParser.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/schedule/AllDayEventChip.h"
#include "ui/schedule/WeekGridView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kEditsZone = "Europe/Berlin";

Date weekAt(int day, int hour, int minute = 0)
{
    return test::dateIn(kEditsZone, 2025, 3, day, hour, minute);
}

MainWindowHarness::Setup mondayMorning()
{
    MainWindowHarness::Setup setup;
    setup.zone = kEditsZone;
    setup.now = weekAt(10, 8, 30);
    return setup;
}

struct Meeting {
    bool team = false;
    Date start;
    Date end;
};

// Seeded sequences of a person's edits against the main window as the app composes it, on a stepped
// clock: captures typed as on the add line, the usual week changed, a calendar switched off and on,
// drags and their undo, pins, sittings and completions from the Now screen, the evening lock-in,
// task files written by another program, time passing and the plan made again. After every step the
// plan's promises are checked; a broken one prints the steps that led to it.
class WindowEditSequence {
public:
    // With `followDrags`, the step right after a drop is another edit of the dropped-on plan: a task
    // file written by another program, a sitting or a finish from the Now screen, or the undo.
    explicit WindowEditSequence(unsigned seed, bool followDrags = false) : random_(seed), followDrags_(followDrags), h(mondayMorning())
    {
        WeeklyAvailability week;
        for (std::size_t day = 0; day < week.days.size(); ++day)
            week.days[day] = (day == 0 || day == 6) ? DayAvailability::closed(9 * 60, 17 * 60)
                                                    : DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
        h.preferences->setWeeklyAvailability(week);
        list_ = h.addList(QStringLiteral("Work"));
        meetingsCalendar_ = h.addCalendar(QStringLiteral("Meetings"), {0.8, 0.3, 0.3, 1.0});
        teamCalendar_ = h.addCalendar(QStringLiteral("Team"), {0.3, 0.7, 0.4, 1.0});
        const std::vector<Meeting> meetings{{false, weekAt(10, 11), weekAt(10, 12)},     {true, weekAt(11, 10), weekAt(11, 11)},
                                            {false, weekAt(11, 14), weekAt(11, 15)},     {false, weekAt(12, 10), weekAt(12, 11, 30)},
                                            {true, weekAt(13, 15), weekAt(13, 16)},      {false, weekAt(13, 13), weekAt(13, 14)},
                                            {false, weekAt(14, 9, 30), weekAt(14, 10)}, {true, weekAt(14, 14), weekAt(14, 15)}};
        for (const Meeting& meeting : meetings) {
            h.addEvent(meeting.team ? teamCalendar_ : meetingsCalendar_, meeting.team ? QStringLiteral("Team sync") : QStringLiteral("Meeting"),
                       meeting.start, meeting.end);
        }
        meetings_ = meetings;
        h.addEvent(meetingsCalendar_, QStringLiteral("Offsite"), weekAt(12, 0), weekAt(13, 0), true);
        h.calendarManager->refreshAuthorization();
        h.show();
        h.clickTab(QStringLiteral("Schedule"));
        MainWindowHarness::settle();
    }

    std::optional<std::string> run(int steps)
    {
        regenerate();
        steps_.push_back("plan the week");
        if (std::optional<std::string> broken = check())
            return report(*broken);
        for (int i = 0; i < steps; ++i) {
            step();
            if (std::optional<std::string> broken = check())
                return report(*broken);
        }
        return std::nullopt;
    }

    // From now on a sitting from the Now screen stays under way through the steps after its start,
    // until a later sitting or finish step ends it (or the evening does).
    void keepSittingsRunning() { keepsSittings_ = true; }
    // From now on some steps delete a task, one locked on a sealed day when there is one.
    void deleteTasks() { deletesTasks_ = true; }
    // From now on each step is also checked to leave the sealed days ahead as they were unless the
    // person's hand was on them.
    void watchSealedDays() { watchesSealedDays_ = true; }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    platform::Calendar calendar() const { return h.calendar(); }
    Date now() const { return h.clock.now(); }

    std::string report(const std::string& broken) const
    {
        std::ostringstream out;
        out << broken << "\nafter:";
        for (std::size_t n = 0; n < steps_.size(); ++n)
            out << "\n  " << n + 1 << ". " << steps_[n];
        return out.str();
    }

    // Moves the clock on, then lets whatever that set going (a read of the tasks, a plan made on a
    // worker) finish before anything else happens, so a sequence ends the same however busy the machine.
    void advance(double seconds)
    {
        h.step(seconds);
        const auto idle = [&] { return !h.state->regenInFlight && !h.state->fetchTasksInFlight && !h.state->loadSweepInFlight; };
        if (!MainWindowHarness::settleUntil(idle))
            ADD_FAILURE() << "the state never came to rest after step " << steps_.size() + 1;
        MainWindowHarness::settle();
    }

    void regenerate()
    {
        advance(2.0);
        bool done = false;
        h.state->forceRegenerateSchedule([&] { done = true; });
        MainWindowHarness::settleUntil([&] { return done; });
        advance(1.0);
    }

    std::vector<UnifiedTask> openTasks() const
    {
        std::vector<UnifiedTask> open;
        for (const UnifiedTask& task : h.state->unifiedTasks()) {
            if (!task.reminder()->isCompleted && task.meta())
                open.push_back(task);
        }
        return open;
    }

    // Future work blocks of open tasks, optionally today's only.
    std::vector<ScheduledBlockRef> futureWork(bool todayOnly) const
    {
        std::vector<ScheduledBlockRef> found;
        const std::vector<UnifiedTask> open = openTasks();
        for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
            if (!isWorkBlock(*block) || block->isCompleted || block->scheduledTime() <= now())
                continue;
            if (todayOnly && !calendar().isSameDay(block->scheduledTime(), now()))
                continue;
            if (std::any_of(open.begin(), open.end(), [&](const UnifiedTask& task) { return task.id() == block->taskID(); }))
                found.push_back(block);
        }
        return found;
    }

    ScheduledBlockRef anyOf(const std::vector<ScheduledBlockRef>& blocks)
    {
        return blocks[static_cast<std::size_t>(pick(0, static_cast<int>(blocks.size()) - 1))];
    }

    static QString dayWord(int offset, const platform::Calendar& calendar, Date now)
    {
        if (offset == 1)
            return QStringLiteral("tomorrow");
        static const char* names[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
        const int weekday = calendar.components(calendar.addingDays(offset, now)).weekday.value_or(1);
        return QString::fromLatin1(names[(weekday + 6) % 7]);
    }

    void capture(std::ostringstream& said)
    {
        const int offset = pick(1, 4);
        const QString day = dayWord(offset, calendar(), now());
        const int kind = pick(0, 4);
        const QString line = kind == 0   ? QStringLiteral("gym %1 7pm 1h").arg(day)
                             : kind == 1 ? QStringLiteral("call dentist %1 %2am 30m").arg(day).arg(pick(9, 11))
                             : kind == 2 ? QStringLiteral("write report %1h by %2").arg(pick(1, 3)).arg(day)
                             : kind == 3 ? QStringLiteral("book flights by %1").arg(day)
                                         : QStringLiteral("read chapter %1 45m").arg(++reads_);
        const FastParser parser(nullptr, nullptr, nullptr, h.clock, calendar());
        TaskParseResult result = parser.parse(line, std::nullopt, std::nullopt, list_.calendarIdentifier);
        result.destinationCalendarIdentifier = list_.calendarIdentifier;
        const bool captured = h.state->captureTask(result);
        advance(1.0);
        said << "add \"" << line.toStdString() << "\"" << (captured ? "" : " (refused)");
    }

    void changeHours(std::ostringstream& said)
    {
        const int weekday = pick(1, 5);
        const int shape = pick(0, 4);
        const DayAvailability day = shape == 0   ? DayAvailability{9 * 60, 13 * 60, std::nullopt, {}}
                                    : shape == 1 ? DayAvailability{13 * 60, 17 * 60, std::nullopt, {}}
                                    : shape == 2 ? DayAvailability::closed(0, 24 * 60)
                                    : shape == 3 ? DayAvailability{9 * 60, 17 * 60, std::nullopt, {AvailabilityGap{12 * 60, 13 * 60}}}
                                                 : DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
        WeeklyAvailability week = WeeklyAvailability::loadStored(h.defaults).value_or(WeeklyAvailability{});
        week.days[static_cast<std::size_t>(weekday)] = day;
        h.preferences->setWeeklyAvailability(week);
        regenerate();
        pushed_.clear();
        said << "hours of weekday " << weekday << " set to " << day.startMinute / 60 << "-" << day.endMinute / 60
             << (day.isClosed() ? " closed" : day.gaps.empty() ? "" : " with a lunch gap");
    }

    void switchTeamCalendar(std::ostringstream& said)
    {
        teamOn_ = !teamOn_;
        UserPreferences preferences = h.preferences->preferences();
        preferences.selectedCalendarIDs = teamOn_ ? QStringList{meetingsCalendar_.calendarIdentifier, teamCalendar_.calendarIdentifier}
                                                  : QStringList{meetingsCalendar_.calendarIdentifier};
        h.preferences->update(preferences);
        regenerate();
        pushed_.clear();
        said << "team calendar " << (teamOn_ ? "on" : "off");
    }

    void drag(std::ostringstream& said)
    {
        // The grid lets go of what may not be picked up: the block under way, work logged on.
        std::vector<ScheduledBlockRef> work;
        for (const ScheduledBlockRef& block : futureWork(false)) {
            if (!fixedTime(block->taskID()) && h.state->isDraggable(*block, block->scheduledTime()))
                work.push_back(block);
        }
        if (work.empty()) {
            said << "drag: nothing to drag";
            return;
        }
        const ScheduledBlockRef block = anyOf(work);
        const QString id = block->taskID();
        const Date from = block->scheduledTime();
        const Date targetDay = calendar().startOfDay(calendar().addingDays(pick(0, 3), now()));
        const Date wanted = targetDay + 3600.0 * pick(9, 16);
        if (wanted <= now() + 600.0) {
            said << "drag: no later slot today";
            return;
        }
        std::map<QString, std::vector<Date>> before;
        for (const ScheduledBlockRef& each : h.state->ghostBlocks())
            before[each->taskID()].push_back(each->scheduledTime());
        const std::optional<DragSchedulePreview> preview = h.state->advisoryPreviewBlocks(id, targetDay, wanted);
        std::optional<Date> landed;
        const bool moved = preview
            && h.state->commitWeekDrag(id, calendar().startOfDay(from), targetDay, *preview, wanted, from, [&](Date at) { landed = at; });
        advance(1.0);
        said << "drag " << id.toStdString() << " from " << stamp(from) << " to " << stamp(wanted);
        if (!moved) {
            said << " (refused)";
            return;
        }
        // What the drop pushed later may run past the hours until the plan is made again.
        for (const ScheduledBlockRef& each : h.state->ghostBlocks()) {
            const std::vector<Date>& starts = before[each->taskID()];
            if (each->taskID() != id && std::find(starts.begin(), starts.end(), each->scheduledTime()) == starts.end())
                pushed_.insert(each->taskID());
        }
        const std::optional<Date> landing = landed ? landed : placementOf(id);
        undoPins_ = pins_;
        undoable_ = true;
        if (landing)
            pins_[id] = *landing;
        said << ", landed " << (landing ? stamp(*landing) : std::string("nowhere"));
    }

    void undo(std::ostringstream& said)
    {
        if (!undoable_) {
            said << "undo: nothing to undo";
            return;
        }
        // The offer lasts as long as its toast.
        if (!h.state->showMoveUndoToast()) {
            undoable_ = false;
            said << "undo: the offer has gone";
            return;
        }
        h.state->undoLastMove();
        advance(1.0);
        undoable_ = false;
        pins_ = undoPins_;
        said << "undo the last drag";
    }

    void pin(std::ostringstream& said)
    {
        std::vector<ScheduledBlockRef> work;
        for (const ScheduledBlockRef& block : futureWork(false)) {
            if (!fixedTime(block->taskID()) && !pins_.contains(block->taskID()) && h.state->isDraggable(*block, block->scheduledTime()))
                work.push_back(block);
        }
        if (work.empty()) {
            said << "pin: nothing to pin";
            return;
        }
        const ScheduledBlockRef block = anyOf(work);
        h.state->lockToTimeOnDrop(block->taskID(), block->scheduledTime(), block->scheduledTime());
        pins_[block->taskID()] = block->scheduledTime();
        undoable_ = false;
        said << "pin " << block->taskID().toStdString() << " at " << stamp(block->scheduledTime());
    }

    // A sitting on one of today's blocks from the Now screen: started, worked a while, then either
    // the task finished or "enough for now".
    void sitting(bool finishTask, std::ostringstream& said)
    {
        const std::vector<ScheduledBlockRef> today = futureWork(true);
        if (today.empty() || h.state->activeTimerBlock()) {
            said << (finishTask ? "finish from Now" : "sitting") << ": nothing today";
            return;
        }
        const ScheduledBlockRef block = anyOf(today);
        const QString id = block->taskID();
        h.state->startTimer(block);
        advance(1.0);
        const int minutes = pick(5, 40);
        advance(minutes * 60.0);
        if (finishTask)
            h.state->completeFromTimer();
        else
            h.state->completePartial();
        advance(1.0);
        // A started block moves to now: whatever was pinned on it is the person's own work now.
        pins_.erase(id);
        // Finishing a block that is not the task's last finishes that block only: the task stays open.
        const std::optional<platform::Reminder> reminder = h.store->reminder(id);
        if (finishTask && reminder && reminder->isCompleted)
            finishedHere_[id] = calendar().startOfDay(now());
        undoable_ = false;
        satOn_ = id;
        said << (finishTask ? "finish " : "sit on ") << id.toStdString() << " from Now for " << minutes << " min";
    }

    // ---- A sitting left running through other edits

    // Starts a sitting on one of today's blocks and leaves it running; one under way is ended with
    // "enough for now" after a further stretch of work.
    void sittingLeftRunning(std::ostringstream& said)
    {
        if (underWay_) {
            endSittingUnderWay(false, said);
            return;
        }
        const std::vector<ScheduledBlockRef> today = futureWork(true);
        if (today.empty() || h.state->activeTimerBlock()) {
            said << "sitting left running: nothing today";
            return;
        }
        const ScheduledBlockRef block = anyOf(today);
        h.state->startTimer(block);
        advance(1.0);
        const ScheduledBlockRef& running = h.state->activeTimerBlock();
        if (!running) {
            said << "sitting left running on " << block->taskID().toStdString() << ": the timer did not start";
            return;
        }
        underWay_ = UnderWay{running->taskID(), running->scheduledTime(), running->duration()};
        pins_.erase(running->taskID());
        undoable_ = false;
        said << "start " << describe(*running) << " from Now and leave it running";
    }

    // The person ends the sitting under way: the task finished, or "enough for now".
    void endSittingUnderWay(bool finishTask, std::ostringstream& said)
    {
        const QString id = underWay_->taskID;
        underWay_.reset();
        if (!h.state->activeTimerBlock()) {
            said << "end the sitting on " << id.toStdString() << ": no timer";
            return;
        }
        advance(pick(1, 20) * 60.0);
        if (finishTask)
            h.state->completeFromTimer();
        else
            h.state->completePartial();
        advance(1.0);
        const std::optional<platform::Reminder> reminder = h.store->reminder(id);
        if (finishTask && reminder && reminder->isCompleted)
            finishedHere_[id] = calendar().startOfDay(now());
        undoable_ = false;
        satOn_ = id;
        said << (finishTask ? "finish " : "enough for now on ") << id.toStdString() << " from Now";
    }

    // A block under way stands where it stood when its timer started, at its length, until the person
    // ends it: the timer is still on it, and the day's plan holds it there.
    std::optional<std::string> underWayMoved()
    {
        if (!underWay_ || !findTask(openTasks(), underWay_->taskID))
            return std::nullopt;
        const UnderWay& was = *underWay_;
        const std::string where = was.taskID.left(8).toStdString() + " " + stamp(was.start) + "+" + std::to_string(int(was.seconds / 60)) + "m";
        const ScheduledBlockRef& running = h.state->activeTimerBlock();
        if (!running || running->taskID() != was.taskID)
            return "the timer on the block under way " + where + " ended by itself";
        const auto standsThere = [&](const ScheduledBlock& block) {
            return block.taskID() == was.taskID && std::abs(block.scheduledTime() - was.start) < 1.0
                && std::abs(block.duration() - was.seconds) < 1.0;
        };
        if (!standsThere(*running))
            return "the block under way " + where + " moved to " + describe(*running);
        const std::vector<ScheduledBlockRef> shown = h.state->blocks(was.start);
        for (const std::vector<ScheduledBlockRef>* blocks : {&h.state->ghostBlocks(), &shown}) {
            if (std::none_of(blocks->begin(), blocks->end(), [&](const ScheduledBlockRef& block) { return standsThere(*block); }))
                return "the plan no longer holds the block under way " + where + "; that day:" + dayOf(was.start);
        }
        return std::nullopt;
    }

    // Minutes of each open task's work the shown plan holds over the coming fortnight, of blocks that
    // end after `from`.
    std::map<QString, double> shownMinutes(Date from) const
    {
        std::map<QString, double> minutes;
        const std::vector<UnifiedTask> open = openTasks();
        for (int offset = 0; offset < 14; ++offset) {
            for (const ScheduledBlockRef& block : h.state->blocks(calendar().addingDays(offset, calendar().startOfDay(now())))) {
                if (isWorkBlock(*block) && !block->isCompleted && block->endTime() > from && findTask(open, block->taskID()))
                    minutes[block->taskID()] += block->duration() / 60.0;
            }
        }
        return minutes;
    }

    // The person deletes a task from the plan, one locked on a day ahead half the time there is one;
    // no other task loses planned minutes by it.
    void deleteTask(std::ostringstream& said)
    {
        std::vector<QString> planned, locked;
        for (const ScheduledBlockRef& block : futureWork(false)) {
            if (underWay_ && block->taskID() == underWay_->taskID)
                continue;
            planned.push_back(block->taskID());
            if (const std::optional<Date> day = h.state->lockedDay(block->taskID()); day && *day > calendar().startOfDay(now()))
                locked.push_back(block->taskID());
        }
        if (planned.empty()) {
            said << "delete: nothing planned";
            return;
        }
        const std::vector<QString>& from = !locked.empty() && pick(0, 1) == 0 ? locked : planned;
        const QString id = from[static_cast<std::size_t>(pick(0, static_cast<int>(from.size()) - 1))];
        const Date start = now();
        std::map<QString, double> before = shownMinutes(start);
        before.erase(id);
        h.state->deleteTaskWithUndo(id);
        advance(MirnArch::kUndoDeleteWindowSeconds + 1.0);
        advance(3.0);
        const std::map<QString, double> after = shownMinutes(start);
        for (const auto& [other, minutes] : before) {
            const auto kept = after.find(other);
            const double left = kept == after.end() ? 0.0 : kept->second;
            if (left < minutes - 1.0 && findTask(openTasks(), other)) {
                deletionTook_ = "deleting " + id.toStdString() + " took " + std::to_string(int(minutes - left)) + " planned min from "
                    + other.toStdString() + " (" + std::to_string(int(minutes)) + " -> " + std::to_string(int(left)) + ")";
                break;
            }
        }
        pins_.erase(id);
        undoPins_.erase(id);
        pushed_.erase(id);
        std::erase(outsideUids_, id);
        outsideDues_.erase(id);
        deleted_ = id;
        undoable_ = false;
        said << "delete " << id.toStdString() << (std::find(locked.begin(), locked.end(), id) != locked.end() ? " (locked on a day ahead)" : "");
    }

    // The open work each sealed day ahead holds, as the plan shows it: task, start and length.
    using SealedWork = std::map<Date, std::set<std::tuple<QString, double, double>>>;
    SealedWork sealedWorkAhead() const
    {
        SealedWork work;
        const std::vector<UnifiedTask> open = openTasks();
        for (const auto& [day, blocks] : h.state->sealedSchedules) {
            if (day <= calendar().startOfDay(now()))
                continue;
            std::set<std::tuple<QString, double, double>>& pieces = work[day];
            for (const ScheduledBlockRef& block : h.state->blocks(day)) {
                if (isWorkBlock(*block) && !block->isCompleted && findTask(open, block->taskID()))
                    pieces.emplace(block->taskID(), block->scheduledTime().timeIntervalSince1970(), block->duration());
            }
        }
        return work;
    }

    // A sealed day ahead changes only by the person's hand on it (a drag, its undo, a pin, the evening,
    // their hours or calendars, another program's edit of a task): an added line, time passing, a plan
    // made again or a sitting today leave it as it was, and a deletion takes only the deleted task. A
    // sitting that ran past its block leaves its task owing less: the task's own pieces there may only
    // shorten where they stand, as no day holds more of a task than it owes.
    std::optional<std::string> sealedDayMoved() const
    {
        static const std::set<std::string> untouching{"capture", "time", "regenerate", "sitting", "finish-from-now", "delete"};
        if (!watchesSealedDays_ || !untouching.contains(lastKind_))
            return std::nullopt;
        const SealedWork shown = sealedWorkAhead();
        for (const auto& [day, was] : sealedBefore_) {
            const auto found = shown.find(day);
            if (found == shown.end())
                continue;
            // A task added by the step may join the day (work due there joins a sealed pile).
            std::set<std::tuple<QString, double, double>> expected;
            for (const auto& piece : was) {
                if (std::get<0>(piece) != deleted_ && findTask(openTasks(), std::get<0>(piece)))
                    expected.insert(piece);
            }
            for (const auto& piece : found->second) {
                if (!openBefore_.contains(std::get<0>(piece)))
                    expected.insert(piece);
            }
            std::set<std::tuple<QString, double, double>> standing = found->second;
            for (auto piece = standing.begin(); piece != standing.end();) {
                const auto stood = std::find_if(expected.begin(), expected.end(), [&](const auto& earlier) {
                    return std::get<0>(earlier) == std::get<0>(*piece) && std::get<1>(earlier) == std::get<1>(*piece)
                        && std::get<2>(earlier) > std::get<2>(*piece);
                });
                if (std::get<0>(*piece) == satOn_ && stood != expected.end()) {
                    expected.erase(stood);
                    piece = standing.erase(piece);
                } else {
                    ++piece;
                }
            }
            if (!satOn_.isEmpty())
                std::erase_if(expected, [&](const auto& earlier) {
                    return std::get<0>(earlier) == satOn_ && std::none_of(standing.begin(), standing.end(), [&](const auto& piece) {
                        return std::get<0>(piece) == satOn_ && std::get<1>(piece) == std::get<1>(earlier);
                    });
                });
            if (standing != expected) {
                std::string was;
                for (const auto& [id, start, seconds] : expected)
                    was += "\n    " + id.left(8).toStdString() + " " + stamp(Date::fromTimeIntervalSince1970(start)) + "+" + std::to_string(int(seconds / 60)) + "m";
                std::string shownNow;
                for (const auto& [id, start, seconds] : found->second)
                    shownNow += "\n    " + id.left(8).toStdString() + " " + stamp(Date::fromTimeIntervalSince1970(start)) + "+" + std::to_string(int(seconds / 60)) + "m";
                return "the sealed day " + stamp(day) + " changed by a " + lastKind_ + " step; it held:" + was + "\nand now:" + shownNow;
            }
        }
        return std::nullopt;
    }

    void lockInTomorrow(std::ostringstream& said)
    {
        const Date evening = calendar().startOfDay(now()) + 18 * 3600.0;
        if (now() < evening)
            advance(evening - now());
        const Date tomorrow = h.state->startOfTomorrow();
        std::set<QString> chosen;
        for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
            if (isWorkBlock(*block) && calendar().isSameDay(block->scheduledTime(), tomorrow) && pick(0, 3) > 0)
                chosen.insert(block->taskID());
        }
        h.state->setMustDoTaskIDs(chosen);
        h.state->commitEveningPlan(tomorrow, chosen, false);
        advance(1.0);
        undoable_ = false;
        said << "evening lock-in at " << stamp(now()) << " of " << chosen.size() << " tasks";
    }

    // Another program writes a task file into the list's folder: a new task, or one of its own
    // tasks moved to another due day or marked done.
    void outsideEdit(std::ostringstream& said)
    {
        const QString folder = h.store->rootPath() + QLatin1Char('/') + list_.calendarIdentifier;
        const int what = outsideUids_.empty() ? 0 : pick(0, 2);
        QString uid;
        if (what == 0) {
            uid = QStringLiteral("outside-%1@example.org").arg(++outsideMade_);
            outsideUids_.push_back(uid);
        } else {
            uid = outsideUids_[static_cast<std::size_t>(pick(0, static_cast<int>(outsideUids_.size()) - 1))];
        }
        const Date due = calendar().addingDays(pick(1, 4), calendar().startOfDay(now())) + 17 * 3600.0;
        const platform::DateComponents at = calendar().components(due);
        const QString dueText = QStringLiteral("%1%2%3T170000")
                                    .arg(at.year.value_or(0), 4, 10, QLatin1Char('0'))
                                    .arg(at.month.value_or(0), 2, 10, QLatin1Char('0'))
                                    .arg(at.day.value_or(0), 2, 10, QLatin1Char('0'));
        const bool done = what == 2;
        // A task finished here today stays done for the rest of the day even when its file reads open
        // again: the completion made here holds until the day is over.
        const auto finished = finishedHere_.find(uid);
        const bool keptDone = !done && finished != finishedHere_.end() && finished->second == calendar().startOfDay(now());
        const QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Command Line Tasks//EN\r\nBEGIN:VTODO\r\n"
                                            "UID:%1\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:Outside task %1 due %2\r\n"
                                            "DUE;TZID=Europe/Berlin:%2\r\nSTATUS:%3\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
                                 .arg(uid, dueText, done ? QStringLiteral("COMPLETED") : QStringLiteral("NEEDS-ACTION"));
        QFile file(folder + QLatin1Char('/') + QString(uid).replace(QLatin1Char('@'), QLatin1Char('-')) + QStringLiteral(".ics"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        if (done) {
            std::erase(outsideUids_, uid);
            pins_.erase(uid);
            outsideDues_.erase(uid);
        } else {
            // Another program moving the due to another day frees the time the person gave the task,
            // unless that time is on the new due day.
            const auto was = outsideDues_.find(uid);
            const auto pin = pins_.find(uid);
            if (was != outsideDues_.end() && pin != pins_.end() && !calendar().isSameDay(was->second, due)
                && !calendar().isSameDay(pin->second, due))
                pins_.erase(pin);
            outsideDues_[uid] = due;
        }
        // The store notices the file and tells of it once its changes have settled on the clock; the
        // task list follows.
        const QString title = QStringLiteral("Outside task %1 due %2").arg(uid, dueText);
        const auto noticed = [&] {
            const auto& tasks = h.state->unifiedTasks();
            if (keptDone) {
                return h.store->reminder(uid) && h.store->reminder(uid)->title == title
                    && std::none_of(tasks.begin(), tasks.end(), [&](const UnifiedTask& task) { return task.id() == uid; });
            }
            return std::any_of(tasks.begin(), tasks.end(), [&](const UnifiedTask& task) {
                return done ? task.reminder()->isCompleted && task.reminder()->title == title
                            : !task.reminder()->isCompleted && task.reminder()->title == title;
            }) || (done && std::none_of(tasks.begin(), tasks.end(), [&](const UnifiedTask& task) { return task.reminder()->title == title; }));
        };
        // The folder's watch is told at once, but on its own time: it is let through with the clock
        // held, and then the clock moves the 41 s in one go, so whatever the change sets going happens
        // at the same moments on every run.
        const Date written = now();
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < 150) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        advance(41.0);
        for (int i = 0; i < 200 && !noticed(); ++i) {
            QThread::msleep(2);
            advance(0.2);
        }
        if (now() < written + 41.0)
            advance(written + 41.0 - now());
        said << (what == 0 ? "outside program adds " : done ? "outside program marks done " : "outside program moves ")
             << uid.toStdString() << (done ? std::string() : " due " + stamp(due)) << (keptDone ? " (finished here today)" : "");
        if (!noticed())
            unseen_ = "the task list never showed the outside edit of " + uid.toStdString();
    }

    void step()
    {
        keepDays();
        sealedBefore_ = sealedWorkAhead();
        openBefore_.clear();
        for (const UnifiedTask& task : openTasks())
            openBefore_.insert(task.id());
        deleted_.clear();
        satOn_.clear();
        std::ostringstream said;
        const char* kind = "";
        const bool afterDrop = std::exchange(dropped_, false);
        if (!afterDrop && deletesTasks_ && pick(0, 5) == 0) {
            deleteTask(said);
            lastKind_ = "delete";
            steps_.push_back(said.str());
            return;
        }
        if (afterDrop) {
            switch (pick(0, 3)) {
            case 0:
                outsideEdit(said);
                kind = "outside-edit";
                break;
            case 1:
                sitting(true, said);
                kind = "finish-from-now";
                break;
            case 2:
                sitting(false, said);
                kind = "sitting";
                break;
            default:
                undo(said);
                kind = "undo";
                break;
            }
            std::erase_if(pins_, [&](const auto& entry) { return entry.second < now() + 600.0; });
            steps_.push_back(said.str());
            lastKind_ = kind;
            return;
        }
        switch (pick(0, 13)) {
        case 0:
        case 1:
            capture(said);
            kind = "capture";
            break;
        case 2:
            changeHours(said);
            kind = "hours";
            break;
        case 3:
            switchTeamCalendar(said);
            kind = "calendar";
            break;
        case 4:
            drag(said);
            dropped_ = followDrags_;
            kind = "drag";
            break;
        case 5:
            undo(said);
            kind = "undo";
            break;
        case 6:
            pin(said);
            kind = "pin";
            break;
        case 7:
            if (underWay_)
                endSittingUnderWay(true, said);
            else
                sitting(true, said);
            kind = "finish-from-now";
            break;
        case 8:
            if (keepsSittings_)
                sittingLeftRunning(said);
            else
                sitting(false, said);
            kind = "sitting";
            break;
        case 9:
            lockInTomorrow(said);
            kind = "lock-in";
            break;
        case 10:
            outsideEdit(said);
            kind = "outside-edit";
            break;
        case 11:
        case 12: {
            // Evenings pass into the next working morning.
            const Date morning = calendar().addingDays(1, calendar().startOfDay(now())) + 8.5 * 3600.0;
            const bool overnight = now() >= calendar().startOfDay(now()) + 18 * 3600.0;
            const int minutes = overnight ? int((morning - now()) / 60.0) + pick(0, 90) : pick(10, 150);
            // The person ends the day's sitting before the night.
            if (overnight && underWay_) {
                endSittingUnderWay(false, said);
                said << "; ";
            }
            advance(minutes * 60.0);
            h.state->replan(ReplanTrigger::staleTodayReflow(), false, false);
            advance(1.0);
            // The reflow plans today again: what a drop pushed past a later day's hours stays so until
            // that day's plan is made again.
            std::erase_if(pushed_, [&](const QString& id) {
                const std::vector<ScheduledBlockRef>& blocks = h.state->ghostBlocks();
                return std::none_of(blocks.begin(), blocks.end(), [&](const ScheduledBlockRef& block) {
                    return block->taskID() == id && isWorkBlock(*block) && calendar().startOfDay(block->scheduledTime()) > calendar().startOfDay(now());
                });
            });
            said << minutes << " min pass, now " << stamp(now());
            kind = "time";
            break;
        }
        default:
            regenerate();
            pushed_.clear();
            said << "regenerate";
            kind = "regenerate";
            break;
        }
        std::erase_if(pins_, [&](const auto& entry) { return entry.second < now() + 600.0; });
        steps_.push_back(said.str());
        lastKind_ = kind;
        // The week after the first edit of each kind, when MIRN_SCREENSHOTS names a folder.
        if (shotKinds_.insert(kind).second)
            h.screenshot(QStringLiteral("edit-sequence-%1-%2").arg(steps_.size()).arg(QLatin1String(kind)));
    }

    std::optional<Date> placementOf(const QString& id) const
    {
        for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
            if (block->taskID() == id && isWorkBlock(*block) && !block->isCompleted)
                return block->scheduledTime();
        }
        return std::nullopt;
    }

    std::optional<Date> fixedTime(const QString& id) const
    {
        const UnifiedTask* task = findTask(h.state->unifiedTasks(), id);
        return task && task->meta() ? task->doneAtStart(now(), calendar()) : std::nullopt;
    }

    // A block standing at the time typed with its task, whether that time is still ahead or has begun:
    // the plan keeps it there through its length, over a meeting if the person typed it there.
    bool atTypedTime(const ScheduledBlock& block) const
    {
        const UnifiedTask* task = findTask(h.state->unifiedTasks(), block.taskID());
        return task && task->meta() && task->doneAtStart(block.scheduledTime(), calendar()) == block.scheduledTime();
    }

    // Work due on the block's own day: a closed day still takes it while the person is awake.
    bool dueOnItsDay(const ScheduledBlock& block) const
    {
        const UnifiedTask* task = findTask(h.state->unifiedTasks(), block.taskID());
        const std::optional<Date> due = task ? task->dueDate(calendar()) : std::nullopt;
        return due && calendar().isSameDay(*due, block.scheduledTime());
    }

    // Whether [from, to) on its day lies inside the person's hours for that day.
    bool insideHours(Date from, Date to) const
    {
        const WeeklyAvailability week = WeeklyAvailability::loadStored(h.defaults).value_or(WeeklyAvailability{});
        const Date dayStart = calendar().startOfDay(from);
        const int weekday = calendar().components(from).weekday.value_or(1);
        const DayAvailability& day = week.days[static_cast<std::size_t>(weekday - 1)];
        const double start = (from - dayStart) / 60.0, end = (to - dayStart) / 60.0;
        for (const FreeInterval& free : day.freeIntervals()) {
            if (start >= static_cast<double>(free.start) - 0.5 && end <= static_cast<double>(free.end) + 0.5)
                return true;
        }
        return false;
    }

    // Whether the task's work from `at` would lie over a meeting of a calendar that is on.
    bool underMeeting(const UnifiedTask& task, Date at) const
    {
        const Date end = at + task.meta()->estimatedDuration();
        return std::any_of(meetings_.begin(), meetings_.end(), [&](const Meeting& meeting) {
            return (!meeting.team || teamOn_) && at < meeting.end && meeting.start < end;
        });
    }

    // The blocks of a day, in order, as the step lines print them.
    std::string dayOf(Date day) const
    {
        std::vector<ScheduledBlockRef> blocks;
        for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
            if (calendar().isSameDay(block->scheduledTime(), day) && !block->isCalendarEvent)
                blocks.push_back(block);
        }
        std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a->scheduledTime() < b->scheduledTime(); });
        std::string text;
        for (const ScheduledBlockRef& block : blocks)
            text += "\n    " + describe(*block) + (block->isBreak ? " (break)" : "") + (block->isLockedToTime ? " (locked)" : "")
                + (block->isPinned ? " (sealed)" : "");
        return text;
    }

    void keepDays()
    {
        dayBefore_.clear();
        for (const auto& [id, at] : pins_)
            dayBefore_[calendar().startOfDay(at)] = dayOf(at);
    }

    std::optional<std::string> check()
    {
        if (!unseen_.empty())
            return unseen_;
        if (!deletionTook_.empty())
            return deletionTook_;
        if (std::optional<std::string> moved = underWayMoved())
            return moved;
        if (std::optional<std::string> moved = sealedDayMoved())
            return moved;
        for (const platform::LogEntry& entry : log_.entries()) {
            if (entry.message.contains(QLatin1String("unaccounted")) || entry.message.contains(QLatin1String("over-allocation"))) {
                std::string named;
                for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
                    if (isWorkBlock(*block) && entry.message.contains(block->taskID()))
                        named += "\n    " + describe(*block) + (block->isCompleted ? " (done)" : "");
                }
                return "the log says: " + entry.message.left(160).toStdString() + "; its blocks:" + named;
            }
        }
        const SchedulingPreferencesSnapshot preferences = h.state->schedulingPreferences();
        const std::vector<UnifiedTask> open = openTasks();
        std::vector<ScheduledBlockRef> work, breaks;
        std::map<QString, double> planned;
        for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
            if (block->isBreak)
                breaks.push_back(block);
            if (!isWorkBlock(*block) || block->isCompleted || block->endTime() <= now() || block == h.state->activeTimerBlock())
                continue;
            if (block->scheduledTime() <= now() && h.state->activeTimerBlock() && h.state->activeTimerBlock()->taskID() == block->taskID())
                continue;
            if (!findTask(open, block->taskID()))
                return "a block of a task no longer open: " + describe(*block);
            work.push_back(block);
            planned[block->taskID()] += block->duration();
            const Date dayStart = calendar().startOfDay(block->scheduledTime());
            const double from = (block->scheduledTime() - dayStart) / 60.0, to = (block->endTime() - dayStart) / 60.0;
            if (from < static_cast<double>(preferences.wakeMinute()) - 0.5 || to > static_cast<double>(preferences.bedMinute()) + 0.5)
                return "outside the waking hours: " + describe(*block);
            // A pin on a day already sealed is held by the task's own locked time: only a drag seals it again.
            const UnifiedTask* task = findTask(open, block->taskID());
            const bool lockedThere = task->meta() && task->meta()->lockedStartTime() == block->scheduledTime();
            const bool personsOwn = fixedTime(block->taskID()) || pins_.contains(block->taskID()) || block->isLockedToTime || lockedThere;
            // Today's rescue forces work that is due by now past the work end when nothing is free before it.
            const bool forcedToday = block->reasoning() == QLatin1String("due-today-force-place")
                && calendar().isSameDay(block->scheduledTime(), now());
            if (!personsOwn && !forcedToday && !pushed_.contains(block->taskID()) && !dueOnItsDay(*block)
                && !insideHours(block->scheduledTime(), block->endTime()))
                return "outside the person's hours: " + describe(*block);
        }
        // Work a day ahead holds since the person locked it in is a time they fixed too.
        const SealedWork sealedAhead = sealedWorkAhead();
        const auto personFixed = [&](const ScheduledBlock& block) {
            if (block.isAppointment || block.isLockedToTime)
                return true;
            const auto day = sealedAhead.find(calendar().startOfDay(block.scheduledTime()));
            return day != sealedAhead.end()
                && day->second.contains({block.taskID(), block.scheduledTime().timeIntervalSince1970(), block.duration()});
        };
        for (std::size_t i = 0; i < work.size(); ++i) {
            for (std::size_t j = i + 1; j < work.size(); ++j) {
                // Two times the person fixed over each other both stand, the later marked on its card.
                const bool bothFixed = personFixed(*work[i]) && personFixed(*work[j]);
                const bool marked = keptAtItsTimeMark(*work[i]) || keptAtItsTimeMark(*work[j]);
                if (work[i]->scheduledTime() < work[j]->endTime() && work[j]->scheduledTime() < work[i]->endTime() && !(bothFixed && marked))
                    return "two blocks at once: " + describe(*work[i]) + " and " + describe(*work[j]);
            }
            // What the person put at a time may lie over a break; what a drop pushed along may not.
            for (const ScheduledBlockRef& rest : breaks) {
                if (!pins_.contains(work[i]->taskID()) && work[i]->scheduledTime() < rest->endTime() && rest->scheduledTime() < work[i]->endTime())
                    return "work over a break: " + describe(*work[i]) + " and break at " + stamp(rest->scheduledTime());
            }
            const bool personsOwn = fixedTime(work[i]->taskID()) || atTypedTime(*work[i]) || pins_.contains(work[i]->taskID())
                || work[i]->isLockedToTime;
            for (const Meeting& meeting : meetings_) {
                if (personsOwn || (meeting.team && !teamOn_))
                    continue;
                if (work[i]->scheduledTime() < meeting.end && meeting.start < work[i]->endTime())
                    return "work over a meeting: " + describe(*work[i]) + " and the meeting at " + stamp(meeting.start)
                        + "\nthat day:" + dayOf(meeting.start);
            }
        }
        std::set<QString> shown(h.state->lastUnplacedTaskIDs().begin(), h.state->lastUnplacedTaskIDs().end());
        if (const auto& surface = h.state->weekShortfallSurface()) {
            shown.insert(surface->reported.taskIDs.begin(), surface->reported.taskIDs.end());
            for (const auto& other : surface->others)
                shown.insert(other.taskIDs.begin(), other.taskIDs.end());
        }
        for (const UnifiedTask& task : open) {
            const double owed = task.meta()->estimatedDuration();
            const auto seconds = planned.find(task.id());
            if (seconds != planned.end() && seconds->second > owed + 60.0)
                return task.id().toStdString() + " planned " + std::to_string(seconds->second / 60.0) + " min of its "
                    + std::to_string(owed / 60.0);
            if (const std::optional<Date> at = fixedTime(task.id())) {
                const bool atItsTime = std::any_of(work.begin(), work.end(), [&](const ScheduledBlockRef& block) {
                    return block->taskID() == task.id() && block->scheduledTime() == *at;
                });
                if (!atItsTime && planned.contains(task.id()) && !shown.contains(task.id())) {
                    std::string its;
                    for (const ScheduledBlockRef& block : work) {
                        if (block->taskID() == task.id())
                            its += " " + describe(*block);
                    }
                    return task.id().toStdString() + " is planned away from its time " + stamp(*at) + "; its blocks:" + its
                        + "\nthat day:" + dayOf(*at);
                }
            }
        }
        for (const auto& [id, at] : pins_) {
            if (!findTask(open, id))
                continue;
            const bool held = std::any_of(work.begin(), work.end(), [&, id = id, at = at](const ScheduledBlockRef& block) {
                return block->taskID() == id && block->scheduledTime() == at;
            });
            // A time the person's hours have since closed cannot be kept: the work moves, and is named.
            if (!held && !insideHours(at, at + 60.0) && shown.contains(id))
                continue;
            // Nor one a meeting has since come over (a calendar switched on): a lock keeps its time
            // only clear of events, so the work moves and is named.
            if (!held && shown.contains(id) && underMeeting(*findTask(open, id), at))
                continue;
            if (!held) {
                std::string now;
                for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
                    if (block->taskID() == id)
                        now += " " + describe(*block);
                }
                const std::optional<Date> lock = findTask(open, id)->meta()->lockedStartTime();
                return id.toStdString() + " lost its pin at " + stamp(at) + (shown.contains(id) ? " (named)" : " (not named)")
                    + (lock ? ", locked at " + stamp(*lock) : std::string(", its lock gone"))
                    + "; its blocks now:" + (now.empty() ? " none" : now)
                    + "\nthat day before the last step:" + dayBefore_[calendar().startOfDay(at)] + "\nand now:" + dayOf(at);
            }
            for (const ScheduledBlockRef& block : work) {
                if (block->scheduledTime() == at && block->taskID() != id && block->isLockedToTime)
                    return "the pin at " + stamp(at) + " moved to " + block->taskID().toStdString();
            }
        }
        if (now() < weekAt(16, 0)) {
            const auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
            if (!grid)
                return "the week grid is not on screen";
            const std::vector<AllDayEventChip*> chips = grid->allDayChips();
            if (std::none_of(chips.begin(), chips.end(), [](const AllDayEventChip* chip) { return chip->title() == QLatin1String("Offsite"); }))
                return "the all-day Offsite is not drawn";
        }
        return std::nullopt;
    }

    std::string stamp(Date date) const
    {
        const platform::DateComponents parts = calendar().components(date);
        char text[32];
        std::snprintf(text, sizeof text, "%02d.%02d %02d:%02d", parts.day.value_or(0), parts.month.value_or(0),
                      parts.hour.value_or(0), parts.minute.value_or(0));
        return text;
    }

    std::string describe(const ScheduledBlock& block) const
    {
        const UnifiedTask* task = findTask(h.state->unifiedTasks(), block.taskID());
        return block.taskID().left(8).toStdString() + (task ? " \"" + task->reminder()->title.toStdString() + "\"" : std::string())
            + " " + stamp(block.scheduledTime()) + "+" + std::to_string(int(block.duration() / 60)) + "m";
    }

    platform::LogCapture log_;
    std::mt19937 random_;
    bool followDrags_ = false;
    bool dropped_ = false;
    // The sitting left running, as its block stood when the timer started.
    struct UnderWay {
        QString taskID;
        Date start;
        double seconds = 0.0;
    };
    bool keepsSittings_ = false;
    std::optional<UnderWay> underWay_;
    bool deletesTasks_ = false;
    bool watchesSealedDays_ = false;
    QString deleted_;           // the task the last step deleted
    QString satOn_;             // the task whose sitting the last step ended
    std::string deletionTook_;  // what the last deletion took from another task
    std::string lastKind_;
    SealedWork sealedBefore_;
    std::set<QString> openBefore_;  // the open tasks when the last step began
    MainWindowHarness h;
    platform::StoreCalendar list_;
    platform::StoreCalendar meetingsCalendar_;
    platform::StoreCalendar teamCalendar_;
    std::vector<Meeting> meetings_;
    bool teamOn_ = true;
    std::map<QString, Date> pins_;
    std::map<QString, Date> undoPins_;
    std::map<QString, Date> finishedHere_;
    bool undoable_ = false;
    std::vector<QString> outsideUids_;
    std::map<QString, Date> outsideDues_;
    std::set<QString> pushed_;
    std::map<Date, std::string> dayBefore_;
    std::set<std::string> shotKinds_;
    std::vector<std::string> steps_;
    std::string unseen_;
    int reads_ = 0;
    int outsideMade_ = 0;
};

// The seeds of the edits; MIRN_EDIT_SEED names one seed, to follow a failing sequence in the log, or a
// range "first-last" of seeds to try.
std::vector<unsigned> editSeeds(std::vector<unsigned> seeds)
{
    const QByteArray named = qgetenv("MIRN_EDIT_SEED");
    if (named.isEmpty())
        return seeds;
    const QList<QByteArray> ends = named.split('-');
    seeds.clear();
    for (unsigned seed = ends.front().toUInt(); seed <= ends.back().toUInt(); ++seed)
        seeds.push_back(seed);
    return seeds;
}

}  // namespace

TEST(EditSequenceWindowProperty, ThePlanKeepsItsPromisesThroughSeededEditsInTheComposedWindow)
{
    for (const unsigned seed : editSeeds({1u, 2u, 3u, 4u, 5u, 8u, 9u, 10u, 11u, 12u, 15u, 19u, 30u, 33u, 45u, 48u, 52u, 55u, 59u, 60u, 65u, 69u, 70u, 74u, 98u, 110u, 112u, 113u, 117u, 131u, 133u, 151u, 160u, 165u, 174u, 180u, 255u, 297u, 313u, 332u, 337u, 348u, 383u, 414u, 443u, 464u, 466u, 470u, 520u, 585u, 738u, 762u, 1159u})) {
        WindowEditSequence sequence(seed);
        sequence.watchSealedDays();
        if (const std::optional<std::string> broken = sequence.run(40))
            ADD_FAILURE() << "seed " << seed << ": " << *broken;
    }
}

// A sitting started from the Now screen stays under way through the edits after it until the person
// ends it; its block never moves meanwhile.
TEST(EditSequenceWindowProperty, ABlockUnderWayStaysWhereItIsThroughTheEditsWhileItRuns)
{
    for (const unsigned seed : editSeeds({1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 22u, 25u, 49u, 103u, 129u, 132u, 133u, 144u, 149u, 165u, 180u, 194u, 197u, 212u, 233u, 255u, 257u, 266u, 274u, 276u, 288u, 371u, 383u, 551u, 672u, 762u})) {
        WindowEditSequence sequence(seed);
        sequence.watchSealedDays();
        sequence.keepSittingsRunning();
        if (const std::optional<std::string> broken = sequence.run(40))
            ADD_FAILURE() << "seed " << seed << ": " << *broken;
    }
}

// A drop followed at once by another edit of the same plan: a file from another program, work on the
// Now screen, or the undo.
TEST(EditSequenceWindowProperty, ADropFollowedByAnotherEditKeepsThePlansPromises)
{
    for (const unsigned seed : editSeeds({12u, 13u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 30u, 40u, 41u, 42u, 45u, 47u, 48u, 49u, 52u, 59u, 60u, 65u, 69u, 70u, 71u, 94u, 98u, 108u, 109u, 110u, 113u, 117u, 130u, 131u, 136u, 180u, 212u, 237u, 297u, 348u, 470u, 505u, 520u, 527u, 560u, 687u, 738u, 762u, 1107u, 1114u})) {
        WindowEditSequence sequence(seed, true);
        sequence.watchSealedDays();
        if (const std::optional<std::string> broken = sequence.run(40))
            ADD_FAILURE() << "seed " << seed << ": " << *broken;
    }
}

// Deletions among the edits, of tasks locked on days ahead too: each frees time and takes none, and
// the sealed days ahead change only by the person's hand.
TEST(EditSequenceWindowProperty, ADeletionAmongTheEditsTakesNoPlannedMinutesFromAnotherTask)
{
    for (const unsigned seed : editSeeds({1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 19u, 22u, 28u, 69u, 81u, 84u, 112u, 130u, 249u})) {
        WindowEditSequence sequence(seed);
        sequence.watchSealedDays();
        sequence.deleteTasks();
        if (const std::optional<std::string> broken = sequence.run(40))
            ADD_FAILURE() << "seed " << seed << ": " << *broken;
    }
}

}  // namespace mirn
