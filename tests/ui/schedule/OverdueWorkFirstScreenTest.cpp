#include "model/WeeklyAvailability.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/UnifiedTask.h"
#include "state/MirnArch.h"
#include "support/KeyPresses.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kZone = "America/New_York";

bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator walk(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString source = walk.next();
        const QString target = to + source.mid(from.size());
        if (walk.fileInfo().isDir()) {
            QDir().mkpath(target);
            continue;
        }
        if (!QFile::copy(source, target))
            return false;
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

// A task another program writes into a list's folder: due on `due` (YYYYMMDD), `minutes` long when given.
struct OutsideTask {
    QString uid;
    QString title;
    QString due;
    int minutes = 0;
};

bool writeOutsideTask(const QString& folder, const OutsideTask& task)
{
    const QString estimate = task.minutes > 0 ? QStringLiteral("ESTIMATED-DURATION:PT%1M\r\n").arg(task.minutes) : QString();
    const QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//example.org//todo cli//EN\r\nBEGIN:VTODO\r\n"
                                        "UID:%1\r\nDTSTAMP:20261216T000000Z\r\nSUMMARY:%2\r\nDUE;VALUE=DATE:%3\r\n%4"
                                        "STATUS:NEEDS-ACTION\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
                             .arg(task.uid, task.title, task.due, estimate);
    QFile file(folder + QLatin1Char('/') + QString(task.uid).replace(QLatin1Char('@'), QLatin1Char('-')) + QStringLiteral(".ics"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// Today's open work as the screens show it, by task: whether the task is overdue, and its blocks.
struct TodaysWork {
    struct Piece {
        QString title;
        Date start;
        Date end;
        bool overdue = false;
    };
    std::vector<Piece> pieces;  // by start

    std::string describe(const platform::Calendar& calendar) const
    {
        std::ostringstream out;
        for (const Piece& piece : pieces) {
            const platform::DateComponents at = calendar.components(piece.start);
            out << "\n  " << at.hour.value_or(0) << ':' << (at.minute.value_or(0) < 10 ? "0" : "") << at.minute.value_or(0) << ' '
                << int((piece.end - piece.start) / 60) << "m " << (piece.overdue ? "overdue " : "") << piece.title.toStdString();
        }
        return out.str();
    }
    double overdueSeconds() const
    {
        double seconds = 0.0;
        for (const Piece& piece : pieces)
            seconds += piece.overdue ? piece.end - piece.start : 0.0;
        return seconds;
    }
    // Later work laid ahead of overdue work: seconds of later work starting before an overdue piece.
    double laterAheadOfOverdue() const
    {
        const auto lastOverdue = std::find_if(pieces.rbegin(), pieces.rend(), [](const Piece& piece) { return piece.overdue; });
        if (lastOverdue == pieces.rend())
            return 0.0;
        double seconds = 0.0;
        for (const Piece& piece : pieces) {
            if (!piece.overdue && piece.start < lastOverdue->start)
                seconds += piece.end - piece.start;
        }
        return seconds;
    }
    std::optional<Date> firstOverdueStart() const
    {
        for (const Piece& piece : pieces) {
            if (piece.overdue)
                return piece.start;
        }
        return std::nullopt;
    }
};

// `daysOn`: the day counted from today.
TodaysWork todaysWork(MainWindowHarness& h, int daysOn = 0)
{
    const platform::Calendar current = h.calendar();
    const Date now = h.clock.now();
    const Date today = current.startOfDay(now);
    TodaysWork work;
    for (const ScheduledBlockRef& block : h.state->blocks(current.startOfDay(current.addingDays(daysOn, today)))) {
        if (!isPlainWorkBlock(*block) || block->isCompleted || block->endTime() <= now)
            continue;
        const UnifiedTask* task = findTask(h.state->unifiedTasks(), block->taskID());
        if (!task)
            continue;
        const std::optional<Date> due = task->dueDate(current);
        work.pieces.push_back({task->title(), block->scheduledTime(), block->endTime(), due && current.startOfDay(*due) < today});
    }
    std::sort(work.pieces.begin(), work.pieces.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return work;
}

class OverdueWorkFirstScreenTest : public ::testing::Test {
protected:
    MainWindowHarness::Setup setupAt(Date now) const
    {
        MainWindowHarness::Setup setup;
        setup.zone = kZone;
        setup.now = now;
        setup.calendarsFolder = calendars;
        setup.defaultsFile = home.filePath(QStringLiteral("co.quorix.Mirn.json"));
        setup.modelFile = home.filePath(QStringLiteral("default.store"));
        setup.preferencesReachTheApp = true;
        return setup;
    }
    static void settlePlan(MainWindowHarness& h)
    {
        h.step(0.05);
        h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
        for (int i = 0; i < 4; ++i) {
            h.step(0.5);
            h.settleUntil([&] { return !h.state->isSettling(); });
        }
    }
    // Every day open 07:00-22:00, the evening held back from 20:00.
    static void openEveryDayFromSevenToTen(MainWindowHarness& h)
    {
        WeeklyAvailability week = WeeklyAvailability::defaultWeek();
        for (DayAvailability& day : week.days)
            day = DayAvailability{7 * 60, 22 * 60, 20 * 60, {}};
        h.preferences->setWeeklyAvailability(week);
    }
    void launch(Date now)
    {
        if (current) {
            current->state->abandonCompositions();
            earlier.push_back(std::move(current));
        }
        current = std::make_unique<MainWindowHarness>(setupAt(now));
        current->show();
        settlePlan(*current);
    }
    // Types the line into the Tasks page's quick add, lets its reading run and presses Return.
    void type(const QString& line)
    {
        MainWindowHarness& h = *current;
        h.clickTab(QStringLiteral("Tasks"));
        auto* quick = h.find<TasksQuickAddLine>();
        ASSERT_NE(quick, nullptr);
        quick->field()->setFocus();
        test::typeInto(quick->field(), line);
        h.step(0.8);
        h.step(0.6);
        test::pressKey(quick->field(), Qt::Key_Return, QStringLiteral("\r"));
        settlePlan(h);
    }
    // The folder's watch is told on its own time; the clock then moves on as the change pass settles.
    void settleTheChangePass()
    {
        MainWindowHarness& h = *current;
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < 150) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        for (int i = 0; i < 8; ++i) {
            h.step(5.0);
            h.settleUntil([&] { return !h.state->isSettling(); });
        }
    }
    // Overdue work first: at the first open time, and no later work ahead of it.
    void expectOverdueFirst(const char* when, double overdueSeconds)
    {
        MainWindowHarness& h = *current;
        const TodaysWork work = todaysWork(h);
        const std::string shown = work.describe(h.calendar());
        EXPECT_NEAR(work.overdueSeconds(), overdueSeconds, 60.0) << when << shown;
        EXPECT_EQ(work.laterAheadOfOverdue(), 0.0) << when << shown;
        const std::optional<Date> first = work.firstOverdueStart();
        ASSERT_TRUE(first.has_value()) << when << shown;
        EXPECT_LE(*first - h.clock.now(), 10 * 60.0) << when << ": overdue work waits while time stands free" << shown;
    }

    QTemporaryDir home;
    QString calendars;  // none: the first window's own tree
    std::vector<std::unique_ptr<MainWindowHarness>> earlier;
    std::unique_ptr<MainWindowHarness> current;
};

// The home as the app left it at 14:01: three overdue tasks another program added, three lines typed
// after them; today's free time runs 14:05-15:00 and 16:00 on.
TEST_F(OverdueWorkFirstScreenTest, AHomeWithOverdueWorkBehindLaterWorkOpensWithOverdueWorkFirst)
{
    ASSERT_TRUE(copyFolder(QStringLiteral(MIRN_TEST_FIXTURES "/overdue-behind-later"), home.path()));
    calendars = home.filePath(QStringLiteral("Calendars"));
    launch(test::dateIn(kZone, 2026, 12, 25, 14, 1));
    expectOverdueFirst("on opening", 90 * 60.0);
    launch(test::dateIn(kZone, 2026, 12, 25, 14, 3));
    expectOverdueFirst("on opening again", 90 * 60.0);
}

// The same home with today not sealed: the composition over the plan on screen, whose later lines stand
// ahead of the overdue work, lays the overdue work at the first open time rather than keep its late times.
TEST_F(OverdueWorkFirstScreenTest, AnUnsealedHomeWithOverdueWorkBehindLaterWorkOpensWithOverdueWorkFirst)
{
    ASSERT_TRUE(copyFolder(QStringLiteral(MIRN_TEST_FIXTURES "/overdue-behind-later"), home.path()));
    calendars = home.filePath(QStringLiteral("Calendars"));
    QFile defaults(home.filePath(QStringLiteral("co.quorix.Mirn.json")));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    QJsonObject suite = QJsonDocument::fromJson(defaults.readAll()).object();
    defaults.close();
    for (const QString& key : suite.keys()) {
        if (key.startsWith(QStringLiteral("mirn.sealedSchedules")))
            suite.remove(key);
    }
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly | QIODevice::Truncate));
    defaults.write(QJsonDocument(suite).toJson());
    defaults.close();
    launch(test::dateIn(kZone, 2026, 12, 25, 14, 1));
    expectOverdueFirst("on opening", 90 * 60.0);
}

// The same home opened at 17:35, after both of today's meetings: the evening cannot take the
// two-hour slides task due Wednesday, so it goes on to a later day before its due, not nowhere, and
// into the room those days leave open without lying over anything they hold.
TEST_F(OverdueWorkFirstScreenTest, WorkTodaysEveningCannotTakeGoesToALaterDayBeforeItsDue)
{
    ASSERT_TRUE(copyFolder(QStringLiteral(MIRN_TEST_FIXTURES "/overdue-behind-later"), home.path()));
    calendars = home.filePath(QStringLiteral("Calendars"));
    for (const int minute : {35, 37}) {
        launch(test::dateIn(kZone, 2026, 12, 25, 17, minute));
        MainWindowHarness& h = *current;
        const platform::Calendar calendar = h.calendar();
        const auto slides = std::find_if(h.state->unifiedTasks().begin(), h.state->unifiedTasks().end(),
                                         [](const UnifiedTask& task) { return task.title().contains(QStringLiteral("slides")); });
        ASSERT_NE(slides, h.state->unifiedTasks().end());
        const std::optional<Date> due = slides->dueDate(calendar);
        ASSERT_TRUE(due.has_value());
        double planned = 0.0;
        for (Date day = calendar.startOfDay(h.clock.now()); day <= calendar.startOfDay(*due); day = calendar.addingDays(1, day)) {
            const std::vector<ScheduledBlockRef> shown = h.state->blocks(day);
            for (const ScheduledBlockRef& block : shown) {
                if (!isWorkBlock(*block) || block->isCompleted || block->endTime() <= h.clock.now())
                    continue;
                if (isPlainWorkBlock(*block) && block->taskID() == slides->id())
                    planned += block->duration();
                for (const ScheduledBlockRef& other : shown) {
                    EXPECT_FALSE(other != block && other->duration() > 0.0 && other->scheduledTime() < block->endTime()
                                 && block->scheduledTime() < other->endTime())
                        << "at 17:" << minute << ": work at " << calendar.components(block->scheduledTime()).hour.value_or(0) << ':'
                        << calendar.components(block->scheduledTime()).minute.value_or(0) << " lies over "
                        << other->taskID().toStdString();
                }
            }
        }
        const auto& named = h.state->lastUnplacedTaskIDs();
        EXPECT_NEAR(planned, 120 * 60.0, 60.0) << "at 17:" << minute << ", named: "
                                               << (std::find(named.begin(), named.end(), slides->id()) != named.end());
        h.clickTab(QStringLiteral("Schedule"));
        h.screenshot(QStringLiteral("overdue-behind-later-schedule-17%1").arg(minute));
    }
}

// Another program writes three overdue tasks while the window runs, a meeting later in the day; two
// lines typed next; then the app opened again over what it kept.
TEST_F(OverdueWorkFirstScreenTest, OverdueTasksAddedByAnotherProgramGoFirstThroughTypedLinesAndARelaunch)
{
    const Date start = test::dateIn(kZone, 2026, 12, 25, 13, 41);
    launch(start);
    MainWindowHarness& h = *current;
    openEveryDayFromSevenToTen(h);
    const platform::StoreCalendar events = h.addCalendar(QStringLiteral("Calendar"), {0.3, 0.6, 0.4, 1.0});
    const Date today = h.calendar().startOfDay(start);
    h.addEvent(events, QStringLiteral("Product demo"), today + 15 * 3600.0, today + 16 * 3600.0);
    const platform::StoreCalendar list = h.addList(QStringLiteral("Work"));
    calendars = h.store->rootPath();
    settlePlan(h);

    const QString folder = h.store->rootPath() + QLatin1Char('/') + list.calendarIdentifier;
    for (const OutsideTask& task : {OutsideTask{QStringLiteral("overdue-0@todo.example.org"), QStringLiteral("send the signed lease back"),
                                                QStringLiteral("20261223")},
                                    OutsideTask{QStringLiteral("overdue-1@todo.example.org"),
                                                QStringLiteral("reply to the school about the trip"), QStringLiteral("20261224")},
                                    OutsideTask{QStringLiteral("overdue-2@todo.example.org"), QStringLiteral("submit the expense claim"),
                                                QStringLiteral("20261224")}})
        ASSERT_TRUE(writeOutsideTask(folder, task));
    settleTheChangePass();
    ASSERT_EQ(std::count_if(h.state->unifiedTasks().begin(), h.state->unifiedTasks().end(),
                            [](const UnifiedTask& task) { return task.id().startsWith(QStringLiteral("overdue-")); }),
              3);
    expectOverdueFirst("after the change pass", 90 * 60.0);

    type(QStringLiteral("email the landlord by tuesday 20m"));
    type(QStringLiteral("book the car service by thursday 30m"));
    expectOverdueFirst("after two typed lines", 90 * 60.0);

    launch(start + 20 * 60.0);
    expectOverdueFirst("after a relaunch", 90 * 60.0);
}


// Late in the day, later work already laid on tomorrow's first hours; another program then adds more
// overdue work than today holds: what today cannot take goes first tomorrow, not behind the later work.
TEST_F(OverdueWorkFirstScreenTest, OverdueWorkTodayCannotHoldLeadsTomorrowAheadOfLaterWorkShownThere)
{
    const Date start = test::dateIn(kZone, 2026, 12, 25, 19, 30);
    launch(start);
    MainWindowHarness& h = *current;
    openEveryDayFromSevenToTen(h);
    const platform::StoreCalendar list = h.addList(QStringLiteral("Work"));
    calendars = h.store->rootPath();
    settlePlan(h);
    type(QStringLiteral("draft the garden plan by wednesday 60m"));
    type(QStringLiteral("sort the photo archive by wednesday 60m"));
    ASSERT_GT(todaysWork(h, 1).pieces.size(), 0u) << "later work laid tomorrow" << todaysWork(h, 1).describe(h.calendar());

    const QString folder = h.store->rootPath() + QLatin1Char('/') + list.calendarIdentifier;
    const std::vector<const char*> overdue = {"file the insurance claim", "return the library books", "renew the parking permit",
                                              "pay the plumber"};
    for (std::size_t i = 0; i < overdue.size(); ++i)
        ASSERT_TRUE(writeOutsideTask(folder, {QStringLiteral("spill-%1@todo.example.org").arg(i), QString::fromLatin1(overdue[i]),
                                              QStringLiteral("20261223"), 60}));
    settleTheChangePass();
    const TodaysWork tomorrow = todaysWork(h, 1);
    const std::string shown = "\ntoday:" + todaysWork(h).describe(h.calendar()) + "\ntomorrow:" + tomorrow.describe(h.calendar());
    ASSERT_GT(tomorrow.overdueSeconds(), 0.0) << shown;
    EXPECT_EQ(tomorrow.laterAheadOfOverdue(), 0.0) << shown;
}

// Late in the day another program adds an overdue task longer than the time left before a call that
// ends at the evening: it starts in that time and goes on after the call, and a line typed next goes
// behind it.
TEST_F(OverdueWorkFirstScreenTest, OverdueWorkLongerThanTheTimeBeforeTheEveningStartsInItThroughTheChangePass)
{
    const Date start = test::dateIn(kZone, 2026, 12, 25, 18, 40);
    launch(start);
    MainWindowHarness& h = *current;
    openEveryDayFromSevenToTen(h);
    const platform::StoreCalendar events = h.addCalendar(QStringLiteral("Calendar"), {0.3, 0.6, 0.4, 1.0});
    const Date today = h.calendar().startOfDay(start);
    h.addEvent(events, QStringLiteral("Call with the builder"), today + 19.75 * 3600.0, today + 20 * 3600.0);
    const platform::StoreCalendar list = h.addList(QStringLiteral("Work"));
    calendars = h.store->rootPath();
    settlePlan(h);

    const QString folder = h.store->rootPath() + QLatin1Char('/') + list.calendarIdentifier;
    ASSERT_TRUE(writeOutsideTask(folder, {QStringLiteral("long-overdue@todo.example.org"), QStringLiteral("finish the tax return"),
                                          QStringLiteral("20261223"), 90}));
    settleTheChangePass();
    ASSERT_NE(findTask(h.state->unifiedTasks(), QStringLiteral("long-overdue@todo.example.org")), nullptr);
    expectOverdueFirst("after the change pass", 90 * 60.0);

    type(QStringLiteral("call the bank by tomorrow 30m"));
    expectOverdueFirst("after a typed line", 90 * 60.0);
}

}  // namespace
}  // namespace mirn
