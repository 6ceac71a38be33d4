/*
 * Grows a trail for each practice that has sessions, from a root near the origin outwards, with
 * one point per session. Practices first receive bearings inside the sixth of a circle that
 * belongs to their main area; then a walk over the sorted sessions adds each one's length to a
 * radius and steers the heading by wander, rivers, tree stands and the fan's edges. Finally the
 * points are joined into a drawn line that bends around the lake. Randomness comes from the seed
 * and the ids, so equal input gives equal trails, and changing the order of random draws changes
 * the picture.
 */
#include "forest/ForestBranches.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn::BranchGenerator {

namespace {

constexpr double kBranchPi = std::numbers::pi;
// Half the width of an area's fan, 30 degrees. The six area bearings lie 60 degrees apart, so
// neighbouring fans meet without overlapping.
constexpr double kSixthPi = 0.5235987755982988;
constexpr double kRootRadius = 34.0;
constexpr double kStepPerHour = 20.0;

double branchClamp01(double v) {
    if (v >= 1.0)
        return 1.0;
    if (v >= 0.0)
        return v;
    return 0.0;  // negative or not a number
}

double branchSmooth(double v) { return (3.0 - 2.0 * v) * (v * v); }

double clampToFan(double a, double lo, double hi) {
    double r = a <= lo ? lo : a;
    if (r > hi)
        r = hi;
    return r;
}

// Length grows with time at 20 units an hour, so 5400 seconds give 30. A negative duration counts
// as zero.
double sessionStep(const HabitSession& s) { return std::max(s.duration, 0.0) / 3600.0 * kStepPerHour; }

// Bearing 0 points towards negative y and growing bearings turn towards positive x. The inverse is
// atan2(x, -y), as keepInFan uses it.
ForestPoint onBearing(double radius, double bearing) { return {radius * std::sin(bearing), -radius * std::cos(bearing)}; }

// Sessions are grouped in blocks of 40, and about 85 percent of the blocks hold one S-shaped bend,
// a full sine wave over 16 sessions. The bend starts 0 to 38 sessions into its block, so it can
// run into the next: a start of 38 covers offsets 38 to 53. The three draws happen before the
// test, so every session of a block sees the same bend.
double gapTerm(std::uint64_t gapHash, std::int64_t block, std::int64_t i) {
    std::uint64_t f = (gapHash ^ static_cast<std::uint64_t>(block)) * ForestRandom::C2;
    f ^= f >> 31;
    ForestRandom rng(f);
    const bool on = rng.unit() < 0.85;
    const std::int64_t start = 40 * block + static_cast<std::int64_t>(rng.unit() * 39.0);
    const double amp = rng.unit() < 0.5 ? -0.6 : 0.6;
    if (on && start <= i && i < start + 16)
        return std::sin((static_cast<double>(i - start) + 0.5) * 0.0625 * 2.0 * kBranchPi) * amp;
    return 0.0;
}

double length(ForestPoint v) { return std::hypot(v.x, v.y); }

// Moves a point out to 8 units beyond the shore along its ray from the centre. Unlike
// pushOutOfLake, it also moves points that are on land but closer than that margin. Next to the
// centre there is no usable direction, so the point stays.
ForestPoint liftOffShore(ForestPoint q, const ForestWorld::Lake& lake) {
    const double dx = q.x - lake.center.x;
    const double dy = q.y - lake.center.y;
    const double dist = std::hypot(dx, dy);
    if (dist > 0.0001) {
        const double r = lake.shore(std::atan2(dy, dx)) + 8.0;
        if (r > dist)
            return {lake.center.x + (dx / dist) * r, lake.center.y + (dy / dist) * r};
    }
    return q;
}

// 13 inner points of the centripetal Catmull-Rom span from p1 to p2, lifted off the shore.
std::vector<ForestPoint> centripetal(ForestPoint p0, ForestPoint p1, ForestPoint p2, ForestPoint p3, const ForestWorld::Lake& lake) {
    const double t0 = 0.0;
    const double t1 = std::sqrt(length({p1.x - p0.x, p1.y - p0.y})) + t0;
    const double t2 = t1 + std::sqrt(length({p2.x - p1.x, p2.y - p1.y}));
    const double t3 = t2 + std::sqrt(length({p3.x - p2.x, p3.y - p2.y}));
    std::vector<ForestPoint> out;
    // Two coinciding neighbours give equal knots and would divide by zero below. The empty result
    // tells path to leave the corner as it is.
    if (!(t1 > 0.0 && t2 > t1 && t3 > t2))
        return out;
    auto lerp = [](double f, ForestPoint a, ForestPoint b) { return ForestPoint{f * (b.x - a.x) + a.x, f * (b.y - a.y) + a.y}; };
    out.reserve(13);
    for (int m = 1; m <= 13; ++m) {
        // Dividing by 14 while m runs from 1 to 13 leaves out both end points, which the caller
        // already has in its line.
        const double t = static_cast<double>(m) * (t2 - t1) / 14.0 + t1;
        const ForestPoint a1 = lerp(t / t1, p0, p1);
        const ForestPoint a2 = lerp((t - t1) / (t2 - t1), p1, p2);
        const ForestPoint a3 = lerp((t - t2) / (t3 - t2), p2, p3);
        const ForestPoint b1 = lerp(t / t2, a1, a2);
        const ForestPoint b2 = lerp((t - t1) / (t3 - t1), a2, a3);
        out.push_back(liftOffShore(lerp((t - t1) / (t2 - t1), b1, b2), lake));
    }
    return out;
}

// The result is in degrees. Both vectors must have a length above zero; path checks this before it
// calls.
double angleBetween(ForestPoint u, ForestPoint v) {
    const double lu = length(u);
    const double lv = length(v);
    const double c = std::clamp((u.x * v.x + u.y * v.y) / (lu * lv), -1.0, 1.0);
    return std::acos(c) * 180.0 / kBranchPi;
}

ForestPoint minus(ForestPoint a, ForestPoint b) { return {a.x - b.x, a.y - b.y}; }

// Holds the id text so that it is made once per session and not in each comparison. The pointer
// refers into the caller's vector.
struct SessionKey {
    const HabitSession* session;
    QString text;
};

}  // namespace

