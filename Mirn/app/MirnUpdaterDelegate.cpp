/*
 * Decides which feed address the updater may use, supplies the install identifier that goes with
 * feed requests, and builds the updater from this build's version numbers. Address and identifier
 * are read from the defaults store at each call, so a changed setting counts from the next
 * request. An unusable address is logged and passed over for the default, while an unusable
 * identifier is replaced in the store.
 */
#include "app/MirnUpdaterDelegate.h"

#include "platform/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/Logger.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

namespace mirn {

namespace {

const platform::Logger& mirnUpdaterDelegateLog()
{
    static const platform::Logger instance(QStringLiteral("Updates"));
    return instance;
}

// The feed is fetched without a signature check, so a plain-http feed is only trusted when it
// never leaves the machine.
bool isAcceptableFeedAddress(const QString& text)
{
    // Strict parsing refuses malformed text that Qt would otherwise repair, so what is judged here
    // is what was written.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host that is no IP literal gives a null address, so over http a name other than localhost
    // is refused without a lookup.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

}  // namespace

QString MirnUpdaterDelegate::feedAddress() const
{
    const std::optional<QString> stored = defaults_.string(QLatin1String(kFeedAddressKey));
    if (stored) {
        const QString trimmed = stored->trimmed();
        if (isAcceptableFeedAddress(trimmed))
            return trimmed;
        mirnUpdaterDelegateLog().error("feed address setting %{public}s is not an https address; using the default",
                       trimmed.left(200));
    }
    return QLatin1String(kDefaultFeedAddress);
}

std::vector<QMap<QString, QString>> MirnUpdaterDelegate::feedParameters(bool /*sendingSystemProfile*/)
{
    QMap<QString, QString> parameter;
    // The map describes one parameter through two entries, its name under "key" and its text under
    // "value"; it is not a map from names to values.
    parameter.insert(QStringLiteral("key"), QStringLiteral("install"));
    parameter.insert(QStringLiteral("value"), installIdentifier(defaults_));
    return {parameter};
}

QString MirnUpdaterDelegate::installIdentifier(platform::DefaultsStore& defaults)
{
    static const QRegularExpression uuidPattern(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString key = QLatin1String(kInstallIdentifierKey);
    if (const std::optional<QString> stored = defaults.string(key); stored && uuidPattern.match(*stored).hasMatch())
        return *stored;
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Stored before it is returned, so later calls find it and the installation keeps one
    // identifier.
    defaults.setString(key, fresh);
    return fresh;
}

std::unique_ptr<platform::Updater> makeUpdaterController(MirnUpdaterDelegate& delegate,
                                                         platform::DefaultsStore& defaults,
                                                         bool startingUpdater)
{
    const platform::BundleInfo& bundle = platform::BundleInfo::main();
    platform::Updater::Settings settings;
    settings.currentVersion = bundle.buildNumber;
    settings.currentDisplayVersion = bundle.shortVersion;
    return std::make_unique<platform::Updater>(delegate, defaults, platform::Clock::system(), std::move(settings),
                                               startingUpdater);
}

}  // namespace mirn
