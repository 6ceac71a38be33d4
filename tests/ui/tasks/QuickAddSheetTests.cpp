/*
 * Types into the quick add sheet, moves the harness's time on with h.pass and checks what the
 * sheet reads, shows and saves. The order matters: a title is typed, enough time passes for its
 * reading, the result is inspected or corrected by hand, and add() comes last. Saved tasks are
 * looked up in the harness after a further pass. Two cases stand outside the shared fixture: an
 * add that fails, and the presenter that ties the sheet's panel to a flag in the app state. Dates
 * are given as day and hour, with the 10th as today.
 */
#include "QuickAddHarness.h"

#include "model/TaskMeta.h"
#include "ui/kit/DurationField.h"
#include "ui/tasks/ListSelectorRow.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/tasks/QuickAddSheet.h"
#include "ui/tasks/QuickAddSheetPresenter.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

using namespace mirn;
using test::QuickAddHarness;

namespace {

class QuickAddSheetTest : public ::testing::Test {
protected:
    // Close requests are only counted, so the sheet stays alive after add() and can still be
    // inspected. Events run once here so that later visibility checks see a sheet that is already
    // shown.
    void open(QuickAddHarness& harness)
    {
        sheet = std::make_unique<QuickAddSheet>(
            QuickAddSheet::Services{*harness.state, *harness.calendarManager, *harness.preferences, harness.defaults, harness.clock},
            [this] { ++dismissals; });
        sheet->setPalette(test::paperPalette(false));
        sheet->show();
        QCoreApplication::processEvents();
    }

    void type(const QString& text)
    {
        sheet->titleField()->setFocus();
        test::typeInto(sheet->titleField(), text);
    }

    // Declared before the sheet, so it is destroyed after it: the sheet is built on objects this
    // harness holds.
    QuickAddHarness h;
    std::unique_ptr<QuickAddSheet> sheet;
    int dismissals = 0;
};

}  // namespace

