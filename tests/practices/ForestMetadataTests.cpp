/*
 * Tests the small values kept beside the practices in the same database: the seed, the last-seen
 * marks, the overlook count and the wood names. The store takes a write, can answer a read of it
 * at once, and has it written on another thread; waitForForestWrites or the quit signal makes sure
 * it has reached the file. A test that looks into the file right after a queued write has to wait
 * first, and opening the fixture again stands for a restart. Unreadable stored text is handled by
 * kind: a seed is drawn afresh, a mark is absent, a count is replaced.
 */
#include "practices/ForestMetadata.h"
#include "practices/PracticeStoreFixture.h"
#include "practices/HabitStoreWriter.h"
#include "platform/DatabaseQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <csignal>
#include <future>
#include <limits>
#include <mutex>
#include <vector>

using namespace mirn;

TEST(ForestSeed, StoredWhenTheStoreOpensAndKeptAcrossRestarts)
{
    test::PracticeStoreFixture fixture;
    std::uint64_t seed = 0;
    {
        auto store = fixture.open();
        // Waiting for the opening load; the seed is already in the file, so no read of it has to write.
        (void)store->habits();
        // Read from the file before forestSeed is called for the first time, so the value must
        // have been stored by the opening itself.
        const QString stored = fixture.text(QStringLiteral("SELECT value FROM forest_meta WHERE key = 'seed'"));
        ASSERT_NE(stored, QStringLiteral("<none>"));
        seed = store->forestSeed();
        EXPECT_GE(seed, 1u);
        EXPECT_EQ(QString::number(seed), stored);
        EXPECT_EQ(store->forestSeed(), seed);
    }
    EXPECT_EQ(fixture.open()->forestSeed(), seed);
    EXPECT_EQ(fixture.text(QStringLiteral("SELECT value FROM forest_meta WHERE key = 'seed'")), QString::number(seed));
}

TEST(ForestSeed, StoredTextDecidesWhenItIsANumber)
{
    test::PracticeStoreFixture fixture;
    auto store = fixture.open();

    // A leading plus is accepted, and the largest unsigned 64-bit value has to come through whole,
    // which a signed or floating-point conversion on the way would spoil.
    store->setMetaValue(QStringLiteral("+42"), QStringLiteral("seed"));
    EXPECT_EQ(store->forestSeed(), 42u);
    store->setMetaValue(QStringLiteral("18446744073709551615"), QStringLiteral("seed"));
    EXPECT_EQ(store->forestSeed(), std::numeric_limits<std::uint64_t>::max());

    // Text that is no number is never overwritten; each call draws afresh.
    store->setMetaValue(QStringLiteral("abc"), QStringLiteral("seed"));
    const std::uint64_t first = store->forestSeed();
    const std::uint64_t second = store->forestSeed();
    EXPECT_NE(first, second);
    EXPECT_GE(first, 1u);
    EXPECT_EQ(store->metaValue(QStringLiteral("seed")), QStringLiteral("abc"));
}

