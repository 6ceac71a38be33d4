/*
 * Drives the one-line task field the way a person would and checks what it reads, captures,
 * remembers and draws. Text arrives by key presses or by setText, h.pass moves the manual clock
 * over the 0.8 s typing pause and the 0.6 s wait before a reading is accepted, and Return submits.
 * Outcomes are then looked up on the widget, in the central state, in the defaults and as .ics
 * files in the list's folder. Fixture tests must call show() before they touch the line, because
 * it does not exist until then. Times count from Monday 10 March 2025, 10:00 in Berlin.
 */
#include "QuickAddHarness.h"

#include "support/ContrastRatio.h"
#include "support/PaperPalette.h"

#include "reading/QuickAddRecognition.h"
#include "ui/tasks/ListSelectorRow.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/tasks/TasksQuickAddLine.h"
#include "ui/tasks/TasksView.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace mirn;
using test::QuickAddHarness;

namespace {

// The line on screen over the harness, as the Tasks page shows it.
class QuickAddLineTest : public ::testing::Test {
protected:
    // Builds a new line on each call over the same harness, so a test can prepare lists,
    // preferences or a draft first and can open a second line on the same stored data. Without an
    // argument the line gets a null classifier.
    void show(BackgroundTaskClassifier* classifier = nullptr)
    {
        TasksQuickAddLine::Services services{*h.state, *h.calendarManager, *h.preferences, h.defaults, h.clock, classifier};
        line = std::make_unique<TasksQuickAddLine>(services);
        line->resize(900, 140);
        line->setPalette(test::paperPalette(false));
        line->show();
        QCoreApplication::processEvents();
    }

    // Goes through key events rather than setText, so the line sees each keystroke. A second call
    // continues the text already there: " 9am" typed after "call mum friday" gives one line with
    // both.
    void type(const QString& text)
    {
        line->field()->setFocus();
        test::typeInto(line->field(), text);
    }

    // Gives an empty string for a label that is missing as well as for one that is hidden, so an
    // empty result alone does not prove that the label exists.
    QString labelText(const char* name) const
    {
        const auto* label = line->findChild<QLabel*>(QString::fromLatin1(name));
        return label && label->isVisibleTo(line.get()) ? label->text() : QString();
    }

    void pressReturn() { test::pressKey(line->field(), Qt::Key_Return, QStringLiteral("\r")); }

    // Declared before the line, so it is destroyed after it: the line is built on the harness's
    // state, managers, defaults and clock.
    QuickAddHarness h;
    std::unique_ptr<TasksQuickAddLine> line;
};

}  // namespace

