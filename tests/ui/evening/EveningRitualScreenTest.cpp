#include "app/AppearanceMode.h"
#include "letters/NotificationScheduler.h"
#include "model/IntentBlock.h"
#include "platform/UserNotificationCenter.h"
#include "practices/HabitStore.h"
#include "practices/PracticeStoreFixture.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/ContrastRatio.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/evening/EveningRitualPanel.h"
#include "ui/evening/EveningSelectionView.h"
#include "ui/evening/RitualCloseSignal.h"
#include "model/MirnPreferencesManager.h"
#include "ui/evening/RitualTaskList.h"
#include "ui/evening/RitualWidgets.h"
#include "ui/evening/TomorrowsPlanFloat.h"
#include "ui/shell/MainWindow.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PageSlide.h"
#include "ui/schedule/WeekGridView.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <deque>
#include <limits>
#include <functional>
#include <string_view>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kZone = "Europe/Berlin";

// Tomorrow's previews the test runs on a worker thread by hand; the window's compositions run at once.
struct HeldPreviews {
    std::deque<std::function<void()>> jobs;
    // Every job waits, the window's compositions too, as a busy worker takes them in turn.
    bool holdAll = false;
};

MainWindowHarness::Setup eveningSetup(std::shared_ptr<HeldPreviews> held = nullptr)
{
    MainWindowHarness::Setup setup;
    setup.now = test::dateIn(kZone, 2025, 3, 5, 20, 30);  // a Wednesday evening, past the day's edge
    if (held) {
        setup.compositionWorker = [held](std::function<void()> job) {
            if (held->holdAll || std::string_view(job.target_type().name()).find("startDayPlanOnWorker") != std::string_view::npos)
                held->jobs.push_back(std::move(job));
            else
                job();
        };
    }
    return setup;
}

// The main window on a Wednesday evening with a Work list, one practice, and a notification
// scheduler over a desktop center on the harness's clock, so that armed task starts can be read.
class EveningRitualScreenTest : public ::testing::Test {
protected:
    explicit EveningRitualScreenTest(std::shared_ptr<HeldPreviews> held = nullptr)
        : previews(std::move(held)),
          h(eveningSetup(previews)),
          center(h.clock, [] { return test::calendarIn(kZone); }, [](const platform::NotificationRequest&) {},
                 platform::NotificationAuthorizationStatus::authorized),
          scheduler(center, schedulerEnvironment())
    {
        store = practices.open();
        h.state->setHabitStore(store.get());
        practice = test::makePractice(QStringLiteral("Violin"), h.clock.now() - 7 * 86'400.0);
        practice.goal = HabitGoal::duration(5 * 3600.0, HabitPeriod::weekly);
        practice.cadence = PursuitCadence::mostDays;
        store->save(practice);
        h.state->notificationScheduler = &scheduler;
        UserPreferences value = h.preferences->preferences();
        value.taskStartNotificationsEnabled = true;
        h.preferences->update(value);
        work = h.addList(QStringLiteral("Work"));
    }
    ~EveningRitualScreenTest() override { h.state->notificationScheduler = nullptr; }

    NotificationScheduler::Environment schedulerEnvironment()
    {
        NotificationScheduler::Environment environment;
        environment.clock = &h.clock;
        environment.calendar = [] { return test::calendarIn(kZone); };
        environment.preferences = [this] { return h.preferences->preferences(); };
        environment.isApplicationActive = [] { return true; };
        return environment;
    }

    QString task(const QString& title, std::optional<Date> due = std::nullopt)
    {
        const QString id = h.addTask(work, title, due);
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        return id;
    }

    std::vector<QString> pendingTaskStarts()
    {
        std::vector<QString> ids;
        center.getPendingRequests([&ids](std::vector<platform::NotificationRequest> requests) {
            for (const platform::NotificationRequest& request : requests) {
                if (request.identifier.startsWith(QStringLiteral("mirn.task.")))
                    ids.push_back(request.identifier);
            }
        });
        return ids;
    }

    Date tomorrow() const { return h.state->startOfTomorrow(); }

    // The task ids of tomorrow's sealed work and their planned minutes.
    std::map<QString, double> sealedTomorrow() const
    {
        std::map<QString, double> minutes;
        const auto found = h.state->sealedSchedules.find(h.calendar().startOfDay(tomorrow()));
        if (found == h.state->sealedSchedules.end())
            return minutes;
        for (const ScheduledBlockRef& block : found->second) {
            if (!block->isBreak && !block->isCalendarEvent && !block->isHabitBlock && block->isBreathingRoom != true
                && !block->intentBlockID && !block->taskID().isEmpty())
                minutes[block->taskID()] += block->duration() / 60.0;
        }
        return minutes;
    }

    EveningSelectionView* ritual() const { return h.find<EveningSelectionView>(); }
    template <typename T = QAbstractButton>
    T* control(const QString& name) const
    {
        return h.find<T>(name);
    }
    void press(const QString& name)
    {
        QAbstractButton* button = control(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        MainWindowHarness::click(*button);
    }
    // Shows the window once its launch work has planned the week, then the Schedule tab in the
    // evening. The ritual opens by itself at dusk; with `bySlip`, from tomorrow's slip when it did not
    // (work planned past the edge keeps today's dusk away).
    void openRitual(bool bySlip)
    {
        h.show();
        h.step(0.05);
        h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
        h.clickTab(QStringLiteral("Schedule"));
        EveningRitualPanel* host = h.find<EveningRitualPanel>();
        ASSERT_NE(host, nullptr);
        if (bySlip && !host->ritualPresented()) {
            ASSERT_TRUE(host->tomorrowFloat()->isVisible());
            MainWindowHarness::click(*host->tomorrowFloat());
            EXPECT_TRUE(host->ritualOpenedManually());
        } else if (!h.settleUntil([&] { return ritual() != nullptr; })) {
            // The launch work came back after the page's first look: the next dusk tick opens it.
            h.step(EveningRitualPanel::duskTickSeconds);
        }
        ASSERT_NE(ritual(), nullptr);
    }
    // Lets the shaping pass land (its wait, then the least time the shaping line stays).
    void shape() { h.step(0.5); }

    std::shared_ptr<HeldPreviews> previews;  // none: previews are planned where they are asked for
    MainWindowHarness h;
    platform::DesktopNotificationCenter center;
    NotificationScheduler scheduler;
    test::PracticeStoreFixture practices;
    std::unique_ptr<HabitStore> store;
    Habit practice;
    platform::StoreCalendar work;
};

TEST_F(EveningRitualScreenTest, AWholeEveningSettlesTomorrowAndArmsItsTaskStarts)
{
    const QString report = task(QStringLiteral("Write report"));
    const QString notes = task(QStringLiteral("Review notes"));
    const QString bank = task(QStringLiteral("Call the bank"));
    const QString trip = task(QStringLiteral("Plan the trip"));
    openRitual(false);

    // The ritual opens by itself at dusk and its card grows out of tomorrow's slip.
    EveningRitualPanel* host = h.find<EveningRitualPanel>();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->ritualPresented());
    EXPECT_FALSE(host->ritualOpenedManually());
    h.step(0.1);
    EveningSelectionView* view = ritual();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->cardIsOpen());
    EXPECT_EQ(view->cardContentOpacity(), 1.0);
    EXPECT_FALSE(host->ritualWarming());
    shape();
    EveningRitual& state = view->ritual();
    EXPECT_FALSE(state.isLoading());

    // Tomorrow is seeded from the preview; whatever it holds, pick exactly three tasks for tomorrow.
    std::set<QString> wanted{report, notes, bank};
    for (const QString& id : std::set<QString>(h.state->lockedInForTomorrow())) {
        if (!wanted.contains(id))
            h.state->toggleTomorrowByHand(id);
    }
    for (const QString& id : wanted) {
        if (!h.state->lockedInForTomorrow().contains(id))
            h.state->toggleTomorrowByHand(id);
    }
    shape();
    ASSERT_EQ(h.state->lockedInForTomorrow(), wanted);
    ASSERT_NE(control(QStringLiteral("ritualRow:") + bank), nullptr);
    h.screenshot(QStringLiteral("evening-ritual-work-beat"));

