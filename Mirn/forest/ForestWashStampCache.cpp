#include "forest/ForestWashStampCache.h"

#include "forest/ForestSeason.h"
#include "forest/ForestWashStamp.h"

#include <QPainter>
#include <algorithm>

namespace mirn {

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

QImage washStampTinted(const QImage& mask, ForestInkToken token, bool dark, int seasonDay) {
    QString hex;
    if (const auto frames = ForestInk::seasonalKeyframes(token)) {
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
    tinted.fill(QColor::fromRgb(rgb));
    {
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    return tinted;
}

}  // namespace

QImage ForestWashStampCache::makeTinted(const Key& key) {
    if (key.stampIndex < 0 || key.stampIndex >= ForestWashStamp::kCount)
        return {};
    const QImage mask = washStampMask(key.stampIndex);
    return mask.isNull() ? QImage() : washStampTinted(mask, key.token, key.isDark, key.seasonDay);
}

QImage ForestWashStampCache::tintedImage(int stampIndex, ForestInkToken token, bool dark, int seasonDay) {
    ++m_clock;
    const Key key{stampIndex, token, dark, seasonDay};
    if (auto it = m_tinted.find(key); it != m_tinted.end()) {
        it->second.touched = m_clock;
        return it->second.image;
    }
    if (stampIndex < 0 || stampIndex >= ForestWashStamp::kCount)
        return {};
    auto mask = m_masks.find(stampIndex);
    if (mask == m_masks.end()) {
        QImage loaded = washStampMask(stampIndex);
        if (loaded.isNull())
            return {};
        mask = m_masks.emplace(stampIndex, std::move(loaded)).first;
    }
    const QImage tinted = washStampTinted(mask->second, token, dark, seasonDay);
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
