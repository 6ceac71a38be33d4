/*
 * Exercises a store of typed settings against real files: what survives a reload, a full disk, a
 * damaged file, several writing threads or a killed process. A typical test changes values through
 * one store, waits for the background writer with writesSettle or flushes with saveUnsavedChanges,
 * and then opens a second store over the same path, since only a fresh reader shows what reached
 * the disk rather than memory. Write errors are forced by a size limit or injectWriteFailure, and
 * waiting time is moved by a ManualClock. In the kill tests the same test body also runs as the
 * child process, selected by its role.
 */
#include "platform/DefaultsStore.h"
#include "platform/Clock.h"

#include "platform/Logger.h"

#include "support/DefaultsWrites.h"
#include "support/FullDisk.h"
#include "support/KilledChild.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

using namespace mirn::platform;
using mirn::test::writesSettle;

namespace {

// Google Test builds a new fixture for each test, so every test starts with an empty folder of its
// own and no suite file, and tests cannot see each other's writes.
class DefaultsStoreTest : public ::testing::Test {
protected:
    // Nothing creates this file up front; a store opened before any write starts with a path that
    // does not exist yet.
    QString path() const { return folder.filePath("suite.json"); }
    // A new store on each call, which has to read the file again. Tests also call it while another
    // store over the same path is still alive, to compare the disk with what that store holds in
    // memory.
    std::unique_ptr<DefaultsStore> open() const { return std::make_unique<DefaultsStore>("suite", path()); }

    // A missing or unreadable file gives the same empty array as an empty file, so a test that
    // cares about the difference looks at folderEntries as well.
    QByteArray fileContent() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The file is flushed and closed when the local QFile goes out of scope, so the content is
    // complete before a test opens a store over it. A failed ASSERT leaves only this helper, not
    // the calling test.
    void writeFileContent(const QByteArray& content) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Hidden files are listed too, so a leftover temporary file or journal shows up if its name
    // starts with a dot. Sorting by name puts "suite.json" before "suite.json.corrupt-…", which
    // lets tests index the result.
    QStringList folderEntries() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Removes the folder and its content when the fixture is destroyed. That comes after the test
    // body has ended, so stores local to the body are closed while the folder still exists.
    QTemporaryDir folder;
};

// A reloaded value must have the same kind and compare equal kind by kind, nested values included.
void expectSameValue(const QVariant& actual, const QVariant& expected, const QString& where)
{
    ASSERT_EQ(actual.metaType(), expected.metaType()) << where.toStdString() << ": " << actual.metaType().name()
                                                      << " instead of " << expected.metaType().name();
    // Date is not one of Qt's built-in types and has no constant id to compare with, so it is
    // recognised by its QMetaType object and compared through its own equality.
    if (expected.metaType() == QMetaType::fromType<Date>()) {
        EXPECT_EQ(actual.value<Date>(), expected.value<Date>()) << where.toStdString();
    } else if (expected.metaType().id() == QMetaType::Double) {
        const double a = actual.toDouble();
        const double e = expected.toDouble();
        // NaN never equals itself, so two NaNs are matched by isnan. For other numbers == alone
        // would accept 0.0 for -0.0, which is why the sign bit is compared as well.
        if (std::isnan(e))
            EXPECT_TRUE(std::isnan(a)) << where.toStdString();
        else
            EXPECT_TRUE(a == e && std::signbit(a) == std::signbit(e)) << where.toStdString() << ": " << a;
    } else if (expected.metaType().id() == QMetaType::QVariantList) {
        const QVariantList a = actual.toList();
        const QVariantList e = expected.toList();
        // The sizes must agree before the loop indexes both lists; a shorter actual list would
        // otherwise be read past its end.
        ASSERT_EQ(a.size(), e.size()) << where.toStdString();
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSameValue(a[i], e[i], QStringLiteral("%1[%2]").arg(where).arg(i));
    } else if (expected.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap a = actual.toMap();
        const QVariantMap e = expected.toMap();
        // QVariantMap keeps its keys sorted, so equal key lists mean the same set of keys,
        // whatever the order in which they were inserted.
        ASSERT_EQ(a.keys(), e.keys()) << where.toStdString();
        for (const QString& key : e.keys())
            expectSameValue(a[key], e[key], where + "." + key);
    } else {
        EXPECT_EQ(actual, expected) << where.toStdString();
    }
}

}  // namespace

TEST_F(DefaultsStoreTest, EveryKindSurvivesAReloadUnchanged)
{
    // Values that a careless encoding would change. 9007199254740993 is 2^53 + 1, which a double
    // rounds to 9007199254740992; 1.0 must not come back as an integer, nor the text "1" as a
    // number. The binary data contains a zero byte, hence its explicit length of 8. The fraction
    // .125 is exact in binary, so the dates can be compared for equality.
    const QVariantMap values = {
        {"bool.true", true},
        {"bool.false", false},
        {"integer.one", qlonglong(1)},
        {"integer.zero", qlonglong(0)},
        {"integer.beyondDoublePrecision", qlonglong(9007199254740993LL)},
        {"integer.min", qlonglong(std::numeric_limits<qint64>::min())},
        {"integer.max", qlonglong(std::numeric_limits<qint64>::max())},
        {"double.whole", 1.0},
        {"double.tenth", 0.1},
        {"double.third", 1.0 / 3.0},
        {"double.huge", 1e300},
        {"double.subnormal", 5e-324},
        {"double.negativeZero", -0.0},
        {"double.nan", std::numeric_limits<double>::quiet_NaN()},
        {"double.infinity", -std::numeric_limits<double>::infinity()},
        {"text.number", QString("1")},
        {"text.empty", QString()},
        {"text.unicode", QString::fromUtf8("Fr\u00fchst\u00fcck \u2615 \"quoted\"\n")},
        {"data.binary", QByteArray("\x00\xff\x10 raw", 8)},
        {"data.empty", QByteArray()},
        {"date", QVariant::fromValue(Date(745000000.125))},
        {"array.mixed", QVariantList{true, qlonglong(1), 1.0, QString("1"), QVariant::fromValue(Date(0.0))}},
        {"array.empty", QVariantList{}},
        {"dictionary", QVariantMap{{"flag", false},
                                   {"nested", QVariantMap{{"list", QVariantList{qlonglong(2), QByteArray("x")}}}}}},
        {"dictionary.empty", QVariantMap{}},
    };
    {
        // No wait for the writer here: the store is closed at the end of this block with changes
        // possibly still pending, so the reload also depends on the destructor finishing them.
        auto store = open();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            store->set(it.key(), it.value());
    }
    auto reloaded = open();
    // values is a sorted map, so this also requires keys() to give its result in sorted order,
    // with no extra entries.
    EXPECT_EQ(reloaded->keys(), values.keys());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Asserting has_value before the dereference matters, as reading an empty optional is
        // undefined behaviour.
        auto stored = reloaded->object(it.key());
        ASSERT_TRUE(stored.has_value()) << it.key().toStdString();
        expectSameValue(*stored, it.value(), it.key());
    }
}

