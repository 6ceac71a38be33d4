#include "practices/ForestMetadata.h"

#include "platform/Clock.h"
#include "platform/DatabaseQueue.h"
#include "platform/Json.h"
#include "platform/SqliteConnection.h"
#include "practices/HabitStore.h"

#include <QRandomGenerator64>
#include <cmath>
#include <exception>
#include <limits>

namespace mirn {

namespace ForestMetadata {

QString lastSeenKey(ForestSurface surface)
{
    return QLatin1String(surface == ForestSurface::vignette ? kLastSeenVignetteKey : kLastSeenMapKey);
}

QString lastSeenText(platform::Date date, const QUuid& sessionID)
{
    const double seconds = std::round(date.timeIntervalSince1970() * 1000.0) / 1000.0;
    return platform::json::defaultDoubleText(seconds) + QLatin1Char('|') + platform::json::uuidText(sessionID);
}

std::optional<std::pair<platform::Date, QUuid>> parseLastSeen(const QString& text)
{
    // One split, at the first bar after some text: leading bars only mark empty texts, which are
    // dropped without using up the split.
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char('|'))
        ++start;
    const qsizetype bar = text.indexOf(QLatin1Char('|'), start);
    if (bar < 0)
        return std::nullopt;
    const QString first = text.mid(start, bar - start);
    const QString second = text.mid(bar + 1);
    if (second.isEmpty())
        return std::nullopt;
    if (first.trimmed() != first)
        return std::nullopt;
    bool isNumber = false;
    const double seconds = first.toDouble(&isNumber);
    const std::optional<QUuid> session = parseHabitUuid(second);
    if (!isNumber || !session)
        return std::nullopt;
    return std::make_pair(platform::Date::fromTimeIntervalSince1970(seconds), *session);
}

namespace {

// Decimal digits after an optional sign; the magnitude when it fits 64 bits unsigned.
std::optional<std::pair<bool, std::uint64_t>> forestDecimal(const QString& text, bool allowMinus)
{
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('+') || (allowMinus && text.at(0) == QLatin1Char('-')))) {
        negative = text.at(0) == QLatin1Char('-');
        index = 1;
    }
    if (index >= text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; index < text.size(); ++index) {
        const QChar c = text.at(index);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c.unicode() - u'0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return std::make_pair(negative, value);
}

}  // namespace

std::optional<std::uint64_t> parseSeed(const QString& text)
{
    const auto parsed = forestDecimal(text, false);
    if (!parsed)
        return std::nullopt;
    return parsed->second;
}

std::optional<qint64> parseCount(const QString& text)
{
    const auto parsed = forestDecimal(text, true);
    if (!parsed)
        return std::nullopt;
    const auto [negative, magnitude] = *parsed;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    if (negative) {
        if (magnitude > kMax + 1)
            return std::nullopt;
        return magnitude == kMax + 1 ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(magnitude);
    }
    if (magnitude > kMax)
        return std::nullopt;
    return static_cast<qint64>(magnitude);
}

}  // namespace ForestMetadata

// ---- HabitStore's forest operations: quiet, each falling back to its default

