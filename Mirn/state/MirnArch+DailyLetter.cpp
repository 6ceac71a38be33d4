/*
 * Writes a short letter about today's plan and keeps its line in step as the plan changes. Facts
 * are read from the day's blocks, and a deadline risk is added by weighing the open tasks against
 * the coming days' capacity. The language model gets the first try at the text; if the validator
 * rejects it or nothing comes back, a template line is used. The state remembers the day of the
 * last attempt and the letter being followed, so a day is not written twice. The risk question can
 * also be built in slices and answered apart from the central state.
 */
#include "state/MirnArch.h"

#include "letters/DailyLetterTemplates.h"
#include "letters/LetterFacts.h"
#include "letters/LetterValidator.h"
#include "letters/LetterboxStore.h"
#include "letters/NotificationScheduler.h"
#include "rhythm/EnergyProfileManager.h"
#include "scheduling/OverflowPhrases.h"
#include "state/LetterRisk.h"

#include <QPointer>

#include <algorithm>

namespace mirn {

namespace {

// Real work on the plan: no break, breathing room, meeting, practice, recovery or intent block.
bool isLetterWorkBlock(const ScheduledBlock& block)
{
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent && !block.isHabitBlock
        && !block.isActiveRecovery && !block.intentBlockID;
}

// The block's own title wins, then that of the first task with its id, then a neutral phrase, so
// the letter always has something to call the work.
QString letterBlockTitle(const ScheduledBlock& block, const std::vector<UnifiedTask>& tasks)
{
    if (block.taskTitle)
        return *block.taskTitle;
    const auto task = std::find_if(tasks.begin(), tasks.end(), [&block](const UnifiedTask& t) { return t.id() == block.taskID(); });
    return task != tasks.end() ? task->title() : QStringLiteral("your task");
}

}  // namespace

// Defined beside the letter writer: the facts read the central state, which the letters library
// lies below.
LetterFacts LetterFacts::build(const MirnArch& arch, const SchedulingEngine& engine, const WeeklyPacingEngine& weekly,
                               platform::Date now)
{
    // Today's facts come first and carry no risk of their own. It is added only when open work
    // yields a question and the plan itself shows a shortfall.
    LetterFacts facts = ofToday(arch, engine, now);
    const std::vector<UnifiedTask> open = arch.openWorkTasks();
    if (!open.empty())
        if (const auto question = LetterRisk::question(open, LetterRisk::capacities(arch, weekly, now), now, arch.calendar()))
            facts.risk = LetterRisk::asThePlanHasIt(arch, LetterRisk::answer(*question));
    return facts;
}

// Reads today's plan without measuring the coming days, which makes it the part that can be
// repeated whenever the plan changes.
LetterFacts LetterFacts::ofToday(const MirnArch& arch, const SchedulingEngine& engine, platform::Date now)
{
    const platform::Calendar current = arch.calendar();
    const SchedulingPreferencesSnapshot snapshot =
        arch.preferences().schedulingSnapshot(arch.services().energyProfile->endOfWorkHour(), now, current, arch.defaults());

    LetterFacts facts;
    facts.date = now;
    facts.edge = engine.effectiveEdge(now, snapshot, current);

    const platform::Date today = current.startOfDay(now);
    std::vector<ScheduledBlockRef> dayBlocks;
    // A sealed plan for today takes precedence over the live blocks. Finished blocks are left out
    // either way, so the facts describe what remains.
    if (const auto sealed = arch.sealedSchedules.find(today); sealed != arch.sealedSchedules.end()) {
        std::copy_if(sealed->second.begin(), sealed->second.end(), std::back_inserter(dayBlocks),
                     [](const ScheduledBlockRef& block) { return !block->isCompleted; });
    } else {
        std::copy_if(arch.ghostBlocks().begin(), arch.ghostBlocks().end(), std::back_inserter(dayBlocks),
                     [&](const ScheduledBlockRef& block) {
                         return !block->isCompleted && current.isSameDay(block->scheduledTime(), today);
                     });
    }
    // Work whose task is set aside for its day is dropped. Meetings and other blocks that are not
    // work stay, since the meeting total below needs them.
    if (const auto asideDays = arch.setAsideDaysByTask(); !asideDays.empty()) {
        std::erase_if(dayBlocks, [&](const ScheduledBlockRef& block) {
            if (!isLetterWorkBlock(*block) || block->isCompleted)
                return false;
            const auto aside = asideDays.find(block->taskID());
            return aside != asideDays.end() && aside->second.contains(current.startOfDay(block->scheduledTime()));
        });
    }

    std::vector<ScheduledBlockRef> work;
    std::copy_if(dayBlocks.begin(), dayBlocks.end(), std::back_inserter(work),
                 [](const ScheduledBlockRef& block) { return isLetterWorkBlock(*block); });
    facts.hasWork = !work.empty();

    const ScheduledBlock* heaviest = nullptr;
    double heaviestWeight = 0.0;
    for (const ScheduledBlockRef& block : work) {
        // Weight is load times hours: two hours at 0.5 weigh 1.0 and beat one hour at 0.8. A block
        // without a load weighs 0, but can still be the heaviest if nothing outweighs it.
        const double weight = block->cognitiveLoad.value_or(0.0) * (block->duration() / 3600.0);
        // Only a strictly heavier block replaces the best: the first of equals stays.
        if (!heaviest || weight > heaviestWeight) {
            heaviest = block.get();
            heaviestWeight = weight;
        }
    }
    if (heaviest) {
        const DateInterval peak = arch.services().energyProfile->peakWindow(today, snapshot, current);
        const platform::Date start = heaviest->scheduledTime();
        // Only the block's start decides whether it lies in the peak, with both ends of the window
        // included; a block that starts at the last moment of the peak still counts.
        facts.heaviest = HeavyBlock{letterBlockTitle(*heaviest, arch.unifiedTasks()), start, peak.start <= start && start <= peak.end,
                                    heaviest->duration() / 3600.0};
    }
    // The heaviest block is named separately, so it is not counted among the light ones. Four work
    // blocks give 3, and an empty day gives 0.
    facts.lightCount = std::max(0, static_cast<int>(work.size()) - (heaviest ? 1 : 0));

    // Scans all work for the latest end and the earliest start, so the order of the blocks does
    // not matter. Both stay unset when there is no work.
    for (const ScheduledBlockRef& block : work) {
        const platform::Date end = block->scheduledTime() + block->duration();
        if (!facts.lastRequiredEnd || end > *facts.lastRequiredEnd)
            facts.lastRequiredEnd = end;
        if (!facts.firstBlockStart || block->scheduledTime() < *facts.firstBlockStart)
            facts.firstBlockStart = block->scheduledTime();
    }

    // The length runs from the start of the day to the edge, not from the start of work. With an
    // edge at 18:00 that is normally 18 hours, so more than 9 hours of meetings are needed for a
    // meeting-heavy day.
    const double dayLength = facts.edge ? *facts.edge - today : 0.0;
    double meetingSeconds = 0.0;
    if (facts.edge) {
        for (const ScheduledBlockRef& block : dayBlocks) {
            // A meeting that runs past the edge counts only up to it: 17:00–19:00 with an edge at
            // 18:00 adds one hour. Overlapping meetings are added separately.
            if (block->isCalendarEvent && block->scheduledTime() < *facts.edge)
                meetingSeconds += std::min(*facts.edge - block->scheduledTime(), block->duration());
        }
    }
    facts.meetingHeavy = dayLength > 0.0 && meetingSeconds > dayLength / 2.0;
    return facts;
}

std::map<platform::Date, double> LetterRisk::capacities(const MirnArch& arch, const WeeklyPacingEngine& weekly, platform::Date now)
{
    const platform::Calendar current = arch.calendar();
    const SchedulingPreferencesSnapshot snapshot =
        arch.preferences().schedulingSnapshot(arch.services().energyProfile->endOfWorkHour(), now, current, arch.defaults());
    return weekly.dayCapacities(current.startOfDay(now), kDays, snapshot).pacedSeconds;
}

// Measures the room from freshly fetched calendar events and hands it to the callback. An empty
// Room means that it could not be measured, not that the days are full.
void LetterRisk::readRoom(MirnArch& arch, platform::Date now, std::function<void(Room)> done)
{
    const platform::Calendar current = arch.calendar();
    const SchedulingPreferencesSnapshot snapshot =
        arch.preferences().schedulingSnapshot(arch.services().energyProfile->endOfWorkHour(), now, current, arch.defaults());
    // Two sets of preferences are in play: the snapshot built here measures the whole span, while
    // the state's present scheduling preferences measure today alone.
    const SchedulingPreferencesSnapshot present = arch.schedulingPreferences();
    const platform::Date today = current.startOfDay(now);
    // The first day counts as day 0, so the last of kDays days is at offset kDays - 1.
    const std::optional<platform::Date> last = WeeklyPacingEngine::windowDay(kDays - 1, current, today);
    if (!arch.weeklyEngine().schedulingEngine || !last) {
        done({});
        return;
    }
    // One window holds both: the last day's span ends after today's.
    const DateInterval window{today, std::max(snapshot.daySpan(*last, current).end, present.daySpan(today, current).end)};
    arch.fetchEventSnapshotsInBackground(window, [&arch, today, snapshot, present, done = std::move(done)](
                                                     std::vector<CalendarEventSnapshot> events) {
        // The engine is read again, as it may have gone while the events were being fetched.
        const std::shared_ptr<const SchedulingEngine> engine = arch.weeklyEngine().schedulingEngine;
        if (!engine) {
            done({});
            return;
        }
        Room room;
        room.capacities = DeadlineFeasibility::dailyCapacities(*engine, today, kDays, events, snapshot).pacedSeconds;
        const WeeklyPacingEngine::DayMap todays = DeadlineFeasibility::dailyCapacities(*engine, today, 1, events, present).pacedSeconds;
        // When the capacities hold no entry for today, room.today keeps its initial value.
        if (const auto found = todays.find(today); found != todays.end())
            room.today = found->second;
        done(std::move(room));
    });
}

// Turns the tasks into a question that holds all its own data. After that, answer() needs neither
// the tasks nor the central state.
std::optional<LetterRisk::Question> LetterRisk::question(const std::vector<UnifiedTask>& open, std::map<platform::Date, double> capacities,
                                                        platform::Date now, const platform::Calendar& calendar)
{
    if (open.empty())
        return std::nullopt;
    return Question{DeadlineFeasibility::demandSheet(open, calendar), PlanOverflow::taskFacts(open), std::move(capacities), now, calendar};
}

std::optional<LetterFacts::DeadlineRisk> LetterRisk::answer(const Question& question)
{
    const platform::Date today = question.calendar.startOfDay(question.now);
    const auto shortfalls = DeadlineFeasibility::shortfalls(question.demand, today, kDays, question.capacities, {}, question.calendar);
    return PlanOverflow::deadlineRisk(shortfalls, question.facts, question.now, question.calendar, 3600.0);
}

// Lets a risk through only while the plan shows a week shortfall, so that the letter does not warn
// of something the plan does not show.
std::optional<LetterFacts::DeadlineRisk> LetterRisk::asThePlanHasIt(const MirnArch& arch,
                                                                   std::optional<LetterFacts::DeadlineRisk> risk)
{
    if (!arch.weekShortfallSurface())
        return std::nullopt;
    return risk;
}

LetterRisk::SlicedQuestion::SlicedQuestion(std::vector<UnifiedTask> open, std::map<platform::Date, double> capacities,
                                           platform::Date now, platform::Calendar calendar)
    : open_(std::move(open)), capacities_(std::move(capacities)), now_(now), calendar_(std::move(calendar))
{
    records_.reserve(open_.size());
}

// Reads the next tasks and returns true once all are read, so the caller repeats it until then.
// Five tasks with a count of 2 are read as 2, 2 and 1, and the third call returns true. A count of
// 0 is taken as 1, so each call makes progress.
bool LetterRisk::SlicedQuestion::readSlice(std::size_t count)
{
    const std::size_t end = std::min(open_.size(), next_ + std::max<std::size_t>(count, 1));
    if (next_ < end) {
        const std::vector<UnifiedTask> slice(open_.begin() + static_cast<std::ptrdiff_t>(next_),
                                             open_.begin() + static_cast<std::ptrdiff_t>(end));
        DeadlineFeasibility::DemandSheet sheet = DeadlineFeasibility::demandSheet(slice, calendar_);
        std::move(sheet.records.begin(), sheet.records.end(), std::back_inserter(records_));
        facts_.push_back(PlanOverflow::taskFacts(slice));
        next_ = end;
    }
    if (next_ < open_.size())
        return false;
    // The tasks (and their store records) stay with the thread that read them.
    if (!open_.empty()) {
        read_ = true;
        open_ = {};
        next_ = 0;
    }
    return true;
}

// Joins the slices into one question. Call it once, after readSlice() has returned true: the
// records and capacities are moved out.
std::optional<LetterRisk::Question> LetterRisk::SlicedQuestion::finish()
{
    if (!read_)
        return std::nullopt;
    DeadlineFeasibility::DemandSheet sheet;
    sheet.records = std::move(records_);
    // byID holds positions in the records, sorted by id, while the records keep their order. Ids
    // c, a, b give the positions 1, 2, 0.
    sheet.byID.resize(sheet.records.size());
    for (std::size_t i = 0; i < sheet.byID.size(); ++i)
        sheet.byID[i] = i;
    // Stable over the list's order, as a sheet read at once orders equal ids.
    std::stable_sort(sheet.byID.begin(), sheet.byID.end(),
                     [&](std::size_t a, std::size_t b) { return sheet.records[a].id < sheet.records[b].id; });
    PlanOverflow::Facts facts;
    // The first task of an id keeps its fact: a later slice's repeat stays behind in its own map.
    for (PlanOverflow::Facts& slice : facts_)
        facts.merge(slice);
    facts_.clear();
    return Question{std::move(sheet), std::move(facts), std::move(capacities_), now_, calendar_};
}

void MirnArch::setFoundationClassifier(std::unique_ptr<BackgroundTaskClassifier> client)
{
    foundationClassifier_ = std::move(client);
}

// The facts are built once and used for both the notification's summary line and the letter, so
// the two speak of the same plan.
void MirnArch::dailyLetterAfterSealingToday()
{
    const platform::Date now = clock().now();
    const LetterFacts facts = LetterFacts::build(*this, *schedulingEngine(), weeklyEngine(), now);
    if (NotificationScheduler* scheduler = activeNotificationScheduler())
        scheduler->armDailyLetter(LetterFacts::summaryLine(facts, calendar()), preferences(), now);
    writeDailyLetterIfNeeded(facts);
}

// Looks for a letter already written today so that it can be followed. The search is made once a
// day, but a letterbox that is not yet read does not use up the attempt, and a later call tries
// again.
bool MirnArch::findTodaysLetter(const platform::Calendar& current, platform::Date now)
{
    if (dailyLetterSought && current.isSameDay(*dailyLetterSought, now))
        return false;
    // Not while the letterbox is still being read: that would hold the window until it is in.
    LetterboxStore& box = activeLetterbox();
    if (!box.isRead())
        return false;
    // Noted before the search, so a day without a matching letter is not searched again at every
    // change of the plan.
    dailyLetterSought = now;
    const platform::Date today = current.startOfDay(now);
    // Newest first: today's letters lead the list.
    for (const Letter& letter : box.letters()) {
        if (letter.date < today)
            break;
        // Only a lookahead letter without a producer key is taken up; other letters of today are
        // passed over.
        if (letter.kind != LetterKind::lookahead || letter.producerKey || !current.isSameDay(letter.date, now))
            continue;
        const LetterFacts facts = LetterFacts::build(*this, *schedulingEngine(), weeklyEngine(), now);
        dailyLetterKept_ = DailyLetterKept{letter.id, letter.date, letter.line, facts.risk};
        return true;
    }
    return false;
}

// Brings today's letter up to date after a change of plan. It does nothing when no letter is being
// followed, and lets go of one from an earlier day.
void MirnArch::followDailyLetter()
{
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    // A letter an earlier launch wrote today is followed as well.
    if (!dailyLetterKept_ && !findTodaysLetter(current, now))
        return;
    if (!current.isSameDay(dailyLetterKept_->day, now)) {
        dailyLetterKept_.reset();
        return;
    }
    // The deadline at risk stays as it was read: the coming days' room is not measured again for each
    // change of today's plan.
    LetterFacts facts = LetterFacts::ofToday(*this, *schedulingEngine(), now);
    facts.risk = dailyLetterKept_->risk;
    const std::optional<QString> line = DailyLetterTemplates::deterministicLine(facts, current);
    // The new template line is compared with the last template line kept, not with the text in the
    // letterbox. Changes of plan that leave the sentence the same therefore cause no rewrite.
    if (!line || line->isEmpty() || *line == dailyLetterKept_->plainLine)
        return;
    // Stored before the rewrite, so the same line is not tried again if the letterbox does not
    // take it.
    dailyLetterKept_->plainLine = *line;
    if (activeLetterbox().rewriteLine(dailyLetterKept_->id, *line))
        schedulingLogger().notice("letter: rewrote kind=lookahead, today's plan changed");
}

// Two checks keep the letter to one a day: the attempt day held in memory, and the letterbox
// itself, which also covers letters from an earlier launch.
void MirnArch::writeDailyLetterIfNeeded(const LetterFacts& facts)
{
    const platform::Calendar current = calendar();
    const platform::Date today = current.startOfDay(clock().now());
    if (dailyLetterAttemptDay && current.isSameDay(*dailyLetterAttemptDay, today)) {
        schedulingLogger().debug("letter: skipped (attempted)");
        return;
    }
    const std::vector<Letter>& existing = activeLetterbox().letters();
    // A letter of any kind dated today is enough to skip, not just a lookahead.
    if (std::any_of(existing.begin(), existing.end(), [&](const Letter& letter) { return current.isSameDay(letter.date, today); })) {
        schedulingLogger().debug("letter: skipped (exists)");
        return;
    }
    // Set before the model is asked: a failed or silent attempt is not retried the same day.
    dailyLetterAttemptDay = today;
    // Inputs and fallback line are computed now and captured by value, so the model, the validator
    // and the template all speak of the same facts, even if the plan changes before the reply.
    const DailyLetterTemplates::Inputs inputs = DailyLetterTemplates::inputs(facts, current);
    const std::optional<QString> fallbackLine = DailyLetterTemplates::deterministicLine(facts, current);
    // Both callbacks may run after this object is gone; the pointer is then null and they stop.
    QPointer<MirnArch> self(this);
    platform::postTo(this, [self, inputs, fallbackLine, risk = facts.risk] {
        if (!self)
            return;
        self->foundationClassifier().dailyLetter(inputs, [self, inputs, fallbackLine, risk](std::optional<QString> text) {
            if (!self)
                return;
            std::optional<QString> line;
            QString outcome = QStringLiteral("none");
            if (text) {
                // The model's text is used only if it passes validation against the inputs it was
                // given. Rejected and missing text both lead to the fallback line, and only the
                // logged outcome tells them apart.
                const bool accepted = LetterValidator::validate(*text, inputs);
                outcome = accepted ? QStringLiteral("accepted") : QStringLiteral("rejected");
                if (accepted)
                    line = *text;
            }
            schedulingLogger().notice("letter: fm=%{public}s", outcome);
            if (!line)
                line = fallbackLine;
            // With neither accepted text nor a template line, no letter is written, and the day
            // still counts as attempted.
            if (!line || line->isEmpty()) {
                schedulingLogger().debug("letter: skipped (silent)");
                return;
            }
            Letter letter;
            letter.id = QUuid::createUuid();
            letter.date = self->clock().now();
            letter.line = *line;
            letter.kind = LetterKind::lookahead;
            letter.isReadOnly = true;
            // After this, the template line is kept for comparison even when the letter holds the
            // model's text. That text therefore stays until the template line itself changes.
            self->activeLetterbox().append(letter);
            // The letter speaks of today's plan; while today lasts it follows that plan's changes.
            self->dailyLetterKept_ = DailyLetterKept{letter.id, letter.date, fallbackLine.value_or(QString()), risk};
            schedulingLogger().notice("letter: wrote kind=lookahead");
        });
    });
}

}  // namespace mirn
