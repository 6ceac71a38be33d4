// Each reader of a file in Mirn's own folders meets a FIFO where the file should be: it takes it for a
// damaged file of its kind and never waits on it (a FIFO opened to read waits for a writer).
#include "platform/DefaultsStore.h"
#include "platform/FileManager.h"
#include "platform/Logger.h"
#include "platform/ModelContainer.h"
#include "platform/ModelSchema.h"
#include "platform/RegularFile.h"
#include "platform/StoreError.h"
#include "support/FifoWatchdog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>
#include <fcntl.h>
#include <sys/stat.h>

namespace mirn::platform {
namespace {

struct FifoReader {
    const char* name;
    const char* file;                               // the FIFO, in the folder
    std::function<void(const QString& folder)> read;  // what the program does with it; checks the outcome
};

class FifoReaders : public ::testing::TestWithParam<FifoReader> {};

TEST_P(FifoReaders, ReturnAtOnceAndTakeTheFifoForADamagedFile)
{
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QString::fromLatin1(GetParam().file));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(test::returnsPromptly([&] { GetParam().read(folder.path()); }, {fifo, fifo + QStringLiteral("-wal")}))
        << "waited on the FIFO";
}

const FifoReader kReaders[] = {
    {"Preferences", "suite.json",
     [](const QString& folder) {
         DefaultsStore defaults(QStringLiteral("suite"), folder + QStringLiteral("/suite.json"));
         EXPECT_FALSE(defaults.string(QStringLiteral("name")));
         // Moved aside before the first write, as an undecodable file is.
         defaults.setString(QStringLiteral("name"), QStringLiteral("kept"));
         EXPECT_TRUE(defaults.saveUnsavedChanges());
         EXPECT_EQ(QDir(folder).entryList({QStringLiteral("suite.json.corrupt-*")}, QDir::System).size(), 1);
     }},
    {"FileRead", "default.store.writer",
     [](const QString& folder) {
         EXPECT_THROW(LocalFileManager().readContents(folder + QStringLiteral("/default.store.writer")), FileError);
         EXPECT_THROW(LocalFileManager().readPrefix(folder + QStringLiteral("/default.store.writer"), 16), FileError);
     }},
    {"BackupCopy", "default.store",
     [](const QString& folder) {
         EXPECT_THROW(LocalFileManager().copyItem(folder + QStringLiteral("/default.store"), folder + QStringLiteral("/copy")),
                      FileError);
         EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/copy")));
     }},
    {"Store", "default.store",
     [](const QString& folder) {
         EXPECT_THROW(ModelContainer::open(ModelSchema(QStringLiteral("7.0.0"), {}),
                                           ModelConfiguration{folder + QStringLiteral("/default.store")}),
                      StoreError);
     }},
    {"StoreLog", "default.store-wal",
     [](const QString& folder) {
         EXPECT_THROW(ModelContainer::open(ModelSchema(QStringLiteral("7.0.0"), {}),
                                           ModelConfiguration{folder + QStringLiteral("/default.store")}),
                      StoreError);
     }},
    {"LogStore", "mirn-2026-03-05.jsonl",
     [](const QString& folder) {
         // More than a pipe holds: a FIFO taken for the day's file would stop every thread that logs.
         LogStore store(folder);
         const Date day = Date::fromQDateTime(QDateTime(QDate(2026, 3, 5), QTime(9, 0), QTimeZone::utc()));
         for (int i = 0; i < 2000; ++i)
             store.append(LogEntry{day, LogLevel::notice, QStringLiteral("co.quorix.Mirn"), QStringLiteral("Test"), QString(100, QLatin1Char('x'))});
     }},
};

INSTANTIATE_TEST_SUITE_P(Each, FifoReaders, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<FifoReader>& info) { return std::string(info.param.name); });

TEST(RegularFileLinks, AnOpenToWriteNeverGoesThroughALinkWhileAReadStillFollowsIt)
{
    QTemporaryDir folder;
    const QString outside = folder.filePath(QStringLiteral("outside.txt"));
    const QString link = folder.filePath(QStringLiteral("mirn-file"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not Mirn's");
    }
    ASSERT_TRUE(QFile::link(outside, link));
    for (const int flags : {O_WRONLY, O_RDWR | O_APPEND | O_CREAT, O_WRONLY | O_CREAT | O_TRUNC}) {
        const RegularFile::Opened opened = RegularFile::open(link, flags);
        EXPECT_LT(opened.fd, 0) << flags;
        EXPECT_TRUE(opened.notRegular) << flags;
    }
    EXPECT_EQ(QFileInfo(outside).size(), 10);
    EXPECT_EQ(RegularFile::readAll(link).bytes, QByteArray("not Mirn's"));
    EXPECT_EQ(RegularFile::readAll(link, O_NOFOLLOW).outcome, RegularFile::Read::Outcome::notRegular);
}

}  // namespace
}  // namespace mirn::platform
