#pragma once

#include "platform/Date.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <vector>

namespace mirn {

class ScheduledBlock;

// The day's placed blocks as chains: each chain is the run of consecutive sittings of one task with
// the rests between them, in time order. Pure values, no state.
namespace BreakChain {

enum class Kind { sitting, rest };

struct Element {
    QUuid id;
    Kind kind = Kind::sitting;

    bool operator==(const Element&) const = default;
};

// One placed block: a sitting of its task, or a break.
struct Piece {
    QUuid id;
    QString taskID;
    bool isBreak = false;
    platform::Date start;
    platform::TimeInterval duration = 0.0;

    bool operator==(const Piece&) const = default;
};

struct Chain {
    QString taskID;
    std::vector<Element> elements;

    bool contains(const QUuid& elementID) const;
    bool operator==(const Chain&) const = default;
};

// A sitting that starts more than this long after the previous one ended, with no break between,
// gets a rest of its own.
inline constexpr platform::TimeInterval kGapRestSeconds = 90.0;

// One piece per block of the day, in the given order: calendar events and breathing room left out,
// each block id taken once.
std::vector<Piece> pieces(const std::vector<std::shared_ptr<ScheduledBlock>>& blocks);

// The chains of at least two sittings among the pieces, in time order. Breaks before a chain's first
// sitting or after its last belong to no chain.
std::vector<Chain> chains(const std::vector<Piece>& pieces);

}  // namespace BreakChain

}  // namespace mirn
