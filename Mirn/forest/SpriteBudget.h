#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace mirn {

// Drops the least recently drawn sprites until `bytes` is a quarter under `budget`. The newest one
// stays even when it alone is over the budget: it is about to be drawn.
template <class Sprites, class SizeOf>
void trimOldestSprites(Sprites& sprites, std::int64_t& bytes, std::int64_t budget, SizeOf sizeOf)
{
    using Key = typename Sprites::key_type;
    std::vector<std::pair<std::uint64_t, Key>> byAge;
    byAge.reserve(sprites.size());
    for (const auto& [key, held] : sprites)
        byAge.emplace_back(held.touched, key);
    std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i + 1 < byAge.size() && bytes > budget - budget / 4; ++i) {
        const auto it = sprites.find(byAge[i].second);
        bytes -= sizeOf(it->second);
        sprites.erase(it);
    }
}

}  // namespace mirn
