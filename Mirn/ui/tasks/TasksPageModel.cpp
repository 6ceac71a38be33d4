/*
 * Turns open tasks and today's plan into ordered, worded groups of rows. inputsFrom() gathers the
 * central state, and the constructor runs build() once, which drops completed tasks, reads each
 * due, groups, sorts, words the due texts and applies the hidden lists. Later calls such as
 * subtitle() read what build() left behind. Rows point into `open_`, so that vector must not
 * change after the buckets are made. currentGroup() builds a tiny model for one task, so its
 * answer comes from the same rules as the page.
 */
#include "ui/tasks/TasksPageModel.h"

#include "state/MirnArch.h"
#include "ui/tasks/TasksListVisibility.h"

#include <QCollator>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>

namespace mirn {

namespace {

// Moves the moment into the calendar's zone, so texts agree with the days the calendar groups by.
// 23:30 UTC reads as 00:30 on the next day in a zone one hour ahead.
QDateTime zonedTasksDate(platform::Date date, const platform::Calendar& calendar)
{
    return date.toQDateTime().toTimeZone(calendar.timeZone());
}

QString tasksFormatted(platform::Date date, const platform::Calendar& calendar, const QLocale& locale, const QString& format)
{
    return locale.toString(zonedTasksDate(date, calendar), format);
}

// A due written with a time of day: hour and minute present and not both zero.
bool tasksDueIsTimed(const platform::DateComponents& components)
{
    // Exactly 00:00 counts as a due without a time, while 00:30 counts as timed. If either field
    // is missing the due is untimed.
    return components.hour && components.minute && !(*components.hour == 0 && *components.minute == 0);
}

// The narrow test, used for start times that order tasks or say when they are planned. build()
// uses a wider one, breaks alone excluded, to decide which tasks the plan holds at all.
bool isPlanTaskWork(const ScheduledBlock& block)
{
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent && !block.isHabitBlock;
}

// The title case-folded: most titles are plain ASCII, whose folding is its lower case, made here
// without Qt's general folding.
QString caseFolded(const QString& title)
{
    // Left unfilled because the loop writes each position. ASCII folding keeps the length, so the
    // sizes match: "Buy" becomes "buy", with B going from 66 to 98.
    QString folded(title.size(), Qt::Uninitialized);
    QChar* out = folded.data();
    for (const QChar c : title) {
        const char16_t u = c.unicode();
        // One character beyond ASCII sends the whole title to Qt, and the half-written copy is
        // dropped.
        if (u >= 0x80)
            return title.toCaseFolded();
        *out++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
    }
    return folded;
}

}  // namespace

// Returns positions, not titles: entry k is the index of the title that comes k-th. {"Pay",
// "call", "Book"} gives {2, 1, 0}. The sorts are stable, so equal titles keep their given order.
std::vector<std::size_t> TasksPageModel::titleOrder(const std::vector<QString>& titles, const QCollator& collator)
{
    const std::size_t count = titles.size();
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    // A key is made from the whole title, while a comparison stops at the first difference.
    constexpr qsizetype kLongTitle = 512;
    const bool longTitles = std::any_of(titles.begin(), titles.end(), [](const QString& title) { return title.size() > kLongTitle; });
    // Sixteen titles are still compared directly; from seventeen on, keys are made, unless one
    // title is over the length limit.
    if (count <= 16 || longTitles) {
        // A few titles, or very long ones: comparing them costs less than making their keys.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return collator.compare(titles[a], titles[b]) < 0; });
        return order;
    }
    if (collator.locale().language() == QLocale::C) {
        // The C collator compares case-insensitively code unit by code unit, while its sort key keeps
        // the case: folded titles compared plainly give its order.
        std::vector<QString> folded;
        folded.reserve(count);
        for (const QString& title : titles)
            folded.push_back(caseFolded(title));
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return folded[a] < folded[b]; });
    } else {
        // One key per title, made up front; the sort then compares keys and does not run the
        // collator again for each step.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(count);
        for (const QString& title : titles)
            keys.push_back(collator.sortKey(title));
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
    }
    return order;
}

