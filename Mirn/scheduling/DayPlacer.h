#pragma once

// The working state of one day placement, shared by the files of its phases (SchedulingEngine+PlaceDay.cpp,
// +FixedTasks.cpp, +WorkOrder.cpp, +Admission.cpp, +Slots.cpp, +Runs.cpp, +Emergency.cpp, +Sittings.cpp,
// +DayClose.cpp). Not part of
// the engine's interface: callers go through SchedulingEngine::placeDay.

#include "platform/Logger.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/PlacementOrder.h"
#include "scheduling/SchedulingEngine.h"

#include <QSet>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace mirn {

// A map keyed by task id, indexed by the ids' numbers in a placement memo. The days of a composition
// hand on the same maps, so a day checks that a map is still the one indexed rather than read every key
// again: the same keys and the same entries, in map order. The copies of the keys kept here hold their
// texts alive, so a key with a text of its own at the same address is the same text. The entries are
// read where asked: a value changed in place is seen.
template <typename Value>
struct IDMapIndex {
    std::vector<QString> keys;
    std::vector<const Value*> entries;
    std::vector<const Value*> byNumber;  // null: no entry

    // Makes the index that of `map` under the ids `texts` numbers (by their numbers), each key's number
    // given by `numberOf` (null: none). A map checked to be the one indexed is not read again: only the
    // ids numbered since are looked up in it.
    template <typename NumberOf>
    const std::vector<const Value*>& of(const std::map<QString, Value>& map, const std::vector<const QString*>& texts,
                                        const NumberOf& numberOf)
    {
        const std::size_t numbered = texts.size();
        if (indexes(map, numbered)) {
            for (std::size_t number = byNumber.size(); number < numbered; ++number) {
                const auto entry = map.find(*texts[number]);
                byNumber.push_back(entry == map.end() ? nullptr : &entry->second);
            }
            return byNumber;
        }
        keys.clear();
        entries.clear();
        keys.reserve(map.size());
        entries.reserve(map.size());
        byNumber.assign(numbered, nullptr);
        for (const auto& [key, value] : map) {
            keys.push_back(key);
            entries.push_back(&value);
            if (const std::uint32_t* number = numberOf(key); number && *number < numbered)
                byNumber[*number] = &value;
        }
        return byNumber;
    }

private:
    bool indexes(const std::map<QString, Value>& map, std::size_t numbered) const
    {
        if (byNumber.size() > numbered || keys.size() != map.size())
            return false;
        std::size_t i = 0;
        for (const auto& [key, value] : map) {
            const QString& kept = keys[i];
            // A text without a buffer of its own (a literal, raw data) may stand where another text stood.
            const bool sameKey = key.data_ptr().isMutable() && kept.data_ptr().isMutable()
                ? kept.constData() == key.constData() && kept.size() == key.size()
                : kept == key;
            if (!sameKey || entries[i] != &value)
                return false;
            ++i;
        }
        return true;
    }
};

struct DayPlacementMemo {
    // What the fixed tasks and the work order (+FixedTasks.cpp, +WorkOrder.cpp) read of a task. Every task
    // of a composition holds one, so its figures are kept flat, their presence in bits.
    struct OrderFacts {
        // Whether it may be fixed at a time (a locked start, or done at its due time), once asked.
        std::optional<bool> mayBeFixed() const
        {
            return (bits & kFixedAsked) ? std::optional<bool>(bits & kMayBeFixed) : std::nullopt;
        }
        void setMayBeFixed(bool value) { bits = (bits & ~kMayBeFixed) | kFixedAsked | (value ? kMayBeFixed : 0); }

        // The work order's facts, filled once `ordered` is set.
        bool ordered() const { return bits & kOrdered; }
        std::optional<int> dueDay() const { return (bits & kHasDueDay) ? std::optional<int>(dueDayNumber) : std::nullopt; }
        std::optional<int> tierDueDay() const
        {
            return (bits & kHasTierDueDay) ? std::optional<int>(tierDueDayNumber) : std::nullopt;
        }
        placement::UrgencyFloor urgencyFloor() const
        {
            return {floorSittings, (bits & kHasFloorFrom) ? std::optional<platform::Date>(platform::Date(floorFrom))
                                                          : std::nullopt};
        }
        // The pacing tier follows from the raw due's day and project work alone: not pinned, locked, capped
        // or done at a time, and a raw due that has a day number or none at all.
        bool plainTier() const { return bits & kPlainTier; }
        bool projectWork() const { return bits & kProjectWork; }
        void setOrdered(const std::optional<int>& due, double pressureValue, const placement::UrgencyFloor& floor,
                        bool plain, const std::optional<int>& tierDue, bool project)
        {
            bits = (bits & (kFixedAsked | kMayBeFixed)) | kOrdered | (due ? kHasDueDay : 0) |
                   (floor.from ? kHasFloorFrom : 0) | (plain ? kPlainTier : 0) | (tierDue ? kHasTierDueDay : 0) |
                   (project ? kProjectWork : 0);
            dueDayNumber = due.value_or(0);
            pressure = pressureValue;
            floorSittings = floor.sittings;
            floorFrom = floor.from ? floor.from->timeIntervalSinceReferenceDate() : 0.0;
            tierDueDayNumber = tierDue.value_or(0);
        }

        double dueSeconds = 0.0;
        double pressure = 0.0;
        double floorFrom = 0.0;
        std::int64_t created = -1;  // below 0: not numbered yet
        // Its place in the last work order made plus one (0: none): where the next day's sort starts.
        std::uint32_t lastPlace = 0;
        int dueDayNumber = 0;
        int tierDueDayNumber = 0;
        int floorSittings = 0;
        std::uint8_t bits = 0;

