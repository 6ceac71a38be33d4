/*
 * Turns a reminder list's state into display text, looks up and changes that state in two sets of
 * list identifiers, and orders day chips. State is held by exclusion: work has no set of its own,
 * so an unknown identifier reads as work. The header's chipsByDay groups chips by day and hands
 * each group to sortChips.
 */
#include "model/ReminderListState.h"

#include <QCollator>
#include <QLocale>

namespace mirn {

QString displayLabel(ReminderListState state)
{
    switch (state) {
    case ReminderListState::work:
        return QStringLiteral("Work");
    case ReminderListState::justReminders:
        return QStringLiteral("Just reminders");
    case ReminderListState::off:
        return QStringLiteral("Off");
    }
    return {};
}

QString choiceLabel(ReminderListState state)
{
    switch (state) {
    case ReminderListState::work:
        return QStringLiteral("Let Mirn schedule this list");
    case ReminderListState::justReminders:
        return QStringLiteral("Keep as just reminders");
    case ReminderListState::off:
        return QStringLiteral("Turn this list off");
    }
    return {};
}

ReminderListState ReminderListSets::state(const QString& listID) const
{
    // Off is tested first, so an identifier that was put in both public sets directly reads as
    // off.
    if (off.contains(listID))
        return ReminderListState::off;
    if (justReminders.contains(listID))
        return ReminderListState::justReminders;
    return ReminderListState::work;
}

void ReminderListSets::set(ReminderListState state, const QString& listID)
{
    switch (state) {
    case ReminderListState::work:
        // Work is stored as absence, so both erases are needed; erasing an absent identifier does
        // nothing.
        justReminders.erase(listID);
        off.erase(listID);
        break;
    case ReminderListState::justReminders:
        justReminders.insert(listID);
        off.erase(listID);
        break;
    case ReminderListState::off:
        off.insert(listID);
        justReminders.erase(listID);
        break;
    }
}

namespace ReminderMarkerSupport {

void sortChips(std::vector<DayChip>& chips)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(chips.begin(), chips.end(), [&collator](const DayChip& a, const DayChip& b) {
        // Due dates are full instants, so within one day a 09:00 chip precedes a 10:00 one
        // whatever their titles.
        if (a.dueDate != b.dueDate)
            return a.dueDate < b.dueDate;
        return collator.compare(a.title, b.title) < 0;
    });
}

}  // namespace ReminderMarkerSupport

}  // namespace mirn
