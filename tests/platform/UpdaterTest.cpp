/*
 * Checks the updater in three layers: the order of version strings, the reading of appcast XML,
 * and whole checks run against a loopback HTTP server. feed() and item() build the XML used by the
 * parser tests and by the server's replies. In the fixture, FeedDelegate points an Updater at that
 * server and a ManualClock stands in for real time, so periodic checks come due only when a test
 * advances it. A test sets the reply or the stored state first, then triggers the check inside
 * resultOf(), which hands back what checkFinished delivered.
 */
#include "platform/Updater.h"

#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace mirn::platform {
namespace {

using Outcome = UpdateCheckResult::Outcome;

// Items go in as raw XML without escaping, so callers pass finished markup. The root declares the
// sparkle prefix that the items use; without that declaration the text is not a readable feed, as
// the undeclared prefix case below shows. Passing an empty string gives a valid channel with no
// items.
QByteArray feed(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Mirn</title><link>https://example.org/mirn</link>"
        + items + "</channel></rss>";
}

// The build version goes into the link, the enclosure address and the version attribute, so
// item("57") yields a page ending in /mirn/57 and a download named Mirn-57.tar.gz. Tests can
// therefore tell from an address which item it came from. The length is fixed at 1234.
QByteArray item(const QByteArray& version, const QByteArray& shortVersion = "0.2.0")
{
    return "<item><title>Mirn " + shortVersion + "</title><link>https://example.org/mirn/" + version
        + "</link><enclosure url=\"https://example.org/Mirn-" + version
        + ".tar.gz\" length=\"1234\" type=\"application/octet-stream\" sparkle:version=\"" + version
        + "\" sparkle:shortVersionString=\"" + shortVersion + "\"/></item>";
}

TEST(UpdaterVersions, ComparesBuildVersionsPartByPart)
{
    // The expected value is the sign of a compared with b: -1 when a is older, 0 when they are
    // equal, 1 when a is newer.
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Several rows pin down what a missing part means. 1.2 equals 1.2.0 because missing numbers
    // count as zero, while 1.2b1 is older than 1.2 because letters rank below having nothing
    // there. By the same rule 1.0.1 is newer than 1.0b1: in third place a number beats a letter.
    const Case cases[] = {
        {"57", "58", -1},
        {"10", "9", 1},  // numbers, not text
        {"1.2", "1.2.0", 0},
        {"1.2.1", "1.2", 1},
        {"1.2b1", "1.2", -1},  // a pre-release comes before its release
        {"1.2b2", "1.2b1", 1},
        {"1.2.0b1", "1.2", -1},
        {"1.0.1", "1.0b1", 1},
        {"0012", "12", 0},
        {" 57 ", "57", 0},
        {"123456789012345678901234567890", "123456789012345678901234567889", 1},  // no overflow
        {"2.0", "10.0", -1},
        {"1.2-:8", "1.2.0", 1},  // separators only divide: this is 1.2.8
        {"1..2", "1.2", 0},
        {"1.2-rc.1", "1.2", -1},
    };
    // Each row is also run with its sides swapped, so a comparison that handles only a longer left
    // side or a longer right side fails here.
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 vs %2").arg(QLatin1String(c.a), QLatin1String(c.b)).toStdString());
        EXPECT_EQ(compareVersions(QLatin1String(c.a), QLatin1String(c.b)), c.expected);
        EXPECT_EQ(compareVersions(QLatin1String(c.b), QLatin1String(c.a)), -c.expected);
    }
}

