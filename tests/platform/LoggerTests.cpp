/*
 * Checks how log entries are formatted, delivered, stored and folded. A Logger builds a message,
 * hiding private arguments, and passes the entry to the registered sinks and to stderr; LogCapture
 * and a LogStore behind a sink show what arrived. Sinks and the stderr level belong to the whole
 * process, so a test that changes them must put them back. The store tests skip the Logger and
 * append entries with fixed UTC times to a temporary folder, which makes file names and pruning
 * predictable.
 */
#include "platform/Json.h"
#include "platform/Logger.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimeZone>

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace mirn::platform {
namespace {

std::string str(const QString& text)
{
    return text.toStdString();
}

TEST(LogFormat, PrivacyAndConversions)
{
    struct Case {
        const char* format;
        std::vector<LogArg> args;
        const char* redacted;
        const char* clear;
    };
    const QString title = QStringLiteral("Buy milk");
    // Without a marker, numbers are shown and text is hidden. 1.25 gives 1.2 under %.1f because it
    // is an exact tie and rounds to the even digit, while 2.26 gives 2.3. The bool forms print
    // true for any number but zero, so 2 is true.
    const Case cases[] = {
        {"%{public}s|%{private}s|%s", {title, title, title}, "Buy milk|<private>|<private>", "Buy milk|Buy milk|Buy milk"},
        {"%{public}@ %@", {title, "x"}, "Buy milk <private>", "Buy milk x"},
        {"%d %ld %lld %u %lu %{public}ld", {-3, 4L, 5LL, 6u, 7UL, 8L}, "-3 4 5 6 7 8", "-3 4 5 6 7 8"},
        {"%{private}d/%{private}.1f", {42, 1.25}, "<private>/<private>", "42/1.2"},
        {"%{bool,public}d %{bool}d %{BOOL}d %{bool}d", {true, false, 2, 0}, "true false true false", "true false true false"},
        {"%.2f %{public}.1f %f", {3.14159, 2.26, 1.5}, "3.14 2.3 1.500000", "3.14 2.3 1.500000"},
        {"%x %X %#x %5d|%-5d|%05.1f", {255, 255, 255, 42, 42, 2.5}, "ff FF 0xff    42|42   |002.5", "ff FF 0xff    42|42   |002.5"},
        {"100%% done, %d%%", {7}, "100% done, 7%", "100% done, 7%"},
        {"Grüße — %{public}s", {QStringLiteral("Straße")}, "Grüße — Straße", "Grüße — Straße"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(Logger::format(c.format, c.args, true)), c.redacted) << c.format;
        EXPECT_EQ(str(Logger::format(c.format, c.args, false)), c.clear) << c.format;
    }
}

TEST(LogFormat, MismatchedOrMissingArgumentsNeverMisbehave)
{
    struct Case {
        const char* format;
        std::vector<LogArg> args;
        const char* redacted;
    };
    // The argument's own type decides how it is printed when it doesn't suit the conversion: 2.5
    // under %d stays 2.5. Privacy falls to the careful side, so %s hides even the number 12 and %d
    // hides text. A -1 wraps to the width of the conversion: 4294967295 for %u,
    // 18446744073709551615 for %lu. Surplus arguments are dropped, absent ones print as <missing>.
    const Case cases[] = {
        // Text in a numeric slot is printed as text, and stays private unless marked public.
        {"%d|%{public}d|%{public}.2f", {QStringLiteral("abc"), QStringLiteral("abc"), QStringLiteral("x")}, "<private>|abc|x"},
        {"%{public}s %{public}s %{public}@", {5, true, 2.5}, "5 true 2.5"},
        {"%s", {12}, "<private>"},
        {"%d %d %lu", {2.5, 3.0, -1}, "2.5 3 18446744073709551615"},
        {"%u %x", {-1, -1}, "4294967295 ffffffff"},
        {"%.1f %.0f", {3, true}, "3.0 1"},
        {"a=%d b=%{public}s c=%.2f", {1}, "a=1 b=<missing> c=<missing>"},
        {"only %d", {1, 2, "three"}, "only 1"},
        // Text that is not a conversion stays as written.
        {"%y %{public %", {}, "%y %{public %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(Logger::format(c.format, c.args, true)), c.redacted) << c.format;
    // A width is bounded rather than taken from the text blindly.
    EXPECT_EQ(Logger::format("%9999999999d|", {1}, true).size(), 257);
    EXPECT_EQ(str(Logger::format(nullptr, {1}, true)), "");
}

TEST(Logger, EntriesReachSinksRedactedWithTheirCategoryAndLevel)
{
    // The capture must exist before the first call, since it sees only what is logged during its
    // lifetime.
    LogCapture capture;
    const Logger scheduling(QStringLiteral("Scheduling"));
    const Logger app(QStringLiteral("App"));
    const QString task = QStringLiteral("Write the report");

    const Date before = Date::now();
    scheduling.notice("commitWeekDrag: task=%{public}s title=%s placedOnTargetDay=%{bool,public}d ghost=%{public}ld",
                      QStringLiteral("T1"), task, true, 3L);
    app.debug("launch: step=%{public}s", "store");
    app.error("open failed: %{public}s", QStringLiteral("disk full"));
    scheduling.fault("gap=%.1f", 12.25);

    const std::vector<LogEntry> entries = capture.entries();
    // An ASSERT, because the lines below index the vector and would read past its end if an entry
    // were lost.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].subsystem, QStringLiteral("co.quorix.Mirn"));
    EXPECT_EQ(entries[0].category, QStringLiteral("Scheduling"));
    EXPECT_EQ(entries[0].level, LogLevel::notice);
    EXPECT_EQ(str(entries[0].message), "commitWeekDrag: task=T1 title=<private> placedOnTargetDay=true ghost=3");
    EXPECT_GE(entries[0].time, before);
    EXPECT_LE(entries[3].time, Date::now());
    EXPECT_EQ(entries[1].level, LogLevel::debug);
    EXPECT_EQ(entries[2].level, LogLevel::error);
    EXPECT_EQ(entries[3].level, LogLevel::fault);

    EXPECT_EQ(capture.messages(QStringLiteral("App")),
              (std::vector<QString>{QStringLiteral("launch: step=store"), QStringLiteral("open failed: disk full")}));
    // contains compares whole messages, not parts of them: "gap=12.2" is found and "gap" is not.
    // 12.25 is again a tie that rounds to the even digit.
    EXPECT_TRUE(capture.contains(QStringLiteral("gap=12.2")));
    EXPECT_FALSE(capture.contains(QStringLiteral("gap")));
}

TEST(Logger, CapturesSeeOnlyTheirLifetimeAndASinkMayLog)
{
    const Logger logger(QStringLiteral("Test"));
    LogCapture outer;
    {
        LogCapture inner;
        logger.info("one");
        EXPECT_EQ(inner.messages(), std::vector<QString>{QStringLiteral("one")});
    }
    logger.info("two");

    // A sink that logs must neither recurse nor deadlock; what it logs goes to stderr only.
    const int handle = Logger::addSink([&logger](const LogEntry& entry) {
        if (entry.message == u"three")
            logger.error("sink saw %{public}s", entry.message);
    });
    logger.info("three");
    Logger::removeSink(handle);
    Logger::removeSink(handle);  // a second removal is harmless

    // "sink saw three" is absent although this capture was listening, so an entry logged from
    // inside a sink skips the other sinks too, not just the one that logged it.
    EXPECT_EQ(outer.messages(), (std::vector<QString>{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

TEST(Logger, ConcurrentLoggingLosesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LogStore store(dir.path());
    // The sink appends through its own copy of the store, and the test later reads through the
    // original, so what a copy writes must be visible to the other. The lambda is mutable because
    // append changes the captured copy.
    const int handle = Logger::addSink([store](const LogEntry& entry) mutable { store.append(entry); });
    LogCapture capture;

    // Both are constexpr so that size_t{kThreads * kPerThread} is a constant, 1000, and not a
    // narrowing conversion, which braces would reject.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    std::vector<std::thread> threads;
    // Taken before the threads start, so that entriesSince covers their first entries as well.
    const Date start = Date::now();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const Logger logger(QStringLiteral("Worker%1").arg(t));
            for (int i = 0; i < kPerThread; ++i)
                logger.debug("item=%{public}d secret=%s", i, QStringLiteral("hidden"));
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The sink goes only after the joins, or late entries would miss the store, and before the end
    // of the test, when the temporary folder is deleted.
    Logger::removeSink(handle);

    EXPECT_EQ(capture.entries().size(), size_t{kThreads * kPerThread});
    const std::vector<LogEntry> stored = store.entriesSince(start);
    EXPECT_EQ(stored.size(), size_t{kThreads * kPerThread});
    // The total alone could hide entries filed under the wrong worker, so each category is counted
    // by itself.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(capture.messages(QStringLiteral("Worker%1").arg(t)).size(), size_t{kPerThread});
}

// Runs `body` with stderr sent to a file and returns what was written.
template <class F>
QByteArray stderrOf(F&& body)
{
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    // Flushing first keeps text that was already buffered out of the file. The flush after the
    // body does the reverse: it gets the body's text into the file before stderr is switched back.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    // The switch is made on the descriptor, so it catches output written through stdio as well as
    // direct writes to descriptor 2.
    dup2(file.handle(), STDERR_FILENO);
    body();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // The duplicated descriptor shares its offset with the file, so after the body it stands at
    // the end and must go back before reading.
    file.seek(0);
    return file.readAll();
}

TEST(Logger, StderrGetsOneRedactedLinePerEntryAtOrAboveItsLevel)
{
    const Logger logger(QStringLiteral("Capture"));
    const QByteArray written = stderrOf([&] {
        Logger::setStderrLevel(LogLevel::notice);
        logger.info("below the level");
        // The line break and the escape character must come out as visible text. Raw, the first
        // would split the entry over two lines and the second would start a terminal command that
        // clears the screen.
        logger.notice("title=%s note=%{public}s", QStringLiteral("Call the bank"), QStringLiteral("two\nlines\x1b[2J"));
        // Leaves the process-wide level at info for the tests that run after this one.
        Logger::setStderrLevel(LogLevel::info);
    });
    const QList<QByteArray> lines = written.split('\n');
    ASSERT_EQ(lines.size(), 2) << written.constData();  // one line and the final line break
    EXPECT_TRUE(lines[0].endsWith(" notice Capture: title=<private> note=two\\nlines\\u001b[2J")) << lines[0].constData();
    EXPECT_FALSE(written.contains("Call the bank"));
    EXPECT_FALSE(written.contains("below the level"));
}

LogEntry entryAt(Date time, const QString& message, LogLevel level = LogLevel::notice)
{
    return LogEntry{time, level, QStringLiteral("co.quorix.Mirn"), QStringLiteral("Test"), message};
}

// Fixed to UTC, so the day an entry falls on, and with it the file name, doesn't depend on the
// machine's time zone.
Date utc(int year, int month, int day, int hour = 0, int minute = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()));
}

// GoogleTest builds a new fixture for each test, so each one starts with its own empty folder.
// files() sorts by name, which puts dated names in order of time and "mirn-" before "other.txt",
// so first() is the oldest day.
class LogStoreTest : public ::testing::Test {
protected:
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
};

TEST_F(LogStoreTest, KeepsDayFilesOfJsonLinesAndReadsThemBack)
{
    LogStore store(dir.path() + QStringLiteral("/Logs"));  // made on first write
    // The folder doesn't exist yet; reading must give no entries instead of failing.
    EXPECT_TRUE(store.entriesSince(Date::distantPast()).empty());

    // The first two entries lie a minute apart on either side of midnight and so belong in two
    // files. The quotes and line break must be escaped, or the entry would no longer be one line.
    // 0.125 s is exact in binary and has to come back unchanged.
    const std::vector<LogEntry> written = {
        entryAt(utc(2026, 12, 13, 23, 59), QStringLiteral("late \"quoted\"\nnext line"), LogLevel::debug),
        entryAt(utc(2026, 12, 14, 0, 0) + 0.125, QStringLiteral("midnight"), LogLevel::fault),
        entryAt(utc(2026, 12, 14, 9, 30), QStringLiteral("morning"), LogLevel::error),
    };
    for (const LogEntry& entry : written)
        store.append(entry);

    EXPECT_EQ(QDir(store.folder()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("mirn-2026-12-13.jsonl"), QStringLiteral("mirn-2026-12-14.jsonl")}));
    EXPECT_EQ(store.entriesSince(Date::distantPast()), written);
    // The start is inclusive, and files of days before it are not needed.
    EXPECT_EQ(store.entriesSince(written[1].time), (std::vector<LogEntry>{written[1], written[2]}));
    EXPECT_TRUE(store.entriesSince(utc(2026, 12, 15)).empty());

    // Another store on the same folder appends to the same day and reads the same entries.
    LogStore again(store.folder());
    again.append(entryAt(utc(2026, 12, 14, 10, 0), QStringLiteral("later")));
    // Counts the entries of 9:30 and 10:00. The second was appended through the other store, so
    // entries are found whichever store wrote them.
    EXPECT_EQ(store.entriesSince(utc(2026, 12, 14, 9, 0)).size(), 2u);
}

TEST_F(LogStoreTest, DamagedLinesCostOnlyThemselves)
{
    LogStore(dir.path()).append(entryAt(utc(2026, 3, 5, 8), QStringLiteral("first")));
    {
        QFile file(dir.filePath(QStringLiteral("mirn-2026-03-05.jsonl")));
        ASSERT_TRUE(file.open(QIODevice::Append));
        // This line is complete JSON but its level is unknown. The next write adds one with
        // missing fields, an empty line, an array instead of an object, and a line without its
        // end.
        file.write("{\"time\": 1, \"level\": \"loud\", \"subsystem\": \"s\", \"category\": \"c\", \"message\": \"m\"}\n");
        file.write("{\"time\": 1, \"level\": \"info\"}\n\n[1]\n{\"time\": 800000000, \"lev");  // cut short by a crash
    }
    // Its one line is a valid entry, so only the file name, which holds no day, can keep "foreign"
    // out of the result.
    QFile foreign(dir.filePath(QStringLiteral("mirn-notes.jsonl")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("{\"time\": 1, \"level\": \"info\", \"subsystem\": \"s\", \"category\": \"c\", \"message\": \"foreign\"}\n");
    foreign.close();

    // The next launch appends after the cut line, not onto it.
    LogStore store(dir.path());
    store.append(entryAt(utc(2026, 3, 5, 9), QStringLiteral("second")));
    std::vector<QString> messages;
    for (const LogEntry& entry : store.entriesSince(Date::distantPast()))
        messages.push_back(entry.message);
    EXPECT_EQ(messages, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(LogStoreTest, KeepsSevenDays)
{
    LogStore store(dir.path());
    // The entry of the 9th at 12:00 sets the limit at the 2nd, 12:00. The 1st ended at 00:00 on
    // the 2nd and is deleted; the 2nd ends later and stays.
    for (int day = 1; day <= 9; ++day)
        store.append(entryAt(utc(2026, 1, day, 12), QStringLiteral("day %1").arg(day)));
    QFile other(dir.filePath(QStringLiteral("other.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));

    // Each new day lets go of the days that ended more than 7 days before its first entry.
    EXPECT_EQ(files().first(), QStringLiteral("mirn-2026-01-02.jsonl"));

    // 2026-01-10 00:00 minus 7 days is 2026-01-03 00:00: the 2nd has ended by then, the 3rd has not.
    store.prune(utc(2026, 1, 10));
    EXPECT_EQ(files().first(), QStringLiteral("mirn-2026-01-03.jsonl"));
    EXPECT_TRUE(files().contains(QStringLiteral("other.txt")));

    // Pruning the day that is open for writing closes it; the next entry opens a fresh file.
    store.prune(utc(2026, 1, 20));
    EXPECT_EQ(files(), QStringList{QStringLiteral("other.txt")});
    // This entry is 11 days older than the last prune and is still kept, so append measures the 7
    // days from the entry's own time.
    store.append(entryAt(utc(2026, 1, 9, 13), QStringLiteral("after")));
    ASSERT_EQ(store.entriesSince(Date::distantPast()).size(), 1u);
}

TEST(LogStoreInstall, DoesNothingUnderTheTestHost)
{
    // A store makes its folder only on the first write, so an entry is logged after the call;
    // otherwise an installed store would go unnoticed.
    LogStore::installForApplication();
    Logger(QStringLiteral("Test")).error("after install");
    EXPECT_FALSE(QDir(Paths::applicationSupport() + QStringLiteral("/Logs")).exists());
}

TEST(LogFolder, ARunOfOneLineIsWrittenOnceAndCountedBeforeTheNextLine)
{
    // Each entry gets the current time, so repeats have to be recognized without comparing times.
    auto entry = [](const char* category, const char* message, LogLevel level = LogLevel::notice) {
        return LogEntry{Date::now(), level, QStringLiteral("co.quorix.Mirn"), QString::fromLatin1(category), QString::fromLatin1(message)};
    };
    LogFolder folder;
    std::vector<QString> written;
    // fold may return no entry, one or two. The second and third "A same" are held back; when "B
    // same" arrives, the count of 2 comes out first, under category A, and then the new line. A
    // different category or level ends a run even if the text is equal.
    for (const LogEntry& in : {entry("A", "same"), entry("A", "same"), entry("A", "same"), entry("B", "same"),
                               entry("B", "same", LogLevel::error), entry("B", "other"), entry("B", "other"), entry("A", "same")}) {
        for (const LogEntry& out : folder.fold(in))
            written.push_back(out.category + QLatin1Char(' ') + out.message);
    }
    EXPECT_EQ(written, (std::vector<QString>{"A same", "A last message repeated 2 times", "B same", "B same", "B other",
                                             "B last message repeated 1 times", "A same"}));
}

}  // namespace
}  // namespace mirn::platform
