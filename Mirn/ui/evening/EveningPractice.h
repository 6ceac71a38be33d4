#pragma once

#include <QString>

#include <set>
#include <vector>

namespace mirn {

// One of tomorrow's practice suggestions, in the order the cultivation pacer gives them.
struct EveningSuggestion {
    QString title;
    QString practiceID;
    int minutes = 0;
    double load = 0.0;
    bool operator==(const EveningSuggestion&) const = default;
};

// A practice offered for tomorrow evening; lists are keyed by `practiceID`.
struct EveningPractice {
    QString practiceID;
    QString title;
    int minutes = 0;
    double cognitiveLoad = 0.0;
    bool operator==(const EveningPractice&) const = default;

    // The first `limit` suggestions distinct by practice, in order; the first occurrence wins.
    static std::vector<EveningPractice> picks(const std::vector<EveningSuggestion>& suggestions, int limit);
    // The first list, then what only the second offers, each practice once and none of `excluding`.
    static std::vector<EveningPractice> pool(const std::vector<EveningPractice>& first, const std::vector<EveningPractice>& second,
                                             const std::set<QString>& excluding);
};

}  // namespace mirn