    private:
        static constexpr std::uint8_t kFixedAsked = 1, kMayBeFixed = 2, kOrdered = 4, kHasDueDay = 8,
                                      kHasFloorFrom = 16, kPlainTier = 32, kHasTierDueDay = 64, kProjectWork = 128;
    };
    // A task's answers that hold on every day; the anchor on a day is kept for the latest day asked.
    struct Facts {
        std::optional<platform::Date> due;
        // Its reminder, kept for its creation order key, read again where two keys are compared.
        std::shared_ptr<const platform::Reminder> reminder;
        // What the request of the placement numbered `allotmentsIn` holds for it on its day: the entries
        // under its id and the day in the horizon portions and the reserved seconds (0: not asked).
        std::uint64_t allotmentsIn = 0;
        // Its id's number in `idNumbers`: namesakes share one.
        std::uint32_t idNumber = 0;
        std::uint16_t bits = 0;
        double horizonSeconds = 0.0;
        double reservedSeconds = 0.0;
        std::optional<double> horizonOnDay() const { return has(kHorizonOnDay, horizonSeconds); }
        std::optional<double> reservedOnDay() const { return has(kReservedOnDay, reservedSeconds); }
        void setAllotments(const std::optional<double>& horizon, const std::optional<double>& reserved)
        {
            set(kHorizonOnDay, horizonSeconds, horizon);
            set(kReservedOnDay, reservedSeconds, reserved);
        }
        // SchedulingEngine::estimatedSeconds and plannedDuration under the memo's learned durations.
        double estimateSeconds = 0.0;
        double plannedSeconds = 0.0;
        std::optional<double> estimate() const { return has(kEstimate, estimateSeconds); }
        std::optional<double> planned() const { return has(kPlanned, plannedSeconds); }
        void setEstimate(double seconds) { set(kEstimate, estimateSeconds, seconds); }
        void setPlanned(double seconds) { set(kPlanned, plannedSeconds, seconds); }
        // The anchor before its day is known, once asked; whether it holds on the day last asked, that day.
        std::optional<TaskAnchor> dayFreeAnchor;
        double anchorDay = std::numeric_limits<double>::quiet_NaN();
        bool dayFreeAnchorAsked() const { return bits & kDayFreeAnchor; }
        bool anchorAsked(platform::Date day) const
        {
            return (bits & kAnchorDay) && platform::Date(anchorDay) == day;
        }
        bool anchorHoldsOnDay() const { return bits & kAnchorHolds; }
        void setDayFreeAnchor(const std::optional<TaskAnchor>& anchor)
        {
            dayFreeAnchor = anchor;
            bits |= kDayFreeAnchor;
        }
        void setAnchorOnDay(platform::Date day, bool holds)
        {
            anchorDay = day.timeIntervalSinceReferenceDate();
            bits = std::uint16_t((bits & ~kAnchorHolds) | kAnchorDay | (holds ? kAnchorHolds : 0));
        }
        OrderFacts order;
        // Its creation order key, made when the work order first numbers it.
        placement::CreationKey creation;
        // The start of the day of `due`, once asked (DayPlacer::dueDayOf).
        std::optional<platform::Date> dueDayStart;
        // SchedulingEngine::dayFreePacing under the memo's learned durations; its learned ratio, where
        // there is one, is kept in the memo's `learnedPacing`.
        struct Pacing {
            double total = 0.0;
            double adjusted = 0.0;
            double load = 0.0;
            double completed = 0.0;
            qint64 sessionsDone = 0;
        };
        Pacing pacing;
        bool pacingAsked() const { return bits & kPacing; }
        bool pacingHasCapDay() const { return bits & kPacingCapDay; }
        bool pacingLearned() const { return bits & kPacingLearned; }
        void setPacing(const Pacing& figures, bool hasCapDay, bool learned)
        {
            pacing = figures;
            bits = std::uint16_t((bits & ~(kPacingCapDay | kPacingLearned)) | kPacing | (hasCapDay ? kPacingCapDay : 0) |
                                 (learned ? kPacingLearned : 0));
        }
        // What the record queues of it: its portion's total, else its estimate (the default without a
        // record), once asked.
        double queuedSeconds = 0.0;
        bool queuedAsked() const { return bits & kQueued; }
        void setQueued(double seconds)
        {
            queuedSeconds = seconds;
            bits = std::uint16_t(bits | kQueued);
        }
        // Forgets what the learned durations gave.
        void forgetDurations() { bits = std::uint16_t(bits & ~(kEstimate | kPlanned | kPacing | kPacingLearned)); }
        // Fields of its record, read once: the records stay as they are while the memo is in use.
        struct Record {
            double load = 0.5;           // SchedulingEngine::clampedLoad
            double completed = 0.0;      // the portion's completed seconds
            qint64 extraSessions = 0;    // the granted extra sessions not yet placed
            bool novel = false;
            bool pinnedTime = false;     // a pinned time
            bool fixedInTime = false;    // a pinned time or a locked start
            bool mayCap = false;         // an effort cap's day and seconds: capped on that day only
            bool read = false;
            std::optional<QString> category;
        };
        Record record;