namespace {

}  // namespace

// The unfinished blocks of today's plan. A sealed schedule for the day wins, even an empty one,
// and its blocks need no day test because they are stored under that day; otherwise the ghost
// blocks are filtered down to today. Blocks dropped by the set-aside rule go from either source.
std::vector<ScheduledBlockRef> TasksPageModel::todayPlanBlocks(const MirnArch& arch)
{
    const platform::Calendar calendar = arch.calendar();
    const platform::Date key = calendar.startOfDay(arch.clock().now());
    std::vector<ScheduledBlockRef> blocks;
    if (const auto sealed = arch.sealedSchedules.find(key); sealed != arch.sealedSchedules.end()) {
        for (const ScheduledBlockRef& block : sealed->second) {
            if (!block->isCompleted)
                blocks.push_back(block);
        }
    } else {
        for (const ScheduledBlockRef& block : arch.ghostBlocks()) {
            if (!block->isCompleted && calendar.isSameDay(block->scheduledTime(), key))
                blocks.push_back(block);
        }
    }
    const std::map<QString, std::set<platform::Date>> aside = arch.setAsideDaysByTask();
    if (!aside.empty()) {
        std::erase_if(blocks, [&](const ScheduledBlockRef& block) {
            return !MirnArch::blockSurvivesSetAside(*block, aside, calendar);
        });
    }
    return blocks;
}

// For each task, the earliest unfinished work block from tomorrow on, whatever order the blocks
// come in. dueText() uses it to say that something due today is planned later.
std::map<QString, platform::Date> TasksPageModel::laterPlanStarts(const MirnArch& arch)
{
    const platform::Calendar calendar = arch.calendar();
    // Goes one calendar day on and then back to midnight, rather than adding 24 hours, so days of
    // 23 or 25 hours still give the right start. A block at that very midnight counts as later.
    const platform::Date tomorrow = calendar.startOfDay(calendar.addingDays(1, arch.clock().now()));
    std::map<QString, platform::Date> starts;
    for (const ScheduledBlockRef& block : arch.ghostBlocks()) {
        if (block->isCompleted || !isPlanTaskWork(*block) || block->scheduledTime() < tomorrow)
            continue;
        // The first block of a task inserts its start; the following ones replace it only when
        // they are earlier.
        const auto [entry, fresh] = starts.try_emplace(block->taskID(), block->scheduledTime());
        if (!fresh && block->scheduledTime() < entry->second)
            entry->second = block->scheduledTime();
    }
    return starts;
}

// Locale, pinned group, expanded task and kept title orders are not set here; a caller that wants
// them fills them in before building the model.
TasksPageModel::Inputs TasksPageModel::inputsFrom(const MirnArch& arch, const std::set<QString>& hiddenListIDs)
{
    Inputs inputs;
    inputs.tasks = arch.unifiedTasks();
    // A task waiting out its undo window has left the list already.
    if (const std::optional<QString>& pending = arch.undoDeletedTaskID())
        std::erase_if(inputs.tasks, [&pending](const UnifiedTask& task) { return task.id() == *pending; });
    inputs.todayPlanBlocks = todayPlanBlocks(arch);
    inputs.laterPlanStarts = laterPlanStarts(arch);
    inputs.mustDoTaskIDs = arch.mustDoTaskIDs();
    inputs.hiddenListIDs = hiddenListIDs;
    inputs.now = arch.clock().now();
    inputs.calendar = arch.calendar();
    return inputs;
}

