// The Now screen's run ribbon, rest break, day header with risk and day-done card, reached through
// the composed window, with screenshots in light and dark.
#include "NowHarness.h"

#include "model/TaskMeta.h"
#include "scheduling/UnifiedTask.h"
#include "state/LetterRisk.h"
#include "ui/kit/InkLabel.h"
#include "ui/now/CoreWinsFace.h"
#include "ui/now/FocusHeroFace.h"
#include "ui/now/NowButtons.h"
#include "ui/now/OffTheClockParts.h"
#include "ui/now/RestBreakFace.h"
#include "ui/now/RiskTriageCard.h"
#include "ui/now/RunRibbon.h"
#include "ui/now/SequenceMarker.h"
#include "ui/now/SittingChainDots.h"
#include "ui/now/UpNextFace.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::NowHarness;

// Grabs the screen once in each appearance and checks that the image is not null, even when no
// screenshot folder is set; files are written only when there is one. The appearance belongs to
// the whole application, so callers get light back whatever was set before.
void nowPartsShoot(NowView& now, const char* name)
{
    const QString folder = test::nowScreenshotFolder();
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        setApplicationAppearance(mode);
        // Lets the widgets handle the appearance change first; without this the grab could still
        // show the previous colours.
        QCoreApplication::processEvents();
        const QImage image = now.grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (!folder.isEmpty())
            image.save(QStringLiteral("%1/now-%2-%3.png").arg(folder, QString::fromLatin1(name), toRaw(mode)));
    }
    setApplicationAppearance(AppearanceMode::light);
}

// Follows one run through three stages: under way, with its first sitting over, and started again.
// The face and ribbon are fetched anew at each stage, because a changed plan or state may put
// other widgets in their place.
TEST(NowPartsOnScreen, ARunShowsItsRibbonAboveTheTitleAndLeavesLaterTodayToOtherWork)
{
    NowHarness h;
    const QString outline = h.addTask(QStringLiteral("Outline the talk"));
    const QString slides = h.addTask(QStringLiteral("Draw the slides"));
    const QString notes = h.addTask(QStringLiteral("Speaker notes"));
    const QString mail = h.addTask(QStringLiteral("Answer mail"));
    NowView* now = h.open();
    const QUuid run = QUuid::createUuid();
    // The run began at 9:30: its first sitting is under way, two more follow; mail is later, on its own.
    std::vector<ScheduledBlockRef> plan{NowHarness::block(outline, h.at(9, 30), 35 * 60), NowHarness::block(slides, h.at(10, 5), 45 * 60),
                                        NowHarness::block(notes, h.at(10, 50), 2 * 60), NowHarness::block(mail, h.at(14), 20 * 60)};
    // Only the first three blocks get the run's id, so mail stays outside the run. Their loads
    // become 0, 0.3 and 0.6, which lets the third piece be told by its load below.
    for (int i = 0; i < 3; ++i) {
        plan[static_cast<std::size_t>(i)]->runID = run;
        plan[static_cast<std::size_t>(i)]->cognitiveLoad = 0.3 * i;
    }
    h.plan(plan);
    auto* upNext = qobject_cast<UpNextFace*>(now->face());
    ASSERT_NE(upNext, nullptr);
    auto* ribbon = qobject_cast<RunRibbon*>(upNext->sequenceMarker()->content());
    ASSERT_NE(ribbon, nullptr);
    ASSERT_EQ(ribbon->pieces().size(), 3u);
    EXPECT_EQ(ribbon->pieces()[1].title, QStringLiteral("Draw the slides"));
    EXPECT_DOUBLE_EQ(ribbon->pieces()[2].load, 0.6);
    // The ribbon's width stands for time, so the layout must neither stretch nor squeeze it from
    // its size hint.
    EXPECT_EQ(ribbon->width(), ribbon->sizeHint().width());
    const std::vector<NowView::BlockRef> later = now->upcomingBlocks();
    ASSERT_EQ(later.size(), 1u) << "the hero's run is not repeated under Later today";
    EXPECT_EQ(later.front(), plan[3]);
    // The section's small capitals are capitals in the text, not a font effect that mixes cases.
    std::vector<QString> laterLabels;
    // The text is matched without regard to case, so a label written in mixed case would still be
    // collected. The exact comparison after the loop then fails on it, and also if there is not
    // exactly one such label.
    for (const InkLabel* label : upNext->laterTodayRow()->findChildren<InkLabel*>()) {
        if (label->text().compare(QStringLiteral("Later today"), Qt::CaseInsensitive) == 0) {
            laterLabels.push_back(label->text());
            EXPECT_EQ(label->font().capitalization(), QFont::MixedCase);
            // Hinting snaps the serif's small capitals to uneven heights.
            EXPECT_EQ(label->font().hintingPreference(), QFont::PreferNoHinting);
        }
    }
    EXPECT_EQ(laterLabels, std::vector<QString>{QStringLiteral("LATER TODAY")});

    // Mid-run: the first sitting is done and over; the ribbon shows what is left of the run.
    h.pass(10 * 60);
    // The first sitting ran from 9:30 for 35 minutes, so it ended at 10:05. The block is shared
    // with the plan handed over before, but it is planned again and the screen refreshed so that
    // the ribbon is rebuilt from the new state.
    plan[0]->isCompleted = true;
    h.plan(plan);
    now->refresh();
    ASSERT_EQ(now->shownState(), DayStateCase::upNext);
    upNext = qobject_cast<UpNextFace*>(now->face());
    ribbon = qobject_cast<RunRibbon*>(upNext->sequenceMarker()->content());
    ASSERT_NE(ribbon, nullptr);
    ASSERT_EQ(ribbon->pieces().size(), 2u) << "an ended block leaves the ribbon";
    // Pieces carry the ids of their blocks, so the first piece left must be the second sitting,
    // plan[1].
    EXPECT_EQ(ribbon->pieces()[0].id, plan[1]->id());
    // Sets the hover directly, without a mouse event, so that the screenshot shows a hovered
    // piece. The one chosen is the two-minute sitting, the narrowest of the run.
    ribbon->enterPiece(ribbon->pieces()[1].id);
    nowPartsShoot(*now, "ribbon-mid-run");

    // Started, the sitting keeps the same ribbon above its title.
    qobject_cast<UpNextFace*>(now->face())->startButton()->click();
    // Gives the start a second to take effect before the face is read; the cast below fails if the
    // up-next face is still there.
    h.pass(1.0);
    auto* hero = qobject_cast<FocusHeroFace*>(now->face());
    ASSERT_NE(hero, nullptr);
    ribbon = qobject_cast<RunRibbon*>(hero->sequenceMarker()->content());
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(ribbon->pieces().size(), 2u);
    nowPartsShoot(*now, "ribbon-running");
}

