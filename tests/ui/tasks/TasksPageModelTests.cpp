/*
 * Checks how the page's model sorts tasks into groups, orders each group, and words the due texts
 * and the subtitle. The tests for the model build reminders by hand, put clock, calendar and
 * locale into an Inputs value and read the finished model, so the results do not hang on the
 * machine's own time or zone. Since the model works from its inputs, a new time, locale or hidden
 * list is tested by building another model. The last test goes through the full harness instead,
 * to compare the group worked out for a single task with the one the whole list gives it.
 */
#include "TasksPageHarness.h"

#include "ui/tasks/TaskRowEditor.h"
#include "ui/tasks/TasksListVisibility.h"
#include "ui/tasks/TasksPageModel.h"

#include <QCollator>

#include <gtest/gtest.h>

using namespace mirn;
using test::calendarIn;
using test::dateIn;

namespace {

const char* const kZone = "Europe/Berlin";

// The year is fixed at 2025, in which 10 March is a Monday; the weekday names expected below rest
// on that.
platform::Date berlinAt(int month, int day, int hour = 0, int minute = 0)
{
    return dateIn(kZone, 2025, month, day, hour, minute);
}

// With `timed` false the hour and minute stay unset instead of becoming zero, which is how a date
// alone differs from a task due at midnight. Without `due` there are no components at all. The
// list id doubles as the list's title.
UnifiedTask makeTask(const QString& id, const QString& title, std::optional<platform::Date> due = std::nullopt,
                     bool timed = true, const QString& listID = QStringLiteral("work"))
{
    auto reminder = std::make_shared<platform::Reminder>();
    reminder->calendarItemIdentifier = id;
    reminder->title = title;
    platform::StoreCalendar list;
    list.calendarIdentifier = listID;
    list.title = listID;
    reminder->calendar = list;
    if (due) {
        // The date is split in the same zone that is stored with the components below. Split in
        // another zone, a time near midnight such as 23:55 could land on a different day.
        const platform::DateComponents all = calendarIn(kZone).components(*due);
        platform::DueDateComponents components;
        components.components.year = all.year;
        components.components.month = all.month;
        components.components.day = all.day;
        if (timed) {
            components.components.hour = all.hour;
            components.components.minute = all.minute;
        }
        components.timeZone = calendarIn(kZone).timeZone();
        reminder->dueDateComponents = components;
    }
    // The task holds the reminder through a shared pointer, so a test can still change it through
    // task.reminder() after the task has been handed on.
    return UnifiedTask(reminder);
}

TasksPageModel::Inputs inputsAt(platform::Date now, std::vector<UnifiedTask> tasks)
{
    TasksPageModel::Inputs inputs;
    inputs.tasks = std::move(tasks);
    inputs.now = now;
    inputs.calendar = calendarIn(kZone);
    // US English fixes the expected texts, such as "9:00 AM" and "Mar 20, 3:05 PM". Tests about
    // title order replace it.
    inputs.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return inputs;
}

// Each task id with the text of the group it is listed under.
std::map<QString, QString> groupsOf(const TasksPageModel& model)
{
    // Keyed by task id, so ids must be unique within a test: a second row with the same id would
    // overwrite the first. Named days read as word and number ("TUE 11"), and groups without a
    // number as the word alone ("TODAY").
    std::map<QString, QString> groups;
    for (const TasksRenderBucket& bucket : model.buckets()) {
        const TasksGroupLabel label = TasksPageModel::groupLabel(bucket.group, calendarIn(kZone), QLocale(QLocale::English));
        for (const TasksRenderedRow& row : bucket.rows)
            groups[row.task->id()] = label.dayNumber.isEmpty() ? label.word : label.word + QLatin1Char(' ') + label.dayNumber;
    }
    return groups;
}

std::vector<QString> idsOf(const TasksRenderBucket& bucket)
{
    std::vector<QString> ids;
    for (const TasksRenderedRow& row : bucket.rows)
        ids.push_back(row.task->id());
    return ids;
}

// The tasks' ids in the order a case-insensitive collation of their titles gives, equal titles as given.
std::vector<QString> idsInTitleOrder(std::vector<UnifiedTask> tasks, const QLocale& locale)
{
    // Gives the model an independent answer to be measured against. Qt's collator is asked
    // directly, so no order has to be written out by hand for each locale.
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort has to be stable: "Apple" and "apple" compare equal here, and std::sort would be
    // free to swap them.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [&](const UnifiedTask& a, const UnifiedTask& b) { return collator.compare(a.title(), b.title()) < 0; });
    std::vector<QString> ids;
    for (const UnifiedTask& task : tasks)
        ids.push_back(task.id());
    return ids;
}

}  // namespace

