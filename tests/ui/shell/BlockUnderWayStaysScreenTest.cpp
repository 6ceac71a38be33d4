/*
 * Starts a block a few minutes before its planned time in a whole main window, then checks that
 * later changes leave the running block where it is. The fixture's set-up locks tomorrow, starts
 * the timer and records reference values: the block's own span, the span counted from the timer's
 * start, and the time text of the task's row. The tests then disturb the state and read the week
 * grid, the calendar files and the Tasks page again. Reading a page clicks its tab and steps the
 * clock by half a second, so those checks also move time on.
 */
#include "calendar/FocusEvents.h"
#include "model/TaskMeta.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/evening/TomorrowsPlanFloat.h"
#include "ui/schedule/DayColumn.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/tasks/TaskRowView.h"
#include "ui/tasks/TasksView.h"
#include "../evening/RitualSteps.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <algorithm>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

// The window runs in this zone and the test's dates are built in it, so 18:00 means the same
// moment on both sides. The due line written by the outside-edit test spells the same zone out.
constexpr const char* kUnderWayZone = "Europe/Berlin";

Date wednesdayAt(int hour, int minute)
{
    return test::dateIn(kUnderWayZone, 2025, 3, 5, hour, minute);
}

// Where a block stands, in whole seconds since 1970: start and end.
using Span = std::pair<qint64, qint64>;

// The casts drop fractions of a second. iCalendar times hold whole seconds, and spans from the
// state and from the files are compared for exact equality.
Span spanOf(Date start, Date end)
{
    return {static_cast<qint64>(start.timeIntervalSince1970()), static_cast<qint64>(end.timeIntervalSince1970())};
}

// The start and end of the event a file holds for the task, read with libical as another calendar
// program reads it; none when the file holds none for it.
std::optional<Span> eventSpanInFile(const QString& path, const QString& taskID)
{
    QFile file(path);
    // An unreadable file gives the same answer as a file without the event; callers cannot tell
    // the two apart.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The temporary byte array lives until the end of this statement, which is long enough because
    // the parser builds its own tree from the text.
    icalcomponent* root = icalparser_parse_string(file.readAll().constData());
    if (!root)
        return std::nullopt;
    std::optional<Span> span;
    // The search ends at the first match, so one file yields at most one span even if it held two
    // events for the task.
    for (icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event && !span;
         event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        icalproperty* url = icalcomponent_get_first_property(event, ICAL_URL_PROPERTY);
        // The slash is part of the comparison so that an id matches only as the whole last segment
        // of the URL: "B1" does not match ".../AB1". Events without a URL are passed over.
        if (!url || !QString::fromUtf8(icalproperty_get_url(url)).endsWith(QLatin1Char('/') + taskID))
            continue;
        // libical takes the fields as standing in the zone passed here, so the result is the true
        // moment for times the file writes in UTC.
        const auto seconds = [](icaltimetype time) {
            return static_cast<qint64>(icaltime_as_timet_with_zone(time, icaltimezone_get_utc_timezone()));
        };
        span = Span{seconds(icalcomponent_get_dtstart(event)), seconds(icalcomponent_get_dtend(event))};
    }
    // Frees the whole tree, events and URL strings included; the span holds plain numbers and
    // outlives it.
    icalcomponent_free(root);
    return span;
}

