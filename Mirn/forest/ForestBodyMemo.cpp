/*
 * Turns a list of practices into a spoken summary and a change signature, and keeps the last built
 * results so that repeated view updates can reuse them. The caller computes a key, usually from
 * the signature, and passes it with the data; a matching key returns the stored text or set
 * without looking at the data again. Anything that should refresh a result must therefore be
 * folded into its key. Vignette, map and fresh growth have separate slots that hold one result
 * apiece, so alternating between two keys in one slot rebuilds it on each change.
 */
#include "forest/ForestBodyMemo.h"

#include "forest/ForestMap.h"
#include "forest/ForestRenderer.h"
#include "model/PracticeDomain.h"

#include <QHash>
#include <QHashFunctions>
#include <algorithm>
#include <array>

namespace mirn {

namespace {

// Counts from 0 to 20 are spelled out and larger ones fall back to digits: 12 gives "Twelve", 21
// gives "21".
QString memoCountWord(std::size_t count) {
    static const std::array<const char*, 21> words = {"Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten",
                                                      "Eleven", "Twelve", "Thirteen", "Fourteen", "Fifteen", "Sixteen", "Seventeen",
                                                      "Eighteen", "Nineteen", "Twenty"};
    return count < words.size() ? QString::fromLatin1(words[count]) : QString::number(count);
}

QString memoCapitalised(const QString& name) {
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1);
}

}  // namespace

QString joinedWithAnd(const QStringList& items) {
    if (items.isEmpty())
        return {};
    if (items.size() == 1)
        return items.front();
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.back();
}

QString forestSummarySentence(const std::vector<Habit>& practices, const std::optional<QString>& worldName) {
    const QString world = worldName ? QStringLiteral(" The world is called %1.").arg(*worldName) : QString();
    if (practices.empty())
        return QStringLiteral("Blank paper, waiting for a first practice.") + world;
    QStringList parts;
    parts << memoCountWord(practices.size()) + (practices.size() == 1 ? QStringLiteral(" practice.") : QStringLiteral(" practices."));

    // The set removes repeats when practices share an area. The names are then collected by
    // walking the raw value table, so they come out in table order whatever the order of the
    // practices.
    std::set<PracticeDomain> domains;
    for (const Habit& h : practices) {
        domains.insert(h.primaryDomain);
        if (h.secondaryDomain)
            domains.insert(*h.secondaryDomain);
    }
    QStringList names;
    for (const auto& [domain, raw] : RawValues<PracticeDomain>::table)
        if (domains.contains(domain))
            names << displayName(domain).toLower();
    parts << QStringLiteral("Trails through ") + joinedWithAnd(names) + QStringLiteral(".");

    const Habit* newest = nullptr;
    platform::Date newestStart;
    for (const Habit& h : practices) {
        if (h.practiceLog.empty())
            continue;
        // The log is not assumed to be sorted, so the latest start is searched for across it.
        platform::Date latest = h.practiceLog.front().startedAt;
        for (const HabitSession& s : h.practiceLog)
            latest = std::max(latest, s.startedAt);
        // When two practices share the latest start, the greater name wins, so "Walk" beats "Read"
        // whichever comes first in the list.
        if (!newest || newestStart < latest || (latest == newestStart && newest->name < h.name)) {
            newest = &h;
            newestStart = latest;
        }
    }
    if (newest)
        parts << QStringLiteral("The newest growth is on ") + memoCapitalised(newest->name) + QStringLiteral(".");
    return parts.join(QLatin1Char(' ')) + world;
}

std::size_t forestHabitsSignature(const std::vector<Habit>& practices, std::size_t woodNameCount) {
    return forestHabitsSignature(practices, {}, woodNameCount);
}

std::size_t forestHabitsSignature(const std::vector<Habit>& active, const std::vector<Habit>& archived, std::size_t woodNameCount) {
    // Each step folds the next value into the running hash, seeded by the process's hash seed.
    auto combine = [](std::size_t seed, const auto& value) { return qHashMulti(seed, value); };
    std::size_t h = QHashSeed::globalSeed();
    h = combine(h, active.size() + archived.size());
    for (const std::vector<Habit>* list : {&active, &archived})
        for (const Habit& p : *list) {
            h = combine(h, p.id);
            h = combine(h, p.practiceLog.size());
            h = combine(h, static_cast<unsigned char>(p.isArchived ? 1 : 0));
            h = combine(h, toRaw(p.primaryDomain));
            if (p.secondaryDomain) {
                // The 1 or 0 marks whether a secondary area follows, which keeps a missing one
                // distinct from a present one.
                h = combine(h, 1u);
                h = combine(h, toRaw(*p.secondaryDomain));
            } else {
                h = combine(h, 0u);
            }
        }
    return combine(h, woodNameCount);
}

QString ForestBodyMemo::vignetteSummary(const std::vector<Habit>& practices, std::size_t key) {
    // An empty optional equals no key, so the first call builds the text even for key 0.
    if (vignetteSummaryKey == key)
        return vignetteSummaryText;
    vignetteSummaryText = forestSummarySentence(practices, std::nullopt) + QStringLiteral(" Opens the full forest map.");
    vignetteSummaryKey = key;
    return vignetteSummaryText;
}

QString ForestBodyMemo::mapSummary(const std::vector<Habit>& practices, const QString& worldName, std::size_t key) {
    if (summaryKey == key)
        return summary;
    summary = forestSummarySentence(practices, worldName);
    summaryKey = key;
    return summary;
}

// The returned reference points at the member set, whose contents are replaced by a later call
// with another signature or day. A changed map under the same signature and day still yields the
// stored keys.
const std::set<std::uint64_t>& ForestBodyMemo::fresh(const ForestMap& map, std::size_t signature, const QDate& today) {
    const std::pair<std::size_t, QDate> key{signature, today};
    if (freshKey != key) {
        freshKeys = ForestRenderer::sessionKeys(map, today);
        freshKey = key;
    }
    return freshKeys;
}

}  // namespace mirn
