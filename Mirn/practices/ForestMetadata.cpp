/*
 * Turns the forest's values into text and back, and answers HabitStore's questions about them from
 * memory. The opening load fills forest_ once; readers and setters wait for that load, then take
 * forestMutex_. A setter changes the map and hands the same change to the writer's thread, so a
 * reader sees the new value before the file has it. Without a database the readers give a default
 * and the setters do nothing.
 */
#include "practices/ForestMetadata.h"

#include "platform/Clock.h"
#include "platform/DatabaseQueue.h"
#include "platform/Json.h"
#include "platform/SqliteConnection.h"
#include "practices/HabitStore.h"
#include "practices/HabitStoreWriter.h"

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
    // Rounding to whole milliseconds keeps the text short: 12.3456 seconds become 12346
    // milliseconds and are written from 12.346.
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
    // For "||12.5|X" the first text is "12.5" and the second "X". A further bar stays inside the
    // second text, since only one split is made.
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
    // Empty text and a sign on its own both end here, so the loop below has at least one character
    // to read.
    if (index >= text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; index < text.size(); ++index) {
        const QChar c = text.at(index);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c.unicode() - u'0');
        // Tests for overflow before multiplying. With 1844674407370955161 read so far, a last
        // digit 5 passes and gives 2^64 - 1, while a 6 lowers the limit to 1844674407370955160 and
        // is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return std::make_pair(negative, value);
}

}  // namespace

std::optional<std::uint64_t> parseSeed(const QString& text)
{
    // With the minus sign disallowed the sign flag can only be false, so dropping it below loses
    // nothing.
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
        // The negative range reaches one further than the positive: a magnitude of 2^63 is valid
        // with a minus sign. It is returned as the minimum directly, because 2^63 does not fit
        // qint64 and could not be cast first and negated afterwards.
        if (magnitude > kMax + 1)
            return std::nullopt;
        return magnitude == kMax + 1 ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(magnitude);
    }
    if (magnitude > kMax)
        return std::nullopt;
    return static_cast<qint64>(magnitude);
}

}  // namespace ForestMetadata

// ---- HabitStore's forest operations: quiet, each falling back to its default. Read from memory (the
// opening reads the file's values once), written on the store's writer thread.

HabitStore::ForestValues HabitStore::readForestValues(platform::DatabaseQueue& queue)
{
    // The two tables are read in separate attempts, so a failure in one leaves only its own map
    // empty and the other is still loaded.
    ForestValues values;
    try {
        values.meta = queue.read([](platform::SqliteConnection& db) {
            std::map<QString, QString> meta;
            platform::SqliteStatement select = db.prepare(QStringLiteral("SELECT key, value FROM forest_meta"));
            while (select.step()) {
                if (!select.isNull(1))
                    meta[select.columnText(0)] = select.columnText(1);
            }
            return meta;
        });
    } catch (const std::exception&) {
    }
    try {
        values.woods = queue.read([](platform::SqliteConnection& db) {
            std::map<QUuid, QString> names;
            platform::SqliteStatement select = db.prepare(QStringLiteral("SELECT habit_id, name FROM wood_names"));
            while (select.step()) {
                // Of two rows naming the same practice in different letter case, the later one read wins.
                if (const std::optional<QUuid> id = parseHabitUuid(select.columnText(0)))
                    names[*id] = select.columnText(1);
            }
            return names;
        });
    } catch (const std::exception&) {
    }
    return values;
}

void HabitStore::awaitForestValues() const
{
    // The future is valid only once open() has started the background load. When the migration
    // failed, open() has filled forest_ itself and there is nothing to wait for.
    if (forestLoaded_.valid())
        forestLoaded_.wait();
}

void HabitStore::writeLater(std::function<void(platform::SqliteConnection&)> statement)
{
    // The statement runs after the caller has moved on, so it must hold its values by copy; a
    // reference to a caller's local would dangle.
    writer_->write(std::move(statement));
}

void HabitStore::waitForForestWrites()
{
    if (writer_)
        writer_->waitUntilWritten();
}

std::optional<QString> HabitStore::metaValue(const QString& key)
{
    if (!dbQueue_)
        return std::nullopt;
    // The wait has to come before the lock: the opening load takes forestMutex_ to store its
    // values, so waiting with the lock held would stop both threads for good.
    awaitForestValues();
    std::lock_guard lock(forestMutex_);
    const auto found = forest_.meta.find(key);
    if (found == forest_.meta.end())
        return std::nullopt;
    return found->second;
}