// One list of tasks is read at two instants twenty minutes apart, on either side of midnight. Only
// the clock in the inputs differs, so each change of group comes from the new day.
TEST(TasksPageModelTest, GroupsFollowTheClockAcrossMidnight)
{
    // Monday 10 March 2025, 23:50; then Tuesday 00:10.
    const std::vector<UnifiedTask> tasks = {
        makeTask(QStringLiteral("late"), QStringLiteral("Late tonight"), berlinAt(3, 10, 23, 55)),
        makeTask(QStringLiteral("tue"), QStringLiteral("Tuesday morning"), berlinAt(3, 11, 9)),
        makeTask(QStringLiteral("sun"), QStringLiteral("Sunday"), berlinAt(3, 16), false),
        makeTask(QStringLiteral("nextMon"), QStringLiteral("Next Monday"), berlinAt(3, 17, 0), false),
        makeTask(QStringLiteral("past"), QStringLiteral("Last week"), berlinAt(3, 3, 14)),
        makeTask(QStringLiteral("free"), QStringLiteral("Whenever")),
    };
    // Days up to six ahead get a group of their own and the seventh falls under LATER: seen from
    // the 10th, the 16th is "SUN 16" while the 17th is already later.
    const TasksPageModel before(inputsAt(berlinAt(3, 10, 23, 50), tasks));
    EXPECT_EQ(groupsOf(before), (std::map<QString, QString>{{QStringLiteral("late"), QStringLiteral("TODAY")},
                                                            {QStringLiteral("tue"), QStringLiteral("TUE 11")},
                                                            {QStringLiteral("sun"), QStringLiteral("SUN 16")},
                                                            {QStringLiteral("nextMon"), QStringLiteral("LATER")},
                                                            {QStringLiteral("past"), QStringLiteral("EARLIER")},
                                                            {QStringLiteral("free"), QStringLiteral("UNDATED")}}));
    // The map above is sorted by task id and says nothing of how the groups follow one another, so
    // their order is collected separately.
    std::vector<QString> order;
    for (const TasksRenderBucket& bucket : before.buckets())
        order.push_back(TasksPageModel::groupLabel(bucket.group, calendarIn(kZone), QLocale(QLocale::English)).word);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("EARLIER"), QStringLiteral("TODAY"), QStringLiteral("TUE"),
                                           QStringLiteral("SUN"), QStringLiteral("LATER"), QStringLiteral("UNDATED")}));

    // The window of named days moves with the clock: from the 11th it reaches the 17th (11 + 6),
    // so next Monday leaves LATER for "MON 17". The task due at 23:55 is now in the past and goes
    // to EARLIER.
    const TasksPageModel after(inputsAt(berlinAt(3, 11, 0, 10), tasks));
    const auto groups = groupsOf(after);
    EXPECT_EQ(groups.at(QStringLiteral("late")), QStringLiteral("EARLIER"));
    EXPECT_EQ(groups.at(QStringLiteral("tue")), QStringLiteral("TODAY"));
    EXPECT_EQ(groups.at(QStringLiteral("sun")), QStringLiteral("SUN 16"));
    EXPECT_EQ(groups.at(QStringLiteral("nextMon")), QStringLiteral("MON 17"));
    // Due texts follow the new day too: the overdue one shows its date, today's its time.
    for (const TasksRenderBucket& bucket : after.buckets()) {
        // The lookups by id above have already shown that both tasks are in the model, so neither
        // check below can be passed over for want of a row.
        for (const TasksRenderedRow& row : bucket.rows) {
            if (row.task->id() == QStringLiteral("late")) {
                EXPECT_EQ(row.due, (TasksDue{QStringLiteral("Mar 10"), false}));
            }
            if (row.task->id() == QStringLiteral("tue")) {
                EXPECT_EQ(row.due, (TasksDue{QStringLiteral("9:00 AM"), false}));
            }
        }
    }
}

