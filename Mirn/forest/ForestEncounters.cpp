/*
 * Turns branches and practice logs into four separate lists of places, joined by identifiers: a
 * branch names its practice and each of its points names a session. Springs need the branches
 * alone, while the other three look up session data through hashes built anew in each call, and a
 * point that finds no match there yields nothing. Overlooks and landmarks depend on which visit
 * came first, so both sort by date before deciding, with the identifier text as the last
 * tie-break.
 */
#include "forest/ForestEncounters.h"

#include "forest/ForestWorld.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn::ForestEncounters {

namespace {

constexpr double kDaySeconds = 86400.0;

// The values point into the caller's vector, so the hash must not outlive it or a change to its
// size. If an id repeats, the last practice wins, because insert replaces.
QHash<QUuid, const Habit*> practicesById(const std::vector<Habit>& practices) {
    QHash<QUuid, const Habit*> byId;
    for (const auto& p : practices)
        byId.insert(p.id, &p);
    return byId;
}

QHash<QUuid, ForestPoint> positionsBySession(const std::vector<Branch>& branches) {
    QHash<QUuid, ForestPoint> byId;
    for (const auto& b : branches)
        for (const auto& p : b.points)
            byId.insert(p.sessionID, p.position);  // a later point replaces an earlier one
    return byId;
}

// Steps of 60 degrees by enum value, in radians. Overlooks apply it as (sin, -cos), so value 0
// points towards negative y, and value 2 at distance 24 gives an offset of about (20.8, 12).
double domainBearing(PracticeDomain domain) { return static_cast<double>(static_cast<int>(domain)) * std::numbers::pi / 3.0; }

}  // namespace

PracticeDomain domainSector(ForestPoint point) { return ForestWorld::domainSector(point); }

// Only space, tab, newline and carriage return start a new word, so "tai-chi" becomes "Tai-chi".
// Spacing is kept as it is.
QString displayName(const QString& name) {
    QString out = name;
    bool wordStart = true;
    for (auto& c : out) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            wordStart = true;
            continue;
        }
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return out;
}

std::array<Landmark::Kind, 6> Landmark::allKinds() {
    return {Kind::waystone, Kind::standingStones, Kind::grotto, Kind::tendedField, Kind::shrine, Kind::hut};
}

// Names are picked by the enum's integer value, so their order must match the declaration of Kind.
QString Landmark::rawValue(Kind kind) {
    static const char* const kNames[6] = {"waystone", "standingStones", "grotto", "tendedField", "shrine", "hut"};
    return QString::fromLatin1(kNames[static_cast<int>(kind)]);
}

// Searches through rawValue, so both directions share one table. The match is exact: "Hut" or an
// empty text gives no kind.
std::optional<Landmark::Kind> Landmark::kindFromRaw(const QString& text) {
    for (const Kind kind : allKinds())
        if (rawValue(kind) == text)
            return kind;
    return std::nullopt;
}

// The cast relies on Kind running from 0 to 5 without gaps. Reordering the kinds or changing the
// salt gives existing sessions another figure.
Landmark::Kind Landmark::kindFor(const QUuid& sessionID, std::uint64_t seed) {
    return static_cast<Kind>((ForestRandom::idLow(sessionID) ^ seed ^ 0x1A4DEULL) % 6);
}

// Each branch offers its second point, but the area around the origin takes one spring, that of
// the first branch to reach it. With second points at distances 30, 34 and 50, in that order, the
// springs at 30 and 50 remain. The order of the branches therefore matters.
std::vector<Spring> springs(const std::vector<Branch>& branches) {
    std::vector<Spring> out;
    bool centralPlaced = false;
    for (const auto& branch : branches) {
        if (branch.points.size() < 2)
            continue;
        const BranchPoint& second = branch.points[1];
        const bool central = std::hypot(second.position.x, second.position.y) <= kCentralSpringRadius;
        if (central && centralPlaced)
            continue;
        out.push_back({branch.habitID, second.position, second.date});
        centralPlaced = centralPlaced || central;
    }
    return out;
}

