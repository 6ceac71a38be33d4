#pragma once

#include "model/ScheduledBlock.h"
#include "platform/Date.h"

#include <QString>
#include <QUuid>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

namespace platform {
class DefaultsStore;
}

// Runs of related work laid back to back: a sitting of one task (the anchor) and lighter short tasks
// riding along with it. Pure rules, no state.
struct RunComposer {
    struct Member {
        QString id;                         // the task identifier
        platform::TimeInterval duration = 0.0;
        double load = 0.0;

        bool operator==(const Member&) const = default;
    };

    RunComposer() = delete;

    // The blocks of `block`'s run that touch it in a chain (gaps of at most 1 s), in start order; empty
    // without a run id. `block` need not be in `blocks`.
    static std::vector<ScheduledBlockRef> run(const ScheduledBlockRef& block, const std::vector<ScheduledBlockRef>& blocks);
    // The anchor and the candidates, in order, that are no heavier than it and fit under the ceiling
    // max(anchor + 1800 s, 5400 s); empty unless the anchor fits one sitting and one candidate joins.
    static std::vector<Member> composeRun(const QString& anchorID, platform::TimeInterval duration, double load,
                                          const std::vector<Member>& candidates);
    // `composeRun` one candidate at a time, so that a caller can stop gathering candidates once no later
    // one can change the run.
    class RunBuilder {
    public:
        RunBuilder(const QString& anchorID, platform::TimeInterval duration, double load);
        // No later candidate can join: the anchor fits no sitting or the run reached its ceiling.
        bool full() const { return !valid_ || total_ >= ceiling_; }
        // The seconds still below the ceiling, which a candidate must fit; none once full.
        platform::TimeInterval room() const { return full() ? 0.0 : ceiling_ - total_; }
        void offer(const Member& candidate);
        // The run as `composeRun` gives it for the candidates offered.
        std::vector<Member> take();

    private:
        bool uses(const QString& id) const;
        void use(const QString& id);

        bool valid_ = false;
        double load_ = 0.0;
        double total_ = 0.0;
        double ceiling_ = 0.0;
        std::vector<Member> run_;
        // The ids of a long run; a short one is searched itself (most runs are one task and never
        // take another, and a set would cost an allocation for each).
        std::set<QString> used_;
    };
    // Exactly `count` runs (none for count <= 0) dealt from the members in order, each id used once.
    static std::vector<std::vector<Member>> composeRuns(const std::vector<Member>& members, int count, int maxMembers,
                                                        double maxSeconds);
    // The next member in order, none after the last.
    using MemberSource = std::function<std::optional<Member>()>;
    // The same runs, the members drawn from `next` only as far as the runs read them: runs that fill
    // early leave the rest of a long list undrawn.
    static std::vector<std::vector<Member>> composeRuns(const MemberSource& next, int count, int maxMembers, double maxSeconds);
    // A fresh run id for a sitting laid with members, of a task in several sittings or longer than
    // 5400 s; none when the compose-runs switch is off.
    static std::optional<QUuid> runIDForSitting(bool composeRunsEnabled, std::size_t memberCount,
                                                std::size_t sittingCount, platform::TimeInterval taskSeconds);
    // The stored "mirn.debug.composeRuns" when it is a Boolean, else on.
    static bool composeRunsSetting(const platform::DefaultsStore& defaults);
};

}  // namespace mirn
