#pragma once

#include "forest/ForestInkToken.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace mirn {

// The wash stamp masks and their tinted images, shared by every forest picture. The tinted images
// are the main thread's; the masks are shared by every thread.
class ForestWashStampCache {
public:
    static constexpr std::size_t kTintedLimit = 160;

    struct Key {
        int stampIndex = 0;
        ForestInkToken token = ForestInkToken::washSage;
        bool isDark = false;
        int seasonDay = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };

    static ForestWashStampCache& shared();
    // Starts decoding every stamp's mask on a pooled thread, once per process, so the first forest
    // frames tint from decoded masks; a mask asked for before its decoding is done is decoded by the
    // asking thread instead, never waited for.
    static void prepareMasks();
    // A stamp's decoded mask, from any thread; null for an index outside the catalogue or a missing image.
    static QImage mask(int stampIndex);
    // The resource path of a stamp's mask: "forest_wash_" and the name with "-" made "_".
    static QString maskPath(int stampIndex);

    // The mask tinted with the token's colour for the scheme and day; a null image when the mask or
    // the colour is missing (the request still counts as a use of the clock).
    QImage tintedImage(int stampIndex, ForestInkToken token, bool dark, int seasonDay);
    // The same image made without the cache, safe on any thread (tile painters use it for the stamps
    // the cache does not hold yet); `keep` then hands it to the cache on the main thread.
    static QImage makeTinted(const Key& key);
    void keep(const Key& key, const QImage& tinted);
    bool holds(const Key& key) const { return m_tinted.contains(key); }
    std::size_t tintedCount() const { return m_tinted.size(); }
    // Lets the tinted images go when a forest view leaves the screen; the masks stay loaded.
    void clearTinted() { m_tinted.clear(); }

private:
    struct Tinted {
        QImage image;
        std::uint64_t touched = 0;
    };
    std::unordered_map<Key, Tinted, KeyHash> m_tinted;
    std::uint64_t m_clock = 0;
};

}  // namespace mirn