    // Setting a task aside moves it to the set-aside group and reshapes the preview without it.
    press(QStringLiteral("ritualRow:") + bank);
    EXPECT_TRUE(state.isShaping());
    EXPECT_NE(h.find<QLabel>(QStringLiteral("ritualShapingLine")), nullptr);
    shape();
    EXPECT_FALSE(state.isShaping());
    EXPECT_EQ(h.state->setAsideForTomorrow(), std::set<QString>{bank});
    const std::vector<EveningRitual::WorkRow> aside = state.setAsideRows();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].id, bank);
    for (const ScheduledBlockRef& block : state.previewSchedule())
        EXPECT_NE(block->taskID(), bank) << "a set-aside task stays out of the preview";

    // Adding by hand: the add list offers what tomorrow does not hold yet.
    press(QStringLiteral("ritualAddTask"));
    press(QStringLiteral("ritualAddCandidate:") + trip);
    shape();
    EXPECT_TRUE(h.state->lockedInForTomorrow().contains(trip));
    EXPECT_FALSE(state.showAddTask());

    // The evening beat: claim the practice from the pool; it becomes tomorrow's kept intent block.
    press(QStringLiteral("ritualToEvening"));
    ASSERT_EQ(state.ritualBeat(), EveningRitual::RitualBeat::evening);
    press(QStringLiteral("ritualKeepOpen"));
    EXPECT_TRUE(state.claimedEveningPractices().empty());
    EXPECT_NE(h.find<QWidget>(QStringLiteral("ritualOpenEvening")), nullptr);
    press(QStringLiteral("ritualTendSomethingElse"));
    const QString violin = practice.id.toString(QUuid::WithoutBraces).toUpper();
    press(QStringLiteral("ritualPool:") + violin);
    ASSERT_EQ(state.claimedEveningPractices().size(), 1u);
    EXPECT_EQ(state.claimedEveningPractices()[0].title, QStringLiteral("Violin"));
    EXPECT_FALSE(state.mirnChosenPracticeIDs().contains(violin));  // claimed by hand: a hollow dot
    std::vector<QString> intents;
    for (const auto& block : h.state->intentBlocks(tomorrow()))
        intents.push_back(block->practiceID().value_or(QString()));
    EXPECT_EQ(intents, std::vector<QString>{violin});
    EXPECT_EQ(control<QLabel>(QStringLiteral("ritualLockInStatus"))->text(),
              QStringLiteral("Tomorrow is ready, with something set aside."));
    h.screenshot(QStringLiteral("evening-ritual-evening-beat"));

    // Lock in: the seal shows at once; a second later tomorrow is must-do, sealed and armed, and
    // with a task set aside the whole schedule is asked to regenerate.
    const std::optional<Date> regeneratedBefore = h.state->lastRegenCompletion;
    press(QStringLiteral("ritualLockIn"));
    EXPECT_TRUE(state.isLockedIn());
    EXPECT_TRUE(state.sealBlooming());
    EXPECT_TRUE(host->eveningReleasedOnLock());
    // The week grid takes tomorrow as the day being sealed, and its cards gather in a sweep of light.
    auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->sealingDay().has_value());
    EXPECT_EQ(*grid->sealingDay(), h.state->startOfTomorrow());
    // (The harness lands animations at once; the sweep is looked at with them running.)
    MirnMotion::setAnimationsEnabled(true);
    FrameClock::shared().setManual(true);
    grid->setSealingDay(std::nullopt);
    grid->setSealingDay(h.state->startOfTomorrow());
    FrameClock::shared().advance(0.3);
    EXPECT_GT(grid->gatherGlow(1), 0.5);
    EXPECT_EQ(grid->gatherGlow(0), 0.0);
    FrameClock::shared().advance(1.5);
    EXPECT_EQ(grid->gatherGlow(1), 0.0);
    FrameClock::shared().setManual(false);
    MirnMotion::setAnimationsEnabled(false);
    EXPECT_EQ(control<QLabel>(QStringLiteral("ritualLockInStatus"))->text(), QStringLiteral("Locked. You can still change it."));
    EXPECT_EQ(control(QStringLiteral("ritualLockIn")), nullptr);
    h.screenshot(QStringLiteral("evening-ritual-locked-in"));
    h.step(0.75);
    EXPECT_FALSE(state.sealBlooming());
    h.step(0.3);
    const std::set<QString> chosen{report, notes, trip};
    EXPECT_EQ(h.state->mustDoTaskIDs(), chosen);
    EXPECT_TRUE(h.state->regenInFlight || h.state->regenTrailingPending || h.state->lastRegenCompletion != regeneratedBefore);
    const std::map<QString, double> sealed = sealedTomorrow();
    std::set<QString> sealedIDs;
    for (const auto& [id, minutes] : sealed)
        sealedIDs.insert(id);
    EXPECT_EQ(sealedIDs, chosen);
    // Nothing planned is lost: the sealed day holds the minutes the last preview showed.
    std::map<QString, double> previewed;
    for (const ScheduledBlockRef& block : state.previewSchedule()) {
        if (chosen.contains(block->taskID()) && !block->intentBlockID)
            previewed[block->taskID()] += block->duration() / 60.0;
    }
    EXPECT_EQ(sealed, previewed);
    const QString dayKey = QStringLiteral("mirn.task.2025-03-06.");
    std::set<QString> armed;
    for (const QString& id : pendingTaskStarts()) {
        EXPECT_TRUE(id.startsWith(dayKey)) << id.toStdString();
        armed.insert(id.mid(dayKey.size()));
    }
    for (const QString& id : chosen)
        EXPECT_TRUE(armed.contains(id)) << id.toStdString();
    EXPECT_FALSE(armed.contains(bank));

    // A change after lock-in reopens it.
    press(QStringLiteral("ritualKeepOpen"));
    EXPECT_FALSE(state.isLockedIn());
    EXPECT_FALSE(h.state->explicitlyLockedPlanDay().has_value());
    EXPECT_NE(control(QStringLiteral("ritualLockIn")), nullptr);

    // Tucking the plan away marks today's dusk handled, closes the card and ends the ritual.
    press(QStringLiteral("ritualToWork"));
    press(QStringLiteral("ritualTuckAway"));
    EXPECT_TRUE(h.state->hasHandledRitualDuskToday());
    EXPECT_TRUE(host->closing().isClosing());
    h.step(0.35);
    EXPECT_FALSE(host->ritualPresented());
    EXPECT_EQ(ritual(), nullptr);
    h.step(30);
    EXPECT_FALSE(host->ritualPresented()) << "a handled dusk does not open the ritual again";
    EXPECT_TRUE(host->floatVisible());
}

}  // namespace
}  // namespace mirn

