/*
 * Turns work that found no room, or that lands after its due time, into read-only letters, and
 * names the standing letters to take down. Both planning functions run one shared pass with their
 * own take-down rule: facts are filtered to one per task, standing letters are matched through the
 * task id at the end of their producer key, and the outcome is returned as changes for the caller
 * to apply. The wording is part of that logic, because a letter counts as already written only if
 * its line equals the text composed now. Rewording a phrase therefore makes the next pass write
 * the affected letters again.
 */
#include "scheduling/OverflowNoRoom.h"

#include "scheduling/OverflowPhrases.h"

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace mirn {

namespace {

// The facts worth a letter, the first of each task, sorted by task identifier. The stable sort keeps a
// task's facts in the order given, so the first of each run of one task is the first given.
template <typename IDs>
std::vector<NoRoomFact> noRoomWorthyFacts(const std::vector<NoRoomFact>& facts, const std::optional<IDs>& limitTo)
{
    // Filtering comes before the cut to one fact per task, so a small fact never hides a larger
    // one behind it: for a task with facts of 120 and then 900 seconds, the second is kept.
    std::vector<NoRoomFact> kept;
    for (const NoRoomFact& fact : facts) {
        // Either amount alone is enough, and exactly 300 seconds counts. An amount that is not a
        // number fails its comparison and so never qualifies a fact.
        if (!(fact.seconds >= NoRoomFact::kThresholdSeconds || fact.pastDueSeconds >= NoRoomFact::kThresholdSeconds))
            continue;
        // Without a limit every task passes; with an empty one none does.
        if (limitTo && !limitTo->contains(fact.taskID))
            continue;
        kept.push_back(fact);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const NoRoomFact& a, const NoRoomFact& b) { return a.taskID < b.taskID; });
    kept.erase(std::unique(kept.begin(), kept.end(), [](const NoRoomFact& a, const NoRoomFact& b) { return a.taskID == b.taskID; }),
               kept.end());
    return kept;
}

// The key is the only link from the letter back to its task, so it must be the prefix followed by
// the bare task id, the form the matching pass cuts apart again.
Letter noRoomLetter(const QString& key, const QString& line, platform::Date date)
{
    Letter letter;
    letter.id = QUuid::createUuid();
    letter.date = date;
    letter.line = line;
    letter.kind = LetterKind::lookahead;
    letter.producerKey = key;
    letter.isReadOnly = true;
    return letter;
}

// Letters for the worthy facts, skipping a line already written on the same day, and the keys of
// existing letters whose task has no fact now and that `takeDown` lets go, sorted. Tens of thousands of
// letters are walked once: only the facts' task ids are hashed, and a task is named by a view into its
// letter's key, never a copy.
template <typename IDs>
NoRoomFact::LetterChanges noRoomChanges(const std::vector<NoRoomFact>& facts, const std::vector<Letter>& existing,
                                        const std::optional<IDs>& limitTo, platform::Date date, const platform::Calendar& calendar,
                                        const std::function<bool(const QString& task)>& takeDown)
{
    const QString prefix = QString::fromLatin1(NoRoomFact::kKeyPrefix);
    const std::vector<NoRoomFact> worthy = noRoomWorthyFacts(facts, limitTo);
    // A fact's kept letter: the later date when a key is met twice (equal dates: the first met). A key is
    // made only for a letter written.
    std::vector<const Letter*> kept(worthy.size(), nullptr);
    // A pass after a capture flags a task or two: their ids are compared, not hashed for every letter.
    constexpr std::size_t kHashedKeys = 8;
    QHash<QString, std::size_t> factIndex;
    if (worthy.size() > kHashedKeys) {
        factIndex.reserve(static_cast<qsizetype>(worthy.size()));
        for (std::size_t i = 0; i < worthy.size(); ++i)
            factIndex.insert(worthy[i].taskID, i);
    }
    // Gives the position of the task's fact in `worthy`, or -1. Each task occurs there once, so
    // the hashed and the linear search agree.
    const auto factOf = [&](const QString& task) -> std::ptrdiff_t {
        if (worthy.size() > kHashedKeys) {
            const auto found = factIndex.constFind(task);
            return found == factIndex.cend() ? -1 : static_cast<std::ptrdiff_t>(*found);
        }
        const auto found = std::find_if(worthy.begin(), worthy.end(), [&](const NoRoomFact& fact) { return fact.taskID == task; });
        return found == worthy.end() ? -1 : found - worthy.begin();
    };
    NoRoomFact::LetterChanges changes;
    for (const Letter& letter : existing) {
        if (!letter.producerKey || !letter.producerKey->startsWith(prefix))
            continue;
        const QString& key = *letter.producerKey;
        // This view borrows the key's characters and is valid only while the letter stands
        // unchanged. A `takeDown` rule may compare it but must not keep it.
        const QString task = QString::fromRawData(key.constData() + prefix.size(), key.size() - prefix.size());
        // A task with a worthy fact never has its key taken down, even if its line is about to
        // change; the rule is asked only about tasks without one.
        if (const std::ptrdiff_t fact = factOf(task); fact >= 0) {
            const Letter*& slot = kept[static_cast<std::size_t>(fact)];
            if (!slot || letter.date > slot->date)
                slot = &letter;
            continue;
        }
        if (takeDown(task))
            changes.takeDownKeys.append(key);
    }
    // Several standing letters can carry the same key. Sorting puts the repeats side by side,
    // which the removal of duplicates relies on.
    changes.takeDownKeys.sort();
    changes.takeDownKeys.erase(std::unique(changes.takeDownKeys.begin(), changes.takeDownKeys.end()), changes.takeDownKeys.end());
    for (std::size_t i = 0; i < worthy.size(); ++i) {
        const QString line = NoRoomFact::line(worthy[i]);
        const Letter* const found = kept[i];
        // Both line and day must match for nothing to be written. The same line from yesterday is
        // written again today, and so is a line that went from 45 minutes to 1 hour since this
        // morning.
        if (found && found->line == line && calendar.isSameDay(found->date, date))
            continue;
        changes.added.push_back(noRoomLetter(prefix + worthy[i].taskID, line, date));
    }
    return changes;
}

}  // namespace

