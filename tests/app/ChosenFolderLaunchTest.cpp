// A relaunch with a calendars folder chosen in an earlier run reads that folder from the start: the
// default folder is not read ahead first and then let go when the window names the chosen one.
#include "MirnProcess.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

TEST(ChosenFolderLaunch, ReadsTheRememberedFolderFromTheStart)
{
    QTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("synced"));
    mirn::test::writeLargeTree(chosen, 40, 1, 20);
    const QString binary = qEnvironmentVariable("MIRN_BINARY", QStringLiteral(MIRN_BINARY_PATH));
    // No override for scripts: the remembered choice decides.
    mirn::test::MirnProcess app(binary, QString(), {{"MIRN_CALENDARS_DIR", ""}},
                                {{QString::fromLatin1(mirn::platform::Paths::kCalendarsFolderKey), chosen}});
    ASSERT_TRUE(app.started());
    // A plan with work: the chosen folder's tasks were read.
    ASSERT_TRUE(app.waitForLog("first plan:", 120s)) << app.log().substr(0, 4000);
    EXPECT_EQ(app.log().find("files: reading another folder"), std::string::npos) << "the default folder was read first";
    app.signal(SIGTERM);
    const std::optional<int> status = app.waitForExit(30s);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
