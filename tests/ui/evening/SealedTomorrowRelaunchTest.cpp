#include "calendar/FocusEvents.h"
#include "model/TaskMeta.h"
#include "model/WeeklyAvailability.h"
#include "platform/ModelContainer.h"
#include "platform/ModelContext.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/DefaultsWrites.h"
#include "support/FullDisk.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/evening/EveningRitual.h"
#include "ui/evening/EveningRitualPanel.h"
#include "ui/evening/EveningSelectionView.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <map>
#include <ostream>
#include <string_view>
#include <tuple>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

// One sealed piece of work: its task and its moment.
struct Piece {
    QString taskID;
    double start = 0;
    double seconds = 0;
    bool operator==(const Piece&) const = default;
    bool operator<(const Piece& other) const
    {
        return std::tie(start, taskID, seconds) < std::tie(other.start, other.taskID, other.seconds);
    }
    friend void PrintTo(const Piece& piece, std::ostream* out)
    {
        *out << piece.taskID.left(8).toStdString() << '@' << std::fixed << piece.start << '+' << piece.seconds;
    }
};
using Work = std::vector<Piece>;

Work workOf(const std::vector<ScheduledBlockRef>& blocks)
{
    Work work;
    for (const ScheduledBlockRef& block : blocks) {
        if (isPlainWorkBlock(*block) && !block->isCompleted)
            work.push_back({block->taskID(), block->scheduledTime().timeIntervalSince1970(), block->duration()});
    }
    std::sort(work.begin(), work.end());
    return work;
}

// Tomorrow's sealed work, and what every screen's lookup of tomorrow shows.
Work sealedWork(const MainWindowHarness& h)
{
    const auto found = h.state->sealedSchedules.find(h.calendar().startOfDay(h.state->startOfTomorrow()));
    return found == h.state->sealedSchedules.end() ? Work{} : workOf(found->second);
}
Work shownWork(const MainWindowHarness& h)
{
    return workOf(h.state->blocks(h.state->startOfTomorrow()));
}

// The starts of tomorrow's calendar-event blocks (seconds since 1970), sealed and as every screen's
// lookup shows them.
std::vector<double> sealedEventStarts(const MainWindowHarness& h)
{
    std::vector<double> starts;
    const auto found = h.state->sealedSchedules.find(h.calendar().startOfDay(h.state->startOfTomorrow()));
    if (found == h.state->sealedSchedules.end())
        return starts;
    for (const ScheduledBlockRef& block : found->second) {
        if (block->isCalendarEvent)
            starts.push_back(block->scheduledTime().timeIntervalSince1970());
    }
    return starts;
}
std::vector<double> shownEventStarts(const MainWindowHarness& h)
{
    std::vector<double> starts;
    for (const ScheduledBlockRef& block : h.state->blocks(h.state->startOfTomorrow())) {
        if (block->isCalendarEvent)
            starts.push_back(block->scheduledTime().timeIntervalSince1970());
    }
    return starts;
}

QVariantMap keptDefaults(const MainWindowHarness& h)
{
    QVariantMap kept;
    for (const QString& key : h.defaults.keys())
        kept.insert(key, *h.defaults.object(key));
    return kept;
}

// Nine tasks; on Wednesday evening the person chooses five of them for tomorrow and commits.
class SealedTomorrowRelaunchTest : public ::testing::Test {
protected:
    // 20:30 on Wednesday 5 March 2025 in Berlin; 14:30 in New York.
    static inline const Date kEvening = test::dateIn("Europe/Berlin", 2025, 3, 5, 20, 30);

    static MainWindowHarness::Setup setupIn(const char* zone)
    {
        MainWindowHarness::Setup setup;
        setup.zone = zone;
        setup.now = kEvening;
        return setup;
    }
    // Shows the window and lets the launch plan land.
    static void launch(MainWindowHarness& h)
    {
        h.show();
        h.step(0.05);
        h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
        h.step(2.0);
    }
    // The tasks, the window shown, and the five chosen.
    void prepare(MainWindowHarness& h)
    {
        const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
        std::vector<QString> ids;
        for (const char* title : {"Write report", "Review notes", "Call the bank", "Plan the trip", "Tidy the inbox",
                                  "Draft the talk", "Read the paper", "Fix the bike", "Order paint"})
            ids.push_back(h.addTask(work, QString::fromLatin1(title)));
        h.state->fetchUnifiedTasks();
        launch(h);
        chosen = std::set<QString>(ids.begin() + 2, ids.begin() + 7);
        h.state->setLockedInForTomorrow(chosen);
    }
    // The commit of the ritual's lock-in, and what it sealed (the chosen tasks and those the plan
    // already held for tomorrow).
    Work commit(MainWindowHarness& h)
    {
        h.state->commitEveningPlanNow(h.state->startOfTomorrow(), chosen, true, true);
        h.step(2.0);
        const Work sealed = sealedWork(h);
        committed.clear();
        for (const Piece& piece : sealed)
            committed.insert(piece.taskID.toStdString());
        return sealed;
    }
    static std::set<std::string> names(const std::set<QString>& ids)
    {
        std::set<std::string> result;
        for (const QString& id : ids)
            result.insert(id.toStdString());
        return result;
    }