    private:
        static constexpr std::uint16_t kHorizonOnDay = 1, kReservedOnDay = 2, kEstimate = 4, kPlanned = 8,
                                       kDayFreeAnchor = 16, kAnchorDay = 32, kAnchorHolds = 64, kPacing = 128,
                                       kPacingCapDay = 256, kPacingLearned = 512, kQueued = 1024;
        std::optional<double> has(std::uint16_t bit, double value) const
        {
            return (bits & bit) ? std::optional<double>(value) : std::nullopt;
        }
        void set(std::uint16_t bit, double& field, const std::optional<double>& value)
        {
            field = value.value_or(0.0);
            bits = std::uint16_t(value ? (bits | bit) : (bits & ~bit));
        }
    };
    using Key = std::pair<const platform::Reminder*, const TaskMeta*>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            return std::hash<const void*>()(key.first) ^ (std::hash<const void*>()(key.second) << 1);
        }
    };
    std::unordered_map<Key, Facts, KeyHash> facts;
    // The ids of the tasks asked about, numbered from 0 in the order first asked.
    std::unordered_map<QString, std::uint32_t> idNumbers;
    // The same ids by their numbers (the keys of `idNumbers`, which stay put).
    std::vector<const QString*> idTexts;
    // The same numbers by the address of the id's text, for texts the memo's copies own: a text at that
    // address, of that length, is that id (the copy keeps it alive and unchanged), found without reading it.
    struct NumberedText {
        std::uint32_t number = 0;
        qsizetype size = 0;
    };
    std::unordered_map<const QChar*, NumberedText> numberByText;
    // The number of `id`, when it has one.
    const std::uint32_t* numberOf(const QString& id) const
    {
        if (const auto found = numberByText.find(id.constData()); found != numberByText.end() && found->second.size == id.size())
            return &found->second.number;
        const auto found = idNumbers.find(id);
        return found == idNumbers.end() ? nullptr : &found->second;
    }
    // Placements that used the memo, each numbered from 1.
    std::uint64_t placements = 0;
    // The calendar the facts were worked out with: a placement with another one starts them over.
    std::optional<platform::Calendar> calendar;
    // The learned durations the facts' estimates were worked out with: another model starts them over.
    std::optional<std::optional<LearnedDurationModel>> durations;
    // The facts the work order has numbered, earliest created first (the map's elements stay put).
    std::vector<Facts*> byCreation;
    // The learned ratios of the pacing figures that have one, by the facts they belong to.
    std::unordered_map<const Facts*, std::pair<double, DurationCorrectionSource>> learnedPacing;
    // The request's maps by id number, as the last placement read them: the pacing runways, and each id's
    // horizon portions and reserved seconds.
    IDMapIndex<WeeklyPacingEngine::PacingRunway> runways;
    IDMapIndex<std::map<platform::Date, double>> horizonDays;
    IDMapIndex<std::map<platform::Date, double>> reservedDays;
};

class DayPlacer {
public:
    using Date = platform::Date;
    using TimeInterval = platform::TimeInterval;
    // A work list entry: a task of the request's list (or of the placer's own lists), read in place.
    // A day lists thousands, so none is copied.
    struct Flagged {
        const UnifiedTask& task;
        bool flag = false;
    };
    using RunEntry = SchedulingEngine::RunMemberPlacement;

    // The times each task keeps, by task id: no other task is given a slot over them.
    using KeptSpans = std::map<QString, std::vector<DateInterval>>;

    // With kept times, `riders` names the tasks that may ride in a run (those that rode in the day's
    // placement without them); none means any.
    DayPlacer(SchedulingEngine& engine, const std::vector<SchedulingEngine::DayEvent>& events,
              const DayPlacementRequest& request, const KeptSpans* kept = nullptr,
              const std::set<QString>* riders = nullptr);
    std::vector<ScheduledBlockRef> run();

    static const platform::Logger& log();
    // The minimum piece, the longest sitting and the break between sittings of a load.
    static TimeInterval minimumPiece(double load);
    static TimeInterval breakLength(double load);

private:
    // Everything the loop knows about the task it is placing.
    struct TaskPass {
        explicit TaskPass(const QString& taskID) : id(taskID) {}
        const Flagged* entry = nullptr;
        std::size_t position = 0;
        const UnifiedTask* task = nullptr;
        const platform::Reminder* reminder = nullptr;
        const TaskMeta* meta = nullptr;
        // The task's own id text, not a copy: the loop visits thousands of tasks a day and most are
        // turned away before the id is read.
        const QString& id;
        DayPlacementMemo::Facts* facts = nullptr;  // its facts in the memo
        std::uint32_t idNumber = 0;                 // its id's number in the memo
        bool mustDo = false;
        double load = 0.5;
        std::optional<TaskAnchor> anchor;
        std::optional<Date> due;
        std::optional<int> daysUntilDue;
        double deadlineUrgency = 0.0;

        // Amount for the day
        TimeInterval seconds = 0.0;
        std::optional<QString> label;
        bool damageControl = false;
        bool shareA = false;
        bool hasHorizonPortion = false;
        TimeInterval horizonPortion = 0.0;
        bool dueSoon = false;
        bool emergency = false;
        TimeInterval alreadyPlaced = 0.0;
        const SchedulingEngine::PinnedPortion* pinned = nullptr;

        // Admission marks
        bool urgent = false;
        bool overCap = false;
        bool countsAsWorkAhead = false;
        bool usesGrantedSession = false;
        bool novel = false;
        int extraSessionsLeft = 0;

        // Slot request values
        std::optional<QString> category;
        std::vector<double> sittings;
        TimeInterval breakSeconds = 240.0;
        TimeInterval sittingsSpan = 0.0;
        TimeInterval span = 0.0;
        bool projectSitting = false;
        TimeInterval queuedSeconds = 0.0;
        bool dueToday = false;
        bool overdue = false;
        std::vector<RunEntry> runList;
        std::vector<std::vector<RunEntry>> runPieces;
        std::optional<SchedulingEngine::ScoredSlot> slot;
        bool heldAtPin = false;  // a must-do task at its pinned time: no breakdown

        // Checks of the held slot
        double costCU = 0.0;
        double dayCostWithTask = 0.0;
        bool crossedEdge = false;
    };

