#pragma once

#include "model/ScheduledBlock.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "ui/kit/QuillEffects.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace mirn {

// Which rendered blocks of the week leave, arrive or only shift between two layouts, and which arrival
// leads the ink run. Built by a pure function; immutable once built.
struct WeekQuillPlan {
    struct Arrival {
        QString renderID;
        QString taskID;
        platform::Date start;
        double duration = 0;
        int dayDistance = 0;
        bool viaUserDrag = false;
        bool operator==(const Arrival& other) const;
    };
    struct Departure {
        QString renderID;
        QString taskID;
        platform::Date start;
        bool operator==(const Departure&) const = default;
    };

    std::vector<Departure> departures;
    std::vector<Arrival> arrivals;
    std::set<QString> nudgedRenderIDs;
    std::optional<Arrival> hero;

    bool operator==(const WeekQuillPlan&) const = default;
    bool isEmpty() const { return departures.empty() && arrivals.empty() && nudgedRenderIDs.empty(); }

    static WeekQuillPlan build(const std::vector<ScheduledBlockRef>& previous, const std::vector<ScheduledBlockRef>& next,
                               const std::optional<QString>& draggedTaskID, const platform::Calendar& calendar);

    // Seconds before the arrival with that render id (on that day, when given) is written in.
    std::optional<double> arrivalDelay(const QString& renderID, std::optional<platform::Date> day,
                                       const platform::Calendar& calendar) const;

    // The ink motion of the card with that render id in the column of `columnDay`: departures dry off
    // while the old layout is shown, arrivals are written in (a dragged one only settles).
    std::optional<QuillRole> roleFor(const QString& renderID, platform::Date columnDay, bool showingOverride,
                                     const platform::Calendar& calendar) const;
    // How long a run of this plan lasts, with `departurePhase` seconds of drying first.
    double runLength(double departurePhase) const;

    static constexpr double kHeroDelay = 0.496;
    static constexpr double kStagger = 0.14;
};

}  // namespace mirn
