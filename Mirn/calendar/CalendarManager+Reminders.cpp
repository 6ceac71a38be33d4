#include "calendar/CalendarManager.h"

#include "platform/Json.h"
#include "platform/Logger.h"
#include "platform/Published.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace mirn {

using platform::Date;
using platform::EntityType;
using platform::Reminder;
using platform::ReminderPredicate;
using platform::StoreCalendar;

namespace {

const platform::Logger& remindersLogger()
{
    static const platform::Logger instance(QStringLiteral("Calendar"));
    return instance;
}

std::vector<StoreCalendar> byTitle(std::vector<StoreCalendar> lists)
{
    std::stable_sort(lists.begin(), lists.end(), [](const StoreCalendar& a, const StoreCalendar& b) {
        return QString::compare(a.title, b.title, Qt::CaseSensitive) < 0;
    });
    return lists;
}

// The read of one `fetchReminders`, made on the reading thread. It holds every reminder, the completed
// ones among them (a second read of the last year's completed ones read and converted every file once
// more and added nothing).
struct ReminderRead {
    std::optional<std::vector<Reminder>> all;
    std::vector<StoreCalendar> lists;
    // Made on the reading thread too, so that the main thread only moves lists: the merged read and a
    // copy of its open reminders, each made as the shared object the task list holds it by (a list of
    // the copies themselves was a second large block, mapped and faulted in on every read).
    std::vector<Reminder> merged;
    std::vector<std::shared_ptr<Reminder>> open;
};

// Of two reminders with one identifier the first stays. The read's list becomes the merged one, so
// that no second list of every reminder is made beside it.
void mergeReminderRead(ReminderRead& read)
{
    std::vector<Reminder>& merged = *read.all;
    std::unordered_set<QString> seen;
    seen.reserve(merged.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        if (!seen.insert(merged[i].calendarItemIdentifier).second)
            continue;
        if (kept != i)
            merged[kept] = std::move(merged[i]);
        ++kept;
    }
    merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(kept), merged.end());
    read.merged = std::move(merged);
    // Exactly as many: the list is handed on whole and its room is held until the task list is made.
    read.open.reserve(static_cast<std::size_t>(
        std::count_if(read.merged.begin(), read.merged.end(), [](const Reminder& r) { return !r.isCompleted; })));
    for (const Reminder& reminder : read.merged) {
        if (!reminder.isCompleted)
            read.open.push_back(std::make_shared<Reminder>(reminder));
    }
}

// Takes out of a read the reminders the program removed after the read began (`removed` maps each to
// the newest read begun before its removal); a read begun later has the last word on them.
void dropRemovedReminders(ReminderRead& read, std::map<QString, quint64>& removed, quint64 generation)
{
    std::set<QString> stale;
    for (auto it = removed.begin(); it != removed.end();) {
        if (it->second >= generation) {
            stale.insert(it->first);
            ++it;
        } else {
            it = removed.erase(it);
        }
    }
    if (stale.empty())
        return;
    std::erase_if(read.merged, [&stale](const Reminder& r) { return stale.contains(r.calendarItemIdentifier); });
    std::erase_if(read.open, [&stale](const std::shared_ptr<Reminder>& r) { return stale.contains(r->calendarItemIdentifier); });
}

}  // namespace

void CalendarManager::noteReminderRemoved(const QString& calendarItemIdentifier)
{
    removedDuringReads_[calendarItemIdentifier] = reminderFetchGeneration_;
}

void CalendarManager::setReminders(const std::vector<Reminder>& value)
{
    openOfLastRead_.reset();
    platform::publish(this, reminders_, value, &CalendarManager::remindersChanged);
}

std::vector<std::shared_ptr<Reminder>> CalendarManager::takeIncompleteReminders()
{
    if (openOfLastRead_) {
        std::vector<std::shared_ptr<Reminder>> open = std::move(*openOfLastRead_);
        openOfLastRead_.reset();
        return open;
    }
    std::vector<std::shared_ptr<Reminder>> open;
    for (const Reminder& reminder : reminders_) {
        if (!reminder.isCompleted)
            open.push_back(std::make_shared<Reminder>(reminder));
    }
    return open;
}

void CalendarManager::setUserLists(const std::vector<StoreCalendar>& value)
{
    platform::publish(this, userLists_, value, &CalendarManager::userListsChanged);
}

void CalendarManager::setSmartCounts(const std::map<QString, int>& value)
{
    platform::publish(this, smartCounts_, value, &CalendarManager::smartCountsChanged);
}

void CalendarManager::setJustCompletedToday(const std::set<CompletionStamp>& value)
{
    platform::publish(this, justCompletedToday_, value, &CalendarManager::justCompletedTodayChanged);
}

std::vector<Reminder> CalendarManager::incompleteReminders() const
{
    std::vector<Reminder> open;
    std::copy_if(reminders_.begin(), reminders_.end(), std::back_inserter(open), [](const Reminder& r) { return !r.isCompleted; });
    return open;
}

std::vector<Reminder> CalendarManager::completedReminders() const
{
    std::vector<Reminder> done;
    std::copy_if(reminders_.begin(), reminders_.end(), std::back_inserter(done), [](const Reminder& r) { return r.isCompleted; });
    return done;
}

const Reminder* CalendarManager::reminder(const QString& calendarItemIdentifier) const
{
    const auto found = std::find_if(reminders_.begin(), reminders_.end(),
                                    [&](const Reminder& r) { return r.calendarItemIdentifier == calendarItemIdentifier; });
    return found == reminders_.end() ? nullptr : &*found;
}