// Noon on Monday 10 March. The tasks reach their group and text by different routes: a plan block
// today, a must-do lock, a planned start on a later day, or the due date alone.
TEST(TasksPageModelTest, DueTextsAndOrderByGroup)
{
    const platform::Date now = berlinAt(3, 10, 12);
    std::vector<UnifiedTask> tasks = {
        makeTask(QStringLiteral("planned"), QStringLiteral("Planned"), berlinAt(3, 10, 14, 30)),
        makeTask(QStringLiteral("anyTime"), QStringLiteral("Any time"), berlinAt(3, 10), false),
        makeTask(QStringLiteral("onFriday"), QStringLiteral("review PR #231"), berlinAt(3, 10), false),
        makeTask(QStringLiteral("locked"), QStringLiteral("Locked in"), berlinAt(3, 18, 9)),
        makeTask(QStringLiteral("bravo"), QStringLiteral("Bravo"), berlinAt(3, 12, 9)),
        makeTask(QStringLiteral("alpha"), QStringLiteral("alpha"), berlinAt(3, 12, 9)),
        makeTask(QStringLiteral("untimed"), QStringLiteral("Untimed day"), berlinAt(3, 12), false),
        makeTask(QStringLiteral("laterTimed"), QStringLiteral("Later timed"), berlinAt(3, 20, 15, 5)),
        makeTask(QStringLiteral("laterDay"), QStringLiteral("Later day"), berlinAt(3, 21), false),
        makeTask(QStringLiteral("u2"), QStringLiteral("Zulu")),
        makeTask(QStringLiteral("u1"), QStringLiteral("Alpha")),
    };
    TasksPageModel::Inputs inputs = inputsAt(now, tasks);
    // "planned" is due at 14:30 but has its block at 9:00, and the block's time is the one
    // expected in its text and its place in the order.
    inputs.todayPlanBlocks = {ScheduledBlock::make(QStringLiteral("planned"), berlinAt(3, 10, 9), SchedulingState::suggested, 1800, 0),
                              ScheduledBlock::make(QStringLiteral("locked"), berlinAt(3, 10, 15), SchedulingState::suggested, 1800, 0)};
    // It takes the lock and the block together to bring "locked", due on the 18th, under today.
    // With either one alone it would stay in the group of its due date.
    inputs.mustDoTaskIDs = {QStringLiteral("locked")};
    // Friday 14 March at 10:00. This start changes the text of "onFriday" but not its group.
    inputs.laterPlanStarts = {{QStringLiteral("onFriday"), berlinAt(3, 14, 10)}};
    const TasksPageModel model(inputs);

    // The group's word is enough of a key for the orders: named days reach six days ahead, so no
    // weekday can come up twice.
    std::map<QString, std::optional<TasksDue>> dues;
    std::map<QString, std::vector<QString>> orders;
    for (const TasksRenderBucket& bucket : model.buckets()) {
        const QString word = TasksPageModel::groupLabel(bucket.group, calendarIn(kZone), QLocale(QLocale::English)).word;
        // In TODAY the two tasks with a date alone count from midnight and tie, so "Any time" goes
        // before "review PR #231" by title. The 9:00 block and then the 15:00 block follow.
        orders[word] = idsOf(bucket);
        for (const TasksRenderedRow& row : bucket.rows)
            dues[row.task->id()] = row.due;
    }
    const std::vector<std::pair<QString, std::optional<TasksDue>>> expected = {
        // A plan block's start wins over the reminder's own time; a locked-in task planned today is today's.
        {QStringLiteral("planned"), TasksDue{QStringLiteral("9:00 AM"), false}},
        {QStringLiteral("locked"), TasksDue{QStringLiteral("3:00 PM"), false}},
        {QStringLiteral("anyTime"), TasksDue{QStringLiteral("any time"), true}},
        // Due today but planned on Friday: it stays under today and says when it is planned.
        {QStringLiteral("onFriday"), TasksDue{QStringLiteral("planned Fri"), false}},
        {QStringLiteral("bravo"), TasksDue{QStringLiteral("9:00 AM"), false}},
        {QStringLiteral("untimed"), std::nullopt},
        {QStringLiteral("laterTimed"), TasksDue{QStringLiteral("Mar 20, 3:05 PM"), false}},
        {QStringLiteral("laterDay"), TasksDue{QStringLiteral("Mar 21"), false}},
        {QStringLiteral("u1"), std::nullopt},
    };
    for (const auto& [id, due] : expected)
        EXPECT_EQ(dues.at(id), due) << id.toStdString();
    // Today by plan start, else by due date; equal due dates by title regardless of case; undated as given.
    EXPECT_EQ(orders.at(QStringLiteral("TODAY")),
              (std::vector<QString>{QStringLiteral("anyTime"), QStringLiteral("onFriday"), QStringLiteral("planned"),
                                   QStringLiteral("locked")}));
    // A date alone sorts at the start of its day, ahead of the tasks at 9:00. Those two tie, and
    // "alpha" goes before "Bravo" whatever the case.
    EXPECT_EQ(orders.at(QStringLiteral("WED")),
              (std::vector<QString>{QStringLiteral("untimed"), QStringLiteral("alpha"), QStringLiteral("bravo")}));
    // "Zulu" stays ahead of "Alpha": without a due date the title plays no part, and the order of
    // the input is kept.
    EXPECT_EQ(orders.at(QStringLiteral("UNDATED")), (std::vector<QString>{QStringLiteral("u2"), QStringLiteral("u1")}));
    // Planned without the lock: grouped by its due date (today here), counted as today.
    EXPECT_EQ(model.subtitle(), QStringLiteral("11 open \u00B7 4 today"));
}

