#include "model/TaskMeta.h"
#include "model/WeeklyAvailability.h"
#include "platform/ModelContainer.h"
#include "platform/ModelContext.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/evening/EveningRitualPanel.h"
#include "ui/evening/EveningRitual.h"
#include "ui/evening/EveningSelectionView.h"
#include "ui/evening/TomorrowsPlanFloat.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

MainWindowHarness::Setup fridayEvening()
{
    MainWindowHarness::Setup setup;
    setup.now = test::dateIn("Europe/Berlin", 2025, 3, 7, 20, 30);  // a Friday evening; tomorrow is Saturday
    return setup;
}

// Saturday painted with the given hours, and one task of 45 minutes in a Work list; `fix` may set more
// of its record before the record is saved and the list read again. Gives the task's id, or an empty one
// when the task could not be found.
template <typename Fix>
QString saturdayWithOneTask(MainWindowHarness& h, const DayAvailability& saturday, const QString& title, Fix fix)
{
    WeeklyAvailability week = WeeklyAvailability::defaultWeek();
    week.days[6] = saturday;
    week.save(h.defaults);
    h.state->setModelContext(&h.container->mainContext());
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString id = h.addTask(work, title);
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    const UnifiedTask* task = findTask(h.state->unifiedTasks(), id);
    if (task == nullptr)
        return {};
    const std::shared_ptr<TaskMeta> meta = h.state->ensureTaskMeta(*task->reminder());
    meta->setEstimatedDuration(45 * 60);
    fix(*meta);
    h.container->mainContext().save();
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    return id;
}

// Saturday holds four open hours, 17:00 to 21:00, painted as stretch hours alone (its edge stands at
// their start), and tomorrow is given one task of 45 minutes: the day is far from full.
TEST(RitualWordsScreen, ADayOfStretchHoursAloneIsNotCalledFullWhileItsEveningIsOpen)
{
    MainWindowHarness h(fridayEvening());
    const QString id = saturdayWithOneTask(h, DayAvailability{17 * 60, 21 * 60, 17 * 60, {}}, QStringLiteral("Water the plants"),
                                           [](TaskMeta&) {});
    ASSERT_FALSE(id.isEmpty());

    h.show();
    h.step(0.05);
    h.settleUntil([&] { return !h.state->isSettling(); });
    for (const QSize size : {QSize(1440, 900), QSize(1000, 700)}) {
        SCOPED_TRACE(size.width());
        h.window().resize(size);
        h.clickTab(QStringLiteral("Schedule"));
        EveningRitualPanel* host = h.find<EveningRitualPanel>();
        ASSERT_NE(host, nullptr);
        if (!host->ritualPresented() && host->tomorrowFloat()->isVisible())
            MainWindowHarness::click(*host->tomorrowFloat());
        h.settleUntil([&] { return h.find<EveningSelectionView>() != nullptr; });
        h.step(1.0);
        EveningSelectionView* view = h.find<EveningSelectionView>();
        ASSERT_NE(view, nullptr);
        EveningRitual& state = view->ritual();
        if (!h.state->lockedInForTomorrow().contains(id))
            h.state->toggleTomorrowByHand(id);
        h.step(0.5);
        h.step(0.5);
        const auto placed = std::find_if(state.previewSchedule().begin(), state.previewSchedule().end(),
                                         [&](const ScheduledBlockRef& block) { return block->taskID() == id; });
        ASSERT_NE(placed, state.previewSchedule().end()) << "tomorrow's hours hold the task";
        EXPECT_TRUE(state.settledSpillingTasks().empty()) << "a day with room for its work spills none of it";
        EXPECT_EQ(h.find<QLabel>(QStringLiteral("ritualOverflowHeadline")), nullptr);
        h.screenshot(QStringLiteral("ritual-stretch-saturday-work-%1").arg(size.width()));

        auto* toEvening = h.find<QAbstractButton>(QStringLiteral("ritualToEvening"));
        ASSERT_NE(toEvening, nullptr);
        MainWindowHarness::click(*toEvening);
        h.step(0.5);
        auto* keepOpen = h.find<QAbstractButton>(QStringLiteral("ritualKeepOpen"));
        ASSERT_NE(keepOpen, nullptr);
        MainWindowHarness::click(*keepOpen);
        h.step(0.5);
        EXPECT_NE(h.find<QWidget>(QStringLiteral("ritualOpenEvening")), nullptr) << "the evening is the person's";
        h.screenshot(QStringLiteral("ritual-stretch-saturday-evening-%1").arg(size.width()));
        MainWindowHarness::click(*h.find<QAbstractButton>(QStringLiteral("ritualToWork")));
        h.step(0.5);
    }
}

// Opens tomorrow's ritual from the Schedule tab and lets its first load land.
EveningSelectionView* openTomorrowsRitual(MainWindowHarness& h)
{
    h.show();
    h.step(0.05);
    h.settleUntil([&] { return !h.state->isSettling(); });
    h.clickTab(QStringLiteral("Schedule"));
    EveningRitualPanel* host = h.find<EveningRitualPanel>();
    if (!host)
        return nullptr;
    if (!host->ritualPresented() && host->tomorrowFloat()->isVisible())
        MainWindowHarness::click(*host->tomorrowFloat());
    h.settleUntil([&] { return h.find<EveningSelectionView>() != nullptr; });
    h.step(1.0);
    return h.find<EveningSelectionView>();
}