// The three blocks touch: a sitting from 9:15 to 9:55, the rest to 10:10, then a sitting to 10:50.
// Both sittings belong to the same task, which is what makes them one chain with the rest between
// them.
TEST(NowPartsOnScreen, ARestBreakShowsWhereYouAreAndCarryingOnStartsTheNextSitting)
{
    NowHarness h;
    const QString thesis = h.addTask(QStringLiteral("Thesis chapter"));
    NowView* now = h.open();
    const ScheduledBlockRef first = NowHarness::block(thesis, h.at(9, 15), 40 * 60);
    first->isCompleted = true;
    // A rest is marked twice, by the shared break task id and by isBreak on the next line.
    const ScheduledBlockRef rest = NowHarness::block(QString::fromLatin1(ScheduledBlock::kBreakTaskID), h.at(9, 55), 15 * 60);
    rest->isBreak = true;
    const ScheduledBlockRef second = NowHarness::block(thesis, h.at(10, 10), 40 * 60);
    h.plan({first, rest, second});
    h.pass(1.0);
    ASSERT_EQ(now->shownState(), DayStateCase::restBreak);
    auto* face = qobject_cast<RestBreakFace*>(now->face());
    ASSERT_NE(face, nullptr);
    // The countdown is in minutes. The rest ends at 10:10, so a reading of 10 puts the clock at
    // about ten.
    EXPECT_EQ(face->countdown()->text(), QStringLiteral("10"));
    ASSERT_NE(face->chainDots(), nullptr);
    // The chain is sitting, rest, sitting. The rest is its second element, so the text counts from
    // one and includes the rest itself.
    EXPECT_EQ(face->chainDots()->toolTip(), QStringLiteral("Where you are in this task's day: 2 of 3."));
    EXPECT_EQ(face->carryOn()->text(), QStringLiteral("\u2026or carry on with Thesis chapter"));
    nowPartsShoot(*now, "rest-break");

    // The next sitting is planned for 10:10, so this click starts it ahead of its time. The check
    // on the id matters because both sittings share a task, and the title alone could not tell
    // them apart.
    face->carryOn()->click();
    h.pass(0.5);
    ASSERT_NE(h.state->activeTimerBlock(), nullptr);
    EXPECT_EQ(h.state->activeTimerBlock()->id(), second->id()) << "carrying on starts the sitting after the rest";
    EXPECT_EQ(now->shownState(), DayStateCase::active);
}