// Brings an angle into the range above -pi up to and including pi: 3.5 pi leaves 1.5 pi after fmod
// and becomes -0.5 pi.
double wrapAngle(double a) {
    double d = std::fmod(a, 2.0 * kBranchPi);
    if (d > kBranchPi)
        d -= 2.0 * kBranchPi;
    if (d <= -kBranchPi)
        d += 2.0 * kBranchPi;
    return d;
}

// The enumerator's value times 60 degrees, wrapped: value 4 gives 240 degrees and so -120.
// Reordering the areas would therefore move their trails.
double domainBaseAngle(PracticeDomain domain) {
    const double a = static_cast<double>(static_cast<int>(domain)) * kBranchPi / 3.0;
    return std::atan2(std::sin(a), std::cos(a));
}

std::vector<HabitSession> sortedSessions(const std::vector<HabitSession>& sessions) {
    std::vector<SessionKey> keys;
    keys.reserve(sessions.size());
    for (const auto& s : sessions)
        keys.push_back({&s, ForestRandom::idText(s.id)});
    // Equal start times are settled by the id text, so the stored order of the log does not affect
    // the trail.
    std::sort(keys.begin(), keys.end(), [](const SessionKey& l, const SessionKey& r) {
        if (l.session->startedAt != r.session->startedAt)
            return l.session->startedAt < r.session->startedAt;
        return l.text < r.text;
    });
    std::vector<HabitSession> out;
    out.reserve(sessions.size());
    for (const auto& k : keys)
        out.push_back(*k.session);
    return out;
}

// Finds the middle of the widest free stretch of the fan, counting its two edges as neighbours.
// With base 0 and one bearing at 0, both halves are equally wide and the first wins, giving about
// -0.262.
double widestGapMidpoint(const std::vector<double>& placed, double base) {
    const double lo = base - kSixthPi;
    const double hi = base + kSixthPi;
    std::vector<double> edges{lo};
    std::vector<double> kept;
    for (double q : placed) {
        // Shifts the bearing by whole turns to the value closest to base, so that fans lying
        // across the wrap at pi compare correctly.
        const double near = wrapAngle(q - base) + base;
        if (near > lo && near < hi)
            kept.push_back(near);
    }
    std::sort(kept.begin(), kept.end());
    edges.insert(edges.end(), kept.begin(), kept.end());
    edges.push_back(hi);
    double bestF = edges[0];
    double bestG = edges[1];
    for (std::size_t k = 1; k + 1 < edges.size(); ++k)
        if (edges[k + 1] - edges[k] > bestG - bestF) {
            bestF = edges[k];
            bestG = edges[k + 1];
        }
    return (bestG + bestF) * 0.5;
}

