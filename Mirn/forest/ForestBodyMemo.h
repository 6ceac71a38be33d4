#pragma once

#include "model/Habit.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace mirn {

struct ForestMap;

// The spoken summary of a forest picture, for assistive technology.
QString forestSummarySentence(const std::vector<Habit>& practices, const std::optional<QString>& worldName);
// "a", "a and b", "a, b and c".
QString joinedWithAnd(const QStringList& items);
// Changes when practices come, go, reorder, archive, change areas or gain or lose sessions, or a wood
// is named; not with names or session times. Seeded per process: never stored.
std::size_t forestHabitsSignature(const std::vector<Habit>& practices, std::size_t woodNameCount);
// The same over the active practices followed by the archived ones, without joining them.
std::size_t forestHabitsSignature(const std::vector<Habit>& active, const std::vector<Habit>& archived, std::size_t woodNameCount);

// Per-view cache of the forest's summaries and today's fresh growth keys, so that the many view
// updates of a moving map rebuild them only when their inputs change. Main thread.
//
// A view keeps one for its lifetime and keys it with `forestHabitsSignature` (folding in the names
// the sentence speaks): `vignetteSummary(practices, key)` for the vignette's accessible label,
// `mapSummary(practices, worldName, key)` for the map's, and `fresh(map, signature, today)` for the
// keys the painter draws as today's growth.
class ForestBodyMemo {
public:
    QString vignetteSummary(const std::vector<Habit>& practices, std::size_t key);
    QString mapSummary(const std::vector<Habit>& practices, const QString& worldName, std::size_t key);
    const std::set<std::uint64_t>& fresh(const ForestMap& map, std::size_t signature, const QDate& today);

    std::optional<std::pair<std::size_t, QDate>> freshKey;
    std::set<std::uint64_t> freshKeys;
    std::optional<std::size_t> summaryKey;
    QString summary;
    std::optional<std::size_t> vignetteSummaryKey;
    QString vignetteSummaryText;
};

}  // namespace mirn