// A long run of tasks due at one time is ordered by title as the locale's collator orders titles,
// regardless of case, equal titles as given.
TEST(TasksPageModelTest, ManyTasksDueAtOneTimeFollowTheCollatorInEveryLocale)
{
    const platform::Date now = berlinAt(3, 10, 12);
    const QStringList titles = {QStringLiteral("banana"), QStringLiteral("Apple"), QStringLiteral("\u00C4rger"),
                                QStringLiteral("zebra"), QStringLiteral("apple"), QStringLiteral("Zoo"),
                                QStringLiteral("\u00E9clair"), QStringLiteral("Eclair"), QStringLiteral("cherry"),
                                QStringLiteral("Banana"), QStringLiteral("_note"), QStringLiteral("10 reports"),
                                QStringLiteral("9 reports"), QStringLiteral("\u00F6l"), QStringLiteral("Ozone")};
    // With a very long title among them as well.
    const QStringList withLong = titles + QStringList{QStringLiteral("apple ") + QString(2000, QLatin1Char('z'))};
    for (const QStringList& set : {titles, withLong}) {
        for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::Swedish, QLocale::Sweden)}) {
            SCOPED_TRACE(locale.name().toStdString() + (set.size() > titles.size() ? " with a long title" : ""));
            std::vector<UnifiedTask> tasks;
            // Each title comes up three times, which puts the rule for equal titles to the test:
            // with the 15 short titles, t0, t15 and t30 are all "banana", and t9 ("Banana") ties
            // with them. The ties must come out in the order of the input.
            for (int i = 0; i < 3 * set.size(); ++i)
                tasks.push_back(makeTask(QStringLiteral("t%1").arg(i), set[i % set.size()], berlinAt(3, 12, 9)));
            TasksPageModel::Inputs inputs = inputsAt(now, tasks);
            // inputsAt() sets US English, so without this line each round would sort by the same
            // rules while the expectation changed with the locale.
            inputs.locale = locale;
            const TasksPageModel model(inputs);

            // The tasks share one due time and so one bucket, which leaves the title as the one
            // thing that can order them.
            ASSERT_EQ(model.buckets().size(), 1u);
            EXPECT_EQ(idsOf(model.buckets().front()), idsInTitleOrder(tasks, locale));
        }
    }
}

