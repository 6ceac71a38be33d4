/*
 * Checks that a ModelContext gives one consistent picture of its records, whether they are in
 * memory, pending or already in the SQLite file. Tests insert, change or remove notes, then
 * compare fetches, pages, conflicts and observer calls before and after save or rollback. The
 * fixture works on an in-memory store; tests that reopen a store or bring in a second connection
 * build their own file in a temporary folder. Expected lists are compared in order, and unsorted
 * fetches are expected in insertion order.
 */
#include "ModelTestFixtures.h"

#include "platform/ModelContainer.h"
#include "platform/StoreError.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace mirn::test {
namespace {

using platform::Date;
using platform::FetchDescriptor;
using platform::Predicate;
using platform::SortDescriptor;
using platform::SortOrder;
using platform::StoreError;
using K = Note::Keys;

// Turns records into their titles, so that one comparison covers which records came back and in
// which order, and a failure prints readable names.
QStringList titles(const std::vector<std::shared_ptr<Note>>& notes)
{
    QStringList result;
    for (const auto& note : notes)
        result.append(note->title());
    return result;
}

class ModelContextTests : public ::testing::Test {
protected:
    // Must stay declared before context: members are initialized in declaration order, and the
    // reference below is taken from this container.
    std::shared_ptr<platform::ModelContainer> container = notesInMemory();
    platform::ModelContext& context = container->mainContext();