std::vector<Cairn> cairns(const std::vector<Branch>& branches, const std::vector<Habit>& practices) {
    QHash<QUuid, QString> notes;
    for (const auto& practice : practices)
        for (const auto& session : practice.practiceLog)
            if (session.note) {
                // A blank note counts as none. It also leaves in place a note already stored under
                // the same session id, whereas a later note with text replaces it.
                const QString trimmed = session.note->trimmed();
                if (!trimmed.isEmpty())
                    notes.insert(session.id, trimmed);
            }
    std::vector<Cairn> out;
    for (const auto& branch : branches)
        for (const auto& point : branch.points)
            if (const auto found = notes.constFind(point.sessionID); found != notes.cend())
                out.push_back({point.sessionID, branch.habitID, point.position, point.date, *found});
    return out;
}

std::vector<Overlook> overlooks(const std::vector<Branch>& branches, const std::vector<Habit>& practices) {
    const auto byId = practicesById(practices);
    const auto positions = positionsBySession(branches);
    struct Visit {
        QUuid sessionID;
        platform::Date date;
        QUuid habitID;
        QString text;
    };
    // Hours of a domain come from several practices, so the points of all branches are merged into
    // one timeline before anything is added up.
    std::vector<Visit> visits;
    for (const auto& branch : branches)
        for (const auto& point : branch.points)
            visits.push_back({point.sessionID, point.date, branch.habitID, ForestRandom::idText(point.sessionID)});
    std::stable_sort(visits.begin(), visits.end(), [](const Visit& l, const Visit& r) {
        if (l.date != r.date)
            return l.date < r.date;
        return l.text < r.text;
    });
    // The first session of each identifier in its practice's log.
    QHash<const Habit*, QHash<QUuid, const HabitSession*>> logs;
    // Indexed by the integer value of the domain, which must stay within 0 to 5.
    double hours[6] = {0, 0, 0, 0, 0, 0};
    bool reached[6][kOverlookTiers.size()] = {};
    std::vector<Overlook> out;
    for (const Visit& visit : visits) {
        const Habit* practice = byId.value(visit.habitID, nullptr);
        if (!practice)
            continue;
        const auto position = positions.constFind(visit.sessionID);
        if (position == positions.cend())
            continue;
        // Each practice's log is indexed once, at its first visit, rather than searched again for
        // every point.
        auto log = logs.find(practice);
        if (log == logs.end()) {
            QHash<QUuid, const HabitSession*> first;
            for (const auto& s : practice->practiceLog)
                if (!first.contains(s.id))
                    first.insert(s.id, &s);
            log = logs.insert(practice, first);
        }
        const HabitSession* session = log->value(visit.sessionID, nullptr);
        if (!session)
            continue;
        const double h = session->duration / 3600.0;
        const int primary = static_cast<int>(practice->primaryDomain);
        std::vector<PracticeDomain> domains{practice->primaryDomain};
        if (practice->secondaryDomain) {
            // A second domain takes 45 percent of the time: a 10-hour session adds 5.5 hours to
            // the primary and 4.5 to the secondary, so the total is kept.
            hours[primary] += 0.55 * h;
            hours[static_cast<int>(*practice->secondaryDomain)] += 0.45 * h;
            domains.push_back(*practice->secondaryDomain);
        } else {
            hours[primary] += 1.0 * h;
        }
        for (const PracticeDomain domain : domains) {
            const int d = static_cast<int>(domain);
            // All tiers are tested because one visit can cross several: going from 15 to 120 hours
            // yields both the 20 and the 100 tier. The reached flag lets each tier of a domain
            // appear once, even if both domains of a practice are the same.
            for (std::size_t tier = 0; tier < kOverlookTiers.size(); ++tier) {
                if (hours[d] >= kOverlookTiers[tier] && !reached[d][tier]) {
                    reached[d][tier] = true;
                    const double theta = domainBearing(domain);
                    out.push_back({domain, kOverlookTiers[tier],
                                   {position->x + 24.0 * std::sin(theta), position->y - 24.0 * std::cos(theta)}, visit.date});
                }
            }
        }
    }
    return out;
}

std::vector<Landmark> landmarks(const std::vector<Branch>& branches, const std::vector<Habit>& practices, std::uint64_t seed) {
    const auto byId = practicesById(practices);
    const auto positions = positionsBySession(branches);
    struct Candidate {
        Landmark landmark;
        QString habitText;
        QString sessionText;
    };
    std::vector<Candidate> candidates;
    for (const auto& branch : branches) {
        const Habit* practice = byId.value(branch.habitID, nullptr);
        if (!practice)
            continue;
        const QString name = displayName(practice->name);
        const std::vector<HabitSession> sessions = BranchGenerator::sortedSessions(practice->practiceLog);
        if (sessions.empty())
            continue;
        // A session holds one reason, and the order of the tests sets the priority: long session
        // (9000 seconds, or 2.5 hours), then return, then anniversary.
        QHash<QUuid, QString> reasons;
        std::optional<platform::Date> previous;
        std::int64_t yearsMarked = 0;
        const platform::Date first = sessions.front().startedAt;
        for (const auto& s : sessions) {
            if (s.duration >= 9000.0 && !reasons.contains(s.id))
                reasons.insert(s.id, QStringLiteral("A long, deep session in ") + name);
            if (previous) {
                // Measured from start to start in whole days, so a gap of 29.9 days counts as 29
                // and does not qualify.
                const double days = std::floor((s.startedAt - *previous) / kDaySeconds);
                if (days >= 30.0 && !reasons.contains(s.id))
                    reasons.insert(s.id, QStringLiteral("You returned to %1 after %2 days away").arg(name).arg(static_cast<qint64>(days)));
            }
            // A year here is 365 days from the first session, cut to whole years.
            const auto years = static_cast<std::int64_t>(std::trunc((s.startedAt - first) / kDaySeconds / 365.0));
            if (years > yearsMarked) {
                // The year is marked even when the session already has another reason. A session
                // on day 400 that follows a 40-day gap keeps the return text, and the next session
                // does not inherit the anniversary.
                yearsMarked = years;
                if (!reasons.contains(s.id))
                    reasons.insert(s.id, QStringLiteral("A year of ") + name);
            }
            previous = s.startedAt;
        }
        for (const auto& s : sessions) {
            const auto reason = reasons.constFind(s.id);
            const auto position = positions.constFind(s.id);
            if (reason == reasons.cend() || position == positions.cend())
                continue;
            candidates.push_back({{Landmark::kindFor(s.id, seed), branch.habitID, *position, s.startedAt, *reason},
                                  ForestRandom::idText(branch.habitID), ForestRandom::idText(s.id)});
        }
    }
    // The spacing pass below favours whoever comes first, so this order decides which landmarks
    // survive. The keys after the date settle equal dates by position and then by identifiers.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& l, const Candidate& r) {
        if (l.landmark.date != r.landmark.date)
            return l.landmark.date < r.landmark.date;
        if (l.landmark.position.x != r.landmark.position.x)
            return l.landmark.position.x < r.landmark.position.x;
        if (l.landmark.position.y != r.landmark.position.y)
            return l.landmark.position.y < r.landmark.position.y;
        if (l.habitText != r.habitText)
            return l.habitText < r.habitText;
        return l.sessionText < r.sessionText;
    });
    std::vector<Landmark> kept;
    for (auto& c : candidates) {
        // Only kept landmarks block a place, and a distance of exactly 60 is enough. For
        // candidates at x = 0, 50 and 100 on one line, in date order, 50 is dropped and 100 stays,
        // since it is measured against 0 alone. The first candidate meets an empty list and is
        // always kept.
        const bool clear = std::all_of(kept.begin(), kept.end(), [&](const Landmark& k) {
            return std::hypot(k.position.x - c.landmark.position.x, k.position.y - c.landmark.position.y) >= kLandmarkSpacing;
        });
        if (clear)
            kept.push_back(std::move(c.landmark));
    }
    return kept;
}

}  // namespace mirn::ForestEncounters
