/*
 * Exercises the onboarding step widgets on their own, without the flow or a main window. Each test
 * builds a widget or calls a static helper, hands it plain data and, where it reports choices, a
 * callback that records into a local. It then drives the widget by clicks, key events or new data
 * and compares the recorded answers with what the widget shows. The calendar and list steps are
 * given their state again through a setter, so those tests play the owner: they edit their copy
 * and pass it back in.
 */
#include "ui/onboarding/CalendarSelectionStep.h"
#include "ui/onboarding/OnboardingComponents.h"
#include "ui/onboarding/PermissionsStep.h"
#include "ui/onboarding/RhythmQuestionPage.h"
#include "ui/onboarding/TimeControl.h"
#include "ui/onboarding/WorkListsStep.h"
#include "model/UserPreferences.h"
#include "ui/tasks/ReminderListStateControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace mirn {
namespace {

// The id doubles as the title, so an expected order can be read straight from the ids.
CalendarSelection calendarNamed(const QString& id, bool selected)
{
    CalendarSelection selection;
    selection.calendarID = id;
    selection.title = id;
    selection.isSelected = selected;
    return selection;
}

// The ticked-first sort happens on the first setSelections alone; later calls keep the rows where
// they are, so a row does not jump away under the pointer when it is ticked or unticked.
TEST(OnboardingStepsTest, CalendarRowsPutTheSelectedFirstOnceAndThenKeepTheirPlaces)
{
    std::vector<std::pair<QString, bool>> toggles;
    CalendarSelectionStep step([&toggles](const QString& id, bool on) { toggles.emplace_back(id, on); });
    std::vector<CalendarSelection> selections{calendarNamed(QStringLiteral("a"), false), calendarNamed(QStringLiteral("b"), true),
                                              calendarNamed(QStringLiteral("c"), false), calendarNamed(QStringLiteral("d"), true),
                                              calendarNamed(QStringLiteral("e"), false)};
    // Within each group the incoming order holds: b and d are ticked, then a, c and e follow.
    step.setSelections(selections);
    EXPECT_EQ(step.order(), (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("c"),
                                         QStringLiteral("e")}));

    // Unticking "b" writes only its own selection and moves nothing.
    step.row(QStringLiteral("b"))->click();
    EXPECT_EQ(toggles, (std::vector<std::pair<QString, bool>>{{QStringLiteral("b"), false}}));
    // The owner's half of the click: the new value is written to the list and handed back. A fresh
    // sort would now put d first, since b is no longer ticked.
    selections[1].isSelected = false;
    step.setSelections(selections);
    EXPECT_EQ(step.order().first(), QStringLiteral("b"));

    // A calendar that went drops out; a new one, ticked, comes after the others.
    selections.erase(selections.begin() + 2);
    // With c erased the list is a, b, d, e. The new calendar goes in at the front and ticked, yet
    // neither its place nor its tick may carry it past rows that already have one.
    selections.insert(selections.begin(), calendarNamed(QStringLiteral("new"), true));
    step.setSelections(selections);
    EXPECT_EQ(step.order(), (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("e"),
                                         QStringLiteral("new")}));
    EXPECT_EQ(step.row(QStringLiteral("c")), nullptr);

    EXPECT_EQ(CalendarSelectionRow::barColour(QStringLiteral("#3366CC")), QColor(0x33, 0x66, 0xCC));
    // No colour, a colour name and five hex digits all fall back to one light blue. QColor itself
    // would accept "blue", so the string cannot simply be passed on to it.
    for (const std::optional<QString>& bad : {std::optional<QString>(), std::optional<QString>(QStringLiteral("blue")),
                                              std::optional<QString>(QStringLiteral("#12345"))})
        EXPECT_EQ(CalendarSelectionRow::barColour(bad), QColor(0xB8, 0xD4, 0xE8));
}

