#pragma once

#include <QString>

#include <optional>

namespace mirn {

enum class TourStop { addLine = 1, chips, schedule, now, practices };

std::optional<TourStop> tourStopFromRaw(int raw);
std::optional<TourStop> nextTourStop(TourStop stop);
std::optional<TourStop> previousTourStop(TourStop stop);
inline bool tourStopHasPrevious(TourStop stop) { return stop != TourStop::addLine; }

// What the schedule stop found out about the added task.
struct TourScheduleState {
    enum class Kind { finding, landed, noRoom, noPlaceYet, nothingOfTheirs };
    Kind kind = Kind::finding;
    QString landedID;  // only for `landed`

    bool operator==(const TourScheduleState&) const = default;
    QString description() const;
};

// The words of one callout of the tour.
struct TourCallout {
    QString lead;
    std::optional<QString> example;
    std::optional<QString> tail;
    std::optional<QString> hint;

    bool operator==(const TourCallout&) const = default;

    static TourCallout forStop(TourStop stop, bool chipsResolved, const TourScheduleState& scheduleState);
};

}  // namespace mirn
