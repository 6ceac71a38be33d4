/*
 * Reduces suggestions or practices to one entry per practiceID: a set records the IDs already
 * taken, while the result vector keeps the input order.
 */
#include "ui/evening/EveningPractice.h"

namespace mirn {

std::vector<EveningPractice> EveningPractice::picks(const std::vector<EveningSuggestion>& suggestions, int limit)
{
    std::vector<EveningPractice> result;
    if (limit <= 0)
        return result;
    std::set<QString> taken;
    for (const EveningSuggestion& suggestion : suggestions) {
        if (!taken.insert(suggestion.practiceID).second)
            continue;
        // The suggestion declares title before practiceID, the practice the reverse; both are
        // QString, so a swap here would still compile.
        result.push_back({suggestion.practiceID, suggestion.title, suggestion.minutes, suggestion.load});
        // Tested after the push, so without the early return a limit of 0 would still yield one
        // practice.
        if (static_cast<int>(result.size()) >= limit)
            break;
    }
    return result;
}

std::vector<EveningPractice> EveningPractice::pool(const std::vector<EveningPractice>& first,
                                                   const std::vector<EveningPractice>& second, const std::set<QString>& excluding)
{
    std::vector<EveningPractice> result;
    std::set<QString> taken;
    for (const std::vector<EveningPractice>* list : {&first, &second}) {
        for (const EveningPractice& practice : *list) {
            // An ID in both lists keeps the first list's title, minutes and load.
            if (excluding.contains(practice.practiceID) || !taken.insert(practice.practiceID).second)
                continue;
            result.push_back(practice);
        }
    }
    return result;
}

}  // namespace mirn