TEST(OnboardingStepsTest, TheTimeControlNudgesByQuartersRoundMidnightAndMarksItsPreset)
{
    // Both controls below write here, so it holds the last time reported by either.
    platform::DateComponents written;
    TimeControl wake(timeOfDay(8, 0), QStringLiteral("usual wake time"), TimeControl::wakePresets(),
                     [&written](const platform::DateComponents& time) { written = time; });
    EXPECT_EQ(wake.selectedPreset(), QStringLiteral("8:00"));
    // 8:00 plus 15 minutes is 8:15, which matches no preset, so the selected preset becomes empty.
    wake.plusButton()->click();
    EXPECT_EQ(written, timeOfDay(8, 15));
    EXPECT_EQ(wake.readout(), QStringLiteral("8:15 AM"));
    EXPECT_FALSE(wake.countsDown());
    EXPECT_EQ(wake.selectedPreset(), QString());
    // Two steps from 8:15 pass 8:00 and end at 7:45.
    wake.minusButton()->click();
    wake.minusButton()->click();
    EXPECT_EQ(written, timeOfDay(7, 45));
    EXPECT_TRUE(wake.countsDown());

    // Starting off the quarter hour shows that a nudge adds 15 minutes without snapping: 23:50
    // becomes 0:05 past midnight, and one step back gives 23:50 again, not 23:45.
    TimeControl bed(timeOfDay(23, 50), QStringLiteral("usual bedtime"), TimeControl::bedPresets(),
                    [&written](const platform::DateComponents& time) { written = time; });
    bed.plusButton()->click();
    EXPECT_EQ(written, timeOfDay(0, 5));
    bed.minusButton()->click();
    EXPECT_EQ(written, timeOfDay(23, 50));
    // From 22:00 the 1:00 preset counts down, because 1:00 is the smaller clock time even though
    // it is the later bedtime.
    bed.setTime(timeOfDay(22, 0));
    bed.presetButton(QStringLiteral("1:00"))->click();
    EXPECT_EQ(written, timeOfDay(1, 0));
    EXPECT_EQ(bed.readout(), QStringLiteral("1:00 AM"));
    EXPECT_TRUE(bed.countsDown());
    EXPECT_EQ(bed.selectedPreset(), QStringLiteral("1:00"));
}

// Delivers the key press straight to the widget and returns once it is handled, so the page needs
// neither focus nor to be shown.
void sendKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

TEST(OnboardingStepsTest, AQuizPageChoosesByClickOrArrowsAndOnlyReturnMovesOn)
{
    std::vector<int> chosen;
    int continued = 0;
    // Index 2 is the answer chosen at the start. Two presses of Down therefore report 3 and 4, and
    // the third has nowhere to go and reports nothing.
    RhythmQuestionPage page(1, QStringLiteral("If you were free, when would you get up?"),
                            {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}, 2,
                            [&chosen](int index) { chosen.push_back(index); }, [&continued] { ++continued; });
    EXPECT_EQ(page.counterText(), QStringLiteral("1 of 5"));
    sendKey(&page, Qt::Key_Down);
    sendKey(&page, Qt::Key_Down);
    sendKey(&page, Qt::Key_Down);  // stops at the last answer
    EXPECT_EQ(chosen, (std::vector<int>{3, 4}));
    page.answerButton(0)->click();
    sendKey(&page, Qt::Key_Up);  // stops at the first
    EXPECT_EQ(page.chosen(), 0);
    EXPECT_EQ(chosen.back(), 0);
    // The answers exclude each other: choosing the first clears the last, which the arrows had
    // reached.
    EXPECT_TRUE(page.answerButton(0)->isChecked());
    EXPECT_FALSE(page.answerButton(4)->isChecked());
    // Clicks and arrows have only chosen so far; the second callback waits for Return.
    EXPECT_EQ(continued, 0);
    sendKey(&page, Qt::Key_Return);
    EXPECT_EQ(continued, 1);
}