TEST_F(QuickAddLineTest, ReadsTheLineAfterThePausesAndUnderlinesWhatTheReadingFound)
{
    show();
    const QString typed = QStringLiteral("write report tomorrow 3pm 1h #work");
    type(typed);

    // Nothing is read while the person may still be typing, nor in the 0.6 s after the parse.
    h.pass(0.79);
    // The clock stands 0.01 s short of the 0.8 s pause. The next step takes it to 0.81 s, when the
    // parse is made but not yet accepted, and 0.6 s more brings the acceptance.
    EXPECT_FALSE(line->reading());
    EXPECT_FALSE(line->isReading());
    h.pass(0.02);
    EXPECT_TRUE(line->isReading());
    EXPECT_FALSE(line->reading());
    h.pass(0.6);
    ASSERT_TRUE(line->reading());
    EXPECT_FALSE(line->isReading());

    // The list token chose the list, and the reading was made without it.
    EXPECT_EQ(line->chosenListId(), h.work.calendarIdentifier);
    // A list picked by a typed token counts as chosen by hand, just as one picked from the menu
    // would.
    EXPECT_TRUE(line->listChosenByHand());
    // Date, time, duration and token are all taken out of the title. Tomorrow is the 11th and 3pm
    // is hour 15, hence at(11, 15) below.
    EXPECT_EQ(line->reading()->cleanTitle, QStringLiteral("write report"));
    EXPECT_EQ(line->reading()->resolvedDueDate, h.at(11, 15));

    // The marks stand exactly under the recognised stretches, one per stretch, left to right.
    const std::vector<QuickAddRecognition::Span> expected = QuickAddRecognition::spans(
        typed, {{h.work.calendarIdentifier, QStringLiteral("Work")}}, h.clock.now(), h.calendar());
    // Guards the comparison below, which would also hold if the recogniser and the line both found
    // nothing.
    ASSERT_GE(expected.size(), 3U);
    std::vector<QuickAddRecognition::Span> marked;
    for (const auto& mark : line->recognition().marks())
        marked.push_back(mark.span);
    EXPECT_EQ(marked, expected);
    for (const auto& span : expected) {
        // The box holds the left edge and the width of the underline. The width must match the
        // advance of the marked text in the field's own font, within 1.5 pixels.
        const auto box = line->underlineSpan(span);
        ASSERT_TRUE(box) << span.location;
        const QFontMetricsF metrics(line->field()->font());
        EXPECT_NEAR(box->second, metrics.horizontalAdvance(typed.mid(span.location, span.length)), 1.5);
    }
    ASSERT_TRUE(line->recognition().reading());
    EXPECT_EQ(line->recognition().reading()->text, QStringLiteral("Tomorrow at 3 PM, for about 1 hour."));
}

TEST_F(QuickAddLineTest, AKeystrokeBetweenParseAndAcceptanceDropsTheOlderReading)
{
    show();
    type(QStringLiteral("call mum friday"));
    h.pass(0.8);  // parsed, waiting 0.6 s to be accepted
    // The generation goes up when the text to be read changes, which is how a result made from
    // older text can be told apart when its wait ends.
    const int parsedGeneration = line->generation();
    type(QStringLiteral(" 9am"));
    EXPECT_GT(line->generation(), parsedGeneration);
    h.pass(0.6);  // the older result's acceptance comes and goes
    EXPECT_FALSE(line->reading());
    // The new text was typed at 0.8 s, so it is parsed at 1.6 s and accepted at 2.2 s. This step
    // ends at 2.8 s, past both. Friday after Monday the 10th is the 14th.
    h.pass(1.4);
    ASSERT_TRUE(line->reading());
    EXPECT_EQ(line->reading()->resolvedDueDate, h.at(14, 9));
}

