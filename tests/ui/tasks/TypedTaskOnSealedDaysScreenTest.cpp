/*
 * Opens the full main window on a prepared home folder at a chosen moment and checks that a
 * 45-minute task either has its work on the shown days or is named as unplaced. Each test works on
 * its own temporary copy, and every launch within a test reads that same copy, so the second
 * window starts from what the first left on disk. The helpers read the current window without a
 * null check, so launch has to come first.
 */
#include "model/Letter.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kZone = "Europe/London";
// Also the file name of the task's .ics under Calendars/work, which the second test removes.
const QString kShelfID = QStringLiteral("b526e67f-46b6-420d-b8b3-7a147632b37d");
const QString kShelfTitle = QStringLiteral("sort the bookshelf");

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The path below the source is kept: from/Calendars/work/a.ics lands at
        // to/Calendars/work/a.ics. Its folder is made first, as QFile::copy creates none.
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
        // QFile::copy carries the permissions over, so a copy of a read-only file could not be
        // written without this.
        QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// A day's use on Christmas: today and Saturday sealed in the evening ritual, Saturday's plan full of
// the work sealed there, most of next week open. Loaded from a copy, as Mirn writes into it.
class TypedTaskOnSealedDaysScreenTest : public ::testing::Test {
protected:
    void SetUp() override { copyTree(QStringLiteral(MIRN_TEST_HOMES_DIR "/typed-task-dropped"), home.path()); }

    MainWindowHarness::Setup setupAt(Date now) const
    {
        MainWindowHarness::Setup setup;
        setup.zone = kZone;
        setup.now = now;
        setup.calendarsFolder = home.filePath(QStringLiteral("Calendars"));
        setup.defaultsFile = home.filePath(QStringLiteral("co.quorix.Mirn.json"));
        setup.modelFile = home.filePath(QStringLiteral("default.store"));
        return setup;
    }
    void launch(Date now)
    {
        if (current)
            current->state->abandonCompositions();
        // The old window goes before the new one is built, so that two never have the same files
        // open.
        current.reset();
        current = std::make_unique<MainWindowHarness>(setupAt(now));
        current->show();
        settlePlan();
    }
    void settlePlan()
    {
        MainWindowHarness& h = *current;
        // Six rounds step three seconds in all. One settled reading is not enough, since a later
        // step may set off more planning, which the next wait then covers.
        for (int i = 0; i < 6; ++i) {
            h.step(0.5);
            h.settleUntil([&] { return !h.state->isSettling(); });
        }
    }
    QString type(const QString& line)
    {
        MainWindowHarness& h = *current;
        h.clickTab(QStringLiteral("Tasks"));
        auto* quick = h.find<TasksQuickAddLine>();
        if (!quick)
            return {};
        quick->field()->setFocus();
        test::typeInto(quick->field(), line);
        h.step(0.8);
        h.step(0.6);
        test::pressKey(quick->field(), Qt::Key_Return, QStringLiteral("\r"));
        // Empty when the line was not found or no task was created, which the caller asserts
        // against.
        return h.state->lastCreatedTaskID.value_or(QString());
    }
    // The task's work on the days the screens show (a sealed day shows its sealed page).
    double shownSeconds(const QString& id) const
    {
        double seconds = 0.0;
        for (const ScheduledBlockRef& block : current->state->blocksForNextDays()) {
            if (isWorkBlock(*block) && block->taskID() == id)
                seconds += block->duration();
        }
        return seconds;
    }
    bool named(const QString& id) const
    {
        const std::vector<QString>& unplaced = current->state->lastUnplacedTaskIDs();
        if (std::find(unplaced.begin(), unplaced.end(), id) != unplaced.end())
            return true;
        const std::vector<Letter>& letters = current->letterbox.letters();
        // Letters are matched by title, not by id, so a typed line has to contain kShelfTitle for
        // this to find it.
        return std::any_of(letters.begin(), letters.end(), [](const Letter& letter) { return letter.line.contains(kShelfTitle); });
    }
    void expectPlacedOrNamed(const QString& id, const char* when) const
    {
        // One minute of slack: 45 min less 60 s is 2640 s, summed over all the task's blocks, so
        // 30 and 14 min pass.
        EXPECT_TRUE(shownSeconds(id) >= 45 * 60.0 - 60.0 || named(id))
            << when << ": the bookshelf has " << shownSeconds(id) / 60.0 << " min shown and no word";
    }

    // Declared before the window, so it is destroyed after it and the folder outlives its user.
    QTemporaryDir home;
    std::unique_ptr<MainWindowHarness> current;
};

TEST_F(TypedTaskOnSealedDaysScreenTest, AHomeWithTheTaskTypedLateShowsItsWorkOrNamesItAndARelaunchKeepsThat)
{
    launch(test::dateIn(kZone, 2026, 12, 25, 18, 53));
    ASSERT_NE(findTask(current->state->unifiedTasks(), kShelfID), nullptr);
    expectPlacedOrNamed(kShelfID, "at launch");
    launch(test::dateIn(kZone, 2026, 12, 25, 19, 10));
    expectPlacedOrNamed(kShelfID, "after a relaunch");
    current->clickTab(QStringLiteral("Schedule"));
    current->screenshot(QStringLiteral("typed-task-dropped-schedule"));
}

TEST_F(TypedTaskOnSealedDaysScreenTest, ALineTypedWhileTodayAndTomorrowAreSealedKeepsItsWorkThroughThePassAndARelaunch)
{
    // The home a step before: the line not typed yet.
    ASSERT_TRUE(QFile::remove(home.filePath(QStringLiteral("Calendars/work/") + kShelfID + QStringLiteral(".ics"))));
    launch(test::dateIn(kZone, 2026, 12, 25, 18, 51));
    // The id comes from the capture, as kShelfID belonged to the file removed above.
    const QString shelf = type(QStringLiteral("sort the bookshelf 45m"));
    ASSERT_FALSE(shelf.isEmpty());
    settlePlan();
    expectPlacedOrNamed(shelf, "after the pass");
    launch(test::dateIn(kZone, 2026, 12, 25, 19, 10));
    expectPlacedOrNamed(shelf, "after a relaunch");
}

}  // namespace
}  // namespace mirn
