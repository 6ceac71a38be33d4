/*
 * Runs the main window over a preferences file in a temporary folder and follows what the person
 * is told when that file can't be read or written. The fixture hands its path to the harness,
 * which opens the window and its defaults store over it. One case puts an oversized file there
 * before the harness is built; the other makes writes fail while the window runs. Both wait for
 * the writes to settle before they look at the disk or the messages, since a change is not yet
 * written when the update call returns.
 */
#include "app/MirnApp.h"
#include "model/MirnPreferencesManager.h"
#include "platform/DefaultsStore.h"
#include "platform/LostChangesNote.h"
#include "state/MirnArch.h"
#include "support/DefaultsWrites.h"
#include "support/MainWindowHarness.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/NoticePanel.h"
#include "ui/shell/ShellText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace mirn {
namespace {

// The window over a preferences file of its own, as a person's launch finds one.
class PreferencesFileWindow : public ::testing::Test {
protected:
    QString path() const { return folder.filePath(QStringLiteral("co.quorix.Mirn.json")); }
    test::MainWindowHarness::Setup setup() const
    {
        test::MainWindowHarness::Setup setup;
        setup.defaultsFile = path();
        return setup;
    }
    // Sorted by name, so the preferences file comes before a set-aside copy whose longer name
    // begins with the same text: index 0 is the file, index 1 the copy.
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }
    // Gives null when no button carries the title, so a caller must check before it clicks.
    static QPushButton* button(NoticePanel& panel, const QString& title)
    {
        for (QPushButton* candidate : panel.buttons()) {
            if (candidate->text() == title)
                return candidate;
        }
        return nullptr;
    }

    // Outlives the harness, which is a local of the test body; the folder is deleted only after
    // the window and its store are gone.
    QTemporaryDir folder;
};

TEST_F(PreferencesFileWindow, AHugePreferencesFileIsSetAsideAndThePersonIsTold)
{
    // Valid, but far beyond any suite Mirn writes: an unknown key holding a long text.
    const QByteArray huge = platform::DefaultsStore::encodeSuite(
        {{QStringLiteral("mirn.hasCompletedOnboarding"), true},
         {QStringLiteral("someone.else.notes"), QString(platform::DefaultsStore::kLargestSuiteBytes, QLatin1Char('n'))}});
    {
        // The inner scope closes the file, so its bytes are flushed before the harness is built
        // over it.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(huge);
    }
    test::MainWindowHarness h(setup());
    h.show();
    EXPECT_FALSE(h.defaults.object(QStringLiteral("someone.else.notes"))) << "not read";
    const QString told = h.state->writeFailureToastMessage();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Your preferences (co.quorix.Mirn.json) could not be read"))) << told.toStdString();

    // The first change moves the file aside whole and writes a suite of the usual size in its place.
    UserPreferences preferences = h.preferences->preferences();
    // Flipping the current value makes this a real change whatever the default is.
    preferences.weekendSchedulingEnabled = !preferences.weekendSchedulingEnabled;
    h.preferences->update(preferences);
    ASSERT_TRUE(test::writesSettle(h.defaults));
    const QStringList kept = files();
    ASSERT_EQ(kept.size(), 2) << kept.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(kept[1].startsWith(QStringLiteral("co.quorix.Mirn.json.corrupt-")));
    // The same size as the bytes written above shows the file was moved and not cut short or
    // encoded anew.
    EXPECT_EQ(QFileInfo(folder.filePath(kept[1])).size(), huge.size());
    EXPECT_LT(QFileInfo(path()).size(), 1024 * 1024);
}

TEST_F(PreferencesFileWindow, PreferencesAFolderRefusesAreToldAskedForAtTheCloseAndNotedForTheNextLaunch)
{
    test::MainWindowHarness h(setup());
    h.show();
    // Writes begun by the launch finish first, so the failure set next meets only the change made
    // by this test.
    ASSERT_TRUE(test::writesSettle(h.defaults));
    // The folder stops taking writes (made read-only while Mirn runs).
    h.defaults.injectWriteFailure(EACCES);
    // The failure is injected with an error number; the folder itself keeps its permissions, so
    // the test does not depend on the user it runs as.
    UserPreferences preferences = h.preferences->preferences();
    preferences.weekendSchedulingEnabled = !preferences.weekendSchedulingEnabled;
    h.preferences->update(preferences);
    ASSERT_TRUE(test::writesSettle(h.defaults));
    h.step(0.5);

    // The toast and the question at the close must give the same cause, so both expectations are
    // built from this text.
    const QString cause = QStringLiteral("the folder “%1” can't be written").arg(QDir::toNativeSeparators(folder.path()));
    // Both texts go into one arg call, which fills the placeholders in a single pass; a percent
    // sign in the folder's path is not taken for a placeholder.
    EXPECT_EQ(h.state->writeFailureToastMessage(),
              QString::fromLatin1(MirnArch::kPreferencesHeldInMemoryMessage).arg(cause, QStringLiteral("the folder can be written again")));

    // The first close is refused: the window stays and a panel asks. Only the panel's quit button
    // lets it go.
    h.window().close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(h.window().isVisible()) << "closed without a word";
    auto* question = h.find<NoticePanel>();
    ASSERT_NE(question, nullptr);
    auto* message = question->findChild<ShellText*>(QStringLiteral("noticeMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(),
              QString::fromLatin1(MainWindow::kUnsavedLostMessage).arg(cause, QStringLiteral("the folder can be written again")));
    QPushButton* quit = button(*question, QString::fromLatin1(MainWindow::kQuitAndLoseTitle));
    ASSERT_NE(quit, nullptr);
    test::MainWindowHarness::click(*quit);
    h.step(1.0);
    EXPECT_FALSE(h.window().isVisible());

    // The quit notes what it could not write, and the next launch tells it once.
    QTemporaryDir data;
    // Read before the note is recorded, because the expected wording below takes its number of
    // changes from here. The note goes to a folder of its own, apart from the preferences.
    const std::optional<platform::DefaultsStore::Unwritten> unwritten = h.defaults.unwritten();
    ASSERT_TRUE(unwritten.has_value());
    ASSERT_TRUE(platform::LostChangesNote::recordUnwrittenPreferences(h.defaults, data.path()));
    const std::optional<QString> told = MirnApp::lastSessionLossNotice({}, platform::LostChangesNote::take(data.path()));
    ASSERT_TRUE(told.has_value());
    // One change is worded in the singular, so the expected text follows the count and does not
    // assume it.
    const QString lost = unwritten->changes == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(unwritten->changes);
    EXPECT_TRUE(told->startsWith(QStringLiteral("Some changes from your last session couldn't be saved: the folder “%1” "
                                                     "couldn't be written when Mirn quit. Lost: %2 to your settings and saved plans, made since ")
                                          .arg(QDir::toNativeSeparators(folder.path()), lost)))
        << told->toStdString();
    // Taking the note also removes it, so a second take finds nothing and a later launch would not
    // repeat the loss.
    EXPECT_TRUE(platform::LostChangesNote::take(data.path()).empty());

    // Once the folder takes writes again nothing is lost and nothing is noted.
    h.defaults.injectWriteFailure(0);
    // The held changes are still in memory, so with the failure lifted they can be written now.
    // After that the recorder returns false, as it has nothing to note.
    EXPECT_TRUE(h.defaults.saveUnsavedChanges());
    EXPECT_FALSE(platform::LostChangesNote::recordUnwrittenPreferences(h.defaults, data.path()));
}

}  // namespace
}  // namespace mirn
