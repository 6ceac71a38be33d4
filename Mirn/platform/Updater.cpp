/*
 * Fetches an appcast feed over HTTP, picks the newest build that is newer than the running one and
 * reports the outcome through a signal. Requests from the person and from the timer both go
 * through beginCheck, which allows one reply in flight. The reply's slots gather the body in body_
 * up to a size limit, and onFinished turns it into a result through parseAppcast and newestUpdate,
 * which orders builds with compareVersions. A check ends in finish, which emits checkFinished.
 * reply_ doubles as the marker of a running check, so it is cleared before anything is reported.
 */
#include "platform/Updater.h"

#include "platform/BackgroundWork.h"
#include "platform/Logger.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QThreadPool>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <algorithm>

namespace mirn::platform {

namespace {

const Logger& updaterLog()
{
    static const Logger instance(QStringLiteral("Updates"));
    return instance;
}

// Compared with the namespace URI the reader resolves, not with a prefix, so a feed may bind any
// prefix to it.
const QString kSparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
constexpr int kMaximumItems = 1000;
constexpr qsizetype kMaximumTextLength = 500;
constexpr qsizetype kMaximumVersionLength = 100;
constexpr qsizetype kMaximumUrlLength = 4096;

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

// Only web addresses leave the feed: anything else (file:, custom schemes) could make the desktop
// run or open something local when the person follows the link.
QUrl webUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaximumUrlLength)
        return {};
    // Strict mode rejects a malformed address instead of mending it into one the feed did not
    // state.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !isWebScheme(url))
        return {};
    return url;
}

QString boundedText(QString text)
{
    text = text.trimmed();
    if (text.size() > kMaximumTextLength)
        text.truncate(kMaximumTextLength);
    return text;
}

// An overlong version is dropped, not cut like a title: a shortened version would still compare,
// but as a different build. An item left with no version at all is then skipped by parseAppcast.
QString versionText(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.size() > kMaximumVersionLength ? QString() : trimmed;
}