    std::set<QString> chosen;
    std::set<std::string> committed;
};

TEST_F(SealedTomorrowRelaunchTest, ARestartInAnotherZoneKeepsTomorrowsChoiceLaidByTheHoursThere)
{
    MainWindowHarness berlin(setupIn("Europe/Berlin"));
    prepare(berlin);
    const Work sealed = commit(berlin);
    ASSERT_FALSE(sealed.empty());
    berlin.state->abandonCompositions();
    const QString calendars = berlin.store->rootPath();

    // Each launch starts from what the one before it kept.
    QVariantMap kept = keptDefaults(berlin);
    const auto relaunchIn = [&](const char* zone) {
        MainWindowHarness::Setup setup = setupIn(zone);
        setup.storedDefaults = kept;
        setup.calendarsFolder = calendars;
        auto relaunched = std::make_unique<MainWindowHarness>(setup);
        launch(*relaunched);
        EXPECT_EQ(sealedWork(*relaunched), shownWork(*relaunched)) << zone;
        EXPECT_EQ(names(relaunched->state->sealedTaskIDs(relaunched->state->startOfTomorrow())), committed) << zone;
        relaunched->state->abandonCompositions();
        kept = keptDefaults(*relaunched);
        return relaunched;
    };
    // At home, under the hours it was sealed by, a launch keeps tomorrow's committed moments.
    const QVariantMap committedDefaults = kept;
    EXPECT_EQ(sealedWork(*relaunchIn("Europe/Berlin")), sealed);

    // Away, and away again: tomorrow keeps the tasks committed at home, laid by the hours there (at
    // home's moments they would fall in the small hours).
    kept = committedDefaults;
    for (int again = 0; again < 2; ++again) {
        const auto away = relaunchIn("America/New_York");
        const platform::Calendar newYork = away->calendar();
        for (const Piece& piece : sealedWork(*away)) {
            const Date start = Date::fromTimeIntervalSince1970(piece.start);
            EXPECT_GE(start - newYork.startOfDay(start), away->preferences->preferences().wakeHour() * 3600.0);
        }
    }
    // Back home, the day is laid again by the hours there, and the next launch at home keeps it.
    Work backHome;
    {
        const auto back = relaunchIn("Europe/Berlin");
        const platform::Calendar home = back->calendar();
        backHome = sealedWork(*back);
        for (const Piece& piece : backHome) {
            const Date start = Date::fromTimeIntervalSince1970(piece.start);
            EXPECT_GE(start - home.startOfDay(start), back->preferences->preferences().wakeHour() * 3600.0);
        }
    }
    ASSERT_FALSE(backHome.empty());
    EXPECT_EQ(sealedWork(*relaunchIn("Europe/Berlin")), backHome);
}

// Each task's minutes in a day's sealed work.
std::map<std::string, double> minutesByTask(const Work& work)
{
    std::map<std::string, double> minutes;
    for (const Piece& piece : work)
        minutes[piece.taskID.left(8).toStdString()] += piece.seconds / 60.0;
    return minutes;
}