TEST_F(QuickAddSheetTest, AReadTitleShowsItsCleanTitleDateListAndLengthAndAddsAsShown)
{
    open(h);
    EXPECT_FALSE(sheet->addButton()->isVisibleTo(sheet.get()));
    type(QStringLiteral("write report tomorrow at 3pm 45 min #work"));
    EXPECT_TRUE(sheet->addButton()->isVisibleTo(sheet.get()));
    EXPECT_EQ(sheet->selectedListId(), h.work.calendarIdentifier);  // the token chose the list at once
    // At 0.8 s the reading is still under way and at 0.8 + 0.6 = 1.4 s it is finished, so a case
    // that needs the result passes at least 1.4 s.
    h.pass(0.8);
    EXPECT_TRUE(sheet->isProcessing());
    h.pass(0.6);
    ASSERT_TRUE(sheet->parseResult());
    EXPECT_FALSE(sheet->isProcessing());

    // The field shows the clean title and the typed line waits for the add; no second reading starts.
    EXPECT_EQ(sheet->titleField()->text(), QStringLiteral("write report"));
    EXPECT_EQ(sheet->rawTitleForParsing(), QStringLiteral("write report tomorrow at 3pm 45 min #work"));
    // Putting the clean title in the field changes its text. If that counted as an edit, 2.0 s
    // would be ample for reading "write report" alone, and the generation would have moved.
    const int generation = sheet->generation();
    h.pass(2.0);
    EXPECT_EQ(sheet->generation(), generation);
    EXPECT_TRUE(sheet->showsDatePanel());
    EXPECT_EQ(sheet->selectedDate(), h.at(11, 15));
    EXPECT_EQ(sheet->stickyExplicitMinutes(), 45);
    EXPECT_EQ(sheet->lengthField()->minutes(), 45);

    sheet->add();
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(sheet->failureNotice());
    // The dismissal, the file and the remembered list are checked before time moves on, so add()
    // must have dealt with them when it returns. The task itself is looked up half a second later.
    EXPECT_EQ(h.filesOf(h.work).size(), 1);
    EXPECT_EQ(h.defaults.string(QString::fromLatin1(MirnArch::kLastCaptureDestinationKey)), h.work.calendarIdentifier);
    h.pass(0.5);
    const UnifiedTask* task = h.taskTitled(QStringLiteral("write report"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->dueDate(h.calendar()), h.at(11, 15));
    ASSERT_TRUE(task->meta());
    // The estimate is kept in seconds: 45 minutes become 2700.
    EXPECT_DOUBLE_EQ(task->meta()->estimatedDuration(), 45 * 60.0);
}

// The title says Friday and 20 minutes; the corrections are Thursday the 13th at 9:30 and 50
// minutes. Since both values differ, the saved task shows which source was used.
TEST_F(QuickAddSheetTest, HandCorrectionsWinOverTheReading)
{
    open(h);
    type(QStringLiteral("call the bank friday 20 min"));
    h.pass(1.4);
    ASSERT_TRUE(sheet->parseResult());
    sheet->setLengthByHand(50);
    // A length set by hand drops the 20 minutes remembered from the title, which leaves
    // effectiveMinutes() to answer 50.
    EXPECT_FALSE(sheet->stickyExplicitMinutes());
    EXPECT_EQ(sheet->effectiveMinutes(), 50);
    sheet->pickDate(h.at(13, 9, 30));
    EXPECT_EQ(sheet->effectiveDueDate(), h.at(13, 9, 30));
    sheet->add();
    h.pass(0.5);
    const UnifiedTask* task = h.taskTitled(QStringLiteral("call the bank"));
    ASSERT_TRUE(task && task->meta());
    EXPECT_DOUBLE_EQ(task->meta()->estimatedDuration(), 50 * 60.0);
    EXPECT_EQ(task->dueDate(h.calendar()), h.at(13, 9, 30));
}

TEST_F(QuickAddSheetTest, TheDatePanelTakesTodayAsAHandChoiceAndItsTimeControlsWork)
{
    open(h);
    type(QStringLiteral("tidy desk"));
    EXPECT_EQ(sheet->dateLabel(), QStringLiteral("add a date..."));
    sheet->openDatePanel();
    // Opening the panel without a date already counts as choosing today at midnight, and closing
    // it keeps that choice.
    EXPECT_EQ(sheet->dateOverride(), QuickAddDateOverride::setTo(h.at(10, 0)));
    sheet->closeDatePanel();
    EXPECT_EQ(sheet->effectiveDueDate(), h.at(10, 0));
    sheet->openDatePanel();
    // The default time is 17:00 on the chosen day. removeTime() then returns to midnight on the
    // 10th, so the day survives losing its time.
    sheet->addDefaultTime();
    EXPECT_EQ(sheet->effectiveDueDate(), h.at(10, 17));
    EXPECT_TRUE(sheet->selectedDateHasTime());
    sheet->removeTime();
    EXPECT_EQ(sheet->effectiveDueDate(), h.at(10, 0));
    sheet->clearDate();
    EXPECT_FALSE(sheet->effectiveDueDate());
    EXPECT_EQ(sheet->dateLabel(), QStringLiteral("add a date..."));
    EXPECT_FALSE(sheet->showsDatePanel());

    // A blank title forgets the reading, the sticky values and the hand date, but keeps the list.
    sheet->chooseList(h.work.calendarIdentifier);
    sheet->titleField()->clear();
    EXPECT_EQ(sheet->dateOverride(), QuickAddDateOverride::unchanged());
    EXPECT_FALSE(sheet->parseResult());
    EXPECT_EQ(sheet->selectedListId(), h.work.calendarIdentifier);
}

TEST(QuickAddSheetFailureTest, AFailedAddKeepsEverythingAndSaysWhyUntilTheTitleChanges)
{
    // Passing false gives a harness in which add() fails. The fixture's harness is
    // default-constructed, so this case builds its own sheet and counter.
    QuickAddHarness h(false);
    int dismissals = 0;
    QuickAddSheet sheet({*h.state, *h.calendarManager, *h.preferences, h.defaults, h.clock}, [&dismissals] { ++dismissals; });
    sheet.show();
    sheet.titleField()->setFocus();
    test::typeInto(sheet.titleField(), QStringLiteral("renew passport"));
    sheet.add();
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(sheet.failureNotice(), QStringLiteral("Could not add that. Try again."));
    EXPECT_EQ(sheet.titleField()->text(), QStringLiteral("renew passport"));
    test::typeInto(sheet.titleField(), QStringLiteral("!"));
    EXPECT_FALSE(sheet.failureNotice());
}

TEST_F(QuickAddSheetTest, TheSheetInLightAndDark)
{
    open(h);
    sheet->showNotesField();
    type(QStringLiteral("write report tomorrow at 3pm 45 min #work"));
    h.pass(2.0);
    sheet->resize(sheet->sizeHint());
    for (const bool dark : {false, true}) {
        const QImage image = test::quickAddShot(*sheet, dark, QStringLiteral("quick-add-sheet"));
        // The Add button sits on gold.
        const QPoint at = sheet->addButton()->mapTo(sheet.get(), QPoint(4, sheet->addButton()->height() / 2));
        // The sample lies 4 units inside the button's left edge at half height. The limit of 40 is
        // for the three channels together: differences of 10, 15 and 15 just pass.
        const QColor seen = image.pixelColor(at);
        const QColor gold = MirnPalette::gold.resolve(dark);
        EXPECT_LE(std::abs(seen.red() - gold.red()) + std::abs(seen.green() - gold.green()) + std::abs(seen.blue() - gold.blue()), 40)
            << seen.name().toStdString();
    }
}

TEST(QuickAddSheetPresenterTest, TheRequestOpensOnePanelAndEveryCloseWithdrawsIt)
{
    QuickAddHarness h;
    PanelPresenter panels;
    QuickAddSheetPresenter presenter({*h.state, *h.calendarManager, *h.preferences, h.defaults, h.clock}, panels);
    h.state->setShowQuickAdd(true);
    ASSERT_EQ(panels.stack().size(), 1U);
    // This refers to an entry in the presenter's stack, so it is used only before dismissAll()
    // empties that stack.
    const PanelPresenter::Panel& panel = panels.stack().front();
    EXPECT_EQ(panel.width, 520);
    EXPECT_EQ(panel.placement, MirnPanelPlacement::anchored(QStringLiteral("quickAdd")));
    EXPECT_FALSE(panel.shouldClose);
    bool closedBySheet = false;
    // The panel's content is built by a function that takes the close callback. The test owns the
    // widget it gets back and, having declared it last, destroys it before the presenter and the
    // harness.
    std::unique_ptr<QWidget> content(panel.content([&closedBySheet] { closedBySheet = true; }));
    EXPECT_TRUE(qobject_cast<QuickAddSheet*>(content.get()));

    // Escape, a click beside it or a tab switch: the request goes back to false.
    panels.dismissAll();
    EXPECT_FALSE(h.state->showQuickAdd());
    EXPECT_FALSE(presenter.panelID());

    // A request withdrawn while the panel shows closes it.
    h.state->setShowQuickAdd(true);
    ASSERT_EQ(panels.stack().size(), 1U);
    h.state->setShowQuickAdd(false);
    EXPECT_TRUE(panels.stack().empty());
}
