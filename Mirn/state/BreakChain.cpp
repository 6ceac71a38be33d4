/*
 * Turns a day's placed blocks into chains of sittings and rests. `pieces` reduces the blocks to
 * plain values; `chains` sorts those by start and walks them once, holding one open chain that
 * closes when another task's sitting arrives or the pieces run out. Nothing is kept between calls.
 */
#include "state/BreakChain.h"

#include "model/ScheduledBlock.h"
#include "state/Orderings.h"

#include <algorithm>
#include <optional>
#include <set>

namespace mirn::BreakChain {

bool Chain::contains(const QUuid& elementID) const
{
    return std::any_of(elements.begin(), elements.end(), [&elementID](const Element& element) { return element.id == elementID; });
}

std::vector<Piece> pieces(const std::vector<std::shared_ptr<ScheduledBlock>>& blocks)
{
    std::vector<Piece> result;
    std::set<QUuid> seen;
    for (const std::shared_ptr<ScheduledBlock>& block : blocks) {
        if (!block || block->isCalendarEvent || block->isBreathingRoom.value_or(false))
            continue;
        // The first block of an id wins; a later one is dropped even if its times differ.
        if (!seen.insert(block->id()).second)
            continue;
        result.push_back(Piece{block->id(), block->taskID(), block->isBreak, block->scheduledTime(), block->duration()});
    }
    return result;
}

std::vector<Chain> chains(const std::vector<Piece>& pieces)
{
    std::vector<Piece> ordered = pieces;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Piece& a, const Piece& b) { return ordering::ascendingKey(a.start, b.start); });

    std::vector<Chain> finished;
    std::optional<QString> currentTask;
    std::vector<Element> elements;
    int sittings = 0;
    std::vector<QUuid> pendingBreaks;
    std::optional<platform::Date> lastSittingEnd;

    // A lone sitting makes no chain. Breaks still pending are left behind here, so a chain never
    // ends in a rest.
    const auto finish = [&] {
        if (currentTask && sittings >= 2)
            finished.push_back(Chain{*currentTask, elements});
    };
    const auto begin = [&](const Piece& piece) {
        currentTask = piece.taskID;
        elements = {Element{piece.id, Kind::sitting}};
        sittings = 1;
        pendingBreaks.clear();
        lastSittingEnd = piece.start + piece.duration;
    };

    for (const Piece& piece : ordered) {
        if (piece.isBreak) {
            if (currentTask)
                pendingBreaks.push_back(piece.id);
            continue;
        }
        if (!currentTask) {
            begin(piece);
            continue;
        }
        if (piece.taskID != *currentTask) {
            finish();
            begin(piece);
            continue;
        }
        // Breaks wait until the same task sits again; then each becomes a rest, however short the
        // gap.
        if (!pendingBreaks.empty()) {
            for (const QUuid& id : pendingBreaks)
                elements.push_back(Element{id, Kind::rest});
        } else if (lastSittingEnd && piece.start - *lastSittingEnd > kGapRestSeconds) {
            // With no break between, an end at 10:00:00 and a start at 10:02:00 leave 120 s, over
            // the 90, so a rest is added; a start at 10:01:30 adds none. The rest's id is made
            // here and belongs to no block.
            elements.push_back(Element{QUuid::createUuid(), Kind::rest});
        }
        elements.push_back(Element{piece.id, Kind::sitting});
        ++sittings;
        lastSittingEnd = piece.start + piece.duration;
        pendingBreaks.clear();
    }
    finish();
    return finished;
}

}  // namespace mirn::BreakChain
