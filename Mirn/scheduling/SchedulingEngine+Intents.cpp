/*
 * Turns a list of intent blocks into suggested scheduled blocks laid into free time.
 * placeIntentBlocks gets a start, length and title per intent from intentPlacements, which takes
 * the earliest interval long enough and then cuts that time out of the free list. The list belongs
 * to the caller and is changed in place, so intents earlier in the vector choose first and whoever
 * uses the list afterwards sees only what is left.
 */
#include "scheduling/SchedulingEngine.h"

#include "model/IntentBlock.h"

#include <cmath>

namespace mirn {

std::optional<platform::Date> SchedulingEngine::firstFittingStart(const std::vector<DateInterval>& free,
                                                                  TimeInterval seconds)
{
    // Sorted as a copy, so the caller's order stays as it was. With 13:00-15:00 and 9:00-9:30 free
    // and 3600 seconds wanted, 9:00 is tried first, is too short, and 13:00 is returned.
    std::vector<DateInterval> ordered = free;
    sortIntervalsByStart(ordered);
    for (const DateInterval& interval : ordered) {
        if (interval.duration() >= seconds)
            return interval.start;
    }
    return std::nullopt;
}

std::vector<SchedulingEngine::IntentPlacement> SchedulingEngine::intentPlacements(
    const std::vector<std::shared_ptr<IntentBlock>>& intents, std::vector<DateInterval>& free,
    const std::optional<Date>& edge)
{
    std::vector<IntentPlacement> placements;
    for (const std::shared_ptr<IntentBlock>& intent : intents) {
        if (!intent || !intent->isKept())
            continue;
        const TimeInterval seconds = static_cast<double>(intent->durationMinutes()) * 60.0;
        // An intent without a length would become an empty or reversed block.
        if (!(seconds > 0.0) || !std::isfinite(seconds))
            continue;
        const std::optional<Date> start = firstFittingStart(free, seconds);
        // An intent that fits nowhere is passed over without ending the loop, so a shorter one
        // later in the list can still get a place.
        if (!start)
            continue;
        const Date end = *start + seconds;
        QString title = intent->title();
        if (const std::optional<QString> subject = intent->specificSubject())
            title += QStringLiteral(" · ") + *subject;
        // Crossing the edge only marks the placement and does not prevent it. An end exactly on
        // the edge is not a crossing.
        placements.push_back(IntentPlacement{intent->id(), title, *start, seconds, edge && end > *edge});
        // Must happen before the next intent is looked at, or two intents would get the same
        // start.
        removeOccupied(*start, seconds, free);
    }
    return placements;
}

std::vector<ScheduledBlockRef> SchedulingEngine::placeIntentBlocks(
    const std::vector<std::shared_ptr<IntentBlock>>& intents, std::vector<DateInterval>& free,
    const std::optional<Date>& edge)
{
    // Placements carry no load, so it is looked up again by ID. If two intents share an ID, the
    // later one's load is used for both.
    std::map<QString, double> loadByID;
    for (const std::shared_ptr<IntentBlock>& intent : intents) {
        if (intent)
            loadByID[intent->id()] = intent->cognitiveLoad();
    }
    std::vector<ScheduledBlockRef> blocks;
    for (const IntentPlacement& placement : intentPlacements(intents, free, edge)) {
        ScheduledBlockRef block = ScheduledBlock::make(placement.intentBlockID, placement.start,
                                                       SchedulingState::suggested, placement.duration, 0.0,
                                                       QStringLiteral("chosen-time"));
        block->intentBlockID = placement.intentBlockID;
        block->isChosenTime = true;
        block->taskTitle = placement.title;
        const auto load = loadByID.find(placement.intentBlockID);
        block->cognitiveLoad = load != loadByID.end() ? load->second : 0.0;
        block->crossedEdge = placement.crossedEdge;
        blocks.push_back(std::move(block));
    }
    return blocks;
}

}  // namespace mirn
