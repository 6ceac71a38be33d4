/*
 * Turns the raw bytes of one fuzz input into the form each reader takes and runs the reader on it.
 * Most results are dropped: a run fails by crashing, by letting an exception out or by breaking a
 * rule checked here. Those checks abort when the quick calendar reading differs from libical's,
 * when the direct rule walk differs from libical's walk, or when version numbers do not sort
 * consistently. Time, zone and locales are fixed rather than taken from the machine. The table at
 * the end gives each entry point the name by which the fuzz program finds it.
 */
#include "FuzzTargets.h"

#include "model/AvailabilityExceptions.h"
#include "model/AvailabilityGap.h"
#include "model/CalendarSelection.h"
#include "model/DayAvailability.h"
#include "model/Habit.h"
#include "model/Letter.h"
#include "model/StoredValueCoding.h"
#include "model/TaskVector.h"
#include "model/TrustPillar.h"
#include "model/UserPreferences.h"
#include "model/WeeklyAvailability.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/ICalendarItem.h"
#include "platform/Json.h"
#include "platform/Logger.h"
#include "platform/Updater.h"
#include "platform/VdirItemReader.h"
#include "reading/MetadataExtractor.h"
#include "reading/QuickAddJSONImport.h"
#include "reading/QuickAddParser.h"
#include "state/HistoryEntry.h"
#include "state/SealedBlockRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace mirn::fuzz {

