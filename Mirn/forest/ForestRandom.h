#pragma once

#include <QUuid>
#include <cstdint>

namespace mirn {

// A point of the forest's world plane: origin at the clearing's centre, y growing downwards.
// Compared exactly, since the forest must come out bit-identical.
struct ForestPoint {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const ForestPoint&) const = default;
};

struct ForestRect {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;

    bool operator==(const ForestRect&) const = default;
};

// The forest's only source of variety: a SplitMix64 generator and the hashes built on its constants.
// Integer arithmetic wraps on unsigned 64 bits.
struct ForestRandom {
    static constexpr std::uint64_t G = 0x9E3779B97F4A7C15ULL;
    static constexpr std::uint64_t C1 = 0xBF58476D1CE4E5B9ULL;
    static constexpr std::uint64_t C2 = 0x94D049BB133111EBULL;

    std::uint64_t state = 0;

    constexpr explicit ForestRandom(std::uint64_t s = 0) : state(s) {}

    constexpr std::uint64_t next() {
        state += G;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * C1;
        z = (z ^ (z >> 27)) * C2;
        return z ^ (z >> 31);
    }
    // In [0, 1): the top 53 bits of one step.
    double unit() { return unitOf(next()); }
    static constexpr double unitOf(std::uint64_t value) { return static_cast<double>(value >> 11) * 0x1.0p-53; }
    // a + (next mod count): plain remainder reduction; the range must not be empty.
    std::int64_t intIn(std::int64_t a, std::int64_t b);

    static constexpr std::uint64_t mix(std::uint64_t h) {
        h *= C1;
        h ^= h >> 29;
        h *= C2;
        return h;
    }
    static constexpr std::uint64_t fin(std::uint64_t h) {
        h = mix(h);
        return h ^ (h >> 31);
    }
    static constexpr ForestRandom seeded(std::uint64_t seed, std::uint64_t salt) { return ForestRandom(fin((seed * G) ^ salt)); }
    // Stable at 1/16 point; the coordinates must be finite and |16 v| below 2^63.
    static std::uint64_t pointHash(std::uint64_t seed, std::uint64_t salt, ForestPoint point);

    // The UUID's bytes 1-8, respectively 9-16, in canonical order, the first byte least significant.
    static std::uint64_t idLow(const QUuid& id);
    static std::uint64_t idHigh(const QUuid& id);
    // The canonical upper-case text the forest breaks ties with.
    static QString idText(const QUuid& id);
};

// The integer nearest to v, halves away from zero, as the two's-complement bit pattern.
std::uint64_t forestNearestBits(double v);

}  // namespace mirn