TasksRenderGroup TasksPageModel::currentGroup(const MirnArch& arch, const UnifiedTask& task)
{
    // A task's group hangs on its due, the clock and whether it is both must-do and planned today
    // while open: a model of the central state's tasks of that id alone gives it without the others.
    Inputs inputs;
    const QString& id = task.id();
    for (const UnifiedTask& candidate : arch.unifiedTasks()) {
        if (candidate.id() == id)
            inputs.tasks.push_back(candidate);
    }
    // Being planned matters only for a must-do task, so for others the plan is not gathered at
    // all.
    if (arch.mustDoTaskIDs().contains(id)) {
        inputs.mustDoTaskIDs = {id};
        inputs.todayPlanBlocks = todayPlanBlocks(arch);
        std::erase_if(inputs.todayPlanBlocks, [&id](const ScheduledBlockRef& block) { return block->taskID() != id; });
    }
    inputs.now = arch.clock().now();
    inputs.calendar = arch.calendar();
    // No pinned group is passed, so the answer is the task's own group. If the central state no
    // longer has an open task of this id, the plan cannot put it in today, and the due of the task
    // passed in decides.
    return TasksPageModel(std::move(inputs)).renderGroup(task);
}

TasksPageModel::TasksPageModel(Inputs inputs) : in_(std::move(inputs))
{
    build();
}

TasksRenderGroup TasksPageModel::renderGroup(const UnifiedTask& task) const
{
    return renderGroup(task, task.dueDate(in_.calendar));
}

// The order of the tests is the rule: being planned today beats any due, and the same day beats
// being past. Say it is Wednesday 15:00. Due Wednesday 09:00 is today, Tuesday 18:00 is earlier,
// next Tuesday gets its own day, and next Wednesday 00:00 is later.
TasksRenderGroup TasksPageModel::renderGroup(const UnifiedTask& task, const std::optional<platform::Date>& due) const
{
    using Kind = TasksRenderGroup::Kind;
    if (todayIDs_.contains(task.id()))
        return TasksRenderGroup::of(Kind::today);
    if (!due)
        return TasksRenderGroup::of(Kind::undated);
    if (in_.calendar.isSameDay(*due, in_.now))
        return TasksRenderGroup::of(Kind::today);
    if (*due < in_.now)
        return TasksRenderGroup::of(Kind::earlier);
    // Worked out on first need and kept; it stays right because `now` and the calendar do not
    // change within a model.
    if (!horizon_)
        horizon_ = in_.calendar.addingDays(7, in_.calendar.startOfDay(in_.now));
    if (*due < *horizon_)
        return TasksRenderGroup::onDay(in_.calendar.startOfDay(*due));
    return TasksRenderGroup::of(Kind::later);
}

// Keeps the expanded task in its pinned group even when its due or the clock has moved its own
// group on. Both the pin and the expanded id must be set, and the id must match.
TasksRenderGroup TasksPageModel::effectiveGroup(const UnifiedTask& task, const TasksRenderGroup& own) const
{
    if (in_.pinnedGroup && in_.expandedTaskID && *in_.expandedTaskID == task.id())
        return *in_.pinnedGroup;
    return own;
}

// Reads the due from the task for callers outside build(); build() passes the values it has
// already read to the overload below.
std::optional<TasksDue> TasksPageModel::dueText(const UnifiedTask& task, const TasksRenderGroup& group) const
{
    const std::optional<platform::DateComponents> components = task.dueDateComponents();
    return dueText(task, group, task.dueDate(in_.calendar), components && tasksDueIsTimed(*components));
}

