/*
 * Turns a forecast's shortfalls into changes to the letterbox. The planning function narrows the
 * shortfalls to distant ones, orders them, and scans the existing letters once for the keys and
 * lines already there. From these it writes at most one letter, then passes the old deadline keys
 * on to be sorted into kept and stale. Nothing is stored between calls: the existing letters are
 * the only memory of earlier runs.
 */
#include "scheduling/DeadlineShortfallLetters.h"

#include "scheduling/OverflowNoRoom.h"
#include "scheduling/OverflowPhrases.h"

#include <QUuid>
#include <algorithm>

namespace mirn {

namespace {

constexpr int kShortfallLetterHorizonDays = 35;
constexpr int kShortfallLetterTitleLimit = 64;
constexpr const char* kNoRoomKeyPrefix = "no-room:";

}  // namespace

QStringList ShortfallLetters::staleShortfallKeys(const QStringList& candidates, const std::set<QString>& keeping,
                                                 const std::optional<std::set<QString>>& considered,
                                                 const std::optional<std::set<QString>>& open)
{
    const QString prefix = QString::fromLatin1(kKeyPrefix);
    QStringList stale;
    for (const QString& key : candidates) {
        if (keeping.contains(key) || !key.startsWith(prefix))
            continue;
        const QString task = key.mid(prefix.size());
        // None and an empty set differ for `considered`: none makes every unkept key stale, an
        // empty set only those whose task has left `open`. With `considered` {b} and `open` {a,
        // b}, the key for a stays and the key for b goes.
        if ((open && !open->contains(task)) || !considered || considered->contains(task))
            stale.append(key);
    }
    std::sort(stale.begin(), stale.end());
    return stale;
}

ShortfallLetters::Plan ShortfallLetters::plan(const std::vector<AllocatorForecastShortfall>& shortfalls,
                                              const std::map<QString, QString>& titles, const std::vector<Letter>& existing,
                                              platform::Date now, const std::optional<std::set<QString>>& considered,
                                              const std::optional<std::set<QString>>& open, const platform::Calendar& calendar)
{
    Plan result;
    const platform::Date horizon = calendar.addingDays(kShortfallLetterHorizonDays, now);
    // Without a finite horizon no date can be judged, so nothing is added and no standing letter
    // is taken down.
    if (!horizon.isFinite())
        return result;

    std::vector<AllocatorForecastShortfall> candidates;
    for (const AllocatorForecastShortfall& shortfall : shortfalls) {
        // A shortfall nearer than the horizon drops out here, so its key is not kept below and its
        // letter goes stale once its task is considered.
        if (shortfall.date >= horizon)
            candidates.push_back(shortfall);
    }
    // Equal hours fall back to the ID, so the input order does not decide which is tried first: b
    // with 3 hours, c with 1 and a with 3 are tried as a, b, c.
    std::stable_sort(candidates.begin(), candidates.end(), [](const AllocatorForecastShortfall& a, const AllocatorForecastShortfall& b) {
        if (a.hours != b.hours)
            return a.hours > b.hours;
        return a.projectID < b.projectID;
    });

    const QString prefix = QString::fromLatin1(kKeyPrefix);
    const QString noRoomPrefix = QString::fromLatin1(kNoRoomKeyPrefix);
    QStringList deadlineKeys;
    std::set<QString> noRoomIDs;
    std::set<QString> standingLines;
    for (const Letter& letter : existing) {
        // Taken before the key check, so a letter with no producer key also blocks a repeat of its
        // line.
        standingLines.insert(letter.line);
        if (!letter.producerKey)
            continue;
        if (letter.producerKey->startsWith(prefix) && !deadlineKeys.contains(*letter.producerKey))
            deadlineKeys.append(*letter.producerKey);
        else if (letter.producerKey->startsWith(noRoomPrefix))
            noRoomIDs.insert(letter.producerKey->mid(noRoomPrefix.size()));
    }

    // Holds the keys of all candidates without a no-room letter, not just the one written below;
    // otherwise the standing letters of the others would be taken down as stale.
    std::set<QString> currentKeys;
    for (const AllocatorForecastShortfall& candidate : candidates) {
        if (!noRoomIDs.contains(candidate.projectID))
            currentKeys.insert(prefix + candidate.projectID);
    }

    for (const AllocatorForecastShortfall& candidate : candidates) {
        if (noRoomIDs.contains(candidate.projectID))
            continue;
        const auto title = titles.find(candidate.projectID);
        const QString name = title != titles.end() ? title->second : QStringLiteral("A project");
        const QString line = Letter::clippedTitle(name, kShortfallLetterTitleLimit) + QStringLiteral(" needs about ")
            + PlanOverflow::halfHourPhrase(candidate.hours * 3600.0) + QStringLiteral(" more than the plan has room for.");
        // Newness goes by the text, not the key: a changed title or hours phrase makes a new line
        // under the same key.
        if (standingLines.contains(line))
            continue;
        Letter letter;
        letter.id = QUuid::createUuid();
        letter.date = now;
        letter.line = line;
        letter.kind = LetterKind::lookahead;
        letter.producerKey = prefix + candidate.projectID;
        letter.isReadOnly = true;
        result.added.push_back(std::move(letter));
        break;
    }

    result.removedKeys = staleShortfallKeys(deadlineKeys, currentKeys, considered, open);
    return result;
}

}  // namespace mirn
