/*
 * Times one practice at a time and turns finished sittings into stored sessions with a history
 * entry. The timed practice and its focus session form a pair that is set on a switch and cleared
 * on completion or a plain stop. A switch completes the running practice first, and a failed store
 * write blocks it so that the measured time is kept. Separately, stored sittings and practice
 * sessions are merged into one sorted list for a single day.
 */
#include "state/MirnArch.h"

#include "focus/TimerEvent.h"
#include "model/SittingRecord.h"
#include "platform/Json.h"
#include "practices/HabitStore.h"
#include "practices/PracticeSessionSpans.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace mirn {

namespace {

const platform::Logger& practiceSessionLogger()
{
    static const platform::Logger instance(QStringLiteral("Focus"));
    return instance;
}

FocusTimerSession practiceSessionStartingAt(const Habit& practice, platform::Date start)
{
    FocusTimerSession session;
    session.taskID = platform::json::uuidText(practice.id);
    session.startInstant = start;
    session.accumulatedActiveSeconds = 0.0;
    session.openSpanStart = start;
    return session;
}

}  // namespace

// True means the sitting is in the store, not that this call wrote it: an id already stored
// returns early, so repeating a call with the same id adds neither a second session nor a second
// history line. Without an id a fresh one is made and the session counts as new.
bool MirnArch::upsertPracticeSitting(const Habit& practice, const std::optional<QUuid>& sessionID, double seconds)
{
    // Also refuses a length that is not a number.
    if (!(seconds >= kMinimumPracticeSittingSeconds))
        return false;

    HabitStore& store = habitStore();
    bool isNew = true;
    if (sessionID) {
        // The answer has three states: new, already stored, or empty when the store could not
        // tell.
        const std::optional<bool> fresh = store.isNewSession(*sessionID);
        if (fresh && !*fresh)
            return true;
        if (!fresh) {
            practiceSessionLogger().error("practice session presence unreadable for %{public}s; upserting the sitting but "
                                          "skipping the history line so it is not counted twice",
                                          platform::json::uuidText(*sessionID));
            isNew = false;
        }
    }

    const platform::Date now = clock().now();
    HabitSession session;
    session.id = sessionID.value_or(QUuid::createUuid());
    session.habitId = practice.id;
    session.startedAt = now;
    session.duration = seconds;
    const bool written = store.logSession(session, isNew);
    // The history line and the announcement follow only a successful write of a session known to
    // be new; otherwise the caller just gets the result of the write.
    if (!isNew || !written)
        return written;

    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.title = practice.name;
    entry.date = now;
    entry.durationSeconds = seconds;
    addCompletedHistoryEntry(entry);
    announceChange();
    return true;
}

double MirnArch::practiceElapsed(platform::Date moment) const
{
    return practiceFocusSession ? practiceFocusSession->activeSeconds(moment) : 0.0;
}

// True means that nothing is being timed any more, which includes having had nothing to complete
// and dropping a sitting shorter than the minimum unrecorded. After false both fields are
// untouched, so a later call measures and tries again.
bool MirnArch::completePractice()
{
    if (!activePracticeHabit_)
        return true;
    const double elapsed = practiceElapsed(clock().now());
    if (elapsed >= kMinimumPracticeSittingSeconds) {
        // A copy: recording publishes, and observers may change what is timed.
        const Habit practice = *activePracticeHabit_;
        if (!upsertPracticeSitting(practice, std::nullopt, elapsed)) {
            practiceSessionLogger().error("practice completion rejected: session write failed, keeping active state for retry");
            showWriteFailureToast(QString::fromLatin1(kPracticeWriteFailureMessage), false);
            return false;
        }
    }
    practiceFocusSession.reset();
    setActivePracticeHabit(std::nullopt);
    return true;
}

void MirnArch::switchPractice(const Habit& practice)
{
    // Choosing the practice already being timed keeps its elapsed time instead of starting over.
    const bool alreadyTimed = activePracticeHabit_ && activePracticeHabit_->id == practice.id;
    if (!alreadyTimed && !activeTimerBlock_) {
        if (!activePracticeHabit_ || completePractice()) {
            practiceFocusSession = practiceSessionStartingAt(practice, clock().now());
            setActivePracticeHabit(practice);
        } else {
            practiceSessionLogger().error("practice switch rejected: current session write failed, keeping it for retry");
        }
    }
    // Reached on every path, also when a running block timer or a failed write kept the practice
    // from starting.
    setNavigateToNowRequested(true);
}

void MirnArch::resetPractice(platform::Date moment)
{
    if (!activePracticeHabit_ || !practiceFocusSession)
        return;
    // Read before the session is replaced, because afterwards the time to report as discarded is
    // gone.
    const double discarded = practiceElapsed(moment);
    practiceFocusSession = practiceSessionStartingAt(*activePracticeHabit_, moment);
    recordTimerEvent(TimerEventType::reset, platform::json::uuidText(activePracticeHabit_->id), discarded);
    practiceSessionLogger().debug("practice reset: discarded %{public}lds", static_cast<qint64>(std::trunc(discarded)));
}

void MirnArch::stopPracticeWithoutLogging()
{
    practiceFocusSession.reset();
    setActivePracticeHabit(std::nullopt);
}

std::vector<LoggedSessionSpan> MirnArch::loggedSessionSpans(platform::Date moment, const platform::Calendar& calendar) const
{
    std::vector<LoggedSessionSpan> spans;
    if (modelContext_) {
        try {
            for (const auto& record : modelContext_->fetch<SittingRecord>())
                spans.push_back(LoggedSessionSpan{record->startedAt(), record->activeSeconds()});
        } catch (const std::exception&) {
            // The sittings are left out; the practice sessions still count.
        }
    }
    const HabitStore& store = habitStore();
    // Archived practices are walked too, so archiving one does not take its sessions out of the
    // day.
    for (const std::vector<Habit>* list : {&store.habits(), &store.archivedHabits()}) {
        for (const Habit& practice : *list) {
            for (const HabitSession& session : practice.practiceLog)
                spans.push_back(LoggedSessionSpan{session.startedAt, session.duration});
        }
    }

    const platform::Date day = calendar.startOfDay(moment);
    std::vector<LoggedSessionSpan> kept;
    for (const LoggedSessionSpan& span : spans) {
        // A span belongs wholly to the day it starts on: 1200 seconds begun at 23:50 count in full
        // for that day and not at all for the next. Lengths of zero or below are dropped.
        if (span.seconds > 0.0 && calendar.startOfDay(span.startedAt) == day)
            kept.push_back(span);
    }
    // Spans with equal starts stay in the order gathered, sittings before practice sessions.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const LoggedSessionSpan& a, const LoggedSessionSpan& b) { return a.startedAt < b.startedAt; });
    return kept;
}

}  // namespace mirn
