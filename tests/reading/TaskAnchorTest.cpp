/*
 * Checks how a reminder is turned into a TaskAnchor, and how band words are found in a title. The
 * first test feeds forReminder a due time, a title, a matched phrase and a stored semantic in
 * varying combinations and compares the whole anchor. The second takes the keywords from the bands
 * themselves, so a word added to one of the bands it visits is covered without a change here.
 */
#include "reading/TaskAnchor.h"

#include <gtest/gtest.h>

using namespace mirn;
using Contract = TaskAnchor::TimeContract;

namespace {

// Builds a reminder on a fixed day. The due date is set when either part of the time is given, so
// a minute without an hour reaches forReminder as a due date that lacks its hour.
platform::ReminderFields reminder(const QString& title, std::optional<int> hour = std::nullopt,
                                  std::optional<int> minute = std::nullopt)
{
    platform::ReminderFields fields;
    fields.title = title;
    if (hour || minute) {
        platform::DueDateComponents due;
        due.components.year = 2025;
        due.components.month = 3;
        due.components.day = 10;
        due.components.hour = hour;
        due.components.minute = minute;
        fields.dueDateComponents = due;
    }
    return fields;
}

struct Case {
    const char* name;
    platform::ReminderFields reminder;
    bool recurring;
    std::optional<QString> keyword;
    std::optional<QString> semantic;
    // Empty when the reminder must give no anchor at all.
    std::optional<TaskAnchor> expected;
};

}  // namespace

TEST(TaskAnchor, FromDueTimeTitleWordsAndTheStoredSemantic)
{
    // Clock values are minutes after midnight: 15:00 is 900 and 7:00 is 420. A deadline has zeros
    // where a target has 120 and 60, and it is never floored.
    const auto target = [](int clock, bool floor) { return TaskAnchor{clock, 120, 60, floor, Contract::doneAround}; };
    const auto deadline = [](int clock) { return TaskAnchor{clock, 0, 0, false, Contract::doneBy}; };
    // Two rows leave the plain conversion. 1:30 is minute 90, and as a done_at target it becomes
    // 90 + 1440 = 1530. Hour 99 stops at 1439, the last minute of the day.
    const Case cases[] = {
        {"morning words without a due time", reminder("Morning pages"), false, {}, {},
         TaskAnchor{450, 180, 180, false, Contract::doneAround}},
        {"bedtime is not the word bed", reminder("Bedtime routine"), false, {}, {}, std::nullopt},
        {"but the matched phrase bedtime holds bed", reminder("Bedtime routine"), false, QStringLiteral("bedtime"), {},
         TaskAnchor{1260, 180, 180, true, Contract::doneAround}},
        {"wind down as a run of characters", reminder("time to wind down"), false, {}, {},
         TaskAnchor{1260, 180, 180, true, Contract::doneAround}},
        {"winddown as a word", reminder("Winddown"), false, {}, {}, TaskAnchor{1260, 180, 180, true, Contract::doneAround}},
        {"table order decides between bands", reminder("lunch then bed"), false, {}, {},
         TaskAnchor{1260, 180, 180, true, Contract::doneAround}},
        {"a one-off due time is a deadline", reminder("Send report", 15, 0), false, {}, {}, deadline(900)},
        {"a daily due time is a floored target", reminder("Vitamins", 7, 0), true, {}, {}, target(420, true)},
        {"a daily due time at :59 is a deadline", reminder("Vitamins", 6, 59), true, {}, {}, deadline(419)},
        {"after midnight counts on from the day before", reminder("Night shift", 1, 30), false, {},
         QStringLiteral("done_at"), target(1530, false)},
        {"done around floors a one-off", reminder("Call", 15, 0), false, {}, QStringLiteral("done_around"),
         target(900, true)},
        {"done by wins over recurrence", reminder("Vitamins", 7, 0), true, {}, QStringLiteral("done_by"), deadline(420)},
        {"a minute without an hour is no due time", reminder("Send report", std::nullopt, 30), false, {}, {},
         std::nullopt},
        {"an absurd hour is clamped", reminder("Send report", 99, 0), false, {}, {}, deadline(1439)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TaskAnchor::forReminder(c.reminder, c.recurring, c.keyword, c.semantic), c.expected);
    }
}

// Titles are passed over quickly when they hold no band word: every word must still be found wherever it
// stands, and a title with only the start of one finds none.
TEST(TaskAnchor, EveryBandWordIsFoundWhereverItStandsInTheTitle)
{
    for (const char* seed : {"bed", "wake", "lunch", "dinner"}) {
        const TaskAnchor::KeywordBand* band = TaskAnchor::bandContaining(QString::fromLatin1(seed));
        // An ASSERT, because the band is dereferenced in the loop below.
        ASSERT_NE(band, nullptr) << seed;
        for (const QString& keyword : band->keywords) {
            for (const QString& title : {keyword, QStringLiteral("plan ") + keyword, keyword + QStringLiteral(" now"),
                                         QStringLiteral("a ") + keyword + QStringLiteral(" b")}) {
                SCOPED_TRACE(title.toStdString());
                // Compares pointers, so both lookups must return the same table entry and not an
                // equal copy.
                EXPECT_EQ(TaskAnchor::bandForTitleWords(title), band);
            }
            const QString start = keyword.left(keyword.size() - 1);
            // A keyword without its last letter may itself still hold a band word; such a start is
            // rightly found, so it is left out of the check.
            if (!TaskAnchor::bandContaining(start)) {
                EXPECT_EQ(TaskAnchor::bandForTitleWords(QStringLiteral("a ") + start), nullptr) << start.toStdString();
            }
        }
    }
    EXPECT_EQ(TaskAnchor::bandForTitleWords(QStringLiteral("task number 12 with a longer title")), nullptr);
    // Shorter than "bed" and only its start, so the search must cope with a title that ends inside
    // a word.
    EXPECT_EQ(TaskAnchor::bandForTitleWords(QStringLiteral("be")), nullptr);
}