// Reads the children of one item up to its end tag. Each branch has to consume its element whole,
// by readElementText or skipCurrentElement; otherwise the next readNextStartElement would step
// into that element's children and take them for the item's own. Versions given as elements go to
// separate outputs, so that the caller can prefer them to the enclosure's attributes whichever
// comes first in the feed.
void readItem(QXmlStreamReader& reader, AppcastItem& item, QString& elementVersion, QString& elementShortVersion)
{
    while (reader.readNextStartElement()) {
        // Both are views into the reader's current token, so they are tested before the branch
        // reads on.
        const QStringView ns = reader.namespaceUri();
        const QStringView name = reader.name();
        if (ns.isEmpty()) {
            if (name == QLatin1String("title")) {
                item.title = boundedText(reader.readElementText(QXmlStreamReader::SkipChildElements));
            } else if (name == QLatin1String("link")) {
                item.infoUrl = webUrl(reader.readElementText(QXmlStreamReader::SkipChildElements));
            } else if (name == QLatin1String("enclosure")) {
                // The attributes belong to the current start tag and must be taken before
                // skipCurrentElement moves past it.
                const QXmlStreamAttributes attributes = reader.attributes();
                item.downloadUrl = webUrl(attributes.value(QLatin1String("url")).toString());
                bool ok = false;
                const qint64 length = attributes.value(QLatin1String("length")).toLongLong(&ok);
                // A missing, malformed, zero or negative length becomes 0, which stands for
                // unknown.
                item.length = ok && length > 0 ? length : 0;
                if (item.version.isEmpty())
                    item.version = versionText(attributes.value(kSparkleNamespace, QLatin1String("version")).toString());
                if (item.displayVersion.isEmpty())
                    item.displayVersion = versionText(
                        attributes.value(kSparkleNamespace, QLatin1String("shortVersionString")).toString());
                reader.skipCurrentElement();
            } else {
                reader.skipCurrentElement();
            }
        } else if (ns == kSparkleNamespace) {
            if (name == QLatin1String("version"))
                elementVersion = versionText(reader.readElementText(QXmlStreamReader::SkipChildElements));
            else if (name == QLatin1String("shortVersionString"))
                elementShortVersion = versionText(reader.readElementText(QXmlStreamReader::SkipChildElements));
            else
                reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
}

// A version reads as numbers and letter runs; dots, dashes, spaces and other punctuation only
// divide them, so "1..2", "1-2" and "1.2" read alike.
enum class PartKind { number, text, separator };

// The text is a view into the version string that was split, so that string must outlive the part.
struct VersionPart {
    PartKind kind;
    QStringView text;
};

// Only the ASCII digits count as numbers, because compareNumbers relies on their character order.
// Whatever is neither such a digit nor a separator falls to text.
PartKind kindOf(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return PartKind::number;
    if (c == QLatin1Char('.') || c.isSpace() || c.isPunct())
        return PartKind::separator;
    return PartKind::text;
}

// Cuts the string wherever the kind of character changes and keeps the runs that are not
// separators. For "1.2b1" the cuts fall at 1, 2, 3, 4 and 5, which gives "1", "2", "b", "1". An
// empty string never enters the loop, so version[start] is not read and the list is empty.
std::vector<VersionPart> splitVersion(QStringView version)
{
    std::vector<VersionPart> parts;
    qsizetype start = 0;
    // Runs one past the last character so that the final run is closed too; the size test comes
    // first and keeps version[i] in range.
    for (qsizetype i = 1; i <= version.size(); ++i) {
        const PartKind kind = kindOf(version[start]);
        if (i == version.size() || kindOf(version[i]) != kind) {
            if (kind != PartKind::separator)
                parts.push_back({kind, version.mid(start, i - start)});
            start = i;
        }
    }
    return parts;
}

// Digit runs of any length, so a huge build number cannot overflow.
int compareNumbers(QStringView a, QStringView b)
{
    // Leading zeros go but one digit stays, so "000" becomes "0" and equals "0". Without this the
    // length test below would rank "007" above "10".
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    // With no leading zeros the longer run is the larger number: "10" beats "9". At equal length,
    // character order is numeric order.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// A letter run (a pre-release: "b1", "rc") comes before every number at the same place.
int compareParts(const VersionPart& a, const VersionPart& b)
{
    // Only numbers and text reach this point, since splitVersion drops separators; if one side is
    // text, the other is a number.
    if (a.kind != b.kind)
        return a.kind == PartKind::text ? -1 : 1;
    if (a.kind == PartKind::number)
        return compareNumbers(a.text, b.text);
    // Letter runs compare by character code with case counting, so "b" comes before "rc" and "B"
    // before "b".
    const int order = a.text.compare(b.text);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

// Walks rss, then channel, then item, with one loop per level; a loop ends when its parent element
// closes or the reader meets an error. Elements at a level that are not wanted are skipped whole.
// Items that lack a version or a page are counted instead of failing the feed, which lets the
// caller tell an empty feed from an unusable one.
std::optional<Appcast> parseAppcast(const QByteArray& xml, QString* error)
{
    const auto fail = [error](const QString& reason) -> std::optional<Appcast> {
        if (error)
            *error = reason;
        return std::nullopt;
    };

    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement()) {
        return fail(reader.hasError() ? reader.errorString() : QStringLiteral("the feed is empty"));
    }
    if (reader.name() != QLatin1String("rss") || !reader.namespaceUri().isEmpty())
        return fail(QStringLiteral("the feed is not an RSS document"));

    Appcast appcast;
    bool sawChannel = false;
    int itemCount = 0;
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("channel") || !reader.namespaceUri().isEmpty()) {
            reader.skipCurrentElement();
            continue;
        }
        sawChannel = true;
        while (reader.readNextStartElement()) {
            // Items past the limit are read over without being counted as skipped, and the rest of
            // the feed must still be well formed.
            if (reader.name() != QLatin1String("item") || !reader.namespaceUri().isEmpty()
                || itemCount >= kMaximumItems) {
                reader.skipCurrentElement();
                continue;
            }
            ++itemCount;
            AppcastItem item;
            QString elementVersion;
            QString elementShortVersion;
            readItem(reader, item, elementVersion, elementShortVersion);
            // A version element wins over the enclosure's attribute: with "10" on the enclosure
            // and "12" in the element, the item's version is "12". An empty or overlong element
            // leaves the attribute's value in place.
            if (!elementVersion.isEmpty())
                item.version = elementVersion;
            if (!elementShortVersion.isEmpty())
                item.displayVersion = elementShortVersion;
            if (item.displayVersion.isEmpty())
                item.displayVersion = item.version;
            if (item.version.isEmpty() || item.pageUrl().isEmpty())
                ++appcast.skippedItems;
            else
                appcast.items.push_back(std::move(item));
        }
    }
    // readNextStartElement returns false both at an end tag and on an error, so the loops above
    // end alike in either case. Asking here makes a truncated feed fail as a whole, even when
    // complete items were already gathered.
    if (reader.hasError())
        return fail(QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString()));
    if (!sawChannel)
        return fail(QStringLiteral("the feed has no channel"));
    return appcast;
}

