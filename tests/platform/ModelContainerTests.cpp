/*
 * Opens, closes and reopens stores in a temporary folder and checks both what the container
 * reports and what is left on disk. To keep the store from vouching for itself, the files are also
 * read through a plain SQLite connection, hashed, and looked up among the process's open
 * descriptors. Order matters throughout: a container is closed or leaves its scope before its
 * files are inspected raw, moved or hashed, except where a test is about the live store.
 */
#include "ModelTestFixtures.h"

#include "platform/ModelContainer.h"
#include "platform/StoreError.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace mirn::test {
namespace {

using platform::ModelConfiguration;
using platform::ModelContainer;
using platform::StoreError;

// Reads the file with plain SQLite, outside the store.
class RawDatabase {
public:
    // SQLITE_OPEN_CREATE lets a test build a foreign database where no file exists yet. The
    // temporary from toUtf8() lives until the call returns, which is as long as SQLite needs the
    // name.
    explicit RawDatabase(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~RawDatabase() { sqlite3_close_v2(db_); }
    // Gives the first column of the first row as text. A statement that does not compile, or one
    // without rows, gives an empty string, so an expectation of a concrete value also proves that
    // the query ran. Finalizing a null statement does nothing, so both paths share the cleanup.
    QString text(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        QString result;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return result;
    }
    // The ASSERT leaves just this function; the calling test carries on with the failure recorded.
    void execute(const char* sql) { ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

private:
    sqlite3* db_ = nullptr;
};

// Hashes the main file with its -wal and -shm companions, so a change in any of the three alters
// the result. Each suffix goes in ahead of its contents, which keeps bytes moved from one file to
// another from hashing alike. A missing file and an empty one do hash alike, so the test of
// refused files compares existence separately.
QByteArray familyDigest(const QString& path)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile file(path + suffix);
        hash.addData(suffix.toUtf8());
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result();
}

// Reads the Linux descriptor table, where each entry is a link to whatever is open. Without /proc
// the list would be empty, so an empty result means something only once a test has seen a
// non-empty one.
QStringList openFilesUnder(const QString& folder)
{
    QStringList held;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& entry : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = entry.symLinkTarget();
        if (target.startsWith(folder))
            held.append(target);
    }
    return held;
}

// Each test gets its own fixture object and so its own folder. Containers are locals of the test
// body and are gone before the folder is deleted.
class ModelContainerTests : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString storePath() const { return folder.filePath(QStringLiteral("default.store")); }
};

TEST_F(ModelContainerTests, CreatesWalStoreThatRecordsItsVersionAndReopens)
{
    {
        auto container = openNotes(storePath());
        auto note = addNote(container->mainContext(), QStringLiteral("first"), 0.25);
        note->setTags({QStringLiteral("a"), QStringLiteral("b")});
        note->setDue(platform::Date(12345.5));
        container->mainContext().save();
        EXPECT_EQ(container->storedSchemaVersion().text(), QStringLiteral("7.0.0"));
    }
    // The container has left its scope, so these checks see what reached the disk.
    RawDatabase raw(storePath());
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), QStringLiteral("wal"));
    EXPECT_GE(raw.text("PRAGMA page_size").toInt(), 4096);
    EXPECT_EQ(raw.text("PRAGMA application_id").toInt(), ModelContainer::kApplicationId);
    // The version is also kept as one integer, with the major number counted in millions: 7.0.0
    // gives 7000000.
    EXPECT_EQ(raw.text("PRAGMA user_version").toInt(), 7000000);
    EXPECT_EQ(raw.text("SELECT value FROM mirn_store_metadata WHERE key = 'schemaVersion'"), QStringLiteral("7.0.0"));
    // A string list is stored as a compact JSON array in a text column.
    EXPECT_EQ(raw.text("SELECT tags FROM Note"), QStringLiteral("[\"a\",\"b\"]"));

    auto reopened = openNotes(storePath());
    const auto notes = reopened->mainContext().fetch<Note>();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->title(), QStringLiteral("first"));
    EXPECT_EQ(notes[0]->rank(), 0.25);
    EXPECT_EQ(notes[0]->due(), platform::Date(12345.5));
    EXPECT_EQ(notes[0]->tags(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // The test did not set count; 7 is its declared default, stored and read back like the rest.
    EXPECT_EQ(notes[0]->count(), 7);
}

// Each case prepares a file, or none, that the open must reject with a StoreError. Existence,
// contents and open descriptors are then compared with the state just before the attempt.
TEST_F(ModelContainerTests, RefusesFilesItCannotOpenAndLeavesThemAsTheyWere)
{
    const QString path = storePath();
    // The QFile closes when the lambda returns, so the bytes are on disk before the digest is
    // taken and no descriptor of the test's own stays open.
    auto write = [&path](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        ModelConfiguration configuration;
        const char* schemaVersion;
    };
    // With createIfMissing off, a missing file has to be an error instead of a new store.
    ModelConfiguration candidate{path};
    candidate.createIfMissing = false;
    // The plain text is 38 characters repeated 200 times, 7600 bytes, so it is rejected for its
    // contents and not for being shorter than a database header.
    const std::vector<Case> cases = {
        {"missing candidate", [] {}, candidate, "7.0.0"},
        {"missing, read-only", [] {}, ModelConfiguration{path, false, false, true}, "7.0.0"},
        {"not a database", [&] { write(QByteArray("this is a plain text file, not a store").repeated(200)); },
         ModelConfiguration{path}, "7.0.0"},
        {"empty candidate", [&] { write({}); }, candidate, "7.0.0"},
        {"another program's database",
         [&] {
             // The temporary RawDatabase closes at the end of this statement; a handle kept longer
             // would be counted by the descriptor check below.
             RawDatabase(path).execute("CREATE TABLE other (x INTEGER)");
         },
         ModelConfiguration{path}, "7.0.0"},
        {"written by a newer schema", [&] { openNotes(path, "8.1.0")->close(); }, ModelConfiguration{path}, "7.0.0"},
        {"no path", [] {}, ModelConfiguration{}, "7.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the main file left by the previous case; where there is none the call merely
        // returns false.
        QFile::remove(path);
        c.prepare();
        const bool existed = QFileInfo::exists(path);
        // Taken after the preparation and before the open, so a difference later can come only
        // from the attempt.
        const QByteArray before = familyDigest(path);
        try {
            ModelContainer::open(noteSchema(c.schemaVersion), c.configuration);
            ADD_FAILURE() << "opened";
        } catch (const StoreError& error) {
            // Another exception type would not be caught here and would fail the test, so this
            // also fixes the kind of error.
            EXPECT_FALSE(error.description().isEmpty());
        }
        EXPECT_EQ(QFileInfo::exists(path), existed);
        EXPECT_EQ(familyDigest(path), before);
        // A refused open must give back the descriptors it took while looking at the file.
        EXPECT_TRUE(openFilesUnder(folder.path()).isEmpty());
    }
}

TEST_F(ModelContainerTests, NewerVersionIsNamedInTheError)
{
    // A newer minor number is enough for a refusal, and the message must name the version found in
    // the file.
    openNotes(storePath(), "7.1.0")->close();
    try {
        openNotes(storePath(), "7.0.0");
        FAIL();
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("7.1.0")));
    }
}