namespace mirn {
namespace {

TEST_F(EveningRitualScreenTest, DecideForMeClaimsTomorrowsSuggestionsAndPulsesOnce)
{
    task(QStringLiteral("Write report"));
    openRitual(true);
    h.step(0.1);
    EveningSelectionView* view = ritual();
    ASSERT_NE(view, nullptr);
    EveningRitual& state = view->ritual();
    press(QStringLiteral("ritualToEvening"));
    press(QStringLiteral("ritualLockIn"));
    h.step(1.1);
    ASSERT_TRUE(state.isLockedIn());
    press(QStringLiteral("ritualKeepOpen"));
    ASSERT_FALSE(state.suggestedCultivation().empty()) << "the practice is suggested for tomorrow";
    press(QStringLiteral("ritualLockIn"));
    h.step(1.1);

    // Decide for me after lock-in: the plan opens again, the suggestions are claimed as the system's choice.
    // Their dots swell on the pulse's spring (looked at with animations running).
    MirnMotion::setAnimationsEnabled(true);
    FrameClock::shared().setManual(true);
    press(QStringLiteral("ritualDecideForMe"));
    EXPECT_LT(view->chosenPulse(), 0.05);
    FrameClock::shared().advance(0.12);
    EXPECT_GT(view->chosenPulse(), 0.4);
    h.screenshot(QStringLiteral("evening-ritual-chosen-pulse"));
    FrameClock::shared().advance(1.0);
    EXPECT_NEAR(view->chosenPulse(), 1.0, 0.01);
    FrameClock::shared().setManual(false);
    MirnMotion::setAnimationsEnabled(false);
    EXPECT_FALSE(state.isLockedIn());
    EXPECT_FALSE(state.eveningKeptOpenThisSession());
    const std::vector<EveningPractice> claimed = state.claimedEveningPractices();
    ASSERT_FALSE(claimed.empty());
    EXPECT_LE(claimed.size(), 3u);
    for (const EveningPractice& practice : claimed)
        EXPECT_TRUE(state.mirnChosenPracticeIDs().contains(practice.practiceID));
    EXPECT_NE(h.find<QWidget>(QStringLiteral("ritualFirstPractice")), nullptr);
    EXPECT_EQ(h.state->intentBlocks(tomorrow()).size(), claimed.size());
    // Two presses close together: the pulse ends 0.26 s after the second.
    EXPECT_TRUE(state.eveningChosenPulsing());
    h.step(0.2);
    press(QStringLiteral("ritualDecideForMe"));
    h.step(0.1);
    EXPECT_TRUE(state.eveningChosenPulsing());
    h.step(0.2);
    EXPECT_FALSE(state.eveningChosenPulsing());
    EXPECT_EQ(view->chosenPulse(), 0.0);

    // Setting the system's choice aside leaves an open evening that a reload does not fill again.
    for (const EveningPractice& practice : claimed)
        press(QStringLiteral("ritualRelease:") + practice.practiceID);
    EXPECT_TRUE(state.claimedEveningPractices().empty());
    EXPECT_TRUE(state.eveningKeptOpenThisSession());
    task(QStringLiteral("Another task"));
    EXPECT_TRUE(state.claimedEveningPractices().empty());
}

TEST_F(EveningRitualScreenTest, AnOverflowingTomorrowExplainsItselfAndOffersWhatCouldWait)
{
    const QString report = task(QStringLiteral("Write report"));
    const QString filing = task(QStringLiteral("Tax filing"), test::dateIn(kZone, 2025, 3, 6, 12));
    const QString essay = task(QStringLiteral("Essay"), test::dateIn(kZone, 2025, 3, 10, 12));
    openRitual(true);
    h.step(1.0);  // past the launch splash
    EveningSelectionView* view = ritual();
    ASSERT_NE(view, nullptr);
    EveningRitual& state = view->ritual();
    h.state->setLockedInForTomorrow({report, filing, essay});
    shape();

    // A preview with more work than room: three tasks past the edge behind a late meeting.
    const Date edge = state.tomorrowEdge();
    const auto work = [](const QString& id, const char* title, Date start, double minutes) {
        ScheduledBlockRef block = ScheduledBlock::make(id, start, SchedulingState::suggested, minutes * 60, 0.5);
        block->taskTitle = QString::fromLatin1(title);
        block->crossedEdge = true;
        return block;
    };
    ScheduledBlockRef meeting = ScheduledBlock::make(QStringLiteral("event"), edge - 3600, SchedulingState::suggested, 5400, 0);
    meeting->isCalendarEvent = true;
    meeting->taskTitle = QStringLiteral("Board meeting");
    ScheduledBlockRef early = ScheduledBlock::make(QStringLiteral("early"), edge - 4 * 3600, SchedulingState::suggested, 1800, 0);
    early->isCalendarEvent = true;
    early->taskTitle = QStringLiteral("Stand-up");
    ScheduledBlockRef untitled = work(report, "", edge + 1800, 30);
    untitled->taskTitle.reset();
    // The hours before the edge are taken: other work around the two meetings.
    const auto filler = [](Date start, Date end) {
        return ScheduledBlock::make(QStringLiteral("other work"), start, SchedulingState::suggested, end - start, 0.5);
    };
    state.applyShapedPreview({filler(tomorrow(), edge - 4 * 3600), early, filler(edge - 3.5 * 3600, edge - 3600), meeting,
                              work(filing, "Tax filing", edge + 600, 30), untitled, work(essay, "Essay", edge + 3600, 45),
                              work(filing, "Tax filing", edge + 5400, 30)});

    ASSERT_EQ(state.settledSpillingTasks().size(), 3u);  // each task once, at its earliest block
    EXPECT_EQ(state.settledSpillingTasks()[1].name, QStringLiteral("This task"));
    EXPECT_EQ(state.settledCauseEvent(), meeting);
    const EveningRitual::OverflowReadout readout = state.overflowReadout();
    const QString end = PlanOverflow::clockText(edge + 1800, h.calendar());
    EXPECT_EQ(readout.headline, QStringLiteral("Thursday's full. Board meeting runs till ") + end
                                    + QStringLiteral(", so 3 of these land in your evening."));
    ASSERT_EQ(readout.offers.size(), 2u);
    EXPECT_EQ(readout.offers[0].line, QStringLiteral("This task could wait. Move it to a lighter day?"));
    EXPECT_EQ(readout.offers[1].line, QStringLiteral("Essay (due Monday) could wait. Move it to a lighter day?"));
    EXPECT_EQ(readout.dueNote, QStringLiteral("This is due. It stays on tomorrow's plan."));
    EXPECT_FALSE(readout.closingLine.has_value());  // every chosen task was placed
    MainWindowHarness::settle();
    EXPECT_NE(h.find<QLabel>(QStringLiteral("ritualOverflowHeadline")), nullptr);
    h.screenshot(QStringLiteral("evening-ritual-overflow"));

    // Taking an offer moves that task out of tomorrow and reshapes.
    press(QStringLiteral("ritualOffer:") + essay);
    EXPECT_FALSE(h.state->lockedInForTomorrow().contains(essay));
    EXPECT_TRUE(state.isShaping());
}

// An offer naming a long title wraps inside the card, and so does every read-out line under it: one
// line too wide for the card would widen the column and cut them all at the card's edge.
TEST_F(EveningRitualScreenTest, ALongOfferWrapsInsideTheCard)
{
    const QString report = task(QStringLiteral("Write report"));
    const QString longer = task(QStringLiteral("Task number 29010 with a longer title that names the whole errand"),
                                test::dateIn(kZone, 2025, 3, 10, 12));
    openRitual(true);
    h.step(1.0);  // past the launch splash
    EveningSelectionView* view = ritual();
    ASSERT_NE(view, nullptr);
    EveningRitual& state = view->ritual();
    h.state->setLockedInForTomorrow({report, longer});
    shape();
    const Date edge = state.tomorrowEdge();
    ScheduledBlockRef fits = ScheduledBlock::make(report, tomorrow(), SchedulingState::suggested, edge - tomorrow(), 0.5);
    fits->taskTitle = QStringLiteral("Write report");
    ScheduledBlockRef spills = ScheduledBlock::make(longer, edge + 600, SchedulingState::suggested, 1800, 0.5);
    spills->taskTitle = QStringLiteral("Task number 29010 with a longer title that names the whole errand");
    spills->crossedEdge = true;
    state.applyShapedPreview({fits, spills});
    h.step(1.0);
    MainWindowHarness::settle();

    QAbstractButton* offer = control(QStringLiteral("ritualOffer:") + longer);
    ASSERT_NE(offer, nullptr);
    const int cardRight = view->cardGeometry().right();
    const auto right = [view](const QWidget* widget) { return widget->mapTo(view, QPoint(widget->width(), 0)).x(); };
    EXPECT_LE(right(offer), cardRight);
    EXPECT_GT(offer->height(), 2 * QFontMetrics(offer->font()).height() - 2);  // on more than one line
    QLabel* headline = h.find<QLabel>(QStringLiteral("ritualOverflowHeadline"));
    ASSERT_NE(headline, nullptr);
    EXPECT_LE(right(headline), cardRight);
    h.screenshot(QStringLiteral("evening-ritual-long-offer"));
}

// A change of beat slides (towards the evening) or cross-fades (back to the work), and the open card
// springs to the height of what it now holds rather than jumping; locking in blooms the bar (a spring in, a softer one out once the seal has settled). Under reduce
// motion the card takes its new height at once and the bloom only shows and goes.
TEST_F(EveningRitualScreenTest, BeatsSlideTheCardSpringsToItsHeightAndTheLockInBarBlooms)
{
    task(QStringLiteral("Write report"));
    openRitual(true);
    h.step(0.1);
    shape();
    h.step(1.0);  // the launch splash has gone
    EveningSelectionView* view = ritual();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->cardIsOpen());
    MirnMotion::setAnimationsEnabled(true);
    FrameClock::shared().setManual(true);

    // Towards the evening the work slides out to the leading side as the evening comes in from the
    // trailing side; both fade on the ritual's spring, and the live beat is back once it has settled.
    const double workHeight = view->openCardHeight();
    press(QStringLiteral("ritualToEvening"));
    MainWindowHarness::settle();
    PageSlide* change = view->beatTransition();
    ASSERT_TRUE(change->isRunning());
    ASSERT_NE(view->findChild<QScrollArea*>(), nullptr);
    struct Slide {
        double at;
        double least;  // progress
        double most;
        bool running;
    };
    double now = 0;
    for (const Slide m : {Slide{0.0, 0.0, 0.01, true}, Slide{0.08, 0.3, 0.95, true}, Slide{2.0, 1.0, 1.0, false}}) {
        SCOPED_TRACE(m.at);
        FrameClock::shared().advance(m.at - now);
        now = m.at;
        EXPECT_GE(change->progress(), m.least);
        EXPECT_LE(change->progress(), m.most);
        EXPECT_EQ(change->isRunning(), m.running);
        // The live evening beat stands off to the trailing side until it settles.
        EXPECT_EQ(view->findChild<QScrollArea*>()->widget()->x() > 0, m.running);
        if (m.at == 0.08) {
            const PageSlide::Frame f = change->currentFrame();
            EXPECT_LT(f.leavingX, 0.0);
            EXPECT_GT(f.arrivingX, 0.0);
            h.screenshot(QStringLiteral("evening-ritual-beat-change"));
        }
    }
    EXPECT_NE(h.find<QWidget>(QStringLiteral("ritualEveningBeat")), nullptr);
    const double eveningHeight = view->openCardHeight();
    ASSERT_GT(std::abs(eveningHeight - workHeight), 4.0);
    press(QStringLiteral("ritualToWork"));
    MainWindowHarness::settle();
    struct Moment {
        double at;
        double least;  // share of the way from the evening height to the work height
        double most;
    };
    now = 0;
    for (const Moment m : {Moment{0.0, 0.0, 0.02}, Moment{0.08, 0.2, 0.9}, Moment{1.5, 0.99, 1.01}}) {
        SCOPED_TRACE(m.at);
        FrameClock::shared().advance(m.at - now);
        now = m.at;
        const double share = (view->openCardHeight() - eveningHeight) / (workHeight - eveningHeight);
        EXPECT_GE(share, m.least);
        EXPECT_LE(share, m.most);
        if (m.at == 0.08)
            h.screenshot(QStringLiteral("evening-ritual-card-springs"));
    }

    // Setting a task aside shapes tomorrow again: the shaping line fades in, and when the pass lands it
    // fades out (ease-out 0.3 s) as the settled read-outs come in.
    QAbstractButton* row = nullptr;
    for (QAbstractButton* each : view->findChildren<QAbstractButton*>()) {
        if (each->objectName().startsWith(QStringLiteral("ritualRow:")))
            row = each;
    }
    ASSERT_NE(row, nullptr);
    const QString rowName = row->objectName();
    MainWindowHarness::click(*row);
    ASSERT_TRUE(view->ritual().isShaping());
    ASSERT_NE(h.find<QWidget>(QStringLiteral("ritualShapingLine")), nullptr);
    shape();
    ASSERT_FALSE(view->ritual().isShaping());
    EXPECT_TRUE(view->readoutsFade()->isRunning());
    FrameClock::shared().advance(0.1);
    EXPECT_GT(view->readoutsFade()->currentFrame().leavingOpacity, 0.05);
    EXPECT_LT(view->readoutsFade()->currentFrame().leavingOpacity, 0.9);
    FrameClock::shared().advance(0.3);
    EXPECT_FALSE(view->readoutsFade()->isRunning());
    FrameClock::shared().advance(2.0);
    press(rowName);  // and back into tomorrow
    shape();
    FrameClock::shared().advance(2.0);