namespace {

// "<title>: <duration> found no room." and its promise, built in one buffer: thousands of these lines
// are worded on a pass only to be compared with the letters standing.
QString noRoomSentence(const QString& clippedTitle, double seconds, bool keepsPlace)
{
    static const QLatin1String separator(": ");
    static const QLatin1String noRoom(" found no room.");
    static const QLatin1String promise(" It keeps its place, and the next day with room takes it.");
    const QString duration = NoRoomFact::durationPhrase(seconds);
    QString text;
    // The sizes summed here mirror the pieces appended below; a piece added to one belongs in the
    // other too.
    text.reserve(clippedTitle.size() + separator.size() + duration.size() + noRoom.size() + (keepsPlace ? promise.size() : 0));
    text.append(clippedTitle).append(separator).append(duration).append(noRoom);
    if (keepsPlace)
        text.append(promise);
    return text;
}

}  // namespace

// Picks among three wordings by which amounts reach the threshold. With 2700 seconds unplaced and
// 600 past due, a task titled Essay reads "Essay: 45 minutes found no room, and 10 minutes lands
// after its due time."
QString NoRoomFact::line(const NoRoomFact& fact)
{
    const QString title = Letter::clippedTitle(fact.title, kTitleLength);
    if (fact.pastDueSeconds >= kThresholdSeconds) {
        const QString late = durationPhrase(fact.pastDueSeconds) + QStringLiteral(" lands after its due time.");
        if (fact.seconds >= kThresholdSeconds) {
            QString text = title + QStringLiteral(": ") + durationPhrase(fact.seconds) + QStringLiteral(" found no room, and ") + late;
            if (fact.promisesANextDay)
                text += QStringLiteral(" The rest keeps its place, and the next day with room takes it.");
            return text;
        }
        // Here only the lateness is worth telling, so the promise of a next day is left out even
        // if the fact carries one.
        return title + QStringLiteral(": ") + late;
    }
    return noRoomSentence(title, fact.seconds, fact.promisesANextDay);
}

// Shares the wording of `line` for callers without a fact. It applies no threshold, so small
// amounts are worded too.
QString NoRoomFact::sentence(const QString& title, double seconds, bool keepsPlace)
{
    return noRoomSentence(Letter::clippedTitle(title, kTitleLength), seconds, keepsPlace);
}

// Examples: 2700 seconds give "45 minutes", 5400 give "1 and a half hours", and 7500, which is 125
// minutes, give "2 hours". Negative and non-finite amounts end as "no time".
QString NoRoomFact::durationPhrase(double seconds)
{
    const double clamped = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    // The cap keeps the conversion to an integer within range for huge amounts.
    const long long minutes = static_cast<long long>(std::min(std::round(clamped / 60.0), 1e15));
    // Zero is a multiple of 30 as well, so anything under half a minute takes this branch and
    // never reads "0 minutes".
    if (minutes > 119 || minutes % 30 == 0)
        return PlanOverflow::halfHourPhrase(clamped);
    if (minutes == 1)
        return QStringLiteral("1 minute");
    return QString::number(minutes) + QStringLiteral(" minutes");
}