TEST_F(QuickAddLineTest, ReturnCapturesAFreshReadingIntoTheChosenList)
{
    show();
    type(QStringLiteral("write report tomorrow 3pm 1h #work"));
    // Return before any reading: the submit reads the line itself.
    pressReturn();
    // Stops the test here on failure, because the id is dereferenced below.
    ASSERT_TRUE(h.state->lastCreatedTaskID);
    // Each reminder is one .ics file in its list's folder, so the file count shows how many tasks
    // were really stored.
    EXPECT_EQ(h.filesOf(h.work).size(), 1);
    EXPECT_TRUE(h.state->taskMetaRecord(*h.state->lastCreatedTaskID));
    EXPECT_EQ(h.defaults.string(QString::fromLatin1(MirnArch::kLastCaptureDestinationKey)), h.work.calendarIdentifier);

    // The line is empty again, its draft gone, the list kept; the stale reading never lands.
    EXPECT_EQ(line->text(), QString());
    EXPECT_FALSE(h.defaults.string(QString::fromLatin1(TasksQuickAddLine::kDraftKey)));
    EXPECT_EQ(line->chosenListId(), h.work.calendarIdentifier);
    h.pass(2.0);
    // 2.0 s is longer than the 1.4 s a reading needs in all, so one still pending from the
    // submitted text would have shown up by now.
    EXPECT_FALSE(line->reading());
    EXPECT_TRUE(line->recognition().marks().empty());

    const UnifiedTask* task = h.taskTitled(QStringLiteral("write report"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->listIdentifier(), h.work.calendarIdentifier);
    EXPECT_EQ(task->dueDate(h.calendar()), h.at(11, 15));
    ASSERT_TRUE(task->meta());
}

// Of the four entries the one without a title is dropped and a bare string becomes a title, which
// leaves three drafts.
TEST_F(QuickAddLineTest, APastedJsonListOffersItsDraftsAndAddsThemAllOnReturn)
{
    show();
    line->field()->setFocus();
    // Set in one step like a paste, so the line meets the complete JSON at once and not a growing
    // fragment of it.
    line->field()->setText(QStringLiteral(R"({"tasks": [{"title": "Book flights", "minutes": 20},
        {"title": "Pack bags", "due": "2025-03-12 18:30"}, {"notes": "no title"}, "Water plants"]})"));
    ASSERT_TRUE(line->pastedDrafts());
    EXPECT_EQ(line->pastedDrafts()->size(), 3U);
    EXPECT_EQ(labelText("quickAddPastedList"), QStringLiteral("a pasted list: 3 tasks. press return to add them all"));
    h.pass(2.0);
    EXPECT_FALSE(line->reading());  // a pasted list is never read as one task

    pressReturn();
    EXPECT_EQ(h.filesOf(h.work).size(), 3);
    EXPECT_FALSE(line->pastedDrafts());
    EXPECT_EQ(line->text(), QString());
    h.pass(0.5);
    // These pointers lead into the state's own task list, so use them only until that list
    // changes.
    const UnifiedTask* flights = h.taskTitled(QStringLiteral("Book flights"));
    const UnifiedTask* bags = h.taskTitled(QStringLiteral("Pack bags"));
    ASSERT_TRUE(flights && bags && h.taskTitled(QStringLiteral("Water plants")));
    ASSERT_TRUE(flights->meta());
    // The pasted value is in minutes and the stored estimate in seconds: 20 becomes 1200.
    EXPECT_DOUBLE_EQ(flights->meta()->estimatedDuration(), 20 * 60.0);
    EXPECT_EQ(bags->dueDate(h.calendar()), h.at(12, 18, 30));  // the pasted time is kept

    // One task reads in the singular; breaking the JSON leaves the pasted-list mode.
    line->field()->setText(QStringLiteral(R"(["Call the bank"])"));
    EXPECT_EQ(labelText("quickAddPastedList"), QStringLiteral("a pasted list: 1 task. press return to add it"));
    // Removes the closing bracket, after which the text no longer parses as JSON.
    test::pressKey(line->field(), Qt::Key_Backspace);
    EXPECT_FALSE(line->pastedDrafts());
}

TEST_F(QuickAddLineTest, ATypedTokenChoosesItsListOnceAndAHandChoiceStandsWhileItStays)
{
    // Added before the line is built, so that both lists are there when it first looks for them.
    const platform::StoreCalendar home = h.addList(QStringLiteral("Home"));
    show();
    type(QStringLiteral("fix tap #home"));
    EXPECT_EQ(line->chosenListId(), home.calendarIdentifier);
    // The text still holds "#home", so the typing that follows would move the choice back if the
    // token were applied on every keystroke.
    line->chooseList(h.work.calendarIdentifier);
    type(QStringLiteral(" soon"));
    EXPECT_EQ(line->chosenListId(), h.work.calendarIdentifier);
    EXPECT_EQ(line->listMenu()->selectedOption()->title, QStringLiteral("Work"));

    // Escape empties everything but the chosen list and drops the focus.
    h.pass(1.4);
    // Makes sure there is a reading for Escape to clear. Without it the check after the key press
    // would prove nothing.
    ASSERT_TRUE(line->reading());
    line->field()->setFocus();
    test::pressKey(line->field(), Qt::Key_Escape, QStringLiteral("\x1b"));
    EXPECT_EQ(line->text(), QString());
    EXPECT_FALSE(line->reading());
    EXPECT_FALSE(line->listChosenByHand());
    // The list outlives Escape, but it no longer counts as chosen by hand, and that is what lets a
    // token take over again below.
    EXPECT_EQ(line->chosenListId(), h.work.calendarIdentifier);
    EXPECT_FALSE(line->field()->hasFocus());

    // An emptied line lets the token choose again.
    type(QStringLiteral("fix tap #home"));
    EXPECT_EQ(line->chosenListId(), home.calendarIdentifier);
}