TEST(TasksPageModelTest, AnOrderKeptFromTheLastModelServesOnlyTheSameTitlesInTheSameLocale)
{
    const platform::Date now = berlinAt(3, 10, 12);
    const auto tasksTitled = [](const QStringList& titles) {
        std::vector<UnifiedTask> tasks;
        // Ids are numbered from t0 again in each step, so t3 stands for "Task 17" in one and
        // "Aardvark" in another. An order remembered without regard to the titles would come out
        // wrong.
        for (int i = 0; i < titles.size(); ++i)
            tasks.push_back(makeTask(QStringLiteral("t%1").arg(i), titles[i], berlinAt(3, 12, 9)));
        return tasks;
    };
    QStringList titles;
    // Counting down gives the tasks in an order that is not their sorted one, so a model that
    // merely kept the input order would fail.
    for (int i = 20; i > 0; --i)
        titles.push_back(QStringLiteral("Task %1").arg(i));
    titles.push_back(QStringLiteral("\u00C4rger"));
    titles.push_back(QStringLiteral("zebra"));
    QStringList renamed = titles;
    // A rename keeps the number of tasks, so comparing counts alone would miss it. "Task 17" also
    // moves from among the other tasks to near the front.
    renamed[3] = QStringLiteral("Aardvark");
    QStringList longer = titles;
    // Here the earlier titles are unchanged and one is added at the end, so comparing just the
    // titles two lists have in common would not notice.
    longer.push_back(QStringLiteral("Task 0"));

    // One object is handed to the models of all the steps, so a later model meets the order an
    // earlier one left behind.
    const auto orders = std::make_shared<TasksTitleOrders>();
    struct Step {
        const char* name;
        QStringList titles;
        QLocale locale;
    };
    // The sequence is part of the test, as each step runs against what the ones before it left.
    // The second repeats the first, where a kept order may serve; the last repeats the titles
    // before it, so that the locale alone has changed.
    const std::vector<Step> steps = {
        {"first", titles, QLocale(QLocale::English, QLocale::UnitedStates)},
        {"same again", titles, QLocale(QLocale::English, QLocale::UnitedStates)},
        {"a task renamed", renamed, QLocale(QLocale::English, QLocale::UnitedStates)},
        {"a task added", longer, QLocale(QLocale::English, QLocale::UnitedStates)},
        {"another locale", longer, QLocale::c()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::vector<UnifiedTask> tasks = tasksTitled(step.titles);
        TasksPageModel::Inputs inputs = inputsAt(now, tasks);
        inputs.locale = step.locale;
        inputs.titleOrders = orders;
        const TasksPageModel model(inputs);

        ASSERT_EQ(model.buckets().size(), 1u);
        // The expected order is worked out afresh in each step, so an outdated order that was
        // reused shows up as a mismatch. The result has to be the same whether or not a kept order
        // was used.
        EXPECT_EQ(idsOf(model.buckets().front()), idsInTitleOrder(tasks, step.locale));
    }
}

TEST(TasksPageModelTest, HiddenListsLeaveRowsBucketsAndCounts)
{
    const platform::Date now = berlinAt(3, 10, 12);
    const std::vector<UnifiedTask> tasks = {
        makeTask(QStringLiteral("a"), QStringLiteral("Work today"), berlinAt(3, 10, 15), true, QStringLiteral("work")),
        makeTask(QStringLiteral("b"), QStringLiteral("Home today"), berlinAt(3, 10, 16), true, QStringLiteral("home")),
        makeTask(QStringLiteral("c"), QStringLiteral("Home later"), berlinAt(3, 30), false, QStringLiteral("home")),
    };
    TasksPageModel::Inputs inputs = inputsAt(now, tasks);
    inputs.hiddenListIDs = {QStringLiteral("home")};
    const TasksPageModel hiding(inputs);
    // With "home" hidden, "a" is the one task left of three. The bucket that held nothing but "c"
    // is gone as well, not left behind empty.
    ASSERT_EQ(hiding.shownBuckets().size(), 1u);
    EXPECT_EQ(idsOf(hiding.shownBuckets()[0]), (std::vector<QString>{QStringLiteral("a")}));
    EXPECT_EQ(hiding.subtitle(), QStringLiteral("1 open \u00B7 1 today"));
    EXPECT_FALSE(hiding.everyListIsOff());

    inputs.hiddenListIDs = {QStringLiteral("home"), QStringLiteral("work")};
    const TasksPageModel allOff(inputs);
    EXPECT_TRUE(allOff.everyListIsOff());
    EXPECT_TRUE(allOff.shownBuckets().empty());
    // With nothing left for today the subtitle drops that part instead of reading "0 today".
    EXPECT_EQ(allOff.subtitle(), QStringLiteral("0 open"));

    // A completed reminder never shows.
    std::vector<UnifiedTask> withDone = tasks;
    // Copying the vector copies the tasks but not their reminders, which are shared. "a" is
    // therefore completed in `tasks` too, which is why this part comes after the checks that need
    // it open.
    withDone[0].reminder()->isCompleted = true;
    const TasksPageModel done(inputsAt(now, withDone));
    EXPECT_EQ(done.openTasks().size(), 2u);
    // The two open tasks, "b" and "c", are both in "home", so hiding that list gives 0 and 2.
    EXPECT_EQ(TasksListVisibility::visibilityCounts(done.openTasks(), {QStringLiteral("home")}), std::make_pair(0, 2));
}

TEST(TasksPageModelTest, ExpandedRowKeepsItsPinnedGroup)
{
    UnifiedTask task = makeTask(QStringLiteral("t"), QStringLiteral("Task"), berlinAt(3, 10, 15));
    // The inputs hold a copy of `task`, but the copy shares its reminder, so the due date changed
    // below reaches the model without the inputs being built again.
    TasksPageModel::Inputs inputs = inputsAt(berlinAt(3, 10, 12), {task});
    inputs.expandedTaskID = QStringLiteral("t");
    // Goes together with the expanded id: the pin names the group and the id names the task that
    // is held in it. Clearing both, as done further down, stands for the row collapsing.
    inputs.pinnedGroup = TasksRenderGroup::of(TasksRenderGroup::Kind::today);
    // The due date moves to next week while the row is open: it stays in today until it collapses.
    task.reminder()->dueDateComponents->components.day = 20;
    const TasksPageModel pinned(inputs);
    ASSERT_EQ(pinned.buckets().size(), 1u);
    EXPECT_EQ(pinned.buckets()[0].group.kind, TasksRenderGroup::Kind::today);
    inputs.expandedTaskID.reset();
    inputs.pinnedGroup.reset();
    // Once unpinned, the task goes where its date puts it: the 20th is ten days after the 10th,
    // past the six days that get groups of their own.
    EXPECT_EQ(TasksPageModel(inputs).buckets()[0].group.kind, TasksRenderGroup::Kind::later);
}

// Today and tomorrow have words of their own, the second to sixth day ahead go by weekday, and
// from the seventh on the date is shown. The past has no such words: yesterday is "Mar 9".
TEST(TasksPageModelTest, RelativeDayLabels)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const platform::Date monday = berlinAt(3, 10, 12);
    // Calendar days are counted, not spans of 24 hours. From Monday noon, Tuesday 18:00 is 30
    // hours off and still "tomorrow", while Wednesday 00:00 is just 36 hours off and already
    // "Wednesday".
    const std::vector<std::pair<platform::Date, QString>> cases = {
        {berlinAt(3, 10, 9), QStringLiteral("today")},     {berlinAt(3, 11, 18), QStringLiteral("tomorrow")},
        {berlinAt(3, 12), QStringLiteral("Wednesday")},    {berlinAt(3, 16, 23), QStringLiteral("Sunday")},
        {berlinAt(3, 17), QStringLiteral("Mar 17")},       {berlinAt(3, 9), QStringLiteral("Mar 9")},
    };
    for (const auto& [date, label] : cases)
        EXPECT_EQ(TaskRowEditor::relativeDayLabel(date, monday, calendarIn(kZone), english), label) << label.toStdString();
}