    // The lock-in bar is the evening's.
    press(QStringLiteral("ritualToEvening"));
    FrameClock::shared().advance(2.0);
    press(QStringLiteral("ritualLockIn"));
    MainWindowHarness::settle();
    ASSERT_TRUE(view->ritual().sealBlooming());
    EXPECT_LT(view->lockInBloom(), 0.05);
    FrameClock::shared().advance(0.12);
    EXPECT_GT(view->lockInBloom(), 0.6);
    h.screenshot(QStringLiteral("evening-ritual-bloom"));
    h.step(0.75);
    EXPECT_FALSE(view->ritual().sealBlooming());
    FrameClock::shared().advance(0.15);
    EXPECT_GT(view->lockInBloom(), 0.05);
    FrameClock::shared().advance(2.0);
    EXPECT_EQ(view->lockInBloom(), 0.0);

    // Reduced: the beat change lands on its height at once.
    MirnMotion::setReduceMotionPreference(true);
    press(QStringLiteral("ritualToWork"));
    MainWindowHarness::settle();
    const double landed = view->openCardHeight();
    FrameClock::shared().advance(2.0);
    EXPECT_NEAR(view->openCardHeight(), landed, 0.5);
    MirnMotion::setReduceMotionPreference(false);
    FrameClock::shared().setManual(false);
    MirnMotion::setAnimationsEnabled(false);
}


// The motions of the ritual run on the frame clock, which these tests step by hand.
class EveningRitualMotionTest : public EveningRitualScreenTest {
protected:
    void SetUp() override
    {
        MirnMotion::setReduceMotionPreference(false);
    }
    void TearDown() override
    {
        MirnMotion::setReduceMotionPreference(std::nullopt);
        FrameClock::shared().setManual(false);
        MirnMotion::setAnimationsEnabled(false);
    }
    void startMotion()
    {
        MirnMotion::setAnimationsEnabled(true);
        FrameClock::shared().setManual(true);
    }
    // Moves the frame clock on to `at` seconds after `now`, which it updates.
    static void advanceTo(double at, double& now)
    {
        FrameClock::shared().advance(at - now);
        now = at;
    }
};

// Setting a task aside moves the very row widget it had (nothing is rebuilt around it) from the kept
// rows to the set-aside group: it glides there with ease-out 0.25 s while it fades to 0.42 and its
// dot empties, and the row below it rises into its place. Under reduce motion the rows take their
// places at once and only the look fades.
TEST_F(EveningRitualMotionTest, ARowGlidesBetweenKeptAndSetAsideInTheSameWidget)
{
    const std::set<QString> wanted{task(QStringLiteral("Write report")), task(QStringLiteral("Review notes"))};
    openRitual(true);
    h.step(0.1);
    shape();
    h.step(1.0);
    EveningSelectionView* view = ritual();
    ASSERT_NE(view, nullptr);
    for (const QString& id : wanted) {
        if (!h.state->lockedInForTomorrow().contains(id))
            h.state->toggleTomorrowByHand(id);  // both chosen for tomorrow earlier in the evening
    }
    shape();
    const std::vector<EveningRitual::WorkRow> kept = view->ritual().keptRows();
    ASSERT_GE(kept.size(), 2u);
    const QString first = kept[0].id;
    const QString second = kept[1].id;
    RitualTaskList* list = view->taskList();
    // Held weakly: a row deleted by a redraw reads as null, whatever the next one's address.
    const QPointer<RitualRowButton> firstRow = list->row(first);
    const QPointer<RitualRowButton> secondRow = list->row(second);
    ASSERT_NE(firstRow, nullptr);
    ASSERT_NE(secondRow, nullptr);
    const double firstFrom = list->rowTop(first);
    const double secondFrom = list->rowTop(second);
    startMotion();

    MainWindowHarness::click(*firstRow);
    MainWindowHarness::settle();
    ASSERT_TRUE(h.state->setAsideForTomorrow().contains(first));
    const double firstTo = list->targetTop(first);
    EXPECT_GT(firstTo, secondFrom);  // under the "set aside" label, below the kept row
    EXPECT_EQ(list->targetTop(second), firstFrom);
    struct Moment {
        double at;
        double least;  // share of the way travelled (and of the change of look)
        double most;
    };
    double now = 0;
    for (const Moment m : {Moment{0.0, 0.0, 0.02}, Moment{0.1, 0.3, 0.9}, Moment{1.0, 1.0, 1.0}}) {
        SCOPED_TRACE(m.at);
        advanceTo(m.at, now);
        // The same widgets throughout: the redraws of the view kept them.
        EXPECT_EQ(list->row(first), firstRow.data());
        EXPECT_EQ(list->row(second), secondRow.data());
        ASSERT_NE(firstRow, nullptr);
        const double travelled = (list->rowTop(first) - firstFrom) / (firstTo - firstFrom);
        EXPECT_GE(travelled, m.least - 0.01);
        EXPECT_LE(travelled, m.most + 0.01);
        EXPECT_NEAR(list->asideShare(first), travelled, 0.02);
        EXPECT_NEAR(firstRow->look().rowOpacity, 1 - 0.58 * travelled, 0.02);
        EXPECT_NEAR(firstRow->dotFill(), 1 - travelled, 0.02);
        EXPECT_NEAR((secondFrom - list->rowTop(second)) / (secondFrom - firstFrom), travelled, 0.02);
        EXPECT_EQ(firstRow->geometry().top(), qRound(list->rowTop(first)));
        if (m.at == 0.1)
            h.screenshot(QStringLiteral("evening-ritual-row-sets-aside"));
    }
    EXPECT_FALSE(list->isMoving());
    shape();  // tomorrow shaped without it
    FrameClock::shared().advance(2.0);

    // Reduced: back into tomorrow (kept by its row while tomorrow is shaped again), the row is at its
    // place at once and its look fades in place.
    MirnMotion::setReduceMotionPreference(true);
    MainWindowHarness::click(*firstRow);
    MainWindowHarness::settle();
    ASSERT_FALSE(h.state->setAsideForTomorrow().contains(first));
    EXPECT_EQ(list->row(first), firstRow.data());
    now = 0;
    for (const Moment m : {Moment{0.0, 0.0, 0.02}, Moment{0.1, 0.3, 0.9}, Moment{1.0, 1.0, 1.0}}) {
        SCOPED_TRACE(m.at);
        advanceTo(m.at, now);
        EXPECT_EQ(list->rowTop(first), list->targetTop(first));
        EXPECT_GE(1 - list->asideShare(first), m.least - 0.01);
        EXPECT_LE(1 - list->asideShare(first), m.most + 0.01);
    }
    // Once tomorrow is shaped again and its rows have settled, nothing ticks.
    shape();
    FrameClock::shared().advance(2.0);
    EXPECT_FALSE(list->isMoving());
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
}

// A practice claimed while the evening shows has its dot come in from half its size, fading, on a
// spring (response 0.32, damping 0.85); when "decide for me" chooses it, its dot springs from hollow
// to filled the same way. Under reduce motion the dot only fades in, at full size.
TEST_F(EveningRitualMotionTest, AClaimedDotSpringsInAndFillsWhenChosen)
{
    task(QStringLiteral("Write report"));
    openRitual(true);
    h.step(0.1);
    shape();
    h.step(1.0);
    EveningSelectionView* view = ritual();
    ASSERT_NE(view, nullptr);
    press(QStringLiteral("ritualToEvening"));
    ASSERT_FALSE(view->ritual().claimedEveningPractices().empty());
    const EveningPractice violin = view->ritual().claimedEveningPractices().front();
    press(QStringLiteral("ritualRelease:") + violin.practiceID);
    ASSERT_TRUE(view->ritual().claimedEveningPractices().empty());
    startMotion();

    struct Moment {
        double at;
        double least;
        double most;
    };
    const auto dotRow = [&] { return control<RitualRowButton>(QStringLiteral("ritualFirstPracticeTitle")); };
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        MirnMotion::setReduceMotionPreference(reduced);
        press(QStringLiteral("ritualTendSomethingElse"));
        press(QStringLiteral("ritualPool:") + violin.practiceID);
        MainWindowHarness::settle();
        ASSERT_EQ(view->ritual().claimedEveningPractices().size(), 1u);
        EXPECT_FALSE(view->ritual().mirnChosenPracticeIDs().contains(violin.practiceID));
        double now = 0;
        for (const Moment m : {Moment{0.0, 0.0, 0.02}, Moment{0.08, 0.35, 0.98}, Moment{2.0, 1.0, 1.0}}) {
            SCOPED_TRACE(m.at);
            advanceTo(m.at, now);
            const double entrance = view->practiceDotEntrance(violin.practiceID);
            EXPECT_GE(entrance, m.least - 0.01);
            EXPECT_LE(entrance, m.most + 0.01);
            ASSERT_NE(dotRow(), nullptr);
            EXPECT_NEAR(dotRow()->dotFill(), 0.0, 1e-9);  // hollow: claimed by hand
            if (m.at == 0.08 && !reduced)
                h.screenshot(QStringLiteral("evening-ritual-claimed-dot"));
        }
        if (!reduced) {
            press(QStringLiteral("ritualDecideForMe"));
            MainWindowHarness::settle();
            ASSERT_TRUE(view->ritual().mirnChosenPracticeIDs().contains(violin.practiceID));
            now = 0;
            for (const Moment m : {Moment{0.0, 0.0, 0.02}, Moment{0.08, 0.35, 0.98}, Moment{2.0, 0.99, 1.01}}) {
                SCOPED_TRACE(m.at);
                advanceTo(m.at, now);
                EXPECT_GE(view->practiceDotFill(violin.practiceID), m.least - 0.01);
                EXPECT_LE(view->practiceDotFill(violin.practiceID), m.most + 0.02);
                EXPECT_NEAR(dotRow()->dotFill(), view->practiceDotFill(violin.practiceID), 1e-9);
            }
            h.step(1.0);  // the pulse has settled
            FrameClock::shared().advance(2.0);
        }
        press(QStringLiteral("ritualRelease:") + violin.practiceID);
        ASSERT_TRUE(view->ritual().claimedEveningPractices().empty());
        FrameClock::shared().advance(2.0);
    }
}

