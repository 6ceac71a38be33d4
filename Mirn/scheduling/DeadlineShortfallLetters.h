#pragma once

#include "model/Letter.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "scheduling/HorizonAllocator.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

namespace ShortfallLetters {

// What one planning run changes in the letterbox: at most one new letter, and the keys to take down
// (sorted).
struct Plan {
    std::vector<Letter> added;
    QStringList removedKeys;

    bool operator==(const Plan&) const = default;
};

// The candidate keys (in text order, repeats kept) that are deadline-shortfall keys not kept, whose
// task is no longer open (when `open` is given), or was considered (every task when `considered` is
// none). An open task that was not considered keeps its letter.
QStringList staleShortfallKeys(const QStringList& candidates, const std::set<QString>& keeping,
                               const std::optional<std::set<QString>>& considered,
                               const std::optional<std::set<QString>>& open);

// The next deadline-shortfall letter of the forecast (the largest shortfall dated 35 days or more
// ahead whose line is new and whose task has no no-room letter), and the letters to take down.
Plan plan(const std::vector<AllocatorForecastShortfall>& shortfalls, const std::map<QString, QString>& titles,
          const std::vector<Letter>& existing, platform::Date now, const std::optional<std::set<QString>>& considered,
          const std::optional<std::set<QString>>& open, const platform::Calendar& calendar);

}  // namespace ShortfallLetters

}  // namespace mirn