// Whichever order a feed lists its items in, the same one must come out newest: the comparison is
// antisymmetric and every triple is transitive, over versions that mix numbers, letters, zeros and
// odd separators.
TEST(UpdaterVersions, OrderIsTotalOverMixedVersions)
{
    // The list holds groups that compare equal, such as 1.2, 1.2.0 and 1.02, next to close
    // neighbours such as 1.2b and 1.2b1. Ties are where an order most easily stops being
    // consistent, so a new kind of separator or suffix deserves an entry here.
    const QStringList versions = {
        QStringLiteral("1.2"),    QStringLiteral("1.2.0"),  QStringLiteral("1.2-:8"), QStringLiteral("1.2.8"),
        QStringLiteral("1.2b1"),  QStringLiteral("1.2b"),   QStringLiteral("1.2.0b1"), QStringLiteral("1.2-rc.1"),
        QStringLiteral("1..2"),   QStringLiteral("1.02"),   QStringLiteral("1.2.1"),  QStringLiteral("1.0b1"),
        QStringLiteral("1.0.1"),  QStringLiteral("1b"),     QStringLiteral("1.0b"),   QStringLiteral("-"),
        QStringLiteral("."),      QStringLiteral(""),       QStringLiteral("0"),      QStringLiteral("a"),
        QStringLiteral("B"),      QStringLiteral("1.2B1"),  QStringLiteral("12"),     QStringLiteral("1.2+x"),
        QStringLiteral("1 2"),    QStringLiteral("2.0"),    QStringLiteral("10.0"),   QStringLiteral("1.2.0.0.1"),
    };
    for (const QString& a : versions) {
        for (const QString& b : versions) {
            const int ab = compareVersions(a, b);
            // The pairs include each version with itself, where the result must equal its own
            // negation and so has to be 0. ASSERT stops at the first broken pair; with 28 versions
            // there are 21952 triples, and EXPECT could print thousands of failures.
            ASSERT_EQ(ab, -compareVersions(b, a)) << a.toStdString() << " / " << b.toStdString();
            for (const QString& c : versions) {
                const int bc = compareVersions(b, c);
                const int ac = compareVersions(a, c);
                const std::string triple = (a + " / " + b + " / " + c).toStdString();
                // Only rising or level triples are checked. The loops visit the same three
                // versions in every order, and the check above ties each result to its reverse, so
                // falling triples are covered as well.
                if (ab <= 0 && bc <= 0) {
                    // If both steps are ties, the ends must tie; if either step rises, the ends
                    // must rise. For example 1.2b1 < 1.2 and 1.2 = 1.2.0 require 1.2b1 against
                    // 1.2.0 to give -1. Comparing with exactly -1 also holds compareVersions to
                    // that value rather than just a negative one.
                    ASSERT_EQ(ac, ab == 0 && bc == 0 ? 0 : -1) << triple;
                }
            }
        }
    }
    // The newest of a feed does not depend on its order.
    std::vector<AppcastItem> items;
    for (const QString& version : versions) {
        AppcastItem item;
        item.version = version;
        item.infoUrl = QUrl(QStringLiteral("https://example.org/") + version);
        items.push_back(item);
    }
    // The same items are searched front to back and then reversed, so a search that merely keeps
    // the first or last newer item gives two different answers.
    const std::optional<AppcastItem> forward = newestUpdate(items, QStringLiteral("1.2"));
    std::reverse(items.begin(), items.end());
    const std::optional<AppcastItem> backward = newestUpdate(items, QStringLiteral("1.2"));
    ASSERT_TRUE(forward && backward);
    // As numbers 12 is above 10.0 and 2.0, while a text comparison would put 2.0 above it.
    EXPECT_EQ(forward->version, QStringLiteral("12"));
    EXPECT_EQ(backward->version, forward->version);
}

TEST(UpdaterAppcast, ReadsBothVersionStylesAndDropsItemsItCannotUse)
{
    // Five items go in. The second also carries an element with a nested child that the parser
    // does not use, so it must skip the whole subtree and still finish the item correctly.
    const QByteArray xml = feed(
        item("57", "0.2.0")
        // Element form wins over the enclosure attribute; no <link>, so the enclosure is the page.
        + "<item><title>Mirn 0.3.0</title><sparkle:version>60</sparkle:version>"
          "<sparkle:shortVersionString>0.3.0</sparkle:shortVersionString>"
          "<enclosure url=\"https://example.org/Mirn-60.tar.gz\" sparkle:version=\"1\"/>"
          "<comments><b>ignored</b></comments></item>"
        // No version at all.
        + "<item><title>Mirn ?</title><link>https://example.org/mirn/unknown</link></item>"
        // Only addresses that are not web pages.
        + "<item><title>Mirn 99</title><link>javascript:alert(1)</link>"
          "<enclosure url=\"file:///usr/bin/true\" sparkle:version=\"99\"/></item>"
        // A non-web enclosure is dropped, the web page stays.
        + "<item><title>Mirn 0.4.0</title><link>https://example.org/mirn/61</link>"
          "<enclosure url=\"ftp://example.org/Mirn-61.tar.gz\" sparkle:version=\"61\"/></item>");

    QString error;
    const std::optional<Appcast> appcast = parseAppcast(xml, &error);
    ASSERT_TRUE(appcast) << error.toStdString();
    // This has to be an ASSERT, because the lines below index the items 0 to 2.
    ASSERT_EQ(appcast->items.size(), 3u);
    // The two skipped are the item without a version and the one for build 99, whose link and
    // enclosure are both unusable. Skipped items are counted rather than lost, and one bad item
    // does not make the whole parse fail.
    EXPECT_EQ(appcast->skippedItems, 2);

    const AppcastItem& first = appcast->items[0];
    EXPECT_EQ(first.title, QStringLiteral("Mirn 0.2.0"));
    EXPECT_EQ(first.version, QStringLiteral("57"));
    EXPECT_EQ(first.displayVersion, QStringLiteral("0.2.0"));
    EXPECT_EQ(first.downloadUrl, QUrl(QStringLiteral("https://example.org/Mirn-57.tar.gz")));
    EXPECT_EQ(first.length, 1234);
    // With both a link and an enclosure present, pageUrl() gives the link.
    EXPECT_EQ(first.pageUrl(), QUrl(QStringLiteral("https://example.org/mirn/57")));

    EXPECT_EQ(appcast->items[1].version, QStringLiteral("60"));
    EXPECT_EQ(appcast->items[1].displayVersion, QStringLiteral("0.3.0"));
    EXPECT_EQ(appcast->items[1].pageUrl(), QUrl(QStringLiteral("https://example.org/Mirn-60.tar.gz")));

    // Dropping the ftp enclosure clears only the download address; the version read from that same
    // element is kept. With no short version string the display version falls back to the build
    // version 61, not to the 0.4.0 in the title.
    EXPECT_TRUE(appcast->items[2].downloadUrl.isEmpty());
    EXPECT_EQ(appcast->items[2].displayVersion, QStringLiteral("61"));
    EXPECT_EQ(appcast->items[2].pageUrl(), QUrl(QStringLiteral("https://example.org/mirn/61")));
}