// A claimed practice's row that leaves the list of the others (set aside by a click on it) fades out
// where it stood (ease-out 0.25 s) and is then gone; a fade, so reduce motion keeps it.
TEST_F(EveningRitualMotionTest, AClaimedPracticeRowThatLeavesFadesWhereItStood)
{
    Habit piano = test::makePractice(QStringLiteral("Piano"), h.clock.now() - 7 * 86'400.0);
    store->save(piano);
    task(QStringLiteral("Write report"));
    openRitual(true);
    h.step(0.1);
    shape();
    h.step(1.0);
    EveningSelectionView* view = ritual();
    ASSERT_NE(view, nullptr);
    press(QStringLiteral("ritualToEvening"));
    startMotion();
    struct Moment {
        double at;
        double least;  // opacity of the leaving row
        double most;
    };
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        MirnMotion::setReduceMotionPreference(reduced);
        // Two practices claimed: the first on the card, the other as a row below it.
        QString other;
        for (const EveningPractice& practice : view->ritual().eveningPracticePool()) {
            if (view->ritual().claimedEveningPractices().size() >= 2)
                break;
            press(QStringLiteral("ritualTendSomethingElse"));
            press(QStringLiteral("ritualPool:") + practice.practiceID);
        }
        MainWindowHarness::settle();
        FrameClock::shared().advance(2.0);
        ASSERT_EQ(view->ritual().claimedEveningPractices().size(), 2u);
        other = view->ritual().claimedEveningPractices().back().practiceID;
        const QString rowName = QStringLiteral("ritualRelease:") + other;
        ASSERT_NE(control<RitualRowButton>(rowName), nullptr);
        EXPECT_EQ(view->leavingPracticeRow(other), -1);

        press(rowName);
        MainWindowHarness::settle();
        ASSERT_EQ(view->ritual().claimedEveningPractices().size(), 1u);
        EXPECT_EQ(control<RitualRowButton>(rowName), nullptr);
        double now = 0;
        for (const Moment m : {Moment{0.0, 0.98, 1.0}, Moment{0.08, 0.25, 0.75}}) {
            SCOPED_TRACE(m.at);
            advanceTo(m.at, now);
            EXPECT_GE(view->leavingPracticeRow(other), m.least);
            EXPECT_LE(view->leavingPracticeRow(other), m.most);
            if (m.at == 0.08 && !reduced)
                h.screenshot(QStringLiteral("evening-ritual-claimed-row-leaves"));
        }
        advanceTo(0.5, now);
        MainWindowHarness::settle();
        EXPECT_EQ(view->leavingPracticeRow(other), -1) << "gone once faded";
    }
    FrameClock::shared().advance(2.0);
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
}

// A candidate's list dot in the add list eases to the list's new colour (ease-in-out 0.25 s) when the
// person gives the list another colour, on the row the candidate had. The change is a colour, not a movement, so reduce motion leaves
// it as it is.
TEST_F(EveningRitualMotionTest, AListDotEasesToItsNewColour)
{
    task(QStringLiteral("Write report"));
    const QString outside = task(QStringLiteral("Sort the seed packets"));
    openRitual(true);
    h.step(0.1);
    shape();
    h.step(1.0);
    EveningSelectionView* view = ritual();
    ASSERT_NE(view, nullptr);
    if (h.state->lockedInForTomorrow().contains(outside)) {
        h.state->toggleTomorrowByHand(outside);  // taken out of tomorrow earlier in the evening
        shape();
    }
    ASSERT_FALSE(h.state->lockedInForTomorrow().contains(outside));
    press(QStringLiteral("ritualAddTask"));
    const QString rowName = QStringLiteral("ritualAddCandidate:") + outside;
    ASSERT_NE(control<RitualRowButton>(rowName), nullptr);
    startMotion();
    const auto listColour = [&] { return h.state->listColor(*findTask(h.state->unifiedTasks(), outside)->reminder()); };
    // Held weakly: a row deleted by a redraw reads as null, whatever the next one's address.
    const QPointer<RitualRowButton> row = control<RitualRowButton>(rowName);
    ASSERT_NE(row, nullptr);
    struct Moment {
        double at;
        double least;  // share of the way from the old colour to the new
        double most;
    };
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        MirnMotion::setReduceMotionPreference(reduced);
        const QColor from = view->listDotColour(outside);
        ASSERT_EQ(from, listColour());
        h.preferences->setListSwatch(MirnListSwatch::rose, work.calendarIdentifier);
        if (listColour() == from)
            h.preferences->setListSwatch(MirnListSwatch::sage, work.calendarIdentifier);
        MainWindowHarness::settle();
        const QColor to = listColour();
        ASSERT_NE(to, from);
        double now = 0;
        for (const Moment m : {Moment{0.0, 0.0, 0.02}, Moment{0.125, 0.3, 0.7}, Moment{1.0, 1.0, 1.0}}) {
            SCOPED_TRACE(m.at);
            advanceTo(m.at, now);
            // The same row, kept across the redraws, and the one on show.
            EXPECT_EQ(control<RitualRowButton>(rowName), row.data());
            EXPECT_TRUE(row && row->isVisible());
            const QColor shown = view->listDotColour(outside);
            const double share = std::abs(to.redF() - from.redF()) > std::abs(to.greenF() - from.greenF())
                                     ? (shown.redF() - from.redF()) / (to.redF() - from.redF())
                                     : (shown.greenF() - from.greenF()) / (to.greenF() - from.greenF());
            EXPECT_GE(share, m.least - 0.02);
            EXPECT_LE(share, m.most + 0.02);
            if (m.at == 0.125 && !reduced)
                h.screenshot(QStringLiteral("evening-ritual-list-dot"));
        }
    }
}

// Opening the ritual from tomorrow's slip, the slip gives way on the ritual's opening spring
// (response 0.32, damping 0.85) as the paper grows out of it, and comes back on the same spring when
// the ritual has closed. Under reduce motion it only fades (ease-out 0.16 s).
TEST_F(EveningRitualMotionTest, TomorrowsSlipGivesWayOnTheOpeningSpring)
{
    task(QStringLiteral("Write report"));
    h.show();
    h.step(0.05);
    h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
    h.clickTab(QStringLiteral("Schedule"));
    EveningRitualPanel* host = h.find<EveningRitualPanel>();
    ASSERT_NE(host, nullptr);
    if (host->ritualPresented()) {
        host->closeRitual();
        h.step(0.5);
    }
    ASSERT_TRUE(host->tomorrowFloat()->isVisible());
    ASSERT_EQ(host->floatPresence(), 1.0);
    h.step(1.0);
    startMotion();

    struct Moment {
        double at;
        double least;  // presence of the slip
        double most;
    };
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        MirnMotion::setReduceMotionPreference(reduced);
        MainWindowHarness::click(*host->tomorrowFloat());
        ASSERT_TRUE(host->ritualPresented());
        double now = 0;
        // The spring is still on its way at 0.2 s; the reduced fade is over by then.
        for (const Moment m : reduced ? std::vector<Moment>{{0.0, 0.98, 1.0}, {0.06, 0.1, 0.7}, {0.2, 0.0, 0.0}}
                                      : std::vector<Moment>{{0.0, 0.98, 1.0}, {0.06, 0.1, 0.9}, {0.2, 0.01, 0.3}, {1.5, 0.0, 0.0}}) {
            SCOPED_TRACE(m.at);
            advanceTo(m.at, now);
            EXPECT_GE(host->floatPresence(), m.least - 0.005);
            EXPECT_LE(host->floatPresence(), m.most + 0.005);
            EXPECT_DOUBLE_EQ(host->tomorrowFloat()->presence(), std::clamp(host->floatPresence(), 0.0, 1.0));
            if (m.at == 0.06 && !reduced)
                h.screenshot(QStringLiteral("evening-ritual-slip-gives-way"));
        }
        FrameClock::shared().advance(1.0);
        EXPECT_FALSE(host->tomorrowFloat()->isVisible());

        // Closed again: the slip comes back on the same curve.
        press(QStringLiteral("ritualTuckAway"));
        h.step(0.4);
        ASSERT_FALSE(host->ritualPresented());
        ASSERT_TRUE(host->tomorrowFloat()->isVisible());
        now = 0;
        for (const Moment m : {Moment{0.0, 0.0, 0.02}, Moment{0.06, 0.1, 0.9}, Moment{1.5, 1.0, 1.0}}) {
            SCOPED_TRACE(m.at);
            advanceTo(m.at, now);
            EXPECT_GE(host->floatPresence(), m.least - 0.005);
            EXPECT_LE(host->floatPresence(), m.most + 0.01);
        }
        // Tucked away, dusk is handled for today: a fresh evening for the reduced round.
        h.step(1.0);
    }
}