    // a (rank 1, due 100), b (rank 2, done), c (no rank, due 300), d (rank 4)
    void addFour()
    {
        // What is left unset matters as much as what is set: b and d have no due date, which gives
        // the null checks something to exclude.
        addNote(context, QStringLiteral("a"), 1.0)->setDue(Date(100));
        addNote(context, QStringLiteral("b"), 2.0)->setDone(true);
        addNote(context, QStringLiteral("c"))->setDue(Date(300));
        addNote(context, QStringLiteral("d"), 4.0);
    }
};

// Equality of notes goes by record, not by field values. Fetching a record the context already
// holds gives back the same object, so changes made through one pointer are seen through the
// others.
TEST_F(ModelContextTests, EachRecordIsOneInstanceEqualOnlyToItself)
{
    auto first = addNote(context, QStringLiteral("same"));
    // Not added to the context, so its title does not compete with the unique title of the first
    // note at the save.
    auto twin = std::make_shared<Note>(QStringLiteral("twin"));
    twin->setTitle(QStringLiteral("same"));
    EXPECT_FALSE(*first == *twin);  // equal fields, different records

    auto other = addNote(context, QStringLiteral("other"));
    context.save();
    auto fetched = context.fetch<Note>({K::title == QStringLiteral("same")});
    ASSERT_EQ(fetched.size(), 1u);
    // Compares the shared pointers, so this demands the same object and not just an equal one.
    EXPECT_EQ(fetched[0], first);
    EXPECT_EQ(context.fetch<Note>({K::title == QStringLiteral("same")})[0], first);
    EXPECT_TRUE(*fetched[0] == *first);
    // Equal records must hash alike, or hashed containers would lose them.
    EXPECT_EQ(qHash(*fetched[0]), qHash(*first));
    EXPECT_FALSE(*first == *other);
    EXPECT_FALSE(first->persistentModelID().isTemporary());
}

TEST_F(ModelContextTests, PredicatesGiveTheSameAnswerSavedAndUnsaved)
{
    // One table of predicates runs twice, before and after the save. Both runs must agree, so
    // evaluating a pending record has to follow the same rules as the stored rows, including those
    // for absent values.
    struct Case {
        const char* name;
        Predicate<Note> predicate;
        QStringList expected;
    };
    // Absent values decide several rows. For rank != 2.0, a (1) and d (4) match, while c has no
    // rank, so the comparison is unknown and c is left out. Negating rank < 2.5 drops a and b,
    // keeps d, and leaves c unknown again, so the answer is d alone.
    const std::vector<Case> cases = {
        {"equal", K::title == QStringLiteral("b"), {QStringLiteral("b")}},
        {"not equal skips absent", K::rank != 2.0, {QStringLiteral("a"), QStringLiteral("d")}},
        {"less", K::rank < 2.5, {QStringLiteral("a"), QStringLiteral("b")}},
        {"at least", K::rank >= 2.0, {QStringLiteral("b"), QStringLiteral("d")}},
        {"absent", K::rank.isNull(), {QStringLiteral("c")}},
        {"present", K::due.isNotNull(), {QStringLiteral("a"), QStringLiteral("c")}},
        {"date range", K::due >= Date(100) && K::due < Date(300), {QStringLiteral("a")}},
        {"boolean", K::done == true, {QStringLiteral("b")}},
        {"or", K::title == QStringLiteral("a") || K::rank > 3.0, {QStringLiteral("a"), QStringLiteral("d")}},
        // NOT of a comparison with an absent value stays unknown, as in SQL.
        {"not", !(K::rank < 2.5), {QStringLiteral("d")}},
        {"default", K::count == qint64{7}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
    };
    addFour();
    for (const Case& c : cases)
        EXPECT_EQ(titles(context.fetch<Note>({c.predicate})), c.expected) << "unsaved: " << c.name;
    context.save();
    for (const Case& c : cases)
        EXPECT_EQ(titles(context.fetch<Note>({c.predicate})), c.expected) << "saved: " << c.name;
}

TEST_F(ModelContextTests, FetchSeesUnsavedInsertsChangesAndDeletes)
{
    addFour();
    context.save();
    auto all = context.fetch<Note>();
    // Index 1 is b because the unsorted fetch lists the notes as they were added.
    context.remove(all[1]);           // b
    all[2]->setRank(0.5);             // c
    addNote(context, QStringLiteral("e"), 3.0);

    // With the pending changes counted, the ranks are d 4, e 3, a 1 and c 0.5, and b is gone.
    // Sorting on the stored rows alone would miss e and leave c without a rank.
    FetchDescriptor<Note> byRank({K::rank > 0.0}, {SortDescriptor<Note>(K::rank, SortOrder::reverse)});
    EXPECT_EQ(titles(context.fetch(byRank)),
              QStringList({QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("a"), QStringLiteral("c")}));
    // The limit applies after pending records are merged in: the first two are d and the unsaved
    // e. Cutting the stored rows to two first would give the wrong pair.
    byRank.fetchLimit = 2;
    EXPECT_EQ(titles(context.fetch(byRank)), QStringList({QStringLiteral("d"), QStringLiteral("e")}));
    EXPECT_TRUE(context.fetch<Note>({K::title == QStringLiteral("b")}).empty());

    context.save();
    EXPECT_EQ(titles(context.fetch(byRank)), QStringList({QStringLiteral("d"), QStringLiteral("e")}));
    // Four notes, less the removed b, plus the inserted e.
    EXPECT_EQ(context.fetch<Note>().size(), 4u);
}

// Pages follow the rows in the file, and each returns the position for the next one. Pending
// deletes are left out, pending changes show their new values, and unsaved inserts come on the
// last page.
TEST_F(ModelContextTests, PagesReadOneAfterAnotherListEveryRecordOnceAndTheUnsavedLast)
{
    addFour();
    context.save();
    auto all = context.fetch<Note>();
    context.remove(all[1]);  // b: gone from every page
    all[2]->setRank(0.5);    // c: listed as it stands
    addNote(context, QStringLiteral("e"), 3.0);

    // Four rows in the file (b's goes at the next save); a full page is followed by one more.
    struct Case {
        const char* name;
        int limit;
        int pages;
    };
    // The removed b still takes up a row. At two a page, the first covers a and b but lists a, the
    // second lists c and d, and since it was full a third follows with e: three pages. At three a
    // page, the second holds just d, so it is the last and also carries e. At one a page, the four
    // rows take four pages, one of them empty, and e needs a fifth.
    for (const Case& c : {Case{"two a page", 2, 3}, Case{"three a page", 3, 2}, Case{"one a page", 1, 5},
                          Case{"no limit counts as one", 0, 5}, Case{"all at once", 10, 1}}) {
        QStringList read;
        std::optional<qint64> after;
        int pages = 0;
        // An empty position means both the start and the end, hence the test after the first read.
        // The cap of ten ends the loop if a position never runs out; the longest expected run is
        // five pages.
        do {
            auto page = context.fetchPage<Note>(after, c.limit);
            read += titles(page.records);
            after = page.next;
            ++pages;
        } while (after && pages < 10);
        // An empty page in the middle must not end the reading, and no record may appear twice.
        EXPECT_EQ(read, QStringList({QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")})) << c.name;
        EXPECT_EQ(pages, c.pages) << c.name;
    }
    context.save();

    // A unique value is settled the same way after pages as after a fetch: an insert of a stored title
    // folds into its holder, whether the pages reached that row or stopped short of it.
    for (const bool toTheEnd : {true, false}) {
        // A new store for each pass, so that what the earlier pass read cannot influence this one.
        auto fresh = notesInMemory();
        platform::ModelContext& other = fresh->mainContext();
        addNote(other, QStringLiteral("x"));
        addNote(other, QStringLiteral("y"));
        other.save();
        // A page of one row reaches x but not y. In the pass that stops here, the save has to find
        // the holder of y without having listed it.
        std::optional<qint64> after = other.fetchPage<Note>(std::nullopt, 1).next;
        while (toTheEnd && after)
            after = other.fetchPage<Note>(after, 1).next;
        addNote(other, QStringLiteral("y"));
        EXPECT_NO_THROW(other.save()) << toTheEnd;
        // Folding the second y into the stored one is reported as a conflict and leaves the two
        // original records.
        EXPECT_EQ(other.uniqueConflicts().size(), 1u) << toTheEnd;
        EXPECT_EQ(other.fetch<Note>().size(), 2u) << toTheEnd;
    }
}

// Values containing quotes must be treated as data. Pasted into the statement, this text would
// close the string and add a condition that is true for every row.
TEST_F(ModelContextTests, ValuesAreBoundNeverSpliced)
{
    const QString tricky = QStringLiteral("x' OR '1'='1");
    addNote(context, tricky);
    addNote(context, QStringLiteral("plain"));
    context.save();
    // No note has this literal title, so nothing matches; as SQL text the condition would have
    // returned both notes.
    EXPECT_TRUE(context.fetch<Note>({K::title == QStringLiteral("y' OR '1'='1")}).empty());
    EXPECT_EQ(titles(context.fetch<Note>({K::title == tricky})), QStringList{tricky});
    EXPECT_EQ(context.fetch<Note>().size(), 2u);
}

// An insert whose unique title is already stored folds into the stored record at the save. The
// stored values win, the inserted object becomes another handle on that record, and
// uniqueConflicts describes the most recent save.
TEST_F(ModelContextTests, InsertingAStoredUniqueValueKeepsTheStoredRecordAndReportsTheConflict)
{
    auto stored = addNote(context, QStringLiteral("r1"), 0.5);
    stored->setCount(1);
    context.save();
    EXPECT_TRUE(context.uniqueConflicts().empty());

    auto again = addNote(context, QStringLiteral("r1"), 0.9);
    again->setCount(9);
    EXPECT_EQ(context.fetch<Note>().size(), 2u);  // until the save
    context.save();

    const auto notes = context.fetch<Note>();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], stored);
    // The inserted object is not discarded: it now equals the stored record, and the write a few
    // lines below goes through to it.
    EXPECT_TRUE(*again == *stored);
    EXPECT_EQ(stored->count(), 1);  // the stored values stand
    EXPECT_EQ(stored->rank(), 0.5);
    ASSERT_EQ(context.uniqueConflicts().size(), 1u);
    EXPECT_EQ(context.uniqueConflicts()[0].property, QStringLiteral("title"));
    again->setCount(10);  // both stand for the one record
    EXPECT_EQ(stored->count(), 10);

    // Two unsaved inserts of one value leave one record, holding the first one's values.
    addNote(context, QStringLiteral("r2"))->setCount(1);
    // The first insert is pending too, so the conflict has to be found among the unsaved records
    // and not just in the file.
    addNote(context, QStringLiteral("r2"))->setCount(2);
    context.save();
    const auto r2 = context.fetch<Note>({K::title == QStringLiteral("r2")});
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_EQ(r2[0]->count(), 1);
    // One and not two: the conflict over r1 belonged to the save before.
    EXPECT_EQ(context.uniqueConflicts().size(), 1u);

    // A later save without a conflict clears the report, and the file holds the kept values.
    stored->setCount(3);
    context.save();
    EXPECT_TRUE(context.uniqueConflicts().empty());
    // Nothing is pending after the save, so the rollback has to land on the 3 just written and not
    // on an older value.
    context.rollback();
    EXPECT_EQ(stored->count(), 3);
}

// A lookup by unique title must follow every change of the title: pending, saved, rolled back or
// deleted. An index left stale at any step would return a record under a title it no longer has.
TEST_F(ModelContextTests, LookupsByAUniqueValueFollowSavedRenamesDeletesAndRollbacks)
{
    auto byTitle = [this](const char* title) { return titles(context.fetch<Note>({K::title == QString::fromLatin1(title)})); };
    auto note = addNote(context, QStringLiteral("a"));
    context.save();
    EXPECT_EQ(byTitle("a"), QStringList{"a"});

    // The pending rename hides the record from a search for its old title, although the file still
    // holds that title until the save.
    note->setTitle(QStringLiteral("z"));
    EXPECT_TRUE(byTitle("a").isEmpty());
    context.save();
    EXPECT_TRUE(byTitle("a").isEmpty());
    EXPECT_EQ(byTitle("z"), QStringList{"z"});

    note->setTitle(QStringLiteral("y"));
    // Goes back to z, the last saved title, and not to the a the note began with.
    context.rollback();
    EXPECT_TRUE(byTitle("y").isEmpty());
    EXPECT_EQ(byTitle("z"), QStringList{"z"});

    context.remove(note);
    context.save();
    EXPECT_TRUE(byTitle("z").isEmpty());
    // The title is free again after the saved delete, so this insert becomes a record of its own.
    addNote(context, QStringLiteral("z"));
    context.save();
    EXPECT_EQ(byTitle("z"), QStringList{"z"});
}

// Renaming a stored record onto a taken title is treated differently from inserting one: two
// stored records cannot be folded into one, so the save throws and the change stays pending until
// it is rolled back.
TEST_F(ModelContextTests, ChangingAStoredUniqueValueOntoAnotherRecordFailsTheSave)
{
    addNote(context, QStringLiteral("a"));
    auto b = addNote(context, QStringLiteral("b"));
    context.save();
    b->setTitle(QStringLiteral("a"));
    EXPECT_THROW(context.save(), StoreError);
    EXPECT_TRUE(context.hasChanges());
    context.rollback();
    EXPECT_EQ(b->title(), QStringLiteral("b"));
    EXPECT_EQ(context.fetch<Note>().size(), 2u);
}

// Once a whole table has been read, the context could answer a search for a title's holder from
// memory. The cases check that such an answer agrees with the file and with the changes waiting in
// the same save.
TEST_F(ModelContextTests, AfterTheWholeTableIsReadInsertsFindTheRecordsHoldingTheirValuesAsTheFileWould)
{
    // Each case: what the table holds and what this save does to it, and whether an insert of "x"
    // then folds into a record (and into which).
    struct Case {
        const char* what;
        // Sets up the table and returns the record that should absorb the later insert, or null
        // where the insert should stand on its own.
        std::function<std::shared_ptr<Note>(platform::ModelContext&)> arrange;  // the record expected to hold "x", or none
        // When false, whatever arrange left pending goes into the same save as the insert; when
        // true, it is saved first.
        bool savedBeforeTheInsert = false;
    };
    const std::vector<Case> cases{
        {"stored", [](platform::ModelContext& c) { return addNote(c, QStringLiteral("x")); }, true},
        {"stored and deleted in this save",
         [](platform::ModelContext& c) {
             // Saved and then removed without a second save, so the row is still in the file when
             // x is inserted. The delete has to free the title within the same save.
             auto note = addNote(c, QStringLiteral("x"));
             c.save();
             c.remove(note);
             return std::shared_ptr<Note>();
         }},
        {"renamed away in this save",
         [](platform::ModelContext& c) {
             // The file still says x while the note in memory says y. Going by the file alone
             // would fold the insert into a record that is giving the title up.
             auto note = addNote(c, QStringLiteral("x"));
             c.save();
             note->setTitle(QStringLiteral("y"));
             return std::shared_ptr<Note>();
         }},
        {"renamed onto it in this save",
         [](platform::ModelContext& c) {
             // The reverse: the file says w, and the pending rename already claims x, so the
             // insert must fold into this record.
             auto note = addNote(c, QStringLiteral("w"));
             c.save();
             note->setTitle(QStringLiteral("x"));
             return note;
         }},
        {"renamed onto it in an earlier save",
         [](platform::ModelContext& c) {
             auto note = addNote(c, QStringLiteral("w"));
             c.save();
             note->setTitle(QStringLiteral("x"));
             return note;
         },
         true},
        {"absent", [](platform::ModelContext&) { return std::shared_ptr<Note>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = notesInMemory();
        platform::ModelContext& ctx = store->mainContext();
        addNote(ctx, QStringLiteral("other"));
        ctx.save();
        // This full read has to come before arrange, so that the later changes act on a table
        // already known to the context.
        ASSERT_EQ(ctx.fetch<Note>().size(), 1u);  // the whole table read
        const std::shared_ptr<Note> holder = c.arrange(ctx);
        if (c.savedBeforeTheInsert)
            ctx.save();
        auto inserted = addNote(ctx, QStringLiteral("x"));
        // A marker value: 99 after the save means the inserted note survived, anything else means
        // the holder did.
        inserted->setCount(99);
        ctx.save();
        const auto xs = ctx.fetch<Note>({K::title == QStringLiteral("x")});
        ASSERT_EQ(xs.size(), 1u);
        if (holder) {
            EXPECT_EQ(xs[0], holder);
            EXPECT_NE(xs[0]->count(), 99) << "the holder keeps its values";
            EXPECT_EQ(ctx.uniqueConflicts().size(), 1u);
        } else {
            EXPECT_EQ(xs[0]->count(), 99);
            EXPECT_TRUE(ctx.uniqueConflicts().empty());
        }
    }
}

// A row written through another connection is missing from what the context read earlier. The save
// must still discover it and fold the insert into it, not fail on the unique title.
TEST_F(ModelContextTests, ARowAnotherConnectionAddedAfterTheWholeTableWasReadIsStillFoundOnSave)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    auto mine = openNotes(path);
    platform::ModelContext& ctx = mine->mainContext();
    addNote(ctx, QStringLiteral("a"));
    ctx.save();
    ASSERT_EQ(ctx.fetch<Note>().size(), 1u);

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    // Writes past the context with an explicit key and a count of 5, so the surviving row can be
    // told from the inserted note with 99.
    ASSERT_EQ(sqlite3_exec(raw, "INSERT INTO Note (pk, title, count) VALUES (1000, 'x', 5)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);

    auto inserted = addNote(ctx, QStringLiteral("x"));
    inserted->setCount(99);
    EXPECT_NO_THROW(ctx.save());
    // The folded insert counts as settled and does not stay behind as a pending change.
    EXPECT_FALSE(ctx.hasChanges());
    EXPECT_EQ(ctx.uniqueConflicts().size(), 1u);
    const auto xs = ctx.fetch<Note>({K::title == QStringLiteral("x")});
    ASSERT_EQ(xs.size(), 1u);
    EXPECT_EQ(xs[0]->count(), 5) << "the other connection's row is kept";
}

// A table read whole page by page is listed again from memory while the file stays as read; a row
// another connection added or removed since shows on the next pages all the same.
TEST_F(ModelContextTests, PagesAfterAWholeReadFollowRowsAnotherConnectionAddedOrRemoved)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    auto mine = openNotes(path);
    platform::ModelContext& ctx = mine->mainContext();
    for (const char* title : {"a", "b", "c"})
        addNote(ctx, QString::fromLatin1(title));
    ctx.save();
    // Lists the whole table two rows at a time, starting from the beginning on each call.
    const auto pages = [&] {
        QStringList read;
        std::optional<qint64> after;
        do {
            auto page = ctx.fetchPage<Note>(after, 2);
            read += titles(page.records);
            after = page.next;
        } while (after);
        return read;
    };
    const QStringList before = pages();
    // The file has not changed, so the repeated listing must be the same, wherever it is answered
    // from.
    EXPECT_EQ(pages(), before);

    struct Step {
        const char* name;
        const char* sql;
        QStringList listed;
    };
    // The steps build on each other: the first adds x, and the second removes b from the table
    // that already holds it. Key 1000 places x behind the earlier rows.
    for (const Step& step : {Step{"added", "INSERT INTO Note (pk, title, count) VALUES (1000, 'x', 5)", {"a", "b", "c", "x"}},
                             Step{"removed", "DELETE FROM Note WHERE title = 'b'", {"a", "c", "x"}}}) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, step.sql, nullptr, nullptr, nullptr), SQLITE_OK) << step.name;
        sqlite3_close(raw);
        EXPECT_EQ(pages(), step.listed) << step.name;
        // The first listing after the change may reread the file; the second must not fall back to
        // what was remembered before it.
        EXPECT_EQ(pages(), step.listed) << step.name << ", read again";
    }
}

// A rollback undoes three kinds of pending work at once: a changed value, a removal and an insert.
// Observers hear of the values that went back, since what they show would otherwise be out of
// date.
TEST_F(ModelContextTests, RollbackRestoresTheSavedStateAndTellsObservers)
{
    addFour();
    context.save();
    auto all = context.fetch<Note>();
    int rankNotices = 0;
    int titleNotices = 0;
    all[0]->observe(K::rank, nullptr, [&] { ++rankNotices; });
    all[0]->observe(K::title, nullptr, [&] { ++titleNotices; });
    all[0]->setRank(9.0);
    context.remove(all[1]);
    auto added = addNote(context, QStringLiteral("e"));
    ASSERT_TRUE(context.hasChanges());

    context.rollback();
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(all[0]->rank(), 1.0);
    EXPECT_EQ(rankNotices, 2);  // the write and the restore
    // The title was neither written nor restored, so its observer stays quiet even though the same
    // record was rolled back.
    EXPECT_EQ(titleNotices, 0);
    EXPECT_FALSE(all[1]->isDeleted());
    // The undone insert lives on as an object, but no longer belongs to the context.
    EXPECT_EQ(added->modelContext(), nullptr);
    EXPECT_EQ(titles(context.fetch<Note>()),
              QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
}

// A detached copy shares the record's values until one side writes: neither side's writes, the
// saved state a rollback restores, nor the row a save writes may leak into the other.
TEST_F(ModelContextTests, DetachedCopiesAndTheirRecordChangeApart)
{
    addFour();
    context.save();
    const std::shared_ptr<Note> record = context.fetch<Note>({K::title == QStringLiteral("a")}).at(0);
    const std::shared_ptr<Note> copy = platform::PersistentModel::detachedCopy(*record);
    const std::shared_ptr<Note> second = platform::PersistentModel::detachedCopy(*record);
    // A copy stands for the same record and so compares equal, unlike a separately made note with
    // the same fields.
    EXPECT_TRUE(*copy == *record);

    // Writes to both sides, each on a different property, so a leak in either direction shows. The
    // second copy, left alone, must keep both old values.
    record->setRank(9.0);
    copy->setTitle(QStringLiteral("copy"));
    EXPECT_EQ(copy->rank(), 1.0);
    EXPECT_EQ(second->rank(), 1.0);
    EXPECT_EQ(record->title(), QStringLiteral("a"));
    EXPECT_EQ(second->title(), QStringLiteral("a"));

    // Restores the record alone; the title written to the copy was not a change of the context.
    context.rollback();
    EXPECT_EQ(record->rank(), 1.0);
    EXPECT_EQ(copy->title(), QStringLiteral("copy"));

    record->setDue(Date(500));
    context.save();
    EXPECT_EQ(context.fetch<Note>({K::due == Date(500)}).size(), 1u);
    EXPECT_EQ(copy->due(), std::optional<Date>(Date(100)));
    // The copy's title reached no row, and the copy did not become a fifth record.
    EXPECT_EQ(titles(context.fetch<Note>()),
              QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
}

// A save is all or nothing. One pending update would succeed and one insert is made to fail, and
// afterwards the file must show neither while the context still holds both for another try.
TEST_F(ModelContextTests, FailedSaveWritesNothingAndKeepsTheChanges)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    auto fileContainer = openNotes(path);
    auto& fileContext = fileContainer->mainContext();
    auto kept = addNote(fileContext, QStringLiteral("kept"));
    fileContext.save();

    sqlite3* raw = nullptr;
    sqlite3_open(path.toUtf8().constData(), &raw);
    // Refuses an insert titled boom and lets everything else through, so the failure strikes
    // inside the save and not before it.
    const char* trigger = "CREATE TRIGGER refuse BEFORE INSERT ON Note WHEN NEW.title = 'boom' "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END";
    ASSERT_EQ(sqlite3_exec(raw, trigger, nullptr, nullptr, nullptr), SQLITE_OK);

    kept->setCount(42);
    addNote(fileContext, QStringLiteral("boom"));
    EXPECT_THROW(fileContext.save(), StoreError);
    EXPECT_TRUE(fileContext.hasChanges());

    sqlite3_stmt* statement = nullptr;
    // Read through the second connection, which sees just what was committed. The 7 is the default
    // count the note was first saved with.
    sqlite3_prepare_v2(raw, "SELECT count FROM Note WHERE title = 'kept'", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(statement, 0), 7);  // the update did not land either
    // sqlite3_close refuses to close a connection that still has unfinalized statements.
    sqlite3_finalize(statement);

    ASSERT_EQ(sqlite3_exec(raw, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    // The changes are not made again: the retry writes what the failed save kept.
    fileContext.save();
    EXPECT_FALSE(fileContext.hasChanges());
    EXPECT_EQ(fileContext.fetch<Note>({K::count == qint64{42}}).size(), 1u);
}

// Observers are tied to one property and are called when its value really changes. There are two
// ways to end one: removing it by its handle, or destroying the QObject it was registered with.
TEST_F(ModelContextTests, AWriteTellsOnlyTheObserversOfThatProperty)
{
    auto note = addNote(context, QStringLiteral("watched"));
    context.save();
    int countNotices = 0;
    auto* owner = new QObject;
    // Given an owner, this observer ends with it; the one for tags has none and is removed by its
    // returned handle.
    note->observe(K::count, owner, [&] { ++countNotices; });
    int tagNotices = 0;
    const auto tagObserver = note->observe(K::tags, nullptr, [&] { ++tagNotices; });

    note->setTitle(QStringLiteral("renamed"));
    note->setCount(note->count());  // same value
    EXPECT_EQ(countNotices, 0);
    note->setCount(8);
    EXPECT_EQ(countNotices, 1);
    note->setTags({QStringLiteral("x")});
    EXPECT_EQ(tagNotices, 1);

    note->removeObserver(tagObserver);
    // After this the callback must not run, so the count of 9 set next leaves the notices at one.
    delete owner;
    note->setCount(9);
    note->setTags({});
    EXPECT_EQ(countNotices, 1);
    EXPECT_EQ(tagNotices, 1);
}

// The entity description lists only defaults declared for a property. A title given to the
// initializer is not one of them, and an optional without a value does not count as having a
// default either.
TEST_F(ModelContextTests, DeclaredDefaultsStayApartFromInitializerValues)
{
    const auto& entity = Note::entityDescription();
    ASSERT_TRUE(entity.property(K::count.index).hasDefaultValue());
    EXPECT_EQ(entity.property(K::count.index).defaultValue(), platform::ModelValue(qint64{7}));
    EXPECT_FALSE(entity.property(K::title.index).hasDefaultValue());  // given by the initializer only
    EXPECT_FALSE(entity.property(K::rank.index).hasDefaultValue());

    // Made without a context, so the default of 7 comes from the declaration and not from a stored
    // row.
    Note fresh(QStringLiteral("fresh"));
    EXPECT_EQ(fresh.count(), 7);
    EXPECT_FALSE(fresh.rank().has_value());
    EXPECT_FALSE(fresh.body().has_value());
    EXPECT_TRUE(fresh.tags().isEmpty());
}

// A key must stay retired after its record is deleted, even across a reopen, or an identifier kept
// elsewhere could come to mean a different record.
TEST_F(ModelContextTests, KeysOfDeletedRecordsAreNotHandedOutAgain)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    qint64 deletedKey = 0;
    {
        auto fileContainer = openNotes(path);
        auto& fileContext = fileContainer->mainContext();
        addNote(fileContext, QStringLiteral("one"));
        auto last = addNote(fileContext, QStringLiteral("two"));
        fileContext.save();
        // Taken while the record still exists. It belongs to the last insert, the critical case: a
        // plain SQLite rowid is one more than the largest present, so deleting key 2 beside key 1
        // would hand out 2 again.
        deletedKey = last->persistentModelID().primaryKey;
        fileContext.remove(last);
        fileContext.save();
        EXPECT_TRUE(last->isDeleted());
    }
    // The new container shares no memory with the first, so its knowledge of used keys must come
    // from the file.
    auto fileContainer = openNotes(path);
    auto fresh = addNote(fileContainer->mainContext(), QStringLiteral("three"));
    // Read before any save, so the key already has to be beyond the deleted one when the note is
    // inserted.
    EXPECT_GT(fresh->persistentModelID().primaryKey, deletedKey);
}

}  // namespace
}  // namespace mirn::test
