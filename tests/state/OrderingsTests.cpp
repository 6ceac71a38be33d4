/*
 * Checks the comparison functions used for sorting blocks, run members, shortfalls, events,
 * weights, snapshots and text, together with the stableSort that applies them. One test runs lists
 * full of NaNs and ties through a brute-force check of the ordering laws, and the others sort
 * short lists and compare the exact result. Where equal keys must keep their input order, the list
 * is either passed through numbered, which attaches positions for the comparison to fall back on,
 * or left to the stability of the sort. The last test feeds stableSort contradictory answers and
 * checks that no element is lost or duplicated.
 */
#include "state/Orderings.h"
#include "state/KeyedCollections.h"
#include "state/ScheduleRecords.h"

#include "scheduling/SchedulingEngine.h"
#include "scheduling/UnifiedTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace mirn;
using platform::Date;

namespace {

// NaN compares false with everything, so a plain less-than would make it look tied with each
// number and break the transitivity of ties. That is why it appears in nearly all the lists below.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Member = RunComposer::Member;

// The planner's own types fit the orderings and maps written against their fields.
static_assert(IdentifiedTask<UnifiedTask>);
static_assert(ListedReminderTask<UnifiedTask>);
static_assert(TaskPlacement<SchedulingEngine::RunMemberPlacement>);

// Carries just an identifier, which fixedStartOrder reads to separate tasks that begin at the same
// moment.
struct OrderingsTask {
    QString id;
    QString taskID() const { return id; }
};

// Has the two fields severityOrder compares: the seconds decide first and the deadline breaks
// ties.
struct Shortfall {
    Date deadline;
    double shortfallSeconds = 0.0;
};

// The name takes no part in the order. It lets a test tell events with equal starts apart after
// sorting.
struct FocusEvent {
    QString name;
    Date startDate;
};

// The week grid's snapshot carries one more field that takes no part in the order.
struct TimelineSnapshot {
    Date scheduledTime;
    double duration = 0.0;
    // The optional fields are filled with differing values in the fingerprint test, so that an
    // ordering which looked at the title, the declared total or the completion flag would give
    // another result.
    std::optional<QString> title;
    std::optional<QString> portionLabel;
    std::optional<double> declaredTotalDuration;
    bool isCompleted = false;
};

// Irreflexive, asymmetric, transitive, and "neither before the other" transitive too: what a sort
// needs from an ordering to stay defined.
template <class T, class Before>
void expectStrictWeakOrder(const std::vector<T>& elements, Before before)
{
    const std::size_t n = elements.size();
    // Two elements are tied when neither comes before the other. This is the relation that has to
    // be transitive for groups of equal elements to be well defined.
    auto tied = [&](std::size_t i, std::size_t j) { return !before(elements[i], elements[j]) && !before(elements[j], elements[i]); };
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_FALSE(before(elements[i], elements[i])) << "irreflexive at " << i;
        for (std::size_t j = 0; j < n; ++j) {
            if (before(elements[i], elements[j])) {
                EXPECT_FALSE(before(elements[j], elements[i])) << "asymmetric at " << i << "," << j;
            }
            // Tries all ordered triples, including those that repeat an element, so the work grows
            // with the cube of the list length. Keep the lists passed in short.
            for (std::size_t k = 0; k < n; ++k) {
                if (before(elements[i], elements[j]) && before(elements[j], elements[k])) {
                    EXPECT_TRUE(before(elements[i], elements[k])) << "transitive at " << i << "," << j << "," << k;
                }
                if (tied(i, j) && tied(j, k)) {
                    EXPECT_TRUE(tied(i, k)) << "ties transitive at " << i << "," << j << "," << k;
                }
            }
        }
    }
}

// Takes the list by value, so the caller's list keeps its input order and can be sorted again or
// compared with the result.
template <class T, class Before>
std::vector<T> sorted(std::vector<T> list, Before before)
{
    stableSort(list, before);
    return list;
}

// The start is a raw number of seconds handed to Date, which keeps the expected order readable and
// allows NaN as a start. State and score are the same for all these blocks, so they cannot
// influence a result.
ScheduledBlockRef block(const char* task, double start, double duration = 1800.0)
{
    return ScheduledBlock::make(QString::fromUtf8(task), Date(start), SchedulingState::suggested, duration, 0.0);
}

}  // namespace