// The strongest contrast any pixel of `area` (in window coordinates) shows against `ground`.
double strongestInk(const QImage& shot, const QRect& area, const QColor& ground)
{
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, test::contrastRatio(shot.pixelColor(x, y), ground));
    }
    return best;
}

// The gold "Lock in" pill and the evening row's symbol and check, as drawn in the composed window.
TEST_F(EveningRitualScreenTest, TheLockInPillAndTheEveningMarksReadInLightAndDark)
{
    task(QStringLiteral("Write report"));
    openRitual(false);
    shape();
    press(QStringLiteral("ritualToEvening"));
    press(QStringLiteral("ritualKeepOpen"));
    shape();
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        setApplicationAppearance(mode);
        MainWindowHarness::settle();
        const char* scheme = mode == AppearanceMode::dark ? "dark" : "light";
        QAbstractButton* lock = control(QStringLiteral("ritualLockIn"));
        ASSERT_NE(lock, nullptr) << scheme;
        const QPalette pill = lock->palette();
        EXPECT_GE(test::contrastRatio(pill.color(QPalette::ButtonText), pill.color(QPalette::Button)), 4.5)
            << scheme << " " << pill.color(QPalette::ButtonText).name().toStdString() << " on "
            << pill.color(QPalette::Button).name().toStdString();

        auto* keep = control<RitualRowButton>(QStringLiteral("ritualKeepOpen"));
        ASSERT_NE(keep, nullptr) << scheme;
        ASSERT_TRUE(keep->look().checked);
        const QImage shot = h.window().grab().toImage();
        const QRect row(keep->mapTo(&h.window(), QPoint(0, 0)), keep->size());
        const qreal ratio = shot.devicePixelRatio();
        const auto scaled = [ratio](const QRect& r) {
            return QRect(QPoint(int(r.left() * ratio), int(r.top() * ratio)), QPoint(int(r.right() * ratio), int(r.bottom() * ratio)));
        };
        const QColor ground = shot.pixelColor(scaled(row).topLeft() + QPoint(int(2 * ratio), int(2 * ratio)));
        // The moon at the row's start and the check at its end.
        EXPECT_GE(strongestInk(shot, scaled(QRect(row.left(), row.top(), 18, row.height())), ground), 4.5) << scheme;
        EXPECT_GE(strongestInk(shot, scaled(QRect(row.right() - 24, row.top(), 24, row.height())), ground), 4.5) << scheme;
    }
    setApplicationAppearance(AppearanceMode::system);
}

}  // namespace
}  // namespace mirn

namespace mirn {
namespace {

// The same evening with tomorrow's previews planned on a worker the test drives.
class EveningPreviewOnWorkerTest : public EveningRitualScreenTest {
protected:
    EveningPreviewOnWorkerTest() : EveningRitualScreenTest(std::make_shared<HeldPreviews>()) {}

    // Runs the oldest waiting preview on a thread of its own and lets it reach the main thread.
    void runPreview()
    {
        ASSERT_FALSE(previews->jobs.empty()) << "no preview is waiting";
        std::function<void()> job = std::move(previews->jobs.front());
        previews->jobs.pop_front();
        std::thread worker(std::move(job));
        worker.join();
        MainWindowHarness::settle();
    }

    // The ritual's own view in light and dark, into MIRN_SCREENSHOTS when it names a folder.
    void shootRitual(const QString& name)
    {
        const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
        if (folder.isEmpty() || !QDir().mkpath(folder) || !ritual())
            return;
        for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
            setApplicationAppearance(mode);
            MainWindowHarness::settle();
            ritual()->grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, name, mode == AppearanceMode::dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
        setApplicationAppearance(AppearanceMode::system);
    }

