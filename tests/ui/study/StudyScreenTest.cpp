/*
 * Drives the Study screen in a composed main window, by clicks and keys, against a real practices
 * store. A test saves practices or types one into the form, opens the screen, acts on a ledger row
 * or panel, then checks both the store and what is shown. Results can arrive through the event
 * loop, so many checks wait for a condition. Widgets are found by object name and looked up again
 * after a change, because the ledger may rebuild its rows. Two tests make the database refuse
 * writes, to see how a failure is told.
 */
#include "ui/study/ForestStudyScreen.h"

#include "platform/DatabaseQueue.h"
#include "platform/SqliteConnection.h"
#include "practices/HabitStore.h"
#include "ui/kit/Motion.h"
#include "ui/kit/RollingText.h"
#include "ui/shell/ContentView.h"
#include "ui/study/HabitManagementSheet.h"
#include "ui/study/PracticeEditForm.h"
#include "ui/study/PracticeLedgerEntry.h"
#include "ui/study/PracticeManualLogSheet.h"
#include "ui/study/RenaissanceView.h"
#include "ui/schedule/WeekGridView.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace mirn {
namespace {

// Runs the event loop until `done` holds or two seconds have passed; whether it held.
template <typename Predicate>
bool eventually(Predicate done)
{
    // The condition is tested before the time limit, so one that already holds returns at once
    // without running any events. The short sleep keeps the wait from spinning.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 2000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar character : text) {
        // The key code is 0 and the character travels in the event's text, which is what a text
        // field inserts. sendEvent delivers at once and takes no ownership, so events on the stack
        // will do.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// The main window as the app composes it, with a practices store in a temporary folder.
class StudyScreenTest : public test::ForestStudyScreen {
protected:
    // The switch is global to the process, so the destructor has to turn it on again for later
    // tests.
    StudyScreenTest() { MirnMotion::setAnimationsEnabled(false); }
    ~StudyScreenTest() override { MirnMotion::setAnimationsEnabled(true); }

    // Clicks the Study item of the rail, as a person would.
    RenaissanceView* openStudy()
    {
        // This hides the base method of the same name in order to hand back the screen as well.
        // The result is null if another screen is showing.
        ForestStudyScreen::openStudy();
        return qobject_cast<RenaissanceView*>(h->content().screen());
    }

    template <typename T>
    T* find(const QString& name) const
    {
        return h->find<T>(name);
    }

    void click(QWidget* widget)
    {
        // A failed ASSERT leaves only this helper: the click is skipped and the test is marked as
        // failed, but the calling test runs on.
        ASSERT_NE(widget, nullptr);
        test::MainWindowHarness::click(*widget);
    }

    // Returns the practice as it was saved. Sessions logged later are seen only by asking the
    // store again with its id.
    Habit savedPractice(const QString& name, HabitGoal goal)
    {
        Habit practice = test::makePractice(name, h->clock.now() - 86'400.0);
        practice.goal = goal;
        store->save(practice);
        return practice;
    }

    void screenshot(const QString& name) { h->screenshot(QStringLiteral("study-") + name); }
};

TEST_F(StudyScreenTest, APracticeAddedThroughTheFormJoinsTheLedgerAndThePlan)
{
    RenaissanceView* study = openStudy();
    ASSERT_NE(study, nullptr);
    ASSERT_NE(find<QWidget>(QStringLiteral("studyEmptyState")), nullptr);
    // The present week is the last one that can be shown, so there is no way forward from it.
    EXPECT_EQ(find<QWidget>(QStringLiteral("studyNextWeek")), nullptr);
    screenshot(QStringLiteral("empty"));

    click(find<QWidget>(QStringLiteral("addPracticeEmptyState")));
    ASSERT_EQ(h->panels.stack().size(), 1u);
    PracticeEditForm* form = find<PracticeEditForm>(QStringLiteral("practiceEditForm"));
    ASSERT_NE(form, nullptr);
    QAbstractButton* save = find<QAbstractButton>(QStringLiteral("practiceSaveButton"));
    // The form opens without a name, and a practice without one cannot be saved.
    EXPECT_FALSE(save->isEnabled());
    typeText(form->nameField(), QStringLiteral("Piano"));
    EXPECT_TRUE(save->isEnabled());
    click(find<QWidget>(QStringLiteral("practiceGoalRow")));
    // A new practice starts at 3h, and one step down takes off 30 minutes. The 2h 30m shown is the
    // 150 * 60 seconds expected in the store further down.
    click(find<QWidget>(QStringLiteral("practiceGoalMinus")));
    EXPECT_EQ(find<RollingText>(QStringLiteral("practiceGoalRowValue"))->text(), QStringLiteral("2h 30m"));
    screenshot(QStringLiteral("form"));
    click(save);

    ASSERT_TRUE(eventually([&] { return store->habits().size() == 1u; }));
    const Habit piano = store->habits().front();
    EXPECT_EQ(piano.name, QStringLiteral("Piano"));
    EXPECT_EQ(piano.goal, HabitGoal::duration(150 * 60, HabitPeriod::weekly));
    EXPECT_TRUE(piano.isPaced);
    // Added, the errand is done: the panel closes.
    EXPECT_TRUE(eventually([&] { return h->panels.stack().empty(); }));
    // The ledger shows its row, and the planner paces it into the days.
    ASSERT_TRUE(eventually([&] { return find<PracticeLedgerEntry>(QStringLiteral("practiceLedgerRow#") + piano.id.toString(QUuid::WithoutBraces).toUpper())
                != nullptr; }));
    // Being saved as paced is not enough for the planner; the practice must also come through its
    // own filter.
    const auto paced = MirnArch::pacedPractices(store->habits());
    ASSERT_EQ(paced.size(), 1u);
    EXPECT_EQ(paced.front().id, piano.id);
    // The new practice is counted in the week although it has no session yet, hence 0h.
    EXPECT_TRUE(study->weekSummaryLine().endsWith(QStringLiteral(" \u00B7 1 practice \u00B7 0h")));
}

TEST_F(StudyScreenTest, TheNewPracticeSheetOpensClearOfItsLink)
{
    // A full ledger puts its last row low in the window.
    for (const char* name : {"Piano", "Chess", "French", "Sketching", "Running", "Poetry"})
        savedPractice(QString::fromLatin1(name), HabitGoal::duration(3600, HabitPeriod::weekly));
    ASSERT_NE(openStudy(), nullptr);
    // The smaller the window, the less room is left beside the link, so the same check runs at
    // three sizes.
    for (const QSize size : {QSize(1440, 900), QSize(1000, 700), QSize(900, 560)}) {
        h->window().resize(size);
        QCoreApplication::processEvents();
        for (const QString& name : {QStringLiteral("addPracticeGhostRow"), QStringLiteral("addPracticeButton")}) {
            QWidget* link = find<QWidget>(name);
            // Not every link need be on the screen at each size, so one that is missing or hidden
            // is passed over.
            if (!link || !link->isVisible())
                continue;
            // Scrolled into sight as a person would, to the bottom of the window.
            for (QWidget* up = link->parentWidget(); up; up = up->parentWidget())
                if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                    // Only the nearest scroll area around the link is moved. The zero margins
                    // bring the link just barely into view, the tightest place for a sheet to
                    // open.
                    scroll->ensureWidgetVisible(link, 0, 0);
                    break;
                }
            // Pending layout and scrolling are carried out before the click, so the panel is
            // placed against the link's final position.
            QCoreApplication::processEvents();
            click(link);
            ASSERT_EQ(h->panels.stack().size(), 1u) << qPrintable(name);
            auto* card = find<QWidget>(QStringLiteral("panelCard"));
            ASSERT_NE(card, nullptr);
            // Card and link have different parents, so both rects are taken in global coordinates
            // before they are compared.
            const QRect cardRect(card->mapToGlobal(QPoint(0, 0)), card->size());
            const QRect linkRect(link->mapToGlobal(QPoint(0, 0)), link->size());
            EXPECT_FALSE(cardRect.intersects(linkRect)) << qPrintable(name) << " at " << size.width() << ": sheet " << cardRect.y()
                                                        << "+" << cardRect.height() << ", link at " << linkRect.y();
            screenshot(QStringLiteral("new-practice-%1-%2").arg(name).arg(size.width()));
            // The panel must be gone before the next link is tried, because each round expects
            // exactly one.
            h->panels.dismissAll();
            ASSERT_TRUE(eventually([&] { return h->panels.stack().empty(); }));
        }
    }
}

TEST_F(StudyScreenTest, LoggingAPastSessionMovesTheLedgerAndArchiveHidesTheRow)
{
    const Habit violin = savedPractice(QStringLiteral("Violin"), HabitGoal::duration(2 * 3600, HabitPeriod::weekly));
    const Habit sketch = savedPractice(QStringLiteral("Sketching"), HabitGoal::frequency(3, HabitPeriod::weekly));
    openStudy();
    // Row names end in the practice id without braces and in capitals; an id in any other form
    // finds nothing.
    const QString violinRow = QStringLiteral("practiceLedgerRow#") + violin.id.toString(QUuid::WithoutBraces).toUpper();
    PracticeLedgerEntry* row = find<PracticeLedgerEntry>(violinRow);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->weekHoursText(), QStringLiteral("0m"));
    EXPECT_EQ(row->goalLine(), QStringLiteral("of 2h this week"));

    click(row->findChild<QWidget*>(QStringLiteral("ledgerLogPast")));
    PracticeManualLogSheet* sheet = find<PracticeManualLogSheet>(QStringLiteral("practiceManualLogSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(h->panels.stack().back().placement, MirnPanelPlacement::anchored(row->logPastAnchorName()));
    sheet->durationMenu()->actions().at(4)->trigger();  // 1h 30m
    screenshot(QStringLiteral("log-past"));
    click(find<QWidget>(QStringLiteral("manualLogThis")));
    // The sheet closes once the session is logged, so the empty stack is the signal to look into
    // the store.
    ASSERT_TRUE(eventually([&] { return h->panels.stack().empty(); }));
    ASSERT_EQ(store->habit(violin.id)->practiceLog.size(), 1u);
    EXPECT_EQ(store->habit(violin.id)->practiceLog.front().duration, 5400.0);
    // Logged afterwards: the session ended when it was logged, not an hour and a half from now.
    EXPECT_EQ(store->habit(violin.id)->practiceLog.front().startedAt, h->clock.now() - 5400.0);
    // A second one logged at once lies before it, not over it.
    click(find<PracticeLedgerEntry>(violinRow)->findChild<QWidget*>(QStringLiteral("ledgerLogPast")));
    ASSERT_NE(find<PracticeManualLogSheet>(QStringLiteral("practiceManualLogSheet")), nullptr);
    click(find<QWidget>(QStringLiteral("manualLogThis")));  // 30 minutes
    ASSERT_TRUE(eventually([&] { return h->panels.stack().empty(); }));
    ASSERT_EQ(store->habit(violin.id)->practiceLog.size(), 2u);
    // Picks the second session by its length, so the order of the log does not matter. The first
    // began at now - 5400, and this one ends there: it starts 7200 seconds before now.
    for (const HabitSession& session : store->habit(violin.id)->practiceLog) {
        if (session.duration == 1800.0) {
            EXPECT_EQ(session.startedAt, h->clock.now() - 5400.0 - 1800.0);
        }
    }
    // 5400 + 1800 = 7200 seconds, or 2h. Sessions count for the week they start in, so the test
    // clock must stand at least two hours into its week.
    row = find<PracticeLedgerEntry>(violinRow);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->weekHoursText(), QStringLiteral("2h"));
    screenshot(QStringLiteral("ledger"));

    // Last week shows no time; the next-week button appears only there.
    click(find<QWidget>(QStringLiteral("studyPreviousWeek")));
    ASSERT_NE(find<QWidget>(QStringLiteral("studyNextWeek")), nullptr);
    EXPECT_EQ(find<PracticeLedgerEntry>(violinRow)->weekHoursText(), QStringLiteral("0m"));
    click(find<QWidget>(QStringLiteral("studyNextWeek")));
    // Back in the present week, the button goes away again.
    EXPECT_EQ(find<QWidget>(QStringLiteral("studyNextWeek")), nullptr);

    // A click on the row opens the list; editing and archiving takes the row away.
    click(find<QWidget>(violinRow));
    ASSERT_EQ(h->panels.stack().size(), 1u);
    EXPECT_EQ(h->panels.stack().back().placement, MirnPanelPlacement::anchored(violinRow));
    click(find<QWidget>(QStringLiteral("practiceListRow#") + violin.id.toString(QUuid::WithoutBraces).toUpper()));
    // The button may exist before it is laid out. Waiting until it is visible and has a height
    // makes sure the click has something to land on.
    ASSERT_TRUE(eventually([&] {
        QWidget* archive = find<QWidget>(QStringLiteral("practiceArchiveButton"));
        return archive && archive->isVisible() && archive->height() > 0;
    }));
    click(find<QWidget>(QStringLiteral("practiceArchiveButton")));
    ASSERT_TRUE(eventually([&] { return find<PracticeLedgerEntry>(violinRow) == nullptr; }));
    ASSERT_EQ(store->archivedHabits().size(), 1u);
    // Archiving one practice must leave the other one's row where it is.
    EXPECT_NE(find<PracticeLedgerEntry>(QStringLiteral("practiceLedgerRow#") + sketch.id.toString(QUuid::WithoutBraces).toUpper()), nullptr);
    ASSERT_TRUE(eventually([&] { return find<QWidget>(QStringLiteral("practicesArchivedToggle")) != nullptr; }));
    // The list panel is still open after archiving. Its archived section has to be unfolded before
    // the restore button can be found.
    click(find<QWidget>(QStringLiteral("practicesArchivedToggle")));
    ASSERT_TRUE(eventually([&] { return find<QWidget>(QStringLiteral("practiceRestore#") + violin.id.toString(QUuid::WithoutBraces).toUpper()) != nullptr; }));
    click(find<QWidget>(QStringLiteral("practiceRestore#") + violin.id.toString(QUuid::WithoutBraces).toUpper()));
    ASSERT_TRUE(eventually([&] { return find<PracticeLedgerEntry>(violinRow) != nullptr; }));
}

TEST_F(StudyScreenTest, StartHandsThePracticeToTheTimerAndTheNowScreen)
{
    const Habit violin = savedPractice(QStringLiteral("Violin"), HabitGoal::duration(2 * 3600, HabitPeriod::weekly));
    openStudy();
    PracticeLedgerEntry* row =
        find<PracticeLedgerEntry>(QStringLiteral("practiceLedgerRow#") + violin.id.toString(QUuid::WithoutBraces).toUpper());
    ASSERT_NE(row, nullptr);
    click(row->findChild<QWidget*>(QStringLiteral("ledgerStart")));
    // Starting does two things: the state takes the practice as the active one, and the window
    // moves from Study to the Now tab.
    ASSERT_TRUE(h->state->activePracticeHabit().has_value());
    EXPECT_EQ(h->state->activePracticeHabit()->id, violin.id);
    EXPECT_EQ(h->content().selectedTab(), AppTab::now);
}

TEST_F(StudyScreenTest, ATappedPracticeBlockOpensThePracticeOnItsForm)
{
    const Habit violin = savedPractice(QStringLiteral("Violin"), HabitGoal::duration(2 * 3600, HabitPeriod::weekly));
    openTab(QStringLiteral("Schedule"));
    auto* grid = find<WeekGridView>(QString());
    ASSERT_NE(grid, nullptr);
    // Opens the practice by calling the grid directly, so no block needs to be drawn or hit. The
    // rect stands in for the block's place.
    grid->openPractice(violin.id, nullptr, QRectF(10, 10, 100, 40));
    ASSERT_EQ(h->panels.stack().size(), 1u);
    EXPECT_EQ(h->panels.stack().front().placement, MirnPanelPlacement::anchored(QStringLiteral("practiceBlock")));
    auto* sheet = find<HabitManagementSheet>(QStringLiteral("habitManagementSheet"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->editingHabit().has_value());
    EXPECT_EQ(sheet->editingHabit()->id, violin.id);
    // Closing the panel from outside has to reach the grid, which drops both its selection and its
    // panel id.
    h->panels.dismissAll();
    EXPECT_FALSE(grid->selectedHabitID().has_value());
    EXPECT_FALSE(grid->practiceEditPanelID().has_value());
}

// The practices file may not grow, and every page it has is full: the next session cannot be written.
void fillPracticesFile(HabitStore& store)
{
    // The page count is held where it is; then rows of shrinking size take whatever room is left.
    store.dbQueue()->write([](platform::SqliteConnection& db) { db.execute(QStringLiteral("PRAGMA max_page_count = 1")); });
    // When a row of 4000 characters no longer fits, one of 1000 still may. Going down to a single
    // character uses up the small gaps too, so that a real session finds no room.
    for (const int size : {4000, 1000, 200, 40, 1}) {
        for (int i = 0; i < 10000; ++i) {
            try {
                // Each row is a write of its own, so the one that is refused leaves those before
                // it in place.
                store.dbQueue()->write([size](platform::SqliteConnection& db) {
                    platform::SqliteStatement insert = db.prepare(QStringLiteral(
                        "INSERT INTO habit_sessions (id, habitId, startedAt, duration, note) VALUES (?, 'none', '2026-01-01 00:00:00.000', 1, ?)"));
                    // The filler rows have fresh ids and belong to no practice, so they do not
                    // show up in the violin's log checked later.
                    insert.bind(1, QUuid::createUuid().toString());
                    insert.bind(2, QString(size, QLatin1Char('x')));
                    insert.run();
                });
            } catch (const std::exception&) {
                // The exception is the expected sign that rows of this size no longer fit, and the
                // outer loop goes on to the next smaller one.
                break;
            }
        }
    }
}

TEST_F(StudyScreenTest, ASessionThatCannotBeWrittenIsSaidAndTheSheetStays)
{
    const Habit violin = savedPractice(QStringLiteral("Violin"), HabitGoal::duration(2 * 3600, HabitPeriod::weekly));
    openStudy();
    PracticeLedgerEntry* row = find<PracticeLedgerEntry>(QStringLiteral("practiceLedgerRow#") + violin.id.toString(QUuid::WithoutBraces).toUpper());
    ASSERT_NE(row, nullptr);
    click(row->findChild<QWidget*>(QStringLiteral("ledgerLogPast")));
    PracticeManualLogSheet* sheet = find<PracticeManualLogSheet>(QStringLiteral("practiceManualLogSheet"));
    ASSERT_NE(sheet, nullptr);
    sheet->durationMenu()->actions().at(3)->trigger();  // 1h

    // The file is filled only now: saving the practice and opening the sheet had to succeed first.
    fillPracticesFile(*store);
    click(find<QWidget>(QStringLiteral("manualLogThis")));
    // The panel is expected to stay, so there is no change to wait for. A few fixed rounds give it
    // the chance to close wrongly.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(h->panels.stack().size(), 1u);
    QLabel* failure = find<QLabel>(QStringLiteral("manualLogFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_TRUE(failure->text().startsWith(QStringLiteral("Not logged"))) << failure->text().toStdString();
    // The chosen hour survives the failure, so the user can try again without setting it a second
    // time.
    EXPECT_EQ(sheet->manualMinutes(), 60);
    // The store must not keep in memory a session that its file did not take.
    EXPECT_TRUE(store->habit(violin.id)->practiceLog.empty());
    screenshot(QStringLiteral("log-failed"));

    // Room again: the same sheet logs on the next try and closes.
    store->dbQueue()->write([](platform::SqliteConnection& db) { db.execute(QStringLiteral("PRAGMA max_page_count = 1073741823")); });
    // The sheet is not touched in between, so the 3600 seconds below come from the choice made
    // before the failure.
    click(find<QWidget>(QStringLiteral("manualLogThis")));
    ASSERT_TRUE(eventually([&] { return h->panels.stack().empty(); }));
    ASSERT_EQ(store->habit(violin.id)->practiceLog.size(), 1u);
    EXPECT_EQ(store->habit(violin.id)->practiceLog.front().duration, 3600.0);
}

TEST_F(StudyScreenTest, APracticeItsFileRefusesIsToldAtTheCornerOnceTheFormHasClosed)
{
    openStudy();
    click(find<QWidget>(QStringLiteral("addPracticeEmptyState")));
    PracticeEditForm* form = find<PracticeEditForm>(QStringLiteral("practiceEditForm"));
    ASSERT_NE(form, nullptr);
    // The name is typed before the trigger is set, so what fails is the save and not the opening
    // of the form.
    typeText(form->nameField(), QStringLiteral("Piano"));

    // Every new practice is refused, as by a file that takes no more.
    store->dbQueue()->writeWithoutTransaction([](platform::SqliteConnection& db) {
        // A temporary trigger belongs to the connection and is not written to the file, so it goes
        // when the connection closes. ABORT undoes the insert and returns an error to the caller,
        // as a real failure would.
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuseNewPractices BEFORE INSERT ON main.habits "
                                  "BEGIN SELECT RAISE(ABORT, 'the file takes no more'); END"));
    });
    click(find<QAbstractButton>(QStringLiteral("practiceSaveButton")));
    // The form has closed by the time the answer comes, so the failure is told through the state's
    // toast instead of inside the form.
    ASSERT_TRUE(eventually([&] { return h->state->showEventKitWriteFailedToast(); }));
    EXPECT_EQ(h->state->writeFailureToastMessage(), QString::fromLatin1(MirnArch::kPracticeWriteFailureMessage));
    // The refused practice must not stay in the store's list, and the error recorded names the
    // step that failed.
    EXPECT_TRUE(store->habits().empty());
    EXPECT_TRUE(store->lastPersistenceError().value_or(QString()).startsWith(QStringLiteral("save: ")));
}

// Counts the paints of a widget and everything in it.
class StudyPaintCount final : public QObject {
public:
    // A filter on the application object sees the events of every widget, so children need no
    // filters of their own. It works only while this object lives; the destructor takes it off.
    explicit StudyPaintCount(QWidget* root) : root_(root) { QCoreApplication::instance()->installEventFilter(this); }
    ~StudyPaintCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The widget check comes before the cast, because the application filter is also handed
        // objects that are not widgets.
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && (watched == root_ || root_->isAncestorOf(static_cast<QWidget*>(watched))))
            ++paints;
        // False lets the event go on to its widget; the filter only watches.
        return false;
    }
    int paints = 0;

private:
    // Not owned, and it must stay alive for as long as the counter is listening.
    QWidget* root_;
};

TEST_F(StudyScreenTest, TheScreenShowsFromTheFirstStepsOfItsFadeIn)
{
    const bool animations = MirnMotion::animationsEnabled();
    // The fixture has switched animations off, but this test needs the fade itself, so it turns
    // them on and later restores the saved value.
    MirnMotion::setAnimationsEnabled(true);
    openTab(QStringLiteral("Now"));
    // With the frame clock under manual control the fade moves only when the test advances it, so
    // it cannot finish while the events are being settled.
    FrameClock::shared().setManual(true);
    h->clickTab(QStringLiteral("Study"));
    QWidget* screen = h->content().screen();
    ASSERT_NE(qobject_cast<RenaissanceView*>(screen), nullptr);
    // The effect on the screen is the sign that a fade is under way; without one the test would
    // prove nothing.
    ASSERT_NE(screen->graphicsEffect(), nullptr);
    test::MainWindowHarness::settle();
    // A few frames into the fade: the screen is drawn at each step, not only once the fade lands.
    StudyPaintCount counted(screen);
    // The counter starts after the first settling, so it counts only paints caused by this step of
    // 0.05.
    FrameClock::shared().advance(0.05);
    test::MainWindowHarness::settle();
    // Read before the frame clock is released, since from then on the fade may run to its end and
    // drop the effect.
    const bool stillFading = screen->graphicsEffect() != nullptr;
    FrameClock::shared().setManual(false);
    MirnMotion::setAnimationsEnabled(animations);
    EXPECT_TRUE(stillFading);
    EXPECT_GT(counted.paints, 0);
}

}  // namespace
}  // namespace mirn