// Part by part, the shorter version read as if zeros followed it: "1.2" equals "1.2.0", "1.2.1" is
// newer and "1.2b1" older. One lexicographic order over one alphabet, so it is transitive whatever
// order a feed lists its items in.
int compareVersions(const QString& a, const QString& b)
{
    const std::vector<VersionPart> partsA = splitVersion(a);
    const std::vector<VersionPart> partsB = splitVersion(b);
    // The padding part holds a view, so the string behind it has to stay alive through the loop.
    static const QString zeroText = QStringLiteral("0");
    const VersionPart zero{PartKind::number, zeroText};
    const std::size_t length = std::max(partsA.size(), partsB.size());
    // For "1.2b1" against "1.2" the first two parts tie, then "b" meets the padding zero and,
    // being text, ranks lower: the result is negative. For "1.2" against "1.2.0" the padding zero
    // meets "0" and the result is 0.
    for (std::size_t i = 0; i < length; ++i) {
        const VersionPart& pa = i < partsA.size() ? partsA[i] : zero;
        const VersionPart& pb = i < partsB.size() ? partsB[i] : zero;
        if (const int order = compareParts(pa, pb))
            return order;
    }
    return 0;
}

// Keeps a pointer into the list while scanning and copies the winner at the end. Only a strictly
// newer item replaces the current choice, so among equal versions the one listed first is
// returned.
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, const QString& currentVersion)
{
    const AppcastItem* newest = nullptr;
    for (const AppcastItem& item : items) {
        if (compareVersions(item.version, currentVersion) <= 0)
            continue;
        if (!newest || compareVersions(item.version, newest->version) > 0)
            newest = &item;
    }
    if (!newest)
        return std::nullopt;
    return *newest;
}

Updater::Updater(UpdaterDelegate& delegate, DefaultsStore& defaults, Clock& clock, Settings settings,
                 bool startingUpdater, QObject* parent)
    : QObject(parent),
      delegate_(delegate),
      defaults_(defaults),
      clock_(clock),
      settings_(std::move(settings))
{
    // Registered so that checkFinished can carry the result over a queued connection.
    qRegisterMetaType<mirn::platform::UpdateCheckResult>();
    if (startingUpdater)
        start();
}

// The reply is disconnected before it is aborted, because abort emits finished and would otherwise
// call onFinished on an object being destroyed.
Updater::~Updater()
{
    if (timer_)
        clock_.cancel(timer_);
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void Updater::start()
{
    if (started_)
        return;
    started_ = true;
    // Without a recorded check the first one waits firstCheckDelay. Otherwise it waits for the
    // rest of the interval: with the defaults, a check 3600 seconds ago leaves 82800, and one two
    // days ago gives a negative rest that is raised to 60.
    TimeInterval delay = settings_.firstCheckDelay;
    if (const std::optional<Date> last = lastCheckTime()) {
        // A last check in the future (the clock was set back) waits at most one interval.
        const TimeInterval untilDue = (*last + settings_.checkInterval) - clock_.now();
        // The upper bound is the larger of the two settings because std::clamp requires it not to
        // lie below the lower bound, which an interval shorter than the first delay would cause.
        delay = std::clamp(untilDue, settings_.firstCheckDelay,
                           std::max(settings_.firstCheckDelay, settings_.checkInterval));
    }
#ifndef QT_NO_SSL
    // A process's first request loads the system's TLS library (tens of milliseconds of loading and
    // linking): done ahead on a pooled thread, so that the check does not hold up the window. Not while
    // the window is made and first painted, though: mapping and protecting the library's memory holds
    // up the main thread meanwhile.
    clock_.scheduleAfter(std::min(delay / 2, kTlsPreloadAfter), this,
                         [] { backgroundPool().start([] { (void)QSslSocket::supportsSsl(); }); });
#endif
    scheduleNext(delay);
}

// Replaces the pending timer, so at most one background check is scheduled. A check asked for by
// the person therefore pushes the next periodic one a full interval away.
void Updater::scheduleNext(TimeInterval delay)
{
    if (timer_)
        clock_.cancel(timer_);
    timer_ = clock_.scheduleAfter(delay, this, [this] {
        // The timer has fired and its id is spent; clearing it first keeps the scheduleNext inside
        // the check from cancelling it.
        timer_ = 0;
        checkForUpdatesInBackground();
    });
}

void Updater::checkForUpdates()
{
    beginCheck(true);
}

void Updater::checkForUpdatesInBackground()
{
    beginCheck(false);
}

std::optional<Date> Updater::lastCheckTime() const
{
    return defaults_.date(QLatin1String(kLastCheckTimeKey));
}

// Appends the delegate's parameters to whatever query the address already has. An address that
// does not parse gives an empty URL, which beginCheck reports as a failed check; entries with an
// empty key are left out.
QUrl Updater::feedRequestUrl()
{
    QUrl url(delegate_.feedAddress().trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return {};
    QUrlQuery query(url);
    for (const QMap<QString, QString>& parameter : delegate_.feedParameters(false)) {
        const QString key = parameter.value(QStringLiteral("key"));
        if (!key.isEmpty())
            query.addQueryItem(key, parameter.value(QStringLiteral("value")));
    }
    url.setQuery(query);
    return url;
}

// Sends the request and returns; the result follows through the reply's signals. An unusable feed
// address is the exception: its failure is emitted before this returns.
void Updater::beginCheck(bool userInitiated)
{
    if (reply_) {
        // The running check answers this request too; a person who asked sees its result.
        userInitiated_ = userInitiated_ || userInitiated;
        return;
    }
    userInitiated_ = userInitiated;
    // Recorded before the outcome is known, so a failed check counts as the last one too and the
    // background checks wait a full interval before trying again.
    defaults_.setDate(QLatin1String(kLastCheckTimeKey), clock_.now());
    if (started_)
        scheduleNext(settings_.checkInterval);

    const QUrl url = feedRequestUrl();
    if (!url.isValid() || url.host().isEmpty() || !isWebScheme(url)) {
        updaterLog().error("update check: feed address %{public}s is not a web address",
                       delegate_.feedAddress().left(200));
        UpdateCheckResult result;
        result.outcome = UpdateCheckResult::Outcome::failed;
        result.error = tr("The update feed address is not valid.");
        finish(std::move(result));
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    // The feed is fetched afresh, not from a cache, and a redirect may not lead from https to
    // http.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Mirn/%1").arg(settings_.currentDisplayVersion));

    // Both are left from the previous check and must be reset before the new reply can deliver
    // data.
    body_.clear();
    tooLarge_ = false;
    // The query is removed, which keeps the delegate's parameters out of the log.
    updaterLog().info("update check: feed=%{public}s userInitiated=%{bool,public}d",
                  url.toString(QUrl::RemoveQuery), userInitiated);
    // Made for the first check, not at launch: the window does not wait for the network stack.
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &Updater::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &Updater::onFinished);
    emit checkStarted(userInitiated);
}

void Updater::onReadyRead()
{
    if (!reply_ || tooLarge_)
        return;
    // Reads at most one byte beyond the limit: that is enough to see that the feed is too large,
    // and body_ never grows further.
    body_ += reply_->read(kMaximumFeedBytes + 1 - body_.size());
    if (body_.size() > kMaximumFeedBytes) {
        // Set before the abort, because abort emits finished and onFinished may run inside that
        // call; it needs the flag to report the size instead of a cancelled request.
        tooLarge_ = true;
        reply_->abort();
    }
}

void Updater::onFinished()
{
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    // Cleared first so that a slot of checkFinished finds no check running and may start another.
    // The reply is deleted later because this runs within its own signal.
    reply_ = nullptr;
    reply->deleteLater();

    UpdateCheckResult result;
    result.outcome = UpdateCheckResult::Outcome::failed;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Stays 0 when no HTTP answer arrived, for instance when the host was not found; the network
    // error below then supplies the message.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;

    // The order picks the most telling message. An abort for size also sets a network error, and
    // so does a status such as 404, so the general error is tested last.
    if (tooLarge_) {
        result.error = tr("The update feed is larger than Mirn accepts.");
    } else if (status != 0 && (status < 200 || status > 299)) {
        result.error = tr("The update server answered with status %1.").arg(status);
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = tr("Mirn could not reach the update server (%1).").arg(reply->errorString());
    } else {
        // Takes what arrived after the last readyRead. body_ is within the limit here, so the
        // count is at least 1, and the size is tested again afterwards.
        body_ += reply->read(kMaximumFeedBytes + 1 - body_.size());
        QString parseError;
        std::optional<Appcast> appcast;
        if (body_.size() > kMaximumFeedBytes) {
            result.error = tr("The update feed is larger than Mirn accepts.");
        } else if (!(appcast = parseAppcast(body_, &parseError))) {
            updaterLog().error("update check: unreadable feed: %{public}s", parseError);
            // Only a feed whose items were all skipped fails here. One with no items at all falls
            // through to up to date, and one with some usable items is judged by those.
            result.error = tr("The update feed could not be read.");
        } else if (appcast->items.empty() && appcast->skippedItems > 0) {
            updaterLog().error("update check: none of %{public}d items names a version and a web address",
                           appcast->skippedItems);
            result.error = tr("The update feed lists no build Mirn can use.");
        } else if (std::optional<AppcastItem> update = newestUpdate(appcast->items, settings_.currentVersion)) {
            result.outcome = UpdateCheckResult::Outcome::updateAvailable;
            result.update = std::move(update);
        } else {
            result.outcome = UpdateCheckResult::Outcome::upToDate;
        }
    }
    // Emptied before finish, since a slot of checkFinished may begin a new check that fills it
    // again.
    body_.clear();
    finish(std::move(result));
}

// Adds what is common to the outcomes, then logs and emits. userInitiated_ is read here, not when
// the request was sent, so a person who asked during a background check is counted. The emit stays
// last because its slots may start the next check.
void Updater::finish(UpdateCheckResult result)
{
    result.userInitiated = userInitiated_;
    result.currentVersion = settings_.currentVersion;
    result.currentDisplayVersion = settings_.currentDisplayVersion;
    switch (result.outcome) {
    case UpdateCheckResult::Outcome::updateAvailable:
        // The update is dereferenced without a test: onFinished sets this outcome only together
        // with an update.
        updaterLog().notice("update check: available version=%{public}s current=%{public}s",
                        result.update->version, settings_.currentVersion);
        break;
    case UpdateCheckResult::Outcome::upToDate:
        updaterLog().info("update check: up to date current=%{public}s", settings_.currentVersion);
        break;
    case UpdateCheckResult::Outcome::failed:
        updaterLog().error("update check: failed: %{public}s", result.error);
        break;
    }
    emit checkFinished(result);
}

}  // namespace mirn::platform
