#include "state/MirnArch.h"

#include "letters/LetterboxStore.h"
#include "platform/BackgroundWork.h"
#include "platform/ProcessThreads.h"
#include "model/AvailabilityGap.h"
#include "model/DateInterval.h"
#include "model/DayAvailability.h"
#include "model/PersonalSpeedProfile.h"
#include "scheduling/OverflowNoRoom.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <limits>

namespace mirn {

LetterboxStore& MirnArch::activeLetterbox() const
{
    return letterbox ? *letterbox : LetterboxStore::shared();
}

namespace {

// Over a list this long the facts of flagged tasks are read a slice a turn: thirty thousand of them
// held the window for a third of a second. A turn reads more slices while it has spent less than
// `kNoRoomFactTurnMs`: on a busy machine the same turn also reads the risk card's slice and writes the
// mirror's.
constexpr std::size_t kNoRoomFactSlice = 4000;
constexpr std::size_t kNoRoomFactStep = 500;
constexpr qint64 kNoRoomFactTurnMs = 6;

// The stretches of the days' open hours before their edges that the plan leaves free from `now`, over
// the days the plan's blocks reach (no further: of a day the plan does not show nothing is known).
std::vector<DateInterval> noRoomFreeStretches(const std::vector<ScheduledBlockRef>& blocks, const SchedulingPreferencesSnapshot& snapshot,
                                              const platform::Calendar& calendar, platform::Date now)
{
    std::vector<DateInterval> taken;
    platform::Date last = now;
    for (const ScheduledBlockRef& block : blocks) {
        if (block->isBreathingRoom == true || !(block->duration() > 0))
            continue;
        taken.push_back({block->scheduledTime(), block->endTime()});
        last = std::max(last, block->scheduledTime());
    }
    std::sort(taken.begin(), taken.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
    std::vector<DateInterval> free;
    const platform::Date lastDay = calendar.startOfDay(last);
    for (platform::Date day = calendar.startOfDay(now); day.isFinite() && !(lastDay < day);
         day = calendar.startOfDay(calendar.addingDays(1, day))) {
        const DayAvailability hours = snapshot.availability.day(day, snapshot.availabilityExceptions, calendar);
        for (const FreeInterval& open : hours.freeIntervals()) {
            platform::Date cursor = std::max(now, dayMinuteDate(open.start, day, calendar));
            platform::Date end = dayMinuteDate(open.end, day, calendar);
            if (hours.edgeMinute)
                end = std::min(end, dayMinuteDate(*hours.edgeMinute, day, calendar));
            for (const DateInterval& block : taken) {
                if (!(cursor < end))
                    break;
                if (!(block.end > cursor) || !(block.start < end))
                    continue;
                if (block.start > cursor)
                    free.push_back({cursor, block.start});
                cursor = std::max(cursor, block.end);
            }
            if (cursor < end)
                free.push_back({cursor, end});
        }
    }
    return free;
}

}  // namespace

// One reconciliation: the facts read from the live tasks, and the letters they call for, which can be
// planned on the composition worker from these values while the main thread goes on.
struct MirnArch::NoRoomLetterWork {
    std::size_t flaggedCount = 0;
    std::vector<const UnifiedTask*> flagged;  // the flagged open tasks, in flagged order (main thread only)
    QHash<QString, double> placedByTask;  // asked once for each of thousands of flagged tasks
    std::map<QString, double> noRoomSeconds;
    std::map<QString, double> pastDueByTask;
    std::optional<LearnedDurationModel> learned;
    bool promise = false;
    platform::Date now;
    platform::Calendar calendar;
    std::set<QString> consideredIDs;
    // Made from `openIDList` where the letters are planned, in the form the plan takes it.
    std::optional<QSet<QString>> openIDs;
    std::vector<QString> openIDList;  // read on the main thread
    // Where the plan left the days' hours free: work that would have fitted there did not find no room.
    std::vector<DateInterval> freeStretches;
    bool pastEdge = false;
    // The store's letters as they were read, shared with the store rather than copied: tens of
    // thousands of them. Let go of before the merge, which then changes the store's list in place.
    std::shared_ptr<const std::vector<Letter>> existing;
    quint64 lettersRevision = 0;
    bool replan = false;
    bool quiet = false;  // the last quiet reconciliation had these very inputs