// Pushes a candidate until it is 0.6 radians from the placed bearings or the fan stops it. With
// base 0, a placed 0.1 and a candidate of 0.2, the push aims for 0.7 and the edge holds it at
// about 0.524. A fan is about 1.047 wide, so three trails cannot all keep that spacing, and the
// number of passes is limited because pushes can undo one another.
double separated(double candidate, const std::vector<double>& placed, double base) {
    const double lo = base - kSixthPi;
    const double hi = base + kSixthPi;
    double r = clampToFan(candidate, lo, hi);
    if (placed.empty())
        return r;
    for (int pass = 0; pass < 8; ++pass) {
        bool changed = false;
        for (double q : placed) {
            const double diff = wrapAngle(r - q);
            if (std::abs(diff) < 0.6) {
                const double push = diff < 0.0 ? -(0.6 - std::abs(diff)) : 0.6 - std::abs(diff);
                const double o = clampToFan(r + push, lo, hi);
                if (o != r) {
                    r = o;
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
    }
    // Crowding may still leave the result almost on top of another trail. Closer than 0.05, the
    // widest gap is used instead.
    for (double q : placed)
        if (std::abs(wrapAngle(r - q)) < 0.05)
            return widestGapMidpoint(placed, base);
    return r;
}

double medianStep(const std::vector<HabitSession>& sessions) {
    if (sessions.empty())
        return kStepPerHour;
    std::vector<double> steps;
    steps.reserve(sessions.size());
    for (const auto& s : sessions)
        steps.push_back(sessionStep(s));
    std::sort(steps.begin(), steps.end());
    // An even count takes the upper of the two middle values: 10, 20, 30, 40 gives 30.
    return steps[steps.size() / 2];
}

ForestPoint pushOutOfLake(ForestPoint p, const ForestWorld::Lake& lake) {
    const double dx = p.x - lake.center.x;
    const double dy = p.y - lake.center.y;
    const double phi = std::atan2(dy, dx);
    const double dist = std::hypot(dx, dy);
    const double r = lake.shore(phi);
    if (r >= dist) {
        const double m = std::max(dist, 0.0001);
        return {lake.center.x + (dx / m) * (r + 8.0), lake.center.y + (dy / m) * (r + 8.0)};
    }
    return p;
}

// Brings a point back to the nearest edge of its fan at the same distance from the origin. That
// can land it in the lake, so it then walks outwards in steps of 8 until it clears the shore by 8.
// The number of steps follows from the lake's diameter: a maxRadius of 100 gives n = 27.
ForestPoint keepInFan(ForestPoint p, double base, const ForestWorld::Lake& lake) {
    const double a = wrapAngle(std::atan2(p.x, -p.y) - base);
    if (std::abs(a) <= kSixthPi)
        return p;
    double d = std::hypot(p.x, p.y);
    const double bearing = std::clamp(a, -kSixthPi, kSixthPi) + base;
    const auto n = static_cast<int>(std::ceil(lake.maxRadius * 2.0 * 0.125)) + 2;
    for (int k = 0; k <= n; ++k) {
        const ForestPoint q = onBearing(d, bearing);
        const double qx = q.x - lake.center.x;
        const double qy = q.y - lake.center.y;
        if (std::hypot(qx, qy) >= lake.shore(std::atan2(qy, qx)) + 8.0)
            return q;
        d += 8.0;
    }
    return onBearing(d, bearing);
}

// Places practices in order of creation, with the id text settling ties. As a bearing depends on
// those placed before it, adding a newer practice leaves older trails where they are. The results
// point into the given vector, which must outlive them.
std::vector<Bearing> bearings(const std::vector<Habit>& practices, std::uint64_t seed) {
    struct Entry {
        const Habit* practice;
        QString text;
    };
    std::vector<Entry> order;
    order.reserve(practices.size());
    for (const auto& p : practices)
        order.push_back({&p, ForestRandom::idText(p.id)});
    std::sort(order.begin(), order.end(), [](const Entry& l, const Entry& r) {
        if (l.practice->createdAt != r.practice->createdAt)
            return l.practice->createdAt < r.practice->createdAt;
        return l.text < r.text;
    });
    std::vector<double> placed;
    std::vector<Bearing> result;
    for (const auto& entry : order) {
        const Habit& practice = *entry.practice;
        const double base = domainBaseAngle(practice.primaryDomain);
        ForestRandom rng(ForestRandom::idLow(practice.id) ^ seed ^ 0xFA77ULL);
        // The first guess lies within about 0.449 of the area's bearing, inside the fan's half
        // width of 0.524.
        const double candidate = (rng.unit() * 2.0 - 1.0) * 0.4487989505128276 + base;
        const double bearing = separated(candidate, placed, base);
        placed.push_back(bearing);
        // A practice without sessions still takes up its bearing, so its first session later does
        // not shift the others. Leaving it out here also guarantees branches a non-empty log.
        if (!practice.practiceLog.empty())
            result.push_back({&practice, bearing});
    }
    return result;
}

std::vector<Branch> branches(const std::vector<Habit>& practices, std::uint64_t seed, double lengthJitter) {
    const ForestWorld::Lake lake = ForestWorld::lake(seed);
    const ForestWorld::RiverCourse rivers[2] = {ForestWorld::river(0, seed), ForestWorld::river(1, seed)};
    std::vector<Branch> result;
    std::vector<ForestStand> stands;
    for (const Bearing& placed : bearings(practices, seed)) {
        const Habit& practice = *placed.practice;
        StandCache cache;
        const double base = domainBaseAngle(practice.primaryDomain);
        const double theta = clampToFan(placed.bearing, base - kSixthPi, base + kSixthPi);
        const std::vector<HabitSession> sessions = sortedSessions(practice.practiceLog);

        Branch branch;
        branch.habitID = practice.id;
        branch.domain = practice.primaryDomain;
        branch.secondary = practice.secondaryDomain;
        branch.baseBearing = theta;
        branch.isSettled = practice.isArchived;
        branch.points.reserve(sessions.size() + 1);
        const ForestPoint root = keepInFan(pushOutOfLake(onBearing(kRootRadius, theta), lake), base, lake);
        // The root is point 0, so session i becomes point i + 1. Its date is the earlier of
        // creation and first session, which covers sessions logged for a time before the practice
        // existed.
        branch.points.push_back({root, std::min(sessions.front().startedAt, practice.createdAt), practice.id});

        const std::uint64_t key = ForestRandom::idLow(practice.id) ^ seed;
        ForestRandom traits(key ^ 0xB12AULL);
        const double phaseA = traits.unit() * 2.0 * kBranchPi;
        const double phaseB = traits.unit() * 2.0 * kBranchPi;
        const double reachFactor = traits.unit() * 0.46 + 0.82;
        const double swayAbs = traits.unit() * 0.44 + 0.78;
        const double coin = traits.unit();

        const double median = medianStep(sessions);
        const double byMedian = median * 40.0;
        const double byFactor = reachFactor * 760.0;
        // Radius over which the main wander wave completes one turn. The factor gives 623 to 973
        // units, and long sessions stretch it: a median step of 20 asks for 800, which beats a
        // factor of 1.0 with 760.
        const double reach = byMedian > byFactor ? byMedian : byFactor;
        const double reachD = std::max(1.0, reach);
        const double standRaw = median * 8.8;
        // How far ahead tree stands are noticed, between 110 and 320 units: a median step of 20
        // gives 176.
        const double standReach = standRaw < 110.0 ? 110.0 : std::min(standRaw, 320.0);
        const double sway = (coin < 0.5 ? -swayAbs : swayAbs) * 0.55;
        std::uint64_t g = (((key ^ 0x5CEAULL) * ForestRandom::G) ^ 0x5BULL) * ForestRandom::C1;
        const std::uint64_t gapHash = g ^ (g >> 29);
        const double probeHalf = standReach + 220.0;
        const double probeSide = 2.0 * probeHalf;

        double h = theta;
        double r = kRootRadius;
        double standState = 0.0;
        for (std::size_t index = 0; index < sessions.size(); ++index) {
            const HabitSession& s = sessions[index];
            const auto i = static_cast<std::int64_t>(index);
            double step = sessionStep(s);
            if (lengthJitter > 0.0) {
                // The jitter depends on the session's own id, so adding or removing other sessions
                // leaves its length unchanged. A lengthJitter of 0.2 scales steps by 0.8 to 1.2.
                ForestRandom jitter(ForestRandom::idLow(s.id) ^ seed ^ 0x57121DE5747ULL ^ (ForestRandom::idHigh(s.id) * ForestRandom::G));
                step = step * ((jitter.unit() * 2.0 - 1.0) * lengthJitter + 1.0);
            }
            // Close to the root the trail runs straight, because a small radius would turn any
            // sideways move into a large change of bearing. With one-hour sessions the radius is
            // 34, then 54, then 74, so steering begins with the third.
            if (r >= 56.5) {
                const ForestPoint pos = onBearing(r, h);
                const double t = r * 2.0 * kBranchPi / reachD;
                const double wander = std::sin(phaseA + t) * 0.68 + std::sin(t * 1.61 + phaseB) * 0.32;
                double riverPush = 0.0;
                for (const auto& river : rivers) {
                    const double dy = river.y(pos.x) - pos.y;
                    const double ady = std::abs(dy);
                    if (1e-9 < ady && ady < 300.0) {
                        // The weight is zero at the river line, reaches full strength 34 units
                        // away, holds to 150 and fades out at 300. At 17 units it is one half.
                        const double w = branchSmooth(branchClamp01(ady / 34.0)) * branchSmooth(branchClamp01((300.0 - ady) / 150.0));
                        if (w > 0.0) {
                            const double slope = (river.y(pos.x + 8.0) - river.y(pos.x - 8.0)) * 0.0625;
                            // Measures how far the heading departs from crossing the river
                            // squarely: zero straight across, strongest when running alongside.
                            // With the sign change below, the turn leads towards the side on which
                            // the river lies.
                            double v = (std::cos(h) * slope - std::sin(h)) / std::sqrt(slope * slope + 1.0);
                            if (dy > 0.0)
                                v = -v;
                            riverPush = riverPush + w * 0.52 * v;
                        }
                    }
                }
                double b = 0.0;
                const std::int64_t block = i / 40;
                // A bend begun late in the previous block may still be running here.
                if (i >= 40)
                    b += gapTerm(gapHash, block - 1, i);
                b += gapTerm(gapHash, block, i);
                const double steer = (wander * sway + riverPush) + b;
                // The tanh term pulls the heading back to the starting bearing, more firmly as the
                // same angle means a wider drift: 0.1 radians off at radius 650 gives about -0.26.
                // It stays within 0.34, so it tempers the other influences without overruling
                // them.
                const double turn = std::tanh(wrapAngle(h - theta) * r / 65.0) * -0.34 + steer;

                stands.clear();
                const ForestRect probe{pos.x - probeHalf, pos.y - probeHalf, pos.x - probeHalf + probeSide, pos.y - probeHalf + probeSide};
                ForestWorld::groveStands(probe, seed, cache, stands);
                ForestWorld::solitaryStands(probe, seed, cache, stands);
                const double sn = std::sin(h + turn);
                const double cs = std::cos(h + turn);
                double standPush = 0.0;
                for (const ForestStand& stand : stands) {
                    const double vx = stand.center.x - pos.x;
                    const double vy = stand.center.y - pos.y;
                    // Splits the way to the stand into a part along the intended heading and a
                    // sideways part, which is positive on the side of growing bearings.
                    const double ahead = sn * vx - cs * vy;
                    if (0.0 < ahead && ahead < standReach) {
                        const double lateral = sn * vy + cs * vx;
                        const double L = std::abs(lateral);
                        const double rr = stand.radius + 14.0;
                        if (rr > L) {
                            const double a = L / rr;
                            const double tt = branchClamp01(ahead / 34.0);
                            // The floor under the divisor lets the push fade to zero for a stand
                            // dead ahead, where a tiny offset would otherwise flip it between full
                            // left and full right. With rr 40 and a lateral of 20 the sideways
                            // factor is -0.35, a turn away from the stand.
                            const double den = (L <= 0.35 * rr) ? 0.35 * rr : L;
                            standPush = standPush
                                + ((1.0 - ahead / standReach) * 0.65 + 0.35)
                                    * (branchSmooth(tt) * (lateral / den * -1.4 * (1.0 - a) * (1.0 - a)));
                        }
                    }
                }
                // Half of the previous value carries over, so avoidance builds up and dies away
                // over several sessions. The tanh keeps it within 0.46.
                standState = standState * 0.5 + (std::tanh(standPush / 0.46) * 0.46) * 0.5;
                // Converts a steering angle into a change of bearing: the sideways move, step
                // times the tangent, divided by the radius. A total of 0.2 with step 20 at radius
                // 100 gives about 0.04. The inner tanh keeps the angle below 0.72, well short of
                // where the tangent explodes.
                const double k = std::clamp(std::tan(std::tanh((turn + standState) / 0.72) * 0.72) * step / r, -0.3, 0.3);
                const double dd = wrapAngle(h - base);
                // Room left before the fan's edge in the direction of the turn. Within the last
                // 0.3 radians the turn shrinks in proportion, so 0.1 left allows a third of it,
                // while turning back inwards is not slowed by the near edge.
                const double room = (k >= 0.0 ? -dd : dd) + kSixthPi;
                const double f = room >= 0.0 ? std::min(room / 0.3, 1.0) : 0.0;
                h = h + f * k;
            }
            r = r + step;
            // The corrected point is stored but r and h stay as they were, so a detour around the
            // lake does not disturb the rest of the walk.
            const ForestPoint p = keepInFan(pushOutOfLake(onBearing(r, h), lake), base, lake);
            branch.points.push_back({p, s.startedAt, s.id});
        }
        branch.path = path(branch.points, lake, ForestRandom::idLow(practice.id) ^ seed ^ 0xDE704EULL);
        result.push_back(std::move(branch));
    }
    return result;
}

// Degrees by which the line changes direction at b, 0 when it runs straight on or when either leg
// is too short to have a direction.
double turnAngle(ForestPoint a, ForestPoint b, ForestPoint q) {
    const double g = length(minus(b, a));
    const double h = length(minus(q, b));
    if (!(g > 1e-6 && h > 1e-6))
        return 0.0;
    const double dot = (b.y - a.y) * (q.y - b.y) + (b.x - a.x) * (q.x - b.x);
    return std::acos(std::clamp(dot / (g * h), -1.0, 1.0)) * 180.0 / kBranchPi;
}

// Leads from one point to the other around the lake centre by the shorter way, blending the two
// radii and rising to 8 beyond the shore where needed. Both ends are kept exactly.
std::vector<ForestPoint> shoreArc(const ForestWorld::Lake& lake, std::uint64_t hash, ForestPoint from, ForestPoint to) {
    const ForestPoint c = lake.center;
    const double rA = length(minus(from, c));
    const double rB = length(minus(to, c));
    if (rA <= 0.0001 || rB <= 0.0001)
        return {from, to};
    const double alphaA = std::atan2(from.y - c.y, from.x - c.x);
    const double alphaB = std::atan2(to.y - c.y, to.x - c.x);
    double delta = wrapAngle(alphaB - alphaA);
    // With the points on opposite sides both ways are equally long and rounding could pick either,
    // so one bit of the hash decides.
    if (std::abs(std::abs(delta) - kBranchPi) < 1e-9) {
        std::uint64_t x = ((hash * ForestRandom::G) ^ 0x517EULL) * ForestRandom::C1;
        x ^= x >> 29;
        x *= ForestRandom::C2;
        x ^= x >> 31;
        delta = (x & 1U) == 0 ? kBranchPi : -kBranchPi;
    }
    // Pieces span at most 10 degrees, with no fewer than six: an angle of 2.0 gives 12 pieces, 0.5
    // gives 6.
    const int n = std::max(6, static_cast<int>(std::ceil(std::abs(delta) / 0.17453292519943295)));
    std::vector<ForestPoint> out;
    out.reserve(static_cast<std::size_t>(n) + 1);
    out.push_back(from);
    for (int j = 1; j < n; ++j) {
        const double p = static_cast<double>(j) / static_cast<double>(n);
        double ease = 1.0;
        // The lift fades in over the first quarter and out over the last, so the arc meets its
        // ends without a jump. At p = 0.125 half of it applies.
        if (p < 0.25 || p > 0.75) {
            const double s = std::clamp(4.0 * std::min(p, 1.0 - p), 0.0, 1.0);
            ease = (3.0 - 2.0 * s) * (s * s);
        }
        const double angle = delta * p + alphaA;
        const double base = p * (rB - rA) + rA;
        // Cut off at zero, so a stretch already farther out is not drawn in towards the shore.
        const double extra = std::max(0.0, lake.shore(angle) + 8.0 - base);
        const double rad = extra * ease + base;
        out.push_back({c.x + rad * std::cos(angle), c.y + rad * std::sin(angle)});
    }
    out.push_back(to);
    return out;
}

std::vector<ForestPoint> path(const std::vector<BranchPoint>& points, const ForestWorld::Lake& lake, std::uint64_t salt) {
    std::vector<ForestPoint> positions;
    positions.reserve(points.size());
    for (const auto& p : points)
        positions.push_back(p.position);
    return path(positions, lake, salt);
}

// Joins the positions in order and passes through each of them. Segments that come near the lake
// are replaced by shore arcs, and a straight neighbour of an arc may gain a curve that softens the
// corner between them.
std::vector<ForestPoint> path(const std::vector<ForestPoint>& pos, const ForestWorld::Lake& lake, std::uint64_t salt) {
    const std::size_t n = pos.size();
    if (n < 2)
        return pos;
    const ForestPoint c = lake.center;
    const double threshold = lake.maxRadius + 8.0;
    std::vector<bool> marked(n - 1, false);
    std::vector<std::vector<ForestPoint>> arcs(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const ForestPoint a = pos[k];
        const ForestPoint b = pos[k + 1];
        const ForestPoint t = minus(b, a);
        const double l2 = t.y * t.y + t.x * t.x;
        ForestPoint q = a;
        if (l2 > 0.0) {
            double w = ((c.y - a.y) * t.y + (c.x - a.x) * t.x) / l2;
            if (!(w > 0.0))
                w = 0.0;
            else if (w >= 1.0)
                w = 1.0;
            q = {a.x + t.x * w, a.y + t.y * w};
        }
        // Compares the segment's closest point to the centre with the lake's largest radius plus
        // 8, a simple circle test that may also mark segments the actual shore does not reach.
        if (threshold > std::hypot(c.x - q.x, c.y - q.y)) {
            marked[k] = true;
            const std::uint64_t hash = ForestRandom::fin((static_cast<std::uint64_t>(k) + 1) ^ (salt * ForestRandom::G));
            arcs[k] = shoreArc(lake, hash, a, b);
        }
    }
    std::vector<ForestPoint> out{pos[0]};
    for (std::size_t l = 1; l < n; ++l) {
        if (!marked[l - 1]) {
            out.push_back(pos[l]);
            continue;
        }
        const std::vector<ForestPoint>& d = arcs[l - 1];
        if (l >= 2 && !marked[l - 2]) {
            const ForestPoint p0 = pos[l >= 3 ? l - 3 : 0];
            const ForestPoint p1 = pos[l - 2];
            const ForestPoint p2 = d[0];
            const ForestPoint p3 = d.size() >= 2 ? d[1] : d[0];
            const std::vector<ForestPoint> blend = centripetal(p0, p1, p2, p3, lake);
            if (!blend.empty()) {
                const ForestPoint last = blend.back();
                const ForestPoint in = minus(p2, p1);
                const ForestPoint outDir = minus(p3, p2);
                const double a1 = (length(in) > 1e-6 && length(outDir) > 1e-6) ? angleBetween(in, outDir) : 0.0;
                const ForestPoint v = minus(p2, last);
                bool use = false;
                if (length(outDir) > 1e-6 && length(v) > 1e-6)
                    use = a1 > angleBetween(outDir, v);
                else
                    use = a1 > 0.0;
                // The curve goes before the last point, because the arc's start is already in the
                // line. It is used when it meets the arc at a smaller angle than the straight
                // segment would.
                if (use)
                    out.insert(out.end() - 1, blend.begin(), blend.end());
            }
        }
        // Skips the arc's first point, which is the position added last.
        out.insert(out.end(), d.begin() + 1, d.end());
        if (l < n - 1 && !marked[l]) {
            const ForestPoint p0 = d.size() >= 2 ? d[d.size() - 2] : d[0];
            const ForestPoint p1 = d.back();
            const ForestPoint p2 = pos[l + 1];
            const ForestPoint p3 = l + 2 < n ? pos[l + 2] : pos[l + 1];
            const std::vector<ForestPoint> blend = centripetal(p0, p1, p2, p3, lake);
            // On the way out the curve follows the arc's end, and the next round adds the position
            // it leads to. It is kept when its first point turns less sharply than the direct
            // line.
            if (!blend.empty() && turnAngle(p0, p1, p2) > turnAngle(p0, p1, blend[0]))
                out.insert(out.end(), blend.begin(), blend.end());
        }
    }
    return out;
}

}  // namespace mirn::BranchGenerator