TEST_F(ModelContainerTests, CloseReleasesEveryHandleOnTheFileFamily)
{
    auto container = openNotes(storePath());
    auto note = addNote(container->mainContext(), QStringLiteral("kept"));
    container->mainContext().save();
    // Shows that the probe does find the open store; without this the empty list after the close
    // would prove nothing.
    ASSERT_FALSE(openFilesUnder(folder.path()).isEmpty());

    container->close();
    EXPECT_TRUE(openFilesUnder(folder.path()).isEmpty());
    EXPECT_TRUE(container->isClosed());
    EXPECT_THROW(container->mainContext().fetch<Note>(), StoreError);
    EXPECT_THROW(container->mainContext().save(), StoreError);
    EXPECT_THROW(container->checkpoint(), StoreError);
    // The instance outlives its store with its values.
    EXPECT_EQ(note->title(), QStringLiteral("kept"));
    // Closing detaches the record from its context, while the test's own shared pointer keeps the
    // object and its values alive.
    EXPECT_EQ(note->modelContext(), nullptr);

    const QString moved = folder.filePath(QStringLiteral("moved.store"));
    // Only the main file is moved. A record still sitting in a -wal file would stay behind under
    // the old name, so finding it in the moved store shows that the close brought everything into
    // the main file.
    ASSERT_TRUE(QFile::rename(storePath(), moved));
    EXPECT_EQ(openNotes(moved)->mainContext().fetch<Note>().size(), 1u);
}

// The quit's close: the file is let go with every saved change in it and nothing written after, while
// the records stay as they are for the few moments the process has left.
TEST_F(ModelContainerTests, CloseForExitKeepsWhatWasSavedAndLetsTheFileGo)
{
    auto container = openNotes(storePath());
    auto saved = addNote(container->mainContext(), QStringLiteral("saved"));
    container->mainContext().save();
    saved->setTitle(QStringLiteral("edited and saved"));
    container->mainContext().save();
    // Still pending when the file is closed, so it must be absent after the reopen; closing is not
    // an implicit save.
    addNote(container->mainContext(), QStringLiteral("never saved"));

    container->closeFileForExit();
    EXPECT_TRUE(openFilesUnder(folder.path()).isEmpty());
    EXPECT_TRUE(container->isClosed());
    EXPECT_THROW(container->mainContext().save(), StoreError);
    EXPECT_EQ(saved->title(), QStringLiteral("edited and saved"));

    // The reopened container is a temporary that ends with this statement; the fetched notes
    // remain readable afterwards.
    const auto notes = openNotes(storePath())->mainContext().fetch<Note>();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->title(), QStringLiteral("edited and saved"));
}