void HabitStore::setMetaValue(const QString& value, const QString& key)
{
    if (!dbQueue_)
        return;
    awaitForestValues();
    std::lock_guard lock(forestMutex_);
    forest_.meta[key] = value;
    // Handed over under the lock, so two threads' writes reach the file in the order memory took them.
    writeLater([value, key](platform::SqliteConnection& db) {
        platform::SqliteStatement upsert = db.prepare(
            QStringLiteral("INSERT INTO forest_meta (key, value) VALUES (?, ?)\n"
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
        upsert.bind(1, key);
        upsert.bind(2, value);
        upsert.run();
    });
}

std::map<QUuid, QString> HabitStore::woodNames()
{
    if (!dbQueue_)
        return {};
    awaitForestValues();
    std::lock_guard lock(forestMutex_);
    return forest_.woods;
}

void HabitStore::setWoodName(const QString& name, const QUuid& habitID)
{
    if (!dbQueue_)
        return;
    awaitForestValues();
    // Taken when the name is given, not when the writer gets to the statement.
    const QString namedAt = platform::databaseDateText(clock_.now());
    {
        std::lock_guard lock(forestMutex_);
        forest_.woods[habitID] = name;
        writeLater([name, habitID, namedAt](platform::SqliteConnection& db) {
            // A conflict updates only the name, so named_at keeps the time of the first naming
            // however often the wood is renamed.
            platform::SqliteStatement upsert = db.prepare(
                QStringLiteral("INSERT INTO wood_names (habit_id, name, named_at) VALUES (?, ?, ?)\n"
                               "ON CONFLICT(habit_id) DO UPDATE SET name = excluded.name"));
            upsert.bind(1, platform::json::uuidText(habitID));
            upsert.bind(2, name);
            upsert.bind(3, namedAt);
            upsert.run();
        });
    }
    // Emitted after the lock is released, so a slot that runs at once and calls woodNames() does
    // not wait for a lock its own thread holds.
    Q_EMIT objectWillChange();
}

namespace {

// Uniform over 1 ... 2^64 - 1: a draw over 0 ... 2^64 - 2 (rejecting the one value above it), plus 1.
std::uint64_t drawForestSeed()
{
    quint64 draw = QRandomGenerator64::system()->generate64();
    while (draw == std::numeric_limits<quint64>::max())
        draw = QRandomGenerator64::system()->generate64();
    return draw + 1;
}

void insertForestSeed(platform::SqliteConnection& db, std::uint64_t candidate)
{
    // The key is the table's primary key, so an existing seed makes this insert do nothing.
    // Running it at every opening therefore keeps the first seed.
    platform::SqliteStatement insert =
        db.prepare(QStringLiteral("INSERT OR IGNORE INTO forest_meta (key, value) VALUES ('seed', ?)"));
    insert.bind(1, QString::number(static_cast<quint64>(candidate)));
    insert.run();
}

}  // namespace

std::uint64_t HabitStore::storeForestSeed(platform::DatabaseQueue& queue)
{
    // The candidate is returned whether or not it was stored, so it need not be the seed on file.
    // The opening ignores it and reads the table afterwards.
    const std::uint64_t candidate = drawForestSeed();
    try {
        queue.write([candidate](platform::SqliteConnection& db) { insertForestSeed(db, candidate); });
    } catch (const std::exception&) {
    }
    return candidate;
}

std::uint64_t HabitStore::forestSeed()
{
    // Without a database the seed is a fixed 1, so repeated calls still agree.
    if (!dbQueue_)
        return 1;
    awaitForestValues();
    const QString key = QLatin1String(ForestMetadata::kSeedKey);
    // The lock covers both the lookup and the insertion below, so two threads asking at the same
    // moment with no seed stored get the same one.
    std::lock_guard lock(forestMutex_);
    const auto stored = forest_.meta.find(key);
    if (stored != forest_.meta.end()) {
        if (const auto seed = ForestMetadata::parseSeed(stored->second))
            return *seed;
        // Text that is no number is never overwritten: each call gives a fresh draw.
        return drawForestSeed();
    }
    // Only when the opening's write failed: the first draw stored wins.
    const std::uint64_t candidate = drawForestSeed();
    forest_.meta[key] = QString::number(static_cast<quint64>(candidate));
    writeLater([candidate](platform::SqliteConnection& db) { insertForestSeed(db, candidate); });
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

// The first call without a readable count stores the given one as the starting point: with nothing
// stored, a count of 4 is written and returned, and a later call with 7 still returns 4 until
// setOverlooksSeen() changes it. Unlike the seed, unreadable text is overwritten.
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
