#include "support/MainWindowHarness.h"

#include "model/MirnSchemaV7.h"
#include "model/WeeklyGoal.h"
#include "platform/ModelContainer.h"
#include "state/MirnArch.h"
#include "support/DefaultsWrites.h"
#include "support/FullDisk.h"
#include "support/FullStoreDisk.h"
#include "app/MirnApp.h"
#include "platform/HeldChangesFile.h"
#include "platform/LostChangesNote.h"
#include "model/MirnPreferencesManager.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/CornerCardStack.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/NoticePanel.h"
#include "ui/shell/ShellText.h"

#include "model/Enumerations.h"
#include "state/HistoryEntry.h"
#include "ui/kit/Motion.h"
#include "ui/schedule/WeeklyGoalsPanel.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace mirn {
namespace {

// The main window as the app composes it, Wednesday 5 March 2025 at 10:00 in Berlin; goals are set
// from the Schedule page's "Week goals" button and the Now screen speaks of the first one short.
class WeeklyGoalsScreen : public ::testing::Test {
protected:
    explicit WeeklyGoalsScreen(const test::MainWindowHarness::Setup& setup = {}) : harness(setup)
    {
        MirnMotion::setAnimationsEnabled(false);
        harness.state->setModelContext(&harness.container->mainContext());
        harness.show();
        harness.window().resize(1440, 900);
    }
    ~WeeklyGoalsScreen() override { MirnMotion::setAnimationsEnabled(true); }

    WeeklyGoalsPanel* openGoals()
    {
        harness.clickTab(AppTab::calendar);
        auto* button = harness.find<QPushButton>(QStringLiteral("weeklyGoalsButton"));
        EXPECT_TRUE(button && button->isVisible());
        if (!button)
            return nullptr;
        test::MainWindowHarness::click(*button);
        QCoreApplication::processEvents();
        return harness.find<WeeklyGoalsPanel>();
    }
    static void press(WeeklyGoalsPanel& panel, const QString& name)
    {
        auto* button = panel.findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isVisible()) << name.toStdString();
        test::MainWindowHarness::click(*button);
        QCoreApplication::processEvents();
    }
    // Chooses the measure ("hours" or "tasks"), steps the target to `target`, chooses what counts by
    // its shown text and presses "Set goal", each with a click as a person would.
    static void setGoal(WeeklyGoalsPanel& panel, const QString& measure, double target, const QString& counts)
    {
        press(panel, QStringLiteral("weeklyGoalKind:") + measure);
        for (int i = 0; i < 1000 && panel.target() != target; ++i)
            press(panel, panel.target() < target ? QStringLiteral("weeklyGoalPlus") : QStringLiteral("weeklyGoalMinus"));
        ASSERT_EQ(panel.target(), target);
        press(panel, QStringLiteral("weeklyGoalScope"));
        press(panel, QStringLiteral("weeklyGoalScope:") + counts);
        ASSERT_EQ(panel.scopeText(), counts);
        test::MainWindowHarness::click(*panel.setButton());
        QCoreApplication::processEvents();
    }
    void completed(double minutes, const std::optional<QString>& category = std::nullopt)
    {
        HistoryEntry entry;
        entry.title = QStringLiteral("Done work");
        entry.date = harness.clock.now();
        entry.durationSeconds = minutes * 60;
        entry.taskCategoryRaw = category;
        std::vector<HistoryEntry> history = harness.state->completedHistory();
        history.insert(history.begin(), entry);
        harness.state->setCompletedHistory(history);
        QCoreApplication::processEvents();
    }
    // The Now screen's breathing room around the present moment; its rhythm link when shown.
    std::optional<QString> rhythmLink()
    {
        ScheduledBlockRef room = ScheduledBlock::make(QStringLiteral("room"), harness.clock.now() - 1800,
                                                      SchedulingState::suggested, 5400, 0);
        room->isBreathingRoom = true;
        harness.state->setGhostBlocks({room});
        harness.clickTab(AppTab::now);
        harness.step(0.5);
        auto* link = harness.find<QAbstractButton>(QStringLiteral("weeklyRhythmLink"));
        if (!link || !link->isVisible())
            return std::nullopt;
        return link->text();
    }

    test::MainWindowHarness harness;
};