TEST_F(DefaultsStoreTest, OtherIntegerAndListTypesAreStoredAsTheirKind)
{
    // Qt has more number and list types than the store has kinds. An int or uint becomes a 64-bit
    // integer, a float a double and a QStringList an array of texts; 0.5 is exact in both float
    // and double.
    auto store = open();
    store->set("int", QVariant(int(-7)));
    store->set("uint", QVariant(uint(7)));
    store->set("float", QVariant(float(0.5f)));
    store->set("strings", QVariant(QStringList{"a", "b"}));
    ASSERT_TRUE(writesSettle(*store));
    auto reloaded = open();
    EXPECT_EQ(reloaded->object("int")->metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(reloaded->integer("int"), -7);
    EXPECT_EQ(reloaded->object("uint")->metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(reloaded->object("float")->metaType().id(), QMetaType::Double);
    // The list went in as a QStringList, and stringArray gives it back in the same order from the
    // stored array.
    EXPECT_EQ(reloaded->stringArray("strings"), (QStringList{"a", "b"}));
}

TEST_F(DefaultsStoreTest, TypedReadersFollowTheStoredKind)
{
    auto store = open();
    struct Case {
        const char* key;
        QVariant value;
        bool boolean;
        qint64 integer;
        double number;
    };
    // Each row gives one stored value and what the three converting readers make of it. Fractions
    // are cut towards zero, so -2.75 reads as -2, and 0.25 reads as integer 0 yet as true because
    // it is not zero. 1e300 is held at the largest 64-bit integer. Text is parsed with surrounding
    // spaces ignored, so " 42.9 " gives 42 and 42.9, but as a Boolean it is false, unlike "yes",
    // "TRUE" and "1". Data, dates and arrays read as false and zero.
    const std::vector<Case> cases = {
        {"bool", true, true, 1, 1.0},
        {"integerZero", qlonglong(0), false, 0, 0.0},
        {"integerNegative", qlonglong(-3), true, -3, -3.0},
        {"doubleFraction", 2.75, true, 2, 2.75},
        {"doubleNegative", -2.75, true, -2, -2.75},
        {"doubleSmall", 0.25, true, 0, 0.25},
        {"doubleHuge", 1e300, true, std::numeric_limits<qint64>::max(), 1e300},
        {"textYes", QString("yes"), true, 0, 0.0},
        {"textTrue", QString("TRUE"), true, 0, 0.0},
        {"textOne", QString("1"), true, 1, 1.0},
        {"textNumber", QString(" 42.9 "), false, 42, 42.9},
        {"textNo", QString("no"), false, 0, 0.0},
        {"data", QByteArray("1"), false, 0, 0.0},
        {"date", QVariant::fromValue(Date(100.0)), false, 0, 0.0},
        {"array", QVariantList{qlonglong(1)}, false, 0, 0.0},
    };
    for (const Case& c : cases)
        store->set(c.key, c.value);
    // Read in a second loop, after all cases are set, so that a value disturbed by a later key
    // would show.
    for (const Case& c : cases) {
        EXPECT_EQ(store->boolean(c.key), c.boolean) << c.key;
        EXPECT_EQ(store->integer(c.key), c.integer) << c.key;
        EXPECT_EQ(store->doubleValue(c.key), c.number) << c.key;
    }
    // For a missing key the converting readers give false or zero, the same as for a stored false
    // or 0; only object() tells the two apart.
    EXPECT_FALSE(store->boolean("missing"));
    EXPECT_EQ(store->integer("missing"), 0);
    EXPECT_EQ(store->doubleValue("missing"), 0.0);
    EXPECT_EQ(store->object("missing"), std::nullopt);

    // Readers of one kind give none for every other kind.
    EXPECT_EQ(store->string("textOne"), "1");
    EXPECT_EQ(store->string("integerZero"), std::nullopt);
    EXPECT_EQ(store->data("data"), QByteArray("1"));
    EXPECT_EQ(store->data("textOne"), std::nullopt);
    EXPECT_EQ(store->date("date"), Date(100.0));
    EXPECT_EQ(store->date("doubleSmall"), std::nullopt);
    EXPECT_EQ(store->array("array"), QVariantList{qlonglong(1)});
    // One element that is not a text is enough for stringArray to give nothing, rather than a list
    // with converted or skipped elements.
    EXPECT_EQ(store->stringArray("array"), std::nullopt);
    EXPECT_EQ(store->dictionary("array"), std::nullopt);
    store->set("strings", QVariantList{QString("a"), QString("b")});
    EXPECT_EQ(store->stringArray("strings"), (QStringList{"a", "b"}));
    store->set("dict", QVariantMap{{"k", QString("v")}});
    EXPECT_EQ(store->dictionary("dict"), (QVariantMap{{"k", QString("v")}}));
}

TEST_F(DefaultsStoreTest, EveryChangeReachesTheDiskWithoutBeingWaitedForAndAQuitWaitsForWhatIsLeft)
{
    auto store = open();
    store->setBool("a", true);
    // setBool has only handed its change to the writer. The file may be read once the writer has
    // settled, not before.
    ASSERT_TRUE(writesSettle(*store));
    EXPECT_EQ(DefaultsStore::decodeSuite(fileContent()), (QVariantMap{{"a", true}}));
    EXPECT_EQ(store->unwritten(), std::nullopt);
    // Changes that come while a write is under way go together into the one after it.
    store->setInteger("b", 2);
    for (int i = 0; i < 20; ++i)
        store->setInteger("c", i);
    // Removes a key that is already on disk, so the next write has to take it out of the file as
    // well as add the new ones.
    store->remove("a");
    EXPECT_EQ(store->integer("c"), 19) << "read at once, whatever the writer has done";
    EXPECT_TRUE(store->saveUnsavedChanges());
    EXPECT_EQ(store->unwritten(), std::nullopt);
    // A crash now would leave exactly this content; the temporary file of the rewrite is gone.
    const auto onDisk = DefaultsStore::decodeSuite(fileContent());
    ASSERT_TRUE(onDisk.has_value());
    // The rewrite holds the whole suite as it stands: "a" is gone, and of the twenty values set
    // for "c" the file has the last, 19.
    EXPECT_EQ(onDisk->keys(), (QStringList{"b", "c"}));
    EXPECT_EQ(onDisk->value("b").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(onDisk->value("c").toLongLong(), 19);
    EXPECT_EQ(folderEntries(), QStringList{"suite.json"});

    store->setString("last", "before the close");
    // Closing the store straight after a change, with no settle or save in between, must still
    // bring the change to the file.
    store.reset();
    EXPECT_EQ(open()->string("last"), QStringLiteral("before the close"));

    store = open();
    // Clearing a suite removes its file instead of leaving an empty one behind, so the folder ends
    // up with no entries.
    store->removePersistentDomain();
    EXPECT_TRUE(store->keys().isEmpty());
    ASSERT_TRUE(writesSettle(*store));
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(DefaultsStoreTest, AWriteThatRunsOutOfRoomLeavesTheFileAsItWas)
{
    auto store = open();
    store->setString("name", "kept");
    ASSERT_TRUE(writesSettle(*store));
    const QByteArray before = fileContent();
    {
        // The limit leaves 64 bytes beyond the size of the present file, while the new text alone
        // needs 4000. It applies until the end of this block.
        const mirn::test::FullDisk full(static_cast<rlim_t>(before.size()) + 64);
        store->setString("snapshot", QString(4000, QLatin1Char('x')));
        // Settled means that the writer has nothing under way; it holds after a failed write too,
        // and so says nothing about success.
        ASSERT_TRUE(writesSettle(*store));
    }
    EXPECT_EQ(fileContent(), before);
    EXPECT_EQ(folderEntries(), QStringList{"suite.json"});
    // A second store reads the disk while the first still holds the refused snapshot in memory,
    // which shows that the old content remains readable as a suite and not merely equal in bytes.
    EXPECT_EQ(open()->string("name"), QStringLiteral("kept"));
}

// How changes held in memory after a full disk reach the file once there is room again.
enum class CatchUp { retry, nextChange, quit };

// Runs the same failure once for each way of recovering; the test body chooses the way by GetParam
// after the disk has room again.
class DefaultsStoreFullDiskTest : public DefaultsStoreTest, public ::testing::WithParamInterface<CatchUp> {};

TEST_P(DefaultsStoreFullDiskTest, ChangesAFullDiskRefusesAreKeptToldOnceAndWrittenWhenRoomReturns)
{
    auto store = open();
    ManualClock clock;
    // With the manual clock the retries come only when the test advances it, so the test takes no
    // real waiting time and knows which attempt is running.
    store->setRetryClock(clock);
    store->setString("name", "kept");
    ASSERT_TRUE(writesSettle(*store));
    const QByteArray before = fileContent();
    QStringList failures;
    int caughtUp = 0;
    QObject::connect(store.get(), &DefaultsStore::writeFailed, [&failures](const QString& reason) { failures.append(reason); });
    QObject::connect(store.get(), &DefaultsStore::writesCaughtUp, [&caughtUp] { ++caughtUp; });
    {
        const mirn::test::FullDisk full(static_cast<rlim_t>(before.size()) + 64);
        // An addition that cannot fit, a small addition and a removal: all three have to be held
        // together, since the file is replaced as a whole and cannot take just the small ones.
        store->setString("snapshot", QString(4000, QLatin1Char('x')));
        store->setInteger("count", 2);
        store->remove("name");
        ASSERT_TRUE(writesSettle(*store));
        // A retry that comes while the disk is still full fails quietly and waits again, longer.
        EXPECT_TRUE(store->retryIsArmed());
        // The first retry is due after 2 seconds and the second 4 seconds later. Both fail under
        // the limit, so the next wait is 8 seconds.
        clock.advance(2.0);
        ASSERT_TRUE(writesSettle(*store));
        clock.advance(4.0);
        ASSERT_TRUE(writesSettle(*store));
        EXPECT_TRUE(store->retryIsArmed());
        // A failed retry must replace the pending timer and not add one, or the attempts would
        // multiply with every failure.
        EXPECT_EQ(clock.pendingTimerCount(), 1u);
        // An explicit save is a further attempt, and it reports the failure through its result
        // while the disk has no room.
        EXPECT_FALSE(store->saveUnsavedChanges());
    }
    EXPECT_EQ(fileContent(), before) << "the file on disk is kept whole";
    ASSERT_EQ(failures.size(), 1) << "told once, not at every failed write";
    EXPECT_FALSE(failures[0].isEmpty());
    EXPECT_TRUE(store->hasUnsavedChanges());
    // Reads see what is held in memory.
    EXPECT_EQ(store->string("snapshot"), QString(4000, QLatin1Char('x')));
    EXPECT_EQ(store->integer("count"), 2);
    EXPECT_FALSE(store->object("name"));
    EXPECT_EQ(caughtUp, 0);

    switch (GetParam()) {
    case CatchUp::retry:
        // The third wait is 8 seconds. At 7.9 nothing may have been written yet; the remaining 0.1
        // sets off the retry that succeeds.
        clock.advance(7.9);
        ASSERT_TRUE(writesSettle(*store));
        EXPECT_EQ(caughtUp, 0) << "the third wait is twice the second";
        clock.advance(0.1);
        ASSERT_TRUE(writesSettle(*store));
        break;
    case CatchUp::nextChange:
        // An ordinary change starts a write at once without waiting for the retry timer. That
        // write carries the whole suite, and with it everything refused earlier.
        store->setBool("later", true);
        ASSERT_TRUE(writesSettle(*store));
        break;
    case CatchUp::quit:
        EXPECT_TRUE(store->saveUnsavedChanges());
        break;
    }
    // Whichever way led back, the catching up is told once, and the retry timer must be gone so
    // that it does not fire later for nothing.
    EXPECT_EQ(caughtUp, 1);
    EXPECT_FALSE(store->hasUnsavedChanges());
    EXPECT_FALSE(store->retryIsArmed());
    auto reopened = open();
    EXPECT_EQ(reopened->string("snapshot"), QString(4000, QLatin1Char('x')));
    EXPECT_EQ(reopened->integer("count"), 2);
    EXPECT_FALSE(reopened->object("name"));

    // A later failure is told again.
    {
        // The file now includes the 4000-character snapshot, so the limit is measured afresh; the
        // 8000-character text again exceeds it by far.
        const mirn::test::FullDisk full(static_cast<rlim_t>(fileContent().size()) + 64);
        store->setString("snapshot", QString(8000, QLatin1Char('y')));
        ASSERT_TRUE(writesSettle(*store));
    }
    EXPECT_EQ(failures.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(WaysBack, DefaultsStoreFullDiskTest,
                         ::testing::Values(CatchUp::retry, CatchUp::nextChange, CatchUp::quit));

// How a held change (a draft typed key by key) reaches the file.
enum class HeldWrite { pause, nextChange, quit, close };

// Runs the typing scenario once for each event that can bring a held change to the file.
class DefaultsStoreHeldTest : public DefaultsStoreTest, public ::testing::WithParamInterface<HeldWrite> {};

TEST_P(DefaultsStoreHeldTest, AHeldChangeIsReadAtOnceAndWrittenOnceTheTypingPauses)
{
    ManualClock clock;  // outlives the store, whose held write waits on it
    auto store = open();
    store->setRetryClock(clock);
    store->setString("name", "kept");
    ASSERT_TRUE(writesSettle(*store));
    const QByteArray before = fileContent();
    QStringList changed;
    int told = 0;
    QObject::connect(store.get(), &DefaultsStore::valueChanged, [&changed](const QString& key) { changed.append(key); });
    QObject::connect(store.get(), &DefaultsStore::writeFailed, [&told] { ++told; });
    QObject::connect(store.get(), &DefaultsStore::writesCaughtUp, [&told] { ++told; });
    // Each setHeld starts the wait again. The four changes span 2 seconds in all, longer than the
    // one-second pause, yet nothing is written because no single gap is longer than 0.5 seconds.
    for (const char* typed : {"r", "re", "ren", "renew"}) {
        store->setHeld("draft", QString::fromLatin1(typed));
        clock.advance(0.5);
    }
    EXPECT_EQ(store->string("draft"), QStringLiteral("renew"));
    // Holding delays the write alone: listeners hear of each keystroke's value, four times in all.
    EXPECT_EQ(changed, QStringList(4, QStringLiteral("draft")));
    EXPECT_EQ(fileContent(), before) << "no write while the keys come";
    EXPECT_FALSE(store->hasUnsavedChanges()) << "a held change is no failed write";

    switch (GetParam()) {
    case HeldWrite::pause:
        // Half a second has already passed since the last keystroke. 0.4 more makes 0.9, still too
        // early; the last 0.1 completes the pause of one second and starts the write.
        clock.advance(0.4);
        EXPECT_EQ(fileContent(), before);
        clock.advance(0.1);
        break;
    case HeldWrite::nextChange:
        // An ordinary change is written at once and takes the held draft with it. The timer of the
        // held write stays armed all the same, so it has to cope with finding the work already
        // done.
        store->setBool("later", true);
        EXPECT_EQ(clock.pendingTimerCount(), 1u);
        clock.advance(1.0);  // the wait finds nothing left to write
        break;
    case HeldWrite::quit:
        EXPECT_TRUE(store->saveUnsavedChanges());
        break;
    case HeldWrite::close:
        // The destructor must write the held change itself, as its timer can no longer fire for a
        // store that is gone.
        store.reset();
        break;
    }
    // After the close case the pointer is null and there is no writer left to wait for.
    if (store) {
        ASSERT_TRUE(writesSettle(*store));
    }
    EXPECT_EQ(open()->string("draft"), QStringLiteral("renew"));
    EXPECT_EQ(open()->string("name"), QStringLiteral("kept"));
    // Counts both signals together: a held write is neither a failure nor a recovery, so neither
    // may be sent in any of the four cases.
    EXPECT_EQ(told, 0);
}

INSTANTIATE_TEST_SUITE_P(WaysToDisk, DefaultsStoreHeldTest,
                         ::testing::Values(HeldWrite::pause, HeldWrite::nextChange, HeldWrite::quit, HeldWrite::close));

TEST_F(DefaultsStoreTest, ChangeSignalOnlyForRealChangesIncludingAChangeOfKind)
{
    auto store = open();
    QStringList changed;
    QObject::connect(store.get(), &DefaultsStore::valueChanged, [&changed](const QString& key) { changed.append(key); });
    // Of the five calls below three count: the first set, the change from integer 1 to Boolean
    // true, and the removal of "k". Setting the same integer again and removing a key that is not
    // there change nothing.
    store->setInteger("k", 1);
    store->setInteger("k", 1);
    store->setBool("k", true);  // same number, different kind
    store->remove("missing");
    store->remove("k");
    EXPECT_EQ(changed, (QStringList{"k", "k", "k"}));

    store->setBool("k", true);
    ASSERT_TRUE(writesSettle(*store));
    // The kind is checked on disk as well: the Boolean must have been written as such and not
    // dropped as equal to the earlier number.
    EXPECT_EQ(open()->object("k")->metaType().id(), QMetaType::Bool);
}

TEST_F(DefaultsStoreTest, UnstorableValuesAreRefusedAndAnInvalidValueRemoves)
{
    auto store = open();
    store->setString("k", "kept");
    // Started after the first, valid set, so that what it collects comes from the calls below.
    LogCapture capture;
    store->set("k", QVariant(QUuid::createUuid()));
    // One element that cannot be stored refuses the whole list; the text "a" beside it is not kept
    // on its own.
    store->set("list", QVariantList{QString("a"), QVariant(QUuid::createUuid())});
    EXPECT_EQ(store->string("k"), "kept");
    EXPECT_EQ(store->object("list"), std::nullopt);
    // One line for each refused set, not one for each element looked at.
    EXPECT_EQ(capture.messages("Defaults").size(), 2u);

    // An invalid QVariant is not refused like the values above but acts as a removal, and the
    // removal has to reach the file too.
    store->set("k", QVariant());
    EXPECT_EQ(store->object("k"), std::nullopt);
    ASSERT_TRUE(writesSettle(*store));
    EXPECT_EQ(open()->object("k"), std::nullopt);
}

TEST_F(DefaultsStoreTest, UndecodableFileIsLoggedAndMovedAsideBeforeTheNextWrite)
{
    struct Case {
        QByteArray content;
        const char* reason;  // text the logged reason contains
    };
    // In the file each value is an object with a single member, whose name is the kind, as in
    // {"bool": true}. The reasons name the place of the fault, down to the element: in the "a"
    // case the first element is good and the second is a number, so the path is "a[1]". The last
    // case encodes a text of kLargestSuiteBytes characters, so with its key and punctuation the
    // file is larger than that limit.
    const Case cases[] = {
        {"{not json", "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {"", "not JSON"},
        {R"({"good": {"bool": true}, "bad": {"colour": 1}})", "value of \"bad\": unknown kind \"colour\""},
        {R"({"n": {"integer": 1.5}})", "value of \"n\": not an integer"},
        {R"({"b": {"bool": 1}})", "value of \"b\": not a Boolean"},
        {R"({"d": {"data": "***"}})", "value of \"d\": not base64 text"},
        {R"({"a": {"array": [{"string": "x"}, {"string": 2}]}})", "value of \"a[1]\": not a text"},
        {R"({"t": {"string": "x", "bool": true}})", "value of \"t\": not a value with one kind"},
        // Valid, but far beyond any suite the program writes: reading it held the launch up for seconds.
        {DefaultsStore::encodeSuite({{"someone.else", QString(DefaultsStore::kLargestSuiteBytes, QLatin1Char('n'))}}),
         "far beyond any suite Mirn writes"},
    };
    for (const Case& c : cases) {
        // All cases share the fixture's one folder, so what the previous case left, its
        // moved-aside file included, is removed first; otherwise the count of entries below would
        // be wrong.
        for (const QString& name : folderEntries())
            QFile::remove(folder.filePath(name));
        writeFileContent(c.content);

        LogCapture capture;
        auto store = open();
        // One bad value makes the whole suite unreadable: the case with "good" and "bad" yields no
        // keys at all, not just the good one.
        EXPECT_TRUE(store->keys().isEmpty()) << c.reason;
        bool logged = false;
        for (const QString& message : capture.messages("Defaults"))
            logged = logged || message.contains(QString::fromUtf8(c.reason));
        EXPECT_TRUE(logged) << "no log line with: " << c.reason;
        EXPECT_EQ(fileContent(), c.content) << "reading alone must not touch the file";

        store->setString("fresh", "value");
        ASSERT_TRUE(writesSettle(*store));
        const QStringList entries = folderEntries();
        // Exactly the new file and the one moved aside. The ASSERT also protects entries[1] below
        // from being read out of range.
        ASSERT_EQ(entries.size(), 2) << c.reason;
        ASSERT_TRUE(entries[1].startsWith("suite.json.corrupt-")) << entries[1].toStdString();
        QFile aside(folder.filePath(entries[1]));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        // The moved file must match byte for byte, so that whatever was in it can still be
        // recovered by hand.
        EXPECT_EQ(aside.readAll(), c.content);
        EXPECT_EQ(open()->keys(), QStringList{"fresh"});
    }
}

TEST_F(DefaultsStoreTest, ClearingASuiteWithAnUndecodableFileKeepsTheFileAside)
{
    writeFileContent("garbage");
    auto store = open();
    // Clearing normally deletes the file, but one that could not be read may hold something of
    // value, so it is renamed instead. The folder is looked at right after the call, so the move
    // has to be done when it returns.
    store->removePersistentDomain();
    const QStringList entries = folderEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].startsWith("suite.json.corrupt-"));
}

TEST_F(DefaultsStoreTest, WritersOnSeveralThreadsLoseNothing)
{
    auto store = open();
    constexpr int kThreads = 4;
    constexpr int kKeysPerThread = 12;
    std::vector<std::unique_ptr<QThread>> threads;
    // The store is captured by reference and declared before the threads, and all of them are
    // waited for below, so it outlives every use. t is captured by value because the loop changes
    // it.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([&store, t] {
            for (int i = 0; i < kKeysPerThread; ++i) {
                // Each thread writes keys of its own and reads those of its neighbour, thread 3
                // those of thread 0, so that reads and writes overlap. The neighbour may not have
                // set its key yet, so the value read is ignored.
                store->setInteger(QStringLiteral("t%1.k%2").arg(t).arg(i), i);
                (void)store->integer(QStringLiteral("t%1.k%2").arg((t + 1) % kThreads).arg(i));
            }
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        thread->wait();

    EXPECT_TRUE(store->saveUnsavedChanges());
    auto reloaded = open();
    // 4 threads with 12 keys each make 48; fewer would mean that one thread's change had
    // overwritten another's.
    EXPECT_EQ(reloaded->keys().size(), kThreads * kKeysPerThread);
    EXPECT_EQ(reloaded->integer("t3.k11"), 11);
}

TEST_F(DefaultsStoreTest, ARefusedWriteNamesItsCauseInThePersonsWords)
{
    // The message shows the folder, not the file, and in the platform's own notation, so the
    // expected text has to be built from the path of this run.
    const QString folderName = QStringLiteral("the folder “%1” can't be written").arg(QDir::toNativeSeparators(folder.path()));
    struct Case {
        int systemError;
        DefaultsStore::WriteRefusal refusal;
        QString words;
    };
    // Different system errors with the same remedy share a refusal and its words: no permission
    // and a read-only file system concern the folder, a full disk and a used-up quota both concern
    // room. The last two share a refusal but have words of their own.
    const Case cases[] = {
        {EACCES, DefaultsStore::WriteRefusal::folderNotWritable, folderName},
        {EROFS, DefaultsStore::WriteRefusal::folderNotWritable, folderName},
        {ENOSPC, DefaultsStore::WriteRefusal::noRoom, QStringLiteral("the disk is full")},
        {EDQUOT, DefaultsStore::WriteRefusal::noRoom, QStringLiteral("the disk is full")},
        {EIO, DefaultsStore::WriteRefusal::other, QStringLiteral("the disk failed to write the preferences file")},
        {EXDEV, DefaultsStore::WriteRefusal::other,
         QStringLiteral("the preferences file couldn't be replaced by its new copy, which was made on another disk")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemError);
        auto store = open();
        store->injectWriteFailure(c.systemError);
        // The error number serves as the value so that each case makes a real change; the same
        // number again would equal the saved one and start no write.
        store->setInteger("n", c.systemError);
        ASSERT_TRUE(writesSettle(*store));
        EXPECT_TRUE(store->hasUnsavedChanges());
        EXPECT_EQ(store->lastWriteRefusal(), c.refusal);
        EXPECT_EQ(store->lastWriteError(), c.words);
        ASSERT_TRUE(store->unwritten().has_value());
        EXPECT_EQ(store->unwritten()->changes, 1);
        // Zero ends the injected failure. The save then clears the backlog, so the next case
        // starts with exactly one change of its own to count.
        store->injectWriteFailure(0);
        EXPECT_TRUE(store->saveUnsavedChanges());
    }

    // A folder where a file stands: the system's own words, never "Unknown error".
    QFile blocker(folder.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // "blocked" is a plain file, so a path through it can be neither opened nor created. This
    // gives a real system error in place of an injected one.
    DefaultsStore blocked("suite", folder.filePath("blocked/suite.json"));
    blocked.setBool("a", true);
    ASSERT_TRUE(writesSettle(blocked));
    EXPECT_TRUE(blocked.hasUnsavedChanges());
    EXPECT_FALSE(blocked.lastWriteError().isEmpty());
    EXPECT_NE(blocked.lastWriteError(), QStringLiteral("Unknown error"));
    // Drops the change that can never be written before the store is closed.
    blocked.removePersistentDomain();
}

TEST_F(DefaultsStoreTest, ALinkInTheSuitesPlaceIsReadButNeverWrittenThrough)
{
    const QString outside = folder.filePath("elsewhere.json");
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(DefaultsStore::encodeSuite({{"kept", QString("from before")}}));
    }
    // Taken from the disk, as the bytes to compare with after the store has written in the link's
    // place.
    const QByteArray before = [&] {
        QFile file(outside);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    ASSERT_TRUE(QFile::link(outside, path()));
    auto store = open();
    // Reading follows the link, so the settings behind it are taken over.
    EXPECT_EQ(store->string("kept"), QStringLiteral("from before"));
    store->setBool("new", true);
    ASSERT_TRUE(store->saveUnsavedChanges());

    QFile target(outside);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), before) << "written through the link";
    // The write replaced the link itself with a regular file. It holds the values read through the
    // link as well as the new one, while the file that the link pointed to is unchanged.
    EXPECT_FALSE(QFileInfo(path()).isSymLink());
    const auto onDisk = DefaultsStore::decodeSuite(fileContent());
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(onDisk->value("kept").toString(), QStringLiteral("from before"));
    EXPECT_TRUE(onDisk->value("new").toBool());
}

// A disk that takes a small append but refuses the whole file: the changes are in the journal, so
// nothing is said and nothing counts as lost; the next store reads them and folds them into the file.
TEST_F(DefaultsStoreTest, ChangesTheFileRefusesAreKeptByTheJournalWithoutAWord)
{
    ManualClock clock;
    auto store = open();
    store->setRetryClock(clock);
    store->setString("name", "kept");
    ASSERT_TRUE(writesSettle(*store));
    const QByteArray before = fileContent();
    int told = 0;
    QObject::connect(store.get(), &DefaultsStore::writeFailed, [&told] { ++told; });
    QObject::connect(store.get(), &DefaultsStore::writesCaughtUp, [&told] { ++told; });

    // With true as the second argument the failure hits the suite's file only, and the journal
    // goes on taking records. Without it, as in the earlier test, the changes count as unsaved.
    store->injectWriteFailure(EIO, true);
    store->setInteger("count", 2);
    store->setDate("when", Date(745000000.5));
    store->remove("name");
    ASSERT_TRUE(writesSettle(*store));
    EXPECT_EQ(fileContent(), before);
    // Unsaved means kept nowhere on disk. These changes are in the journal, so nothing counts as
    // unsaved although the file is still out of date.
    EXPECT_FALSE(store->hasUnsavedChanges());
    EXPECT_EQ(store->unwritten(), std::nullopt);
    EXPECT_TRUE(store->retryIsArmed()) << "the file is still to be written";
    EXPECT_TRUE(store->saveUnsavedChanges()) << "every change is kept";
    // Closed before the signal count is checked, so that a signal sent during the close would be
    // counted too.
    store.reset();
    EXPECT_EQ(told, 0);

    // The injected failure belonged to the old store. This one reads the file, applies the journal
    // over it, the removal of "name" included, and is able to write the result.
    auto relaunched = open();
    EXPECT_EQ(relaunched->integer("count"), 2);
    EXPECT_EQ(relaunched->date("when"), Date(745000000.5));
    EXPECT_FALSE(relaunched->object("name"));
    ASSERT_TRUE(writesSettle(*relaunched));
    EXPECT_EQ(folderEntries(), QStringList{"suite.json"}) << "folded into the file once it has landed";
    const auto onDisk = DefaultsStore::decodeSuite(fileContent());
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(onDisk->keys(), (QStringList{"count", "when"}));
}

// A kill in the middle of an append leaves the journal's last record cut short, or a damaged disk one
// that does not read back: it alone is dropped, the records before it and the file are kept.
TEST_F(DefaultsStoreTest, ATornLastJournalRecordIsDroppedAndTheRestKept)
{
    // Gives the last of the suite's journal files, or an empty string when there is none, which
    // the caller asserts against before opening it.
    const auto journalOf = [this] {
        const QStringList journal = DefaultsStoreJournal::filesOf(path());
        return journal.isEmpty() ? QString() : journal.last();
    };
    struct Cut {
        const char* what;
        std::function<QByteArray(const QByteArray& last)> lastRecord;  // what is left of it
    };
    // Each function receives the last record with its line break and returns what is to stand in
    // its place. Without the line break the record counts as torn even though its text is
    // complete. The changed letter leaves the length and the form intact, so being readable cannot
    // be the only test a record has to pass. The zero bytes need their explicit length, as a C
    // string would end at the first.
    const Cut cuts[] = {
        {"one byte of it", [](const QByteArray& last) { return last.left(1); }},
        {"half of it", [](const QByteArray& last) { return last.left(last.size() / 2); }},
        {"all but its line break", [](const QByteArray& last) { return last.chopped(1); }},
        {"a byte changed", [](const QByteArray& last) { return QByteArray(last).replace("\"third\"", "\"thirz\""); }},
        {"garbage in its place", [](const QByteArray&) { return QByteArray("\0\0\0\0\0\0", 6); }},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        for (const QString& name : folderEntries())
            QFile::remove(folder.filePath(name));
        {
            auto store = open();
            store->setString("name", "kept");
            // "name" goes into the file before the failure starts, so it does not depend on the
            // journal that is damaged below.
            ASSERT_TRUE(store->saveUnsavedChanges());
            store->injectWriteFailure(EIO, true);
            store->set("list", QVariantList{qlonglong(1), QString("two"), QVariant::fromValue(Date(3.0))});
            // The data contains a line break of its own, which must not appear as such in the
            // record, because line breaks are what separates records.
            store->setData("blob", QByteArray("\x00\x01\n", 3));
            store->setString("last", "third");
        }
        const QString journal = journalOf();
        ASSERT_FALSE(journal.isEmpty());
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray records = file.readAll();
        // The search starts before the final line break and so finds the one that ends the record
        // before. For "a\nb\nc\n", 6 bytes, it starts at index 4, finds index 3, and the last
        // record begins at 4. With a single record nothing is found, and -1 + 1 gives 0.
        const qsizetype lastStart = records.lastIndexOf('\n', records.size() - 2) + 1;
        records = records.left(lastStart) + cut.lastRecord(records.mid(lastStart));
        file.resize(0);
        file.write(records);
        file.close();

        auto relaunched = open();
        EXPECT_EQ(relaunched->string("name"), QStringLiteral("kept"));
        EXPECT_EQ(relaunched->array("list")->size(), 3);
        EXPECT_EQ(relaunched->data("blob"), QByteArray("\x00\x01\n", 3));
        EXPECT_FALSE(relaunched->object("last"));
        // The next record follows whole records only.
        relaunched->setString("after", "the relaunch");
        ASSERT_TRUE(relaunched->saveUnsavedChanges());
        relaunched.reset();
        // Once the file has been written the journal is no longer needed and is gone, damaged part
        // included.
        EXPECT_EQ(folderEntries(), QStringList{"suite.json"});
        EXPECT_EQ(open()->keys(), (QStringList{"after", "blob", "list", "name"}));
    }
}

TEST(DefaultsStoreInMemory, ASuiteWithoutAFileLeavesNothingUnwritten)
{
    // Without a path there is no file to write to, so neither an ordinary nor a held change may
    // count as waiting for one.
    DefaultsStore store("memory");
    store.setBool("a", true);
    store.setHeld("draft", QString("typed"));
    EXPECT_EQ(store.unwritten(), std::nullopt);
    EXPECT_TRUE(store.saveUnsavedChanges()) << "a quit would ask about changes nothing could write";
}

namespace {

// The value the killed child sets as its `i`th change: every kind in turn, nested ones included.
QVariant killedChildValue(qint64 i)
{
    // The value depends on i alone, so the parent can work out what the child must have stored
    // without being sent it.
    switch (i % 8) {
    case 0:
        // Only multiples of 8 come here: true for 0, 16 and 32, false for 8 and 24.
        return i % 16 == 0;
    case 1:
        // Stays close to -2^60, far beyond the 2^53 up to which a double holds every integer, so a
        // detour through a double would show.
        return qlonglong(i * 7919 - (qlonglong(1) << 60));
    case 2:
        // i is 2, 10, 18 and so on, never 0, so the division is sound. 18 is a multiple of 3 and
        // gives -0.0, while 2 gives 0.5.
        return i % 3 == 0 ? -0.0 : 1.0 / static_cast<double>(i);
    case 3:
        return QStringLiteral("set %1 \u2615 \"line\"\nnext").arg(i);
    case 4:
        return QByteArray("\x00\xff", 2) + QByteArray::number(i);
    case 5:
        // Eighths are exact in binary: i = 5 adds 0.625, so the date can be compared for equality
        // after the reload.
        return QVariant::fromValue(Date(745000000.0 + static_cast<double>(i) / 8.0));
    case 6:
        return QVariantList{qlonglong(i), QString::number(i), false, QVariant::fromValue(Date(static_cast<double>(i)))};
    default:
        return QVariantMap{{"n", qlonglong(i)}, {"inner", QVariantMap{{"d", QByteArray::number(i)}}}};
    }
}

QString killedChildKey(qint64 i)
{
    return QStringLiteral("set.%1").arg(i);
}

}  // namespace

// A session killed at any moment keeps every change it was told had been made: the child sets values
// of every kind one after another, as fast as it can, over suites of a person's size and far beyond, and
// reports each set once it has returned; it is killed after a number of them chosen at random, and a new
// store over the same file reads every one of them.
TEST(DefaultsStoreKilled, EverySetThatReturnedIsReadAfterAKill)
{
    // True only in the child process, which loops until it is killed and never reaches the
    // parent's part below.
    if (const auto role = mirn::test::KilledChild::role()) {
        DefaultsStore store("suite", qEnvironmentVariable("MIRN_KILLED_SUITE"));
        for (qint64 i = 0;; ++i) {
            store.set(killedChildKey(i), killedChildValue(i));
            // The order matters to the parent: the value first, then "last", then the report. A
            // reported i therefore means that both sets have returned.
            store.setInteger("last", i);
            mirn::test::KilledChild::report(QByteArray::number(i));
            // The turns of the event loop that hand each write's outcome back, as the window's are.
            if (i % 4 == 0)
                QCoreApplication::processEvents();
        }
    }

    std::random_device entropy;
    const unsigned seed = entropy();
    // Printed with any failure, so that a failing run's random choices can be repeated by putting
    // this seed in place of the random one.
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // A person's suite, one of a megabyte and one near the largest a suite may be.
    for (const qsizetype filler : {qsizetype(2700), qsizetype(1024 * 1024), qsizetype(15 * 1024 * 1024)}) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(testing::Message() << filler << " bytes, round " << round);
            QTemporaryDir folder;
            const QString path = folder.filePath("suite.json");
            {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(DefaultsStore::encodeSuite({{"someone.else", QString(filler, QLatin1Char('n'))}}));
            }
            const int killAfter = std::uniform_int_distribution<int>(1, 1500)(random);
            mirn::test::KilledChild child(QStringLiteral("setter"), {{"MIRN_KILLED_SUITE", path.toStdString()}});
            ASSERT_TRUE(child.started());
            qint64 acknowledged = -1;
            // acknowledged is the index of the last reported set, so acknowledged + 1 is their
            // number; it starts at -1 for none. With killAfter 1 the loop ends as soon as the line
            // "0" has come.
            while (acknowledged + 1 < killAfter) {
                const auto line = child.nextLine(std::chrono::seconds(20));
                ASSERT_TRUE(line.has_value()) << "the child stopped after " << acknowledged + 1 << " sets";
                acknowledged = line->toLongLong();
            }
            // The child kept going until the kill took effect. The reports it had sent but which
            // were not read yet count too, and the last one gives the final number.
            for (const QByteArray& line : child.kill())
                acknowledged = line.toLongLong();

            DefaultsStore relaunched("suite", path);
            EXPECT_EQ(relaunched.string("someone.else")->size(), filler);
            qint64 lost = 0;
            // Missing keys are counted and not reported one by one, so a large loss gives a single
            // message with its extent.
            for (qint64 i = 0; i <= acknowledged; ++i) {
                const auto stored = relaunched.object(killedChildKey(i));
                if (!stored) {
                    ++lost;
                    continue;
                }
                expectSameValue(*stored, killedChildValue(i), killedChildKey(i));
            }
            EXPECT_EQ(lost, 0) << "of " << acknowledged + 1 << " acknowledged sets";
            // "last" was set before its report, so it cannot be behind. It may be one ahead, when
            // the kill came after the set and before the report.
            EXPECT_GE(relaunched.integer("last"), acknowledged);
            EXPECT_LE(relaunched.integer("last"), acknowledged + 1);
        }
    }
}

// The changes of a group go to the journal as one record: a relaunch reads all of them, or, when the
// record was cut short, none; the file is never written with part of an open group.
TEST_F(DefaultsStoreTest, AGroupIsKeptWholeOrNotAtAll)
{
    {
        auto store = open();
        store->setString("before", "kept");
        ASSERT_TRUE(store->saveUnsavedChanges());
        {
            // The group lasts as long as this object and is closed by its destructor at the end of
            // the block.
            const DefaultsStore::Group together(*store);
            store->setString("day", "sealed");
            EXPECT_EQ(store->string("day"), QStringLiteral("sealed")) << "read at once";
            // Saving succeeds while the group is open but leaves the group's changes out, so the
            // file still shows the state from before it.
            ASSERT_TRUE(store->saveUnsavedChanges());
            const auto onDisk = DefaultsStore::decodeSuite(fileContent());
            ASSERT_TRUE(onDisk.has_value());
            EXPECT_FALSE(onDisk->contains("day")) << "the file holds part of an open group";
            store->setString("zone", "Europe/Berlin");
            store->remove("before");
        }
        ASSERT_TRUE(store->saveUnsavedChanges());
        EXPECT_EQ(open()->keys(), (QStringList{"day", "zone"}));
    }

    for (const bool torn : {false, true}) {
        SCOPED_TRACE(torn ? "the group's record cut short" : "the group's record whole");
        for (const QString& name : folderEntries())
            QFile::remove(folder.filePath(name));
        {
            auto store = open();
            store->setString("before", "kept");
            ASSERT_TRUE(store->saveUnsavedChanges());
            // The file refuses: what the group set is in the journal alone.
            store->injectWriteFailure(EIO, true);
            // Declared after the store and so destroyed before it: the group is closed, and its
            // one record written, while the store still exists.
            const DefaultsStore::Group together(*store);
            store->setString("day", "sealed");
            store->setString("zone", "Europe/Berlin");
            store->remove("before");
        }
        const QStringList journal = DefaultsStoreJournal::filesOf(path());
        ASSERT_EQ(journal.size(), 1);
        QFile file(journal.last());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray records = file.readAll();
        EXPECT_EQ(records.count('\n'), 1) << "one record for the group";
        // The journal holds only the group's record, so half of the file is half of that record.
        if (torn)
            file.resize(records.size() / 2);
        file.close();
        // A torn record takes all three changes with it, the removal included, so "before" is back
        // from the file. A whole one applies all of them.
        EXPECT_EQ(open()->keys(), torn ? QStringList{"before"} : (QStringList{"day", "zone"}));
    }
}

// At the end of the process every change the journal holds stays there for the next launch: nothing is
// written or waited for. Changes it refused go to it once it takes them again, and those it still
// refuses are counted as lost.
TEST_F(DefaultsStoreTest, TheExitKeepsWhatTheJournalHoldsAndJournalsWhatItRefused)
{
    auto store = open();
    store->setString("name", "written");
    ASSERT_TRUE(store->saveUnsavedChanges());
    const QByteArray written = fileContent();
    store->injectWriteFailure(EIO, true);
    store->setString("name", "in the journal");
    // True because the journal already holds the change. The unchanged file shows that no write
    // was tried or waited for.
    EXPECT_TRUE(store->keepForExit());
    EXPECT_EQ(fileContent(), written);

    // Without the second argument the journal refuses as well, so the changes below exist in
    // memory alone.
    store->injectWriteFailure(ENOSPC);
    store->setString("name", "refused");
    store->setInteger("count", 3);
    store->remove("count");
    ASSERT_TRUE(store->unwritten());
    // Counts changes, not keys: "count" was set and then removed, which makes two, and "name" is
    // the third.
    EXPECT_EQ(store->unwritten()->changes, 3);
    EXPECT_FALSE(store->keepForExit());
    EXPECT_EQ(store->unwritten()->changes, 3) << "still told as lost";

    store->injectWriteFailure(EIO, true);
    // The journal takes records again, so this second call can hand over what was refused, and
    // nothing is left to count as lost.
    EXPECT_TRUE(store->keepForExit());
    EXPECT_EQ(store->unwritten(), std::nullopt);
    EXPECT_EQ(fileContent(), written);
    const auto relaunched = std::make_unique<DefaultsStore>("suite", path());
    // The later record wins over "in the journal", which was recorded first for the same key.
    EXPECT_EQ(relaunched->string("name"), QStringLiteral("refused"));
    EXPECT_FALSE(relaunched->object("count"));
}

namespace {

// Used by the child that makes the groups and by the parent that counts them, so the two cannot
// disagree.
constexpr int kGroupSize = 5;

QString groupedKey(int group, int member)
{
    return QStringLiteral("group.%1.%2").arg(group).arg(member);
}

}  // namespace

// A session killed in the middle of a group relaunches with each group it made whole or not at all: the
// child makes groups of five sets one after another over a suite the writer takes a while to write, and
// kills itself after a set chosen at random inside one of them.
TEST(DefaultsStoreKilled, AGroupKilledInTheMiddleIsReadWholeOrNotAtAll)
{
    if (mirn::test::KilledChild::role()) {
        DefaultsStore store("suite", qEnvironmentVariable("MIRN_KILLED_SUITE"));
        const int killGroup = qEnvironmentVariableIntValue("MIRN_KILLED_GROUP");
        const int killMember = qEnvironmentVariableIntValue("MIRN_KILLED_MEMBER");
        for (int group = 0;; ++group) {
            // A new group for each turn of the loop; the destructor closes it at the end of the
            // turn, before the next one begins.
            const DefaultsStore::Group together(store);
            for (int member = 0; member < kGroupSize; ++member) {
                store.setInteger(groupedKey(group, member), group);
                // SIGKILL ends the process on the spot. No destructor runs, so the current group
                // is never closed.
                if (group == killGroup && member == killMember)
                    ::kill(::getpid(), SIGKILL);
                // Time for the writer to take the suite as it stands.
                QCoreApplication::processEvents();
                QThread::usleep(200);
            }
        }
    }

    std::random_device entropy;
    const unsigned seed = entropy();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    for (const qsizetype filler : {qsizetype(2700), qsizetype(1024 * 1024)}) {
        for (int round = 0; round < 3; ++round) {
            const int killGroup = std::uniform_int_distribution<int>(0, 60)(random);
            // At most 3 of the members 0 to 4, so at least one set is always missing and the kill
            // falls inside the group, not after its last set.
            const int killMember = std::uniform_int_distribution<int>(0, kGroupSize - 2)(random);
            SCOPED_TRACE(testing::Message() << filler << " bytes, killed after set " << killMember << " of group " << killGroup);
            QTemporaryDir folder;
            const QString path = folder.filePath("suite.json");
            {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(DefaultsStore::encodeSuite({{"someone.else", QString(filler, QLatin1Char('n'))}}));
            }
            mirn::test::KilledChild child(QStringLiteral("grouper"),
                                          {{"MIRN_KILLED_SUITE", path.toStdString()},
                                           {"MIRN_KILLED_GROUP", std::to_string(killGroup)},
                                           {"MIRN_KILLED_MEMBER", std::to_string(killMember)}});
            ASSERT_TRUE(child.started());
            EXPECT_FALSE(child.nextLine(std::chrono::seconds(60))) << "the child outlived its kill";
            child.kill();

            DefaultsStore relaunched("suite", path);
            for (int group = 0; group <= killGroup; ++group) {
                int read = 0;
                for (int member = 0; member < kGroupSize; ++member)
                    read += relaunched.object(groupedKey(group, member)) ? 1 : 0;
                // With killGroup 2, groups 0 and 1 were closed and must have all 5 sets, while
                // group 2 must have none, even though some of its sets had returned.
                EXPECT_EQ(read, group < killGroup ? kGroupSize : 0) << "sets of group " << group;
            }
        }
    }
}