    std::vector<NoRoomFact> facts;
    NoRoomFact::LetterChanges plan;
    QSet<QString> superseded;
    bool planned = false;  // `plan` and `superseded` hold the letters these facts call for

    // Over a long list the facts are read a slice a turn, in the order flagged.
    std::vector<UnifiedTask> heldFlagged;  // the flagged tasks themselves while the slices run (main thread only)
    std::size_t factsRead = 0;
    std::map<std::array<int, 6>, bool> notOverdueByDue;

    void computeFacts(const SchedulingEngine& scheduling)
    {
        facts.clear();
        factsRead = 0;
        notOverdueByDue.clear();
        computeFacts(scheduling, flagged.size());
    }

    // The facts of the next `count` flagged tasks.
    void computeFacts(const SchedulingEngine& scheduling, std::size_t count)
    {
        const platform::Date todayStart = calendar.startOfDay(now);
        const auto notOverdue = [&](const platform::DueDateComponents& fields) {
            const std::optional<platform::Date> due = fields.date(calendar.timeZone());
            return !(due && calendar.startOfDay(*due) < todayStart);
        };
        // Thousands of tasks share a few due days: a day and time without a zone of its own is read once.
        const auto notOverdueRecalled = [&](const platform::DueDateComponents& fields) {
            const platform::DateComponents& parts = fields.components;
            if (fields.timeZone || parts.weekday || parts.weekOfYear || parts.yearForWeekOfYear)
                return notOverdue(fields);
            constexpr int none = std::numeric_limits<int>::min();
            const std::array<int, 6> key{parts.year.value_or(none), parts.month.value_or(none), parts.day.value_or(none),
                                         parts.hour.value_or(none), parts.minute.value_or(none), parts.second.value_or(none)};
            const auto [slot, added] = notOverdueByDue.try_emplace(key, false);
            if (added)
                slot->second = notOverdue(fields);
            return slot->second;
        };
        facts.reserve(flagged.size());
        const std::size_t end = std::min(flagged.size(), factsRead + count);
        for (; factsRead < end; ++factsRead) {
            const UnifiedTask& task = *flagged[factsRead];
            const QString id = task.id();
            double seconds = 0.0;
            if (const auto known = noRoomSeconds.find(id); known != noRoomSeconds.end()) {
                seconds = known->second;
            } else if (!pastDueByTask.contains(id)) {
                const double remaining = scheduling.remainingSeconds(*task.reminder(), task.meta().get(), learned ? &*learned : nullptr);
                seconds = std::max(0.0, remaining - placedByTask.value(id, 0.0));
            }
            const platform::Reminder& reminder = *task.reminder();
            if (seconds >= NoRoomFact::kThresholdSeconds && hadRoomFor(seconds, reminder))
                seconds = 0.0;
            // Only a promise of a next day asks whether the task is overdue.
            const bool keepsPlace = promise && (!reminder.dueDateComponents || notOverdueRecalled(*reminder.dueDateComponents));
            const auto late = pastDueByTask.find(id);
            facts.push_back(NoRoomFact{id, task.title(), seconds, keepsPlace, late == pastDueByTask.end() ? 0.0 : late->second});
        }
    }

    // Whether a free stretch of the plan's hours before the task's due (a day without a time: its end)
    // could have held the seconds.
    bool hadRoomFor(double seconds, const platform::Reminder& reminder) const
    {
        if (freeStretches.empty())
            return false;
        std::optional<platform::Date> deadline;
        if (reminder.dueDateComponents) {
            deadline = reminder.dueDateComponents->date(calendar.timeZone());
            if (deadline && !reminder.dueDateComponents->hasTimeOfDay())
                deadline = calendar.startOfDay(calendar.addingDays(1, calendar.startOfDay(*deadline)));
        }
        return std::any_of(freeStretches.begin(), freeStretches.end(), [&](const DateInterval& free) {
            const platform::Date end = deadline ? std::min(free.end, *deadline) : free.end;
            return end - free.start >= seconds;
        });
    }

