#pragma once

#include "platform/DefaultsStore.h"
#include "platform/Updater.h"

#include <QMap>
#include <QString>
#include <memory>
#include <vector>

namespace mirn {

// Tells the updater where Mirn's feed is and which parameters go with each feed request.
class MirnUpdaterDelegate final : public platform::UpdaterDelegate {
public:
    static constexpr const char* kInstallIdentifierKey = "mirn.updateInstallID";
    // Overrides the feed address (for a test channel); anything but an https address, or an http
    // address on this machine, is ignored.
    static constexpr const char* kFeedAddressKey = "mirn.updateFeedURL";
    static constexpr const char* kDefaultFeedAddress = "https://downloads.quorix.co/mirn/appcast.xml";

    explicit MirnUpdaterDelegate(platform::DefaultsStore& defaults) : defaults_(defaults) {}

    QString feedAddress() const override;
    // One parameter, "install", carrying the install identifier; the system-profile flag plays no part.
    std::vector<QMap<QString, QString>> feedParameters(bool sendingSystemProfile) override;

    // The identifier of this installation: the stored text when it reads as a UUID (either letter
    // case, kept as stored), else a fresh upper-case UUID that replaces whatever was stored.
    static QString installIdentifier(platform::DefaultsStore& defaults);

private:
    platform::DefaultsStore& defaults_;
};

// The update controller of the launch: this build's versions, the wall clock, and periodic checks
// started at once exactly when `startingUpdater` (false under a test host).
std::unique_ptr<platform::Updater> makeUpdaterController(MirnUpdaterDelegate& delegate,
                                                         platform::DefaultsStore& defaults,
                                                         bool startingUpdater);

}  // namespace mirn
