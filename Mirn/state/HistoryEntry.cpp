/*
 * Converts history entries to and from their stored JSON in a way that keeps one bad value from
 * costing the whole list. Saving goes through `encodeHistory`, which filters and cleans a copy of
 * each entry before `toJson` sees it. Loading goes through `decodeHistory`, which needs one array
 * as a whole but then catches errors separately for each element. The member names in `toJson` and
 * `fromJson` have to match exactly, because an optional member stored under another name would
 * simply read as absent.
 */
#include "state/HistoryEntry.h"

#include "platform/Json.h"
#include "platform/Logger.h"
#include "state/FiniteOptionals.h"

#include <QJsonArray>
#include <cmath>

namespace mirn {

namespace json = platform::json;
using platform::Date;

namespace {

const platform::Logger& historyEntryLog()
{
    static const platform::Logger logger(QStringLiteral("Tasks"));
    return logger;
}

}  // namespace

// Each optional number and date of the entry has to be listed here. `toJson` throws on a
// non-finite number and `encodeHistory` does not catch it, so a new optional field left off this
// list could make the saving of the whole history fail. The required `date` cannot be cleared this
// way and is tested by `encodeHistory` instead.
QStringList HistoryEntry::dropNonFiniteOptionals()
{
    QStringList dropped;
    dropIfNotFinite(cognitiveLoad, "cognitiveLoad", dropped);
    dropIfNotFinite(durationSeconds, "durationSeconds", dropped);
    dropIfNotFinite(dueDate, "dueDate", dropped);
    dropIfNotFinite(pinnedDay, "pinnedDay", dropped);
    dropIfNotFinite(lockedStartTime, "lockedStartTime", dropped);
    dropIfNotFinite(lockedDay, "lockedDay", dropped);
    dropIfNotFinite(urgencyScore, "urgencyScore", dropped);
    dropIfNotFinite(stakesLevel, "stakesLevel", dropped);
    dropIfNotFinite(pressureScore, "pressureScore", dropped);
    dropIfNotFinite(lockedDuration, "lockedDuration", dropped);
    return dropped;
}

// Required members and the four plain flags are always written, while an absent optional leaves no
// member behind. A non-finite number must have been removed before this call.
QJsonObject HistoryEntry::toJson() const
{
    json::ObjectWriter w;
    w.set(QStringLiteral("id"), id);
    w.set(QStringLiteral("title"), title);
    w.set(QStringLiteral("date"), date);
    w.setIfPresent(QStringLiteral("taskID"), taskID);
    w.set(QStringLiteral("isMustDo"), isMustDo);
    w.setIfPresent(QStringLiteral("cognitiveLoad"), cognitiveLoad);
    w.setIfPresent(QStringLiteral("listId"), listId);
    w.setIfPresent(QStringLiteral("taskCategoryRaw"), taskCategoryRaw);
    w.setIfPresent(QStringLiteral("durationSeconds"), durationSeconds);
    w.setIfPresent(QStringLiteral("dueDate"), dueDate);
    w.set(QStringLiteral("durationUserSet"), durationUserSet);
    w.setIfPresent(QStringLiteral("durationSourceRaw"), durationSourceRaw);
    w.set(QStringLiteral("cognitiveLoadUserSet"), cognitiveLoadUserSet);
    w.setIfPresent(QStringLiteral("notes"), notes);
    w.setIfPresent(QStringLiteral("intention"), intention);
    w.setIfPresent(QStringLiteral("deletedFromCalendarIdentifier"), deletedFromCalendarIdentifier);
    w.set(QStringLiteral("hadAlarm"), hadAlarm);
    w.setIfPresent(QStringLiteral("pinnedDay"), pinnedDay);
    w.setIfPresent(QStringLiteral("lockedStartTime"), lockedStartTime);
    w.setIfPresent(QStringLiteral("lockedDay"), lockedDay);
    // Unlike the four plain flags this one has three states, so false is written and only an
    // absent value is left out.
    w.setIfPresent(QStringLiteral("noveltyFlag"), noveltyFlag);
    w.setIfPresent(QStringLiteral("urgencyScore"), urgencyScore);
    w.setIfPresent(QStringLiteral("stakesLevel"), stakesLevel);
    w.setIfPresent(QStringLiteral("pressureScore"), pressureScore);
    w.setIfPresent(QStringLiteral("timeSemanticUserRaw"), timeSemanticUserRaw);
    w.setIfPresent(QStringLiteral("lockedDuration"), lockedDuration);
    return w.object();
}

// `codingPath` places the entry within the list for error texts, for example "[3]" for the fourth
// element. The first member that fails to decode ends the whole entry by exception, so no
// half-read entry is returned.
HistoryEntry HistoryEntry::fromJson(const QJsonValue& value, const QString& codingPath)
{
    const json::ObjectReader r = json::ObjectReader::of(value, codingPath);
    HistoryEntry entry;
    // Without a stored identifier the entry keeps the random one from its member initializer, so
    // decoding the same text twice gives two different identifiers.
    if (auto id = r.decodeUuidIfPresent(QStringLiteral("id")))
        entry.id = *id;
    entry.title = r.decodeString(QStringLiteral("title"));
    entry.date = r.decodeDate(QStringLiteral("date"));
    entry.taskID = r.decodeStringIfPresent(QStringLiteral("taskID"));
    // An absent flag reads as false, so an entry stored without it still loads.
    entry.isMustDo = r.decodeBoolIfPresent(QStringLiteral("isMustDo")).value_or(false);
    entry.cognitiveLoad = r.decodeDoubleIfPresent(QStringLiteral("cognitiveLoad"));
    entry.listId = r.decodeStringIfPresent(QStringLiteral("listId"));
    entry.taskCategoryRaw = r.decodeStringIfPresent(QStringLiteral("taskCategoryRaw"));
    entry.durationSeconds = r.decodeDoubleIfPresent(QStringLiteral("durationSeconds"));
    entry.dueDate = r.decodeDateIfPresent(QStringLiteral("dueDate"));
    entry.durationUserSet = r.decodeBoolIfPresent(QStringLiteral("durationUserSet")).value_or(false);
    entry.durationSourceRaw = r.decodeStringIfPresent(QStringLiteral("durationSourceRaw"));
    entry.cognitiveLoadUserSet = r.decodeBoolIfPresent(QStringLiteral("cognitiveLoadUserSet")).value_or(false);
    entry.notes = r.decodeStringIfPresent(QStringLiteral("notes"));
    entry.intention = r.decodeStringIfPresent(QStringLiteral("intention"));
    entry.deletedFromCalendarIdentifier = r.decodeStringIfPresent(QStringLiteral("deletedFromCalendarIdentifier"));
    entry.hadAlarm = r.decodeBoolIfPresent(QStringLiteral("hadAlarm")).value_or(false);
    entry.pinnedDay = r.decodeDateIfPresent(QStringLiteral("pinnedDay"));
    entry.lockedStartTime = r.decodeDateIfPresent(QStringLiteral("lockedStartTime"));
    entry.lockedDay = r.decodeDateIfPresent(QStringLiteral("lockedDay"));
    // No default here: absent stays distinct from false, matching how `toJson` writes it.
    entry.noveltyFlag = r.decodeBoolIfPresent(QStringLiteral("noveltyFlag"));
    entry.urgencyScore = r.decodeDoubleIfPresent(QStringLiteral("urgencyScore"));
    entry.stakesLevel = r.decodeDoubleIfPresent(QStringLiteral("stakesLevel"));
    entry.pressureScore = r.decodeDoubleIfPresent(QStringLiteral("pressureScore"));
    entry.timeSemanticUserRaw = r.decodeStringIfPresent(QStringLiteral("timeSemanticUserRaw"));
    entry.lockedDuration = r.decodeDoubleIfPresent(QStringLiteral("lockedDuration"));
    return entry;
}

QByteArray encodeHistory(const std::vector<HistoryEntry>& entries)
{
    QJsonArray array;
    // Taken by value on purpose, since the cleaning below changes the entry and the caller's list
    // must stay as it is.
    for (HistoryEntry entry : entries) {
        const QString id = json::uuidText(entry.id);
        // The date is required on loading, so an entry stored without a usable one would be
        // skipped then anyway. Only this entry is left out; the rest are still saved.
        if (!std::isfinite(entry.date.timeIntervalSinceReferenceDate())) {
            historyEntryLog().error("history-save: left out an entry with a non-finite date id=%{public}s", id);
            continue;
        }
        // Has to run before `toJson`. An entry with an infinite `urgencyScore`, say, is still
        // stored, just without that member.
        if (const QStringList dropped = entry.dropNonFiniteOptionals(); !dropped.isEmpty())
            historyEntryLog().error("history-save: dropped non-finite %{public}s id=%{public}s", dropped.join(QLatin1Char(',')), id);
        array.append(entry.toJson());
    }
    return json::serialize(array);
}

std::optional<std::vector<HistoryEntry>> decodeHistory(const QByteArray& data)
{
    QJsonArray array;
    try {
        // Text that is valid JSON but not an array ends in the same handler as text that does not
        // parse. The caller gets no value then, which it can tell apart from the empty list that
        // "[]" gives.
        array = json::toArray(json::parse(data), {});
    } catch (const json::DecodingError& error) {
        historyEntryLog().error("history-load: stored list unreadable: %{public}s", error.description());
        return std::nullopt;
    }
    std::vector<HistoryEntry> entries;
    entries.reserve(static_cast<std::size_t>(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        // The handler sits inside the loop so that a failure costs one element. If the second of
        // three entries is bad, the result holds two and the log names index 1, the position in
        // the stored array rather than in the result.
        try {
            entries.push_back(HistoryEntry::fromJson(array.at(i), QStringLiteral("[%1]").arg(i)));
        } catch (const json::DecodingError& error) {
            historyEntryLog().error("history-load: skipped entry index=%{public}ld: %{public}s", static_cast<qint64>(i), error.description());
        }
    }
    return entries;
}

}  // namespace mirn