    void planLetters()
    {
        if (!openIDs) {
            openIDs.emplace();
            openIDs->reserve(static_cast<qsizetype>(openIDList.size()));
            for (const QString& id : openIDList)
                openIDs->insert(id);
        }
        const std::vector<Letter>& letters = *existing;
        plan = NoRoomFact::letterPlan(facts, letters, pastEdge, now, consideredIDs, openIDs, calendar);
        superseded.clear();
        planned = true;
        if (pastEdge)
            return;
        // Most passes find no deadline line to supersede: the keys of thousands of facts are not made then.
        const QString prefix = QString::fromLatin1(ShortfallLetters::kKeyPrefix);
        if (std::none_of(letters.begin(), letters.end(),
                         [&](const Letter& letter) { return letter.producerKey && letter.producerKey->startsWith(prefix); }))
            return;
        QSet<QString> wanted;
        for (const NoRoomFact& fact : facts) {
            if (fact.seconds >= NoRoomFact::kThresholdSeconds && openIDs->contains(fact.taskID))
                wanted.insert(prefix + fact.taskID);
        }
        for (const Letter& letter : letters) {
            if (letter.producerKey && wanted.contains(*letter.producerKey))
                superseded.insert(*letter.producerKey);
        }
    }

    // Reads the next slice of facts, and the rest in the turns that follow; then plans the letters.
    static void readFactSlices(MirnArch& arch, const std::shared_ptr<NoRoomLetterWork>& work, quint64 serial,
                               std::function<void()> then);
    // With the facts read, the letters they call for are planned on the composition worker and merged
    // back here.
    static void planOffMain(MirnArch& arch, const std::shared_ptr<NoRoomLetterWork>& work, quint64 serial,
                            std::function<void()> then);
};

// The inputs of a reconciliation that changed no letter. The letters planned depend on nothing else
// (the day of `now` only decides whether a letter was written today), so the same inputs call for no
// change again: a pass over a long list that changes nothing need not word thousands of letters anew.
struct MirnArch::NoRoomLetterQuiet {
    quint64 lettersRevision = 0;
    bool pastEdge = false;
    platform::Calendar calendar;
    platform::Date todayStart;
    std::vector<NoRoomFact> facts;
    std::set<QString> consideredIDs;
    // In the order the open tasks were listed: the same list in another order only plans once more.
    std::vector<QString> openIDList;