// `group` is the group the row stands in, which for a pinned row can differ from its own. The text
// leaves out what the group already says: a day group shows just a time, a later one the date too.
// The flag in the result is true for "any time" alone.
std::optional<TasksDue> TasksPageModel::dueText(const UnifiedTask& task, const TasksRenderGroup& group,
                                                const std::optional<platform::Date>& due, bool timed) const
{
    using Kind = TasksRenderGroup::Kind;
    const QString timeFormat = QStringLiteral("h:mm AP");
    // In the today group the planned time wins over the due's own time, and it also serves tasks
    // that have no due.
    if (group.kind == Kind::today && !firstBlocks_.empty()) {
        if (const auto first = firstBlocks_.find(task.id()); first != firstBlocks_.end())
            return TasksDue{tasksFormatted(first->second->scheduledTime(), in_.calendar, in_.locale, timeFormat), false};
    }
    if (!due)
        return std::nullopt;
    const auto format = [&](const char* pattern) { return TasksDue{formattedDue(*due, pattern), false}; };
    switch (group.kind) {
    case Kind::earlier:
        // The time of day is dropped for past dues, even when one was written.
        return format("MMM d");
    case Kind::today:
        if (timed)
            return format("h:mm AP");
        // Due today but planned on a later day: "any time" would promise today what the plan does not.
        if (const auto later = in_.laterPlanStarts.find(task.id()); later != in_.laterPlanStarts.end())
            return TasksDue{QStringLiteral("planned ") + formattedDue(later->second, "ddd"), false};
        return TasksDue{QStringLiteral("any time"), true};
    case Kind::day:
        if (timed)
            return format("h:mm AP");
        // The group's heading already names the day, so an untimed due has nothing to add.
        return std::nullopt;
    case Kind::later:
        return timed ? format("MMM d, h:mm AP") : format("MMM d");
    case Kind::undated:
        return std::nullopt;
    }
    return std::nullopt;
}

// Formatting is remembered per moment and pattern, as many rows share a due. Calendar and locale
// are not part of the key because they are fixed for the model.
QString TasksPageModel::formattedDue(platform::Date date, const char* format) const
{
    const double seconds = date.timeIntervalSinceReferenceDate();
    // A NaN would break the ordering the map relies on, so a moment that is not finite is
    // formatted without being kept.
    if (!std::isfinite(seconds))
        return tasksFormatted(date, in_.calendar, in_.locale, QString::fromLatin1(format));
    auto [entry, fresh] = formattedDues_.try_emplace({seconds, format});
    if (fresh)
        entry->second = tasksFormatted(date, in_.calendar, in_.locale, QString::fromLatin1(format));
    return entry->second;
}

// Only a day group fills the second part: the Wednesday that falls on the 10th gives "WED" and
// "10" in an English locale. The flag marks today.
TasksGroupLabel TasksPageModel::groupLabel(const TasksRenderGroup& group, const platform::Calendar& calendar,
                                           const QLocale& locale)
{
    using Kind = TasksRenderGroup::Kind;
    switch (group.kind) {
    case Kind::earlier:
        return {QStringLiteral("EARLIER"), {}, false};
    case Kind::today:
        return {QStringLiteral("TODAY"), {}, true};
    case Kind::day:
        return {tasksFormatted(group.day, calendar, locale, QStringLiteral("ddd")).toUpper(),
                QString::number(calendar.day(group.day)), false};
    case Kind::later:
        return {QStringLiteral("LATER"), {}, false};
    case Kind::undated:
        return {QStringLiteral("UNDATED"), {}, false};
    }
    return {};
}

// Counts tasks in lists that are not hidden, for example "5 open · 2 today". With none today the
// second part is left out, giving "5 open".
QString TasksPageModel::subtitle() const
{
    QString text = QString::number(visibleCount_) + QStringLiteral(" open");
    if (visibleTodayCount_ > 0)
        text += QStringLiteral(" \u00B7 ") + QString::number(visibleTodayCount_) + QStringLiteral(" today");
    return text;
}