TEST(Orderings, EveryOrderingStaysAStrictWeakOrderWithNaNsAndTies)
{
    // The null entry checks that startOrder accepts an empty reference on either side and still
    // ranks it consistently against real starts and NaN starts.
    expectStrictWeakOrder(std::vector<ScheduledBlockRef>{block("a", 10), block("b", kNaN), block("c", 10), block("d", -5), block("e", kNaN),
                                                         nullptr},
                          [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return startOrder(a, b); });

    // Members "a" and "f" have identical numbers, so just their attached positions can separate
    // them. The others put NaN in the duration, in the load and in both, since each key has to
    // place its own NaNs.
    const auto members = numbered(std::vector<Member>{{"a", 60, 0.5}, {"b", kNaN, 0.5}, {"c", 60, kNaN}, {"d", 30, 0.9},
                                                      {"e", kNaN, kNaN}, {"f", 60, 0.5}, {"g", 60, 0.1}});
    // One preferred member has a NaN load and the other the lowest load, so preference is
    // exercised against both extremes of the next key.
    const std::set<QString> preferred{QStringLiteral("c"), QStringLiteral("g")};
    expectStrictWeakOrder(members, [&](const auto& a, const auto& b) { return memberOrder(a, b, preferred); });

    expectStrictWeakOrder(std::vector<Shortfall>{{Date(100), 3600}, {Date(kNaN), 3600}, {Date(50), kNaN}, {Date(50), 7200},
                                                 {Date(kNaN), kNaN}},
                          [](const Shortfall& a, const Shortfall& b) { return severityOrder(a, b); });

    expectStrictWeakOrder(numbered(std::vector<FocusEvent>{{"a", Date(5)}, {"b", Date(kNaN)}, {"c", Date(5)}, {"d", Date(kNaN)}}),
                          [](const auto& a, const auto& b) { return startOrder(a, b); });

    // "n" and "m" tie on NaN, while "absent" and "other" are missing from the map and tie on the
    // default weight, which lies between 2 and -1.
    const std::map<QString, double> weights{{QStringLiteral("n"), kNaN}, {QStringLiteral("p"), 2.0}, {QStringLiteral("q"), -1.0},
                                         {QStringLiteral("m"), kNaN}};
    expectStrictWeakOrder(std::vector<QString>{"n", "p", "q", "m", "absent", "other"},
                          [&](const QString& a, const QString& b) { return taskWeightOrder(a, b, weights); });

    // Mixes NaN starts, NaN durations and missing labels, so that each later key is reached
    // through a tie on the one before it.
    expectStrictWeakOrder(std::vector<ScheduleBlockSnapshot>{{Date(0), 60, {}, {}, false},
                                                             {Date(0), kNaN, {}, QStringLiteral("b"), false},
                                                             {Date(kNaN), 60, {}, {}, false},
                                                             {Date(0), 60, {}, QStringLiteral("a"), false},
                                                             {Date(0), kNaN, {}, {}, true}},
                          &ScheduleBlockSnapshot::canonicalOrder);

    expectStrictWeakOrder(std::vector<std::pair<OrderingsTask, Date>>{{{"b"}, Date(1)}, {{"a"}, Date(kNaN)}, {{"a"}, Date(1)}, {{"c"}, Date(kNaN)}},
                          [](const auto& a, const auto& b) { return fixedStartOrder(a, b); });

    // Two intervals start at 3 with different ends, and one has a NaN end, so the list covers ties
    // on the start as well as a NaN start.
    expectStrictWeakOrder(std::vector<DateInterval>{{Date(3), Date(4)}, {Date(kNaN), Date(1)}, {Date(3), Date(9)}, {Date(1), Date(kNaN)}},
                          intervalStartOrder);
}

TEST(Orderings, NaNKeysGoLastAndLevelKeysKeepInputOrder)
{
    // "first" and "second" both start at 10 and must leave in the order they came, while the NaN
    // start moves from the front to the back.
    const auto blocks = sorted(std::vector<ScheduledBlockRef>{block("nan", kNaN), block("late", 20), block("first", 10),
                                                              block("second", 10)},
                               [](const auto& a, const auto& b) { return startOrder(a, b); });
    std::vector<QString> tasks;
    for (const auto& b : blocks)
        tasks.push_back(b->taskID());
    EXPECT_EQ(tasks, (std::vector<QString>{"first", "second", "late", "nan"}));

    // 7200 leads although its deadline of 999 is the latest. The two entries with 3600 then go by
    // deadline, 100 before 900, and the NaN shortfall comes last in spite of its early deadline of
    // 10.
    const auto shortfalls = sorted(std::vector<Shortfall>{{Date(10), kNaN}, {Date(900), 3600}, {Date(999), 7200}, {Date(100), 3600}},
                                   [](const Shortfall& a, const Shortfall& b) { return severityOrder(a, b); });
    EXPECT_EQ(shortfalls[0].shortfallSeconds, 7200) << "the largest shortfall first, whatever its deadline";
    EXPECT_EQ(shortfalls[1].deadline, Date(100)) << "equal seconds: the earlier deadline first";
    EXPECT_EQ(shortfalls[2].deadline, Date(900));
    EXPECT_TRUE(std::isnan(shortfalls[3].shortfallSeconds));
}