TEST(UpdaterAppcast, RefusesTextThatIsNotAWellFormedRssFeed)
{
    // Nine levels, b to j, each refer ten times to the level before, so expanding the single &j;
    // in the title would produce a billion copies of a. The parser has to give up with an error
    // instead of expanding it.
    QByteArray entityBomb = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">";
    for (char level = 'b'; level <= 'j'; ++level) {
        const char previous = static_cast<char>(level - 1);
        entityBomb += QByteArray("<!ENTITY ") + level + " \"";
        for (int i = 0; i < 10; ++i)
            entityBomb += QByteArray("&") + previous + ";";
        entityBomb += "\">";
    }
    entityBomb += "]><rss><channel><item><title>&j;</title></item></channel></rss>";

    // The cases cover no text at all, another document type, a cut-off feed, a root without a
    // channel, and XML that is broken by its namespaces or entities.
    const QByteArray cases[] = {
        "",
        "<html><body>Not found</body></html>",
        "<rss version=\"2.0\"><channel><item><title>cut off",
        "<rss version=\"2.0\"/>",
        "<rss><channel><item><sparkle:version>2</sparkle:version></item></channel></rss>",  // undeclared prefix
        entityBomb,
    };
    for (const QByteArray& xml : cases) {
        // Only the first 60 bytes label a failure, since the entity text is long.
        SCOPED_TRACE(xml.left(60).toStdString());
        QString error;
        EXPECT_FALSE(parseAppcast(xml, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(UpdaterAppcast, NewestUpdateIsTheHighestNewerVersionWhereverItIsListed)
{
    // The highest build sits in the middle, so neither the first nor the last item is the right
    // answer.
    const std::optional<Appcast> appcast = parseAppcast(feed(item("58") + item("61") + item("59")));
    ASSERT_TRUE(appcast);
    const std::optional<AppcastItem> newest = newestUpdate(appcast->items, QStringLiteral("57"));
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version, QStringLiteral("61"));
    // An update must be strictly newer: a running 61 is not offered 61 again, and a running 70 is
    // not offered an older build.
    EXPECT_FALSE(newestUpdate(appcast->items, QStringLiteral("61")));
    EXPECT_FALSE(newestUpdate(appcast->items, QStringLiteral("70")));
}

// Both answers are plain public fields, so a test can change them between two checks of the same
// updater. The flag passed to feedParameters() is ignored, which means every check sends the same
// parameters.
class FeedDelegate final : public UpdaterDelegate {
public:
    QString address;
    std::vector<QMap<QString, QString>> parameters;

    QString feedAddress() const override { return address; }
    std::vector<QMap<QString, QString>> feedParameters(bool) override { return parameters; }
};

class UpdaterCheckTest : public ::testing::Test {
protected:
    // The members declared further down are already constructed when this body runs, so the server
    // can give its address. Each parameter is a map with a "key" and a "value" entry; this one
    // becomes install=... in the query that ReportsWhatTheFeedSays expects.
    UpdaterCheckTest()
    {
        delegate.address = server.url().toString();
        delegate.parameters = {{{QStringLiteral("key"), QStringLiteral("install")},
                                {QStringLiteral("value"), QStringLiteral("4F6A0C5E-0000-4000-8000-00000000ABCD")}}};
    }

    // Build 57 is the version that the feeds in these tests are measured against. The display
    // version plays no part in the comparison and is only handed back in the result. Pass true for
    // `starting` to have the periodic checks scheduled.
    std::unique_ptr<Updater> makeUpdater(bool starting = false)
    {
        Updater::Settings settings;
        settings.currentVersion = QStringLiteral("57");
        settings.currentDisplayVersion = QStringLiteral("0.2.0");
        return std::make_unique<Updater>(delegate, defaults, clock, settings, starting);
    }

    // Runs `trigger` and gives the result of the check it causes.
    std::optional<UpdateCheckResult> resultOf(Updater& updater, const std::function<void()>& trigger)
    {
        std::optional<UpdateCheckResult> result;
        // Connected before the trigger runs, so a result that is reported while the trigger is
        // still executing is caught too.
        QObject::connect(&updater, &Updater::checkFinished, &updater,
                         [&result](const UpdateCheckResult& r) { result = r; });
        // If no signal arrives the result stays empty, which is why callers assert it before
        // looking inside.
        test::waitForSignal(&updater, &Updater::checkFinished, trigger);
        return result;
    }

    test::LoopbackHttpServer server;
    FeedDelegate delegate;
    // All updaters made within one test share this store, so a last check time written here is
    // what the next updater reads when it starts.
    DefaultsStore defaults{QStringLiteral("updater-test")};
    ManualClock clock{Date(700000000.0)};
};

TEST_F(UpdaterCheckTest, ReportsWhatTheFeedSays)
{
    // Without a listening server every case would fail to connect, and the rows that expect a
    // failure would fail for the wrong reason.
    ASSERT_TRUE(server.isListening());
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        Outcome outcome;
        const char* update;       // expected version when available
        const char* errorPart;    // expected part of the error when failed
    };
    // An empty channel means up to date, but a channel whose items were all unusable is a failure:
    // the feed did list something and none of it could be judged. The oversized body is ten bytes
    // over the limit and must be refused for its size, not as unreadable XML.
    const Case cases[] = {
        {"newer", 200, feed(item("56") + item("58", "0.3.0")), Outcome::updateAvailable, "58", nullptr},
        {"equal", 200, feed(item("57")), Outcome::upToDate, nullptr, nullptr},
        {"older", 200, feed(item("41")), Outcome::upToDate, nullptr, nullptr},
        {"no items", 200, feed(""), Outcome::upToDate, nullptr, nullptr},
        {"malformed", 200, "<rss><channel><item>", Outcome::failed, nullptr, "could not be read"},
        {"not a feed", 200, "<html>Welcome</html>", Outcome::failed, nullptr, "could not be read"},
        {"unusable items", 200, feed("<item><title>x</title></item>"), Outcome::failed, nullptr, "no build"},
        {"server error", 500, "oops", Outcome::failed, nullptr, "status 500"},
        {"not found", 404, "", Outcome::failed, nullptr, "status 404"},
        {"oversized", 200, QByteArray(Updater::kMaximumFeedBytes + 10, ' '), Outcome::failed, nullptr, "larger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.status = c.status;
        server.body = c.body;
        // A new updater for each row keeps the outcome of one case out of the next.
        auto updater = makeUpdater();
        const std::optional<UpdateCheckResult> result = resultOf(*updater, [&] { updater->checkForUpdates(); });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, c.outcome) << result->error.toStdString();
        EXPECT_TRUE(result->userInitiated);
        EXPECT_EQ(result->currentDisplayVersion, QStringLiteral("0.2.0"));
        if (c.update) {
            ASSERT_TRUE(result->update);
            EXPECT_EQ(result->update->version, QLatin1String(c.update));
            // Only the "newer" row has an update, and its item for build 58 carries 0.3.0.
            EXPECT_EQ(result->update->displayVersion, QStringLiteral("0.3.0"));
        } else {
            EXPECT_FALSE(result->update);
        }
        if (c.errorPart) {
            EXPECT_TRUE(result->error.contains(QLatin1String(c.errorPart))) << result->error.toStdString();
        }
        // The server's list grows over all the rows, so the last entry is the request of this one.
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests().back(),
                  QStringLiteral("/appcast.xml?install=4F6A0C5E-0000-4000-8000-00000000ABCD"));
    }
}

TEST_F(UpdaterCheckTest, FailsWithoutAServerOrWithoutAWebAddress)
{
    server.close();
    auto updater = makeUpdater();
    std::optional<UpdateCheckResult> result = resultOf(*updater, [&] { updater->checkForUpdates(); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::failed);
    EXPECT_TRUE(result->error.contains(QLatin1String("could not reach"))) << result->error.toStdString();

    // A local file, nothing at all, and a name without scheme or host: none is a web address. The
    // updater asks its delegate again for each check, so changing the field is enough.
    for (const char* address : {"file:///etc/passwd", "", "appcast.xml"}) {
        SCOPED_TRACE(address);
        delegate.address = QLatin1String(address);
        result = resultOf(*updater, [&] { updater->checkForUpdates(); });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, Outcome::failed);
        // A refused address must also end the check. An updater left in the checking state would
        // treat the next request as one already under way.
        EXPECT_FALSE(updater->isChecking());
    }
}

TEST_F(UpdaterCheckTest, AskingDuringABackgroundCheckReportsThatCheckToThePerson)
{
    server.body = feed(item("57"));
    auto updater = makeUpdater();
    // Both calls are made in one trigger, so the second arrives while the first check is still
    // running. It joins that check and marks it as asked for by the person, hence one request and
    // one result.
    const std::optional<UpdateCheckResult> result = resultOf(*updater, [&] {
        updater->checkForUpdatesInBackground();
        updater->checkForUpdates();
    });
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->userInitiated);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(UpdaterCheckTest, PeriodicChecksRunOnlyOnceStarted)
{
    server.body = feed(item("58"));
    {
        auto idle = makeUpdater(false);
        // Thirty days pass without a timer or a request, so an updater that was not started does
        // nothing by itself. The enclosing block destroys it before the started one is made.
        clock.advance(30 * 86400.0);
        EXPECT_EQ(clock.pendingTimerCount(), 0u);
        EXPECT_TRUE(server.requests().empty());
        EXPECT_FALSE(idle->lastCheckTime());
    }

    auto updater = makeUpdater(true);
    EXPECT_TRUE(updater->isStarted());
    // Stopping one second short and then adding that second shows the check comes neither early
    // nor late.
    clock.advance(Updater::kDefaultFirstCheckDelay - 1);
    EXPECT_FALSE(updater->isChecking());

    std::optional<UpdateCheckResult> result =
        resultOf(*updater, [&] { clock.advance(1); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::updateAvailable);
    EXPECT_FALSE(result->userInitiated);
    // The manual clock stands still while the reply is awaited, so the recorded time can be
    // compared exactly. The next interval runs from this moment.
    EXPECT_EQ(updater->lastCheckTime(), clock.now());

    clock.advance(Updater::kDefaultCheckInterval - 1);
    EXPECT_FALSE(updater->isChecking());
    result = resultOf(*updater, [&] { clock.advance(1); });
    ASSERT_TRUE(result);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(UpdaterCheckTest, StartingWaitsForTheCheckThatIsDue)
{
    struct Case {
        const char* name;
        std::optional<TimeInterval> lastCheckOffset;
        TimeInterval expectedDelay;
    };
    // A check made 80000 seconds ago leaves 6400 of the 86400 in a day. An overdue check still
    // waits for the first delay instead of running at once. A stored time in the future, as after
    // the system clock was set back, waits one interval at most rather than ten days more.
    const Case cases[] = {
        {"never checked", std::nullopt, Updater::kDefaultFirstCheckDelay},
        {"checked recently", -80000.0, 6400.0},
        {"overdue", -200000.0, Updater::kDefaultFirstCheckDelay},
        {"last check in the future", 10 * 86400.0, Updater::kDefaultCheckInterval},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Offsets are taken from the clock's present time, because earlier rows have already moved
        // it. The key is set or removed in every row, so nothing an earlier updater stored decides
        // the delay.
        if (c.lastCheckOffset)
            defaults.setDate(QLatin1String(Updater::kLastCheckTimeKey), clock.now() + *c.lastCheckOffset);
        else
            defaults.remove(QLatin1String(Updater::kLastCheckTimeKey));
        auto updater = makeUpdater(true);
        clock.advance(c.expectedDelay - 1);
        EXPECT_FALSE(updater->isChecking());
        clock.advance(1);
        EXPECT_TRUE(updater->isChecking());
    }
}

}  // namespace
}  // namespace mirn::platform