void TasksPageModel::build()
{
    using Kind = TasksRenderGroup::Kind;
    // The inputs are the model's own: the open tasks are moved out of them, not copied.
    open_.reserve(in_.tasks.size());
    // Completed tasks stay behind and are freed by the clear below. From here on `open_` is the
    // one list of tasks, and the other steps refer to a task by its index in it.
    for (UnifiedTask& task : in_.tasks) {
        if (!task.isCompleted())
            open_.push_back(std::move(task));
    }
    in_.tasks.clear();
    in_.tasks.shrink_to_fit();

    // Today ids: locked in for today and holding a block (not a break) of today's plan.
    std::set<QString> planned;
    // Each block feeds up to three records. `planned` takes everything but breaks,
    // `earliestStarts_` takes work blocks and keeps the smallest time, and `firstBlocks_` keeps
    // the first non-break in plan order. For blocks listed at 14:00 and then 09:00, the earliest
    // is 09:00 but the first is the one at 14:00.
    for (const ScheduledBlockRef& block : in_.todayPlanBlocks) {
        if (!block->isBreak)
            planned.insert(block->taskID());
        if (isPlanTaskWork(*block)) {
            const auto found = earliestStarts_.find(block->taskID());
            if (found == earliestStarts_.end() || block->scheduledTime() < found->second)
                earliestStarts_[block->taskID()] = block->scheduledTime();
        }
        if (!block->isBreak && !firstBlocks_.contains(block->taskID()))
            firstBlocks_[block->taskID()] = block;
    }
    // Few tasks are both: those are looked for among the open ones, not every open one in both sets.
    std::set<QString> plannedMustDo;
    // Needs both ranges sorted the same way, which the ordered sets give, and walks each of them
    // once.
    std::set_intersection(planned.begin(), planned.end(), in_.mustDoTaskIDs.begin(), in_.mustDoTaskIDs.end(),
                          std::inserter(plannedMustDo, plannedMustDo.end()));
    if (!plannedMustDo.empty()) {
        for (const UnifiedTask& task : open_) {
            if (plannedMustDo.contains(task.id()))
                todayIDs_.insert(task.id());
        }
    }

    // Each open task's due date, whether it carries a time, and its group, read once: the calendar's
    // reading of a due is the dearest step of a pass over a long list, and the due texts need not look
    // at the task again.
    std::vector<std::optional<platform::Date>> dues;
    // These vectors run parallel to `open_`: index i means the same task in each. The loop below
    // must therefore push exactly one value to each per task, also on the path that leaves early.
    std::vector<bool> timedDues;
    std::vector<TasksRenderGroup> plainGroups;
    dues.reserve(open_.size());
    timedDues.reserve(open_.size());
    plainGroups.reserve(open_.size());
    // A long list shares few due fields and fewer due moments: each is read by the calendar once.
    using Fields = std::array<int, 9>;
    const auto fieldsOf = [](const platform::DateComponents& c) {
        // Marks a missing field with a value apart from 0, so a due without an hour and one at
        // hour 0 do not share an entry.
        constexpr int none = std::numeric_limits<int>::min();
        return Fields{c.year.value_or(none), c.month.value_or(none), c.day.value_or(none),
                      c.hour.value_or(none), c.minute.value_or(none), c.second.value_or(none),
                      c.weekday.value_or(none), c.weekOfYear.value_or(none), c.yearForWeekOfYear.value_or(none)};
    };
    std::map<Fields, std::optional<platform::Date>> dueOfFields;
    std::map<double, TasksRenderGroup> groupOfDue;
    for (const UnifiedTask& task : open_) {
        const auto& components = task.reminder()->dueDateComponents;
        // A due with a time zone of its own is read directly, because the zone is not among the
        // key's fields and two zones would otherwise share one moment.
        if (components && !components->timeZone) {
            // The lookup adds an empty entry when the fields are new. A reading that gives no date
            // is kept as well, so it is not tried again.
            auto [entry, fresh] = dueOfFields.try_emplace(fieldsOf(components->components));
            if (fresh)
                entry->second = components->date(in_.calendar);
            dues.push_back(entry->second);
        } else {
            dues.push_back(task.dueDate(in_.calendar));
        }
        // Fields with a time are not enough: a due that gives no date is never timed.
        timedDues.push_back(dues.back() && components && tasksDueIsTimed(components->components));
        const double moment = dues.back() ? dues.back()->timeIntervalSinceReferenceDate() : 0.0;
        // These cases must stay out of the shared groups. A task in `todayIDs_` is grouped by its
        // id, so storing its result under the moment would pull other tasks with the same due into
        // today.
        if (!dues.back() || !std::isfinite(moment) || todayIDs_.contains(task.id())) {
            plainGroups.push_back(renderGroup(task, dues.back()));
            continue;
        }
        auto [group, fresh] = groupOfDue.try_emplace(moment);
        if (fresh)
            group->second = renderGroup(task, dues.back());
        plainGroups.push_back(group->second);
    }

    // Group in open-task order.
    std::vector<std::pair<TasksRenderGroup, std::vector<std::size_t>>> groups;
    // Finds a group or adds it at the end. A plain search is enough: there are at most ten groups,
    // six of them days, plus perhaps a pinned one. The returned reference lasts only until the
    // next call, as adding a group may move the others.
    const auto slot = [&](const TasksRenderGroup& group) -> std::vector<std::size_t>& {
        for (auto& entry : groups) {
            if (entry.first == group)
                return entry.second;
        }
        groups.emplace_back(group, std::vector<std::size_t>{});
        return groups.back().second;
    };
    for (std::size_t i = 0; i < open_.size(); ++i)
        slot(effectiveGroup(open_[i], plainGroups[i])).push_back(i);

    const auto rank = [](const TasksRenderGroup& group) {
        switch (group.kind) {
        case Kind::earlier: return 0;
        case Kind::today: return 1;
        case Kind::day: return 2;
        case Kind::later: return 3;
        case Kind::undated: return 4;
        }
        return 4;
    };
    // Groups of different kinds go by rank and day groups among themselves by date; the other
    // kinds have nothing further to compare.
    std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        if (rank(a.first) != rank(b.first))
            return rank(a.first) < rank(b.first);
        return a.first.kind == Kind::day && a.first.day < b.first.day;
    });

    QCollator collator(in_.locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::map<std::tuple<int, double, double>, TasksTitleOrders::Run> keptRuns;
    // Another locale may order the same titles differently, so orders kept under the old one are
    // thrown away.
    if (in_.titleOrders && in_.titleOrders->localeName != in_.locale.name()) {
        in_.titleOrders->runs.clear();
        in_.titleOrders->localeName = in_.locale.name();
    }
    for (auto& entry : groups) {
        const TasksRenderGroup group = entry.first;
        std::vector<std::size_t>& positions = entry.second;
        // Undated tasks have no time to sort by and stay in the order of `open_`.
        if (group.kind != Kind::undated) {
            std::vector<std::pair<platform::Date, std::size_t>> keyed;
            keyed.reserve(positions.size());
            for (const std::size_t i : positions) {
                // In today a planned start comes before the due: a task planned at 09:00 and due
                // at 18:00 stands ahead of one due at 10:00. With neither, the far future puts it
                // last.
                std::optional<platform::Date> key;
                if (group.kind == Kind::today) {
                    if (const auto start = earliestStarts_.find(open_[i].id()); start != earliestStarts_.end())
                        key = start->second;
                }
                if (!key)
                    key = dues[i];
                keyed.emplace_back(key.value_or(platform::Date::distantFuture()), i);
            }
            std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            // Titles break ties: each run of one time is put in the collator's order from keys made
            // once per title, not by a collator comparison for every step of the sort.
            for (auto run = keyed.begin(); run != keyed.end();) {
                const auto end = std::find_if(run, keyed.end(), [&](const auto& entry) { return entry.first != run->first; });
                // A time held by a single task has no tie to break.
                if (end - run > 1) {
                    // The group is part of the key because a pinned task can bring the same moment
                    // into two groups, and each needs its own kept order.
                    const std::tuple<int, double, double> key{static_cast<int>(group.kind), group.day.timeIntervalSince1970(),
                                                              run->first.timeIntervalSince1970()};
                    TasksTitleOrders::Run* kept = nullptr;
                    if (in_.titleOrders) {
                        if (const auto found = in_.titleOrders->runs.find(key); found != in_.titleOrders->runs.end())
                            kept = &found->second;
                    }
                    // A kept run is compared with the titles where they stand and handed on whole: no
                    // title is copied for a run that did not change.
                    const bool same = kept && kept->titles.size() == static_cast<std::size_t>(end - run)
                        && std::equal(run, end, kept->titles.begin(),
                                      [&](const auto& entry, const QString& title) { return open_[entry.second].title() == title; });
                    // Kept titles are in the order before sorting, since `order` holds positions
                    // in it. A run is therefore reused only if the same titles arrive in the same
                    // sequence; a renamed, added or moved one leads to a new sort.
                    TasksTitleOrders::Run sorted;
                    if (same) {
                        // Moves the entry out of the old map, which is replaced as a whole once
                        // the groups are done.
                        sorted = std::move(*kept);
                    } else {
                        sorted.titles.reserve(static_cast<std::size_t>(end - run));
                        for (auto it = run; it != end; ++it)
                            sorted.titles.push_back(open_[it->second].title());
                        sorted.order = titleOrder(sorted.titles, collator);
                    }
                    // The copy is needed because the entries are rewritten in place and one could
                    // be overwritten before it is read. With A, B, C and the order {2, 0, 1} the
                    // run becomes C, A, B.
                    const std::vector<std::pair<platform::Date, std::size_t>> unsorted(run, end);
                    for (std::size_t k = 0; k < sorted.order.size(); ++k)
                        run[static_cast<std::ptrdiff_t>(k)] = unsorted[sorted.order[k]];
                    if (in_.titleOrders)
                        keptRuns.insert_or_assign(key, std::move(sorted));
                }
                run = end;
            }
            for (std::size_t k = 0; k < positions.size(); ++k)
                positions[k] = keyed[k].second;
        }
        TasksRenderBucket bucket{group, {}};
        bucket.rows.reserve(positions.size());
        // Each row holds the address of its task in `open_`, and its text is worded for the group
        // it stands in, so a pinned task reads like its neighbours.
        for (const std::size_t i : positions)
            bucket.rows.push_back({&open_[i], dueText(open_[i], group, dues[i], timedDues[i])});
        buckets_.push_back(std::move(bucket));
    }

    // Only the runs of this model are kept for the next.
    if (in_.titleOrders)
        in_.titleOrders->runs = std::move(keptRuns);

    // What is shown: buckets with a visible row (or no hidden one), and their visible rows. With no
    // list hidden that is every bucket as it is.
    static const std::vector<TasksRenderBucket> none;
    // With nothing hidden the loop runs over an empty vector and `shown_` stays empty; the buckets
    // themselves are then the answer. Both choices are existing vectors, so neither is copied.
    for (const TasksRenderBucket& bucket : in_.hiddenListIDs.empty() ? none : buckets_) {
        TasksRenderBucket visible{bucket.group, {}};
        int hidden = 0;
        for (const TasksRenderedRow& row : bucket.rows) {
            if (TasksListVisibility::isVisible(*row.task, in_.hiddenListIDs))
                visible.rows.push_back(row);
            else
                ++hidden;
        }
        // A bucket is dropped when its rows are all hidden; one with some hidden rows stays with
        // the rest, in the same order.
        if (!visible.rows.empty() || hidden == 0)
            shown_.push_back(std::move(visible));
    }

    visibleCount_ = TasksListVisibility::visibilityCounts(open_, in_.hiddenListIDs).first;
    for (std::size_t i = 0; i < open_.size(); ++i) {
        // Counts by the task's own group, not the one it is shown in: an expanded task pinned to
        // today whose due has moved to Friday no longer counts, unless today's plan still holds
        // it.
        if (plainGroups[i].kind == Kind::today && TasksListVisibility::isVisible(open_[i], in_.hiddenListIDs))
            ++visibleTodayCount_;
    }
    // Tells "tasks are open but their lists are all hidden" from "nothing is open", for which this
    // stays false.
    everyListOff_ = !open_.empty() && visibleCount_ == 0;
}

}  // namespace mirn