// An essay due tomorrow at 17:00; answers its id.
QString saveEssayDueTomorrow(NowHarness& h)
{
    platform::Reminder essay;
    essay.calendar = h.work;
    essay.title = QStringLiteral("essay");
    // Adding 86400 seconds to 17:00 today gives 17:00 tomorrow as long as the day has 24 hours.
    // The calendar then splits that moment into the fields a due date is made of.
    const platform::DateComponents tomorrow = h.calendar().components(h.at(17) + 86400);
    platform::DueDateComponents due;
    due.components.year = tomorrow.year;
    due.components.month = tomorrow.month;
    due.components.day = tomorrow.day;
    // The hour and minute go in as well as the date, so that the essay is due at 17:00 and not
    // just on that day.
    due.components.hour = tomorrow.hour;
    due.components.minute = tomorrow.minute;
    due.timeZone = h.calendar().timeZone();
    essay.dueDateComponents = due;
    h.store->saveReminder(essay);
    return essay.calendarItemIdentifier;
}

// Sets a task's estimate in seconds. The task must already be among the state's unified tasks and
// have its meta; otherwise the loop finds nothing and the estimate silently stays as it was, so
// save the task first.
void setEstimate(NowHarness& h, const QString& id, double seconds)
{
    for (const UnifiedTask& task : h.state->unifiedTasks()) {
        if (task.id() == id && task.meta())
            task.meta()->setEstimatedDuration(seconds);
    }
}

// The card needs two things at once: a deadline that cannot be met and something on today's plan
// that can give way. The essay's 30 hours supply the first, the practice block the second.
TEST(NowPartsOnScreen, TheDayHeaderNamesTheDeadlineAtRiskAndOffersWhatCanGiveWay)
{
    NowHarness h;
    const QString essay = saveEssayDueTomorrow(h);
    const QString mail = h.addTask(QStringLiteral("Answer mail"));
    setEstimate(h, essay, 30 * 3600.0);  // far more than today and tomorrow hold
    NowView* now = h.open();
    // The last argument is the block's title, and it comes back in the card's second proposal as
    // "Move the piano to tomorrow". The habit flag on the next line makes the block a practice,
    // which is what lets it give way.
    const ScheduledBlockRef practice = NowHarness::block(QStringLiteral("practice-piano"), h.at(15), 30 * 60, QStringLiteral("piano"));
    practice->isHabitBlock = true;
    h.plan({NowHarness::block(mail, h.at(10, 30), 6 * 3600), practice});
    ASSERT_EQ(now->shownState(), DayStateCase::upNext);
    auto* upNext = qobject_cast<UpNextFace*>(now->face());
    EXPECT_EQ(upNext->findChild<InkLabel*>(QStringLiteral("nowGreeting"))->text(), QStringLiteral("Good morning."));
    RiskTriageCard* card = upNext->riskCard();
    ASSERT_TRUE(card->isVisibleTo(now)) << "a deadline at risk with a remedy shows its card";
    // The headline names the weekday of the deadline. The essay is due tomorrow, so the harness's
    // today is a Wednesday.
    EXPECT_EQ(card->headlineLabel()->text(), QStringLiteral("Thursday looks tight for the essay."));
    QStringList row;
    // Reads the remedy row as the user does, from the card's direct children in their order: the
    // buttons and the plain word between them. The headline is a label too, so it has to be left
    // out by name.
    for (QWidget* child : card->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* button = qobject_cast<QAbstractButton*>(child))
            row << button->text();
        else if (auto* word = qobject_cast<QLabel*>(child); word && word != card->headlineLabel())
            row << word->text();
    }
    EXPECT_EQ(row, (QStringList{QStringLiteral("Start it tonight"), QStringLiteral("or"), QStringLiteral("Move the piano to tomorrow")}));
    nowPartsShoot(*now, "day-header-risk");
}

