/*
 * Tests how the quick-add line and sheet use a model's reading of text that the rules leave
 * incomplete. Typing followed by h.pass(1.4) lets a reading finish and its question reach the
 * scripted model, which keeps the callback until the test calls answer(). The tests then check
 * what the draft changed: the line's fill and reading, the saved task, or the sheet's chosen list.
 */
#include "QuickAddHarness.h"

#include "reading/BackgroundTaskClassifier.h"
#include "ui/tasks/QuickAddSheet.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include <gtest/gtest.h>

#include <QLineEdit>

using namespace mirn;
using test::QuickAddHarness;

namespace {

// A model that is available and answers only when the test lets the oldest question go.
class ScriptedModel final : public BackgroundTaskClassifier {
public:
    // The other kinds of question are answered at once with nothing, so pending holds fallback
    // questions alone.
    void refineClassification(const QString&, const std::optional<QString>&, Answer<ModelClassification> done) override
    {
        done(std::nullopt);
    }
    void refinePracticeDomain(const QString&, Answer<PracticeDomain> done) override { done(std::nullopt); }
    void dailyLetter(const DailyLetterTemplates::Inputs&, Answer<QString> done) override { done(std::nullopt); }
    void fallbackParse(const QString& line, platform::Date, const QStringList& listNames, Answer<FallbackParseDraft> done) override
    {
        lines.push_back(line);
        offered = listNames;
        // Keeping the callback instead of calling it lets a test change the text between question
        // and answer.
        pending.push_back(std::move(done));
    }
    bool isAvailable() const override { return true; }

    // Answers the oldest question. The callback leaves the queue before it runs, so a new question
    // asked from inside it cannot disturb the removal. With nothing pending, the assertion fails
    // and returns from this helper only; the calling test carries on.
    void answer(const std::optional<FallbackParseDraft>& draft)
    {
        ASSERT_FALSE(pending.empty());
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(draft);
    }

    // Grows with every question and is not trimmed by answer(), unlike pending.
    std::vector<QString> lines;
    QStringList offered;
    std::vector<Answer<FallbackParseDraft>> pending;
};

// Builds a draft for 15:00, which is minute 900 of the day, resting on the given phrase as the
// words it was read from.
FallbackParseDraft atThree(const QString& phrase)
{
    FallbackParseDraft draft;
    draft.minuteOfDay = 15 * 60;
    draft.timeSemantic = DuePhrasing::at;
    draft.consumedPhrase = phrase;
    return draft;
}

class QuickAddFallbackTest : public ::testing::Test {
protected:
    // The fallback is switched on before any test builds its line or sheet.
    void SetUp() override { h.defaults.setBool(QString::fromLatin1(TasksQuickAddLine::kFallbackEnabledKey), true); }

    void show()
    {
        // The line is built here and not in SetUp, so it stays null until a test calls show().
        line = std::make_unique<TasksQuickAddLine>(
            TasksQuickAddLine::Services{*h.state, *h.calendarManager, *h.preferences, h.defaults, h.clock, &model});
        line->show();
        line->field()->setFocus();
    }

    // Members are destroyed in reverse order, so the line goes before the model and the harness it
    // was handed.
    QuickAddHarness h;
    ScriptedModel model;
    std::unique_ptr<TasksQuickAddLine> line;
};

}  // namespace