    // Phases, in call order
    void openFrame();
    void placeFixedTasks();
    // The day's tasks with a fixed time it lays (into `fixed_`; the rest into `rest_`), and what
    // `placeFixedTasks` reads of that choice.
    struct FixedSelection {
        bool open = false;                          // the day has free time of its own
        std::map<QString, platform::Date> doneAtTimes;  // the typed times laid, by task
        std::vector<bool> fixedNumbers;             // by id number: the task is fixed (empty: none is)
    };
    FixedSelection selectFixedTasks();
    void selectHeldFixedTimes(const std::vector<UnifiedTask>& mayBeFixed, const QSet<QString>& heldIDs,
                              std::set<QString>& fixedIDs);
    void selectFoundFixedTimes(const std::vector<UnifiedTask>& mayBeFixed, FixedSelection& selection, std::set<QString>& fixedIDs);
    void layHeldFixedTimes(bool open);
    QString titleOfFixedTimeAt(platform::Date start, const std::map<QString, const UnifiedTask*>& fixedByID) const;
    void layFoundFixedTimes(const FixedSelection& selection);
    void holdLockRest(const UnifiedTask& task, double cutShort, const SchedulingEngine::PacedSeconds& portion, bool open);
    SchedulingEngine::PacedSeconds fixedPortion(const UnifiedTask& task, const SchedulingEngine::CapacityByDay* capacity);
    ScheduledBlockRef fixedBlock(const UnifiedTask& task, const DateInterval& span, bool atOwnTime, bool isLock,
                                 const std::optional<QString>& label, double score = 200.0);
    // The steps of `layFoundFixedTimes`. A round lays every found fixed task; `held` are the fixed times
    // still held, `leanedOn` those a lock's share was cut at, `kept` those laid at their own time.
    struct FoundFixedRound {
        std::vector<Date> held, leanedOn, kept;
    };
    void layFoundFixedTime(const UnifiedTask& task, const FixedSelection& selection, FoundFixedRound& round);
    double foundFixedSeconds(const UnifiedTask& task, bool isLock, const SchedulingEngine::PacedSeconds& portion, bool open);
    bool lockStandsAtItsTime(const QString& id, DateInterval& own, double& seconds, double load, FoundFixedRound& round);
    std::optional<Date> freeSlotForFixedTime(const UnifiedTask& task, double seconds, double load);
    void buildWorkOrder();
    void placeTask(std::size_t position);
    bool decideAmount(TaskPass& pass);
    bool admitByCaps(TaskPass& pass);
    bool admitByBudget(TaskPass& pass);
    void prepareRequest(TaskPass& pass, std::size_t position);
    void chooseSlot(TaskPass& pass);
    // Overdue work that found a slot behind an earlier gap holding a piece of it starts in that gap.
    void startOverdueWorkEarlier(TaskPass& pass);
    bool checkHeldSlot(TaskPass& pass);
    void layTask(TaskPass& pass);
    void restAfter(TaskPass& pass, Date endOfChain, double effectiveLoad);
    std::vector<ScheduledBlockRef> closeDay();

    // Runs of pieces behind the task's sittings (+Runs.cpp) and emergency fragments (+Emergency.cpp).
    void composeFirstRun(TaskPass& pass, std::size_t position);
    // The work list entries that pass the run checks which do not change during the day (not must-do,
    // not pinned or locked, no horizon portion or effort cap, allotted to the day, no anchor), in list
    // order, with their load; worked out once, when the first run is composed. Most of a large list
    // rides, so a rider is kept small: its id is read from its work list entry.
    struct RunRider {
        std::uint32_t position = 0;
        // Placed or handled: it rides in no later run of the day either.
        bool gone = false;
        // Whether working out its portion noted a session-ceiling deferral (noted again at each look, as
        // before).
        bool notesCeiling = false;
        // Found free of handled work and placed seconds at a look, and nothing of its id placed since.
        bool stillFree = false;
        // Whether its portion was worked out over a pacing runway.
        bool byRunway = false;
        bool hasPortion = false;
        bool damageControl = false;
        // Whether it is due by the end of the day, once asked.
        std::optional<bool> dueByDay;
        double load = 0.0;
        // Its pacing portion for the day, the same for every run that looks at it, once worked out: its
        // seconds, label and damage control.
        double portionSeconds = 0.0;
        // Its portion's seconds within its pinned portion.
        double seconds = 0.0;
        std::optional<QString> label;