// The days' room forecast finds tomorrow tight for the essay, but the plan meets it: work due tomorrow
// may pass the day's limit. The header keeps to what the plan bears out and shows no card.
TEST(NowPartsOnScreen, TheDayHeaderNamesNoRiskThePlanMeets)
{
    NowHarness h;
    const QString essay = saveEssayDueTomorrow(h);
    h.addTask(QStringLiteral("Answer mail"));
    setEstimate(h, essay, 12 * 3600.0);
    NowView* now = h.open();
    h.pass(2.0);
    // The essay may be split over several blocks and days, so its planned time is the sum over all
    // blocks with its id.
    double planned = 0.0;
    for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
        if (block->taskID() == essay)
            planned += block->duration();
    }
    // A minute of slack absorbs rounding when the work is split: 12 hours are 43200 s, so 43140 s
    // planned is enough.
    ASSERT_GE(planned + 60.0, 12 * 3600.0) << "the plan meets the essay";
    ASSERT_FALSE(h.state->weekShortfallSurface());
    // Asks the forecast directly, past the screen. If it found no tight day, the missing card at
    // the end would prove nothing about the plan overruling it.
    const auto question = LetterRisk::question(h.state->openWorkTasks(), LetterRisk::capacities(*h.state, h.state->weeklyEngine(), h.at(9)),
                                               h.at(9), h.calendar());
    ASSERT_TRUE(question && LetterRisk::answer(*question)) << "the forecast alone finds tomorrow tight";
    // A practice on today's plan could give way, as in the card's remedy.
    std::vector<ScheduledBlockRef> today;
    // Keeps the blocks that start before 23:59 today, so the plan handed back is today's own with
    // only the practice added.
    for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
        if (block->scheduledTime() < h.at(23, 59))
            today.push_back(block);
    }
    // Without a block that can give way there would be no remedy, and the card would stay hidden
    // for that reason alone. This practice rules that out.
    const ScheduledBlockRef practice = NowHarness::block(QStringLiteral("practice-piano"), h.at(20), 30 * 60, QStringLiteral("piano"));
    practice->isHabitBlock = true;
    today.push_back(practice);
    h.plan(today);
    auto* upNext = qobject_cast<UpNextFace*>(now->face());
    ASSERT_NE(upNext, nullptr);
    EXPECT_FALSE(upNext->riskCard()->isVisibleTo(now));
}

// Reaches the day-done card, then takes its image out by both routes, the file dialog and the
// clipboard, and expects the same size from each.
TEST(NowPartsOnScreen, TheDayDoneCardSavesAndCopiesItsImageAtTwiceItsSize)
{
    NowHarness h;
    const QString report = h.addTask(QStringLiteral("Send the quarterly report"));
    const QString call = h.addTask(QStringLiteral("Call the printer"));
    const QString later = h.addTask(QStringLiteral("Tidy the desk"));
    NowView* now = h.open();
    const ScheduledBlockRef a = NowHarness::block(report, h.at(8), 45 * 60);
    const ScheduledBlockRef b = NowHarness::block(call, h.at(9), 15 * 60);
    a->isCompleted = b->isCompleted = true;
    // Only the two finished tasks are must-dos. The third block is still open at 14:00, so the
    // state reached is coreWinsDone with work left on the plan.
    h.state->setMustDoTaskIDs({report, call});
    h.plan({a, b, NowHarness::block(later, h.at(14), 30 * 60)});
    ASSERT_EQ(now->shownState(), DayStateCase::coreWinsDone);
    auto* face = qobject_cast<CoreWinsFace*>(now->face());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->winCard().completedTitles,
              (std::vector<QString>{QStringLiteral("Send the quarterly report"), QStringLiteral("Call the printer")}));
    // One list colour goes with each completed title, so the two lists must stay the same length.
    EXPECT_EQ(face->winCard().listColors.size(), 2u);
    nowPartsShoot(*now, "day-done-card");

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("today.png"));
    face->saveImageButton()->click();
    auto* dialog = h.find<QFileDialog>("winCardSaveDialog");
    ASSERT_NE(dialog, nullptr) << "Save image\u2026 asks where to put it";
    dialog->selectFile(path);
    // QFileDialog declares accept() protected, while it is a public slot in QDialog. The cast
    // makes the call compile, and since accept() is virtual the file dialog's own version still
    // runs and hands over the chosen path.
    static_cast<QDialog*>(dialog)->accept();
    h.settle();
    QImage saved;
    // Naming the format makes the load fail unless the file really holds a PNG, whatever its
    // suffix says.
    ASSERT_TRUE(saved.load(path, "PNG"));
    // Twice the card's size of 540 by 675 points.
    EXPECT_EQ(saved.size(), QSize(1080, 1350));
    // A pixel four in from the corner lies on the bare paper, clear of the card's text.
    EXPECT_EQ(saved.pixelColor(4, 4).name(), QStringLiteral("#faf8f4")) << "warm paper whatever the appearance";

    face->copyImageButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(1080, 1350));

    if (const QString shots = test::nowScreenshotFolder(); !shots.isEmpty())
        saved.save(shots + QStringLiteral("/now-day-done-image.png"));
}

