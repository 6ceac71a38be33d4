// The quick reader against libical: every file it takes must read exactly as libical's parse reads it.
#include "platform/ICalendarItem.h"
#include "platform/VdirItemReader.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimeZone>

namespace {

using namespace mirn::platform;
namespace ical = mirn::platform::ical;

// Keeps the parsed calendar next to its records, because readings() is given both for the libical
// side.
struct LibicalRead {
    ical::ComponentPtr calendar;
    std::vector<ical::ItemRecord> items;
};

// Text without a calendar gives a null pointer and no items, which agreesWithLibical() then
// reports as a difference.
LibicalRead libicalRead(const QByteArray& text)
{
    LibicalRead read;
    read.calendar = ical::parseCalendarForReading(text);
    if (read.calendar) {
        for (const ical::FileItem& item : ical::fileItems(read.calendar.get()))
            read.items.push_back(ical::decodeItem(item));
    }
    return read;
}

// What the store hands out for the items, in a zone and a range that the fixtures' dates fall in.
std::vector<QString> readings(const std::vector<ical::ItemRecord>& items, icalcomponent* calendar)
{
    // Used for times that name no zone of their own. It differs from the Berlin and UTC times in
    // many fixtures, so a zone that was lost shows up as a shifted time.
    const QTimeZone zone("America/New_York");
    // Fourteen months, from December 2024 to the end of January 2026. A bound is needed because
    // rules without COUNT or UNTIL never end.
    const Date from = Date::fromQDateTime(QDateTime(QDate(2024, 12, 1), QTime(0, 0), zone));
    const Date to = Date::fromQDateTime(QDateTime(QDate(2026, 2, 1), QTime(0, 0), zone));
    std::vector<QString> out;
    // A missing date becomes "-", so it cannot be confused with a real time such as 0. Times are
    // written as seconds with three decimals.
    auto date = [](const std::optional<Date>& d) { return d ? QString::number(d->timeIntervalSince1970(), 'f', 3) : QStringLiteral("-"); };
    for (const ical::ItemRecord& item : items) {
        if (item.kind == ICAL_VTODO_COMPONENT) {
            // A record holds a master, at least one override, or both. Without a master the first
            // override is read, so a record with neither must not reach this line.
            const Reminder r = ical::readReminder(item.master ? *item.master : item.overrides.front(), calendar, zone);
            // Each field becomes part of one line of text, so a mismatch prints both readings side
            // by side and shows which field differs. A field added to the readers is compared here
            // only once it is added to the line.
            QString line = QStringLiteral("todo %1|%2|%3|%4|%5|%6|%7|%8|%9")
                               .arg(r.title, r.notes.value_or(QStringLiteral("-")), r.url.toString())
                               .arg(r.priority)
                               .arg(r.isCompleted)
                               .arg(date(r.completionDate), date(r.creationDate), date(r.lastModifiedDate))
                               .arg(r.alarms.size());
            if (r.dueDateComponents)
                line += QStringLiteral("|due %1 %2").arg(date(r.dueDateComponents->date(zone)),
                                                         QString::fromLatin1(r.dueDateComponents->timeZone.value_or(QTimeZone()).id()));
            for (const Alarm& alarm : r.alarms)
                line += QStringLiteral("|alarm %1 %2").arg(date(alarm.absoluteDate)).arg(alarm.relativeOffset);
            for (const RecurrenceRule& rule : r.recurrenceRules)
                line += QStringLiteral("|rule %1 %2 %3 %4").arg(static_cast<int>(rule.frequency)).arg(rule.interval).arg(date(rule.endDate)).arg(rule.daysOfTheWeek.size());
            out.push_back(line);
            continue;
        }
        // Events are compared twice: as the single item the file describes, and then as each
        // occurrence in the range. Only the second shows whether rules, extra dates, exclusions
        // and overrides were taken over correctly.
        const CalendarEvent first = ical::readEvent(item, calendar, zone);
        out.push_back(QStringLiteral("event %1|%2|%3|%4|%5").arg(first.title, date(first.startDate), date(first.endDate)).arg(first.isAllDay).arg(first.hasRecurrenceRules));
        for (const CalendarEvent& e : ical::occurrences(item, calendar, from, to, zone))
            out.push_back(QStringLiteral("  at %1-%2 %3 %4").arg(date(e.startDate), date(e.endDate), date(e.occurrenceDate)).arg(e.isDetached));
    }
    return out;
}

// Fails when the quick reader takes the text and reads anything differently from libical. Returns
// whether it took the text.
bool agreesWithLibical(const QByteArray& text, const QString& name)
{
    // An empty optional means the quick reader declined the text. That is not a failure here; each
    // caller decides whether declining is allowed.
    const std::optional<std::vector<ical::ItemRecord>> quick = ical::quickItems(text);
    if (!quick)
        return false;
    const LibicalRead slow = libicalRead(text);
    // These are EXPECTs because the function returns a value, and ASSERT macros work only in
    // functions returning void. Going on is harmless, since without a calendar the list of items
    // is simply empty.
    EXPECT_TRUE(slow.calendar) << name.toStdString() << ": taken, but libical finds no calendar";
    EXPECT_EQ(quick->size(), slow.items.size()) << name.toStdString();
    EXPECT_TRUE(*quick == slow.items) << name.toStdString() << ": records differ from libical's";
    // The quick side passes no calendar, so its records have to carry everything a reading needs.
    // Equal text on both sides shows that nothing still depended on the parsed file, such as a
    // zone defined in it.
    EXPECT_EQ(readings(*quick, nullptr), readings(slow.items, slow.calendar.get())) << name.toStdString();
    return true;
}

// A file that cannot be opened reads as empty text.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(VdirItemReader, ReadsEveryFixtureAndCorpusInputAsLibicalDoes)
{
    // The macro must expand to a string literal, since it is joined to the relative part at
    // compile time. Going up three folders and cleaning the path gives the root that holds both
    // tests and fuzz.
    const QString sourceRoot = QDir::cleanPath(QStringLiteral(MIRN_TEST_FIXTURES "/../../.."));
    int files = 0;
    int taken = 0;
    for (const QString& folder : {sourceRoot + QStringLiteral("/tests"), sourceRoot + QStringLiteral("/fuzz/corpus/ics_item")}) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Files under tests count only with the .ics ending, while the corpus folder's inputs
            // count whatever they are called.
            if (!path.endsWith(QStringLiteral(".ics")) && !path.contains(QStringLiteral("/ics_item/")))
                continue;
            ++files;
            // A declined file adds nothing to the count but does not fail; a file that is taken
            // and read differently fails inside the call.
            taken += agreesWithLibical(readFile(path), path) ? 1 : 0;
        }
    }
    // Guards against a wrong path: if the walk found no files, the loop would check nothing and
    // still pass. The next check does the same for a quick reader that declines too much; with 40
    // files it must take at least 21.
    EXPECT_GT(files, 15);
    // Most fixtures are in the plain form; the corpus holds the odd ones.
    EXPECT_GT(taken, files / 2);
}