std::optional<QString> HabitStore::metaValue(const QString& key)
{
    if (!dbQueue_)
        return std::nullopt;
    try {
        return dbQueue_->read([&key](platform::SqliteConnection& db) -> std::optional<QString> {
            platform::SqliteStatement select = db.prepare(QStringLiteral("SELECT value FROM forest_meta WHERE key = ?"));
            select.bind(1, key);
            if (!select.step() || select.isNull(0))
                return std::nullopt;
            return select.columnText(0);
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void HabitStore::setMetaValue(const QString& value, const QString& key)
{
    if (!dbQueue_)
        return;
    try {
        dbQueue_->write([&value, &key](platform::SqliteConnection& db) {
            platform::SqliteStatement upsert = db.prepare(
                QStringLiteral("INSERT INTO forest_meta (key, value) VALUES (?, ?)\n"
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
            upsert.bind(1, key);
            upsert.bind(2, value);
            upsert.run();
        });
    } catch (const std::exception&) {
    }
}

std::map<QUuid, QString> HabitStore::woodNames()
{
    std::map<QUuid, QString> names;
    if (!dbQueue_)
        return names;
    try {
        dbQueue_->read([&names](platform::SqliteConnection& db) {
            platform::SqliteStatement select = db.prepare(QStringLiteral("SELECT habit_id, name FROM wood_names"));
            while (select.step()) {
                // Of two rows naming the same practice in different letter case, the later one read wins.
                if (const std::optional<QUuid> id = parseHabitUuid(select.columnText(0)))
                    names[*id] = select.columnText(1);
            }
        });
    } catch (const std::exception&) {
        return {};
    }
    return names;
}

void HabitStore::setWoodName(const QString& name, const QUuid& habitID)
{
    if (!dbQueue_)
        return;
    const platform::Date now = clock_.now();
    try {
        dbQueue_->write([&](platform::SqliteConnection& db) {
            platform::SqliteStatement upsert = db.prepare(
                QStringLiteral("INSERT INTO wood_names (habit_id, name, named_at) VALUES (?, ?, ?)\n"
                               "ON CONFLICT(habit_id) DO UPDATE SET name = excluded.name"));
            upsert.bind(1, platform::json::uuidText(habitID));
            upsert.bind(2, name);
            upsert.bind(3, platform::databaseDateText(now));
            upsert.run();
        });
    } catch (const std::exception&) {
    }
    Q_EMIT objectWillChange();
}

std::uint64_t HabitStore::storeForestSeed(platform::DatabaseQueue& queue)
{
    // Uniform over 0 ... 2^64 - 2 by rejecting the one value above it, then shifted: never 0.
    quint64 draw = QRandomGenerator64::system()->generate64();
    while (draw == std::numeric_limits<quint64>::max())
        draw = QRandomGenerator64::system()->generate64();
    const std::uint64_t candidate = draw + 1;
    try {
        queue.write([candidate](platform::SqliteConnection& db) {
            platform::SqliteStatement insert =
                db.prepare(QStringLiteral("INSERT OR IGNORE INTO forest_meta (key, value) VALUES ('seed', ?)"));
            insert.bind(1, QString::number(static_cast<quint64>(candidate)));
            insert.run();
        });
    } catch (const std::exception&) {
    }
    return candidate;
}

std::uint64_t HabitStore::forestSeed()
{
    if (!dbQueue_)
        return 1;
    // The opening stored it off this thread; reading it before then would draw and write one here.
    if (seedStored_.valid())
        seedStored_.wait();
    const QString key = QLatin1String(ForestMetadata::kSeedKey);
    if (const std::optional<QString> stored = metaValue(key)) {
        if (const auto seed = ForestMetadata::parseSeed(*stored))
            return *seed;
    }
    // Only when the opening's write failed, or the stored text is no number (never overwritten).
    const std::uint64_t candidate = storeForestSeed(*dbQueue_);
    if (const std::optional<QString> stored = metaValue(key)) {
        if (const auto seed = ForestMetadata::parseSeed(*stored))
            return *seed;
    }
    return candidate;
}

std::optional<std::pair<platform::Date, QUuid>> HabitStore::lastSeen(ForestSurface surface)
{
    if (!dbQueue_)
        return std::nullopt;
    const std::optional<QString> stored = metaValue(ForestMetadata::lastSeenKey(surface));
    if (!stored)
        return std::nullopt;
    return ForestMetadata::parseLastSeen(*stored);
}

void HabitStore::setLastSeen(platform::Date date, const QUuid& sessionID, ForestSurface surface)
{
    const QString text = ForestMetadata::lastSeenText(date, sessionID);
    if (!dbQueue_)
        return;
    setMetaValue(text, ForestMetadata::lastSeenKey(surface));
}

qint64 HabitStore::overlooksSeen(qint64 count)
{
    const QString key = QLatin1String(ForestMetadata::kOverlooksSeenKey);
    if (dbQueue_) {
        if (const std::optional<QString> stored = metaValue(key)) {
            if (const auto seen = ForestMetadata::parseCount(*stored))
                return *seen;
        }
        setMetaValue(QString::number(count), key);
    }
    return count;
}

void HabitStore::setOverlooksSeen(qint64 count)
{
    if (!dbQueue_)
        return;
    setMetaValue(QString::number(count), QLatin1String(ForestMetadata::kOverlooksSeenKey));
}

}  // namespace mirn