        void setPortion(const SchedulingEngine::PacedSeconds& portion)
        {
            hasPortion = true;
            portionSeconds = portion.seconds;
            label = portion.label;
            damageControl = portion.isDamageControl;
        }
        SchedulingEngine::PacedSeconds portion() const
        {
            return {portionSeconds, label, damageControl};
        }
    };
    const QString& riderID(const RunRider& rider) const { return workList_[rider.position].task.id(); }
    std::vector<RunRider>& runRiders();
    // The rider of the task being placed when its portion is worked out and would come out the same at the
    // task's own turn: nothing of it placed in the window yet, and no namesake on the list whose portions
    // (each noting its own learned ratio under the id) could come in between. Null otherwise.
    const RunRider* pacedRider(const TaskPass& pass) const
    {
        if (!runRiders_ || pass.position >= riderAtPosition_.size() || riderAtPosition_[pass.position] == kNoRiderIndex)
            return nullptr;
        const RunRider& rider = (*runRiders_)[riderAtPosition_[pass.position]];
        // The rider's portion was asked with nothing placed: +0 exactly.
        if (!rider.hasPortion || !(pass.alreadyPlaced == 0.0) || std::signbit(pass.alreadyPlaced))
            return nullptr;
        if (pass.idNumber >= listedOnce_.size() || !listedOnce_[pass.idNumber])
            return nullptr;
        return &rider;
    }
    // The rider's portion, noting its session-ceiling deferral again as working it out would.
    SchedulingEngine::PacedSeconds riderPortion(const RunRider& rider);
    // Clears `stillFree` of the riders whose id the placement touched since the last look: the ids of
    // the blocks placed since and of the work list entries taken since.
    void touchRunRiders(std::size_t position);
    bool placeEmergencyFragments(TaskPass& pass);
    // Once the day's loop is done: work due by the end of the day (then work due tomorrow) that still owes
    // time takes the gaps left before its due, in pieces of at least a quarter hour.
    void placeDueWorkInShortGaps();
    // Set while that pass lays fragments: none after the due, none shorter than a quarter hour.
    bool shortGapPass_ = false;
    // The moment that pass lays no fragment after: the task's deadline.
    std::optional<Date> shortGapLimit_;
    // When dated work is due by: its due, or the end of its due day when the due has no time of day.
    Date deadlineOf(const UnifiedTask& task, Date due) const;
    // Work due by the end of the day that the gaps could not hold takes the room of blocks of work due two
    // days out or later (or undated) laid before its due, latest due first: their time is carried on as
    // any day's unused share is. Answers whether any room was freed.
    bool takeRoomFromLaterWork(const TaskPass& pass, Date deadline, TimeInterval need);
    std::optional<std::unordered_map<QString, std::size_t>> workPositionByID_;
    // Deals the pieces again when the laid sittings differ from the composed runs; the seconds they add.
    TimeInterval composeRunForSittings(TaskPass& pass, std::size_t sittingCount);
    void layRunPieces(TaskPass& pass, std::size_t sitting, Date& cursor, const std::optional<QUuid>& runID);
    void logRun(const TaskPass& pass) const;