// Thirteen tasks of mixed lengths, some due in the days ahead; in the evening the person commits four
// of them, tomorrow holding those and the work the plan laid there. Relaunched in New York and back in
// Berlin, tomorrow keeps every task it was sealed with and each one's minutes; only the times move.
TEST_F(SealedTomorrowRelaunchTest, AZoneRoundTripKeepsTheSealedTasksAndTheirMinutesOnTheDate)
{
    QTemporaryDir files;
    const QString model = files.filePath(QStringLiteral("mirn.store"));
    MainWindowHarness::Setup home = setupIn("Europe/Berlin");
    home.modelFile = model;
    MainWindowHarness berlin(home);
    const platform::StoreCalendar work = berlin.addList(QStringLiteral("Work"));
    const platform::Calendar zone = berlin.calendar();
    const Date today = zone.startOfDay(kEvening);
    std::vector<QString> ids;
    std::map<QString, double> estimates;
    const std::vector<std::tuple<const char*, int, int>> tasks = {
        {"Write report", 1, 90},  {"Review notes", 2, 30},   {"Call the bank", 1, 15}, {"Plan the trip", 3, 60},
        {"Tidy the inbox", -1, 20}, {"Draft the talk", 4, 120}, {"Read the paper", -1, 45}, {"Fix the bike", -1, 40},
        {"Order paint", -1, 10},  {"File expenses", 1, 25},  {"Grade rubric", 2, 35},  {"Book dentist", -1, 10},
        {"Update CV", -1, 50}};
    for (const auto& [title, due, minutes] : tasks) {
        const std::optional<Date> dueDate = due < 0 ? std::nullopt : std::optional<Date>(zone.addingDays(due, today));
        ids.push_back(berlin.addTask(work, QString::fromLatin1(title), dueDate));
        estimates[ids.back()] = minutes;
    }
    berlin.state->setModelContext(&berlin.container->mainContext());
    berlin.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    for (const auto& [id, minutes] : estimates)
        berlin.state->ensureTaskMeta(*findTask(berlin.state->unifiedTasks(), id)->reminder())->setEstimatedDuration(minutes * 60.0);
    berlin.container->mainContext().save();
    berlin.state->fetchUnifiedTasks();
    launch(berlin);
    chosen = {ids[0], ids[2], ids[9], ids[4]};
    berlin.state->setLockedInForTomorrow(chosen);
    const Work sealed = commit(berlin);
    ASSERT_GE(minutesByTask(sealed).size(), chosen.size());
    berlin.state->abandonCompositions();

    QVariantMap kept = keptDefaults(berlin);
    const QString calendars = berlin.store->rootPath();
    for (const char* zoneID : {"America/New_York", "Europe/Berlin"}) {
        SCOPED_TRACE(zoneID);
        MainWindowHarness::Setup setup = setupIn(zoneID);
        setup.storedDefaults = kept;
        setup.calendarsFolder = calendars;
        setup.modelFile = model;
        MainWindowHarness relaunched(setup);
        launch(relaunched);
        EXPECT_EQ(minutesByTask(sealedWork(relaunched)), minutesByTask(sealed));
        EXPECT_EQ(minutesByTask(shownWork(relaunched)), minutesByTask(sealed));
        relaunched.state->abandonCompositions();
        kept = keptDefaults(relaunched);
    }
}