QTimeZone CalendarManager::readZone() const
{
    return environment_.calendar().timeZone();
}

void CalendarManager::fetchReminders(std::function<void()> done)
{
    if (!isRemindersAuthorized_) {
        if (done)
            done();
        return;
    }
    if (done)
        reminderFetchWaiters_.push_back(std::move(done));
    const quint64 generation = ++reminderFetchGeneration_;
    const platform::Calendar calendar = environment_.calendar();
    const QTimeZone zone = calendar.timeZone();
    auto read = std::make_shared<ReminderRead>();
    std::shared_ptr<StoreFileReader> reader = reader_;

    reads_->run(
        [reader, read, zone] {
            read->all = reader->reminders(ReminderPredicate::remindersInCalendars(), zone);
            read->lists = reader->calendars(EntityType::reminder, zone);
            if (read->all)
                mergeReminderRead(*read);
        },
        this,
        [this, generation, read] {
            // A newer read is under way: it publishes, and answers this call's waiters too.
            if (generation != reminderFetchGeneration_)
                return;
            std::vector<std::function<void()>> waiters;
            waiters.swap(reminderFetchWaiters_);
            if (!read->all) {
                remindersLogger().error("fetchReminders: the reminder lists in the calendar folder could not be read; "
                                        "keeping the previous read");
            } else if (isRemindersAuthorized_) {
                if (!removedDuringReads_.empty())
                    dropRemovedReminders(*read, removedDuringReads_, generation);
                openOfLastRead_.reset();
                if (reminders_ != read->merged) {
                    reminders_ = std::move(read->merged);
                    openOfLastRead_ = std::move(read->open);
                    Q_EMIT remindersChanged();
                } else {
                    openOfLastRead_ = std::move(read->open);
                }
                setUserLists(byTitle(std::move(read->lists)));
                refreshSmartCounts();
            }
            tellRefusedItemFiles();
            for (auto& waiter : waiters)
                waiter();
        });
}

void CalendarManager::tellRefusedItemFiles()
{
    std::vector<platform::RefusedItemFile> refused = store_.takeRefusedItemFiles();
    if (refused.empty())
        return;
    refusedItemFiles_.insert(refusedItemFiles_.end(), refused.begin(), refused.end());
    Q_EMIT itemFilesRefused(refused);
}

void CalendarManager::refreshUserLists()
{
    if (!isRemindersAuthorized_)
        return;
    setUserLists(byTitle(store_.calendars(EntityType::reminder)));
}

void CalendarManager::refreshSmartCounts()
{
    const platform::Calendar calendar = environment_.calendar();
    const Date today = calendar.startOfDay(clock_.now());
    const Date tomorrow = calendar.addingDays(1, today);
    int dueToday = 0;
    int scheduled = 0;
    int all = 0;
    int flagged = 0;
    for (const Reminder& reminder : reminders_) {
        if (reminder.isCompleted)
            continue;
        ++all;
        if (reminder.priority > 0)
            ++flagged;
        if (!reminder.dueDateComponents)
            continue;
        ++scheduled;
        const std::optional<Date> due = reminder.dueDateComponents->date(calendar.timeZone());
        if (due && *due >= today && *due < tomorrow)
            ++dueToday;
    }
    setSmartCounts({{QStringLiteral("Today"), dueToday}, {QStringLiteral("Scheduled"), scheduled},
                    {QStringLiteral("All"), all}, {QStringLiteral("Flagged"), flagged}});
}

void CalendarManager::recordJustCompleted(const QString& reminderID, Date completedAt)
{
    const Date day = environment_.calendar().startOfDay(completedAt);
    std::set<CompletionStamp> kept;
    for (const CompletionStamp& stamp : justCompletedToday_) {
        if (stamp.completedDay >= day)
            kept.insert(stamp);
    }
    kept.insert(CompletionStamp{reminderID, day});
    setJustCompletedToday(kept);
    saveJustCompleted();
}

void CalendarManager::saveJustCompleted()
{
    QJsonArray stamps;
    try {
        for (const CompletionStamp& stamp : justCompletedToday_) {
            platform::json::ObjectWriter writer;
            writer.set(QStringLiteral("reminderID"), stamp.reminderID);
            writer.set(QStringLiteral("completedDay"), stamp.completedDay);
            stamps.push_back(writer.object());
        }
    } catch (const platform::json::EncodingError&) {
        return;  // a stamp that cannot be written leaves the stored set as it was
    }
    defaults_.setData(QString::fromLatin1(kJustCompletedRemindersKey), QJsonDocument(stamps).toJson(QJsonDocument::Compact));
}

std::set<CalendarManager::CompletionStamp> CalendarManager::loadJustCompleted() const
{
    const std::optional<QByteArray> data = defaults_.data(QString::fromLatin1(kJustCompletedRemindersKey));
    if (!data)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isArray())
        return {};
    std::set<CompletionStamp> stamps;
    try {
        const QJsonArray array = document.array();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const auto reader = platform::json::ObjectReader::of(array.at(i), QStringLiteral("[%1]").arg(i));
            stamps.insert(CompletionStamp{reader.decodeString(QStringLiteral("reminderID")),
                                          reader.decodeDate(QStringLiteral("completedDay"))});
        }
    } catch (const platform::json::DecodingError&) {
        return {};
    }
    return stamps;
}

}  // namespace mirn