// One task left today and nothing after it: the up-next card closes with the open-evening line, 48
// points below the Start button's row (the intention row between them is empty).
TEST(NowEveningLine, TheOpenEveningLineStandsClearOfTheStartButtonAtEverySize)
{
    // Each size gets its own harness, so nothing carries over from the first window to the second.
    // The trace adds the width to a failure message.
    for (const QSize size : {QSize(1440, 900), QSize(1000, 700)}) {
        SCOPED_TRACE(size.width());
        NowHarness h;
        const QString id = h.addTask(QStringLiteral("Read the physics chapter"));
        NowView* now = h.open(size);
        h.plan({NowHarness::block(id, h.at(11), 45 * 60)});
        ASSERT_EQ(now->shownState(), DayStateCase::upNext);
        auto* start = now->findChild<QAbstractButton*>(QStringLiteral("nowStart"));
        auto* evening = now->findChild<InkLabel*>(QStringLiteral("eveningLine"));
        ASSERT_TRUE(start && evening);
        ASSERT_TRUE(evening->isVisible());
        // The button and the line may have different parents, so both are mapped into the screen's
        // coordinates before they are compared.
        const QRect button(start->mapTo(now, QPoint(0, 0)), start->size());
        const QRect label(evening->mapTo(now, QPoint(0, 0)), evening->size());
        // QRect::bottom() is the last row inside the rectangle, top + height - 1, so a clear gap
        // of 48 reads as 49 here. The bound of 44 leaves a few points for the button sitting in
        // its row.
        EXPECT_GE(label.top() - button.bottom(), 44) << "48 points below the Start button's row";
        // The smaller window is the harder case: the line must still end within the screen and not
        // be pushed off its lower edge.
        EXPECT_LE(label.bottom(), now->height());
        h.screenshot(QStringLiteral("now-open-evening-line-%1").arg(size.width()));
    }
}

}  // namespace
}  // namespace mirn

namespace mirn {
namespace {

// The task has no due date and the plan is empty, which gives the noSchedule state with the
// backlog still on offer.
TEST(NowPartsOnScreen, TheOffersEntrySitsUnderTheMiddleOfTheHeadline)
{
    NowHarness h;
    h.addTask(QStringLiteral("Someday sort the photos"), NowHarness::Due::none);
    NowView* now = h.open();
    h.plan({});
    ASSERT_EQ(now->shownState(), DayStateCase::noSchedule);
    auto* title = now->face()->findChild<QWidget*>(QStringLiteral("openDayTitle"));
    ASSERT_NE(title, nullptr);
    auto* offer = now->face()->findChild<OffTheClockOffer*>();
    ASSERT_NE(offer, nullptr);
    ASSERT_TRUE(offer->backlogEntry()->isVisibleTo(now));
    // Mapping a QPointF keeps the half point of an odd width, which an integer point would drop.
    // The tolerance of 1.5 covers the whole-pixel positions of the widgets.
    const double titleMiddle = title->mapTo(now, QPointF(title->width() / 2.0, 0)).x();
    const double entryMiddle = offer->backlogEntry()->mapTo(now, QPointF(offer->backlogEntry()->width() / 2.0, 0)).x();
    EXPECT_NEAR(entryMiddle, titleMiddle, 1.5);
    // The quiet column sits a little above the middle of the whole screen.
    auto* column = now->face()->findChild<QWidget*>(QStringLiteral("offTheClockColumn"));
    ASSERT_NE(column, nullptr);
    const QRect box(column->mapTo(now, QPoint(0, 0)), column->size());
    // The column takes 48 % of the free height above it. In a 700-point screen a column of 300
    // would start at 0.48 * 400 = 192, eight points above the true middle.
    EXPECT_NEAR(box.top(), 0.48 * (now->height() - box.height()), 1.5);
}

}  // namespace
}  // namespace mirn