// A meeting written without a zone is at its wall time wherever the person is: in a day sealed at
// home and kept through a trip, it stays at 15:00 of the zone the person is in.
TEST_F(SealedTomorrowRelaunchTest, AFloatingMeetingInTheSealedDayStaysAtItsWallTimeInEveryZone)
{
    MainWindowHarness berlin(setupIn("Europe/Berlin"));
    const platform::StoreCalendar meetings = berlin.addCalendar(QStringLiteral("Meetings"), {0.8, 0.3, 0.3, 1.0});
    QFile meeting(berlin.store->rootPath() + QLatin1Char('/') + meetings.calendarIdentifier + QStringLiteral("/review.ics"));
    ASSERT_TRUE(meeting.open(QIODevice::WriteOnly));
    meeting.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Client//EN\r\nBEGIN:VEVENT\r\nUID:review\r\n"
                  "SUMMARY:Review\r\nDTSTART:20250306T150000\r\nDTEND:20250306T160000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    meeting.close();
    prepare(berlin);
    const Work sealed = commit(berlin);
    ASSERT_FALSE(sealed.empty());
    ASSERT_EQ(sealedEventStarts(berlin), std::vector<double>{test::dateIn("Europe/Berlin", 2025, 3, 6, 15).timeIntervalSince1970()});
    berlin.state->abandonCompositions();
    const QString calendars = berlin.store->rootPath();

    QVariantMap kept = keptDefaults(berlin);
    for (const char* zone : {"America/New_York", "America/New_York", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        MainWindowHarness::Setup setup = setupIn(zone);
        setup.storedDefaults = kept;
        setup.calendarsFolder = calendars;
        MainWindowHarness relaunched(setup);
        launch(relaunched);
        const std::vector<double> atThree{test::dateIn(zone, 2025, 3, 6, 15).timeIntervalSince1970()};
        EXPECT_EQ(sealedEventStarts(relaunched), atThree);
        EXPECT_EQ(shownEventStarts(relaunched), atThree);
        relaunched.state->abandonCompositions();
        kept = keptDefaults(relaunched);
    }
}

TEST_F(SealedTomorrowRelaunchTest, ACommitOnAFullDiskIsToldKeptAndWrittenWhenThereIsRoomAgain)
{
    QTemporaryDir preferences;
    MainWindowHarness::Setup setup = setupIn("Europe/Berlin");
    setup.defaultsFile = preferences.filePath(QStringLiteral("co.quorix.Mirn.json"));
    MainWindowHarness h(setup);
    prepare(h);
    const QString sealedKey = QString::fromLatin1(MirnArch::sealedSchedulesKey);
    const auto onDisk = [&] {
        QFile file(setup.defaultsFile);
        const auto values = file.open(QIODevice::ReadOnly) ? platform::DefaultsStore::decodeSuite(file.readAll()) : std::nullopt;
        return values ? values->value(sealedKey).toByteArray() : QByteArray();
    };
    const QByteArray before = onDisk();

    Work sealed;
    {
        // The disk fills: the preferences file may not grow, the small calendar files still fit.
        const test::FullDisk full(static_cast<rlim_t>(QFileInfo(setup.defaultsFile).size()));
        sealed = commit(h);
        ASSERT_FALSE(sealed.empty());
        ASSERT_TRUE(test::writesSettle(h.defaults));
        EXPECT_EQ(onDisk(), before) << "the file was written on a full disk";
        EXPECT_TRUE(h.defaults.hasUnsavedChanges());
        EXPECT_TRUE(h.state->showEventKitWriteFailedToast());
        EXPECT_TRUE(h.state->writeFailureToastMessage().startsWith(QStringLiteral("Mirn couldn't save your changes (")))
            << h.state->writeFailureToastMessage().toStdString();
        // Told once, and the card stays while nothing is saved: the next failed write does not tell it again.
        const QString told = h.state->writeFailureToastMessage();
        h.step(MirnArch::kWriteFailureToastSeconds + 0.5);
        ASSERT_TRUE(test::writesSettle(h.defaults));
        EXPECT_TRUE(h.state->showEventKitWriteFailedToast()) << "left while nothing was saved";
        EXPECT_EQ(h.state->writeFailureToastMessage(), told);
        EXPECT_EQ(sealedWork(h), sealed) << "the commit is kept while Mirn is open";
        EXPECT_EQ(shownWork(h), sealed);
    }

    // Room again: the retry writes what was held and says so.
    h.step(60.0);
    ASSERT_TRUE(test::writesSettle(h.defaults));
    h.step(0.1);
    EXPECT_FALSE(h.defaults.hasUnsavedChanges());
    EXPECT_EQ(h.state->writeFailureToastMessage(), QString::fromLatin1(MirnArch::kPreferencesSavedAgainMessage));
    EXPECT_NE(onDisk(), before);
    h.state->abandonCompositions();

    // The relaunch reads the file: tomorrow is sealed as committed.
    MainWindowHarness::Setup again = setupIn("Europe/Berlin");
    again.defaultsFile = setup.defaultsFile;
    again.calendarsFolder = h.store->rootPath();
    MainWindowHarness relaunched(again);
    launch(relaunched);
    EXPECT_FALSE(sealedWork(relaunched).empty());
    EXPECT_EQ(names(relaunched.state->sealedTaskIDs(relaunched.state->startOfTomorrow())), committed);
}

// The own calendar's events of the next two weeks, as (task, start, end), each event once however many
// days' reads list it.
std::multiset<Piece> ownCalendarPieces(MainWindowHarness& h)
{
    std::multiset<Piece> pieces;
    const auto own = h.calendarManager->focusCalendarForSeal(h.store->calendars(platform::EntityType::event));
    if (!own)
        return pieces;
    const platform::Calendar calendar = h.calendar();
    const Date today = calendar.startOfDay(h.clock.now());
    std::set<QString> seen;
    for (int offset = -1; offset <= 14; ++offset) {
        for (const MirnFocusEventSnapshot& event : h.calendarManager->focusEvents(*own, calendar.addingDays(offset, today))) {
            if (seen.insert(event.eventIdentifier).second)
                pieces.insert({event.taskID, std::floor(event.startDate.timeIntervalSince1970()),
                               std::floor(event.endDate.timeIntervalSince1970()) - std::floor(event.startDate.timeIntervalSince1970())});
        }
    }
    return pieces;
}

// The open work the week grid shows over the next two weeks, each block once.
std::set<Piece> gridPieces(MainWindowHarness& h)
{
    std::set<Piece> pieces;
    const platform::Calendar calendar = h.calendar();
    const Date today = calendar.startOfDay(h.clock.now());
    for (int offset = 0; offset < 14; ++offset) {
        for (const ScheduledBlockRef& block : h.state->blocks(calendar.addingDays(offset, today))) {
            if (isWorkBlock(*block) && !block->isCompleted && block->endTime() > h.clock.now())
                pieces.insert({block->taskID(), std::floor(block->scheduledTime().timeIntervalSince1970()),
                               std::floor(block->endTime().timeIntervalSince1970()) - std::floor(block->scheduledTime().timeIntervalSince1970())});
        }
    }
    return pieces;
}

// Planned and mirrored in New York, Sunday committed on Saturday morning, then opened in Tokyo: the
// committed Sunday keeps its New York moments, which now run past Tokyo's midnight, and the plan is
// made again by Tokyo's hours. The own calendar holds what the grid shows, each block once.
TEST_F(SealedTomorrowRelaunchTest, AfterAZoneChangeTheOwnCalendarHoldsWhatTheGridShowsEachBlockOnce)
{
    MainWindowHarness::Setup setup;
    setup.zone = "America/New_York";
    setup.now = test::dateIn("America/New_York", 2026, 12, 19, 8, 0);  // a Saturday morning
    MainWindowHarness ny(setup);
    WeeklyAvailability week = WeeklyAvailability::defaultWeek();
    week.days[0] = DayAvailability{9 * 60, 13 * 60, 13 * 60, {}};  // Sunday opened 9 AM to 1 PM
    week.save(ny.defaults);
    ny.state->setModelContext(&ny.container->mainContext());
    const platform::StoreCalendar home = ny.addList(QStringLiteral("Home"));
    std::set<QString> ids;
    for (const char* title : {"tidy the garage", "water the plants", "call mom", "sort the photos"})
        ids.insert(ny.addTask(home, QString::fromLatin1(title), test::dateIn("America/New_York", 2026, 12, 21, 0, 0)));
    ny.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    for (const QString& id : ids)
        ny.state->ensureTaskMeta(*findTask(ny.state->unifiedTasks(), id)->reminder())->setEstimatedDuration(45 * 60);
    ny.container->mainContext().save();
    ny.state->fetchUnifiedTasks();
    launch(ny);
    ny.state->commitEveningPlanNow(ny.state->startOfTomorrow(), ids, true, true);
    ny.step(2.0);
    ASSERT_FALSE(sealedWork(ny).empty());
    const std::set<Piece> planned = gridPieces(ny);
    EXPECT_EQ(ownCalendarPieces(ny), (std::multiset<Piece>(planned.begin(), planned.end())));
    ny.state->abandonCompositions();

    for (const double later : {0.0, 4 * 3600.0}) {
        SCOPED_TRACE(later);
        MainWindowHarness::Setup tokyo;
        tokyo.zone = "Asia/Tokyo";
        tokyo.now = ny.clock.now() + later;
        tokyo.storedDefaults = keptDefaults(ny);
        tokyo.calendarsFolder = ny.store->rootPath();
        MainWindowHarness t(tokyo);
        launch(t);
        t.clickTab(QStringLiteral("Schedule"));
        t.step(1.0);
        const std::set<Piece> shown = gridPieces(t);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(ownCalendarPieces(t), (std::multiset<Piece>(shown.begin(), shown.end())));
        if (later == 0.0) {
            // 22:00 on Saturday in Tokyo: the ritual's tomorrow is the Sunday the grid shows sealed.
            EveningRitualPanel* host = t.find<EveningRitualPanel>();
            ASSERT_NE(host, nullptr);
            if (!host->ritualPresented() && host->tomorrowFloat()->isVisible())
                MainWindowHarness::click(*host->tomorrowFloat());
            t.settleUntil([&] { return t.find<EveningSelectionView>() != nullptr; });
            t.step(1.0);
            EveningSelectionView* view = t.find<EveningSelectionView>();
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(t.find<QWidget>(QStringLiteral("ritualNothingTomorrow")), nullptr);
            EXPECT_EQ(workOf(view->ritual().previewSchedule()), shownWork(t)) << "the ritual's tomorrow is the grid's";
        }
        t.screenshot(QStringLiteral("tokyo-after-new-york-%1").arg(static_cast<int>(later / 3600)));
        t.state->abandonCompositions();
    }
}

}  // namespace
}  // namespace mirn