TEST_F(WeeklyGoalsScreen, AnHoursGoalShowsItsProgressSpeaksOnNowAndEnds)
{
    WeeklyGoalsPanel* panel = openGoals();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->rows().empty());
    setGoal(*panel, QStringLiteral("hours"), 5, QStringLiteral("All work"));
    ASSERT_EQ(panel->rows().size(), 1u);
    EXPECT_EQ(panel->rows()[0].title, QStringLiteral("Focused time"));
    EXPECT_EQ(panel->rows()[0].progress, QStringLiteral("0m of 5h"));

    harness.step(60);
    completed(90);
    EXPECT_EQ(panel->rows()[0].progress, QStringLiteral("1h 30m of 5h"));
    EXPECT_DOUBLE_EQ(panel->rows()[0].fraction, 0.3);
    // The form is drawn in the kit's ink like every other form: no stock box, spin box or framed field.
    EXPECT_TRUE(panel->findChildren<QComboBox*>().isEmpty());
    EXPECT_TRUE(panel->findChildren<QAbstractSpinBox*>().isEmpty());
    EXPECT_FALSE(panel->titleField()->hasFrame());
    harness.screenshot(QStringLiteral("weekly-goals-panel"));
    harness.window().resize(1000, 700);
    QCoreApplication::processEvents();
    harness.screenshot(QStringLiteral("weekly-goals-panel-1000"));
    harness.window().resize(1440, 900);
    QCoreApplication::processEvents();

    EXPECT_EQ(rhythmLink().value_or(QString()),
              QStringLiteral("3h 30m of Focused time would complete your weekly rhythm.  \u00B7 Add"));
    harness.screenshot(QStringLiteral("weekly-rhythm-line"));

    panel = openGoals();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->rows().size(), 1u);
    auto* end = panel->findChild<QPushButton*>(QStringLiteral("endWeeklyGoal:") + panel->rows()[0].id);
    ASSERT_NE(end, nullptr);
    test::MainWindowHarness::click(*end);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->rows().empty());
    EXPECT_FALSE(rhythmLink());
}

TEST_F(WeeklyGoalsScreen, ACountedGoalForACategoryCountsOnlyThatCategory)
{
    WeeklyGoalsPanel* panel = openGoals();
    ASSERT_NE(panel, nullptr);
    setGoal(*panel, QStringLiteral("tasks"), 3, QStringLiteral("Category: Quick Admin"));
    ASSERT_EQ(panel->rows().size(), 1u);
    EXPECT_EQ(panel->rows()[0].title, QStringLiteral("Quick Admin"));

    harness.step(60);
    completed(20, toRaw(TaskCategory::quickAdmin));
    completed(20, toRaw(TaskCategory::deepFocus));
    EXPECT_EQ(panel->rows()[0].progress, QStringLiteral("1 of 3 tasks"));
    EXPECT_EQ(rhythmLink().value_or(QString()), QStringLiteral("One light Quick Admin session would complete your week.  \u00B7 Add"));
}

