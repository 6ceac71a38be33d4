/*
 * Reduces plan blocks, reminders and stored day keys to small values that can be compared, and
 * tests dates against calendar days. Changes in plans and in reminders are found the same way:
 * each side becomes a map of fingerprints by task, and the two maps are compared key by key.
 * Required work starts from the completed blocks and is then joined with the open blocks and the
 * completed reminders. The functions keep no state between calls, and the lists built from hash
 * maps are sorted because hash iteration has no fixed order.
 */
#include "state/ScheduleRecords.h"

#include <cstdio>

#include <QStringList>
#include <cmath>

namespace mirn {

using platform::Date;

namespace {

// Digits with at most one decimal point and at least one digit, then an optional exponent.
bool isDecimalNumberText(const QString& text)
{
    // One forward pass: `i` moves only past accepted characters, so the final comparison with the
    // size refuses anything left over, such as the space in "12 ".
    qsizetype i = 0;
    const qsizetype size = text.size();
    auto isDigit = [&text](qsizetype at) { return text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9'); };
    if (i < size && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    while (i < size && isDigit(i)) {
        ++i;
        ++digits;
    }
    if (i < size && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < size && isDigit(i)) {
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "-" stop here.
    if (digits == 0)
        return false;
    if (i < size && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < size && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < size && isDigit(i)) {
            ++i;
            ++exponentDigits;
        }
        // An exponent mark needs digits of its own: "1e" and "1e+" are refused, "1e+3" is
        // accepted.
        if (exponentDigits == 0)
            return false;
    }
    return i == size;
}

QHash<QString, std::vector<ScheduleBlockSnapshot>> workFingerprintsByTask(const std::vector<ScheduledBlockRef>& blocks)
{
    QHash<QString, std::vector<ScheduleBlockSnapshot>> byTask;
    for (const ScheduledBlockRef& block : blocks) {
        if (!block || block->isBreak || block->isBreathingRoom.value_or(false) || block->isCalendarEvent)
            continue;
        byTask[block->taskID()].push_back(ScheduleBlockSnapshot::of(*block));
    }
    // Sorting each task's snapshots makes the later comparison independent of the order in which
    // the plan lists its blocks.
    for (auto& snapshots : byTask)
        stableSort(snapshots, &ScheduleBlockSnapshot::canonicalOrder);
    return byTask;
}

std::vector<QString> textOrdered(std::vector<QString> ids)
{
    stableSort(ids, textOrder);
    return ids;
}

}  // namespace

ReminderFieldSnapshot::ReminderFieldSnapshot(const platform::Reminder& reminder)
    : isCompleted(reminder.isCompleted), completionDate(reminder.completionDate), dueDateComponents(reminder.dueDateComponents),
      title(reminder.title), notes(reminder.notes), url(reminder.url), priority(reminder.priority), calendar(reminder.calendar)
{
}

// Restores all fields together, including those the failed write never touched. It only sets them
// on the given object and starts no save.
void ReminderFieldSnapshot::apply(platform::Reminder& reminder) const
{
    reminder.isCompleted = isCompleted;
    reminder.completionDate = completionDate;
    reminder.dueDateComponents = dueDateComponents;
    reminder.title = title;
    reminder.notes = notes;
    reminder.url = url;
    reminder.priority = priority;
    if (calendar)
        reminder.calendar = calendar;
}

std::optional<QString> notesWithLink(const std::optional<QString>& notes, const QUrl& url)
{
    const QString link = url.toString(QUrl::FullyEncoded);
    // This makes repeated calls harmless: notes that already carry the encoded link come back
    // untouched, not even trimmed.
    if (notes && notes->contains(link))
        return notes;
    // Without notes the text starts with the blank line, which trimming removes, leaving just the
    // "Link: " line.
    return (notes.value_or(QString()) + QStringLiteral("\n\nLink: ") + link).trimmed();
}

std::map<QString, Date> requiredCompletionMoments(const std::set<QString>& requiredIDs, const std::vector<ScheduledBlockRef>& blocks)
{
    std::map<QString, Date> moments;
    for (const ScheduledBlockRef& block : blocks) {
        if (!block || !block->isCompleted || !requiredIDs.contains(block->taskID()))
            continue;
        const Date end = block->endTime();
        // The first completed block of a task sets the moment; further ones can only replace it
        // through the comparison below. Blocks ending at 10:00, 14:00 and 12:00 give 14:00.
        const auto [found, inserted] = moments.try_emplace(block->taskID(), end);
        // The later end; a NaN end never wins over a number.
        if (!inserted && ordering::descendingKey(end.timeIntervalSinceReferenceDate(), found->second.timeIntervalSinceReferenceDate()))
            found->second = end;
    }
    return moments;
}

std::vector<TodayRequiredWork> todayRequiredWorkItems(const std::set<QString>& requiredIDs,
                                                      const std::vector<ScheduledBlockRef>& blocks,
                                                      const std::set<QString>& completedReminderIDs)
{
    const std::map<QString, Date> moments = requiredCompletionMoments(requiredIDs, blocks);
    // Collected over the whole plan before any item is built, since one open block anywhere in
    // `blocks` keeps its task from counting as done.
    std::set<QString> openTasks;
    for (const ScheduledBlockRef& block : blocks) {
        if (block && !block->isCompleted)
            openTasks.insert(block->taskID());
    }

    std::vector<TodayRequiredWork> items;
    // The set iterates in QString's own order, so the identifiers are copied and sorted by the
    // text order used for results here.
    for (const QString& id : textOrdered(std::vector<QString>(requiredIDs.begin(), requiredIDs.end()))) {
        TodayRequiredWork item{id, false, std::nullopt};
        if (const auto found = moments.find(id); found != moments.end())
            item.completedAt = found->second;
        // With one block done until 10:00 and another still open, the item holds 10:00 as its
        // moment but is not complete. A completed reminder without completed blocks gives the
        // reverse: complete, with no moment.
        item.isComplete = completedReminderIDs.contains(id) || (item.completedAt && !openTasks.contains(id));
        items.push_back(std::move(item));
    }
    return items;
}

ScheduleBlockSnapshot ScheduleBlockSnapshot::of(const ScheduledBlock& block)
{
    return ScheduleBlockSnapshot{block.scheduledTime(), block.duration(), block.taskTitle, block.portionLabel, block.isCompleted};
}

std::set<QString> changedTaskIDs(const std::vector<ScheduledBlockRef>& previous, const std::vector<ScheduledBlockRef>& next)
{
    const auto before = workFingerprintsByTask(previous);
    const auto after = workFingerprintsByTask(next);
    std::set<QString> changed;
    // This pass finds tasks that vanished or whose snapshots differ in number or content; the
    // second one needs to look only for new tasks. Since NaN equals nothing, a work block with a
    // NaN duration marks its task as changed even between identical plans.
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        const auto other = after.constFind(it.key());
        if (other == after.constEnd() || *other != it.value())
            changed.insert(it.key());
    }
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (!before.contains(it.key()))
            changed.insert(it.key());
    }
    return changed;
}

QString ExternalChangeAction::description() const
{
    if (const auto* added = std::get_if<PlaceAdded>(&value))
        return QStringLiteral("placeAdded(%1)").arg(added->taskID);
    if (const auto* gone = std::get_if<RemoveGone>(&value))
        return QStringLiteral("removeGone(%1)").arg(gone->taskID);
    if (const auto* edited = std::get_if<ReplanEdited>(&value))
        return QStringLiteral("replanEdited(%1)").arg(QStringList(edited->taskIDs.begin(), edited->taskIDs.end()).join(QLatin1Char(',')));
    // The only case left, and it has no payload.
    return QStringLiteral("eventsOnly");
}

// Numbers are not padded: an open reminder "Call" due on 5 March 2026 without a time gives
// "2026-3-5T-1:-1|Call|false". With no due date at all, all five numbers are -1.
QString reminderFingerprint(const std::optional<platform::DateComponents>& due, const QString& title, bool isCompleted)
{
    // Made for every task of a list on each outside change: one allocation each, not one per part.
    const auto part = [&due](std::optional<int> platform::DateComponents::*field) { return due ? ((*due).*field).value_or(-1) : -1; };
    // Five 32-bit numbers take at most 11 characters each, and with five separators and the
    // terminator that makes 61, so the text is never cut and `length` is its true size.
    char head[80];
    const int length = std::snprintf(head, sizeof head, "%d-%d-%dT%d:%d|", part(&platform::DateComponents::year),
                                     part(&platform::DateComponents::month), part(&platform::DateComponents::day),
                                     part(&platform::DateComponents::hour), part(&platform::DateComponents::minute));
    const QLatin1String tail = isCompleted ? QLatin1String("|true") : QLatin1String("|false");
    QString fingerprint;
    fingerprint.reserve(length + title.size() + tail.size());
    fingerprint.append(QLatin1String(head, length));
    fingerprint.append(title);
    fingerprint.append(tail);
    return fingerprint;
}

ReminderFingerprintDiff diffReminderFingerprints(const QHash<QString, QString>& before, const QHash<QString, QString>& after)
{
    ReminderFingerprintDiff diff;
    // From {a: x, b: y} to {b: z, c: w}, this loop puts c in `added` and b in `edited`; the next
    // one puts a in `removed`.
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const auto previous = before.constFind(it.key());
        if (previous == before.constEnd())
            diff.added.push_back(it.key());
        else if (*previous != it.value())
            diff.edited.push_back(it.key());
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!after.contains(it.key()))
            diff.removed.push_back(it.key());
    }
    diff.added = textOrdered(std::move(diff.added));
    diff.removed = textOrdered(std::move(diff.removed));
    diff.edited = textOrdered(std::move(diff.edited));
    return diff;
}

