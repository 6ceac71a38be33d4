// A store whose files turn unwritable while the program runs (made immutable, a disk gone read-only)
// refuses its saves and keeps what they held; nothing of it ends the process, its quit least of all.
#include "ModelTestFixtures.h"

#include "platform/ModelContext.h"
#include "platform/StoreError.h"
#include "support/ImmutableFiles.h"
#include "support/UnwritableStoreFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

namespace mirn::test {
namespace {

using platform::ModelConfiguration;
using platform::ModelContainer;

std::shared_ptr<ModelContainer> launchStore(const QString& path)
{
    ModelConfiguration configuration{path};
    configuration.holdsRefusedChanges = true;
    configuration.heldAlone = true;
    return ModelContainer::open(noteSchema(), configuration);
}

QStringList titles(ModelContainer& store)
{
    QStringList found;
    for (const auto& note : store.mainContext().fetch<Note>())
        found.push_back(note->title());
    found.sort();
    return found;
}

// A session whose files turn unwritable after its first save, through to its quit; the process ends
// with 0 only when the refusal was told as a failed save and the changes it held were set aside.
[[noreturn]] void sessionWhoseFilesTurnUnwritable(const QString& path)
{
    UnwritableStoreFiles::install();
    auto store = launchStore(path);
    platform::ModelContext& context = store->mainContext();
    addNote(context, QStringLiteral("before"));
    context.save();
    const UnwritableStoreFiles unwritable;
    addNote(context, QStringLiteral("during"));
    bool refused = false;
    try {
        context.save();
    } catch (const platform::StoreError&) {
        refused = true;
    }
    // What is in the file still reads.
    const bool reads = titles(*store) == QStringList{QStringLiteral("before"), QStringLiteral("during")};
    // The quit lets the file go as the program's does.
    store->closeFileForExit();
    std::_Exit(refused && reads && store->unsavedChangesHeldAside() ? 0 : 1);
}

// The session runs in a process of its own, which runs its test again from the start: the folder
// the test made is found by name there.
QString sessionFolder(const char* variable, std::optional<QTemporaryDir>& made)
{
    if (!qEnvironmentVariableIsSet(variable))
        qputenv(variable, QFile::encodeName(made.emplace().path()));
    return qEnvironmentVariable(variable);
}

TEST(StoreTurnsUnwritable, TheQuitCompletesAndTheNextLaunchWritesWhatTheFilesRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<QTemporaryDir> made;
    const QString path = sessionFolder("MIRN_UNWRITABLE_STORE_FOLDER", made) + QStringLiteral("/notes.store");
    EXPECT_EXIT(sessionWhoseFilesTurnUnwritable(path), ::testing::ExitedWithCode(0), "");

    auto next = launchStore(path);
    EXPECT_EQ(next->heldAtOpen().restored, 1);
    EXPECT_TRUE(next->heldAtOpen().saved);
    EXPECT_EQ(titles(*next), (QStringList{QStringLiteral("before"), QStringLiteral("during")}));
}

const QStringList kFamily{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};

// The same session with the store's files made immutable for real; the process ends with 0 only when
// the save was refused for a file that is read-only.
[[noreturn]] void sessionWhoseFilesAreMadeImmutable(const QString& path)
{
    auto store = launchStore(path);
    platform::ModelContext& context = store->mainContext();
    addNote(context, QStringLiteral("before"));
    context.save();
    for (const QString& suffix : kFamily)
        setImmutable(path + suffix, true);
    addNote(context, QStringLiteral("during"));
    std::optional<platform::FileRefusal> refusal;
    try {
        context.save();
    } catch (const platform::StoreError& error) {
        refusal = error.refusal();
    }
    store->closeFileForExit();
    std::_Exit(refusal == platform::FileRefusal::notWritable && store->unsavedChangesHeldAside() ? 0 : 1);
}

TEST(StoreTurnsUnwritable, FilesMadeImmutableAreRefusedAsReadOnlyAndTheQuitCompletes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<QTemporaryDir> made;
    const QString folder = sessionFolder("MIRN_IMMUTABLE_STORE_FOLDER", made);
    if (!filesCanBeMadeImmutableIn(folder))
        GTEST_SKIP() << "files cannot be made immutable here (needs root on a file system that has the flag)";
    const QString path = folder + QStringLiteral("/notes.store");
    EXPECT_EXIT(sessionWhoseFilesAreMadeImmutable(path), ::testing::ExitedWithCode(0), "");
    for (const QString& suffix : kFamily)
        setImmutable(path + suffix, false);

    auto next = launchStore(path);
    EXPECT_EQ(next->heldAtOpen().restored, 1);
    EXPECT_EQ(titles(*next), (QStringList{QStringLiteral("before"), QStringLiteral("during")}));
}

}  // namespace
}  // namespace mirn::test
