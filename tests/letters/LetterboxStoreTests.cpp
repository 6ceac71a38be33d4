/*
 * Checks that a store of dated letters keeps its list in memory and its JSON file in step. A test
 * puts bytes in a temporary folder or starts without a file, builds a store on a manual clock,
 * changes it through append or merge, and compares the list, the file, the log and the change
 * signals with what is expected. The first use of the list takes the file in, so the tests call
 * letters() before they look at what a load did. The damage notices are shared between stores, so
 * tests that count them empty them first.
 */
#include "app/StoreDamageNotices.h"
#include "letters/LetterboxStore.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "support/FifoWatchdog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace mirn;
using mirn::test::dateIn;

namespace {

// In early March Berlin is one hour ahead of UTC, so 9:00 here stands in the file as 08:00:00Z.
constexpr const char* kLetterboxZone = "Europe/Berlin";

// Each call makes a new random id, so the tests tell letters apart by line or key. The undo token
// and the read-only flag keep their defaults; a test that needs them sets them afterwards.
Letter letterAt(platform::Date date, const QString& line, std::optional<QString> key = std::nullopt)
{
    Letter letter;
    letter.id = QUuid::createUuid();
    letter.date = date;
    letter.line = line;
    letter.kind = LetterKind::reaction;
    letter.producerKey = std::move(key);
    return letter;
}

// Keeps the list's order, so one comparison checks both which letters are there and how they are
// sorted.
std::vector<QString> linesOf(const std::vector<Letter>& letters)
{
    std::vector<QString> lines;
    for (const Letter& letter : letters)
        lines.push_back(letter.line);
    return lines;
}

class LetterboxStoreTest : public ::testing::Test {
protected:
    QString path() const { return folder.path() + QStringLiteral("/letterbox.json"); }
    // Gives no bytes when the file cannot be opened, so a missing file shows up as a failed
    // comparison in the test.
    QByteArray fileBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Opening for writing only cuts off the former content, and the QFile closes at the end of the
    // function, so a store built next finds just these bytes. ASSERT_TRUE needs a function that
    // returns void.
    void writeFile(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
    // Must stay above the clock, because members are initialised in order of declaration and the
    // clock starts from this value. It is a whole second, so dates at whole offsets from it come
    // back equal from the file.
    platform::Date now = dateIn(kLetterboxZone, 2025, 3, 5, 9);
    platform::ManualClock clock{now};
};

TEST_F(LetterboxStoreTest, FirstLaunchWithoutAFileIsEmptySilentAndWritesNothingUntilAChange)
{
    // Starts before the store exists, so that a message logged during the load would be caught.
    platform::LogCapture log;
    LetterboxStore store(path(), clock);
    EXPECT_TRUE(store.letters().empty());
    EXPECT_TRUE(log.messages(QStringLiteral("Letterbox")).empty());
    EXPECT_FALSE(QFile::exists(path()));

    store.append(letterAt(now, QStringLiteral("Morning.")));
    EXPECT_TRUE(QFile::exists(path()));
}

TEST_F(LetterboxStoreTest, FileIsACompactArrayInMemberOrderNewestFirstAndReadsBack)
{
    {
        LetterboxStore store(path(), clock);
        // Dated 07:00:00.4 in UTC. The file must hold 07:00:00Z, and the reloaded letter must
        // equal now - 3600 exactly. This letter has the optional members set; the newer one leaves
        // them out.
        Letter older = letterAt(now - 3600 + 0.4, QStringLiteral("Older"), QStringLiteral("no-room:T1"));
        older.undoToken = QStringLiteral("u1");
        older.isReadOnly = true;
        store.append(older);
        store.append(letterAt(now, QStringLiteral("Newer \"quoted\"")));
        EXPECT_EQ(linesOf(store.letters()), (std::vector<QString>{QStringLiteral("Newer \"quoted\""), QStringLiteral("Older")}));
    }
    const QByteArray text = fileBytes();
    EXPECT_TRUE(text.startsWith("[{\"id\":\""));
    EXPECT_FALSE(text.contains('\n'));
    // Members in their fixed order; absent optionals left out; whole seconds in UTC.
    EXPECT_TRUE(text.contains("\"date\":\"2025-03-05T08:00:00Z\",\"line\":\"Newer \\\"quoted\\\"\",\"kind\":\"reaction\","
                              "\"isReadOnly\":false}"))
        << text.constData();
    EXPECT_TRUE(text.contains("\"date\":\"2025-03-05T07:00:00Z\",\"line\":\"Older\",\"kind\":\"reaction\","
                              "\"undoToken\":\"u1\",\"producerKey\":\"no-room:T1\",\"isReadOnly\":true}"))
        << text.constData();

    // Loading drops nothing here, so the bytes compared at the end must be the ones written
    // before.
    LetterboxStore reloaded(path(), clock);
    ASSERT_EQ(reloaded.letters().size(), 2u);
    EXPECT_EQ(reloaded.letters()[1].date, now - 3600.0);  // the fraction did not survive
    EXPECT_EQ(reloaded.letters()[1].producerKey, std::optional<QString>(QStringLiteral("no-room:T1")));
    EXPECT_EQ(fileBytes(), text);
}

TEST_F(LetterboxStoreTest, EveryKindOfCharacterIsWrittenAsQtsJsonWriterWritesItAndReadsBack)
{
    // The first half of a surrogate pair. Alone it has no valid UTF-8 form, so the encoder has to
    // treat it just as Qt's writer does and still read it back.
    const QChar lone[] = {QChar(0xD83D)};
    const std::vector<QString> lines = {
        QStringLiteral("quote \" and backslash \\ and slash /"),
        QStringLiteral("tab\tnewline\nreturn\rback\bfeed\f"),
        QString::fromUtf16(u"controls \u0001 \u001f and delete \u007f"),
        QString::fromUtf16(u"accents \u00e9\u00fc, kana \u3042, a pair \U0001F33F and text after"),
        QStringLiteral("a lone half ") + QString(lone, 1) + QStringLiteral(" of a pair"),
        QString(),
    };
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        // The key repeats the line's characters, so both string members go through the same check.
        // For the last line, which is null, the key is just "no-room:".
        Letter letter = letterAt(now, line, QStringLiteral("no-room:") + line);
        const QByteArray text = LetterboxStore::encode({letter});
        // A QJsonDocument holds an array or an object, so the string is wrapped in an array and
        // the two brackets are cut off again: ["a"] becomes "a" with its quotes.
        const QByteArray quoted = QJsonDocument(QJsonArray{line}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        EXPECT_TRUE(text.contains("\"line\":" + quoted + ",")) << text.constData();
        EXPECT_TRUE(text.contains("\"producerKey\":" + QJsonDocument(QJsonArray{*letter.producerKey}).toJson(QJsonDocument::Compact).mid(1).chopped(1)))
            << text.constData();
        const std::vector<Letter> back = LetterboxStore::decode(text);
        ASSERT_EQ(back.size(), 1u);
        // A null QString equals an empty one, so the last case passes whichever of the two decode
        // gives back.
        EXPECT_EQ(back[0].line, line);
        EXPECT_EQ(back[0].producerKey, letter.producerKey);
    }
}

TEST_F(LetterboxStoreTest, TheFileIsReadWhileTheMakerGoesOnAndIsTakenInWholeAtTheFirstUse)
{
    const QByteArray text =
        LetterboxStore::encode({letterAt(now, QStringLiteral("Newer")), letterAt(now - 60, QStringLiteral("Older"))});
    writeFile(text);
    LetterboxStore store(path(), clock);
    int announced = 0;
    // Connected before the list is first asked for, so a signal sent by the load itself would be
    // counted.
    QObject::connect(&store, &LetterboxStore::lettersChanged, [&announced] { ++announced; });

    EXPECT_EQ(linesOf(store.letters()), (std::vector<QString>{QStringLiteral("Newer"), QStringLiteral("Older")}));
    // Nobody had seen a list before, so taking in the file's is no change; a change after it keeps it.
    EXPECT_EQ(announced, 0);
    store.append(letterAt(now + 1, QStringLiteral("Newest")));
    EXPECT_EQ(announced, 1);
    // Three letters show that the append went on top of the two from the file and did not replace
    // them.
    EXPECT_EQ(store.letters().size(), 3u);
}

TEST_F(LetterboxStoreTest, AnyFaultRejectsTheWholeFileWhichStaysUntilTheNextWrite)
{
    // A valid letter. Bare, it is the "not an array" case; placed before a broken letter, it shows
    // that one bad entry costs the good ones too.
    const QByteArray good = "{\"id\":\"6E1C5E8A-5A3B-4C39-9E0E-3C9A2E1B7F10\",\"date\":\"2025-03-05T07:00:00Z\","
                            "\"line\":\"Fine\",\"kind\":\"lookahead\",\"isReadOnly\":true}";
    // The last four cases each break one member of an otherwise valid letter, so the rejection can
    // only come from that member. 08:00 with an offset of +01:00 names a real moment, yet it is
    // refused because it is not written in UTC with Z.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not JSON", "[{"},
        {"not an array", good},
        {"missing isReadOnly", "[" + good + ",{\"id\":\"5E1C5E8A-5A3B-4C39-9E0E-3C9A2E1B7F10\",\"date\":\"2025-03-04T07:00:00Z\","
                                            "\"line\":\"x\",\"kind\":\"reaction\"}]"},
        {"fractional seconds", "[{\"id\":\"5E1C5E8A-5A3B-4C39-9E0E-3C9A2E1B7F10\",\"date\":\"2025-03-04T07:00:00.5Z\","
                               "\"line\":\"x\",\"kind\":\"reaction\",\"isReadOnly\":false}]"},
        {"offset instead of Z", "[{\"id\":\"5E1C5E8A-5A3B-4C39-9E0E-3C9A2E1B7F10\",\"date\":\"2025-03-04T08:00:00+01:00\","
                                "\"line\":\"x\",\"kind\":\"reaction\",\"isReadOnly\":false}]"},
        {"unknown kind", "[{\"id\":\"5E1C5E8A-5A3B-4C39-9E0E-3C9A2E1B7F10\",\"date\":\"2025-03-04T07:00:00Z\","
                         "\"line\":\"x\",\"kind\":\"note\",\"isReadOnly\":false}]"},
        {"id not a UUID", "[{\"id\":\"seven\",\"date\":\"2025-03-04T07:00:00Z\",\"line\":\"x\",\"kind\":\"reaction\","
                          "\"isReadOnly\":false}]"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        writeFile(bytes);
        // A new capture for each case, so a message from an earlier case cannot satisfy the check.
        platform::LogCapture log;
        LetterboxStore store(path(), clock);
        EXPECT_TRUE(store.letters().empty());
        EXPECT_TRUE(log.contains(QStringLiteral("Letterbox failed to decode letterbox.json; starting empty")));
        // Loading alone leaves the damaged bytes where they are. That is why the store after the
        // loop still finds the file of the last case.
        EXPECT_EQ(fileBytes(), bytes);
    }

    // The next write moves the unreadable file aside, never over it, and the person is told.
    StoreDamageNotices::shared().take();
    LetterboxStore store(path(), clock);
    EXPECT_TRUE(store.letters().empty());
    // The notice is there after the load, before any write. The shared notices were emptied just
    // above, so those left by the loop's stores are not counted here.
    EXPECT_EQ(StoreDamageNotices::shared().take().size(), 1);
    store.append(letterAt(now, QStringLiteral("Only me")));
    EXPECT_EQ(linesOf(LetterboxStore::decode(fileBytes())), (std::vector<QString>{QStringLiteral("Only me")}));
    // The end of the name varies, so the file is looked for by pattern.
    const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("letterbox.json.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder.filePath(aside.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The file set aside must be the last case of the loop, byte for byte.
    EXPECT_EQ(kept.readAll(), cases.back().second);
    store.append(letterAt(now, QStringLiteral("And me")));
    // The first append left a valid file in place, so the second has nothing to move and the count
    // stays at 1.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("letterbox.json.corrupt-*")}, QDir::Files).size(), 1);

    // Null optionals and members the file format does not name are read past.
    writeFile("[{\"id\":\"6E1C5E8A-5A3B-4C39-9E0E-3C9A2E1B7F10\",\"date\":\"2025-03-05T07:00:00Z\",\"line\":\"Fine\","
              "\"kind\":\"lookahead\",\"undoToken\":null,\"producerKey\":null,\"extra\":1,\"isReadOnly\":true}]");
    LetterboxStore tolerant(path(), clock);
    ASSERT_EQ(tolerant.letters().size(), 1u);
    EXPECT_FALSE(tolerant.letters()[0].producerKey.has_value());
}

TEST_F(LetterboxStoreTest, RetentionKeepsTheCutoffDropsASecondEarlierAndRewritesOnlyWhenItDropped)
{
    // The limit is inclusive: a letter dated exactly now - kRetentionSeconds stays and one dated a
    // second before it goes. A letter dated a day ahead stays as well.
    const platform::Date cutoff = now - LetterboxStore::kRetentionSeconds;
    const std::vector<Letter> kept = {letterAt(now + 86400, QStringLiteral("future")), letterAt(cutoff, QStringLiteral("at cutoff"))};
    writeFile(LetterboxStore::encode(kept));
    // Used twice: as the bytes that a load without drops must leave alone, and as the bytes the
    // pruning load must write, since the same two letters with the same ids remain.
    const QByteArray untouched = fileBytes();
    LetterboxStore steady(path(), clock);
    EXPECT_EQ(linesOf(steady.letters()), (std::vector<QString>{QStringLiteral("future"), QStringLiteral("at cutoff")}));
    EXPECT_EQ(fileBytes(), untouched);

    std::vector<Letter> withOld = kept;
    withOld.push_back(letterAt(cutoff - 1, QStringLiteral("too old")));
    writeFile(LetterboxStore::encode(withOld));
    LetterboxStore pruning(path(), clock);
    // This first use prunes and rewrites, so it has to come before the file is read again below.
    EXPECT_EQ(linesOf(pruning.letters()), (std::vector<QString>{QStringLiteral("future"), QStringLiteral("at cutoff")}));
    EXPECT_EQ(fileBytes(), untouched);
}

TEST_F(LetterboxStoreTest, AppendKeepsEqualDatesInArrivalOrderAndPrunesByTheClockOfThatMoment)
{
    // Without a path the store has no file, which leaves only order and pruning to look at.
    LetterboxStore store(std::nullopt, clock);
    store.append(letterAt(now - 60, QStringLiteral("older")));
    store.append(letterAt(now, QStringLiteral("first at now")));
    store.append(letterAt(now, QStringLiteral("second at now")));
    EXPECT_EQ(linesOf(store.letters()), (std::vector<QString>{QStringLiteral("first at now"), QStringLiteral("second at now"),
                                                              QStringLiteral("older")}));

    // A letter that aged out while running goes at the next change, not before.
    clock.advance(LetterboxStore::kRetentionSeconds - 30);
    // The cutoff now lies at now - 30, so the letter from now - 60 is past it and the two dated
    // now are not.
    EXPECT_EQ(store.letters().size(), 3u);
    store.append(letterAt(clock.now(), QStringLiteral("today")));
    EXPECT_EQ(linesOf(store.letters()), (std::vector<QString>{QStringLiteral("today"), QStringLiteral("first at now"),
                                                              QStringLiteral("second at now")}));
}

TEST_F(LetterboxStoreTest, MergeReplacesByKeyTakesDownKeysAndDoesNothingWhenGivenNothing)
{
    LetterboxStore store(path(), clock);
    store.append(letterAt(now - 300, QStringLiteral("daily")));
    store.append(letterAt(now - 200, QStringLiteral("shortfall old"), QStringLiteral("deadline-shortfall:T1")));
    store.append(letterAt(now - 100, QStringLiteral("no room A"), QStringLiteral("no-room:A")));
    // append does not replace by key, so two letters with no-room:A stand side by side until the
    // takedown below.
    store.append(letterAt(now - 50, QStringLiteral("no room A again"), QStringLiteral("no-room:A")));
    int published = 0;
    QObject::connect(&store, &LetterboxStore::lettersChanged, [&published] { ++published; });
    const QByteArray before = fileBytes();

    store.merge({}, {});
    EXPECT_EQ(published, 0);
    EXPECT_EQ(fileBytes(), before);

    // The new letter is dated now - 400 and goes below "daily" at now - 300. It does not take the
    // position of the letter it replaces, which was dated now - 200.
    store.merge({letterAt(now - 400, QStringLiteral("shortfall new"), QStringLiteral("deadline-shortfall:T1"))}, {});
    EXPECT_EQ(linesOf(store.letters()), (std::vector<QString>{QStringLiteral("no room A again"), QStringLiteral("no room A"),
                                                              QStringLiteral("daily"), QStringLiteral("shortfall new")}));

    // One key takes down both letters that carry it.
    store.merge({}, {QStringLiteral("no-room:A")});
    EXPECT_EQ(linesOf(store.letters()), (std::vector<QString>{QStringLiteral("daily"), QStringLiteral("shortfall new")}));
    // Counted since the connection, after the four appends: the empty merge adds nothing, the
    // replacement and the takedown one each.
    EXPECT_EQ(published, 2);
    EXPECT_EQ(linesOf(LetterboxStore::decode(fileBytes())), linesOf(store.letters()));

    // Two new letters with one key both go in.
    store.merge({letterAt(now, QStringLiteral("k1"), QStringLiteral("spread:X")), letterAt(now, QStringLiteral("k2"), QStringLiteral("spread:X"))},
                {});
    // New keys replace letters already in the list, not one another within a call. Two letters
    // were left, so two more make 4, and k1 comes before k2 because equal dates keep the order
    // they were given in.
    EXPECT_EQ(linesOf(store.letters()).front(), QStringLiteral("k1"));
    EXPECT_EQ(store.letters().size(), 4u);
}

// A merge takes the new letters in among the kept ones as one stable sort of them all would: a kept
// letter stays ahead of a new one of its date, and what aged out goes, kept or new. A list handed out
// before the merge stays as it was.
TEST_F(LetterboxStoreTest, MergeOrdersNewLettersAmongTheKeptAndLeavesAHandedOutListAsItWas)
{
    LetterboxStore store(std::nullopt, clock);
    store.append(letterAt(now - 300, QStringLiteral("kept 300")));
    store.append(letterAt(now - 100, QStringLiteral("kept 100")));
    store.append(letterAt(now - 20, QStringLiteral("kept 20"), QStringLiteral("no-room:X")));
    // Holding this pointer shares the list with the store, so the merge has to build a new list
    // instead of changing this one.
    const std::shared_ptr<const std::vector<Letter>> handed = store.sharedLetters();

    // "kept 300" is past the retention at the merge.
    clock.advance(LetterboxStore::kRetentionSeconds - 250);
    // The cutoff is now at now - 250. That drops "kept 300" and the new letter from now - 400,
    // while "new 200" stays. "X again" replaces "kept 20" by key and moves up to its own date.
    store.merge({letterAt(now - 100, QStringLiteral("new 100")), letterAt(now + 10, QStringLiteral("new 10")),
                 letterAt(now - 200, QStringLiteral("new 200")), letterAt(now - 400, QStringLiteral("new aged out")),
                 letterAt(now, QStringLiteral("X again"), QStringLiteral("no-room:X"))},
                {});
    EXPECT_EQ(linesOf(store.letters()), (std::vector<QString>{QStringLiteral("new 10"), QStringLiteral("X again"), QStringLiteral("kept 100"),
                                                              QStringLiteral("new 100"), QStringLiteral("new 200")}));
    EXPECT_EQ(linesOf(*handed), (std::vector<QString>{QStringLiteral("kept 20"), QStringLiteral("kept 100"), QStringLiteral("kept 300")}));

    // Unshared, the next merge changes the list in place and keeps the order.
    store.merge({letterAt(now - 100, QStringLiteral("second new 100"))}, {QStringLiteral("no-room:X")});
    EXPECT_EQ(linesOf(store.letters()), (std::vector<QString>{QStringLiteral("new 10"), QStringLiteral("kept 100"), QStringLiteral("new 100"),
                                                              QStringLiteral("second new 100"), QStringLiteral("new 200")}));
}

TEST_F(LetterboxStoreTest, AMergeOfFewOrManyNewLettersOrdersThemAsOneStableSortOfTheWholeWould)
{
    // Kept letters two to a date; new ones land before, between, on and after them, some on a kept
    // letter's date, one replacing a kept letter. A few new letters are put in place one by one, more
    // are merged: both give the order of one stable sort of what is kept followed by what is new.
    for (const int added : {1, 3, 8, 9, 25}) {
        SCOPED_TRACE(added);
        LetterboxStore store(std::nullopt, clock);
        std::vector<Letter> kept;
        // i / 2 is an integer division: letters 0 and 1 are dated now, 2 and 3 now - 60, and so on
        // down to 10 and 11 at now - 300.
        for (int i = 0; i < 12; ++i)
            kept.push_back(letterAt(now - 60.0 * (i / 2), QStringLiteral("kept %1").arg(i), QStringLiteral("key:%1").arg(i)));
        store.merge(kept, {});
        std::vector<Letter> fresh;
        for (int i = 0; i < added; ++i) {
            // The third new letter carries the key of "kept 4" and takes its place. When only one
            // letter is added there is no third, and nothing is replaced.
            const QString key = i == 2 ? QStringLiteral("key:4") : QStringLiteral("new:%1").arg(i);
            // Scatters the dates: i = 0 gives now + 60, 1 gives now - 150, 2 gives now + 30 and 3
            // gives now - 180, the date of "kept 6" and "kept 7". From i = 13 the values repeat,
            // so with 25 letters the new ones also tie with each other.
            fresh.push_back(letterAt(now - 30.0 * ((i * 7) % 13) + 60.0, QStringLiteral("new %1").arg(i), key));
        }
        store.merge(fresh, {});

        // The expected list is built without the store, so "kept 4" has to be left out by hand in
        // the rounds where it is replaced.
        std::vector<Letter> expected;
        std::copy_if(kept.begin(), kept.end(), std::back_inserter(expected),
                     [&](const Letter& letter) { return added <= 2 || letter.producerKey != QStringLiteral("key:4"); });
        expected.insert(expected.end(), fresh.begin(), fresh.end());
        // Compares dates alone, newest first. Equal dates stay in the order they were put in, so
        // kept letters come before new ones.
        std::stable_sort(expected.begin(), expected.end(), [](const Letter& a, const Letter& b) { return a.date > b.date; });
        EXPECT_EQ(linesOf(store.letters()), linesOf(expected));
    }
}

TEST_F(LetterboxStoreTest, WritesAwayFromTheMainThreadLandWholeAndInOrder)
{
    LetterboxStore store(path(), clock);
    store.writeInBackground();
    int published = 0;
    QObject::connect(&store, &LetterboxStore::lettersChanged, [&published] { ++published; });
    // A burst of changes: each is published at once, and the file ends as the last one left the list.
    for (int i = 0; i < 50; ++i)
        store.merge({letterAt(now - 50 + i, QStringLiteral("letter %1").arg(i), QStringLiteral("no-room:%1").arg(i % 7))}, {});
    // i % 7 gives seven keys, so each later letter replaces an earlier one and only letters 43 to
    // 49 are left. This key belongs to letter 45; without it six remain.
    store.merge({}, {QStringLiteral("no-room:3")});
    // 50 merges and one takedown. The count is checked before the flush, so the signals cannot
    // depend on the writes being finished.
    EXPECT_EQ(published, 51);
    // Without this wait the file could still hold an earlier state of the list.
    store.flush();
    EXPECT_EQ(linesOf(LetterboxStore::decode(fileBytes())), linesOf(store.letters()));
    EXPECT_EQ(store.letters().size(), 6u);

    // A store dropped right after a change still leaves that change on disk.
    {
        LetterboxStore last(path(), clock);
        last.writeInBackground();
        // The first use of this store, so it must take in the six letters from the file before it
        // removes one. No flush is called: the five letters read below show that the destructor
        // sees the write through.
        last.merge({}, {QStringLiteral("no-room:4")});
    }
    EXPECT_EQ(LetterboxStore::decode(fileBytes()).size(), 5u);
}

TEST_F(LetterboxStoreTest, AFailedWriteIsLoggedAndKeepsTheListInMemory)
{
    // The file's place is a folder, so no file can replace it.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("letterbox.json")));
    LetterboxStore store(path(), clock);
    platform::LogCapture log;
    store.append(letterAt(now, QStringLiteral("kept")));
    EXPECT_EQ(store.letters().size(), 1u);
    bool logged = false;
    // Only the start of the message is compared, so the text after the colon may differ with the
    // error.
    for (const QString& message : log.messages(QStringLiteral("Letterbox")))
        logged = logged || message.startsWith(QStringLiteral("Letterbox persist failed: "));
    EXPECT_TRUE(logged);
}

}  // namespace

namespace {

// Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
// does so here. A store that simply opened its file would hang the test, so its whole use runs
// under returnsPromptly.
TEST_F(LetterboxStoreTest, AFifoInTheFilesPlaceIsADamagedFileAndIsNeverWaitedOn)
{
    // Mode 0600 lets the owner read and write, so missing permission is not what turns the store
    // away.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    StoreDamageNotices::shared().take();
    // Starts at 1, so the 0 expected below must have come from the store.
    std::size_t letters = 1;
    EXPECT_TRUE(test::returnsPromptly(
        [&] {
            LetterboxStore store(path(), clock);
            letters = store.letters().size();
            // Set aside before the first write, as an undecodable file is.
            store.append(letterAt(now, QStringLiteral("After the FIFO")));
        },
        {path()}));
    EXPECT_EQ(letters, 0u);
    EXPECT_EQ(StoreDamageNotices::shared().take().size(), 1);
    // Reading the path works here because the FIFO has been moved away and an ordinary file
    // written in its place.
    EXPECT_EQ(linesOf(LetterboxStore::decode(fileBytes())), (std::vector<QString>{QStringLiteral("After the FIFO")}));
    // A FIFO is not a regular file, so it is listed under QDir::System; QDir::Files would miss it.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("letterbox.json.corrupt-*")}, QDir::System).size(), 1);
}

}  // namespace