bool isLockDayElsewhere(const std::optional<Date>& lockDay, Date dropDay, const platform::Calendar& calendar)
{
    if (!lockDay)
        return false;
    // A lock day that cannot be placed on the calendar, or such a drop day, counts as elsewhere.
    // The finite checks come first so that the calendar is asked only about real dates.
    return !lockDay->isFinite() || !dropDay.isFinite() || !calendar.isSameDay(*lockDay, dropDay);
}

bool isHandAddedDay(const std::optional<Date>& addedFor, Date day, const platform::Calendar& calendar)
{
    // Here a date that is not finite gives false, the opposite of the lock day test above.
    return addedFor && addedFor->isFinite() && day.isFinite() && calendar.isSameDay(*addedFor, day);
}

bool isDayAhead(Date dayStart, Date now, int days, const platform::Calendar& calendar)
{
    if (!dayStart.isFinite() || !now.isFinite())
        return false;
    const Date today = calendar.startOfDay(now);
    // The start of the day `days` later, also when today's midnight was skipped by daylight saving.
    const Date limit = calendar.startOfDay(calendar.addingDays(days, today));
    // Both bounds are excluded: with `days` 7 on a Monday, the starts of Tuesday to Sunday pass,
    // and today and next Monday do not. With `days` 1 or less, no day start passes.
    return today < dayStart && dayStart < limit;
}

bool isOnOrAfter(Date date, Date reference)
{
    return date >= reference;
}

std::optional<Date> epochDayKeyDate(const QString& key)
{
    if (!isDecimalNumberText(key))
        return std::nullopt;
    bool ok = false;
    const double seconds = key.toDouble(&ok);
    // Well-formed text can still be out of range: "1e999" passes the text check and is refused
    // here.
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    return Date::fromTimeIntervalSince1970(seconds);
}

}  // namespace mirn
