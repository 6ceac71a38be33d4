#pragma once

#include "platform/RawEnum.h"

#include <string_view>
#include <utility>

namespace mirn {

// The eight colours a person can give a reminder list; the raw value is what the preferences keep.
enum class MirnListSwatch { rose, clay, ochre, sage, eucalypt, slate, mauve, stone };

template <>
struct RawValues<MirnListSwatch> {
    static constexpr std::pair<MirnListSwatch, std::string_view> table[] = {
        {MirnListSwatch::rose, "rose"},
        {MirnListSwatch::clay, "clay"},
        {MirnListSwatch::ochre, "ochre"},
        {MirnListSwatch::sage, "sage"},
        {MirnListSwatch::eucalypt, "eucalypt"},
        {MirnListSwatch::slate, "slate"},
        {MirnListSwatch::mauve, "mauve"},
        {MirnListSwatch::stone, "stone"},
    };
};

}  // namespace mirn
