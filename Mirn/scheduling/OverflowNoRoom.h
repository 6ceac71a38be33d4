#pragma once

#include "model/Letter.h"
#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

// A task whose work found no room in the planned days, or lands after its due time: the source of
// the read-only "no-room:" letters.
struct NoRoomFact {
    QString taskID;
    QString title;
    double seconds = 0.0;
    bool promisesANextDay = false;
    double pastDueSeconds = 0.0;

    bool operator==(const NoRoomFact&) const = default;

    static constexpr double kThresholdSeconds = 300.0;
    static constexpr int kTitleLength = 64;
    static constexpr const char* kKeyPrefix = "no-room:";

    struct LetterChanges {
        std::vector<Letter> added;
        QStringList takeDownKeys;  // sorted
        bool operator==(const LetterChanges&) const = default;
    };

    // The letters to add and the "no-room:" keys to take down for these facts. `quiet` writes and
    // takes down nothing; `onlyTasks` limits the facts (and frees stale keys outside it);
    // `takeDownOnly` limits which stale keys of the limited tasks go.
    static LetterChanges letters(const std::vector<NoRoomFact>& facts, const std::vector<Letter>& existing, bool quiet,
                                 platform::Date date, const std::optional<std::set<QString>>& takeDownOnly,
                                 const std::optional<std::set<QString>>& onlyTasks, const platform::Calendar& calendar);
    // The plan of the no-room reconcile: past the edge nothing; facts of open tasks (all when
    // `openIDs` is none) get their line unless the same line was written today; stale keys go when
    // their task is not open or was considered.
    static LetterChanges letterPlan(const std::vector<NoRoomFact>& facts, const std::vector<Letter>& existing, bool pastEdge,
                                    platform::Date now, const std::set<QString>& consideredIDs,
                                    const std::optional<QSet<QString>>& openIDs, const platform::Calendar& calendar);

    // The line of one fact (title clipped to 64 characters).
    static QString line(const NoRoomFact& fact);
    static QString sentence(const QString& title, double seconds, bool keepsPlace);
    // Minutes below two hours unless a whole half hour ("45 minutes", "1 minute"), half hours otherwise.
    static QString durationPhrase(double seconds);
    // "no", "one" ... "ten", then digits.
    static QString numberWord(int value);
    static QString daysPhrase(const std::vector<QString>& dayNames);
    static QString landingPhrase(bool secondSittingToday, const std::vector<QString>& dayNames);
};

// The deadline-shortfall letters of tasks that are no longer open (every one when `openIDs` is
// empty), or of open tasks among the considered ones.
namespace ShortfallLetters {
constexpr const char* kKeyPrefix = "deadline-shortfall:";
QStringList takeDownAll(const std::vector<Letter>& existing, const std::set<QString>& consideredIDs,
                        const std::optional<std::set<QString>>& openIDs);
}  // namespace ShortfallLetters

}  // namespace mirn
