/*
 * Turns grey-free stamp masks into coloured images and keeps the recent ones. A request goes from
 * key to stored image, or else through the decoded mask and a tinting step into the store, where
 * the least recently used entry makes room. Masks sit in a process-wide table behind a lock, so
 * any thread may fetch one and tint it with makeTinted. The map and its clock have no lock, so
 * tintedImage and keep must stay on one thread.
 */
#include "forest/ForestWashStampCache.h"

#include "forest/ForestSeason.h"
#include "forest/ForestWashStamp.h"

#include "platform/BackgroundWork.h"

#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <mutex>

namespace mirn {

// Packs the four fields into one number before the final mixing. The day passes through 32 bits so
// that a negative day does not spread its sign over the other fields. Two keys with one hash
// remain distinct, because the map also compares the fields.
std::size_t ForestWashStampCache::KeyHash::operator()(const Key& k) const noexcept {
    std::uint64_t h = static_cast<std::uint64_t>(k.stampIndex);
    h = h * 131 + static_cast<std::uint64_t>(k.token);
    h = h * 2 + (k.isDark ? 1 : 0);
    h = h * 400 + static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.seasonDay));
    return static_cast<std::size_t>(ForestRandom::fin(h));
}

ForestWashStampCache& ForestWashStampCache::shared() {
    static ForestWashStampCache cache;
    return cache;
}

QString ForestWashStampCache::maskPath(int stampIndex) {
    const QString name = QString::fromLatin1(ForestWashStamp::catalogue()[static_cast<std::size_t>(stampIndex)].name);
    return QStringLiteral(":/forest/forest_wash_%1.png").arg(QString(name).replace(QLatin1Char('-'), QLatin1Char('_')));
}

namespace {

QImage washStampMask(int stampIndex) {
    const QImage loaded(ForestWashStampCache::maskPath(stampIndex));
    return loaded.isNull() ? loaded : loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Decoded masks by catalogue index. The lock guards only the slots, never a decoding.
struct DecodedMasks {
    std::mutex lock;
    std::array<QImage, ForestWashStamp::kCount> images;
    std::array<bool, ForestWashStamp::kCount> decoded{};
};

DecodedMasks& decodedMasks() {
    static DecodedMasks masks;
    return masks;
}

QImage washStampTinted(const QImage& mask, ForestInkToken token, bool dark, int seasonDay) {
    QString hex;
    if (const auto frames = ForestInk::seasonalKeyframes(token)) {
        // Day 1 gives 0 and day 365 gives 364/365, about 0.997, so the last day stops just short
        // of a full turn. Days outside 1 to 365 are clamped to the nearer end.
        const double fraction = (std::min(std::max(seasonDay, 1), 365) - 1) / 365.0;
        hex = ForestSeason::blendHex(dark ? frames->second : frames->first, fraction);
    } else {
        const auto pair = ForestInk::hexPair(token);
        hex = dark ? pair.second : pair.first;
    }
    bool ok = hex.size() == 6;
    const uint rgb = ok ? hex.toUInt(&ok, 16) : 0;
    if (!ok)
        return {};
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    // The whole image is filled with opaque colour, then DestinationIn multiplies it by the mask's
    // alpha. Only the mask's alpha matters; its own colours are dropped.
    tinted.fill(QColor::fromRgb(rgb));
    {
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    return tinted;
}

}  // namespace

QImage ForestWashStampCache::mask(int stampIndex) {
    if (stampIndex < 0 || stampIndex >= ForestWashStamp::kCount)
        return {};
    DecodedMasks& masks = decodedMasks();
    const auto slot = static_cast<std::size_t>(stampIndex);
    {
        std::lock_guard guard(masks.lock);
        if (masks.decoded[slot])
            return masks.images[slot];
    }
    QImage image = washStampMask(stampIndex);
    std::lock_guard guard(masks.lock);
    // Of two threads that decoded it at once, the first to keep it wins; both images are the same.
    if (!masks.decoded[slot]) {
        masks.images[slot] = image;
        // Set even when the image is null, so a mask that failed to load is not tried again on
        // each request.
        masks.decoded[slot] = true;
    }
    return masks.images[slot];
}

void ForestWashStampCache::prepareMasks() {
    static const bool started = [] {
        platform::backgroundPool().start([] {
            for (int i = 0; i < ForestWashStamp::kCount; ++i)
                mask(i);
        });
        return true;
    }();
    Q_UNUSED(started);
}

QImage ForestWashStampCache::makeTinted(const Key& key) {
    const QImage stampMask = mask(key.stampIndex);
    return stampMask.isNull() ? QImage() : washStampTinted(stampMask, key.token, key.isDark, key.seasonDay);
}

QImage ForestWashStampCache::tintedImage(int stampIndex, ForestInkToken token, bool dark, int seasonDay) {
    ++m_clock;
    const Key key{stampIndex, token, dark, seasonDay};
    if (auto it = m_tinted.find(key); it != m_tinted.end()) {
        it->second.touched = m_clock;
        return it->second.image;
    }
    const QImage stampMask = mask(stampIndex);
    if (stampMask.isNull())
        return {};
    const QImage tinted = washStampTinted(stampMask, token, dark, seasonDay);
    if (tinted.isNull())
        return {};
    keep(key, tinted);
    return tinted;
}

void ForestWashStampCache::keep(const Key& key, const QImage& tinted) {
    ++m_clock;
    if (auto it = m_tinted.find(key); it != m_tinted.end()) {
        it->second.touched = m_clock;
        return;
    }
    // Making room before the insertion keeps the map at 160 entries or fewer. The scan for the
    // smallest touch time is linear, but runs only when a new key meets a full map.
    if (m_tinted.size() >= kTintedLimit) {
        auto oldest = m_tinted.begin();
        for (auto it = m_tinted.begin(); it != m_tinted.end(); ++it)
            if (it->second.touched < oldest->second.touched)
                oldest = it;
        m_tinted.erase(oldest);
    }
    m_tinted[key] = Tinted{tinted, m_clock};
}

}  // namespace mirn
