/*
 * Exercises the moves a person can choose when work does not fit: pushing a deadline, granting one
 * more sitting, or leaving the date to be picked by hand. Tasks are captured through the fixture,
 * changed through applyOverflowMove, and then read back from the reminder store, from the task's
 * record or from the planner's request count. The last test calls weekShortfall directly with
 * made-up capacities to see which moves are offered at all.
 */
#include "CaptureFixture.h"

#include "model/TaskMeta.h"

#include <QCoreApplication>

namespace mirn::test {
namespace {

using platform::Date;

constexpr double kRegenSpacing = MirnArch::kRegenerationSpacing + 0.1;  // past the driver's spacing

// Monday 10 March 2025 in Berlin; the clocks go forward on Sunday 30 March at 02:00.
class OverflowMove : public CaptureFixture {
protected:
    // Returns a copy of the task that still shares its reminder and record with the arch, so edits
    // made through it are seen by the next move. EXPECT_TRUE does not stop the test, so an unknown
    // id needs the empty fallback to avoid a null dereference.
    UnifiedTask live(const QString& id) const
    {
        const UnifiedTask* task = findTask(arch.unifiedTasks(), id);
        EXPECT_TRUE(task);
        return task ? *task : UnifiedTask(std::make_shared<platform::Reminder>());
    }
    // Builds a throwaway reminder just to take over its components, so the due dates here have the
    // form the fixture's reminders use. No moment means no components, not an empty set of them.
    static std::optional<platform::DueDateComponents> dueAt(std::optional<Date> moment, bool withTime)
    {
        if (!moment)
            return std::nullopt;
        return reminder(QStringLiteral("x"), moment, withTime)->dueDateComponents;
    }
};

TEST_F(OverflowMove, PushingADeadlineKeepsItsClockTimeOnTheNewDayWithOneAlarmThen)
{
    struct Case {
        const char* name;
        std::optional<Date> due;
        bool withTime = true;
        Date to;
        Date expected;
    };
    // The target is noon on the new day, but its own clock time is not used: 17:30 stays 17:30,
    // and a missing time or date gives 00:00. In the last case 02:30 does not exist on 30 March,
    // so the deadline lands on 03:00.
    const std::vector<Case> cases{
        {"due Tuesday 17:30", berlin(2025, 3, 11, 17, 30), true, berlin(2025, 3, 14, 12), berlin(2025, 3, 14, 17, 30)},
        {"due on a day without a time", berlin(2025, 3, 11), false, berlin(2025, 3, 14, 12), berlin(2025, 3, 14)},
        {"no due date", std::nullopt, true, berlin(2025, 3, 14, 12), berlin(2025, 3, 14)},
        {"a time the new day skips", berlin(2025, 3, 11, 2, 30), true, berlin(2025, 3, 30, 12), berlin(2025, 3, 30, 3)},
    };
    for (const Case& c : cases) {
        const QString id = capture(QString::fromLatin1(c.name));
        const UnifiedTask task = live(id);
        task.reminder()->dueDateComponents = dueAt(c.due, c.withTime);
        // The old alarm is relative, 900 seconds before the due time. After the move it must be
        // gone, replaced by a single alarm at the absolute new deadline.
        task.reminder()->alarms = {platform::Alarm{std::nullopt, -900.0}};

        arch.applyOverflowMove(PlanOverflow::Move::PushDeadline{id, c.to});
        const std::optional<platform::Reminder> stored = h.store->reminder(id);
        ASSERT_TRUE(stored) << c.name;
        ASSERT_TRUE(stored->dueDateComponents) << c.name;
        EXPECT_EQ(arch.reminderDueDate(*stored), c.expected) << c.name;
        const platform::DateComponents& parts = stored->dueDateComponents->components;
        // Midnight alone cannot tell a timed deadline from a date without a time, so the hour
        // component itself is checked.
        EXPECT_TRUE(parts.hour.has_value()) << c.name << ": the new due date carries a clock time";
        ASSERT_EQ(stored->alarms.size(), 1u) << c.name;
        EXPECT_EQ(stored->alarms[0].absoluteDate, c.expected) << c.name;
    }

    // Picking a date by hand is the edit panel's business; an unknown task is left alone.
    const QString id = capture(QStringLiteral("Untouched"));
    // This due date is set on the live reminder and not saved. The store would show a due date if
    // either call below wrote the task, so its absence proves that neither did.
    live(id).reminder()->dueDateComponents = dueAt(berlin(2025, 3, 11, 9), true);
    arch.applyOverflowMove(PlanOverflow::Move::MoveDeadline{id});
    arch.moveDeadline(QStringLiteral("no-such-task"), berlin(2025, 3, 14));
    EXPECT_FALSE(h.store->reminder(id)->dueDateComponents);
    EXPECT_TRUE(h.store->reminder(id)->alarms.empty());
}

TEST_F(OverflowMove, DoingItAnywayGrantsOneMoreSittingEachTimeAndReplans)
{
    const QString id = capture(QStringLiteral("Thesis"));
    const std::shared_ptr<TaskMeta> meta = live(id).meta();
    ASSERT_TRUE(meta);
    ASSERT_FALSE(meta->userGrantedExtraSessions());
    // The baseline is read after settling, so that replans set off by capturing the task are not
    // mistaken for the one the grant causes.
    settle();
    const int before = h.planner->requests;

    arch.applyOverflowMove(PlanOverflow::Move::DoItAnyway{id});
    EXPECT_EQ(meta->userGrantedExtraSessions(), 1);
    EXPECT_FALSE(context->hasChanges()) << "saved";
    EXPECT_EQ(h.planner->requests, before) << "the regeneration runs after the call has returned";
    // Waits past the driver's spacing, since a regeneration asked for sooner may still be held
    // back.
    settle(kRegenSpacing);
    EXPECT_GT(h.planner->requests, before);

    arch.applyOverflowMove(PlanOverflow::Move::DoItAnyway{id});
    EXPECT_EQ(meta->userGrantedExtraSessions(), 2);

    // Without the task or its record nothing is granted.
    arch.grantExtraSession(QStringLiteral("no-such-task"));
    // This replaces the task list with a task built from a bare reminder, so the grant finds a
    // task but no record to write to. The earlier record is still held here and must stay at 2.
    h.arch->setUnifiedTasks({UnifiedTask(reminder(QStringLiteral("bare")))});
    arch.grantExtraSession(QStringLiteral("bare"));
    EXPECT_EQ(meta->userGrantedExtraSessions(), 2);
}

TEST_F(OverflowMove, APushedDeadlineIsOnlyOfferedForADayOfTheWindow)
{
    // Monday to Wednesday hold eight hours each; thirty hours are due on Wednesday.
    WeeklyPacingEngine::DayMap capacities;
    // Three days of 8 hours hold 24, which is 6 short of the 30 hours needed, and moving the
    // deadline inside the window adds none.
    for (int day = 10; day <= 12; ++day)
        capacities[berlin(2025, 3, day)] = 8 * 3600.0;
    const std::vector<UnifiedTask> tasks{ArchHarness::task("big", 30 * 3600.0, berlin(2025, 3, 12, 17))};

    const std::optional<PlanOverflow::WeekSurface> surface =
        MirnArch::weekShortfall(tasks, berlin(2025, 3, 10), 3, capacities, arch.calendar(), arch.clock().now());
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->reported.form, PlanOverflow::Form::whatFits) << "no day of the window clears it";
    for (const PlanOverflow::Move& move : surface->reported.moves)
        EXPECT_FALSE(std::holds_alternative<PlanOverflow::Move::PushDeadline>(move.kind));

    // With a fourth day in the window, moving the deadline there clears it.
    capacities[berlin(2025, 3, 13)] = 8 * 3600.0;
    const std::optional<PlanOverflow::WeekSurface> wider =
        MirnArch::weekShortfall(tasks, berlin(2025, 3, 10), 4, capacities, arch.calendar(), arch.clock().now());
    // Four days hold 32 hours, enough for the 30, so the push names Thursday, the first day on
    // which the work fits.
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->reported.form, PlanOverflow::Form::gap);
    const auto push = std::find_if(wider->reported.moves.begin(), wider->reported.moves.end(), [](const PlanOverflow::Move& move) {
        return std::holds_alternative<PlanOverflow::Move::PushDeadline>(move.kind);
    });
    ASSERT_NE(push, wider->reported.moves.end());
    EXPECT_EQ(std::get<PlanOverflow::Move::PushDeadline>(push->kind).to, berlin(2025, 3, 13));
}

}  // namespace
}  // namespace mirn::test