// The body must end with a line break, because the closing line follows it directly. The wrapper's
// own lines end in CRLF even around a body written with bare LF, so that case mixes both endings.
QByteArray calendarOf(const QByteArray& body)
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + body + "END:VCALENDAR\r\n";
    return text;
}

// Forms other programs write, each taken and read as libical reads it.
TEST(VdirItemReader, TakesCommonFormsAndReadsThemAsLibicalDoes)
{
    // Unfolding removes the line break and one blank, so the folded title reads "A long title that
    // was folded twice bythe writer". In the repeating case the exclusion at 14:30 UTC on 7 March
    // hits the 09:30 New York start, as New York is still five hours behind UTC that day. The 10
    // March occurrence moves to 11:00, and the one on 11 March is cancelled.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"task with every read field",
         "BEGIN:VTODO\r\nUID:a@x\r\nSUMMARY;LANGUAGE=en:Buy milk\\, eggs\\; bread\\nand \\\\ more\r\nDESCRIPTION:Line one\\Nline two\r\n"
         "URL:https://example.org/a?b=c;d\r\nPRIORITY:12\r\nSTATUS:COMPLETED\r\nCOMPLETED:20250302T080000Z\r\nCREATED:20250301T100000Z\r\n"
         "LAST-MODIFIED:20250301T100000Z\r\nDUE;TZID=Europe/Berlin:20250410T170000\r\n"
         "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,-1FR;UNTIL=20251231T230000Z\r\n"
         "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;RELATED=END:-PT15M\r\nTRIGGER:PT5M\r\nEND:VALARM\r\n"
         "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DATE-TIME:20250410T150000Z\r\nEND:VALARM\r\n"
         "BEGIN:VALARM\r\nACTION:DISPLAY\r\nEND:VALARM\r\nEND:VTODO\r\n"},
        {"folded lines, LF endings",
         "BEGIN:VTODO\nUID:folded@x\nSUMMARY:A long title that was\n  folded twice by\n\tthe writer\nDUE;VALUE=DATE:20250410\nEND:VTODO\n"},
        {"completed without status", "BEGIN:VTODO\r\nUID:b@x\r\nCOMPLETED:20250302T080000Z\r\nDUE:20250410T170000\r\nEND:VTODO\r\n"},
        {"status open with a stamp", "BEGIN:VTODO\r\nUID:c@x\r\nSTATUS:NEEDS-ACTION\r\nCOMPLETED:20250302T080000Z\r\nDUE:20250410T170000Z\r\nEND:VTODO\r\n"},
        {"windows zone and vendor prefix",
         "BEGIN:VTODO\r\nUID:d@x\r\nDUE;TZID=W. Europe Standard Time:20250410T170000\r\n"
         "CREATED;TZID=/freeassociation.sourceforge.net/Europe/Paris:20250301T100000\r\nEND:VTODO\r\n"},
        {"timed event with zone definition",
         "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
         "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
         "BEGIN:VEVENT\r\nUID:e@x\r\nSUMMARY:Meeting\r\nDTSTART;TZID=Europe/Berlin:20250402T090000\r\nDTEND;TZID=Europe/Berlin:20250402T100000\r\n"
         "LOCATION:Room 4\r\nATTENDEE;CN=\"Doe: John\";PARTSTAT=ACCEPTED:mailto:j@example.org\r\nCATEGORIES:a,b\r\nEND:VEVENT\r\n"},
        {"all-day event with duration", "BEGIN:VEVENT\r\nUID:f@x\r\nDTSTART;VALUE=DATE:20250401\r\nDURATION:P3D\r\nEND:VEVENT\r\n"},
        {"timed event with duration", "BEGIN:VEVENT\r\nUID:g@x\r\nDTSTART:20250401T090000Z\r\nDURATION:PT1H30M\r\nEND:VEVENT\r\n"},
        {"date without value parameter", "BEGIN:VEVENT\r\nUID:h@x\r\nDTSTART:20250401\r\nDTEND:20250402\r\nEND:VEVENT\r\n"},
        {"repeating with lists, exclusions and an override",
         "BEGIN:VEVENT\r\nUID:r@x\r\nDTSTART;TZID=America/New_York:20250303T093000\r\nDTEND;TZID=America/New_York:20250303T100000\r\n"
         "RRULE:FREQ=DAILY;COUNT=20\r\nRDATE;TZID=America/New_York:20250401T093000,20250402T093000\r\n"
         "EXDATE;TZID=America/New_York:20250305T093000,20250306T093000\r\nEXDATE:20250307T143000Z\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:r@x\r\nRECURRENCE-ID;TZID=America/New_York:20250310T093000\r\nSUMMARY:Moved\r\n"
         "DTSTART;TZID=America/New_York:20250310T110000\r\nDTEND;TZID=America/New_York:20250310T113000\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:r@x\r\nRECURRENCE-ID;TZID=America/New_York:20250311T093000\r\nSTATUS:CANCELLED\r\n"
         "DTSTART;TZID=America/New_York:20250311T093000\r\nEND:VEVENT\r\n"},
        {"all-day yearly", "BEGIN:VEVENT\r\nUID:y@x\r\nDTSTART;VALUE=DATE:20200229\r\nRRULE:FREQ=YEARLY\r\nEND:VEVENT\r\n"},
        {"overrides only", "BEGIN:VEVENT\r\nUID:o@x\r\nRECURRENCE-ID:20250310T093000Z\r\nDTSTART:20250310T100000Z\r\nEND:VEVENT\r\n"},
        {"items without UID and a second master",
         "BEGIN:VTODO\r\nSUMMARY:no uid\r\nEND:VTODO\r\nBEGIN:VTODO\r\nSUMMARY:no uid either\r\nEND:VTODO\r\n"
         "BEGIN:VEVENT\r\nUID:m@x\r\nDTSTART:20250401T090000Z\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:m@x\r\nDTSTART:20250402T090000Z\r\nEND:VEVENT\r\n"},
        {"non-ASCII and trailing blank lines", "BEGIN:VTODO\r\nUID:ü@x\r\nSUMMARY:Äpfel kaufen — 苹果\r\nEND:VTODO\r\n"},
    };
    for (const auto& [name, body] : cases) {
        QByteArray text = calendarOf(body);
        // The blank lines belong after END:VCALENDAR, where a body cannot put them, so the case is
        // picked out by its name. Renaming it would silently drop that part of the test. Blank
        // lines there are accepted, unlike the X-TRAILER line in the test below.
        if (QByteArray(name).contains("trailing blank"))
            text += "\r\n\r\n";
        // Unlike in the walk over the fixtures, declining is a failure here.
        EXPECT_TRUE(agreesWithLibical(text, QString::fromUtf8(name))) << name << ": declined";
    }
}