TEST(Orderings, RunMembersPreferredThenHeavierThenLongerThenInputOrder)
{
    // Three members share the load 0.9: the one with 1200 goes ahead of the two with 600, and
    // those two keep their input order. "unknown-load" has by far the longest duration, 9000,
    // which must not lift it above a member whose load is known.
    const std::vector<Member> members{{"light-preferred", 600, 0.1}, {"heavy", 600, 0.9}, {"heavy-long", 1200, 0.9},
                                      {"unknown-load", 9000, kNaN}, {"heavy-again", 600, 0.9}};
    // Numbers the members afresh on each call, so both expectations start from the same input
    // order and differ just in the preferred set.
    auto order = [&members](const std::set<QString>& preferred) {
        auto list = numbered(members);
        stableSort(list, [&](const auto& a, const auto& b) { return memberOrder(a, b, preferred); });
        std::vector<QString> ids;
        for (const auto& item : list)
            ids.push_back(item.element.id);
        return ids;
    };
    EXPECT_EQ(order({}), (std::vector<QString>{"heavy-long", "heavy", "heavy-again", "light-preferred", "unknown-load"}));
    // Preference outranks load: the member with 0.1 moves to the front, and the rest keep the
    // relative order of the previous expectation.
    EXPECT_EQ(order({QStringLiteral("light-preferred")}),
              (std::vector<QString>{"light-preferred", "heavy-long", "heavy", "heavy-again", "unknown-load"}));
}

TEST(Orderings, FingerprintsOrderByStartDurationAndLabelOnly)
{
    // Both snapshot types share the one order.
    const std::vector<TimelineSnapshot> timeline{{Date(0), 1800, QStringLiteral("B"), QStringLiteral("2/2"), 3600, true},
                                                 {Date(0), 1800, QStringLiteral("A"), std::nullopt, std::nullopt, false},
                                                 {Date(0), 900, QStringLiteral("C"), QStringLiteral("x"), std::nullopt, false},
                                                 {Date(0), 1800, QStringLiteral("Z"), QStringLiteral("2/2"), 7200, false}};
    // "C" is first with 900 seconds. Of those with 1800, "A" has no label and sorts as empty text,
    // ahead of "2/2". "B" and "Z" agree on start, duration and label, so they stay in input order
    // although their totals and completion differ.
    const auto ordered = sorted(timeline, [](const auto& a, const auto& b) { return blockSnapshotOrder(a, b); });
    std::vector<QString> titles;
    for (const auto& s : ordered)
        titles.push_back(*s.title);
    EXPECT_EQ(titles, (std::vector<QString>{"C", "A", "B", "Z"}))
        << "shorter first, then the missing label as empty text, and title, total and completion never decide";

    // The same blocks listed in another order come out the same.
    const std::vector<ScheduleBlockSnapshot> before{{Date(60), 900, {}, QStringLiteral("b"), false}, {Date(0), 900, {}, {}, false},
                                                    {Date(60), 900, {}, QStringLiteral("a"), false}};
    // A rotation of the same three snapshots. No two agree on all keys, so the sorted result
    // cannot depend on the input order, which lets two plans be compared by their sorted
    // snapshots.
    const std::vector<ScheduleBlockSnapshot> after{before[2], before[0], before[1]};
    EXPECT_EQ(sorted(before, &ScheduleBlockSnapshot::canonicalOrder), sorted(after, &ScheduleBlockSnapshot::canonicalOrder));
}

TEST(Orderings, TaskWeightsHeaviestFirstWithAbsentAtZeroThenCodePointOrder)
{
    // "pos" weighs 3, the absent "B", "a" and "b" count as 0 and go by text, "neg" weighs -2, and
    // NaN follows even the negative weight.
    const std::map<QString, double> weights{{QStringLiteral("neg"), -2.0}, {QStringLiteral("pos"), 3.0}, {QStringLiteral("nan"), kNaN}};
    const auto ids = sorted(std::vector<QString>{"neg", "b", "nan", "B", "pos", "a"},
                            [&](const QString& a, const QString& b) { return taskWeightOrder(a, b, weights); });
    EXPECT_EQ(ids, (std::vector<QString>{"pos", "B", "a", "b", "neg", "nan"}))
        << "absent identifiers weigh 0, upper case before lower case, NaN last";
}

