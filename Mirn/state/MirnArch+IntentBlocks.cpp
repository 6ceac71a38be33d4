/*
 * Answers questions about intents, practices, weekly goals and recent days from the model context,
 * the habit store, the plan and the completed history, and archives practices. A missing context
 * or a failed read gives an empty or default answer instead of an error. Archiving is the one
 * operation here that changes stored data: the habit store comes first, and the plan and the
 * linked intents follow only once it has accepted the change.
 */
#include "state/MirnArch.h"

#include "letters/ObservationEngine.h"
#include "model/IntentBlock.h"
#include "model/UserList.h"
#include "model/WeeklyGoal.h"
#include "platform/StoreError.h"
#include "practices/HabitStore.h"
#include "practices/WeeklyGoals.h"
#include "state/PracticeProgress.h"

#include <QUuid>
#include <algorithm>

namespace mirn {

namespace {

// This text is compared with the practice IDs on intents and appended to "habit-" to form a task
// ID. QUuid writes lower case with braces by default, which would match neither.
QString intentPracticeText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Not a break and not breathing room.
bool intentCountsAsTask(const ScheduledBlock& block)
{
    return !block.isBreak && !block.isBreathingRoom.value_or(false);
}

}  // namespace

HabitStore& MirnArch::habitStore() const
{
    return habitStore_ ? *habitStore_ : HabitStore::shared();
}

std::vector<std::shared_ptr<IntentBlock>> MirnArch::intentBlocks(platform::Date day) const
{
    // A non-finite date has no day to search.
    if (!modelContext_ || !day.isFinite())
        return {};
    const platform::Calendar current = calendar();
    const platform::Date start = current.startOfDay(day);
    const platform::Date next = current.startOfDay(current.addingDays(1, start));
    std::vector<std::shared_ptr<IntentBlock>> onDay;
    try {
        for (const auto& intent : modelContext_->fetch<IntentBlock>()) {
            // The range is half open: an intent stamped exactly at the next midnight belongs to
            // the following day.
            if (intent->day() >= start && intent->day() < next)
                onDay.push_back(intent);
        }
    } catch (const platform::StoreError&) {
        return {};
    }
    // The stable sort leaves intents that creationOrder treats as equal in the order they were
    // fetched.
    std::stable_sort(onDay.begin(), onDay.end(),
                     [](const std::shared_ptr<IntentBlock>& a, const std::shared_ptr<IntentBlock>& b) { return creationOrder(a, b); });
    return onDay;
}

// An empty result can mean no context, a failed read, an unknown intent or an intent without a
// practice; the caller cannot tell these apart.
std::optional<QString> MirnArch::practiceID(const QString& intentBlockID) const
{
    if (!modelContext_)
        return std::nullopt;
    try {
        for (const auto& intent : modelContext_->fetch<IntentBlock>()) {
            if (intent->id() == intentBlockID)
                return intent->practiceID();
        }
    } catch (const platform::StoreError&) {
    }
    return std::nullopt;
}

QString MirnArch::listName(const QString& listID) const
{
    if (modelContext_) {
        try {
            for (const auto& list : modelContext_->fetch<UserList>()) {
                if (list->id() == listID)
                    return list->name();
            }
        } catch (const platform::StoreError&) {
        }
    }
    // Stands in when there is no context, the read fails or no list has this ID.
    return QStringLiteral("Practice");
}

std::vector<HistoryEntry> MirnArch::weeklyGoalEntries(const WeeklyGoal& goal) const
{
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    const platform::Date weekStart = WeeklyGoal::weekStart(now, current);
    // A goal counts nothing from before it was created: made on a Wednesday, it leaves out
    // Monday's entries even in the same week.
    const platform::Date anchor = goal.createdDate().value_or(goal.weekStartDate());
    const std::optional<QString> listLink = goal.linkedListId();
    const std::optional<QString> categoryLink = goal.linkedCategoryRaw();
    std::vector<HistoryEntry> entries;
    for (const HistoryEntry& entry : completedHistory_) {
        // Day offsets 0 to 6 from the week's start pass; offset 7 is already the next week.
        if (!entry.date.isFinite() || entry.date < weekStart || entry.date < anchor || current.daysBetween(weekStart, entry.date) >= 7)
            continue;
        // A list link outranks a category link; an entry without the linked value never matches.
        if (listLink ? entry.listId != listLink : (categoryLink && entry.taskCategoryRaw != categoryLink))
            continue;
        // With neither link set, each entry in the date range gets here and counts.
        entries.push_back(entry);
    }
    return entries;
}

// Uses the same order as practicesBehindGoal, so a pair compared here agrees with that sorted
// list.
bool MirnArch::practiceShortfallOrder(const Habit& a, const Habit& b) const
{
    return BehindGoalOrder(clock().now(), calendar())(a, b);
}

int MirnArch::daysSinceInstall() const
{
    return ObservationEngine::daysSinceInstall(defaults(), clock().now(), calendar());
}

std::vector<MirnArch::DayCompletionData> MirnArch::dayCompletionData() const
{
    const platform::Calendar current = calendar();
    const platform::Date today = current.startOfDay(clock().now());
    // A clock set back before the install date leaves today alone.
    const int n = std::clamp(daysSinceInstall() + 1, 1, 7);
    std::vector<DayCompletionData> days;
    // Oldest day first, today last. Two days after the install n is 3, and k = 0, 1, 2 gives the
    // offsets -2, -1, 0.
    for (int k = 0; k < n; ++k) {
        const platform::Date day = current.startOfDay(current.addingDays(k - n + 1, today));
        double ratio = 0.0;
        if (k == n - 1) {
            // Today is measured against the plan, without breaks, breathing room and calendar
            // events: 3 done of 4 planned gives 0.75. With nothing planned the ratio stays 0 and
            // the division is skipped.
            int planned = 0;
            for (const ScheduledBlockRef& block : ghostBlocks_)
                planned += intentCountsAsTask(*block) && !block->isCalendarEvent ? 1 : 0;
            if (planned > 0)
                ratio = std::min(1.0, static_cast<double>(todayCompletedCount()) / planned);
        } else {
            // Earlier days are measured against a fixed three completions: one gives about 0.33,
            // and five are capped at 1.
            int done = 0;
            for (const HistoryEntry& entry : completedHistory_)
                done += entry.date.isFinite() && current.isSameDay(entry.date, day) ? 1 : 0;
            ratio = std::min(1.0, done / 3.0);
        }
        days.push_back(DayCompletionData{day, ratio});
    }
    return days;
}

void MirnArch::archivePractice(const Habit& practice)
{
    // The flag is set on a copy, so a refused save leaves the caller's practice unchanged.
    Habit archived = practice;
    archived.isArchived = true;
    // Refused, the practice stays as it was, and so does its time in the plan.
    if (!habitStore().save(archived)) {
        showWriteFailureToast(QString::fromLatin1(kPracticeWriteFailureMessage), false);
        return;
    }
    const QString practiceText = intentPracticeText(practice.id);
    dropTaskFromSchedule(QStringLiteral("habit-") + practiceText);
    if (!modelContext_)
        return;
    std::vector<std::shared_ptr<IntentBlock>> linked;
    try {
        for (const auto& intent : modelContext_->fetch<IntentBlock>()) {
            if (intent->practiceID() == practiceText)
                linked.push_back(intent);
        }
    } catch (const platform::StoreError&) {
        // After a failed read no intent is touched, though the practice is already archived and
        // out of the plan.
        linked.clear();
    }
    for (const std::shared_ptr<IntentBlock>& intent : linked) {
        // A block that stood only for the practice goes with it; one with a subject of its own stays
        // as a plain intent.
        if (!intent->specificSubject() && intent->title().trimmed().isEmpty()) {
            // The intent's own ID is its task ID in the plan, so its time there is dropped along
            // with the record.
            dropTaskFromSchedule(intent->id());
            modelContext_->remove(intent);
        } else {
            intent->setPracticeID(std::nullopt);
        }
    }
    if (linked.empty())
        return;
    try {
        modelContext_->save();
    } catch (const platform::StoreError&) {
        // The changes stay in the context for its next successful save.
    }
}

std::vector<Habit> MirnArch::practicesBehindGoal() const
{
    const platform::Date now = clock().now();
    const platform::Calendar current = calendar();
    std::vector<Habit> behind;
    // The filter and the sort share one instant and one calendar, so both judge the practices by
    // the same week.
    for (const Habit& practice : habitStore().habits()) {
        if (isBehindWeeklyGoal(practice, now, current))
            behind.push_back(practice);
    }
    BehindGoalOrder(now, current).sort(behind);
    return behind;
}

}  // namespace mirn
