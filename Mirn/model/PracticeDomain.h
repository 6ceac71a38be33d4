#pragma once

#include "platform/RawEnum.h"

#include <QString>
#include <optional>
#include <string_view>
#include <utility>

namespace mirn {

struct HabitIcon;

// The six areas of a person's life a practice cultivates.
enum class PracticeDomain { attention, knowledge, craft, expression, body, world };

template <>
struct RawValues<PracticeDomain> {
    static constexpr std::pair<PracticeDomain, std::string_view> table[] = {
        {PracticeDomain::attention, "attention"},
        {PracticeDomain::knowledge, "knowledge"},
        {PracticeDomain::craft, "craft"},
        {PracticeDomain::expression, "expression"},
        {PracticeDomain::body, "body"},
        {PracticeDomain::world, "world"},
    };
};

// The area's name with a capital initial ("Attention").
QString displayName(PracticeDomain domain);

struct InferredDomains {
    std::optional<PracticeDomain> primary;
    std::optional<PracticeDomain> secondary;

    bool operator==(const InferredDomains&) const = default;
};

// The areas a practice's name and icon suggest: fixed phrases first, then keywords at word starts,
// then the icon's own areas; repeats removed.
InferredDomains inferPracticeDomains(const QString& name, const HabitIcon& icon);

}  // namespace mirn
