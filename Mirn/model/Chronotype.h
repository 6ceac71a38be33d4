#pragma once

#include "platform/RawEnum.h"

#include <string_view>
#include <utility>

namespace mirn {

// The person's daily rhythm; picks the default hours wherever a wake time has no hour.
enum class Chronotype { lion, bear, wolf, dolphin };

template <>
struct RawValues<Chronotype> {
    static constexpr std::pair<Chronotype, std::string_view> table[] = {
        {Chronotype::lion, "lion"},
        {Chronotype::bear, "bear"},
        {Chronotype::wolf, "wolf"},
        {Chronotype::dolphin, "dolphin"},
    };
};

// The hour a day starts when the wake time names none.
constexpr int defaultWakeHour(Chronotype chronotype)
{
    switch (chronotype) {
    case Chronotype::lion:
        return 6;
    case Chronotype::wolf:
        return 10;
    case Chronotype::bear:
    case Chronotype::dolphin:
        return 8;
    }
    return 8;
}

// The hour a waking day ends when nothing is stored; past 24 reaches into the next day.
constexpr int defaultAwakeEndHour(Chronotype chronotype)
{
    switch (chronotype) {
    case Chronotype::lion:
        return 20;
    case Chronotype::wolf:
        return 24;
    case Chronotype::bear:
    case Chronotype::dolphin:
        return 22;
    }
    return 22;
}

}  // namespace mirn
