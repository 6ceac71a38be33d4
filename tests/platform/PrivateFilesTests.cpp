// Whatever the umask, what the program creates in its folders is the person's alone (files 0600,
// folders 0700); what exists keeps its mode.
#include "ModelTestFixtures.h"

#include "platform/DefaultsStore.h"
#include "platform/FileManager.h"
#include "platform/Logger.h"
#include "platform/ModelContainer.h"
#include "platform/PrivateFiles.h"
#include "support/FullDisk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace mirn::platform;

namespace {

// The usual desktop umask, under which new files would be readable by everyone.
class OpenUmask {
public:
    // With 022 a file asked for as 0666 comes out 0644 and a folder asked for as 0777 comes out
    // 0755, so a creator that relies on the umask is caught. The umask belongs to the whole
    // process, hence the restore in the destructor.
    OpenUmask() : saved_(::umask(022)) {}
    ~OpenUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

// Uses lstat, so a symbolic link is measured itself and not its target. The mask drops the file
// type bits and keeps the permission bits with setuid, setgid and sticky.
mode_t privateFilesModeOf(const QString& path)
{
    // Zeroed, so a path that cannot be read yields mode 0, which matches none of the expected
    // modes.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// Sets the mode by chmod after the write, so the result does not depend on the umask. A failed
// assertion here leaves only this helper, not the calling test.
void writeWithMode(const QString& path, const QByteArray& data, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

}  // namespace

TEST(PrivateFiles, EveryFileAndFolderTheStoresCreateIsPrivate)
{
    const OpenUmask umask;
    QTemporaryDir dir;
    const QString data = dir.path() + "/data/Mirn";
    const QString config = dir.path() + "/config/Mirn";
    {
        // The stores live in this block only, so whatever they write or remove on destruction has
        // happened before the folder is walked.
        auto container = mirn::test::openNotes(data + "/default.store");
        mirn::test::addNote(container->mainContext(), "kept");
        container->mainContext().save();
        LocalFileManager files;
        files.createDirectory(data + "/Backups");
        // Needs both the saved store and the Backups folder from the steps before it.
        files.copyItem(data + "/default.store", data + "/Backups/default.store.bak");
        files.writeAtomically(data + "/default.store.writer", "{}");
        DefaultsStore defaults("co.quorix.Mirn", config + "/co.quorix.Mirn.json");
        defaults.setBool("seen", true);
        LogStore(data + "/Logs").append(LogEntry{Date::now(), LogLevel::notice, "co.quorix.Mirn", "Test", "line"});
    }

    QStringList seen;
    // The walk starts below the temporary folder, so that folder's own mode is not checked, but
    // the data and config folders made on the way to the Mirn ones are. Hidden entries are
    // included.
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        seen.push_back(entry.fileName());
        EXPECT_EQ(privateFilesModeOf(entry.filePath()), entry.isDir() ? 0700u : 0600u) << entry.filePath().toStdString();
    }
    // Without this a walk that found nothing, or a store that wrote nothing, would pass.
    for (const char* name : {"Mirn", "default.store", "default.store.bak", "default.store.writer", "co.quorix.Mirn.json", "Logs"})
        EXPECT_TRUE(seen.contains(name)) << name;
}

// The counterpart of the test above: modes are set by hand to values other than 0600 and 0700, so
// a writer that tightened or reset them would show.
TEST(PrivateFiles, FilesAndFoldersThatExistKeepTheirMode)
{
    const OpenUmask umask;
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/shared"));
    ::chmod(QFile::encodeName(dir.path() + "/shared").constData(), 0750);
    const QString suite = dir.path() + "/shared/suite.json";
    writeWithMode(suite, "{}", 0640);
    const QString written = dir.path() + "/shared/note.txt";
    writeWithMode(written, "before", 0644);

    // The store is a temporary, gone at the end of this statement, so the mode is read after it
    // has finished with the file.
    DefaultsStore("suite", suite).setBool("seen", true);
    LocalFileManager files;
    files.writeAtomically(written, "after");
    // Asking for a folder that already exists must leave its 0750 alone rather than turn it into
    // 0700.
    files.createDirectory(dir.path() + "/shared");

    EXPECT_EQ(privateFilesModeOf(suite), 0640u);
    EXPECT_EQ(privateFilesModeOf(written), 0644u);
    EXPECT_EQ(privateFilesModeOf(dir.path() + "/shared"), 0750u);
}

namespace {

// Both ways of writing a whole file: the one that waits for the disk and the one that does not.
struct WholeFileWriter {
    const char* name;
    // Returns an empty string on success; the tests take a non-empty one as a refusal.
    QString (*write)(const QString&, const QByteArray&);
};
const WholeFileWriter kWholeFileWriters[] = {{"waiting for the disk", &PrivateFiles::writeWhole},
                                             {"without waiting", &PrivateFiles::writeWholeUnsynced}};

}  // namespace

TEST(PrivateFiles, AWholeFileWrittenWhereALinkStandsTakesTheLinksPlaceAndLeavesItsTargetAlone)
{
    for (const WholeFileWriter& writer : kWholeFileWriters) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        // The outside file is made under this umask and so is 0644; the 0600 expected at the end
        // therefore cannot have come from the link's target.
        const OpenUmask umask;
        const QString outside = dir.path() + "/outside.txt";
        const QString link = dir.path() + "/letterbox.json";
        {
            QFile file(outside);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not Mirn's");
        }
        ASSERT_TRUE(QFile::link(outside, link));
        EXPECT_EQ(writer.write(link, "[]"), QString());
        QFile target(outside);
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), QByteArray("not Mirn's"));
        // The target's unchanged text alone would not show where the new text went: the link
        // itself must have become an ordinary file that holds it.
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        QFile written(link);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), QByteArray("[]"));
        EXPECT_EQ(privateFilesModeOf(link), 0600u);
    }
}

TEST(PrivateFiles, AWholeFileKeepsTheModeOfTheFileItReplaces)
{
    for (const WholeFileWriter& writer : kWholeFileWriters) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/breadcrumbs.json";
        ASSERT_EQ(writer.write(path, "[]"), QString());
        // The first write created the file; 0640 differs from the 0600 a new file gets, so the
        // second write must have carried the old mode over to the replacement.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        ASSERT_EQ(writer.write(path, "[1]"), QString());
        EXPECT_EQ(privateFilesModeOf(path), 0640u);
    }
}

TEST(PrivateFiles, AWholeFileTheDiskCannotTakeLeavesTheFileAsItWas)
{
    for (const WholeFileWriter& writer : kWholeFileWriters) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/letterbox.json";
        ASSERT_EQ(writer.write(path, "[1, 2, 3]"), QString());
        {
            // Scoped so that the full disk ends before the file and folder are examined.
            const mirn::test::FullDisk full(4);
            EXPECT_NE(writer.write(path, "[1, 2, 3, 4]"), QString()) << "a file cut short, told written";
        }
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("[1, 2, 3]"));
        // Hidden files are listed too, so a partly written temporary file left beside the original
        // would fail this.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"letterbox.json"});
    }
}
