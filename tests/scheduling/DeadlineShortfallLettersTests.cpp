/*
 * Checks how ShortfallLetters::plan turns forecast shortfalls and the letters already standing
 * into at most one new letter and a list of producer keys to remove. Every letter is tied to its
 * task by a key made of a prefix and the task identifier, so the cases steer the outcome through
 * those keys. The helpers fix the clock, the calendar and the titles, which leaves shortfalls,
 * standing letters and the two task sets as the inputs that vary.
 */
#include "scheduling/DeadlineShortfallLetters.h"

#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

const platform::Date kLetterNow = berlin(2025, 3, 10, 9);

// The moment `days` calendar days after now (the letters look 35 days ahead).
platform::Date daysAhead(int days)
{
    // The calendar does the adding because Berlin moves to summer time on 30 March 2025: 09:00 on
    // 14 April, 35 days on, is an hour less than 35 times 86400 seconds away, and the horizon
    // cases sit right at that edge.
    return test::calendarIn(test::kZone).addingDays(days, kLetterNow);
}

// The default line matches no sentence the planner is expected to write, so a test that relies on
// it shows the effect of the key alone.
Letter standingLetter(const QString& key, const QString& line = QStringLiteral("an older line"))
{
    Letter letter;
    letter.id = QUuid::createUuid();
    letter.date = kLetterNow - 86400.0;
    letter.line = line;
    letter.producerKey = key;
    letter.isReadOnly = true;
    return letter;
}

// By default no task counts as considered and no set of open tasks is given, which suits the tests
// that look only at the added letter.
ShortfallLetters::Plan planLetters(const std::vector<AllocatorForecastShortfall>& shortfalls, const std::vector<Letter>& existing,
                                   std::optional<std::set<QString>> considered = std::set<QString>{},
                                   std::optional<std::set<QString>> open = std::nullopt)
{
    // The task "ghost" must stay out of this map, since one case relies on its title being absent.
    const std::map<QString, QString> titles{{"thesis", "Thesis"}, {"novel", "Novel"}, {"atlas", "Atlas"}};
    return ShortfallLetters::plan(shortfalls, titles, existing, kLetterNow, considered, open, test::calendarIn(test::kZone));
}

}  // namespace

