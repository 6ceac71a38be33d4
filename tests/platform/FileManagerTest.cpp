/*
 * Runs LocalFileManager against a real temporary directory, fresh for each test, and checks both
 * the state left on disk and the errors reported. The fixture's helpers go through Qt directly, so
 * file contents can be set up and compared without the class under test. Failures are expected as
 * FileError, with the errno value checked where the cause matters. Tests for lack of space keep a
 * test::FullDisk in an inner scope and inspect the directory once it has ended.
 */
#include "platform/FileManager.h"

#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <gtest/gtest.h>

namespace mirn::platform {
namespace {

class LocalFiles : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const QString& name)
    {
        QFile file(path(name));
        // The marker keeps a file that can't be opened distinct from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList names() const
    {
        // Without QDir::Hidden, names starting with a dot are left out; tests looking for leftover
        // temporaries list the directory themselves.
        QStringList list = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        list.sort();
        return list;
    }

    QTemporaryDir dir;
    LocalFileManager files;
};

TEST_F(LocalFiles, copyAndMoveNeverReplaceWhatIsAtTheDestination)
{
    using Operation = void (FileManager::*)(const QString&, const QString&);
    for (Operation operation : {&FileManager::copyItem, &FileManager::moveItem}) {
        // Opening for writing truncates, so each operation starts from the same two files.
        write("source", "the source");
        write("destination", "someone's data");
        try {
            (files.*operation)(path("source"), path("destination"));
            ADD_FAILURE() << "an existing destination was replaced";
        } catch (const FileError& error) {
            EXPECT_EQ(error.errorNumber(), EEXIST);
            // The opening quote must stand right before the file name, so a message quoting the
            // full path would fail here.
            EXPECT_TRUE(error.description().contains(QStringLiteral("“source”"))) << error.what();
            EXPECT_TRUE(error.description().endsWith(QStringLiteral(": File exists"))) << error.what();
        }
        EXPECT_EQ(read("destination"), "someone's data");
        EXPECT_EQ(read("source"), "the source");
    }

    files.copyItem(path("source"), path("copy"));
    files.moveItem(path("source"), path("moved"));
    EXPECT_EQ(names(), (QStringList{"copy", "destination", "moved"}));
    EXPECT_EQ(read("copy"), "the source");
    EXPECT_EQ(read("moved"), "the source");
    EXPECT_THROW(files.copyItem(path("missing"), path("other")), FileError);
    EXPECT_FALSE(files.fileExists(path("other")));
}

TEST_F(LocalFiles, replaceKeepsTheOriginalUnderItsBackupName)
{
    write("store", "old");
    write("incoming", "new");
    files.replaceItem(path("store"), path("incoming"), "store.kept");
    EXPECT_EQ(names(), (QStringList{"store", "store.kept"}));
    EXPECT_EQ(read("store"), "new");
    EXPECT_EQ(read("store.kept"), "old");

    // A taken backup name refuses the whole replacement.
    write("incoming", "newer");
    EXPECT_THROW(files.replaceItem(path("store"), path("incoming"), "store.kept"), FileError);
    EXPECT_EQ(read("store"), "new");
    EXPECT_EQ(read("store.kept"), "old");
    EXPECT_EQ(read("incoming"), "newer");

    // Nothing to replace: the replacement simply moves in.
    files.replaceItem(path("fresh"), path("incoming"), "fresh.kept");
    EXPECT_EQ(read("fresh"), "newer");
    EXPECT_FALSE(files.fileExists(path("fresh.kept")));
}

TEST_F(LocalFiles, readsListsAndWritesWithReadableErrors)
{
    files.createDirectory(path("a/b/c"));
    // An existing directory counts as success, so callers needn't test for it first.
    files.createDirectory(path("a/b/c"));
    files.writeAtomically(path("a/b/c/file"), "first");
    files.writeAtomically(path("a/b/c/file"), "second");
    EXPECT_EQ(files.contentsOfDirectory(path("a/b/c")), QStringList{"file"});
    EXPECT_EQ(files.fileSize(path("a/b/c/file")), 6);
    EXPECT_EQ(files.readContents(path("a/b/c/file")), "second");
    EXPECT_EQ(files.readPrefix(path("a/b/c/file"), 3), "sec");
    // The count is an upper limit: asking for 100 bytes of a 6-byte file gives all 6.
    EXPECT_EQ(files.readPrefix(path("a/b/c/file"), 100), "second");

    try {
        files.contentsOfDirectory(path("nowhere"));
        ADD_FAILURE() << "listed a missing folder";
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
        EXPECT_TRUE(error.description().endsWith(QStringLiteral("No such file or directory"))) << error.what();
    }
    EXPECT_THROW(files.fileSize(path("nowhere")), FileError);
    EXPECT_THROW(files.writeAtomically(path("nowhere/file"), "x"), FileError);
    EXPECT_THROW(files.createDirectory(path("a/b/c/file/d")), FileError);
    files.removeItem(path("a/b/c/file"));
    EXPECT_FALSE(files.fileExists(path("a/b/c/file")));
    EXPECT_THROW(files.removeItem(path("a/b/c/file")), FileError);
}

TEST_F(LocalFiles, aWriteThatRunsOutOfRoomKeepsTheEarlierFileByteForByte)
{
    files.writeAtomically(path("export.json"), "earlier export");
    {
        // The limit lies below the payloads written in this scope, 4000 and 65,536 bytes, so each
        // call must fail.
        const test::FullDisk full(1024);
        // Small enough to sit in a write buffer until the file is closed, and larger than that.
        EXPECT_THROW(files.writeAtomically(path("export.json"), QByteArray(4000, 'x')), FileError);
        EXPECT_THROW(files.writeAtomically(path("export.json"), QByteArray(64 * 1024, 'x')), FileError);
        EXPECT_THROW(files.writeAtomically(path("new.json"), QByteArray(4000, 'x')), FileError);
    }
    EXPECT_EQ(read("export.json"), "earlier export");
    // No half-written temporary is left beside it, and no empty file under the new name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"export.json"});
}

TEST_F(LocalFiles, aCopyIsWholeOrNotThereAtAll)
{
    // Empty, one byte, and larger than any one pass of the copy.
    QByteArray large(3 * 1024 * 1024 + 7, '\0');
    // 251 is prime, so the pattern (0, 131, 11, ...) repeats every 251 bytes and doesn't line up
    // with power-of-two blocks; a block copied twice or out of place changes the contents.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 131 % 251);
    for (const QByteArray& bytes : {QByteArray(), QByteArray("x"), large}) {
        files.writeAtomically(path("source"), bytes);
        files.copyItem(path("source"), path("copy"));
        EXPECT_EQ(read("copy"), bytes) << bytes.size();
        // Both bits must be clear: a copy is readable by neither group nor others.
        EXPECT_EQ(QFileInfo(path("copy")).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions{});
        // copyItem refuses an existing destination, so the next pass needs the name free.
        files.removeItem(path("copy"));
    }
    {
        // The source is still the large array from the last pass, 3,145,735 bytes against a limit
        // of 1,048,576.
        const test::FullDisk full(1024 * 1024);
        EXPECT_THROW(files.copyItem(path("source"), path("copy")), FileError);
    }
    EXPECT_FALSE(files.fileExists(path("copy")));
}

TEST_F(LocalFiles, aLinkAtTheNameIsNeverWrittenThrough)
{
    QTemporaryDir elsewhere;
    const QString linked = elsewhere.path() + QStringLiteral("/linked.txt");
    {
        QFile file(linked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the person's file");
    }
    const QString dangling = elsewhere.path() + QStringLiteral("/not-yet.txt");
    // The links sit in the managed directory and point into another, so a write that followed one
    // would show up there.
    ASSERT_TRUE(QFile::link(linked, path("to-file.json")));
    ASSERT_TRUE(QFile::link(dangling, path("dangling.json")));

    for (const char* name : {"to-file.json", "dangling.json"}) {
        try {
            files.writeAtomically(path(QString::fromLatin1(name)), "export");
            ADD_FAILURE() << "wrote at the link " << name;
        } catch (const FileError& error) {
            // ELOOP is also what open() reports for a symbolic link under O_NOFOLLOW; a dangling
            // link gets the same refusal as a live one.
            EXPECT_EQ(error.errorNumber(), ELOOP) << name;
        }
        // Renaming a finished temporary over the name would have turned the link into a regular
        // file.
        EXPECT_TRUE(QFileInfo(path(QString::fromLatin1(name))).isSymLink()) << name;
    }
    QFile file(linked);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the person's file");
    EXPECT_FALSE(QFileInfo::exists(dangling));
    // QDir::System is needed because Qt lists broken links only with it; two entries mean the
    // links alone, with no temporary.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 2);
}

}  // namespace
}  // namespace mirn::platform