// The group an expanded row is pinned to is worked out from the task alone: it must be the group a
// model of the whole list gives the task, for each way a task reaches its group.
TEST(TasksPageModelTest, TheGroupOfOneTaskIsTheGroupTheWholeListGivesIt)
{
    using Kind = TasksRenderGroup::Kind;
    test::TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    struct Case {
        QString title;
        std::optional<platform::Date> due;
        bool mustDo;
        bool plannedToday;
        Kind kind;
    };
    // The first three dated cases show that the lock and the plan work only as a pair: together
    // they bring a task due on the 13th into today, but either one alone leaves the task under its
    // due day. The undated pair shows that this holds without a due date too.
    const std::vector<Case> cases = {
        {QStringLiteral("must-do and planned today"), h.at(13, 9), true, true, Kind::today},
        {QStringLiteral("must-do, not planned"), h.at(13, 9), true, false, Kind::day},
        {QStringLiteral("planned, not must-do"), h.at(14, 9), false, true, Kind::day},
        {QStringLiteral("due today"), h.at(10, 16), false, false, Kind::today},
        {QStringLiteral("overdue"), h.at(8, 9), false, false, Kind::earlier},
        {QStringLiteral("due in a fortnight"), h.at(24, 9), false, false, Kind::later},
        {QStringLiteral("undated, must-do and planned"), std::nullopt, true, true, Kind::today},
        {QStringLiteral("undated"), std::nullopt, false, false, Kind::undated},
    };
    // Keyed by id, because the ids come from the store when the tasks are added and the titles
    // serve only to name a failing case.
    std::map<QString, Kind> expected;
    std::set<QString> mustDo;
    std::vector<ScheduledBlockRef> plan;
    // The three planned cases get blocks at 11, 12 and 13 o'clock, each at an hour of its own and
    // later than the harness's clock, which stands at 10:00.
    double hour = 11;
    for (const Case& c : cases) {
        const QString id = h.addTask(work, c.title, c.due);
        expected[id] = c.kind;
        if (c.mustDo)
            mustDo.insert(id);
        if (c.plannedToday)
            plan.push_back(ScheduledBlock::make(id, h.at(10, static_cast<int>(hour++)), SchedulingState::suggested, 1800, 0));
    }
    h.load();
    // The must-do set and the plan have to be in the state before inputsFrom() and currentGroup()
    // read it; both refer to tasks by the ids gathered in the loop.
    h.state->setMustDoTaskIDs(mustDo);
    h.state->setGhostBlocks(plan);

    const TasksPageModel whole(TasksPageModel::inputsFrom(*h.state, {}));
    // Without this check a task missing from the model would simply not be visited by the loop,
    // and an empty model would pass.
    ASSERT_EQ(whole.openTasks().size(), cases.size());
    for (const UnifiedTask& task : whole.openTasks()) {
        const TasksRenderGroup one = TasksPageModel::currentGroup(*h.state, task);
        EXPECT_EQ(one.kind, expected[task.id()]) << task.title().toStdString();
        // Compares the groups as a whole. The kind alone is checked above against the table, but
        // it cannot tell the 13th from the 14th, as both are Kind::day.
        EXPECT_TRUE(one == whole.renderGroup(task)) << task.title().toStdString();
    }
}
