#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

void zoneKey(QWidget* target, int key, const QString& text)
{
    QObject* receiver = target->window()->windowHandle() ? static_cast<QObject*>(target->window()->windowHandle()) : target;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(receiver, &release);
}

// Types a line into the Tasks page's quick-add field and presses Return; the new task's id.
QString typeTask(MainWindowHarness& h, const QString& line)
{
    h.clickTab(QStringLiteral("Tasks"));
    QWidget* field = h.find<QWidget>(QStringLiteral("quickAddField"));
    if (!field)
        return {};
    field->setFocus();
    for (const QChar c : line)
        zoneKey(field, c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode(), QString(c));
    zoneKey(field, Qt::Key_Return, QStringLiteral("\r"));
    h.step(1);
    return h.state->lastCreatedTaskID.value_or(QString());
}

// The week's blocks as every screen's lookup shows them, day by day from today.
std::vector<ScheduledBlockRef> weekBlocks(const MainWindowHarness& h)
{
    std::vector<ScheduledBlockRef> all;
    const platform::Calendar current = h.calendar();
    const Date today = current.startOfDay(h.clock.now());
    for (int offset = 0; offset < 9; ++offset) {
        for (const ScheduledBlockRef& block : h.state->blocks(current.addingDays(offset, today)))
            all.push_back(block);
    }
    return all;
}

// Thursday evening, 13 February 2025, in New York (weekends off): five pieces of work, and a call to
// mum typed on the Tasks page for Sunday at 6pm (08:00 on Monday in Tokyo). In the evening ritual the
// person commits the five to Friday; then flies to Tokyo and comes back, the app relaunched in each
// zone with what the last run kept.
class ZoneChangeScreenTest : public ::testing::Test {
protected:
    static inline const char* kHome = "America/New_York";
    static inline const char* kAway = "Asia/Tokyo";

    MainWindowHarness::Setup setupIn(const char* zone, Date now) const
    {
        MainWindowHarness::Setup setup;
        setup.zone = zone;
        setup.now = now;
        setup.modelFile = files.filePath(QStringLiteral("mirn.store"));
        setup.storedDefaults = kept;
        setup.calendarsFolder = calendars;
        setup.preferencesReachTheApp = true;
        return setup;
    }
    static void settlePlan(MainWindowHarness& h)
    {
        h.step(0.05);
        h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
        h.step(2.0);
    }
    std::unique_ptr<MainWindowHarness> launch(const char* zone, Date now)
    {
        if (current) {
            current->state->abandonCompositions();
            kept.clear();
            for (const QString& key : current->defaults.keys())
                kept.insert(key, *current->defaults.object(key));
            // The first run's folder holds the calendars: it stays while the test runs.
            earlier.push_back(std::move(current));
        }
        auto h = std::make_unique<MainWindowHarness>(setupIn(zone, now));
        h->show();
        settlePlan(*h);
        return h;
    }
    void SetUp() override
    {
        current = launch(kHome, test::dateIn(kHome, 2025, 2, 13, 20, 30));
        UserPreferences value = current->preferences->preferences();
        value.weekendSchedulingEnabled = false;
        current->preferences->update(value);
        const platform::StoreCalendar work = current->addList(QStringLiteral("Work"));
        calendars = current->store->rootPath();
        for (const char* title : {"Write report", "Review notes", "Plan the trip", "Tidy the inbox", "Draft the talk"})
            committed.insert(current->addTask(work, QString::fromLatin1(title)));
        current->state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        mum = typeTask(*current, QStringLiteral("call mum sunday 6pm 20m"));
        bool done = false;
        current->state->forceRegenerateSchedule([&] { done = true; });
        MainWindowHarness::settleUntil([&] { return done; });
        settlePlan(*current);
        current->state->setLockedInForTomorrow(committed);
        current->state->commitEveningPlanNow(current->state->startOfTomorrow(), committed, true, true);
        current->step(2.0);
    }