QString NoRoomFact::numberWord(int value)
{
    static const char* const words[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
    if (value >= 0 && value <= 10)
        return QString::fromLatin1(words[value]);
    return QString::number(value);
}

// Names one or two different days and otherwise counts them. Monday and Tuesday give "Monday and
// Tuesday", while Monday given twice gives "two days, starting Monday", since repeats are counted.
QString NoRoomFact::daysPhrase(const std::vector<QString>& dayNames)
{
    const std::set<QString> distinct(dayNames.begin(), dayNames.end());
    if (distinct.size() == dayNames.size() && dayNames.size() <= 2) {
        if (dayNames.empty())
            return QStringLiteral("another ") + QStringLiteral("day");
        if (dayNames.size() == 1)
            return dayNames.front();
        return dayNames[0] + QStringLiteral(" and ") + dayNames[1];
    }
    // The list cannot be empty here, because an empty one has already returned above, so taking
    // its front is valid.
    return numberWord(static_cast<int>(dayNames.size())) + QStringLiteral(" days, starting ") + dayNames.front();
}

QString NoRoomFact::landingPhrase(bool secondSittingToday, const std::vector<QString>& dayNames)
{
    if (!secondSittingToday)
        return daysPhrase(dayNames);
    // Must be checked before joining, since `daysPhrase` words an empty list as "another day" and
    // would promise a day that was not given.
    if (dayNames.empty())
        return QStringLiteral("a second sitting today");
    return QStringLiteral("a second sitting today and ") + daysPhrase(dayNames);
}

NoRoomFact::LetterChanges NoRoomFact::letters(const std::vector<NoRoomFact>& facts, const std::vector<Letter>& existing,
                                              bool quiet, platform::Date date,
                                              const std::optional<std::set<QString>>& takeDownOnly,
                                              const std::optional<std::set<QString>>& onlyTasks,
                                              const platform::Calendar& calendar)
{
    if (quiet)
        return {};
    return noRoomChanges(facts, existing, onlyTasks, date, calendar, [&](const QString& task) {
        // A task outside `onlyTasks` loses its letter whatever `takeDownOnly` says. With
        // `onlyTasks` holding A and `takeDownOnly` holding B, a letter of C goes, while one of A
        // without a fact stays.
        const bool outsideOnly = onlyTasks && !onlyTasks->contains(task);
        return outsideOnly || !takeDownOnly || takeDownOnly->contains(task);
    });
}

NoRoomFact::LetterChanges NoRoomFact::letterPlan(const std::vector<NoRoomFact>& facts, const std::vector<Letter>& existing,
                                                 bool pastEdge, platform::Date now, const std::set<QString>& consideredIDs,
                                                 const std::optional<QSet<QString>>& openIDs,
                                                 const platform::Calendar& calendar)
{
    if (pastEdge)
        return {};
    // An open task that was not considered keeps its letter even without a fact, because this pass
    // learned nothing about it. If `openIDs` is none, only considered tasks can lose theirs.
    return noRoomChanges(facts, existing, openIDs, now, calendar, [&](const QString& task) {
        return (openIDs && !openIDs->contains(task)) || consideredIDs.contains(task);
    });
}

// An empty `openIDs` set means no task is open, so every matching key goes; none at all leaves
// only the considered tasks. The keys keep the order of the letters and are not sorted.
QStringList ShortfallLetters::takeDownAll(const std::vector<Letter>& existing, const std::set<QString>& consideredIDs,
                                          const std::optional<std::set<QString>>& openIDs)
{
    const QString prefix = QString::fromLatin1(kKeyPrefix);
    QStringList keys;
    for (const Letter& letter : existing) {
        // The last test keeps a key that several letters share from being listed twice.
        if (!letter.producerKey || !letter.producerKey->startsWith(prefix) || keys.contains(*letter.producerKey))
            continue;
        const QString task = letter.producerKey->mid(prefix.size());
        if ((openIDs && !openIDs->contains(task)) || consideredIDs.contains(task))
            keys.append(*letter.producerKey);
    }
    return keys;
}

}  // namespace mirn
