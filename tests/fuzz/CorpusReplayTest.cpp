/*
 * Replays saved inputs from disk through the fuzz targets as ordinary tests, one parameterised
 * test per target. Each test lists the target's corpus folder in name order, reads every file
 * whole and expects the target to return 0 without throwing.
 */
#include "../../fuzz/FuzzTargets.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace mirn {
namespace {

// fuzz/corpus/<target>/ of the source tree: the inputs worth keeping, among them every input that
// once failed.
QString corpusFolder(const char* target)
{
    return QDir::cleanPath(QStringLiteral(MIRN_TEST_FIXTURES "/../../../fuzz/corpus/") + QString::fromLatin1(target));
}

class CorpusReplay : public ::testing::TestWithParam<fuzz::Target> {};

TEST_P(CorpusReplay, everySavedInputIsReadWithoutAFault)
{
    const fuzz::Target target = GetParam();
    const QDir folder(corpusFolder(target.name));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    // A missing folder also lists as empty, and without this check the loop would pass having
    // replayed nothing.
    ASSERT_FALSE(names.isEmpty()) << "no corpus at " << folder.path().toStdString();
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        // These are EXPECT checks, so one failing input is reported and the remaining files still
        // run.
        EXPECT_NO_THROW(EXPECT_EQ(target.run(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size())),
                                  0))
            << target.name << "/" << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(fuzz::targets()),
                         [](const ::testing::TestParamInfo<fuzz::Target>& info) {
                             // The target name becomes part of the test name, so it must be unique
                             // and use only characters gtest accepts there.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace mirn