// A Wednesday afternoon: "text Meera" is next on the plan, and tomorrow, locked in, holds the rubric.
// The person starts Meera from the Now screen a few minutes before its planned time.
class BlockUnderWayScreenTest : public ::testing::Test {
protected:
    // The steps depend on their order: tomorrow is locked first, then the clock moves close to the
    // block, then the timer starts, and only then are the reference values taken. A fatal
    // assertion here makes googletest skip the test body, so no test runs on a half-built state.
    void SetUp() override
    {
        work = h.addList(QStringLiteral("Work"));
        meera = h.addTask(work, QStringLiteral("text Meera"), wednesdayAt(18, 0), true);
        rubric = h.addTask(work, QStringLiteral("grade the rubric"), test::dateIn(kUnderWayZone, 2025, 3, 7, 17, 0), true);
        h.addTask(work, QStringLiteral("expense report"), test::dateIn(kUnderWayZone, 2025, 3, 6, 17, 0), true);
        h.addTask(work, QStringLiteral("book flights"), wednesdayAt(20, 0), true);
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        h.show();
        h.step(0.05);
        // The ritual and the search for Meera's block both work from the plan, so wait until
        // blocks exist and the state has come to rest.
        h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
        h.step(60.0);

        ASSERT_NE(test::openRitualFromSchedule(h), nullptr);
        h.step(0.5);
        // The loop walks a copy because each toggle changes the locked set.
        for (const QString& id : std::set<QString>(h.state->lockedInForTomorrow())) {
            if (id != rubric)
                h.state->toggleTomorrowByHand(id);
        }
        // A toggle flips membership, so it must be left out when the rubric is already locked in;
        // toggling then would take it out.
        if (!h.state->lockedInForTomorrow().contains(rubric))
            h.state->toggleTomorrowByHand(rubric);
        h.step(0.5);
        ASSERT_TRUE(test::goToTheEveningAndKeepItOpen(h));
        ASSERT_TRUE(test::lockInTomorrow(h));
        ASSERT_EQ(h.state->lockedDay(rubric), std::optional<Date>(h.state->startOfTomorrow()));

        const std::optional<Span> planned = onSchedule();
        ASSERT_TRUE(planned) << "no block of Meera today";
        const Date start = Date::fromTimeIntervalSince1970(static_cast<double>(planned->first));
        ASSERT_GT(start, h.clock.now() + 120.0) << "Meera's block is not ahead";
        // Steps by the distance to the start less six minutes. With a block at 17:00 and the clock
        // at 16:10 that is 3000 - 360 = 2640 seconds, which lands on 16:54.
        h.step(start - 360.0 - h.clock.now());  // six minutes early
        h.clickTab(QStringLiteral("Now"));
        auto* startButton = h.find<QAbstractButton>(QStringLiteral("nowStart"));
        ASSERT_NE(startButton, nullptr);
        MainWindowHarness::click(*startButton);
        h.step(1.0);
        ASSERT_TRUE(h.state->activeTimerBlock());
        ASSERT_EQ(h.state->activeTimerBlock()->taskID(), meera);
        h.step(60.0);
        underWay = spanOf(h.state->activeTimerBlock()->scheduledTime(), h.state->activeTimerBlock()->endTime());
        ASSERT_EQ(onSchedule(), std::optional<Span>(underWay));
        // Counted from the timer and not from the plan: a 30-minute block started at 16:54 gives
        // 16:54 to 17:24, whatever start the block itself carries.
        running = spanOf(*h.state->timerStartTime(), *h.state->timerStartTime() + h.state->activeTimerBlock()->duration());
        // Comparing with a list of one also rules out a second event left over at the planned
        // time.
        ASSERT_EQ(inTheFolder(), std::vector<Span>{running}) << "the own calendar shows the block from the timer's start";
        // An empty text would stand for a missing page, row or time, and later comparisons of
        // empty with empty would pass without showing anything; hence the check that follows.
        tasksLine = inTasks();
        ASSERT_FALSE(tasksLine.isEmpty());
        // Reading the row left the window on Tasks; the test bodies begin on the Schedule page.
        h.clickTab(QStringLiteral("Schedule"));
        h.step(0.5);
    }

    // Meera's open block today in the week grid's column of today.
    std::optional<Span> onSchedule()
    {
        h.clickTab(QStringLiteral("Schedule"));
        h.step(0.5);
        auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
        if (!grid)
            return std::nullopt;
        // A finished block of the same task may share the column, so completed cards are skipped
        // and the first open one counts.
        for (const AccurateTaskLayout& card : grid->column(0).cards()) {
            if (card.block->taskID() == meera && !card.block->isCompleted)
                return spanOf(card.block->scheduledTime(), card.block->endTime());
        }
        return std::nullopt;
    }

    // Meera's events in the own calendar today, as another program reads the folder's files.
    std::vector<Span> inTheFolder() const
    {
        std::vector<Span> spans;
        // Without an own calendar the list stays empty, which then fails the caller's comparison
        // with the running span.
        const auto own = h.calendarManager->focusCalendarForSeal(h.store->calendars(platform::EntityType::event));
        if (!own)
            return spans;
        const QDir folder(h.store->rootPath() + QLatin1Char('/') + own->calendarIdentifier);
        for (const QString& name : folder.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            const std::optional<Span> span = eventSpanInFile(folder.filePath(name), meera);
            if (span)
                spans.push_back(*span);
        }
        // The files are listed by name, which says nothing about time; sorting by start and then
        // end makes the result comparable.
        std::sort(spans.begin(), spans.end());
        return spans;
    }

    // The time Meera's row shows on the Tasks page.
    QString inTasks()
    {
        h.clickTab(QStringLiteral("Tasks"));
        h.step(0.5);
        auto* page = h.find<TasksView>();
        const TaskRowView* row = page ? page->rowView(meera) : nullptr;
        return row ? row->inputs().scheduledTime.value_or(QString()) : QString();
    }

