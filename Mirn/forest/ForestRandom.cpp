/*
 * Turns seeds, points and UUIDs into repeatable numbers. Points are rounded to a grid before
 * hashing, and UUID bytes are packed arithmetically, so the result does not hang on the machine's
 * byte order.
 */
#include "forest/ForestRandom.h"

#include <QByteArray>
#include <QString>
#include <cmath>

namespace mirn {

// Both ends are included: for -2 to 2 count is 5, and a remainder of 4 gives 2.
std::int64_t ForestRandom::intIn(std::int64_t a, std::int64_t b) {
    const std::uint64_t count = static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a) + 1;
    const std::uint64_t z = next();
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + z % count);
}

std::uint64_t forestNearestBits(double v) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(std::round(v)));
}

std::uint64_t ForestRandom::pointHash(std::uint64_t seed, std::uint64_t salt, ForestPoint point) {
    // 1.03 * 16 = 16.48 rounds to 16, so it hashes like 1.0.
    const std::uint64_t cx = forestNearestBits(point.x * 16.0);
    const std::uint64_t cy = forestNearestBits(point.y * 16.0);
    std::uint64_t h = seed * G;
    h = mix(h ^ cx);
    h = mix(h ^ cy);
    return fin(h ^ salt);
}

namespace {
std::uint64_t forestIdWord(const QUuid& id, int offset) {
    const QByteArray bytes = id.toRfc4122();
    std::uint64_t word = 0;
    // Runs backwards so that the first byte ends up lowest.
    for (int i = 7; i >= 0; --i)
        word = (word << 8) | static_cast<std::uint8_t>(bytes.at(offset + i));
    return word;
}
}  // namespace

std::uint64_t ForestRandom::idLow(const QUuid& id) { return forestIdWord(id, 0); }
std::uint64_t ForestRandom::idHigh(const QUuid& id) { return forestIdWord(id, 8); }

QString ForestRandom::idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace mirn