TEST_F(ModelContainerTests, ReadOnlyOpenChangesNothingAndRefusesToSave)
{
    {
        auto container = openNotes(storePath());
        addNote(container->mainContext(), QStringLiteral("one"));
        container->mainContext().save();
    }
    // Hashed after the writing container has gone, so its own closing work is not mistaken for a
    // change by the read-only open.
    const QByteArray before = familyDigest(storePath());
    {
        ModelConfiguration configuration{storePath()};
        configuration.allowsSave = false;
        configuration.createIfMissing = false;
        auto container = ModelContainer::open(noteSchema(), configuration);
        auto& context = container->mainContext();
        ASSERT_EQ(context.fetch<Note>().size(), 1u);
        // Inserting into a read-only context is accepted; the refusal comes with the save.
        addNote(context, QStringLiteral("two"));
        EXPECT_THROW(context.save(), StoreError);
    }
    EXPECT_EQ(familyDigest(storePath()), before);
}

TEST_F(ModelContainerTests, OlderLayoutGainsNewColumnsAndKeepsItsRows)
{
    {
        // Builds a store from a schema whose one entity is the earlier form of the note, to be
        // opened below with the current schema.
        auto container = ModelContainer::open(platform::ModelSchema(QStringLiteral("6.2.0"), {&NoteV1::entityDescription()}),
                                              ModelConfiguration{storePath()});
        container->mainContext().insert(std::make_shared<NoteV1>(QStringLiteral("old")));
        container->mainContext().save();
    }
    // Read-only, the missing columns read as their declared defaults without touching the file.
    {
        ModelConfiguration readOnly{storePath()};
        readOnly.allowsSave = false;
        auto container = ModelContainer::open(noteSchema(), readOnly);
        const auto notes = container->mainContext().fetch<Note>({Note::Keys::done == false});
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_TRUE(notes[0]->tags().isEmpty());
        EXPECT_EQ(container->storedSchemaVersion().text(), QStringLiteral("6.2.0"));
    }
    auto container = openNotes(storePath());
    // Opening for writing still reports 6.2.0, the version the file came with. After the save and
    // the close, the metadata reads 7.0.0.
    EXPECT_EQ(container->storedSchemaVersion().text(), QStringLiteral("6.2.0"));
    auto& context = container->mainContext();
    auto notes = context.fetch<Note>();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->title(), QStringLiteral("old"));
    EXPECT_FALSE(notes[0]->done());
    EXPECT_FALSE(notes[0]->body().has_value());
    notes[0]->setBody(QStringLiteral("new column"));
    context.save();
    container->close();
    EXPECT_EQ(RawDatabase(storePath()).text("SELECT value FROM mirn_store_metadata WHERE key = 'schemaVersion'"),
              QStringLiteral("7.0.0"));
}

TEST_F(ModelContainerTests, AttributeStoredUnderItsEarlierNameIsReadAndWritten)
{
    openNotes(storePath())->close();
    {
        RawDatabase raw(storePath());
        // Puts the file into the shape of a store that still uses the earlier column name. The
        // container was closed first, so this connection has the file to itself.
        raw.execute("ALTER TABLE Note RENAME COLUMN body TO text");
        raw.execute("INSERT INTO Note (pk, title, count, done, tags, text) VALUES (1, 'legacy', 1, 0, '[]', 'kept')");
    }
    {
        auto container = openNotes(storePath());
        // The filter has to be turned into the stored column name as well; using body in the SQL
        // would name a column this table lacks.
        auto notes = container->mainContext().fetch<Note>({Note::Keys::body == QStringLiteral("kept")});
        ASSERT_EQ(notes.size(), 1u);
        notes[0]->setBody(QStringLiteral("changed"));
        container->mainContext().save();
    }
    // The column keeps its old name. Had the store renamed it, this query would not compile and
    // the result would be empty, not the changed text.
    EXPECT_EQ(RawDatabase(storePath()).text("SELECT text FROM Note"), QStringLiteral("changed"));
}

TEST_F(ModelContainerTests, CheckpointLeavesEverythingInTheMainFile)
{
    auto container = openNotes(storePath());
    addNote(container->mainContext(), QStringLiteral("logged"));
    container->mainContext().save();
    // Confirms that the save is still in the log, so the checkpoint has something to move.
    ASSERT_GT(QFileInfo(storePath() + QStringLiteral("-wal")).size(), 0);
    // The container stays open from here on, so the emptied log is the work of the checkpoint and
    // not of a close.
    container->checkpoint();
    EXPECT_EQ(QFileInfo(storePath() + QStringLiteral("-wal")).size(), 0);

    // A copy of the main file alone holds the saved record.
    const QString copy = folder.filePath(QStringLiteral("copy.store"));
    ASSERT_TRUE(QFile::copy(storePath(), copy));
    ModelConfiguration configuration{copy};
    configuration.createIfMissing = false;
    EXPECT_EQ(ModelContainer::open(noteSchema(), configuration)->mainContext().fetch<Note>().size(), 1u);
}

}  // namespace
}  // namespace mirn::test