TEST_F(QuickAddLineTest, AnEditOfTheTokenAloneReadsNothingNew)
{
    h.addList(QStringLiteral("Home"));
    show();
    type(QStringLiteral("fix tap tomorrow"));
    h.pass(1.4);
    ASSERT_TRUE(line->reading());
    // A token pasted in, then spaces around it: the held reading stands, nothing is read again.
    const int generation = line->generation();
    // Without the token and the outer spaces both texts come down to "fix tap tomorrow", the text
    // already read, so the generation must not move.
    line->field()->setText(QStringLiteral("fix tap tomorrow #home"));
    line->field()->setText(QStringLiteral("  fix tap tomorrow  #home "));
    EXPECT_EQ(line->generation(), generation);
    EXPECT_TRUE(line->reading());
    EXPECT_FALSE(line->isReading());
}

TEST(QuickAddLineFailureTest, AFailedCaptureKeepsTheTypedTextAndSaysWhy)
{
    // Uses its own harness instead of the fixture's, which always creates the "Work" list.
    QuickAddHarness h(false);  // no list to land in
    TasksQuickAddLine line({*h.state, *h.calendarManager, *h.preferences, h.defaults, h.clock});
    line.show();
    line.chooseList(QStringLiteral("gone-list"));
    line.field()->setFocus();
    test::typeInto(line.field(), QStringLiteral("renew passport"));
    // Lets the reading land before Return, so the test can show that a failed capture keeps the
    // reading as well as the text.
    h.pass(1.4);
    test::pressKey(line.field(), Qt::Key_Return, QStringLiteral("\r"));

    EXPECT_EQ(line.text(), QStringLiteral("renew passport"));
    EXPECT_TRUE(line.reading());
    EXPECT_EQ(line.failureNotice(), QStringLiteral("Could not add that. Try again."));
    // The destination is remembered even though the capture failed.
    EXPECT_EQ(h.defaults.string(QString::fromLatin1(MirnArch::kLastCaptureDestinationKey)), QStringLiteral("gone-list"));
    EXPECT_EQ(h.defaults.string(QString::fromLatin1(TasksQuickAddLine::kDraftKey)), QStringLiteral("renew passport"));
    // The notice lasts 4 s: it is still there at 3.9 s and gone at 4.1 s.
    h.pass(3.9);
    EXPECT_TRUE(line.failureNotice());
    h.pass(0.2);
    EXPECT_FALSE(line.failureNotice());
}

TEST_F(QuickAddLineTest, AnAddToAListThatIsOffSaysSoForFourSecondsAndCanTurnItOn)
{
    // The list still takes new tasks while it is off, so the capture goes through and the notice
    // only tells where it went.
    h.preferences->setListState(ReminderListState::off, h.work.calendarIdentifier);
    show();
    type(QStringLiteral("file taxes"));
    pressReturn();
    ASSERT_TRUE(line->hiddenCaptureNotice());
    EXPECT_EQ(line->hiddenCaptureNotice()->listName, QStringLiteral("Work"));
    EXPECT_TRUE(labelText("quickAddHiddenNotice").isEmpty());  // the row, not a label, holds it
    h.pass(3.0);
    // Only 3 of the 4 seconds have passed, so the notice goes because the list is turned on and
    // not because its time ran out.
    line->turnListOn(h.work.calendarIdentifier);
    EXPECT_FALSE(line->hiddenCaptureNotice());
    h.pass(0.5);
    EXPECT_FALSE(h.preferences->preferences().hiddenTasksPageListIDs.contains(h.work.calendarIdentifier));

    // A tour stop on screen keeps the notice away.
    h.preferences->setListState(ReminderListState::off, h.work.calendarIdentifier);
    // This stop still accepts typing, unlike the addLine stop, so the capture itself can run as
    // usual.
    line->setTourStop(TasksQuickAddLine::TourStop::chips);
    type(QStringLiteral("file more taxes"));
    pressReturn();
    EXPECT_FALSE(line->hiddenCaptureNotice());
}