    bool projectSittingFlag(const TaskPass& pass) const;
    std::optional<SchedulingEngine::ScoredSlot> requestSlot(const TaskPass& pass, TimeInterval seconds);
    // The time the previous plan gave the task a piece of exactly `seconds` on this day (for the whole pass,
    // also its first piece: the task alone ahead of its run, or its first sitting), when the request still
    // fits there and ends by the due.
    std::optional<Date> previousStart(const TaskPass& pass, TimeInterval seconds) const;
    // Whether the day's free time offers the piece a good start before `start`.
    bool earlierStartThan(SchedulingEngine::SlotRequest slot, Date start) const;
    // The day's free time less the times the previous plan gave its work, and the free time it was worked
    // out for.
    mutable std::vector<DateInterval> around_;
    mutable std::vector<DateInterval> aroundFor_;
    // The times the previous plan gave the task on the day (null: none). The day's previous slots are
    // few and asked after on every slot request: they are indexed by id number on the first ask.
    const std::vector<DateInterval>* previousSlotsOf(const TaskPass& pass) const;
    mutable std::optional<std::vector<const std::vector<DateInterval>*>> previousAt_;
    // The times other tasks keep are held out of the day's free time until their owner's turn, so that no
    // slot, sitting, break or fragment of another task is laid over them; a request that finds room only
    // there takes it, and the time goes back to the free time.
    const KeptSpans* kept_ = nullptr;
    const std::set<QString>* keptRiders_ = nullptr;
    std::map<QString, std::vector<DateInterval>> withheld_;
    void withholdKeptSpans();
    void withhold(const QString& owner, const std::vector<DateInterval>& spans);
    void giveBack(const std::vector<DateInterval>& spans);
    void giveBackKept(const QString& id);
    // Gives back every held time but those of work waiting for its last chance.
    void giveBackKeptNotWaiting();
    void giveLastChances();
    void takeOutOfCapDeferred(std::unordered_map<QString, qsizetype> takenOut);
    void giveBackAllKept();
    void recordUnplaced(const TaskPass& pass);
    void defer(QStringList& list, const char* format, const TaskPass& pass);
    QString titleOf(const platform::Reminder& reminder) const;
    // A task's due date and anchor on the day, worked out once per composition (once per placement
    // without a memo): the same reminder and record give the same answers every day.
    using TaskFacts = DayPlacementMemo::Facts;
    TaskFacts& factsOf(const UnifiedTask& task);
    // Starts the work list with the chosen (must-do) work, and with the work of `sequence` due at a time of
    // this day before every chosen task placed by load is due, taken out of `sequence`.
    void listChosenWork(std::vector<std::size_t>& sequence, const std::vector<const UnifiedTask*>& ordinary,
                        const std::vector<SchedulingEngine::DayShapeRank>& ranks, const std::vector<std::size_t>& lastOfID,
                        const std::vector<TaskFacts*>& facts);
    // The other steps of buildWorkOrder, in its order (SchedulingEngine+WorkOrder.cpp).
    struct WorkRanking;
    void splitOutChosenWork(std::vector<const UnifiedTask*>& ordinary, std::vector<TaskFacts*>& facts);
    void learnOrderFacts(const std::vector<const UnifiedTask*>& ordinary, const std::vector<TaskFacts*>& facts);
    void rankOrdinaryWork(const std::vector<const UnifiedTask*>& ordinary, const std::vector<TaskFacts*>& facts,
                          const std::vector<std::size_t>& lastOfID, WorkRanking& ranking);
    void rankDayShape(const UnifiedTask& task, TaskFacts& taskFacts, std::optional<int> daysUntilDue,
                      std::optional<int> dayOpen, std::size_t i, WorkRanking& ranking);
    void listOrdinaryWork(const std::vector<std::size_t>& sequence, const std::vector<const UnifiedTask*>& ordinary,
                          const WorkRanking& ranking, const std::vector<std::size_t>& lastOfID,
                          const std::vector<TaskFacts*>& facts);
    const std::optional<Date>& dueOf(const UnifiedTask& task) { return factsOf(task).due; }
    const std::optional<TaskAnchor>& anchorOf(const UnifiedTask& task) { return anchorOf(task, factsOf(task)); }
    // Asked of every task on every day: the answer kept for the day is read here, worked out elsewhere.
    const std::optional<TaskAnchor>& anchorOf(const UnifiedTask& task, TaskFacts& facts)
    {
        if (!facts.anchorAsked(day_))
            readAnchor(task, facts);
        return facts.anchorHoldsOnDay() ? facts.dayFreeAnchor : noAnchor();
    }
    void readAnchor(const UnifiedTask& task, TaskFacts& facts);
    static const std::optional<TaskAnchor>& noAnchor()
    {
        static const std::optional<TaskAnchor> none;
        return none;
    }
    // The task's facts with its entries in the request's day allotments, looked up once per placement.
    TaskFacts& allotmentsOf(const UnifiedTask& task) { return allotmentsOf(task, factsOf(task)); }
    TaskFacts& allotmentsOf(const UnifiedTask& task, TaskFacts& facts)
    {
        if (facts.allotmentsIn != placement_)
            readAllotments(task, facts);
        return facts;
    }
    void readAllotments(const UnifiedTask& task, TaskFacts& facts);
    // Each id's horizon portions and reservations by id number (null: none), indexed on the first ask
    // when the maps are not far larger than the day's list: one pass over each map (or a check that the
    // memo indexed it) rather than a lookup by id text per task. Ids numbered after it was built are
    // looked up in the maps.
    struct AllotmentIndex {
        bool built = false;
        bool used = false;
        std::size_t numbered = 0;
        // The id's horizon portions and reserved seconds on every day (null: none), from the memo's
        // indexes; null when the request has none.
        const std::vector<const std::map<Date, double>*>* horizonDays = nullptr;
        const std::vector<const std::map<Date, double>*>* reservedDays = nullptr;
    };
    AllotmentIndex allotmentIndex_;
    void indexAllotments();
    // Whether the request's horizon portions hold the task's id.
    bool hasHorizonEntry(const TaskFacts& facts, const QString& id);
    // SchedulingEngine::isAllottedToDay with the day's allotments, asked once per task and placement.
    bool allottedToDay(const UnifiedTask& task) { return allottedToDay(task, factsOf(task)); }
    bool allottedToDay(const UnifiedTask& task, TaskFacts& facts);
    // SchedulingEngine::secondsToPlace on the day before anything is placed, with the task's estimate when
    // it was worked out.
    SchedulingEngine::SecondsToPlace secondsToPlace(const UnifiedTask& task, DayPlacementMemo::Facts& facts,
                                                    std::optional<double>& estimate);
    bool isNovel(const TaskMeta* meta) const { return meta && meta->noveltyFlag() == true; }
    const TaskFacts::Record& recordOf(const TaskMeta* meta, TaskFacts& facts)
    {
        if (!facts.record.read)
            readRecord(meta, facts);
        return facts.record;
    }
    void readRecord(const TaskMeta* meta, TaskFacts& facts);
    // SchedulingEngine::unplacedSeconds with the record's completed seconds read once.
    double unplacedSeconds(double estimate, const TaskMeta* meta, TaskFacts& facts, double alreadyPlaced);
    // Minutes between the day's opening and `ceiling` that are not free.
    double busyMinutesBefore(std::optional<int> open, int ceiling) const;
    // SchedulingEngine::remainingEffortCap on the day, with the record's cap fields read once.
    double effortCapLeft(const platform::Reminder& reminder, const TaskMeta* meta, TaskFacts& facts);
    static double value(const std::map<QString, double>& map, const QString& id);
    // The task's estimate and planned duration, worked out once per composition.
    double estimateOf(const UnifiedTask& task, TaskFacts& facts)
    {
        if (!facts.estimate())
            readEstimate(task, facts);
        return facts.estimateSeconds;
    }
    double plannedOf(const UnifiedTask& task, TaskFacts& facts)
    {
        if (!facts.planned())
            readPlanned(task, facts);
        return facts.plannedSeconds;
    }
    void readEstimate(const UnifiedTask& task, TaskFacts& facts);
    void readPlanned(const UnifiedTask& task, TaskFacts& facts);
    SchedulingEngine::DayFreePacing pacingOf(const UnifiedTask& task, TaskFacts& facts);
    // The request's pacing runway of the id numbered `number` in the memo; null: none.
    const WeeklyPacingEngine::PacingRunway* runwayOf(std::uint32_t number, const QString& id)
    {
        if (runwayAt_ && number < runwayAt_->size())
            return (*runwayAt_)[number];
        return lookUpRunway(number, id);
    }
    const WeeklyPacingEngine::PacingRunway* lookUpRunway(std::uint32_t number, const QString& id);
    // The request's runways by id number (null: none), from the memo's index, checked on the first ask.
    const std::vector<const WeeklyPacingEngine::PacingRunway*>* runwayAt_ = nullptr;
    // value(windowSeconds_, id) for the id numbered `number` in the memo.
    double windowSecondsOf(std::uint32_t number, const QString& id)
    {
        // Read in place while no block was placed since the index was brought up to date.
        if (windowSecondsAt_ && windowSecondsSeenBlocks_ == placed_.size() && number < windowSecondsAt_->size()) {
            const double* seconds = (*windowSecondsAt_)[number];
            return seconds ? *seconds : 0.0;
        }
        return lookUpWindowSeconds(number, id);
    }
    double lookUpWindowSeconds(std::uint32_t number, const QString& id);
    // One of the request's sets of dated work, asked by the memo's number of an id: the set is read
    // once, by number, rather than an id hashed for every task of the day asked.
    class NumberedIDSet {
    public:
        explicit NumberedIDSet(const std::unordered_set<QString>& ids) : ids_(ids) {}
        bool holds(const DayPlacementMemo& memo, std::uint32_t number, const QString& id)
        {
            if (at_ && number < at_->size())
                return (*at_)[number];
            return lookUp(memo, number, id);
        }