// Another keeper of changes (the preferences) tells the close what it holds unsaved; of it and the
// records, the answer that loses more is the question.
TEST_F(WeeklyGoalsScreen, TheCloseAsksAboutChangesAnotherKeeperCannotKeepPastTheSession)
{
    harness.state->addUnsavedChangesSource(
        [] { return UnsavedChanges{UnsavedChanges::Keeping::heldAside, QStringLiteral("the disk is full")}; });
    harness.state->addUnsavedChangesSource(
        [] { return UnsavedChanges{UnsavedChanges::Keeping::lost, QStringLiteral("its folder cannot be written")}; });
    harness.window().close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(harness.window().isVisible()) << "closed without a word";
    auto* question = harness.find<NoticePanel>();
    ASSERT_NE(question, nullptr);
    auto* message = question->findChild<ShellText*>(QStringLiteral("noticeMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QString::fromLatin1(MainWindow::kUnsavedLostMessage)
                                   .arg(QStringLiteral("its folder cannot be written"), QStringLiteral("there's room")))
        << message->text().toStdString();
    QPushButton* quit = nullptr;
    for (QPushButton* candidate : question->buttons()) {
        if (candidate->text() == QLatin1String(MainWindow::kQuitAndLoseTitle))
            quit = candidate;
    }
    ASSERT_NE(quit, nullptr);
    test::MainWindowHarness::click(*quit);
    harness.step(1.0);
    EXPECT_FALSE(harness.window().isVisible());
}

// The same window over a store kept in a file, as the app keeps it, whose disk fills up; a quit is the
// app's ordinary quit, and a relaunch reads the file again.
class WeeklyGoalsOnAFullDisk : public WeeklyGoalsScreen {
protected:
    explicit WeeklyGoalsOnAFullDisk(const test::MainWindowHarness::Setup& setup = {})
        : WeeklyGoalsScreen(setup), store(openStore())
    {
        harness.state->setModelContext(&store->mainContext());
        harness.state->startSubscriptions(&application, true);
    }
    ~WeeklyGoalsOnAFullDisk() override { harness.state->setModelContext(&harness.container->mainContext()); }

    std::shared_ptr<platform::ModelContainer> openStore() const
    {
        // Before the file is opened, so that its disk can fill up.
        test::FullStoreDisk::install();
        platform::ModelConfiguration configuration{folder.filePath(QStringLiteral("default.store"))};
        configuration.holdsRefusedChanges = true;
        return platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
    }
    // The active goals in the file, by title, looked at as another program would (read-only: nothing
    // the session held aside is taken up by the look).
    QStringList storedGoals() const
    {
        platform::ModelConfiguration configuration{folder.filePath(QStringLiteral("default.store"))};
        configuration.allowsSave = false;
        QStringList titles;
        for (const auto& goal : platform::ModelContainer::open(MirnSchemaV7::schema(), configuration)->mainContext().fetch<WeeklyGoal>()) {
            if (goal->isActive())
                titles.push_back(goal->title());
        }
        titles.sort();
        return titles;
    }
    // Past the SQLite file's first page: no record change fits, the small calendar files still do.
    static constexpr rlim_t kRoomLeft = 2048;

    QTemporaryDir folder;
    std::shared_ptr<platform::ModelContainer> store;
    ApplicationLifecycleEvents application;
};

TEST_F(WeeklyGoalsOnAFullDisk, GoalsAreKeptToldOnceAndWrittenWhenThereIsRoomAgain)
{
    WeeklyGoalsPanel* panel = openGoals();
    ASSERT_NE(panel, nullptr);
    {
        const test::FullDisk full(kRoomLeft);
        setGoal(*panel, QStringLiteral("hours"), 5, QStringLiteral("All work"));
        EXPECT_TRUE(harness.state->showEventKitWriteFailedToast());
        EXPECT_TRUE(harness.state->writeFailureToastMessage().startsWith(QStringLiteral("Mirn couldn't save your changes (")))
            << harness.state->writeFailureToastMessage().toStdString();
        // Told once, and the card stays while nothing is saved: neither the next goal nor the retries
        // tell it again.
        const QString told = harness.state->writeFailureToastMessage();
        harness.step(MirnArch::kWriteFailureToastSeconds + 0.5);
        setGoal(*panel, QStringLiteral("tasks"), 3, QStringLiteral("All work"));
        harness.step(2 * MirnArch::kRecordWriteFirstRetry + 0.5);
        EXPECT_TRUE(harness.state->showEventKitWriteFailedToast()) << "left while nothing was saved";
        EXPECT_EQ(harness.state->writeFailureToastMessage(), told);
        // It goes when the person dismisses it.
        CornerCardStack& cards = *harness.content().cornerCards();
        ASSERT_EQ(cards.cards(), std::vector<CornerCardStack::CardKind>{CornerCardStack::CardKind::writeFailure});
        const std::optional<QRectF> dismiss = cards.targetFrame(CornerCardStack::Target::dismissWriteFailure);
        ASSERT_TRUE(dismiss);
        cards.clickAt(dismiss->center());
        EXPECT_FALSE(harness.state->showEventKitWriteFailedToast());
        EXPECT_TRUE(storedGoals().isEmpty()) << "the file was written on a full disk";
        ASSERT_EQ(panel->rows().size(), 2u) << "the goals are kept while Mirn is open";
    }
    // Room again: the next retry writes what was held, and says so.
    for (int second = 0; second < 60 && storedGoals().isEmpty(); ++second)
        harness.step(1.0);
    EXPECT_EQ(storedGoals(), (QStringList{QStringLiteral("Focused time"), QStringLiteral("Practice")}));
    EXPECT_TRUE(harness.state->showEventKitWriteFailedToast());
    EXPECT_EQ(harness.state->writeFailureToastMessage(), QString::fromLatin1(MirnArch::kPreferencesSavedAgainMessage));
}

TEST_F(WeeklyGoalsOnAFullDisk, GoalsHeldInMemoryAreWrittenAtQuit)
{
    WeeklyGoalsPanel* panel = openGoals();
    ASSERT_NE(panel, nullptr);
    setGoal(*panel, QStringLiteral("tasks"), 3, QStringLiteral("All work"));
    ASSERT_EQ(panel->rows().size(), 1u);
    const QString ended = panel->rows()[0].id;
    {
        const test::FullDisk full(kRoomLeft);
        setGoal(*panel, QStringLiteral("hours"), 5, QStringLiteral("All work"));
        auto* end = panel->findChild<QPushButton*>(QStringLiteral("endWeeklyGoal:") + ended);
        ASSERT_NE(end, nullptr);
        test::MainWindowHarness::click(*end);
        EXPECT_EQ(storedGoals(), QStringList{QStringLiteral("Practice")});
    }
    // Room again, and the window closes before the retry's wait is over.
    Q_EMIT application.willTerminate();
    EXPECT_EQ(storedGoals(), QStringList{QStringLiteral("Focused time")});
}

// The session ends as a logout's signal ends it: the quit's handlers run, nobody is asked, the file is
// let go and the records go with the process.
void quitUnasked(ApplicationLifecycleEvents& application, platform::ModelContainer& store)
{
    Q_EMIT application.willTerminate();
    store.closeFileForExit();
}

TEST_F(WeeklyGoalsOnAFullDisk, GoalsTheDiskStillRefusesAtAQuitNobodyAskedAreWrittenByTheNextLaunch)
{
    WeeklyGoalsPanel* panel = openGoals();
    ASSERT_NE(panel, nullptr);
    constexpr int kGoals = 12;
    std::shared_ptr<platform::ModelContainer> relaunched;
    {
        const test::FullStoreDisk full;
        for (int i = 0; i < kGoals; ++i)
            setGoal(*panel, QStringLiteral("tasks"), 3, QStringLiteral("All work"));
        ASSERT_EQ(panel->rows().size(), std::size_t(kGoals));
        // The cause in the app's words, not SQLite's text with the file's path.
        EXPECT_EQ(harness.state->writeFailureToastMessage(),
                  QString::fromLatin1(MirnArch::kPreferencesNotSavedMessage).arg(QStringLiteral("the disk is full"), QStringLiteral("there's room")));
        quitUnasked(application, *store);
    }
    // The next launch, with room again.
    relaunched = openStore();
    EXPECT_EQ(relaunched->heldAtOpen().restored, kGoals);
    EXPECT_TRUE(relaunched->heldAtOpen().saved);
    EXPECT_EQ(storedGoals().size(), kGoals);
    EXPECT_EQ(MirnApp::heldChangesNotice(relaunched->heldAtOpen()), std::nullopt);
}

TEST_F(WeeklyGoalsOnAFullDisk, GoalsNothingKeepsPastTheSessionAreToldLostByTheCardTheCloseAndTheNextLaunch)
{
    WeeklyGoalsPanel* panel = openGoals();
    ASSERT_NE(panel, nullptr);
    const QString held = store->configuration().filePath + QLatin1String(platform::HeldChangesFile::kSuffix);
    std::optional<test::FullStoreDisk> full;
    full.emplace();
    setGoal(*panel, QStringLiteral("tasks"), 3, QStringLiteral("All work"));
    EXPECT_EQ(harness.state->writeFailureToastMessage(),
              QString::fromLatin1(MirnArch::kPreferencesNotSavedMessage).arg(QStringLiteral("the disk is full"), QStringLiteral("there's room")));

    // The room is deleted while Mirn runs, and a folder comes in its place.
    ASSERT_TRUE(QFile::remove(held));
    ASSERT_TRUE(QDir().mkpath(held + QStringLiteral("/inside")));
    harness.step(MirnArch::kWriteFailureToastSeconds + 0.5);
    setGoal(*panel, QStringLiteral("hours"), 5, QStringLiteral("All work"));
    EXPECT_TRUE(harness.state->showEventKitWriteFailedToast());
    EXPECT_EQ(harness.state->writeFailureToastMessage(),
              QStringLiteral("Mirn couldn't save your changes (the disk is full). They stay here while Mirn is open, but "
                             "they're lost if Mirn quits before they're saved."));

    harness.window().close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(harness.window().isVisible()) << "closed without a word";
    auto* question = harness.find<NoticePanel>();
    ASSERT_NE(question, nullptr);
    auto* message = question->findChild<ShellText*>(QStringLiteral("noticeMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QString::fromLatin1(MainWindow::kUnsavedLostMessage).arg(QStringLiteral("the disk is full"), QStringLiteral("there's room")));

    // A logout ends the session instead of the person's answer.
    quitUnasked(application, *store);
    full.reset();
    const auto relaunched = openStore();
    // Nothing could hold the goals, but the note beside the store counted every unsaved change of the
    // store, with the cause.
    const std::optional<QString> told = MirnApp::heldChangesNotice(relaunched->heldAtOpen());
    ASSERT_TRUE(told.has_value());
    EXPECT_TRUE(told->startsWith(QStringLiteral("Some changes from your last session couldn't be saved: the disk was full "
                                                "when Mirn quit. Lost: 3 changes, made since ")))
        << told->toStdString();
}

// The goals' disk full and, in the same session, the preferences' folder refusing writes.
class WeeklyGoalsWithPreferencesRefused : public WeeklyGoalsOnAFullDisk {
protected:
    WeeklyGoalsWithPreferencesRefused() : WeeklyGoalsOnAFullDisk(withPreferencesFile()) {}
    static test::MainWindowHarness::Setup withPreferencesFile()
    {
        static const QTemporaryDir preferencesFolder;
        test::MainWindowHarness::Setup setup;
        setup.defaultsFile = preferencesFolder.filePath(QStringLiteral("co.quorix.Mirn.json"));
        return setup;
    }
    // A preference changed by the person after the folder stopped taking writes.
    void changePreferenceUnwritable()
    {
        ASSERT_TRUE(test::writesSettle(harness.defaults));
        harness.defaults.injectWriteFailure(EACCES);
        UserPreferences preferences = harness.preferences->preferences();
        preferences.weekendSchedulingEnabled = !preferences.weekendSchedulingEnabled;
        harness.preferences->update(preferences);
        ASSERT_TRUE(test::writesSettle(harness.defaults));
    }
};

TEST_F(WeeklyGoalsWithPreferencesRefused, TheCloseAsksOneQuestionInTheWordsOfWhatLosesMostAndTheNextLaunchTellsIt)
{
    WeeklyGoalsPanel* panel = openGoals();
    ASSERT_NE(panel, nullptr);
    std::optional<test::FullStoreDisk> full;
    full.emplace();
    setGoal(*panel, QStringLiteral("tasks"), 3, QStringLiteral("All work"));
    ASSERT_TRUE(store->unsavedChangesHeldAside());
    changePreferenceUnwritable();

    // The goals are set aside for the next launch, the preferences are not: the question is theirs, and a
    // folder that refuses writes waits for the folder, not for room.
    harness.window().close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(harness.window().isVisible()) << "closed without a word";
    ASSERT_EQ(harness.window().findChildren<NoticePanel*>().size(), 1);
    auto* message = harness.find<NoticePanel>()->findChild<ShellText*>(QStringLiteral("noticeMessage"));
    ASSERT_NE(message, nullptr);
    const QString folderName = QDir::toNativeSeparators(QFileInfo(harness.defaults.filePath()).absolutePath());
    EXPECT_EQ(message->text(), QString::fromLatin1(MainWindow::kUnsavedLostMessage)
                                   .arg(QStringLiteral("the folder “%1” can't be written").arg(folderName),
                                        QStringLiteral("the folder can be written again")));

    // A logout ends the session; its last step notes what the preferences lost, as the quit does.
    quitUnasked(application, *store);
    EXPECT_FALSE(harness.defaults.saveUnsavedChanges());
    const std::optional<platform::DefaultsStore::Unwritten> unwritten = harness.defaults.unwritten();
    ASSERT_TRUE(unwritten.has_value());
    ASSERT_TRUE(platform::LostChangesNote::recordUnwrittenPreferences(harness.defaults, folder.path()));
    full.reset();
    const auto relaunched = openStore();
    EXPECT_EQ(storedGoals(), QStringList{QStringLiteral("Practice")});
    const std::optional<QString> told =
        MirnApp::lastSessionLossNotice(relaunched->heldAtOpen(), platform::LostChangesNote::take(folder.path()));
    ASSERT_TRUE(told.has_value());
    EXPECT_TRUE(told->startsWith(QStringLiteral("Some changes from your last session couldn't be saved: the folder “%1” "
                                                "couldn't be written when Mirn quit. Lost: %2 changes to your settings and "
                                                "saved plans, made since ")
                                     .arg(folderName)
                                     .arg(unwritten->changes)))
        << told->toStdString();
    harness.defaults.injectWriteFailure(0);
}

// What the close asks, and what its two answers do, by whether the goals could be set aside.
struct CloseQuestionCase {
    const char* name;
    bool roomAside;
    const char* message;
    const char* quitTitle;
};

class WeeklyGoalsClosedOnAFullDisk : public WeeklyGoalsOnAFullDisk, public ::testing::WithParamInterface<CloseQuestionCase> {
protected:
    NoticePanel* question() const { return harness.find<NoticePanel>(); }
    QPushButton* button(const QString& title) const
    {
        NoticePanel* panel = question();
        if (!panel)
            return nullptr;
        for (QPushButton* candidate : panel->buttons()) {
            if (candidate->text() == title)
                return candidate;
        }
        return nullptr;
    }
};

TEST_P(WeeklyGoalsClosedOnAFullDisk, TheCloseAsksWhileGoalsAreNotSavedAndQuitsOnlyWhenTold)
{
    const CloseQuestionCase& given = GetParam();
    const QString held = store->configuration().filePath + QLatin1String(platform::HeldChangesFile::kSuffix);
    // Room for the count of what is lost, not for the goals themselves.
    if (!given.roomAside) {
        ASSERT_TRUE(QFile::resize(held, 100));
    }
    WeeklyGoalsPanel* panel = openGoals();
    ASSERT_NE(panel, nullptr);
    std::optional<test::FullStoreDisk> full;
    full.emplace();
    setGoal(*panel, QStringLiteral("tasks"), 3, QStringLiteral("All work"));
    setGoal(*panel, QStringLiteral("hours"), 5, QStringLiteral("All work"));

    harness.window().close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(harness.window().isVisible()) << "closed without a word";
    ASSERT_NE(question(), nullptr);
    auto* message = question()->findChild<ShellText*>(QStringLiteral("noticeMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QString::fromLatin1(given.message).arg(QStringLiteral("the disk is full"), QStringLiteral("there's room")));

    QPushButton* keep = button(QString::fromLatin1(MainWindow::kKeepOpenTitle));
    ASSERT_NE(keep, nullptr);
    test::MainWindowHarness::click(*keep);
    harness.step(1.0);
    EXPECT_TRUE(harness.window().isVisible());
    EXPECT_EQ(question(), nullptr);

    harness.window().close();
    QCoreApplication::processEvents();
    QPushButton* quit = button(QString::fromLatin1(given.quitTitle));
    ASSERT_NE(quit, nullptr);
    test::MainWindowHarness::click(*quit);
    harness.step(1.0);
    EXPECT_FALSE(harness.window().isVisible());

    quitUnasked(application, *store);
    full.reset();
    const auto relaunched = openStore();
    if (given.roomAside) {
        EXPECT_EQ(storedGoals(), (QStringList{QStringLiteral("Focused time"), QStringLiteral("Practice")}));
    } else {
        const std::optional<QString> told = MirnApp::heldChangesNotice(relaunched->heldAtOpen());
        ASSERT_TRUE(told.has_value());
        EXPECT_TRUE(told->startsWith(QStringLiteral("Some changes from your last session couldn't be saved: the disk was full "
                                                    "when Mirn quit. Lost: 2 weekly goals, made since ")))
            << told->toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Room, WeeklyGoalsClosedOnAFullDisk,
    ::testing::Values(CloseQuestionCase{"SetAside", true, MainWindow::kUnsavedHeldMessage, MainWindow::kQuitTitle},
                      CloseQuestionCase{"Lost", false, MainWindow::kUnsavedLostMessage, MainWindow::kQuitAndLoseTitle}),
    [](const ::testing::TestParamInfo<CloseQuestionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirn
