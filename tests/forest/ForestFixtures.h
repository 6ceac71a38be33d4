#pragma once

#include "forest/ForestMap.h"
#include "model/Habit.h"

#include <QCryptographicHash>
#include <QUuid>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mirn::test {

// Fixed identifiers, so that worlds built from them are the same on every run.
inline QUuid forestUuid(std::uint32_t n) {
    return QUuid(n, 0x1234, 0x4abc, 0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, static_cast<uchar>(n & 0xFF));
}

inline platform::Date forestDay(double day) { return platform::Date(788'918'400.0 + day * 86400.0); }

inline HabitSession forestSession(std::uint32_t id, const QUuid& habit, double day, double hours) {
    HabitSession s;
    s.id = forestUuid(id);
    s.habitId = habit;
    s.startedAt = forestDay(day);
    s.duration = hours * 3600.0;
    return s;
}

inline Habit forestPractice(std::uint32_t id, PracticeDomain domain, double createdDay, std::optional<PracticeDomain> secondary = std::nullopt) {
    Habit h;
    h.id = forestUuid(id);
    h.name = QStringLiteral("practice %1").arg(id);
    h.primaryDomain = domain;
    h.secondaryDomain = secondary;
    h.createdAt = forestDay(createdDay);
    return h;
}

// A practice with `count` sessions every `everyDays` days from its creation, each `hours` long,
// with identifiers from `firstSession` up.
inline Habit grownPractice(std::uint32_t id, PracticeDomain domain, double createdDay, int count, double everyDays, double hours,
                           std::uint32_t firstSession) {
    Habit h = forestPractice(id, domain, createdDay);
    for (int i = 0; i < count; ++i)
        h.practiceLog.push_back(forestSession(firstSession + static_cast<std::uint32_t>(i), h.id, createdDay + 0.5 + i * everyDays,
                                              hours * (0.6 + 0.1 * (i % 9))));
    return h;
}

// Eight practices, 2,000 hours over two years: the forest of someone who has practised for a while.
inline std::vector<Habit> matureForest() {
    std::vector<Habit> practices;
    const PracticeDomain domains[8] = {PracticeDomain::attention, PracticeDomain::knowledge, PracticeDomain::craft, PracticeDomain::expression,
                                       PracticeDomain::body, PracticeDomain::world, PracticeDomain::knowledge, PracticeDomain::body};
    for (std::uint32_t p = 0; p < 8; ++p) {
        // 250 sessions of about an hour each, every 2.9 days: 2,000 hours in all.
        Habit h = grownPractice(100 + p, domains[p], p * 3.0, 250, 2.9, 2000.0 / 1994.4, 100000 + p * 1000);
        if (p % 3 == 0)
            h.practiceLog[static_cast<std::size_t>(p * 7)].note = QStringLiteral("  a good one\n");
        if (p == 5)
            h.secondaryDomain = PracticeDomain::attention;
        practices.push_back(std::move(h));
    }
    return practices;
}

// A log of 50,000 sessions over four practices, one every ten minutes, 15 to 36 minutes each: the
// longest log the app is held to.
inline std::vector<Habit> fiftyThousandSessionPractices() {
    std::vector<Habit> practices;
    const PracticeDomain domains[4] = {PracticeDomain::craft, PracticeDomain::knowledge, PracticeDomain::body, PracticeDomain::attention};
    for (std::uint32_t p = 0; p < 4; ++p)
        practices.push_back(grownPractice(200 + p, domains[p], p * 0.01, 12500, 4 * 600.0 / 86400.0, 25.0 / 60.0, 1'000'000 + p * 20'000));
    return practices;
}

// A digest of every value of a map, bit for bit, for regression guards.
inline QByteArray forestDigest(const ForestMap& map) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto addDouble = [&](double v) { hash.addData(QByteArrayView(reinterpret_cast<const char*>(&v), sizeof v)); };
    auto addPoint = [&](ForestPoint p) { addDouble(p.x); addDouble(p.y); };
    auto addText = [&](const QString& t) { hash.addData(t.toUtf8()); hash.addData(QByteArrayView("|")); };
    auto addId = [&](const QUuid& id) { hash.addData(id.toRfc4122()); };
    for (const auto& b : map.branches) {
        addId(b.habitID);
        addDouble(b.baseBearing);
        for (const auto& p : b.points) {
            addPoint(p.position);
            addDouble(p.date.timeIntervalSinceReferenceDate());
            addId(p.sessionID);
        }
        for (const auto& p : b.path)
            addPoint(p);
    }
    for (const auto& s : map.springs)
        addPoint(s.position);
    for (const auto& c : map.cairns) {
        addPoint(c.position);
        addText(c.note);
    }
    for (const auto& o : map.overlooks) {
        addPoint(o.position);
        addDouble(o.tierHours);
    }
    for (const auto& l : map.landmarks) {
        addPoint(l.position);
        addText(l.reason);
        addText(ForestEncounters::Landmark::rawValue(l.kind));
    }
    for (const auto& b : map.bridges) {
        addPoint(b.position);
        addDouble(b.angle);
    }
    return hash.result().toHex().left(16);
}

}  // namespace mirn::test