    private:
        bool lookUp(const DayPlacementMemo& memo, std::uint32_t number, const QString& id);
        const std::unordered_set<QString>& ids_;
        std::optional<std::vector<bool>> at_;
    };
    bool workAheadExempt(std::uint32_t number, const QString& id) { return exemptIDs_.holds(*memo_, number, id); }
    // Dated work the window says is in its last days: what the budget defers of it gets a last chance.
    bool inLastDays(const TaskPass& pass) { return lastChanceIDs_.holds(*memo_, pass.idNumber, pass.id); }

    SchedulingEngine& engine_;
    const std::vector<SchedulingEngine::DayEvent>& events_;
    const DayPlacementRequest& request_;
    const LearnedDurationModel* model_ = nullptr;

    platform::Calendar calendar_;
    Date day_;          // the start of the day
    std::optional<Date> edge_;
    std::vector<DateInterval> eventIntervals_;
    std::vector<DateInterval> busy_;
    std::vector<DateInterval> free_;
    double freeMinutes_ = 0.0;
    double workTargetMinutes_ = 0.0;
    double workAheadCapMinutes_ = 0.0;
    bool dayDip_ = false;
    bool horizonMode_ = false;
    double remainingCeiling_ = 0.0;

    // The request's tasks eligible on the day, and those not fixed at a time, in place in its list.
    std::vector<const UnifiedTask*> eligible_;
    std::vector<UnifiedTask> fixed_;
    std::vector<const UnifiedTask*> rest_;
    // What a lock laid at its kept length left of its task's share of the day: the ordinary work of the
    // day places it around the lock, by task id.
    struct PinRest {
        TimeInterval seconds = 0.0;
        std::optional<QString> label;
    };
    std::map<QString, PinRest> pinRest_;
    // The must-do work's groups and the other tasks, where the request names must-do work: the work
    // list reads them in place.
    std::vector<UnifiedTask> mustDoPinned_;
    std::vector<UnifiedTask> mustDoHeavy_;
    std::vector<UnifiedTask> notMustDo_;
    // The memo's facts of each task of `eligible_`, `rest_` and `workList_`, in their order.
    std::vector<DayPlacementMemo::Facts*> eligibleFacts_;
    std::vector<DayPlacementMemo::Facts*> restFacts_;
    std::vector<DayPlacementMemo::Facts*> workFacts_;

    std::vector<ScheduledBlockRef> placed_;
    double placedMinutes_ = 0.0;
    std::vector<DateInterval> bookings_;
    std::map<QString, double> windowSeconds_;
    // The entries of `windowSeconds_` by id number, once asked: the map only gains entries, each with a
    // block of its id, and its entries stay put, so the blocks placed since the last ask tell what joined.
    std::optional<std::vector<const double*>> windowSecondsAt_;
    std::size_t windowSecondsSeenBlocks_ = 0;
    std::map<QString, double> daySeconds_;
    std::map<QString, double> horizonDraws_;
    // Only asked whether they hold an id: hashed.
    std::unordered_set<QString> handled_;
    // The ids the placement has looked at, marked by their number in the memo: a day looks at thousands,
    // and is asked about few.
    struct SeenIDs {
        const DayPlacementMemo* memo = nullptr;
        std::vector<bool> marks;
        void insert(std::uint32_t number)
        {
            if (number >= marks.size())
                marks.resize(std::max<std::size_t>(number + 1, memo->idNumbers.size()));
            marks[number] = true;
        }
        std::size_t count(const QString& id) const
        {
            const auto found = memo->idNumbers.find(id);
            return found != memo->idNumbers.end() && found->second < marks.size() && marks[found->second] ? 1 : 0;
        }
    };
    SeenIDs seen_;
    // Days until each due date asked for on this day, and its deadline urgency: the day's tasks share
    // few due dates. Keyed by the due's seconds; only finite ones are kept.
    struct DueDistance {
        std::optional<int> days;
        double urgency = 0.0;
    };
    std::unordered_map<double, DueDistance> dueDistances_;
    // The last due asked for and its answer: neighbours in the work order often share their due.
    double lastDueAsked_ = std::numeric_limits<double>::quiet_NaN();
    DueDistance lastDueDistance_;
    DueDistance dueDistance(const Date& due)
    {
        // The last due asked is a finite one: a due that is not never matches it.
        if (due.timeIntervalSinceReferenceDate() == lastDueAsked_)
            return lastDueDistance_;
        return lookUpDueDistance(due);
    }
    DueDistance lookUpDueDistance(const Date& due);
    // The work hours of the day of each due asked for (by the due's seconds; only finite ones are kept):
    // tasks share few dues.
    std::unordered_map<double, std::optional<DateInterval>> dueWorkWindows_;
    std::optional<DateInterval> workWindowOfDue(const Date& due);
    // The start of the day of the task's due (which it must have), worked out once per composition.
    Date dueDayOf(TaskFacts& facts);
    std::vector<Flagged> workList_;
    std::shared_ptr<DayPlacementMemo> memo_;
    NumberedIDSet exemptIDs_{request_.datedWork.exemptIDs};
    NumberedIDSet lastChanceIDs_{request_.datedWork.lastChanceIDs};
    std::uint64_t placement_ = 0;  // this placement's number in the memo
    std::optional<std::vector<RunRider>> runRiders_;
    // No id twice among the riders: a later namesake of a run member would replace its entry, so with
    // namesakes every rider is still looked at in full.
    bool runRidersUnique_ = true;
    // The riders' seconds where they may join a pool (worked out, no note, not damage control, more than
    // none, not gone), infinite elsewhere, as a tree of minima with leaves from `runRiderLeaves_` on.
    std::vector<double> runRiderSeconds_;
    std::size_t runRiderLeaves_ = 0;
    std::size_t runRidersSeenBlocks_ = 0;
    std::size_t runRidersSeenPosition_ = 0;
    std::vector<double> queuedAfter_;  // per work list position, the estimates of the entries after it
    // Positions in the work list of work due at a time of this day, found on first need.
    std::optional<std::vector<std::size_t>> timedDueTodayPositions_;
    // Per day and kind, the deferrals and unplaced tasks named one by one in the log; the rest are
    // counted into one line when the day closes. An overfull day over a long list defers tens of
    // thousands, and a line each cost the composition about as much as placing them.
    struct NamedFirst {
        static constexpr int kNamed = 10;
        int named = 0;
        qint64 folded = 0;
        // Whether this one is named; otherwise it is counted.
        bool name()
        {
            if (named < kNamed) {
                ++named;
                return true;
            }
            ++folded;
            return false;
        }
    };
    NamedFirst budgetDeferrals_;
    NamedFirst otherDeferrals_;
    NamedFirst dissolvedRuns_;
    NamedFirst unplacedLines_;
    std::optional<QString> lastCategory_;
    double workAheadMinutes_ = 0.0;
    // Dated work in its last days that the day's budget deferred, by work list position: it gets the
    // day's time left over once everything else is placed.
    std::vector<std::size_t> lastChanceDeferred_;
    // Budget held for dated work an earlier day deferred (or with no slack): its due in seconds, its
    // minutes for the day and its work list position, earliest due first.
    struct BudgetClaim {
        double due = 0.0;
        double minutes = 0.0;
        std::size_t position = 0;
    };
    std::vector<BudgetClaim> budgetClaims_;
    // Set once the rest of the day is placed: the last-chance pass is under way.
    bool lastChance_ = false;
    double noveltySeconds_ = 0.0;
    double consecutiveMinutes_ = 0.0;
    double heavyMinutes_ = 0.0;