// The open-evening text of the evening beat, once the person keeps the evening open.
QString keptOpenEveningNote(MainWindowHarness& h)
{
    auto* toEvening = h.find<QAbstractButton>(QStringLiteral("ritualToEvening"));
    if (!toEvening)
        return QStringLiteral("(no way to the evening)");
    MainWindowHarness::click(*toEvening);
    h.step(0.5);
    if (auto* keepOpen = h.find<QAbstractButton>(QStringLiteral("ritualKeepOpen")))
        MainWindowHarness::click(*keepOpen);
    h.step(0.5);
    auto* note = h.find<QLabel>(QStringLiteral("ritualOpenEveningNote"));
    return note ? note->text() : QStringLiteral("(no open evening)");
}

// Saturday's hours run 09:00 to 21:00 with the edge at 17:00, and its task is fixed at 19:00 by the
// person (with, in the second case, a call fixed at 20:30): it lies past the edge, but the day has its
// whole morning and afternoon free. It is not a full day, and its evening is neither said to take
// spilled work nor to ask nothing: the note names what the person fixed there.
TEST(RitualWordsScreen, ADayWithRoomBeforeItsEdgeIsNotCalledFullForWorkFixedInItsEvening)
{
    struct Case {
        bool withCall;
        const char* note;
    };
    for (const Case& c : {Case{false, "Only Choir rehearsal at 7 is asked of it."},
                          Case{true, "Only Choir rehearsal at 7 and one more are asked of it."}}) {
        SCOPED_TRACE(c.note);
        MainWindowHarness h(fridayEvening());
        const QString id = saturdayWithOneTask(h, DayAvailability{9 * 60, 21 * 60, 17 * 60, {}}, QStringLiteral("Choir rehearsal"),
                                               [](TaskMeta& meta) { meta.setLockedStartTime(test::dateIn("Europe/Berlin", 2025, 3, 8, 19, 0)); });
        ASSERT_FALSE(id.isEmpty());
        QString call;
        if (c.withCall) {
            call = h.addTask(*findTask(h.state->unifiedTasks(), id)->reminder()->calendar, QStringLiteral("Call mum"));
            h.state->fetchUnifiedTasks();
            MainWindowHarness::settle();
            const std::shared_ptr<TaskMeta> meta = h.state->ensureTaskMeta(*findTask(h.state->unifiedTasks(), call)->reminder());
            meta->setEstimatedDuration(20 * 60);
            meta->setLockedStartTime(test::dateIn("Europe/Berlin", 2025, 3, 8, 20, 30));
            h.container->mainContext().save();
            h.state->fetchUnifiedTasks();
            MainWindowHarness::settle();
        }

        EveningSelectionView* view = openTomorrowsRitual(h);
        ASSERT_NE(view, nullptr);
        EveningRitual& state = view->ritual();
        for (const QString& each : {id, call}) {
            if (!each.isEmpty() && !h.state->lockedInForTomorrow().contains(each))
                h.state->toggleTomorrowByHand(each);
        }
        h.step(0.5);
        h.step(0.5);
        const auto placed = std::find_if(state.previewSchedule().begin(), state.previewSchedule().end(),
                                         [&](const ScheduledBlockRef& block) { return block->taskID() == id; });
        ASSERT_NE(placed, state.previewSchedule().end());
        ASSERT_TRUE((*placed)->crossedEdge) << "the rehearsal lies past the edge";
        EXPECT_TRUE(state.settledSpillingTasks().empty()) << "a day with its hours free is not full";
        EXPECT_EQ(h.find<QLabel>(QStringLiteral("ritualOverflowHeadline")), nullptr);
        h.screenshot(QStringLiteral("ritual-evening-fixed-work"));
        EXPECT_EQ(keptOpenEveningNote(h).toStdString(), c.note);
        h.screenshot(QStringLiteral("ritual-evening-fixed-note"));
    }
}

// A day whose hours before the edge are all taken does spill into the evening: the work beat says so,
// and the evening beat no longer says that nothing is asked of the evening.
TEST(RitualWordsScreen, AFullDaysEveningIsNotSaidToAskNothing)
{
    MainWindowHarness h(fridayEvening());
    h.state->setModelContext(&h.container->mainContext());
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString id = h.addTask(work, QStringLiteral("Essay"));
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    EveningSelectionView* view = openTomorrowsRitual(h);
    ASSERT_NE(view, nullptr);
    EveningRitual& state = view->ritual();
    if (!h.state->lockedInForTomorrow().contains(id))
        h.state->toggleTomorrowByHand(id);
    h.step(0.5);
    h.step(0.5);

    const Date tomorrow = h.state->startOfTomorrow();
    const Date edge = state.tomorrowEdge();
    ScheduledBlockRef taken = ScheduledBlock::make(QStringLiteral("other work"), tomorrow, SchedulingState::suggested, edge - tomorrow, 0.5);
    ScheduledBlockRef spill = ScheduledBlock::make(id, edge, SchedulingState::suggested, 3600, 0.5);
    spill->taskTitle = QStringLiteral("Essay");
    spill->crossedEdge = true;
    state.applyShapedPreview({taken, spill});
    ASSERT_EQ(state.settledSpillingTasks().size(), 1u);
    EXPECT_EQ(state.overflowReadout().headline, QStringLiteral("That's a full day, so one of these lands in your evening."));
    MainWindowHarness::settle();
    EXPECT_EQ(keptOpenEveningNote(h), QStringLiteral("Only the work the day cannot hold runs into it."));
}

}  // namespace
}  // namespace mirn