TEST_F(QuickAddLineTest, AnUnsentDraftComesBackAndIsReadOnceTheLineIsShown)
{
    h.defaults.setString(QString::fromLatin1(TasksQuickAddLine::kDraftKey), QStringLiteral("review deck friday"));
    show();
    EXPECT_EQ(line->text(), QStringLiteral("review deck friday"));
    h.pass(1.4);
    ASSERT_TRUE(line->reading());
    // A day without a time resolves to the start of that day, here midnight on Friday the 14th.
    EXPECT_EQ(line->reading()->resolvedDueDate, h.at(14, 0));

    // A draft of spaces comes back but is not read.
    line.reset();
    // The first line is already destroyed, so the draft is replaced while no widget is working on
    // the same key.
    h.defaults.setString(QString::fromLatin1(TasksQuickAddLine::kDraftKey), QStringLiteral("   "));
    show();
    EXPECT_EQ(line->text(), QStringLiteral("   "));
    h.pass(2.0);
    EXPECT_FALSE(line->reading());
}

TEST_F(QuickAddLineTest, TheTourExampleLineIsTheOnlyTextTheAddLineStopTakes)
{
    show();
    std::vector<std::optional<QString>> added;
    // Keeps only the task id from each signal. The ids show later whether the second submit found
    // the first task again.
    QObject::connect(line.get(), &TasksQuickAddLine::tourTaskAdded,
                     [&added](const std::optional<QString>& id, const QString&, const std::optional<platform::Date>&) { added.push_back(id); });
    line->setTourStop(TasksQuickAddLine::TourStop::addLine);
    type(QStringLiteral("x"));
    EXPECT_EQ(line->text(), QString());
    line->takeTourExampleLine(QString::fromLatin1(TasksQuickAddLine::kTourExampleLine));
    EXPECT_EQ(line->text(), QString::fromLatin1(TasksQuickAddLine::kTourExampleLine));
    // The tour moves on from the addLine stop before the submit, while the example text stays in
    // the line.
    line->setTourStop(TasksQuickAddLine::TourStop::chips);
    line->submitForTour();
    ASSERT_EQ(added.size(), 1U);
    EXPECT_TRUE(added[0]);
    h.pass(0.5);
    EXPECT_EQ(h.filesOf(h.work).size(), 1);

    // The example submitted again while the tour shows finds its task and adds no second one.
    line->takeTourExampleLine(QString::fromLatin1(TasksQuickAddLine::kTourExampleLine));
    line->submitForTour();
    EXPECT_EQ(h.filesOf(h.work).size(), 1);
    ASSERT_EQ(added.size(), 2U);
    EXPECT_EQ(added[1], added[0]);
}