namespace {

using platform::Date;

// Copies the input with its length given, so zero bytes inside it stay part of the text instead of
// ending it.
QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A zone with summer time is wanted here: the occurrence window used below runs from 24 February
// to 10 April 2026 and so crosses the change of 29 March.
const platform::Calendar& fuzzCalendar()
{
    static const platform::Calendar calendar(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    return calendar;
}

// A fixed "now", so that an input reads the same on every run.
Date fuzzNow()
{
    // 09:30 UTC is 10:30 in Berlin on this day, still in winter time.
    return Date::fromQDateTime(QDateTime(QDate(2026, 3, 10), QTime(9, 30), QTimeZone::utc()));
}

const platform::ManualClock& fuzzClock()
{
    // Static, because the line readers that are built with this reference live until the process
    // ends.
    static const platform::ManualClock clock(fuzzNow());
    return clock;
}

struct LineReader {
    explicit LineReader(const QLocale& locale)
        : extractor(fuzzClock(), fuzzCalendar(), locale), parser(extractor, fuzzClock(), fuzzCalendar())
    {
    }
    // The parser is constructed from the extractor, and members are built in the order they are
    // declared, so the extractor has to stay first.
    DefaultMetadataExtractor extractor;
    QuickAddParser parser;
};

// Decodes JSON with one stored-record decoder; the decoders' own refusal is DecodingError.
template <typename Decode>
void decodeRefusing(Decode&& decode)
{
    // Just these two refusals are swallowed. Any other exception passes through the fuzz entry
    // point uncaught and so ends the run.
    try {
        decode();
    } catch (const platform::json::DecodingError&) {
    } catch (const platform::json::EncodingError&) {
        // A decoded value that cannot be written back (a non-finite number) is refused there.
    }
}

using Decoder = std::function<void(const QByteArray&, const QJsonValue&)>;

// The place in this list is the decoder's letter in saved inputs: 20 entries answer to 'a' to 't'.
// Inserting or removing one in the middle would make existing inputs drive a different decoder.
// Each entry gets both the raw text and the parsed value and uses the one its decoder takes.
const std::vector<Decoder>& decoders()
{
    using platform::json::DateEpoch;
    static const std::vector<Decoder> all = {
        [](const QByteArray&, const QJsonValue& v) { TaskVector::fromJson(v).toJson(); },
        [](const QByteArray&, const QJsonValue& v) { TrustPillar::fromJson(v).toJson(); },
        [](const QByteArray&, const QJsonValue& v) {
            // This decoder reports a refusal as an empty result, so there is a value to write back
            // only when it holds one.
            if (auto vector = platform::ModelCoding<TaskVector>::decode(v))
                platform::ModelCoding<TaskVector>::encode(*vector);
        },
        [](const QByteArray&, const QJsonValue& v) {
            if (auto pillars = platform::ModelCoding<std::vector<TrustPillar>>::decode(v))
                platform::ModelCoding<std::vector<TrustPillar>>::encode(*pillars);
        },
        [](const QByteArray&, const QJsonValue& v) { AvailabilityExceptions::fromJson(v).toJson(); },
        [](const QByteArray&, const QJsonValue& v) { AvailabilityGap::fromJson(v, {}).toJson(); },
        [](const QByteArray&, const QJsonValue& v) { CalendarSelection::fromJson(v).toJson(); },
        [](const QByteArray&, const QJsonValue& v) { DayAvailability::fromJson(v, {}).toJson(); },
        [](const QByteArray&, const QJsonValue& v) { HabitGoal::fromJson(v).toJson(); },
        [](const QByteArray&, const QJsonValue& v) { HabitIcon::fromJson(v).toJson(); },
        [](const QByteArray&, const QJsonValue& v) {
            // Sessions are read with dates counted from 2001 and written from 1970; the habit
            // entry below does the reverse, so between them both epochs are used in each
            // direction.
            HabitSession::fromJson(v, {}, DateEpoch::referenceDate2001).toJson(DateEpoch::unix1970);
        },
        [](const QByteArray&, const QJsonValue& v) {
            Habit::fromJson(v, {}, DateEpoch::unix1970).toJson(DateEpoch::referenceDate2001);
        },
        [](const QByteArray&, const QJsonValue& v) { Letter::fromJson(v, LetterDateCoding::iso8601).toJson(); },
        [](const QByteArray&, const QJsonValue& v) {
            Letter::fromJson(v, LetterDateCoding::referenceDate).toJson(LetterDateCoding::referenceDate);
        },
        [](const QByteArray& text, const QJsonValue&) { UserPreferences::fromJson(text).toJson(); },
        [](const QByteArray&, const QJsonValue& v) { WeeklyAvailability::fromJson(v).toJson(); },
        [](const QByteArray&, const QJsonValue& v) { HistoryEntry::fromJson(v).toJson(); },
        [](const QByteArray&, const QJsonValue& v) { SealedBlockRecord::fromJson(v).toJson(); },
        [](const QByteArray& text, const QJsonValue&) {
            // The history decoder parses the text itself and answers with an empty result when it
            // refuses, so encoding runs on accepted entries alone.
            if (auto entries = decodeHistory(text))
                encodeHistory(*entries);
        },
        [](const QByteArray& text, const QJsonValue&) { decodeSealedSchedules(text); },
    };
    return all;
}

}  // namespace

void prepareProcess()
{
    // The readers log their refusals; a fuzzer run would drown in them.
    platform::Logger::setStderrLevel(platform::LogLevel::fault);
    // The last argument, 0, leaves a value already set in the environment as it is.
    setenv("MIRN_TEST_HOST", "1", 0);
}

int typedLine(const std::uint8_t* data, std::size_t size)
{
    // Built on the first input and reused for the later ones, so a run does not pay for
    // constructing the extractors and parsers each time.
    static const LineReader english{QLocale(QLocale::English, QLocale::UnitedStates)};
    static const LineReader german{QLocale(QLocale::German, QLocale::Germany)};
    // Bytes that are not valid UTF-8 become replacement characters, so every input gives some line
    // to parse.
    const QString line = QString::fromUtf8(bytesOf(data, size));
    english.parser.parse(line);
    german.parser.parse(line);
    return 0;
}

int jsonPaste(const std::uint8_t* data, std::size_t size)
{
    QuickAddJSONImport::parse(QString::fromUtf8(bytesOf(data, size)), fuzzCalendar());
    return 0;
}

// The starts a rule gives counted out directly must be libical's, from the series' start and after a
// skip to a later time.
void compareRuleWalks(const platform::ical::ComponentFields& component)
{
    namespace ical = platform::ical;
    // The start is read without a check here; the caller passes only components that have one. Its
    // zone is then cleared so that both walks count in plain clock time.
    icaltimetype start = component.start->time();
    start.zone = nullptr;
    for (const icalrecurrencetype& read : component.rules) {
        icalrecurrencetype rule = read;
        // The end date is cleared in a copy of the rule, so the walks are compared beyond it too.
        // A COUNT stays in force.
        rule.until = icaltime_null_time();
        for (const bool skip : {false, true}) {
            // A COUNT is counted from the series' first start, so such a rule is compared from
            // there and not after a skip.
            if (skip && rule.count > 0)
                continue;
            icaltimetype from = start;
            // Moves 45 days and 7 hours on: a series starting 1 January 09:00 skips to 15 February
            // 16:00.
            icaltime_adjust(&from, 45, 7, 0, 0);
            ical::RuleWalk fast(rule, start);
            ical::RuleWalk slow(rule, start, ical::RuleWalk::Way::libicalOnly);
            // Without a direct way of counting for this rule there are not two ways to compare,
            // with or without the skip.
            if (!fast.direct())
                break;
            if (skip) {
                fast.skipTo(from);
                slow.skipTo(from);
            }
            std::vector<icaltimetype> starts[2];
            for (int i = 0; i < 200; ++i) {
                const icaltimetype a = fast.next();
                const icaltimetype b = slow.next();
                // After a skip a walk may still give starts before the target. They use up a step
                // but are not compared, and neither are the null times that follow the end of a
                // series.
                if (!icaltime_is_null_time(a) && !(skip && icaltime_compare(a, from) < 0))
                    starts[0].push_back(a);
                if (!icaltime_is_null_time(b) && !(skip && icaltime_compare(b, from) < 0))
                    starts[1].push_back(b);
            }
            // Each walk has 200 steps, and those spent on starts before the target can leave one
            // list a little shorter. Lengths may therefore differ once 192 starts are shared: 195
            // against 200 passes, while 150 against 200 aborts because 158 is below 200.
            const std::size_t common = std::min(starts[0].size(), starts[1].size());
            if (starts[0].size() != starts[1].size() && common + 8 < 200)
                std::abort();
            for (std::size_t i = 0; i < common; ++i) {
                if (icaltime_compare(starts[0][i], starts[1][i]) != 0 || starts[0][i].is_date != starts[1][i].is_date)
                    std::abort();
            }
        }
    }
}

// Works in two stages. A file that the quick reader takes is read again through libical and the
// records compared; then every file, taken or not, goes through the libical readers and back out
// as text.
int calendarItem(const std::uint8_t* data, std::size_t size)
{
    namespace ical = platform::ical;
    const QByteArray text = bytesOf(data, size);
    // The quick reader must read whatever it takes exactly as the store's libical reading does.
    if (const std::optional<std::vector<ical::ItemRecord>> quick = ical::quickItems(text)) {
        const ical::ComponentPtr read = ical::parseCalendarForReading(text);
        std::vector<ical::ItemRecord> records;
        if (read) {
            for (const ical::FileItem& item : ical::fileItems(read.get()))
                records.push_back(ical::decodeItem(item));
        }
        // A file the quick reader accepts but libical cannot read counts as a difference too.
        if (!read || records != *quick)
            std::abort();
        const QTimeZone floating = fuzzCalendar().timeZone();
        for (const ical::ItemRecord& item : *quick) {
            // These records hold their fields themselves, so the window is searched without a
            // libical calendar behind them.
            if (item.kind == ICAL_VEVENT_COMPONENT)
                ical::occurrences(item, nullptr, fuzzNow() - 14 * 86400.0, fuzzNow() + 31 * 86400.0, floating);
            if (item.master && item.master->start)
                compareRuleWalks(*item.master);
        }
    }
    const ical::ComponentPtr calendar = ical::parseCalendar(text);
    if (!calendar)
        return 0;
    const QTimeZone floating = fuzzCalendar().timeZone();
    const Date from = fuzzNow() - 14 * 86400.0;
    const Date to = fuzzNow() + 31 * 86400.0;
    for (const ical::FileItem& item : ical::fileItems(calendar.get())) {
        // An item may consist of overrides without a master; its first override then stands in.
        // With neither, the pointer is null and a reminder is not read.
        icalcomponent* first = item.master ? item.master : (item.overrides.empty() ? nullptr : item.overrides.front());
        if (item.kind == ICAL_VTODO_COMPONENT && first) {
            ical::readReminder(first, calendar.get(), floating);
        } else if (item.kind == ICAL_VEVENT_COMPONENT) {
            ical::readEvent(item, calendar.get(), floating);
            ical::repeats(item);
            ical::occurrences(item, calendar.get(), from, to, floating);
        }
    }
    ical::serialize(calendar.get());
    return 0;
}

int storedRecords(const std::uint8_t* data, std::size_t size)
{
    // Without a first byte there is no decoder to pick.
    if (size == 0)
        return 0;
    const auto& all = decoders();
    // The cast wraps bytes below 'a' round instead of giving a negative index. With 20 decoders
    // 'c' gives 2, 'u' gives 20 and so 0 again, and 'A' gives 224 and so 4.
    const std::size_t which = static_cast<std::uint8_t>(data[0] - 'a') % all.size();
    const QByteArray text = bytesOf(data + 1, size - 1);
    const QJsonDocument document = QJsonDocument::fromJson(text);
    // Text that does not parse to an array or object becomes a null value and is still passed on,
    // so the decoders' handling of null is run as well.
    const QJsonValue value = document.isArray() ? QJsonValue(document.array())
        : document.isObject()                   ? QJsonValue(document.object())
                                                : QJsonValue();
    decodeRefusing([&] { all[which](text, value); });
    return 0;
}

namespace {

// The newest item must not depend on the feed's order: the comparison is antisymmetric and
// transitive over every triple of the feed's versions.
void checkVersionOrder(const std::vector<QString>& versions)
{
    for (const QString& a : versions) {
        for (const QString& b : versions) {
            const int ab = platform::compareVersions(a, b);
            // Where both are the same version this demands 0, the only number equal to its own
            // negative.
            if (ab != -platform::compareVersions(b, a))
                std::abort();
            for (const QString& c : versions) {
                const int bc = platform::compareVersions(b, c);
                // The comparison has to answer exactly -1, not just something negative. If a
                // equals b and b is below c, a must be below c; if both pairs are equal, a must
                // equal c. Descending triples need no case, as the loops also meet them the other
                // way round.
                if (ab <= 0 && bc <= 0 && platform::compareVersions(a, c) != (ab == 0 && bc == 0 ? 0 : -1))
                    std::abort();
            }
        }
    }
}

}  // namespace

int updateFeed(const std::uint8_t* data, std::size_t size)
{
    QString error;
    const std::optional<platform::Appcast> feed = platform::parseAppcast(bytesOf(data, size), &error);
    if (!feed)
        return 0;
    // The program's own version takes part in the ordering, along with up to 11 from the feed. The
    // limit of 12 keeps the triple loop to 1728 rounds however long the feed is.
    std::vector<QString> versions = {QStringLiteral("0.1.0")};
    for (const platform::AppcastItem& item : feed->items) {
        item.pageUrl();
        if (versions.size() < 12)
            versions.push_back(item.version);
    }
    checkVersionOrder(versions);
    platform::newestUpdate(feed->items, QStringLiteral("0.1.0"));
    return 0;
}

const std::vector<Target>& targets()
{
    // The fuzz program compares these names with the one set at build time and aborts if none
    // matches, so a renamed target must be renamed there as well.
    static const std::vector<Target> all = {
        {"typed_line", &typedLine},         {"json_paste", &jsonPaste},   {"ics_item", &calendarItem},
        {"stored_records", &storedRecords}, {"update_feed", &updateFeed},
    };
    return all;
}

}  // namespace mirn::fuzz