TEST(OnboardingStepsTest, WorkListsSayWhyThereAreNoneAndWhenEverythingIsOff)
{
    std::vector<std::pair<ReminderListState, QString>> picks;
    WorkListsStep step([&picks](ReminderListState state, const QString& id) { picks.emplace_back(state, id); });
    // With no lists to show, the last argument picks the message: false says the lists can't be
    // seen, true says there are none yet.
    step.showLists({}, {}, false);
    ASSERT_NE(step.emptyState(), nullptr);
    EXPECT_EQ(step.emptyState()->title(), QStringLiteral("Mirn can't see your lists"));
    step.showLists({}, {}, true);
    EXPECT_EQ(step.emptyState()->title(), QStringLiteral("No lists yet"));
    // Having no lists does not count as having switched them all off.
    EXPECT_FALSE(step.showsEverythingOff());

    const std::vector<ReminderListOption> options{{QStringLiteral("a"), QStringLiteral("Work"), Qt::red, true},
                                                  {QStringLiteral("b"), QStringLiteral("Groceries"), Qt::green, true},
                                                  {QStringLiteral("c"), QStringLiteral("Birthdays"), Qt::blue, true}};
    ReminderListSets sets;
    // Every list is off, and c is also in justReminders. Its control must still read off, so the
    // off set takes precedence.
    sets.off = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    sets.justReminders = {QStringLiteral("c")};  // off wins
    step.showLists(options, sets, true);
    EXPECT_EQ(step.emptyState(), nullptr);
    EXPECT_TRUE(step.showsEverythingOff());
    EXPECT_EQ(step.control(QStringLiteral("c"))->state(), ReminderListState::off);
    // Now b is in neither set, which makes it a work list. One list that is not off is enough to
    // take the notice away.
    sets.off.erase(QStringLiteral("b"));
    step.showLists(options, sets, true);
    EXPECT_FALSE(step.showsEverythingOff());
    EXPECT_EQ(step.control(QStringLiteral("b"))->state(), ReminderListState::work);
}

TEST(OnboardingStepsTest, TheFolderRowOffersToCreateOrOpenTheFolderAndNeverClaimsAPermission)
{
    QTemporaryDir home;
    const QString ready = home.path() + QStringLiteral("/ready");
    ASSERT_TRUE(QDir().mkpath(ready));
    const QString file = home.path() + QStringLiteral("/file");
    // The temporary QFile closes at the end of the statement and leaves an empty regular file, a
    // path that exists but is no folder. Real entries are needed because inspect looks at the
    // disk.
    QFile(file).open(QIODevice::WriteOnly);
    using Action = PermissionsStep::FolderAction;
    using State = CalendarFolderAccess::FolderState;
    // access is the input, whether the folder may be used; granted is the result the row must
    // show.
    struct Case {
        QString root;
        bool access;
        bool granted;
        Action action;
        const char* button;
    };
    // Only an existing folder with access counts as granted. The second case has the same folder
    // without access, so it offers another check, not creation; the last two have access, but no
    // usable folder behind it.
    const Case cases[] = {
        {ready, true, true, Action::none, ""},
        {ready, false, false, Action::checkAgain, "Check Again"},
        {home.path() + QStringLiteral("/missing"), true, false, Action::create, "Create Folder"},
        {file, true, false, Action::open, "Open Folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        PermissionsStep::Folder folder{c.root, CalendarFolderAccess::inspect(c.root), false, c.access};
        const PermissionsStep::FolderRow row = PermissionsStep::folderRow(folder);
        EXPECT_EQ(row.granted, c.granted);
        EXPECT_EQ(row.action, c.action);
        EXPECT_EQ(row.buttonTitle, QString::fromUtf8(c.button));
        // Whatever the state, the status names the folder in its display form.
        EXPECT_TRUE(row.status.contains(CalendarFolderAccess::displayPath(c.root)));
    }
    EXPECT_EQ(CalendarFolderAccess::inspect(file), State::notAFolder);
}

}  // namespace
}  // namespace mirn
