#pragma once

#include "model/LearnedDurationModel.h"
#include "model/ScheduledBlock.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

// Accounts for every minute of work in a planned window: per task, the time it declares, the time the
// planner expects (declared corrected by the learned pace) and the time rendered as work blocks. A gap
// of more than a minute must be explained by work placed beyond the window or by a deferral reason;
// what is left is unaccounted. Pure functions, no state.
struct ConservationCheck {
    // A row's flag, kept as the facts it is worded from: a plan of ten thousand tasks flags most of
    // them as paced or carried, and their texts are read only for the few that are logged. Reads like
    // an optional text.
    class Flag {
    public:
        enum class Kind : std::uint8_t { none, carried, paced, waits, waitsPooled, shortBy, over };
        // Why a short row is short, any together.
        enum Reason : std::uint8_t {
            beyondWindow = 1, pacingNoDay = 2, noSlot = 4, capacity = 8, eveningEdge = 16, sessionCeiling = 32
        };

        Flag() = default;
        // `seconds`: the shortfall (carried, paced), what is not covered (short by) or the overrun (over).
        // `beyondSeconds` and `heldBack` word the beyond-window reason; `pooledDay` names the day of a pooled sitting.
        Flag(Kind kind, double seconds, std::uint8_t reasons = 0, double beyondSeconds = 0.0, bool heldBack = false,
             QString pooledDay = {});

        Kind kind() const { return kind_; }
        // What the flag is worded from: the shortfall, what is not covered or the overrun, by its kind.
        double seconds() const { return seconds_; }
        bool has_value() const { return kind_ != Kind::none; }
        explicit operator bool() const { return has_value(); }
        // The text; the empty text without a flag.
        QString value() const;
        QString operator*() const { return value(); }
        QString value_or(const QString& otherwise) const { return has_value() ? value() : otherwise; }
        struct Text {
            QString text;
            const QString* operator->() const { return &text; }
        };
        Text operator->() const { return {value()}; }
        bool operator==(const Flag& other) const { return value_or(QString()) == other.value_or(QString()) && has_value() == other.has_value(); }

    private:
        Kind kind_ = Kind::none;
        std::uint8_t reasons_ = 0;
        bool heldBack_ = false;
        double seconds_ = 0.0;
        double beyondSeconds_ = 0.0;
        QString pooledDay_;
    };
    // The note on a learned correction, worded from its basis and the row's declared and planned
    // seconds when read. Reads like an optional text.
    class Note {
    public:
        Note() = default;
        Note(DurationCorrectionSource basis, double declared, double planned)
            : basis_(std::move(basis)), declared_(declared), planned_(planned)
        {
        }

        bool has_value() const { return basis_.has_value(); }
        explicit operator bool() const { return has_value(); }
        QString value() const;
        QString operator*() const { return value(); }
        QString value_or(const QString& otherwise) const { return has_value() ? value() : otherwise; }
        Flag::Text operator->() const { return {value()}; }
        bool operator==(const Note& other) const { return value_or(QString()) == other.value_or(QString()) && has_value() == other.has_value(); }

    private:
        std::optional<DurationCorrectionSource> basis_;
        double declared_ = 0.0;
        double planned_ = 0.0;
    };
    struct Row {
        QString id;
        QString title;                    // the identifier when no title is given
        double declared = 0.0;            // seconds the task declares
        double planned = 0.0;             // seconds the planner expects
        double rendered = 0.0;            // seconds of its work blocks in the window
        Note correctionNote;
        Flag flag;
        double unaccountedSeconds = 0.0;
        double overrunSeconds = 0.0;      // rendered beyond what the work has

        bool operator==(const Row&) const = default;
    };
    struct Result {
        std::vector<Row> rows;
        double totalUnaccountedSeconds = 0.0;

        bool operator==(const Result&) const = default;
    };
    // The planner's expected seconds of a task and the basis of its learned correction.
    struct Planned {
        double seconds = 0.0;
        std::optional<DurationCorrectionSource> basis;
    };
    struct Input {
        std::set<QString> taskIDs;
        std::vector<ScheduledBlockRef> blocks;
        std::map<QString, QString> titles;
        std::map<QString, double> declaredSeconds;
        std::map<QString, Planned> plannedByTask;
        std::set<QString> noSlotIDs;
        std::set<QString> capacityDeferredIDs;
        std::set<QString> eveningEdgeDeferredIDs;
        std::map<QString, double> laterWeekSeconds;
        std::map<QString, double> heldBackSeconds;
        std::set<QString> pacingNoDayIDs;
        std::set<QString> sessionCeilingIDs;
        std::map<QString, QString> pooledSittingDays;  // day label of the sitting a share was pooled into
    };

    // One task's facts as the check reads them, for a caller that holds them by task already rather
    // than in tables keyed by id text. Amounts as given (the check keeps finite ones only).
    struct Subject {
        QString id;
        QString title;
        double declared = 0.0;
        double rendered = 0.0;            // the sum of its work blocks' finite durations
        double laterWeekSeconds = 0.0;
        double heldBackSeconds = 0.0;
        std::optional<Planned> planned;
        std::uint8_t lists = 0;           // the Flag::Reason bits of the sets it is in (not beyondWindow)
        const QString* pooledDay = nullptr;
    };

    // One row per identifier of `taskIDs`.
    static Result check(const Input& input);
    // One row per subject, in the subjects' order (as `check(Input)` gives them: by id, each id once).
    static Result check(std::vector<Subject>&& subjects);
    // A block the check counts as work: not a break, breathing room, calendar event or practice.
    static bool countsAsWork(const ScheduledBlock& block)
    {
        return !block.isBreak && !block.isBreathingRoom.value_or(false) && !block.isCalendarEvent && !block.isHabitBlock;
    }
    // The blocks' task identifiers and the four sets together.
    static std::set<QString> taskIDsToCheck(const std::vector<ScheduledBlockRef>& workBlocks, const std::set<QString>& a,
                                            const std::set<QString>& b, const std::set<QString>& c, const std::set<QString>& d);
    // Not breaks, breathing room, calendar events or practice blocks; in order.
    static std::vector<ScheduledBlockRef> workBlocks(const std::vector<ScheduledBlockRef>& blocks);
    // Rows with unaccounted seconds, largest first (ties keep their order).
    static std::vector<Row> flaggedRows(const std::vector<Row>& rows);
    // Tasks rendered more than 60 s beyond their declared time, largest overrun first.
    static std::vector<Row> overAllocationRows(const std::vector<ScheduledBlockRef>& blocks, const std::map<QString, double>& declared,
                                               const std::map<QString, QString>& titles);
    // Seconds ÷ 60 rounded half away from zero; 0 when not finite or out of range.
    static int roundedMinutes(double seconds);
    // 45m, 2h, 1h 30m.
    static QString durationText(double seconds);
    static QString correctionNote(const DurationCorrectionSource& basis, double declared, double planned);
};

}  // namespace mirn