TEST(Orderings, TextOrderIsCodePointOrderOfTheComposedForm)
{
    // In UTF-16 the emoji begins with the surrogate 0xD83D, which is smaller than 0xFF5E.
    // Comparing code units would therefore put it first, while comparing code points puts it
    // second.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString fullwidthTilde = QString(QChar(0xFF5E));
    EXPECT_TRUE(textOrder(fullwidthTilde, emoji)) << "U+FF5E comes before U+1F600, although its UTF-16 unit is larger";
    EXPECT_FALSE(textOrder(emoji, fullwidthTilde));

    // The same accented letter as one code point and as a base letter with a combining mark.
    // Neither may come before the other, so both spellings count as the same key.
    const QString composed = QString(QChar(0x00E9));
    const QString decomposed = QStringLiteral("e") + QChar(0x0301);
    EXPECT_FALSE(textOrder(composed, decomposed));
    EXPECT_FALSE(textOrder(decomposed, composed));
    // "Z" is 0x5A and "a" is 0x61, so case is not folded, and a text that is a prefix of another
    // comes first.
    EXPECT_TRUE(textOrder(QStringLiteral("Z"), QStringLiteral("a")));
    EXPECT_TRUE(textOrder(QStringLiteral("ab"), QStringLiteral("abc")));

    // Fixed-start tasks at one start go by identifier in this order; the same task twice keeps its place.
    const auto tasks = sorted(std::vector<std::pair<OrderingsTask, Date>>{{{"b"}, Date(5)}, {{"a"}, Date(9)}, {{"a"}, Date(5)}, {{"B"}, Date(5)}},
                              [](const auto& a, const auto& b) { return fixedStartOrder(a, b); });
    EXPECT_EQ(tasks[0].first.id, "B");
    EXPECT_EQ(tasks[1].first.id, "a");
    EXPECT_EQ(tasks[2].first.id, "b");
    // The task "a" at 9 comes after "b" at 5: the start decides before the identifier is looked
    // at.
    EXPECT_EQ(tasks[3].second, Date(9));

    // Just the key is compared. The two "a" entries keep their input order, so their values come
    // out as 2 and then 3.
    const auto pairs = sorted(std::vector<std::pair<QString, double>>{{"b", 1}, {"a", 2}, {"a", 3}},
                              [](const auto& a, const auto& b) { return keyOrder(a, b); });
    EXPECT_EQ(pairs[0].second, 2);
    EXPECT_EQ(pairs[1].second, 3);
}

TEST(Orderings, FocusEventsWithEqualStartsKeepTheCalendarsOrder)
{
    // The three events at 10 come out as x, y, z although other events stand between them in the
    // input. An empty list stays empty.
    const auto events = startOrdered(std::vector<FocusEvent>{{"late", Date(50)}, {"x", Date(10)}, {"y", Date(10)}, {"nan", Date(kNaN)},
                                                             {"z", Date(10)}});
    std::vector<QString> names;
    for (const auto& e : events)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<QString>{"x", "y", "z", "late", "nan"}));
    EXPECT_TRUE(startOrdered(std::vector<FocusEvent>{}).empty());
}

TEST(Orderings, StableSortStaysWithinTheListForAnyAnswers)
{
    // The fixed seed gives the same sequence of answers on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int size : {0, 1, 2, 3, 7, 8, 33, 100}) {
        std::vector<int> list(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i)
            list[static_cast<std::size_t>(i)] = i;
        auto shuffled = list;
        // Random answers contradict each other, which would be undefined behaviour with std::sort.
        // stableSort must still end and stay inside the list, so here just the set of elements is
        // checked and not their order.
        stableSort(shuffled, [&random](int, int) { return random() % 2 == 0; });
        // Sorting back to 0, 1, 2 and so on makes a lost or doubled element show up as a
        // difference from the original list.
        std::sort(shuffled.begin(), shuffled.end());
        EXPECT_EQ(shuffled, list) << "a permutation of the input for size " << size;

        auto always = list;
        // Answering true for equal elements as well breaks irreflexivity, a case in which a scan
        // that relies on the comparison to stop could run past the end.
        stableSort(always, [](int, int) { return true; });
        std::sort(always.begin(), always.end());
        EXPECT_EQ(always, list);
    }
}