TEST(DeadlineShortfallLettersTest, OneLetterPerRunForTheLargestShortfallAtOrPastTheHorizon)
{
    struct Case {
        const char* name;
        std::vector<AllocatorForecastShortfall> shortfalls;
        std::vector<Letter> existing;
        // Left empty when no letter is expected; the key is then not compared either.
        std::optional<QString> writtenLine;
        std::optional<QString> writtenKey;
    };
    const Case cases[] = {
        {"before the horizon nothing is written", {{"thesis", 10, daysAhead(34)}}, {}, std::nullopt, std::nullopt},
        {"exactly at the horizon", {{"thesis", 4, daysAhead(35)}}, {},
         QStringLiteral("Thesis needs about 4 hours more than the plan has room for."), QStringLiteral("deadline-shortfall:thesis")},
        {"the largest first", {{"thesis", 4, daysAhead(40)}, {"novel", 10, daysAhead(40)}}, {},
         QStringLiteral("Novel needs about 10 hours more than the plan has room for."), QStringLiteral("deadline-shortfall:novel")},
        {"equal hours: the smaller identifier", {{"thesis", 4, daysAhead(40)}, {"atlas", 4, daysAhead(40)}}, {},
         QStringLiteral("Atlas needs about 4 hours more than the plan has room for."), QStringLiteral("deadline-shortfall:atlas")},
        {"a standing line is not written again; the next one is",
         {{"novel", 10, daysAhead(40)}, {"thesis", 4, daysAhead(40)}},
         {standingLetter(QStringLiteral("deadline-shortfall:novel"),
                         QStringLiteral("Novel needs about 10 hours more than the plan has room for."))},
         QStringLiteral("Thesis needs about 4 hours more than the plan has room for."), QStringLiteral("deadline-shortfall:thesis")},
        {"a task with a no-room letter gets none", {{"novel", 10, daysAhead(40)}},
         {standingLetter(QStringLiteral("no-room:novel"))}, std::nullopt, std::nullopt},
        {"a task without a name is a project", {{"ghost", 4, daysAhead(40)}}, {},
         QStringLiteral("A project needs about 4 hours more than the plan has room for."), QStringLiteral("deadline-shortfall:ghost")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShortfallLetters::Plan plan = planLetters(c.shortfalls, c.existing);
        // Skips the remaining checks, as there is no front element to read when nothing was added.
        if (!c.writtenLine) {
            EXPECT_TRUE(plan.added.empty());
            continue;
        }
        // Has to stop the test on failure, because front() on an empty list is undefined.
        ASSERT_EQ(plan.added.size(), 1u);
        const Letter& letter = plan.added.front();
        EXPECT_EQ(letter.line, *c.writtenLine);
        EXPECT_EQ(letter.producerKey, c.writtenKey);
        EXPECT_EQ(letter.kind, LetterKind::lookahead);
        EXPECT_TRUE(letter.isReadOnly);
        // The new letter carries the moment passed in as now, not the deadline of the shortfall.
        EXPECT_EQ(letter.date, kLetterNow);
        EXPECT_FALSE(letter.undoToken);
    }
}

TEST(DeadlineShortfallLettersTest, ALongTitleIsClippedBeforeTheSentence)
{
    // At 77 characters the title is over the limit of 64, so clipping must take place.
    const QString title = QStringLiteral("A very long project title that goes on and on well past the limit of a letter");
    // Calls the planner directly because planLetters has a fixed set of titles without this one.
    const auto plan = ShortfallLetters::plan({{"long", 2, daysAhead(40)}}, {{"long", title}}, {}, kLetterNow, std::set<QString>{},
                                             std::nullopt, test::calendarIn(test::kZone));
    ASSERT_EQ(plan.added.size(), 1u);
    const QString suffix = QStringLiteral(" needs about 2 hours more than the plan has room for.");
    // Must hold before the chops below: they remove as many characters as the suffix has, which
    // leaves the title part only if the line really ends with it.
    ASSERT_TRUE(plan.added.front().line.endsWith(suffix));
    EXPECT_EQ(plan.added.front().line.chopped(suffix.size()), Letter::clippedTitle(title, 64));
    // Measures the length on its own, so the limit is checked even if clippedTitle itself were to
    // change.
    EXPECT_LE(plan.added.front().line.chopped(suffix.size()).size(), 64);
}

TEST(DeadlineShortfallLettersTest, StaleLettersGoOnlyForConsideredOrClosedTasks)
{
    const std::vector<Letter> existing = {standingLetter(QStringLiteral("deadline-shortfall:thesis")),
                                          standingLetter(QStringLiteral("deadline-shortfall:novel")),
                                          standingLetter(QStringLiteral("deadline-shortfall:atlas")),
                                          standingLetter(QStringLiteral("no-room:thesis"))};
    // Thesis still falls short (but has a no-room letter now), novel was considered and fits, atlas
    // was not considered and is still open, so it keeps its letter.
    const auto plan = planLetters({{"thesis", 6, daysAhead(40)}}, existing, std::set<QString>{"thesis", "novel"},
                                  std::set<QString>{"thesis", "novel", "atlas"});
    EXPECT_TRUE(plan.added.empty());
    // The keys are expected in sorted order, although the thesis letter stands before the novel
    // one in the input. The no-room letter is not among them.
    EXPECT_EQ(plan.removedKeys, (QStringList{"deadline-shortfall:novel", "deadline-shortfall:thesis"}));

    // A closed task's letter goes even when it was not considered; a current key stays.
    const auto closed = planLetters({{"novel", 6, daysAhead(40)}}, existing, std::set<QString>{}, std::set<QString>{"novel"});
    // Only novel is open here, so atlas and thesis lose their shortfall letters with an empty
    // considered set. The no-room letter stays even though thesis is closed.
    EXPECT_EQ(closed.removedKeys, (QStringList{"deadline-shortfall:atlas", "deadline-shortfall:thesis"}));
}