TEST_F(QuickAddFallbackTest, TheModelsTimeLandsOnTheRulesDayOnlyFromWordsOfTheLine)
{
    show();
    test::typeInto(line->field(), QStringLiteral("dentist friday at 3"));
    h.pass(1.4);
    ASSERT_TRUE(line->reading());
    ASSERT_EQ(model.pending.size(), 1U);
    EXPECT_EQ(model.offered, QStringList{QStringLiteral("Work")});

    // A phrase that is not in the line changes nothing.
    model.answer(atThree(QStringLiteral("at three sharp")));
    EXPECT_FALSE(line->fallbackFill());

    // Asked again by a new reading, the model's time from "at 3" goes onto the rules' Friday.
    line->field()->setText(QStringLiteral("dentist  friday at 3"));
    // The doubled space makes the text differ, which brings a new reading and question while the
    // words stay the same.
    h.pass(1.4);
    ASSERT_EQ(model.pending.size(), 1U);
    model.answer(atThree(QStringLiteral("at 3")));
    ASSERT_TRUE(line->fallbackFill());
    EXPECT_EQ(line->fallbackFill()->timeOfDayMinutes, 15 * 60);
    ASSERT_TRUE(line->reading());
    // The day, the 14th, comes from the rules' "friday"; the hour comes from the model's 900
    // minutes.
    EXPECT_EQ(line->reading()->resolvedDueDate, h.at(14, 15));
    EXPECT_EQ(line->reading()->resolvedDuePhrasing, DuePhrasing::at);
    // The date still counts as found by the rules, although the model supplied the time.
    EXPECT_EQ(line->reading()->dueDateSource, DateSource::regex);

    // Return applies the same fill to its own fresh reading.
    test::pressKey(line->field(), Qt::Key_Return, QStringLiteral("\r"));
    h.pass(0.5);
    ASSERT_EQ(h.state->unifiedTasks().size(), 1U);
    const UnifiedTask* task = &h.state->unifiedTasks().front();
    EXPECT_TRUE(task->title().startsWith(QStringLiteral("dentist"))) << task->title().toStdString();
    EXPECT_EQ(task->dueDate(h.calendar()), h.at(14, 15));
}

TEST_F(QuickAddFallbackTest, ALateAnswerAndASwitchedOffModelChangeNothing)
{
    show();
    test::typeInto(line->field(), QStringLiteral("dentist friday at 3"));
    h.pass(1.4);
    ASSERT_EQ(model.pending.size(), 1U);
    test::typeInto(line->field(), QStringLiteral("x"));  // a newer reading is on its way
    model.answer(atThree(QStringLiteral("at 3")));
    EXPECT_FALSE(line->fallbackFill());

    // Switched off, or a one-word line: the model is never asked.
    h.pass(1.4);
    // Drops whatever the reading with the extra "x" asked, so the emptiness checks below see new
    // questions only.
    model.pending.clear();
    h.defaults.setBool(QString::fromLatin1(TasksQuickAddLine::kFallbackEnabledKey), false);
    line->field()->setText(QStringLiteral("dentist friday at 4"));
    h.pass(1.4);
    EXPECT_TRUE(model.pending.empty());
    // With the setting back on, the single word is the only reason left for not asking.
    h.defaults.setBool(QString::fromLatin1(TasksQuickAddLine::kFallbackEnabledKey), true);
    line->field()->setText(QStringLiteral("dentist"));
    h.pass(1.4);
    EXPECT_TRUE(model.pending.empty());
}

TEST_F(QuickAddFallbackTest, TheSheetTakesTheModelsListOnlyWhenNoneIsChosen)
{
    const platform::StoreCalendar readLater = h.addList(QStringLiteral("Read-Later"));
    int dismissals = 0;
    QuickAddSheet sheet({*h.state, *h.calendarManager, *h.preferences, h.defaults, h.clock, &model}, [&dismissals] { ++dismissals; });
    sheet.show();
    sheet.titleField()->setFocus();
    test::typeInto(sheet.titleField(), QStringLiteral("read later essay on tides"));
    h.pass(1.4);
    // The words name no list by the rules, so none is chosen and the model is asked.
    EXPECT_FALSE(sheet.selectedListId());
    ASSERT_EQ(model.pending.size(), 1U);
    FallbackParseDraft draft;
    // The draft's lower-case name with a space still has to match the list "Read-Later".
    draft.listName = QStringLiteral("read later");
    draft.consumedPhrase = QStringLiteral("read later");
    model.answer(draft);
    EXPECT_EQ(sheet.selectedListId(), readLater.calendarIdentifier);

    // With a list chosen by hand, the model's list is not taken.
    sheet.chooseList(h.work.calendarIdentifier);
    test::typeInto(sheet.titleField(), QStringLiteral(" now"));
    h.pass(1.4);
    // Either outcome is accepted once a list is chosen: no question at all, or an answer that
    // leaves the choice alone.
    if (!model.pending.empty())
        model.answer(draft);
    EXPECT_EQ(sheet.selectedListId(), h.work.calendarIdentifier);
}
