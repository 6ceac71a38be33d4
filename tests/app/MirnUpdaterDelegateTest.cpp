/*
 * Checks which install identifier and feed address the updater delegate draws from a
 * DefaultsStore, and what an Updater then sends. Most tests call the delegate directly, two of
 * them over tables of stored values, while one runs real checks against a loopback server and
 * compares the requests with the store. The identifier is made when first needed and written back,
 * so tests read the store after the call that creates it. The tests reuse one store name, and the
 * last expects no identifier under it, so values must not carry over between store objects.
 */
#include "app/MirnUpdaterDelegate.h"

#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrlQuery>

namespace mirn {
namespace {

const QString kInstallKey = QLatin1String(MirnUpdaterDelegate::kInstallIdentifierKey);

// Stricter than the rule for stored identifiers: only a freshly made one has to be upper case. The
// anchors make a text in braces fail.
bool isUpperCaseUuid(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return pattern.match(text).hasMatch();
}

TEST(MirnUpdaterDelegateTest, InstallIdentifierIsKeptWhenItReadsAsAUuidAndReplacedOtherwise)
{
    struct Case {
        const char* name;
        QVariant stored;  // invalid: nothing stored
        bool kept;
    };
    // Letter case alone is no reason to replace an identifier, but form is: braces fail, and so
    // does a last group of 11 digits instead of 12. The 42 is stored as a number, to cover a value
    // of the wrong type.
    const Case cases[] = {
        {"nothing stored", QVariant(), false},
        {"upper case", QVariant(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")), true},
        {"lower case stays as stored", QVariant(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")), true},
        {"braces", QVariant(QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}")), false},
        {"not a uuid", QVariant(QStringLiteral("install-me")), false},
        {"one digit short", QVariant(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950")), false},
        {"not a text", QVariant(qlonglong(42)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::DefaultsStore defaults(QStringLiteral("updater-delegate-test"));
        // Skipping the call leaves the key absent, which is a different case from storing an
        // unusable value.
        if (c.stored.isValid())
            defaults.set(kInstallKey, c.stored);

        const QString first = MirnUpdaterDelegate::installIdentifier(defaults);
        if (c.kept) {
            EXPECT_EQ(first, c.stored.toString());
        } else {
            EXPECT_TRUE(isUpperCaseUuid(first)) << first.toStdString();
            // The replacement must overwrite the stored value; if it were only returned, the next
            // call would make another.
            EXPECT_EQ(defaults.string(kInstallKey), first);
        }
        EXPECT_EQ(MirnUpdaterDelegate::installIdentifier(defaults), first);
    }
}

TEST(MirnUpdaterDelegateTest, FeedParametersCarryTheInstallIdentifier)
{
    platform::DefaultsStore defaults(QStringLiteral("updater-delegate-test"));
    MirnUpdaterDelegate delegate(defaults);
    const auto parameters = delegate.feedParameters(true);
    // Asserted, not expected, because the lines below index the first entry.
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters[0].size(), 2);
    EXPECT_EQ(parameters[0].value(QStringLiteral("key")), QStringLiteral("install"));
    // Nothing was stored beforehand, so this also shows that feedParameters saved the identifier
    // it made.
    EXPECT_EQ(parameters[0].value(QStringLiteral("value")), defaults.string(kInstallKey));
}

TEST(MirnUpdaterDelegateTest, FeedAddressSettingMustBeHttpsOrStayOnThisMachine)
{
    const QString fallback = QLatin1String(MirnUpdaterDelegate::kDefaultFeedAddress);
    struct Case {
        const char* stored;  // null: nothing stored
        QString expected;
    };
    const Case cases[] = {
        {nullptr, fallback},
        {"https://updates.example.org/beta.xml", QStringLiteral("https://updates.example.org/beta.xml")},
        {" http://127.0.0.1:8080/appcast.xml ", QStringLiteral("http://127.0.0.1:8080/appcast.xml")},
        {"http://localhost/appcast.xml", QStringLiteral("http://localhost/appcast.xml")},
        {"http://updates.example.org/appcast.xml", fallback},
        {"file:///tmp/appcast.xml", fallback},
        {"not an address", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "nothing");
        platform::DefaultsStore defaults(QStringLiteral("updater-delegate-test"));
        if (c.stored)
            defaults.setString(QLatin1String(MirnUpdaterDelegate::kFeedAddressKey), QLatin1String(c.stored));
        EXPECT_EQ(MirnUpdaterDelegate(defaults).feedAddress(), c.expected);
    }
}

TEST(MirnUpdaterDelegateTest, EveryFeedRequestSendsTheSameInstallIdentifier)
{
    test::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.body = "<rss version=\"2.0\"><channel></channel></rss>";

    platform::DefaultsStore defaults(QStringLiteral("updater-delegate-test"));
    defaults.setString(QLatin1String(MirnUpdaterDelegate::kFeedAddressKey), server.url().toString());
    MirnUpdaterDelegate delegate(defaults);
    platform::ManualClock clock;
    platform::Updater::Settings settings;
    settings.currentVersion = QStringLiteral("57");
    platform::Updater updater(delegate, defaults, clock, settings, false);

    // Each check has to finish before the next begins, so the server sees two separate requests.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(test::waitForSignal(&updater, &platform::Updater::checkFinished, [&] { updater.checkForUpdates(); }));

    ASSERT_EQ(server.requests().size(), 2u);
    const QString sent = QUrlQuery(QUrl(server.requests()[0]).query()).queryItemValue(QStringLiteral("install"));
    EXPECT_TRUE(isUpperCaseUuid(sent)) << sent.toStdString();
    EXPECT_EQ(sent, defaults.string(kInstallKey));
    // Comparing the whole requests also catches a change in the path or in another parameter.
    EXPECT_EQ(server.requests()[1], server.requests()[0]);
}

TEST(MirnUpdaterDelegateTest, TheControllerStartsOnlyWhenAsked)
{
    platform::DefaultsStore defaults(QStringLiteral("updater-delegate-test"));
    MirnUpdaterDelegate delegate(defaults);
    EXPECT_FALSE(makeUpdaterController(delegate, defaults, false)->isStarted());
    EXPECT_TRUE(makeUpdaterController(delegate, defaults, true)->isStarted());
    // No feed request has been made, so no identifier exists yet.
    EXPECT_FALSE(defaults.string(kInstallKey));
}

}  // namespace
}  // namespace mirn