    // The timer runs on the block where it stood, and every view shows it there; the Tasks page too
    // while the task's due keeps its row in today.
    void expectUnderWayWhereItWas(const char* when, bool dueToday = true)
    {
        // The lines below dereference the block. A fatal assertion leaves only this helper, so the
        // calling test goes on after it.
        ASSERT_TRUE(h.state->activeTimerBlock()) << when << ": the timer ended";
        EXPECT_EQ(h.state->activeTimerBlock()->taskID(), meera) << when;
        EXPECT_FALSE(h.state->isTimerPaused()) << when;
        EXPECT_EQ(spanOf(h.state->activeTimerBlock()->scheduledTime(), h.state->activeTimerBlock()->endTime()), underWay) << when;
        EXPECT_EQ(onSchedule(), std::optional<Span>(underWay)) << when << ": on the Schedule";
        EXPECT_EQ(inTheFolder(), std::vector<Span>{running}) << when << ": in the calendar folder";
        if (dueToday) {
            EXPECT_EQ(inTasks().toStdString(), tasksLine.toStdString()) << when << ": in Tasks";
        }
    }

    // Declared first, so it is built before the other members and destroyed after them. The
    // lambda, called on the spot, fills in zone and start time before the window is constructed.
    MainWindowHarness h{[] {
        MainWindowHarness::Setup setup;
        setup.zone = kUnderWayZone;
        setup.now = wednesdayAt(16, 0);
        return setup;
    }()};
    platform::StoreCalendar work;
    QString meera;
    QString rubric;
    // the block's own scheduled start and end, as the state and the week grid give them
    Span underWay;
    Span running;  // where the timer runs it, from its start for the block's length
    QString tasksLine;
};

TEST_F(BlockUnderWayScreenTest, DeletingTomorrowsLockedTaskLeavesTheBlockUnderWayWhereItIs)
{
    // The store is asked as well, so the checks below are known to follow a real deletion. The
    // second round, a minute later, catches a replan that comes with a delay.
    ASSERT_TRUE(test::deleteFromItsCard(h, 1, rubric));
    EXPECT_FALSE(h.store->reminder(rubric));
    expectUnderWayWhereItWas("after the delete");
    h.step(60.0);
    expectUnderWayWhereItWas("a minute later");
}

TEST_F(BlockUnderWayScreenTest, AnotherProgramMovingTheRunningTasksDueKeepsItsTimerAndItsBlock)
{
    // Must come before the file is rewritten, so that the change is noticed.
    h.calendarManager->registerStoreChangeObserver();
    const QString file = h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier + QLatin1Char('/') + meera + QStringLiteral(".ics");
    ASSERT_TRUE(test::rewriteDueLine(file, "DUE;TZID=Europe/Berlin:20250306T120000")) << file.toStdString();
    // The folder's watch tells on its own time; then the store settles and the change pass runs.
    QElapsedTimer waited;
    // This wait is in real time, because file-watch events arrive through Qt's event loop and not
    // through the harness's clock. The steps after it add 10 x 0.5 = 5 seconds of harness time.
    waited.start();
    while (waited.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 10; ++i)
        h.step(0.5);
    const UnifiedTask* edited = findTask(h.state->unifiedTasks(), meera);
    ASSERT_NE(edited, nullptr);
    // Proves the new due was read; otherwise the test would pass simply because nothing had
    // happened.
    ASSERT_EQ(edited->dueDate(h.calendar()), std::optional<Date>(test::dateIn(kUnderWayZone, 2025, 3, 6, 12, 0))) << "the edit was not read";

    expectUnderWayWhereItWas("after the outside edit", false);
    h.step(60.0);
    expectUnderWayWhereItWas("a minute later", false);
}

TEST_F(BlockUnderWayScreenTest, TheOwnCalendarShowsTheBlockUnderWayWhereItRunsPastItsPlannedEnd)
{
    const Date plannedEnd = Date::fromTimeIntervalSince1970(static_cast<double>(running.second));
    // Four minutes past the end counted from the timer: for a run of 16:54 to 17:24 the clock now
    // stands at 17:28.
    h.step(plannedEnd + 240.0 - h.clock.now());
    ASSERT_TRUE(h.state->activeTimerBlock());
    const std::vector<Span> shown = inTheFolder();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().first, running.first) << "it starts where the timer started";
    EXPECT_GE(shown.front().second, static_cast<qint64>(h.clock.now().timeIntervalSince1970())) << "and runs on past now";
    // Ten minutes more, 17:38 in that example. An end extended just once would now lie in the
    // past, so the event has to keep growing while its start stays fixed.
    h.step(600.0);
    const std::vector<Span> later = inTheFolder();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later.front().first, running.first);
    EXPECT_GE(later.front().second, static_cast<qint64>(h.clock.now().timeIntervalSince1970()));
}

}  // namespace
}  // namespace mirn