// Forms the quick reader leaves to libical.
TEST(VdirItemReader, DeclinesWhatItDoesNotModel)
{
    // Each entry is a complete text rather than a body, since some of them spoil the wrapper
    // itself: no calendar around the item, a calendar never closed, or two in a row. Others are
    // well formed but go beyond the quick reader, such as a zone found only in the file, a period
    // as a date, or an RSCALE rule. Where the text contradicts itself, as with a TZID on a time
    // ending in Z, libical is left to decide.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"zone only the file defines",
         calendarOf("BEGIN:VTIMEZONE\r\nTZID:Custom/Zone\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0300\r\n"
                    "TZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\nBEGIN:VTODO\r\nUID:z@x\r\nDUE;TZID=Custom/Zone:20250410T170000\r\nEND:VTODO\r\n")},
        {"unknown escape", calendarOf("BEGIN:VTODO\r\nUID:a@x\r\nSUMMARY:tab\\there\r\nEND:VTODO\r\n")},
        {"empty value", calendarOf("BEGIN:VTODO\r\nUID:a@x\r\nDESCRIPTION:\r\nEND:VTODO\r\n")},
        {"lower-case names", calendarOf("begin:vtodo\r\nuid:a@x\r\nend:vtodo\r\n")},
        {"bare item", "BEGIN:VTODO\r\nUID:a@x\r\nEND:VTODO\r\n"},
        {"two calendars", calendarOf("") + calendarOf("")},
        {"unclosed", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:a@x\r\n"},
        {"mismatched end", calendarOf("BEGIN:VTODO\r\nUID:a@x\r\nEND:VEVENT\r\n")},
        {"journal", calendarOf("BEGIN:VJOURNAL\r\nUID:a@x\r\nEND:VJOURNAL\r\n")},
        {"NUL byte", calendarOf(QByteArray("BEGIN:VTODO\r\nUID:a\0b\r\nEND:VTODO\r\n", 30))},
        {"line without a value", calendarOf("BEGIN:VTODO\r\nUID:a@x\r\nSUMMARY\r\nEND:VTODO\r\n")},
        {"period date", calendarOf("BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART:20250401T090000Z\r\nRDATE;VALUE=PERIOD:20250402T090000Z/PT1H\r\nEND:VEVENT\r\n")},
        {"zone beside UTC", calendarOf("BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART;TZID=Europe/Berlin:20250401T090000Z\r\nEND:VEVENT\r\n")},
        {"month thirteen", calendarOf("BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART:20251301T090000Z\r\nEND:VEVENT\r\n")},
        {"rscale rule", calendarOf("BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART:20250401T090000Z\r\nRRULE:RSCALE=HEBREW;FREQ=YEARLY\r\nEND:VEVENT\r\n")},
        {"text after the calendar", calendarOf("") + "X-TRAILER:1\r\n"},
        {"unknown status", calendarOf("BEGIN:VTODO\r\nUID:a@x\r\nSTATUS:DONE\r\nEND:VTODO\r\n")},
    };
    // The answer must be an empty optional, not an empty list, which would claim that the file was
    // read and holds no items.
    for (const auto& [name, text] : cases)
        EXPECT_FALSE(ical::quickItems(text).has_value()) << name;
}

}  // namespace