    // The memo's work order facts of a task (+WorkOrder.cpp, +FixedTasks.cpp).
    using OrderFacts = DayPlacementMemo::OrderFacts;
    OrderFacts& orderFactsOf(const UnifiedTask& task) { return factsOf(task).order; }

    // Runs and slots
    // The riders by their id's number in the memo: the first rider of each number + 1 (0: none), and per
    // rider the next one of its id + 1.
    std::vector<std::uint32_t> runRiderFirstOfNumber_;
    std::vector<std::uint32_t> runRiderNextOfID_;
    // Clears `stillFree` of the riders of an id.
    void touchRunRiderID(const QString& id);
    // The riders whose look may note a deferral, as links to the next such rider at or after an index
    // (the rider count: none); a rider is taken out by linking it to the one after it.
    std::vector<std::size_t> runRiderLookNext_;
    // As `runRiderSeconds_`, for the riders a pool takes even when they cannot join its run: the novel
    // ones (their seconds count against the pool's novelty) and, among the others, those with a
    // namesake (a run member's entry comes from the last of its namesakes taken).
    // Per work list position, its rider's index (kNoRiderIndex: none); per id number, whether the id is
    // listed once only.
    static constexpr std::uint32_t kNoRiderIndex = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> riderAtPosition_;
    // Per work list position, the index of the first rider after it (the rider count: none).
    std::vector<std::uint32_t> firstRiderAfter_;
    std::vector<bool> listedOnce_;
    std::vector<double> runRiderNovelSeconds_;
    std::vector<double> runRiderNamesakeSeconds_;
    std::vector<bool> runRiderHasNamesake_;
    // `composeFirstRun`; without `pool` only the looks that note a deferral are made and no run is
    // composed, for a task no slot can hold with or without one.
    void composeRun(TaskPass& pass, std::size_t position, bool pool);
    // The steps of `composeRun` (+Runs.cpp): whether a run may ride behind the task, the pool of riders
    // gathered a rider at a time, the runs composed from it and their entries.
    struct RunPool;
    bool mayComposeRun(const TaskPass& pass);
    RunPool gatherRunPool(const TaskPass& pass, std::size_t position, bool poolRiders);
    std::size_t nextRiderForPool(std::size_t at, const RunPool& pool);
    void lookAtRider(const TaskPass& pass, std::size_t index, RunPool& pool);
    bool riderStillFree(std::size_t index, RunRider& rider);
    bool runAnchorIsProject(const TaskPass& pass, RunPool& pool);
    void lookUpRiderPortion(std::size_t index, RunRider& rider);
    void poolRider(RunRider& rider, RunPool& pool);
    std::vector<std::vector<RunComposer::Member>> projectSittingRuns(const TaskPass& pass, RunPool& pool);
    std::vector<std::vector<RunEntry>> runEntriesOf(const std::vector<std::vector<RunComposer::Member>>& runs,
                                                    const std::vector<std::pair<RunRider*, double>>& taken) const;
    std::size_t nextRunRiderToLook(std::size_t from);
    void dropRunRiderLook(std::size_t index);
    void setRunRiderSeconds(std::size_t index, double seconds);
    // Whether no free gap of the day holds `seconds`, so that no slot request of that length or longer
    // finds a slot.
    bool noGapHolds(TimeInterval seconds) const;
    // Dated work, or a dealt share, that no one gap holds whole is cut into sittings of its own, each
    // at least a minimum piece, in the day's other gaps.
    bool cutsIntoSittings(const TaskPass& pass) const;
    void layRestInOtherGaps(const TaskPass& first, TimeInterval rest, qsizetype unplacedBefore);
};

}  // namespace mirn
