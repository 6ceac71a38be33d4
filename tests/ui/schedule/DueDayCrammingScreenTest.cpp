#include "model/WeeklyAvailability.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/schedule/DayColumn.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/shell/MainWindow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kCrammingZone = "America/New_York";

Date crammingAt(int day, int hour, int minute = 0)
{
    return test::dateIn(kCrammingZone, 2025, 3, day, hour, minute);
}

void crammingType(QWidget* field, const QString& line)
{
    QObject* receiver = field->window()->windowHandle() ? static_cast<QObject*>(field->window()->windowHandle()) : field;
    const auto press = [&](int key, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(receiver, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(receiver, &up);
    };
    for (const QChar c : line)
        press(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode(), QString(c));
    press(Qt::Key_Return, QStringLiteral("\r"));
}

// Friday 14 March 2025, 08:00 in New York, on the default week (weekdays 09:00 to 19:00 with lunch at
// noon, the pale band past 17:00) with the weekend closed. Five hours are typed, due Monday.
class DueDayCramming : public ::testing::Test {
protected:
    static MainWindowHarness::Setup fridayMorning()
    {
        MainWindowHarness::Setup setup;
        setup.zone = kCrammingZone;
        setup.now = crammingAt(14, 8);
        return setup;
    }

    DueDayCramming() : h(fridayMorning())
    {
        WeeklyAvailability week = WeeklyAvailability::defaultWeek();
        week.days[0] = DayAvailability::closed(10 * 60, 18 * 60);
        week.days[6] = DayAvailability::closed(10 * 60, 18 * 60);
        week.save(h.defaults);
        h.addList(QStringLiteral("Work"));
        h.show();
        h.window().resize(1440, 900);
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
    }

    // Types a line on the Tasks page and waits for the plan; the id of the task it made.
    QString typeLine(const QString& line)
    {
        h.clickTab(QStringLiteral("Tasks"));
        QWidget* field = h.find<QWidget>(QStringLiteral("quickAddField"));
        EXPECT_TRUE(field);
        if (!field)
            return {};
        field->setFocus();
        h.state->lastCreatedTaskID.reset();
        crammingType(field, line);
        h.step(1);
        EXPECT_TRUE(h.state->lastCreatedTaskID);
        const QString id = h.state->lastCreatedTaskID.value_or(QString());
        h.settleUntil([&] { return !h.state->isSettling(); });
        h.step(4);
        h.settleUntil([&] { return !h.state->isSettling(); });
        return id;
    }

    // The task's cards in the grid's column for the day `offset` days from today, as (start, end).
    std::vector<DateInterval> cardsOf(const QString& id, int offset)
    {
        h.clickTab(QStringLiteral("Schedule"));
        h.step(1);
        auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
        EXPECT_NE(grid, nullptr);
        std::vector<DateInterval> spans;
        if (!grid)
            return spans;
        for (const AccurateTaskLayout& card : grid->column(offset).cards()) {
            if (card.block->taskID() == id && isWorkBlock(*card.block))
                spans.push_back({card.block->scheduledTime(), card.block->endTime()});
        }
        return spans;
    }

    static double secondsIn(const std::vector<DateInterval>& spans, Date from, Date to)
    {
        double seconds = 0.0;
        for (const DateInterval& span : spans)
            seconds += std::max(0.0, std::min(span.end, to) - std::max(span.start, from));
        return seconds;
    }

    MainWindowHarness h;
};

// The five hours lay 100 minutes on Friday and 200 on Monday while hours of Friday stood free. The due
// day takes no more of them than the open day before it, and none in its pale band; work due Monday typed
// after it still finds its time.
TEST_F(DueDayCramming, WorkDueMondayTypedOnFridayIsNotCrammedOnMonday)
{
    const QString grant = typeLine(QStringLiteral("submit grant application by monday 5h"));
    ASSERT_FALSE(grant.isEmpty());
    const std::vector<DateInterval> friday = cardsOf(grant, 0);
    const std::vector<DateInterval> monday = cardsOf(grant, 3);
    const double onFriday = secondsIn(friday, crammingAt(14, 0), crammingAt(15, 0));
    const double onMonday = secondsIn(monday, crammingAt(17, 0), crammingAt(18, 0));
    EXPECT_DOUBLE_EQ(onFriday + onMonday, 5 * 3600.0) << "the five hours are laid before the due";
    EXPECT_GE(onFriday, onMonday) << "the due day takes no more than the open day before it";
    EXPECT_DOUBLE_EQ(secondsIn(monday, crammingAt(17, 17), crammingAt(18, 0)), 0.0) << "nothing in Monday's pale band";
    h.screenshot(QStringLiteral("due-day-cramming-grant"));

    const QString roadmap = typeLine(QStringLiteral("update the roadmap by monday 30m"));
    ASSERT_FALSE(roadmap.isEmpty());
    double roadmapSeconds = 0.0;
    for (int offset : {0, 3}) {
        for (const DateInterval& span : cardsOf(roadmap, offset))
            roadmapSeconds += span.duration();
    }
    EXPECT_DOUBLE_EQ(roadmapSeconds, 30 * 60.0);
}

}  // namespace
}  // namespace mirn