    bool matches(const NoRoomLetterWork& work, quint64 revision) const
    {
        return lettersRevision == revision && pastEdge == work.pastEdge && calendar == work.calendar
            && todayStart == work.calendar.startOfDay(work.now) && facts == work.facts && openIDList == work.openIDList
            && consideredIDs == work.consideredIDs;
    }
};

void MirnArch::NoRoomLetterWork::readFactSlices(MirnArch& arch, const std::shared_ptr<NoRoomLetterWork>& work, quint64 serial,
                                                std::function<void()> then)
{
    QElapsedTimer spent;
    spent.start();
    do {
        work->computeFacts(*arch.schedulingEngine_, kNoRoomFactStep);
    } while (work->factsRead < work->flagged.size() && spent.elapsed() < kNoRoomFactTurnMs);
    if (work->factsRead >= work->flagged.size()) {
        planOffMain(arch, work, serial, std::move(then));
        return;
    }
    QPointer<MirnArch> self(&arch);
    platform::nextTurn(&arch, [self, work, serial, then = std::move(then)]() mutable {
        if (!self)
            return;
        if (self->noRoomLetterSerial_ != serial) {
            schedulingLogger().notice("no-room letters: dropped, a newer reconciliation came meanwhile");
            work->flagged.clear();
            work->heldFlagged.clear();
            then();
            return;
        }
        readFactSlices(*self, work, serial, std::move(then));
    });
}

void MirnArch::NoRoomLetterWork::planOffMain(MirnArch& arch, const std::shared_ptr<NoRoomLetterWork>& work, quint64 serial,
                                             std::function<void()> then)
{
    NoRoomLetterWork& w = *work;
    // The worker holds values only: no task (nor its record of the object store) goes with it.
    w.flagged.clear();
    w.heldFlagged.clear();
    LetterboxStore& store = arch.activeLetterbox();
    w.lettersRevision = store.revision();
    if (arch.noRoomLetterQuiet_ && arch.noRoomLetterQuiet_->matches(w, w.lettersRevision))
        w.planned = w.quiet = true;  // no change, as the last time from the same inputs
    else
        w.existing = store.sharedLetters();
    if (arch.compositionsStopped_ || !arch.services_.compositionWorker) {
        if (!w.planned)
            w.planLetters();
        arch.mergeNoRoomLetters(w);
        then();
        return;
    }
    QPointer<MirnArch> self(&arch);
    const quint64 listed = arch.unifiedTasksRevision;
    auto finish = [self, work, serial, listed, then = std::move(then)] {
        if (!self)
            return;
        if (self->noRoomLetterSerial_ != serial) {
            schedulingLogger().notice("no-room letters: dropped, a newer reconciliation came meanwhile");
        } else {
            if (self->unifiedTasksRevision != listed)
                self->keepOpenNoRoomFacts(*work);
            self->mergeNoRoomLetters(*work);
        }
        // A long list's facts, letters and names are let go of on a pooled thread: freeing them took the
        // window tens of milliseconds in the turn that merged them.
        if (self->unifiedTasks_.size() >= kDeferredShortfallAuditTasks)
            platform::backgroundPool().start([left = std::make_shared<NoRoomLetterWork>(std::move(*work))] {});
        if (self->unifiedTasks_.size() < kDeferredShortfallAuditTasks) {
            then();
            return;
        }
        // Over a long list what follows the merge (the end of a pass) takes a turn of its own.
        auto* turn = new QTimer(self.data());
        turn->setSingleShot(true);
        QObject::connect(turn, &QTimer::timeout, turn, [turn, then] {
            turn->deleteLater();
            then();
        });
        turn->start(0);
    };
    arch.services_.compositionWorker([work, finish = std::move(finish)] {
        if (!work->planned)
            work->planLetters();
        QCoreApplication* const application = QCoreApplication::instance();
        if (!application || QThread::currentThread() == application->thread())
            finish();
        else
            QMetaObject::invokeMethod(application, finish, Qt::QueuedConnection);
    });
}

std::set<QString> MirnArch::reconcileNoRoomLetters(const std::vector<QString>& flaggedIDs, const std::vector<UnifiedTask>& openTasks,
                                                   const std::vector<ScheduledBlockRef>& blocks,
                                                   const std::map<QString, double>& noRoomSeconds,
                                                   const std::map<QString, double>& pastDueByTask,
                                                   const std::set<QString>& consideredIDs, platform::Date now, bool pastEdge,
                                                   const std::optional<SchedulingPreferencesSnapshot>& givenPreferences,
                                                   std::function<void()> then)
{
    return reconcilePassNoRoomLetters(flaggedIDs, openTasks, blocks, noRoomSeconds, pastDueByTask, consideredIDs, now, pastEdge,
                                      givenPreferences, std::move(then));
}

std::set<QString> MirnArch::reconcilePassNoRoomLetters(const std::vector<QString>& flaggedIDs, const std::vector<UnifiedTask>& openTasks,
                                                       const std::vector<ScheduledBlockRef>& blocks,
                                                       const std::map<QString, double>& noRoomSeconds,
                                                       const std::map<QString, double>& pastDueByTask,
                                                       std::set<QString> consideredIDs, platform::Date now, bool pastEdge,
                                                       const std::optional<SchedulingPreferencesSnapshot>& givenPreferences,
                                                       std::function<void()> then)
{
    // A replan's reconciliation still waiting for its turn came first: it goes first.
    flushReplanNoRoomLetters();
    // A newer reconciliation of flagged tasks decides over one still being worked out; the light
    // take-down pass (nothing flagged) does not.
    if (!flaggedIDs.empty())
        ++noRoomLetterSerial_;
    const quint64 serial = noRoomLetterSerial_;
    const platform::Calendar current = calendar();
    auto work = std::make_shared<NoRoomLetterWork>();
    NoRoomLetterWork& w = *work;
    w.now = now;
    w.calendar = current;
    w.pastEdge = pastEdge;
    w.flaggedCount = flaggedIDs.size();
    w.consideredIDs = std::move(consideredIDs);
    w.noRoomSeconds = noRoomSeconds;
    w.pastDueByTask = pastDueByTask;
    for (const ScheduledBlockRef& block : blocks) {
        const bool placed = !block->isBreak && block->isBreathingRoom != true && !block->isCalendarEvent && !block->isCompleted;
        if (placed)
            w.placedByTask[block->taskID()] += block->duration();
    }
    if (!flaggedIDs.empty()) {
        // Thousands of tasks: a hash, not a tree, and no copies of them; a first task of an id listed twice
        // is the one kept. A few flagged ids are looked for in one walk of the tasks rather than hashing
        // every task.
        QHash<QString, const UnifiedTask*> openByID;
        if (flaggedIDs.size() * 8 < openTasks.size()) {
            openByID.reserve(static_cast<qsizetype>(flaggedIDs.size()));
            for (const QString& id : flaggedIDs)
                openByID.insert(id, nullptr);
            for (const UnifiedTask& task : openTasks) {
                if (const auto slot = openByID.find(task.id()); slot != openByID.end() && !*slot)
                    *slot = &task;
            }
        } else {
            openByID.reserve(static_cast<qsizetype>(openTasks.size()));
            for (auto task = openTasks.rbegin(); task != openTasks.rend(); ++task)
                openByID.insert(task->id(), &*task);
        }
        w.flagged.reserve(flaggedIDs.size());
        for (const QString& id : flaggedIDs) {
            if (const UnifiedTask* const task = openByID.value(id, nullptr))
                w.flagged.push_back(task);
        }
    }

    if (!flaggedIDs.empty()) {
        if (const auto profile = ensurePersonalSpeedProfile())
            w.learned = profile->learnedDurationModel(now);
    }
    const SchedulingPreferencesSnapshot snapshot = givenPreferences ? *givenPreferences : schedulingPreferences();
    const platform::Date todayStart = current.startOfDay(now);
    if (!w.flagged.empty() && !blocks.empty())
        w.freeStretches = noRoomFreeStretches(blocks, snapshot, current, now);

    // A promise of a next day needs a day with working time among the next thirteen.
    if (!flaggedIDs.empty()) {
        for (int offset = 1; offset <= 13 && !w.promise; ++offset) {
            const platform::Date day = current.addingDays(offset, todayStart);
            if (!day.isFinite())
                continue;
            w.promise = !snapshot.availability.day(day, snapshot.availabilityExceptions, current).freeIntervals().empty();
        }
    }
    w.openIDList.reserve(openTasks.size());
    for (const UnifiedTask& task : openTasks) {
        if (!task.isCompleted())
            w.openIDList.push_back(task.id());
    }
    // The facts are read here, from the live tasks; the letters a pass's many facts call for are planned
    // on the composition worker and merged back here, after the plan they belong to and before the pass
    // is done.
    if (then && w.flagged.size() >= kOffMainNoRoomTasks && services_.compositionWorker && !compositionsStopped_) {
        if (w.flagged.size() > kNoRoomFactSlice) {
            // The tasks are held by the work while its slices wait for their turns.
            w.heldFlagged.reserve(w.flagged.size());
            for (const UnifiedTask* task : w.flagged)
                w.heldFlagged.push_back(*task);
            for (std::size_t i = 0; i < w.heldFlagged.size(); ++i)
                w.flagged[i] = &w.heldFlagged[i];
            NoRoomLetterWork::readFactSlices(*this, work, serial, std::move(then));
            return {};
        }
        w.computeFacts(*schedulingEngine_);
        NoRoomLetterWork::planOffMain(*this, work, serial, std::move(then));
        return {};
    }
    LetterboxStore& store = activeLetterbox();
    w.lettersRevision = store.revision();
    w.computeFacts(*schedulingEngine_);
    w.flagged.clear();
    if (noRoomLetterQuiet_ && noRoomLetterQuiet_->matches(w, w.lettersRevision))
        w.planned = w.quiet = true;  // no change, as the last time from the same inputs
    else
        w.existing = store.sharedLetters();
    if (!w.planned)
        w.planLetters();
    std::set<QString> written = mergeNoRoomLetters(w);
    // A long list's names are let go of on a pooled thread, as after a merge planned off the main thread.
    if (w.openIDList.size() >= kDeferredShortfallAuditTasks)
        platform::backgroundPool().start([left = std::move(work)] {});
    if (then)
        then();
    return written;
}

MirnArch::ReplanLetterRecord MirnArch::runReplanNoRoomLetters(const ReplanNoRoomLetters& pending)
{
    // Ones still waiting came first, and the letters that stood before are read after them.
    flushReplanNoRoomLetters();
    // Only a flagged task's letter can be written anew, so only theirs are kept as they stood: the
    // letterbox may hold tens of thousands of others.
    QSet<QString> flaggedKeys;
    flaggedKeys.reserve(static_cast<qsizetype>(pending.flagged.size()));
    for (const QString& id : pending.flagged)
        flaggedKeys.insert(QStringLiteral("no-room:") + id);
    std::vector<Letter> stoodBefore;
    for (const Letter& letter : activeLetterbox().letters()) {
        if (letter.producerKey && flaggedKeys.contains(*letter.producerKey))
            stoodBefore.push_back(letter);
    }
    std::set<QString> writtenKeys = reconcileNoRoomLetters(pending.flagged, unifiedTasks_, pending.blocks, pending.shortfall, {},
                                                           pending.considered, pending.now, pending.pastEdge, pending.preferences);
    std::erase_if(stoodBefore, [&writtenKeys](const Letter& letter) { return !writtenKeys.contains(*letter.producerKey); });
    return ReplanLetterRecord{std::move(writtenKeys), std::move(stoodBefore)};
}

void MirnArch::deferReplanNoRoomLetters(std::shared_ptr<ReplanNoRoomLetters> pending)
{
    // A reconciliation of flagged tasks still being worked out gives way now, as it would have to this
    // one run at once.
    if (!pending->flagged.empty())
        ++noRoomLetterSerial_;
    const bool first = pendingReplanNoRoomLetters_.empty();
    pendingReplanNoRoomLetters_.push_back(std::move(pending));
    if (!flushesReplanNoRoomLettersAtQuit_) {
        flushesReplanNoRoomLettersAtQuit_ = true;
        // Direct: the letters reach the letterbox, and its file, before the process exits.
        if (QCoreApplication* application = QCoreApplication::instance()) {
            connect(application, &QCoreApplication::aboutToQuit, this, [this] {
                if (pendingReplanNoRoomLetters_.empty())
                    return;
                QElapsedTimer spent;
                spent.start();
                flushReplanNoRoomLetters();
                activeLetterbox().flush();
                platform::noteQuitWait(QStringLiteral("the letters of work without room"), spent);
            }, Qt::DirectConnection);
        }
    }
    if (!first)
        return;
    QPointer<MirnArch> self(this);
    platform::nextTurn(this, [self] {
        if (self)
            self->flushReplanNoRoomLetters();
    });
}

void MirnArch::flushReplanNoRoomLetters()
{
    // The waiting ones run in order; the reconciliations they start find this one under way.
    if (flushingReplanNoRoomLetters_)
        return;
    flushingReplanNoRoomLetters_ = true;
    while (!pendingReplanNoRoomLetters_.empty()) {
        const std::shared_ptr<ReplanNoRoomLetters> next = std::move(pendingReplanNoRoomLetters_.front());
        pendingReplanNoRoomLetters_.erase(pendingReplanNoRoomLetters_.begin());
        ReplanLetterRecord record = runReplanNoRoomLetters(*next);
        // The record belongs to the replan's plan: a plan since then has ended it.
        if (ghostBlocks_ == next->published)
            noRoomLettersWrittenByThisReplan = std::move(record);
    }
    flushingReplanNoRoomLetters_ = false;
}

void MirnArch::keepOpenNoRoomFacts(NoRoomLetterWork& work) const
{
    // The list changed while the facts were worked out: a task that left it (done, deleted, or moved to
    // a list that is not planned) gets no letter, as the take-down pass after it would have removed it.
    const UserPreferences prefs = preferences();
    std::set<QString> open;
    for (const UnifiedTask& task : unifiedTasks_) {
        const QString list = task.listIdentifier();
        if (!task.isCompleted() && !prefs.justReminderListIDs.contains(list) && !prefs.hiddenTasksPageListIDs.contains(list))
            open.insert(task.id());
    }
    std::erase_if(work.facts, [&](const NoRoomFact& fact) { return !open.contains(fact.taskID); });
    if (work.openIDs)
        work.openIDs->removeIf([&](const QString& id) { return !open.contains(id); });
    std::erase_if(work.openIDList, [&](const QString& id) { return !open.contains(id); });
    work.replan = true;
    work.quiet = false;
}

std::set<QString> MirnArch::mergeNoRoomLetters(NoRoomLetterWork& work)
{
    LetterboxStore& store = activeLetterbox();
    if (store.revision() != work.lettersRevision || work.replan) {
        // The letterbox changed while the facts were worked out: the letters are planned again against it.
        work.existing = store.sharedLetters();
        work.lettersRevision = store.revision();
        work.planLetters();
        work.quiet = false;
    } else if (work.quiet) {
        return {};  // the kept inputs are these very ones
    }
    // Held no longer: the merge changes the store's list in place when nobody else shares it.
    work.existing.reset();
    const NoRoomFact::LetterChanges& plan = work.plan;
    // The work ends here: its inputs are kept, not copied, as the ones that call for no change against the
    // letters as they stand at `revision`.
    const auto keepQuiet = [&](quint64 revision) {
        auto quiet = std::make_shared<NoRoomLetterQuiet>();
        quiet->lettersRevision = revision;
        quiet->pastEdge = work.pastEdge;
        quiet->calendar = work.calendar;
        quiet->todayStart = work.calendar.startOfDay(work.now);
        quiet->facts = std::move(work.facts);
        quiet->consideredIDs = std::move(work.consideredIDs);
        quiet->openIDList = std::move(work.openIDList);
        // The inputs kept before, thousands of names over a long list, are let go of on a pooled thread.
        if (noRoomLetterQuiet_ && noRoomLetterQuiet_->openIDList.size() >= kDeferredShortfallAuditTasks)
            platform::backgroundPool().start([left = std::move(noRoomLetterQuiet_)] {});
        noRoomLetterQuiet_ = std::move(quiet);
    };
    if (plan.added.empty() && plan.takeDownKeys.isEmpty() && work.superseded.isEmpty()) {
        keepQuiet(work.lettersRevision);
        return {};
    }
    QSet<QString> removing(plan.takeDownKeys.begin(), plan.takeDownKeys.end());
    removing.unite(work.superseded);
    store.merge(plan.added, removing);
    schedulingLogger().notice("no-room letters: %{public}ld written, %{public}ld taken down, %{public}ld deadline line(s) superseded, "
                              "from %{public}ld flagged",
                              static_cast<qint64>(plan.added.size()), static_cast<qint64>(plan.takeDownKeys.size()),
                              static_cast<qint64>(work.superseded.size()), static_cast<qint64>(work.flaggedCount));
    // The letters come in key order: each key goes in at the end.
    std::set<QString> written;
    for (const Letter& letter : plan.added)
        written.insert(written.end(), letter.producerKey.value_or(QString()));
    // The letterbox now holds what these inputs call for (each fact's line written today under its key,
    // the stale keys gone), so the same inputs call for no change until the letters change again.
    keepQuiet(store.revision());
    return written;
}

void MirnArch::refreshNoRoomLetters(const std::set<QString>& excluding, platform::Date now)
{
    const UserPreferences prefs = preferences();
    std::vector<UnifiedTask> open;
    for (const UnifiedTask& task : unifiedTasks_) {
        if (task.isCompleted() || excluding.contains(task.id()))
            continue;
        const QString list = task.listIdentifier();
        if (prefs.justReminderListIDs.contains(list) || prefs.hiddenTasksPageListIDs.contains(list))
            continue;
        open.push_back(task);
    }
    const SchedulingPreferencesSnapshot snapshot = schedulingPreferences();
    const std::optional<platform::Date> edge = schedulingEngine_->effectiveEdge(now, snapshot, calendar());
    const bool pastEdge = edge && now > *edge;
    reconcileNoRoomLetters({}, open, {}, {}, {}, {}, now, pastEdge, std::nullopt);
    if (pastEdge)
        return;
    std::set<QString> openIDs;
    for (const UnifiedTask& task : open)
        openIDs.insert(task.id());
    LetterboxStore& store = activeLetterbox();
    const QStringList keys = ShortfallLetters::takeDownAll(store.letters(), {}, openIDs);
    if (!keys.isEmpty())
        store.merge({}, QSet<QString>(keys.begin(), keys.end()));
}

}  // namespace mirn
