#include "forest/FrontierField.h"

#include "forest/ForestBranches.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace mirn {

namespace {
constexpr double kFrontierCell = 220.0;

std::int64_t frontierCellOf(double v) { return static_cast<std::int64_t>(std::floor(v / kFrontierCell)); }

std::string_view frontierDomainRaw(PracticeDomain domain) {
    for (const auto& [value, raw] : RawValues<PracticeDomain>::table)
        if (value == domain)
            return raw;
    return {};
}
}  // namespace

std::int64_t FrontierField::bucketKey(std::int64_t x, std::int64_t y) {
    // Cells of a forest stay far inside 32 bits.
    return (x << 32) ^ (y & 0xFFFFFFFFLL);
}

FrontierField::FrontierField(const std::vector<Branch>& branches, std::uint64_t seed, ForestPoint clearingCenter,
                             double clearingRadius, double washRadius, double inkRadius, double toneRadius)
    : m_clearingCenter(clearingCenter), m_clearingRadius(clearingRadius), m_washRadius(washRadius), m_inkRadius(inkRadius),
      m_toneRadius(toneRadius), m_seed(seed) {
    if (washRadius > inkRadius || (toneRadius != 0.0 && washRadius > toneRadius))
        qFatal("FrontierField: wash radius beyond the ink or tone radius");
    for (const Branch& branch : branches) {
        const TrailOwner owner{branch.domain, branch.isSettled};
        for (std::size_t k = 0; k + 1 < branch.points.size(); ++k) {
            const ForestPoint a = branch.points[k].position;
            const ForestPoint b = branch.points[k + 1].position;
            for (std::int64_t x = frontierCellOf(std::min(a.x, b.x)); x <= frontierCellOf(std::max(a.x, b.x)); ++x)
                for (std::int64_t y = frontierCellOf(std::min(a.y, b.y)); y <= frontierCellOf(std::max(a.y, b.y)); ++y)
                    m_buckets[bucketKey(x, y)].push_back({a, b, owner});
        }
    }
    m_searchRingCap = static_cast<int>(std::ceil((std::max(inkRadius, toneRadius) + 18.0) / kFrontierCell)) + 1;
}

bool FrontierField::ownerLess(const TrailOwner& a, const TrailOwner& b) {
    const std::string_view ra = frontierDomainRaw(a.domain);
    const std::string_view rb = frontierDomainRaw(b.domain);
    if (ra != rb)
        return ra < rb;
    return !a.isSettled && b.isSettled;
}

std::optional<FrontierField::Nearest> FrontierField::nearest(ForestPoint p) const {
    if (m_buckets.empty())
        return std::nullopt;
    const std::int64_t cx = frontierCellOf(p.x);
    const std::int64_t cy = frontierCellOf(p.y);
    std::optional<Nearest> best;
    for (int i = 0;; ++i) {
        for (std::int64_t x = cx - i; x <= cx + i; ++x) {
            for (std::int64_t y = cy - i; y <= cy + i; ++y) {
                if (std::max(std::llabs(x - cx), std::llabs(y - cy)) != i)
                    continue;
                const auto it = m_buckets.find(bucketKey(x, y));
                if (it == m_buckets.end())
                    continue;
                for (const IndexedSegment& s : it->second) {
                    const double vx = s.b.x - s.a.x;
                    const double vy = s.b.y - s.a.y;
                    const double L = vx * vx + vy * vy;
                    double t = 0.0;
                    if (L > 0.0) {
                        t = ((p.x - s.a.x) * vx + (p.y - s.a.y) * vy) / L;
                        t = t < 0.0 ? 0.0 : (t >= 1.0 ? 1.0 : t);
                    }
                    const double d = std::hypot(p.x - (s.a.x + t * vx), p.y - (s.a.y + t * vy));
                    if (!best || d < best->distance || (d == best->distance && ownerLess(s.owner, best->owner)))
                        best = Nearest{d, s.owner};
                }
            }
        }
        if (best && (i * kFrontierCell >= best->distance || i >= m_searchRingCap))
            return best;
        if (!best && i >= m_searchRingCap)
            return std::nullopt;
    }
}

double FrontierField::jitter(ForestPoint p) const {
    const auto cx = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(p.x * 0.0625)));
    const auto cy = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(p.y * 0.0625)));
    std::uint64_t h = m_seed * ForestRandom::G;
    h = (h ^ cx) * ForestRandom::C1;
    h = (h ^ cy) * ForestRandom::C2;
    h ^= 0xF12717ULL;
    ForestRandom rng(h);
    return (rng.unit() * 2.0 - 1.0) * 18.0;
}

std::optional<PlateStage> FrontierField::stage(ForestPoint p) const {
    const auto n = nearest(p);
    if (!n)
        return std::nullopt;
    const double d = n->distance + jitter(p);
    if (d <= m_washRadius)
        return PlateStage::washed;
    if (d <= m_inkRadius)
        return PlateStage::inked;
    return std::nullopt;
}

double FrontierField::tone(ForestPoint p) const {
    if (m_toneRadius <= 0.0)
        return 0.0;
    const auto n = nearest(p);
    if (!n)
        return 0.0;
    const double d = n->distance + jitter(p);
    if (d <= m_washRadius)
        return 1.0;
    return std::clamp((m_toneRadius - d) / 2000.0, 0.0, 1.0);
}

}  // namespace mirn
