/*
 * Turns the tour's position and the state of its sample task into the words shown at each stop.
 * Stops move by raw number, with both neighbour lookups going through one range check, so either
 * end of the tour comes out as an empty optional. The callout is built afresh from its arguments
 * on each call and nothing is remembered here, so a caller asks again when the chips or the
 * schedule state change.
 */
#include "ui/tour/TourCallout.h"

namespace mirn {

std::optional<TourStop> tourStopFromRaw(int raw)
{
    // The cast below checks nothing, so this range must follow the enum: a sixth stop would stay
    // unreachable until the 5 is raised.
    if (raw < 1 || raw > 5)
        return std::nullopt;
    return static_cast<TourStop>(raw);
}

std::optional<TourStop> nextTourStop(TourStop stop)
{
    // From raw value 5 this asks for 6 and gets nullopt, which marks the end of the tour.
    return tourStopFromRaw(static_cast<int>(stop) + 1);
}

std::optional<TourStop> previousTourStop(TourStop stop)
{
    return tourStopFromRaw(static_cast<int>(stop) - 1);
}

QString TourScheduleState::description() const
{
    switch (kind) {
    case Kind::finding:
        return QStringLiteral("finding");
    case Kind::landed:
        return QStringLiteral("landed(%1)").arg(landedID);
    case Kind::noRoom:
        return QStringLiteral("noRoom");
    case Kind::noPlaceYet:
        return QStringLiteral("noPlaceYet");
    case Kind::nothingOfTheirs:
        return QStringLiteral("nothingOfTheirs");
    }
    // Reached only if kind holds none of the listed values; without a default, compilers can warn
    // when a new kind is left out.
    return {};
}

// chipsResolved matters only at the chips stop and scheduleState only at the schedule stop;
// elsewhere their values are ignored.
TourCallout TourCallout::forStop(TourStop stop, bool chipsResolved, const TourScheduleState& scheduleState)
{
    using Kind = TourScheduleState::Kind;
    switch (stop) {
    case TourStop::addLine:
        return {QStringLiteral("Add a task the way you'd say it. Try this one:"),
                QStringLiteral("Physics problem set friday 2 hours"), std::nullopt, QStringLiteral("Click it to go on.")};
    case TourStop::chips:
        if (!chipsResolved)
            return {QStringLiteral("That's the task's name. Add a day or a length and Mirn reads it too."), {}, {}, {}};
        return {QStringLiteral("Mirn read the day and the length. Everything else is the task's name. Press return and it "
                               "finds a place in your week."),
                {}, {}, {}};
    case TourStop::schedule:
        switch (scheduleState.kind) {
        case Kind::finding:
            return {QStringLiteral("Finding it a place\u2026"), {}, {}, {}};
        case Kind::noRoom:
            return {QStringLiteral("The week is full, so it waits. A letter in the letterbox says why."), {}, {}, {}};
        case Kind::noPlaceYet:
            return {QStringLiteral("The week is full. It'll get a place when one opens."), {}, {}, {}};
        case Kind::landed:
        // Shares the landed text, so the callout alone doesn't tell these two kinds apart.
        case Kind::nothingOfTheirs:
            return {QStringLiteral("There it is. Drag a block to pin it to a time. Mirn re-pours the rest of the week around it."),
                    {}, {}, {}};
        }
        break;
    case TourStop::now:
        return {QStringLiteral("One thing at a time. This page shows what's next and nothing else. Mark it done and the next "
                               "one takes its place."),
                {}, {}, {}};
    case TourStop::practices:
        return {QStringLiteral("Your practices live here. Add one with the plus. Time you put in away from the app goes under "
                               "Log past."),
                {}, {}, {}};
    }
    return {};
}

}  // namespace mirn