    std::set<QString> previewedWork(const EveningRitual& state) const
    {
        std::set<QString> ids;
        for (const ScheduledBlockRef& block : state.previewSchedule()) {
            if (isPlainWorkBlock(*block))
                ids.insert(block->taskID());
        }
        return ids;
    }

};

TEST_F(EveningPreviewOnWorkerTest, ThePanelShowsItIsLoadingUntilTheWorkersPreviewLandsAndPlansItOnce)
{
    const QString report = task(QStringLiteral("Write report"));
    task(QStringLiteral("Review notes"));
    openRitual(false);
    h.step(0.1);
    EveningRitual& state = ritual()->ritual();
    ASSERT_EQ(previews->jobs.size(), 1u);
    EXPECT_TRUE(state.isLoading());
    EXPECT_TRUE(state.previewSchedule().empty());
    EXPECT_EQ(control(QStringLiteral("ritualRow:") + report), nullptr);
    EXPECT_NE(h.find<QLabel>(QStringLiteral("ritualLoadingTomorrow")), nullptr);
    EXPECT_EQ(h.find<QLabel>(QStringLiteral("ritualNothingTomorrow")), nullptr) << "the card said tomorrow was empty while loading";
    shootRitual(QStringLiteral("evening-ritual-loading"));

    runPreview();
    EXPECT_FALSE(state.isLoading());
    const std::set<QString> previewed = previewedWork(state);
    ASSERT_FALSE(previewed.empty());
    EXPECT_EQ(h.state->lockedInForTomorrow(), previewed);
    for (const QString& id : previewed)
        EXPECT_NE(control(QStringLiteral("ritualRow:") + id), nullptr);
    // Seeding tomorrow's choice from the preview plans nothing again.
    shape();
    EXPECT_TRUE(previews->jobs.empty());
    EXPECT_EQ(state.shapingPassesPlanned(), 0);
    EXPECT_FALSE(state.isShaping());
    shootRitual(QStringLiteral("evening-ritual-landed"));
}

TEST_F(EveningPreviewOnWorkerTest, ANewerShapingPassSupersedesTheOneOnTheWorker)
{
    const QString report = task(QStringLiteral("Write report"));
    const QString notes = task(QStringLiteral("Review notes"));
    openRitual(false);
    h.step(0.1);
    EveningRitual& state = ritual()->ritual();
    runPreview();
    const std::vector<ScheduledBlockRef> loaded = state.previewSchedule();

    // The first pass goes to the worker; the second, asked for meanwhile, waits for it.
    h.state->toggleTomorrowByHand(report);
    h.step(0.3);
    ASSERT_EQ(previews->jobs.size(), 1u);
    h.state->toggleTomorrowByHand(notes);
    h.step(0.3);
    EXPECT_EQ(previews->jobs.size(), 1u) << "a second preview was queued behind the first";
    EXPECT_TRUE(state.isShaping());

    runPreview();
    EXPECT_EQ(state.previewSchedule(), loaded) << "the older pass's preview was shown";
    EXPECT_TRUE(state.isShaping());
    ASSERT_EQ(previews->jobs.size(), 1u);
    runPreview();
    shape();
    EXPECT_FALSE(state.isShaping());
    EXPECT_EQ(state.shapingPassesPlanned(), 2);
    // What lands is tomorrow as committing the choice as it now stands would plan it.
    const std::vector<ScheduledBlockRef> expected = h.state->planChosenDay(tomorrow(), h.state->lockedInForTomorrow());
    std::vector<std::pair<QString, double>> shown;
    std::vector<std::pair<QString, double>> planned;
    for (const ScheduledBlockRef& block : state.previewSchedule()) {
        if (isPlainWorkBlock(*block))
            shown.emplace_back(block->taskID(), block->scheduledTime().timeIntervalSince1970());
    }
    for (const ScheduledBlockRef& block : expected) {
        if (isPlainWorkBlock(*block))
            planned.emplace_back(block->taskID(), block->scheduledTime().timeIntervalSince1970());
    }
    EXPECT_EQ(shown, planned);
}

TEST_F(EveningPreviewOnWorkerTest, TomorrowsPracticesArePacedWithThePreviewOnTheWorkerAsTheyArePacedInPlace)
{
    Habit sketching = test::makePractice(QStringLiteral("Sketching"), h.clock.now() - 7 * 86'400.0);
    sketching.goal = HabitGoal::duration(3 * 3600.0, HabitPeriod::weekly);
    sketching.cadence = PursuitCadence::mostDays;
    store->save(sketching);
    task(QStringLiteral("Write report"));
    task(QStringLiteral("Review notes"));
    openRitual(false);
    h.step(0.1);
    EveningRitual& state = ritual()->ritual();
    ASSERT_EQ(previews->jobs.size(), 1u);
    const auto suggestions = [](const std::vector<CultivationPacer::CultivationPortion>& portions) {
        std::vector<EveningSuggestion> list;
        for (const CultivationPacer::CultivationPortion& portion : portions)
            list.push_back({portion.title, portion.practiceID, portion.minutes, portion.cognitiveLoad});
        return list;
    };
    const std::vector<EveningSuggestion> expected = suggestions(h.state->cultivationPortions(tomorrow()));
    ASSERT_EQ(expected.size(), 2u);

    // A goal changed while the preview is on the worker is not read by it, nor by its landing.
    Habit edited = practice;
    edited.goal = HabitGoal::duration(10 * 3600.0, HabitPeriod::weekly);
    store->save(edited);
    ASSERT_NE(suggestions(h.state->cultivationPortions(tomorrow())), expected);
    runPreview();
    ASSERT_FALSE(state.isLoading());
    const std::vector<EveningPractice> picked = EveningPractice::picks(expected, EveningRitual::maxEveningPractices);
    EXPECT_EQ(state.claimedEveningPractices(), picked);

    // Claims read what landed: all of it once the evening is kept open, the rest once one is claimed.
    press(QStringLiteral("ritualToEvening"));
    press(QStringLiteral("ritualLockIn"));
    h.step(1.1);
    press(QStringLiteral("ritualKeepOpen"));
    EXPECT_EQ(state.suggestedCultivation(), expected);
    press(QStringLiteral("ritualTendSomethingElse"));
    press(QStringLiteral("ritualPool:") + expected.front().practiceID);
    EXPECT_EQ(state.suggestedCultivation(), std::vector<EveningSuggestion>(expected.begin() + 1, expected.end()));
}

TEST_F(EveningPreviewOnWorkerTest, QuittingWithTheRitualsPreviewOnTheWorkerTakesNothingFromIt)
{
    task(QStringLiteral("Write report"));
    openRitual(false);
    h.step(0.1);
    ASSERT_EQ(previews->jobs.size(), 1u);
    QPointer<EveningSelectionView> view = ritual();

    // What the quit does (the state stops its plans), then the window closes.
    h.state->abandonCompositions();
    h.window().close();
    runPreview();
    h.step(1.0);
    if (view) {
        EXPECT_TRUE(view->ritual().isLoading());
    }
    EXPECT_TRUE(h.state->lockedInForTomorrow().empty());
    EXPECT_TRUE(previews->jobs.empty());
}

// The add list ranked with the preview on the worker, over dated, undated, completed and just-reminder
// tasks.
class EveningAddListOnWorkerTest : public EveningPreviewOnWorkerTest {
protected:
    struct AddList {
        std::vector<QString> sorted;
        std::unordered_map<QString, double> urgency;
        std::vector<QString> candidates;
        bool operator==(const AddList&) const = default;
    };
    static std::vector<QString> idsOf(const std::vector<UnifiedTask>& tasks)
    {
        std::vector<QString> ids;
        for (const UnifiedTask& task : tasks)
            ids.push_back(task.id());
        return ids;
    }
    AddList addList() const
    {
        const EveningRitual& state = ritual()->ritual();
        return {idsOf(state.sortedTasks()), state.addListUrgencyByTask(), idsOf(state.addCandidates())};
    }
    void setCompleted(const QString& id)
    {
        std::optional<platform::Reminder> reminder = h.store->reminder(id);
        ASSERT_TRUE(reminder);
        reminder->isCompleted = true;
        h.store->saveReminder(*reminder);
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
    }
    // Eight tasks due over the next weeks or not at all, one of them done, one in a list kept out of the
    // plan; the ids of the errand and the done task.
    std::pair<QString, QString> manyTasks()
    {
        const Date now = h.clock.now();
        for (const auto& [title, days] : std::vector<std::pair<QString, int>>{
                 {QStringLiteral("Write report"), 1}, {QStringLiteral("Review notes"), 3}, {QStringLiteral("Call the bank"), 9},
                 {QStringLiteral("Plan the trip"), 20}, {QStringLiteral("Sort the seeds"), -1}, {QStringLiteral("Tidy the shed"), -1}})
            task(title, days < 0 ? std::nullopt : std::optional<Date>(now + days * 86'400.0));
        const QString done = task(QStringLiteral("Return the book"), now + 2 * 86'400.0);
        setCompleted(done);
        const platform::StoreCalendar errands = h.addList(QStringLiteral("Errands"));
        UserPreferences value = h.preferences->preferences();
        value.justReminderListIDs.insert(errands.calendarIdentifier);
        h.preferences->update(value);
        const QString errand = h.addTask(errands, QStringLiteral("Buy stamps"), now + 86'400.0);
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        return {errand, done};
    }
};

TEST_F(EveningAddListOnWorkerTest, TheListRankedAwayFromTheMainThreadIsTheListRankedInPlace)
{
    const auto [errand, done] = manyTasks();
    openRitual(false);
    h.step(0.1);
    runPreview();
    EveningRitual& state = ritual()->ritual();
    ASSERT_FALSE(state.isLoading());

    const auto load = [&](std::size_t offMainFrom) {
        state.rankOffMainFrom = offMainFrom;
        state.loadTomorrow();
        MainWindowHarness::settle();
        EXPECT_EQ(previews->jobs.size(), 1u);
        runPreview();
        EXPECT_TRUE(MainWindowHarness::settleUntil([&] { return !state.previewInFlight(); }));
        return addList();
    };
    const AddList away = load(0);
    const AddList here = load(std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(away, here);
    // The list holds the open tasks outside the plan's work too, and nothing done.
    EXPECT_NE(std::find(away.sorted.begin(), away.sorted.end(), errand), away.sorted.end());
    EXPECT_EQ(std::find(away.sorted.begin(), away.sorted.end(), done), away.sorted.end());
    EXPECT_EQ(away.sorted.size(), 7u);
    EXPECT_FALSE(away.candidates.empty());
}

TEST_F(EveningAddListOnWorkerTest, ADueDateMovedWhileTheListIsRankedAwayIsRankedFromWhatStands)
{
    // The errand is planned nowhere: the list ranks it by its due date alone.
    const QString errand = manyTasks().first;
    openRitual(false);
    h.step(0.1);
    runPreview();
    EveningRitual& state = ritual()->ritual();
    const double before = state.addListUrgencyByTask().at(errand);

    state.rankOffMainFrom = 0;
    state.loadTomorrow();
    MainWindowHarness::settle();
    ASSERT_EQ(previews->jobs.size(), 1u);
    // Due in three weeks now, edited after the list's copies were made.
    std::optional<platform::Reminder> reminder = h.store->reminder(errand);
    ASSERT_TRUE(reminder);
    reminder->dueDateComponents = platform::DueDateComponents::minuteOf(h.clock.now() + 21 * 86'400.0, h.calendar());
    reminder->dueDateComponents->components.hour.reset();
    reminder->dueDateComponents->components.minute.reset();
    h.store->saveReminder(*reminder);
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    while (!previews->jobs.empty() || state.previewInFlight()) {
        if (!previews->jobs.empty())
            runPreview();
        ASSERT_TRUE(MainWindowHarness::settleUntil([&] { return !state.previewInFlight() || !previews->jobs.empty(); }));
    }
    const AddList landed = addList();

    // The same load ranked in place, from the tasks as they now stand.
    state.rankOffMainFrom = std::numeric_limits<std::size_t>::max();
    state.loadTomorrow();
    MainWindowHarness::settle();
    ASSERT_EQ(previews->jobs.size(), 1u);
    runPreview();
    const AddList here = addList();
    ASSERT_NE(here.urgency.at(errand), before) << "the edit did not move the errand in the list";
    EXPECT_EQ(landed.urgency.at(errand), here.urgency.at(errand)) << "the list was ranked from the tasks before the edit";
    EXPECT_EQ(landed.candidates, here.candidates);
}

// Closing the ritual with tomorrow's commit planned on the worker the test drives.
class EveningCommitOnWorkerTest : public EveningPreviewOnWorkerTest {
protected:
    struct Piece {
        QString taskID;
        double start = 0;
        double seconds = 0;
        bool operator==(const Piece&) const = default;
        friend void PrintTo(const Piece& piece, std::ostream* out)
        {
            *out << piece.taskID.left(8).toStdString() << '@' << std::fixed << piece.start << '+' << piece.seconds;
        }
    };
    using Work = std::vector<Piece>;

    static Work workOf(const std::vector<ScheduledBlockRef>& blocks)
    {
        Work work;
        for (const ScheduledBlockRef& block : blocks) {
            if (isPlainWorkBlock(*block) && !block->isCompleted)
                work.push_back({block->taskID(), block->scheduledTime().timeIntervalSince1970(), block->duration()});
        }
        return work;
    }
    Work sealedWork() const
    {
        const auto found = h.state->sealedSchedules.find(h.calendar().startOfDay(tomorrow()));
        return found == h.state->sealedSchedules.end() ? Work{} : workOf(found->second);
    }
    std::set<QString> chosen() const
    {
        std::set<QString> ids;
        std::set_difference(h.state->lockedInForTomorrow().begin(), h.state->lockedInForTomorrow().end(),
                            h.state->setAsideForTomorrow().begin(), h.state->setAsideForTomorrow().end(),
                            std::inserter(ids, ids.end()));
        return ids;
    }
    // Three tasks, the ritual landed with one of them set aside; the ids of the other two.
    std::set<QString> settleTomorrow()
    {
        const QString report = task(QStringLiteral("Write report"));
        const QString notes = task(QStringLiteral("Review notes"));
        const QString bank = task(QStringLiteral("Call the bank"));
        openRitual(false);
        h.step(0.1);
        runPreview();
        shape();
        for (const QString& id : {report, notes, bank}) {
            if (!h.state->lockedInForTomorrow().contains(id))
                h.state->toggleTomorrowByHand(id);
        }
        shapeAll();
        press(QStringLiteral("ritualRow:") + bank);
        shapeAll();
        EXPECT_EQ(h.state->setAsideForTomorrow(), std::set<QString>{bank});
        return chosen();
    }
    // Lets every shaping pass asked for land.
    void shapeAll()
    {
        for (h.step(0.3); !previews->jobs.empty(); h.step(0.3))
            runPreview();
        shape();
    }
    void closeRitual()
    {
        h.clickTab(QStringLiteral("Tasks"));
        EXPECT_EQ(ritual(), nullptr);
    }
};

TEST_F(EveningCommitOnWorkerTest, ClosingTheRitualSealsOnLandingWhatTheCommitInPlaceSeals)
{
    const std::set<QString> ids = settleTomorrow();
    ASSERT_EQ(ids.size(), 2u);
    // What committing in place plans, asked for just before the close.
    const Work expected = workOf(h.state->planChosenDay(tomorrow(), ids));
    ASSERT_FALSE(expected.empty());
    closeRitual();
    h.step(0.7);
    ASSERT_EQ(previews->jobs.size(), 1u) << "the commit was not planned on the worker";
    EXPECT_TRUE(sealedWork().empty()) << "sealed before the plan landed";

    runPreview();
    EXPECT_TRUE(previews->jobs.empty());
    EXPECT_EQ(sealedWork(), expected);
    // The records follow the sealed blocks: their tasks are locked to tomorrow and their starts armed.
    const std::map<QString, Date> locked = h.state->lockedDayByTask();
    const QString dayKey = QStringLiteral("mirn.task.2025-03-06.");
    std::set<QString> armed;
    for (const QString& id : pendingTaskStarts())
        armed.insert(id.mid(dayKey.size()));
    for (const Piece& piece : expected) {
        const QString& id = piece.taskID;
        ASSERT_TRUE(locked.contains(id)) << id.toStdString();
        EXPECT_TRUE(h.calendar().isSameDay(locked.at(id), tomorrow()));
        EXPECT_TRUE(armed.contains(id)) << id.toStdString();
    }
    EXPECT_EQ(h.state->sealedTaskIDs(tomorrow()), ids);
}

TEST_F(EveningCommitOnWorkerTest, ASecondCommitOrAnEditWhileOneIsPlanningSealsOnceFromWhatStandsNow)
{
    const std::set<QString> ids = settleTomorrow();

    // Lock in, then close before its commit falls due: the close's commit goes to the worker first
    // and the lock-in's replaces it.
    press(QStringLiteral("ritualToEvening"));
    press(QStringLiteral("ritualLockIn"));
    h.step(0.2);
    closeRitual();
    h.step(0.65);
    ASSERT_EQ(previews->jobs.size(), 1u);
    h.step(0.2);
    ASSERT_EQ(previews->jobs.size(), 2u);
    runPreview();
    EXPECT_TRUE(sealedWork().empty()) << "the replaced commit sealed";
    EXPECT_EQ(previews->jobs.size(), 1u);

    // A task comes in while the lock-in's commit plans: what it planned is stale and planned again.
    const Work stale = workOf(h.state->planChosenDay(tomorrow(), ids));
    task(QStringLiteral("Renew the passport"), h.clock.now() + 86'400.0);
    h.step(2.0);
    const Work expected = workOf(h.state->planChosenDay(tomorrow(), ids));
    ASSERT_NE(expected, stale) << "the edit did not change what tomorrow plans";
    runPreview();
    // Planned again on the worker, or, when tomorrow as now shown holds every chosen task (which of
    // them the evening edge carries over turns on the order of their ids), sealed as it is shown.
    if (!previews->jobs.empty()) {
        EXPECT_TRUE(sealedWork().empty()) << "a plan made before the edit was sealed";
        ASSERT_EQ(previews->jobs.size(), 1u) << "the stale commit was planned again more than once";
        runPreview();
    }
    EXPECT_TRUE(previews->jobs.empty());
    EXPECT_EQ(sealedWork(), expected) << "not sealed from what stands after the edit";
    EXPECT_EQ(h.state->mustDoTaskIDs(), ids);
}

// A chosen task's estimate cut in its editor, or the task deleted from its card in the week grid, while
// the lock-in's commit plans on the worker with the edit's own plan waiting behind it: what the commit
// planned from the task as it was is not sealed, and tomorrow is sealed from what the task now owes. A
// deletion waits out its undo as the plan does: the seal that lands meanwhile holds the task until the
// deletion is carried out.
class EveningCommitThroughAnEditTest : public EveningCommitOnWorkerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EveningCommitThroughAnEditTest, AnEditOrADeletionWhileTheCommitPlansIsNotSealedStale)
{
    const bool deleted = GetParam();
    const std::set<QString> ids = settleTomorrow();
    ASSERT_FALSE(ids.empty());
    const QString changed = *ids.begin();
    const auto sealedSeconds = [&](const QString& id) {
        double seconds = 0;
        for (const Piece& piece : sealedWork())
            seconds += piece.taskID == id ? piece.seconds : 0.0;
        return seconds;
    };
    closeRitual();
    h.step(0.7);
    ASSERT_EQ(previews->jobs.size(), 1u) << "the commit was not planned on the worker";

    previews->holdAll = true;
    const UnifiedTask* task = findTask(h.state->unifiedTasks(), changed);
    ASSERT_NE(task, nullptr);
    if (deleted) {
        h.clickTab(QStringLiteral("Schedule"));
        MainWindowHarness::settle();
        auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
        ASSERT_NE(grid, nullptr);
        std::optional<WeekGridView::MenuItem> remove;
        for (int column = 0; column < 7 && !remove; ++column) {
            for (const AccurateTaskLayout& card : grid->column(column).cards()) {
                if (card.block->taskID() != changed)
                    continue;
                for (const WeekGridView::MenuItem& item : grid->cardMenuItems(*card.block))
                    if (item.title == QStringLiteral("Delete"))
                        remove = item;
            }
        }
        ASSERT_TRUE(remove) << "no card of the task to delete from";
        remove->action();
    } else {
        const std::shared_ptr<TaskMeta> meta = task->meta() ? task->meta() : h.state->ensureTaskMeta(*task->reminder());
        ASSERT_GT(meta->estimatedDuration(), 15 * 60.0);
        meta->setEstimatedDuration(15 * 60);
        platform::Reminder reminder = *task->reminder();
        h.state->commitTaskRecordEdit(reminder, meta, true);
    }
    runPreview();
    if (!deleted) {
        EXPECT_TRUE(sealedWork().empty()) << "a plan made before the edit was sealed";
    }
    for (int turns = 0; turns < 40 && (!previews->jobs.empty() || turns < 8); ++turns) {
        if (!previews->jobs.empty())
            runPreview();
        h.step(1.0);
    }
    EXPECT_TRUE(previews->jobs.empty());
    std::set<QString> kept = ids;
    if (deleted)
        kept.erase(changed);
    EXPECT_EQ(h.state->sealedTaskIDs(tomorrow()), kept);
    EXPECT_EQ(sealedSeconds(changed), deleted ? 0.0 : 15 * 60.0) << "sealed with more than it owes";
}

INSTANTIATE_TEST_SUITE_P(ShortenedOrDeleted, EveningCommitThroughAnEditTest, ::testing::Bool());

// The moments a quit can come: the ritual still up (the window closing), within the close's hand-off
// delay, and with the plan on the worker.
enum class QuitMoment { ritualUp, handOffDelay, onTheWorker };

class EveningCommitQuitTest : public EveningCommitOnWorkerTest, public ::testing::WithParamInterface<QuitMoment> {};

TEST_P(EveningCommitQuitTest, AQuitKeepsTheCommitAndTheRelaunchFindsItSealed)
{
    const std::set<QString> ids = settleTomorrow();
    const Work expected = workOf(h.state->planChosenDay(tomorrow(), ids));
    ASSERT_FALSE(expected.empty());
    if (GetParam() != QuitMoment::ritualUp)
        closeRitual();
    if (GetParam() == QuitMoment::onTheWorker) {
        h.step(0.7);
        ASSERT_EQ(previews->jobs.size(), 1u);
    }

    // What the quit does (the state stops its plans); a late landing changes nothing after it.
    h.state->abandonCompositions();
    EXPECT_EQ(sealedWork(), expected);
    if (!previews->jobs.empty())
        runPreview();
    h.step(1.0);
    EXPECT_EQ(sealedWork(), expected);

    QVariantMap kept;
    for (const QString& key : h.defaults.keys())
        kept.insert(key, *h.defaults.object(key));
    MainWindowHarness::Setup setup = eveningSetup();
    setup.storedDefaults = kept;
    MainWindowHarness relaunched(setup);
    relaunched.show();
    EXPECT_EQ(relaunched.state->sealedTaskIDs(tomorrow()), ids);
}

INSTANTIATE_TEST_SUITE_P(Moments, EveningCommitQuitTest,
                         ::testing::Values(QuitMoment::ritualUp, QuitMoment::handOffDelay, QuitMoment::onTheWorker));

}  // namespace
}  // namespace mirn
