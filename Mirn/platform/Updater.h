#pragma once

#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DefaultsStore.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace mirn::platform {

// One published build listed in an appcast feed (RSS 2.0, one <item> per build).
struct AppcastItem {
    QString title;
    QString version;         // the build version compared with ours (sparkle:version)
    QString displayVersion;  // sparkle:shortVersionString, else the version
    QUrl downloadUrl;        // the enclosure, http or https only; empty when the item has none
    qint64 length = 0;       // the enclosure's stated size in bytes, 0 when unknown
    QUrl infoUrl;            // <link>: the download page, http or https only

    // Where the person goes to get the build: the download page, else the enclosure itself.
    QUrl pageUrl() const { return infoUrl.isEmpty() ? downloadUrl : infoUrl; }

    bool operator==(const AppcastItem&) const = default;
};

struct Appcast {
    std::vector<AppcastItem> items;  // in feed order
    int skippedItems = 0;            // items without a version or without a web address
};

// Reads an appcast: the items with a version and an http(s) link or enclosure; none (and `error`
// set) when the text is not a well-formed RSS document with a channel. A feed is outside input:
// texts and counts are bounded and no external entity is fetched.
std::optional<Appcast> parseAppcast(const QByteArray& xml, QString* error = nullptr);

// Orders build versions: negative when a is older than b, 0 when equal, positive when newer.
// Versions split into runs of digits and runs of letters; separators ("." and punctuation) only
// divide them. Digits compare as numbers of any length, a letter run before a number marks a
// pre-release ("1.2b1" < "1.2"), and missing trailing numbers count as zero ("1.2" == "1.2.0").
// The order is total: whatever order a feed lists its items in, the same one is newest.
int compareVersions(const QString& a, const QString& b);

// The newest item that is newer than `currentVersion`, if any.
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, const QString& currentVersion);

struct UpdateCheckResult {
    enum class Outcome { updateAvailable, upToDate, failed };

    Outcome outcome = Outcome::failed;
    bool userInitiated = false;
    std::optional<AppcastItem> update;  // the newer build when one is available
    QString currentVersion;
    QString currentDisplayVersion;
    QString error;  // a sentence for the person when the check failed
};

// What the program tells the updater; called on the main thread for every feed request.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual QString feedAddress() const = 0;
    // Maps with the keys "key" and "value", each sent as one query parameter of the feed request.
    virtual std::vector<QMap<QString, QString>> feedParameters(bool sendingSystemProfile) = 0;
};

// Checks an appcast feed for newer builds: on request ("Check for Updates..."), and once started,
// periodically in the background. It only reports; fetching or installing a build is left to the
// person, through the page the result names.
class Updater : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLastCheckTimeKey = "mirn.updateLastCheckTime";
    static constexpr TimeInterval kDefaultCheckInterval = 86400.0;
    static constexpr TimeInterval kDefaultFirstCheckDelay = 60.0;
    // When the TLS library is loaded ahead of the first check, at the latest.
    static constexpr TimeInterval kTlsPreloadAfter = 10.0;
    static constexpr qint64 kMaximumFeedBytes = 4 * 1024 * 1024;
    static constexpr int kTransferTimeoutMs = 30000;

    struct Settings {
        QString currentVersion;         // compared with each item's version
        QString currentDisplayVersion;  // shown to the person
        TimeInterval checkInterval = kDefaultCheckInterval;
        // Pause between start() and the first background check when none is overdue sooner.
        TimeInterval firstCheckDelay = kDefaultFirstCheckDelay;
    };

    // With `startingUpdater` the periodic checks begin at once (never under a test host).
    Updater(UpdaterDelegate& delegate, DefaultsStore& defaults, Clock& clock, Settings settings,
            bool startingUpdater, QObject* parent = nullptr);
    ~Updater() override;

    // Starts the periodic background checks; a second call does nothing.
    void start();
    bool isStarted() const { return started_; }

    // "Check for Updates...": checks now and reports whatever comes out. While a check is already
    // running, that check's result is reported instead.
    void checkForUpdates();
    // A check whose result the program shows only when there is an update.
    void checkForUpdatesInBackground();
    bool isChecking() const { return reply_ != nullptr; }

    // The feed address with the delegate's parameters in its query.
    QUrl feedRequestUrl();
    std::optional<Date> lastCheckTime() const;
    const Settings& settings() const { return settings_; }

Q_SIGNALS:
    void checkStarted(bool userInitiated);
    void checkFinished(const mirn::platform::UpdateCheckResult& result);

private:
    void beginCheck(bool userInitiated);
    void onReadyRead();
    void onFinished();
    void finish(UpdateCheckResult result);
    void scheduleNext(TimeInterval delay);

    UpdaterDelegate& delegate_;
    DefaultsStore& defaults_;
    Clock& clock_;
    Settings settings_;
    QNetworkAccessManager* network_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QByteArray body_;
    bool tooLarge_ = false;
    bool userInitiated_ = false;
    bool started_ = false;
    Clock::TimerId timer_ = 0;
};

}  // namespace mirn::platform

Q_DECLARE_METATYPE(mirn::platform::UpdateCheckResult)