TEST_F(QuickAddLineTest, TheLineWhileReadingInLightAndDark)
{
    show();
    type(QStringLiteral("write report tomorrow 3pm 1h #work"));
    h.pass(1.4);
    // With three marks the sentence is fully in place 0.66 s after they start, and each further
    // mark adds 0.06 s, so one second is ample.
    h.pass(1.0);  // the marks have landed and the sentence has risen into place
    ASSERT_FALSE(line->recognition().isAnimating(h.clock.now()));
    for (const bool dark : {false, true}) {
        const QImage image = test::quickAddShot(*line, dark, QStringLiteral("quick-add-line-reading"));
        // Under the first mark the accent colour shows, one point below the field.
        const auto& mark = line->recognition().marks().front();
        // The sample point is the middle of the underline across and one pixel below the field's
        // height, mapped from the field to the whole line because the image shows the whole line.
        const auto box = line->underlineSpan(mark.span);
        ASSERT_TRUE(box);
        const QPoint at = line->field()->mapTo(line.get(), QPoint(int(box->first + box->second / 2), line->field()->height() + 1));
        const QColor seen = image.pixelColor(at);
        const QColor accent = MirnPalette::accent.resolve(dark);
        // Adds up the differences of the three channels. The allowance of 60 leaves room for edge
        // smoothing that mixes the accent with the paper.
        EXPECT_LE(std::abs(seen.red() - accent.red()) + std::abs(seen.green() - accent.green()) + std::abs(seen.blue() - accent.blue()), 60)
            << seen.name().toStdString();
    }
}

// The "+" before the field and the send arrow are read like words, on the page's paper.
TEST_F(QuickAddLineTest, ItsGlyphsReadOnThePaperInLightAndDark)
{
    show();
    type(QStringLiteral("water the plants"));
    // Stays inside the 0.8 s pause, so the glyphs are checked before any reading starts.
    h.pass(0.3);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        line->setPalette(test::paperPalette(dark));
        QCoreApplication::processEvents();
        const QColor paper = MirnPalette::paper.resolve(dark);
        const auto* plus = line->findChild<QLabel*>(QStringLiteral("quickAddPlus"));
        const auto* send = line->findChild<QToolButton*>(QStringLiteral("quickAddSubmit"));
        ASSERT_TRUE(plus && send);
        // The label draws with WindowText and the tool button with ButtonText. 4.5 to 1 is the
        // WCAG AA minimum for text of normal size.
        for (const QColor& glyph : {plus->palette().color(QPalette::WindowText), send->palette().color(QPalette::ButtonText)})
            EXPECT_GE(test::contrastRatio(glyph, paper), 4.5) << glyph.name().toStdString();
    }
}

TEST(QuickAddLineOnThePageTest, ALineAddedOnTheTasksPageShowsThereAsARow)
{
    QuickAddHarness h;
    PanelPresenter panels;
    TasksView page({*h.state, *h.calendarManager, *h.preferences, panels, h.clock, h.notifications});
    // The page is the parent and deletes the line. The harness is declared before the page and so
    // outlives both.
    auto* line = new TasksQuickAddLine({*h.state, *h.calendarManager, *h.preferences, h.defaults, h.clock}, &page);
    page.setQuickAddLine(line);
    page.resize(1000, 700);
    page.show();
    QCoreApplication::processEvents();
    line->field()->setFocus();
    test::typeInto(line->field(), QStringLiteral("water the plants tomorrow"));
    test::pressKey(line->field(), Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(h.state->lastCreatedTaskID);
    // Gives the page time to take in the new task, since its row need not be there right after
    // Return.
    h.pass(0.5);
    EXPECT_TRUE(page.rowView(*h.state->lastCreatedTaskID));
}

TEST_F(QuickAddLineTest, TheTimeTipShowsUnderABareTimeUntilOneIsSubmitted)
{
    show();
    type(QStringLiteral("call mum 3pm"));
    h.pass(1.4);
    EXPECT_TRUE(line->showsTimeTip());
    pressReturn();
    // Submitting a line with a bare time records the tip as seen in the defaults, so it stays away
    // for later lines too.
    EXPECT_TRUE(h.defaults.boolean(QString::fromLatin1(TasksQuickAddLine::kTimeTipSeenKey)));
    type(QStringLiteral("call dad 4pm"));
    h.pass(1.4);
    // Proves that the second line was read, so the missing tip is not just a missing reading.
    ASSERT_TRUE(line->reading());
    EXPECT_FALSE(line->showsTimeTip());
}
