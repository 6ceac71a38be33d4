// Repeating rules counted out directly against libical's iterator: the same starts, in the same order.
#include "platform/ICalendarItem.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <vector>

namespace {

namespace ical = mirn::platform::ical;

QByteArray textOf(icaltimetype time)
{
    return icaltime_is_null_time(time) ? QByteArray("end") : QByteArray(icaltime_as_ical_string(time));
}

// Up to `limit` starts, from `from` on when it is given (libical may give a few before it after a skip).
std::vector<QByteArray> walk(const QByteArray& ruleText, const QByteArray& startText, const QByteArray& fromText,
                             ical::RuleWalk::Way way, bool* direct = nullptr)
{
    const icalrecurrencetype rule = icalrecurrencetype_from_string(ruleText.constData());
    const icaltimetype start = icaltime_from_string(startText.constData());
    ical::RuleWalk walker(rule, start, way);
    if (direct)
        *direct = walker.direct();
    std::vector<QByteArray> starts;
    if (!walker.valid())
        return starts;
    icaltimetype from = icaltime_null_time();
    if (!fromText.isEmpty()) {
        from = icaltime_from_string(fromText.constData());
        walker.skipTo(from);
    }
    for (int i = 0; i < 400; ++i) {
        const icaltimetype next = walker.next();
        if (!fromText.isEmpty() && !icaltime_is_null_time(next) && icaltime_compare(next, from) < 0)
            continue;
        starts.push_back(textOf(next));
        if (icaltime_is_null_time(next))
            break;
    }
    return starts;
}

struct WalkCase {
    const char* rule;
    const char* start;
    const char* from;  // "" for no skip
    bool direct;  // whether the direct way takes it
};

TEST(VdirRuleWalk, DirectStartsAreLibicals)
{
    const WalkCase cases[] = {
        {"FREQ=DAILY", "20250301T090000", "", true},
        {"FREQ=DAILY;INTERVAL=3", "20250227T233000", "", true},
        {"FREQ=DAILY;COUNT=5", "20240228", "", true},  // over a leap day, all day
        {"FREQ=DAILY;INTERVAL=2;COUNT=40", "20251230T080000", "", true},
        {"FREQ=WEEKLY", "20250331T100000", "", true},
        {"FREQ=WEEKLY;INTERVAL=2", "20250102T100000", "20250601T000000", true},
        {"FREQ=WEEKLY;INTERVAL=3", "20250102", "20250601", true},
        {"FREQ=DAILY;INTERVAL=4", "20250102T100000", "20250301T100000", true},  // the skip lands on a start
        {"FREQ=DAILY;INTERVAL=4", "20250102T100000", "20250303T100001", true},  // a second after one
        {"FREQ=DAILY", "20250102T100000", "20250303T095959", true},
        {"FREQ=WEEKLY;BYDAY=MO,WE,FR", "20250303T070000", "", true},
        {"FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=10", "20250305T070000", "", true},
        {"FREQ=WEEKLY;BYDAY=TU,SU", "20250302T070000", "20250410T120000", true},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "20250303T083000", "20250501T000000", true},
        {"FREQ=WEEKLY;WKST=SU;BYDAY=SA,SU", "20250301", "", true},
        {"FREQ=WEEKLY", "20361225T120000", "", true},  // past 2038
        {"FREQ=DAILY;INTERVAL=97", "24990101T000000", "", true},  // near the years libical walks
        // Left to libical: the first start off its days, an interval with days, other parts.
        {"FREQ=WEEKLY;BYDAY=MO,WE", "20250304T070000", "", false},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH", "20250303T070000", "", false},
        {"FREQ=WEEKLY;BYDAY=1MO", "20250303T070000", "", false},
        {"FREQ=DAILY;BYHOUR=9,17", "20250303T090000", "", false},
        {"FREQ=MONTHLY", "20250131T090000", "", false},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " from " + c.start + " skip " + c.from);
        bool direct = false;
        const std::vector<QByteArray> fast = walk(c.rule, c.start, c.from, ical::RuleWalk::Way::fastest, &direct);
        const std::vector<QByteArray> libical = walk(c.rule, c.start, c.from, ical::RuleWalk::Way::libicalOnly);
        EXPECT_EQ(direct, c.direct);
        ASSERT_FALSE(libical.empty());
        EXPECT_EQ(fast, libical);
    }
}

// Every simple rule over a spread of starts and skips, beside the table above.
TEST(VdirRuleWalk, SweepAgreesWithLibical)
{
    const char* rules[] = {"FREQ=DAILY;INTERVAL=%1", "FREQ=WEEKLY;INTERVAL=%1", "FREQ=DAILY;INTERVAL=%1;COUNT=17",
                           "FREQ=WEEKLY;INTERVAL=%1;COUNT=9"};
    const char* starts[] = {"20250330T023000", "20251026T023000", "20240229", "20241231T235959"};
    const char* skips[] = {"", "20250401T000000", "20260301T120000", "20240301"};
    for (const char* rule : rules) {
        for (int interval = 1; interval <= 5; interval += 2) {
            const QByteArray ruleText = QString::fromLatin1(rule).arg(interval).toLatin1();
            for (const char* start : starts) {
                for (const char* skip : skips) {
                    SCOPED_TRACE(ruleText.toStdString() + " from " + start + " skip " + skip);
                    // A skip of a date series is a date, of a timed one a time (as the store skips).
                    const bool startIsDate = QByteArray(start).size() == 8;
                    QByteArray from(skip);
                    if (!from.isEmpty())
                        from = startIsDate ? from.left(8) : (from.size() == 8 ? from + "T000000" : from);
                    if (ruleText.contains("COUNT"))
                        from.clear();  // counted rules are walked from their start
                    EXPECT_EQ(walk(ruleText, start, from, ical::RuleWalk::Way::fastest),
                              walk(ruleText, start, from, ical::RuleWalk::Way::libicalOnly));
                }
            }
        }
    }
}

}  // namespace
