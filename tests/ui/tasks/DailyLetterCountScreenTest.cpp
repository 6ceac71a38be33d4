#include "QuickAddHarness.h"

#include "letters/LetterboxStore.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/schedule/ScheduleTab.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::MainWindowHarness;

// The number in "... 1 block today. Done around ..." on the Schedule screen's header.
int headerBlockCount(MainWindowHarness& h)
{
    h.clickTab(QStringLiteral("Schedule"));
    auto* subtitle = h.find<ScheduleSubtitleView>();
    if (!subtitle)
        return -1;
    const QString text = subtitle->text();
    const qsizetype at = text.indexOf(QStringLiteral(" today."));
    if (at < 0)
        return 0;
    const QString before = text.left(at);
    const QStringList words = before.split(QLatin1Char(' '));
    return words.size() >= 2 ? words.at(words.size() - 2).toInt() : -1;
}

// Today's look-ahead letter, written when the day was sealed, says what today's plan holds after the
// plan changes: a task typed for today later on is counted in the letter as on the header.
TEST(DailyLetterCountScreenTest, TodaysLetterCountsTheBlocksTheHeaderCountsAfterThePlanChanges)
{
    MainWindowHarness::Setup setup;
    setup.now = test::dateIn("Europe/Berlin", 2025, 3, 5, 13, 10);
    MainWindowHarness h(setup);
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    h.addTask(work, QStringLiteral("report"), test::dateIn("Europe/Berlin", 2025, 3, 5, 18));
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    h.show();
    h.step(0.05);
    h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
    // The app's minute timers; a stale block of today seals the day, and the day's letter is written.
    h.state->startStaleRescheduleTimer();
    h.state->startLapsedBlockTimer();
    const auto lookahead = [&]() -> std::optional<Letter> {
        for (const Letter& letter : h.letterbox.letters()) {
            if (letter.kind == LetterKind::lookahead && !letter.producerKey)
                return letter;
        }
        return std::nullopt;
    };
    for (int minute = 0; minute < 120 && !lookahead(); ++minute) {
        h.step(60.0);
        h.settleUntil([&] { return !h.state->isSettling(); });
    }
    ASSERT_TRUE(lookahead()) << "no letter was written";
    EXPECT_TRUE(lookahead()->line.contains(QStringLiteral(" 1 block"))) << lookahead()->line.toStdString();
    ASSERT_EQ(headerBlockCount(h), 1);

    h.clickTab(QStringLiteral("Tasks"));
    auto* line = h.find<TasksQuickAddLine>();
    ASSERT_NE(line, nullptr);
    line->field()->setFocus();
    test::typeInto(line->field(), QStringLiteral("pay the invoice today 30m"));
    h.step(0.8);
    h.step(0.6);
    test::pressKey(line->field(), Qt::Key_Return, QStringLiteral("\r"));
    for (int wait = 0; wait < 5; ++wait) {
        h.step(1.0);
        h.settleUntil([&] { return !h.state->isSettling(); });
    }
    const int shown = headerBlockCount(h);
    ASSERT_EQ(shown, 2) << "the typed task has no block today";
    const QString count = QString::number(shown) + QStringLiteral(" blocks");
    EXPECT_TRUE(lookahead()->line.contains(count)) << lookahead()->line.toStdString();
}

}  // namespace
}  // namespace mirn