    static Date mumAt() { return test::dateIn(kHome, 2025, 2, 16, 18); }
    // Where the call to mum's blocks start.
    std::vector<Date> mumStarts() const
    {
        std::vector<Date> starts;
        for (const ScheduledBlockRef& block : weekBlocks(*current)) {
            if (isWorkBlock(*block) && block->taskID() == mum)
                starts.push_back(block->scheduledTime());
        }
        return starts;
    }
    // The work blocks, typed times aside, outside the waking hours or on a weekend of the zone the app
    // runs in.
    std::vector<std::string> workOutOfHours() const
    {
        const platform::Calendar zone = current->calendar();
        const UserPreferences preferences = current->preferences->preferences();
        std::vector<std::string> out;
        for (const ScheduledBlockRef& block : weekBlocks(*current)) {
            if (!isWorkBlock(*block) || block->taskID() == mum)
                continue;
            const Date day = zone.startOfDay(block->scheduledTime());
            const double hour = (block->scheduledTime() - day) / 3600.0;
            const double end = hour + block->duration() / 3600.0;
            const int weekday = zone.components(day).weekday.value_or(0);
            if (hour < preferences.wakeHour() || end > preferences.effectiveBedHour() || weekday == 1 || weekday == 7)
                out.push_back((block->taskTitle.value_or(block->taskID()) + QStringLiteral(" ") + zone.dayKey(day)
                               + QStringLiteral(" ") + QString::number(hour))
                                  .toStdString());
        }
        return out;
    }
    // The committed tasks that have work on Friday 14 February in the zone the app runs in.
    std::set<std::string> onFriday() const
    {
        const platform::Calendar zone = current->calendar();
        const Date friday = test::dateIn(current->zone, 2025, 2, 14, 0);
        std::set<std::string> titles;
        for (const ScheduledBlockRef& block : current->state->blocks(friday)) {
            if (isWorkBlock(*block) && committed.contains(block->taskID()) && zone.isSameDay(block->scheduledTime(), friday))
                titles.insert(block->taskTitle.value_or(block->taskID()).toStdString());
        }
        return titles;
    }
    static std::set<std::string> committedTitles()
    {
        return {"Write report", "Review notes", "Plan the trip", "Tidy the inbox", "Draft the talk"};
    }

    QTemporaryDir files;
    QString calendars;
    QVariantMap kept;
    std::vector<std::unique_ptr<MainWindowHarness>> earlier;
    std::unique_ptr<MainWindowHarness> current;
    std::set<QString> committed;
    QString mum;
};

TEST_F(ZoneChangeScreenTest, TypedTimesKeepTheirInstantsAndCommittedWorkKeepsToTheHoursThereAndBack)
{
    ASSERT_FALSE(mum.isEmpty());
    ASSERT_EQ(mumStarts(), std::vector<Date>{mumAt()}) << "at home the call stands at its time";
    ASSERT_EQ(workOutOfHours(), std::vector<std::string>{});
    ASSERT_EQ(onFriday(), committedTitles());

    // 11:00 on Friday in Tokyo: Friday was committed by New York's hours.
    current = launch(kAway, test::dateIn(kHome, 2025, 2, 13, 21));
    EXPECT_EQ(mumStarts(), std::vector<Date>{mumAt()}) << "in Tokyo";
    EXPECT_EQ(workOutOfHours(), std::vector<std::string>{}) << "in Tokyo";
    EXPECT_EQ(onFriday(), committedTitles()) << "in Tokyo";
    current->screenshot(QStringLiteral("zone-change-tokyo"));

    // Back home an hour later: Friday was laid by Tokyo's hours.
    current = launch(kHome, test::dateIn(kHome, 2025, 2, 13, 22));
    EXPECT_EQ(mumStarts(), std::vector<Date>{mumAt()}) << "back in New York";
    EXPECT_EQ(workOutOfHours(), std::vector<std::string>{}) << "back in New York";
    EXPECT_EQ(onFriday(), committedTitles()) << "back in New York";
}

}  // namespace
}  // namespace mirn