TEST(ForestLastSeen, MarkIsKeptPerSurfaceToTheMillisecond)
{
    test::PracticeStoreFixture fixture;
    auto store = fixture.open();
    const QUuid session = QUuid::createUuid();
    const platform::Date whole = platform::Date::fromTimeIntervalSince1970(1'765'000'000.0);

    // The 0.4 ms are below the stored precision, so the mark reads back as the whole second.
    // Further down, 12.3456 becomes 12.346: rounded, not cut.
    store->setLastSeen(whole + 0.0004, session, ForestSurface::map);

    EXPECT_EQ(store->metaValue(QStringLiteral("last_seen_map")),
              QStringLiteral("1765000000.0|") + session.toString(QUuid::WithoutBraces).toUpper());
    const auto mark = store->lastSeen(ForestSurface::map);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->first, whole);
    EXPECT_EQ(mark->second, session);
    EXPECT_FALSE(store->lastSeen(ForestSurface::vignette));

    store->setLastSeen(whole + 12.3456, session, ForestSurface::vignette);
    EXPECT_EQ(store->lastSeen(ForestSurface::vignette)->first, platform::Date::fromTimeIntervalSince1970(1'765'000'012.346));
    EXPECT_EQ(store->lastSeen(ForestSurface::map)->first, whole);
}

TEST(ForestLastSeen, MalformedMarksReadAsAbsent)
{
    const QString id = QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
    // The number has to be followed by one separator and a bare UUID that reaches to the end of
    // the text. A doubled or trailing separator, or braces around the id, makes the mark
    // unreadable.
    const QStringList malformed = {
        QString(),
        QStringLiteral("1765000000.0"),
        QStringLiteral("1765000000.0|") + id + QStringLiteral("|") + id,
        QStringLiteral("1765000000.0||") + id,
        QStringLiteral("1765000000.0|") + id + QStringLiteral("|"),
        QStringLiteral("|") + id,
        QStringLiteral("soon|") + id,
        QStringLiteral("1765000000.0|not-a-uuid"),
        QStringLiteral("1765000000.0|{") + id + QStringLiteral("}"),
    };
    for (const QString& text : malformed) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(ForestMetadata::parseLastSeen(text));
    }
    // Lower-case ids are accepted, and separators before the number are skipped.
    for (const QString& text : {QStringLiteral("12.5|") + id.toLower(), QStringLiteral("||12.5|") + id}) {
        const auto readable = ForestMetadata::parseLastSeen(text);
        ASSERT_TRUE(readable);
        EXPECT_EQ(readable->first, platform::Date::fromTimeIntervalSince1970(12.5));
    }
}

TEST(ForestOverlooks, FirstCountIsRecordedAsSeen)
{
    test::PracticeStoreFixture fixture;
    auto store = fixture.open();

    // With nothing stored, the count passed in is recorded and returned, so the 5 passed next does
    // not change the answer. Text that is no number is treated the same way and overwritten,
    // unlike the seed.
    EXPECT_EQ(store->overlooksSeen(2), 2);
    EXPECT_EQ(store->overlooksSeen(5), 2);
    store->setOverlooksSeen(5);
    EXPECT_EQ(store->overlooksSeen(9), 5);
    store->setMetaValue(QStringLiteral("many"), QStringLiteral("overlooks_seen"));
    EXPECT_EQ(store->overlooksSeen(7), 7);
    EXPECT_EQ(store->metaValue(QStringLiteral("overlooks_seen")), QStringLiteral("7"));
}

TEST(ForestWoodNames, RenamingKeepsTheFirstNamingDate)
{
    test::PracticeStoreFixture fixture;
    // A row written by hand between two runs, whose practice is no UUID.
    (void)fixture.open();
    // woodNames keys its result by UUID, so this row is left out of it, and the query below skips
    // it by name to reach the practice's own row.
    fixture.execute(QStringLiteral("INSERT INTO wood_names VALUES ('not-a-practice', 'Stray', '2025-01-01 00:00:00.000')"));
    auto store = fixture.open();
    const QUuid practice = QUuid::createUuid();
    int changes = 0;
    QObject::connect(store.get(), &HabitStore::objectWillChange, [&changes] { ++changes; });
    const QString practiceRow = QStringLiteral("SELECT named_at FROM wood_names WHERE name <> 'Stray'");

    store->setWoodName(QStringLiteral("Quiet Pines"), practice);
    store->waitForForestWrites();
    const QString namedAt = fixture.text(practiceRow);
    // A day passes so that a second naming date would differ from the first.
    fixture.clock.advance(86'400.0);
    store->setWoodName(QStringLiteral("Long Shadow Wood"), practice);
    store->waitForForestWrites();

    EXPECT_EQ(changes, 2);
    EXPECT_EQ(fixture.text(practiceRow), namedAt);
    EXPECT_EQ(store->woodNames(), (std::map<QUuid, QString>{{practice, QStringLiteral("Long Shadow Wood")}}));
    EXPECT_EQ(fixture.open()->woodNames(), store->woodNames());
}

// The writes a click on Study makes: the overlooks told, the vignette's last-seen mark, a wood's name.
struct StudyWrites {
    QUuid session = QUuid::createUuid();
    QUuid practice = QUuid::createUuid();
    platform::Date seen = platform::Date::fromTimeIntervalSince1970(1'765'000'000.0);

    void make(HabitStore& store, qint64 overlooks) const
    {
        store.setOverlooksSeen(overlooks);
        store.setLastSeen(seen, session, ForestSurface::vignette);
        store.setWoodName(QStringLiteral("Kept Wood"), practice);
    }
    void expectIn(HabitStore& store, qint64 overlooks) const
    {
        // The tests write no count of -1, so a missing value would show up instead of matching the
        // fallback.
        EXPECT_EQ(store.overlooksSeen(-1), overlooks);
        EXPECT_EQ(store.lastSeen(ForestSurface::vignette), std::make_pair(seen, session));
        EXPECT_EQ(store.woodNames(), (std::map<QUuid, QString>{{practice, QStringLiteral("Kept Wood")}}));
    }
};

TEST(ForestWrites, LeaveTheCallingThreadAndAreReadBackAtOnce)
{
    test::PracticeStoreFixture fixture;
    auto store = fixture.open();
    (void)store->habits();
    const StudyWrites writes;

    // While this thread holds the database, a write made on it could not reach the file.
    store->dbQueue()->read([&](platform::SqliteConnection&) {
        // The reads in this callback have to be answered from what the store holds in memory,
        // since the file cannot have the values yet.
        writes.make(*store, 4);
        writes.expectIn(*store, 4);
    });

    store->waitForForestWrites();
    EXPECT_EQ(fixture.text(QStringLiteral("SELECT value FROM forest_meta WHERE key = 'overlooks_seen'")), QStringLiteral("4"));
    writes.expectIn(*fixture.open(), 4);
}

TEST(ForestWrites, TheQuitWritesWhatIsQueuedAndLaterWritesGoStraightIn)
{
    test::PracticeStoreFixture fixture;
    // Another process's hold on the file, let go as the quit begins: until then nothing can be written.
    QDir().mkpath(fixture.mirnFolder());
    platform::SqliteConnection other(fixture.databasePath(), platform::SqliteConnection::OpenMode::readWriteCreate);
    QObject lettingGo;
    // Connected before the store is opened: Qt runs slots in the order of connection, so the lock
    // is gone before any quit handler the store connects tries to write.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &lettingGo,
                     [&other] { other.execute(QStringLiteral("COMMIT")); });
    auto store = fixture.open();
    (void)store->habits();
    // Takes SQLite's write lock at once, so the three writes below stay queued. The opening load
    // was waited for above and is not caught up in this.
    other.execute(QStringLiteral("BEGIN IMMEDIATE"));
    const StudyWrites writes;
    writes.make(*store, 6);

    // Sends the signal without ending the application, so later tests can still use it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);

    const QString overlooks = QStringLiteral("SELECT value FROM forest_meta WHERE key = 'overlooks_seen'");
    EXPECT_EQ(fixture.text(overlooks), QStringLiteral("6"));
    EXPECT_EQ(fixture.text(QStringLiteral("SELECT name FROM wood_names")), QStringLiteral("Kept Wood"));
    // Read back below without a wait: after the quit, a write has to be in the file by the time
    // the call returns.
    store->setOverlooksSeen(7);
    EXPECT_EQ(fixture.text(overlooks), QStringLiteral("7"));
}

TEST(ForestWrites, WhatWasWrittenSurvivesAKill)
{
    test::PracticeStoreFixture fixture;
    const StudyWrites writes;
    // The block runs in a child process, and SIGKILL lets no destructor or exit handler run there.
    // What the parent reads afterwards can only have come through the file.
    EXPECT_EXIT(
        {
            auto store = fixture.open();
            writes.make(*store, 9);
            store->waitForForestWrites();
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    writes.expectIn(*fixture.open(), 9);
}

TEST(ForestWrites, AWriteTheCallerWaitsForGoesAheadOfQueuedMarks)
{
    test::PracticeStoreFixture fixture;
    auto store = fixture.open();
    (void)store->habits();
    HabitStoreWriter writer(*store->dbQueue());
    std::mutex orderMutex;
    std::vector<QString> order;
    const auto note = [&](const QString& what) {
        std::lock_guard lock(orderMutex);
        order.push_back(what);
    };
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    writer.write([&](platform::SqliteConnection&) {
        started.set_value();
        released.wait();
        note(QStringLiteral("in flight"));
    });
    // Waits until the first write is running, so that it is the one in flight when the turn is
    // taken.
    started.get_future().wait();
    writer.write([&](platform::SqliteConnection&) { note(QStringLiteral("queued")); });

    {
        // Taken before the first write is released; otherwise the writer could start the queued
        // write before this thread has asked for the database. The turn ends with the scope, and
        // the queued write can follow.
        const HabitStoreWriter::Turn turn(&writer);
        release.set_value();
        store->dbQueue()->write([&](platform::SqliteConnection&) { note(QStringLiteral("caller")); });
    }
    writer.waitUntilWritten();
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("in flight"), QStringLiteral("caller"), QStringLiteral("queued")}));
}

TEST(ForestValues, WithoutADatabaseEveryReadGivesItsDefault)
{
    test::FolderFileManager nowhere(std::nullopt);
    platform::ManualClock clock;
    HabitStore store(nowhere, clock, true);
    int changes = 0;
    QObject::connect(&store, &HabitStore::objectWillChange, [&changes] { ++changes; });
    const QString errorBefore = store.lastPersistenceError().value_or(QString());

    store.setWoodName(QStringLiteral("Nowhere"), QUuid::createUuid());
    store.setLastSeen(clock.now(), QUuid::createUuid(), ForestSurface::vignette);
    store.setOverlooksSeen(3);

    // The setters above leave nothing behind, not even in memory: after a count of 3 was set, the
    // fallback 4 is returned, the seed is 1, and neither a change nor an error is reported.
    EXPECT_TRUE(store.woodNames().empty());
    EXPECT_EQ(store.forestSeed(), 1u);
    EXPECT_FALSE(store.lastSeen(ForestSurface::vignette));
    EXPECT_EQ(store.overlooksSeen(4), 4);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(store.lastPersistenceError().value_or(QString()), errorBefore);
}
