#pragma once

// Shared by the window composition's day loop only.

#include "platform/Calendar.h"
#include "scheduling/DatedWorkLedger.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/WindowComposer.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace mirn::window_detail {

// Where the window decides its dated work. The deadline reservation holds time for it before anything
// else is dealt; the ledger keeps pacing's reservations of the dated work the reservation leaves to
// pacing (locked to a day, pinned, new, done at a set time, anchored, or due after the window). Each day
// asks what it must hold of dated work, and its placement arranges that without deciding it again.
class DatedWork {
public:
    using DayWork = DatedWorkLedger::DayWork;
    using DayMap = DatedWorkLedger::DayMap;

    // Dated work the budget defers within this many days of its due day, with no slack left before it,
    // gets the day's leftover time: counted from most of a week out, as work deferred day after day
    // reached its last days with no gap left.
    static constexpr int kLastChanceDays = 6;
    // Within this many days its last chance takes whatever gaps the day has left.
    static constexpr int kAnyGapDays = 2;

    DatedWork(const platform::Calendar& calendar, WindowReservation reservation)
        : calendar_(calendar), reservation_(std::move(reservation))
    {
    }
    DatedWork(const DatedWork&) = delete;
    DatedWork& operator=(const DatedWork&) = delete;

    const WindowReservation& reservation() const { return reservation_; }
    // The reservation's sittings of a day, as blocks; none for a day it holds nothing on.
    const std::vector<ScheduledBlockRef>* reservedSittings(Date day) const;

    // Pacing dealt the work the reservation left: its reservations of dated work, as the days carry them.
    void leaveToPacing(std::map<QString, DayMap> reserved) { ledger_.emplace(std::move(reserved)); }
    std::map<QString, DayMap>& pacedReservations() { return ledger_->reservations(); }
    // Ready for the day loop (see `DatedWorkLedger::open`); done with it once the loop is over.
    void open(WindowTaskFacts& facts, const std::vector<std::optional<Date>>& windowDays,
              const std::map<Date, double>& pacedSeconds, bool daysAscending, DatedWorkLedger::OwedSeconds owed)
    {
        ledger_->open(facts, windowDays, pacedSeconds, daysAscending, std::move(owed));
    }
    void close() { ledger_.reset(); }

    // The dated work earlier days carried to the day at position `i`, for the day to list.
    std::vector<DatedWorkLedger::Carried> carriedTo(int i) { return ledger_->carriedTo(i); }
    // What the day must hold of dated work, into its request: the reserved sittings' time (busy), the
    // work the work-ahead cap passes by and the work that gets a last chance.
    void forDay(const DayWork& day, DayPlacementRequest& request);
    // The day was laid: what it left of its dated work goes on to later days.
    void settle(const DayWork& day, DayPlacementRequest& request);

    // What a day starting at `dayStart` asks of the dated work the work-ahead cap passes by there: work
    // whose due day (`dueDayOf`; none for work the day does not list) is in its last days gets a last chance.
    using DueDayOf = std::function<std::optional<Date>(const QString& id)>;
    static DatedWorkDay askedOf(const platform::Calendar& calendar, Date dayStart, std::unordered_set<QString> exemptIDs,
                                const DueDayOf& dueDayOf);

private:

    platform::Calendar calendar_;
    WindowReservation reservation_;
    std::optional<DatedWorkLedger> ledger_;
};

}  // namespace mirn::window_detail
