#pragma once

#include "app/StoreBackup.h"
#include "platform/Date.h"
#include "platform/LostChangesNote.h"
#include "platform/ModelContainer.h"

#include <QSet>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirn::platform {
class DefaultsStore;
class FileManager;
class Logger;
class ModelContainer;
class ModelSchema;
struct ModelConfiguration;
}  // namespace mirn::platform

namespace mirn {

class LaunchAlerts;

// The application: everything settled before the first window exists. The store members open the
// object store "default.store" through the recovery ladder, keep its backups and end the launch
// with a fatal alert rather than start on the wrong data.
class MirnApp {
public:
    using ContainerOpener = std::function<std::shared_ptr<platform::ModelContainer>(
        const platform::ModelSchema&, const platform::ModelConfiguration&)>;

    // What the store lifecycle reaches outside itself. Members left empty get the real thing.
    struct StoreServices {
        // Builds a container; throws platform::StoreError. Default: ModelContainer::open.
        ContainerOpener openContainer;
        // Blocks the launching thread for the retry pause. Default: sleeps.
        std::function<void(platform::TimeInterval)> pause;
        // The zone that local backup stamps are read in. Default: the system zone.
        std::function<QTimeZone()> timeZone;
        // Ends the process; must not return. Default: std::exit.
        std::function<void(int status)> exitProcess;
        // Shows the fatal alerts; none shows nothing (the launch still ends).
        LaunchAlerts* alerts = nullptr;
        // The bytes free for this user on the file system of a folder; none when unknown. Default: the
        // file system's own answer.
        std::function<std::optional<qint64>(const QString& folder)> bytesAvailable;
        // SQLite's quick check of the primary store before it is backed up and opened. Default:
        // StoreBackup::quickCheck (the program's launch passes one begun as the process started).
        std::function<StoreBackup::QuickCheckReport(const QString& path)> quickCheckPrimary;
    };

    static constexpr platform::TimeInterval kRetryPause = 0.3;
    static constexpr int kBackupsKept = 3;
    static constexpr int kFatalExitStatus = 1;
    static constexpr const char* kSupportAddress = "support@quorix.co";
    // Labels of the candidates in log lines.
    static constexpr const char* kMarkerCandidateLabel = "the store the marker points at";
    static constexpr const char* kSessionCandidateLabel = "the side copy the last session was living in";

    // The real services throughout (no alerts).
    MirnApp();
    explicit MirnApp(StoreServices services);

    // Category "App": the launch, the ladder and the fatal alerts.
    static const platform::Logger& appLogger();

    // ---- Places (all absent when the file manager reports no Application Support folder)

    // <Application Support>/Mirn/default.store
    static std::optional<QString> storeURL(const platform::FileManager& files);
    // <Application Support>/Mirn/Backups
    static std::optional<QString> backupsFolderURL(const platform::FileManager& files);
    // <Backups>/recovered-<store file name>
    static std::optional<QString> sideStoreURL(const std::optional<QString>& primary,
                                               const std::optional<QString>& backups);
    // The configuration every on-disk open uses; only the primary store may be created by it.
    static platform::ModelConfiguration storeConfiguration(const QString& path, bool createIfMissing);
    // The primary store's configuration when its place is unknown: the default location.
    static platform::ModelConfiguration defaultLocationConfiguration();

    // ---- Opening

    // Builds a container; logs and gives none on failure (no retry here).
    std::shared_ptr<platform::ModelContainer> openContainer(const platform::ModelSchema& schema,
                                                            const platform::ModelConfiguration& configuration) const;
    // Whether the file opens as a store (with one retry after the pause when asked). A missing file,
    // one that was read and is no SQLite database, or one that SQLite's quick check finds damaged is
    // refused without an open. The proving container is closed before this returns.
    bool openCandidate(const platform::ModelSchema& schema, const QString& path, const QString& label, bool retryOnce,
                       const platform::FileManager& files) const;

    // The recovery ladder: the container of this launch's store, or none when the launch must end. A
    // primary store that fails SQLite's quick check is neither backed up nor opened: it is recovered
    // like one that will not open, and kept whole.
    std::shared_ptr<platform::ModelContainer> openStore(const platform::ModelSchema& schema,
                                                        const std::optional<QString>& primary,
                                                        const std::optional<QString>& backups,
                                                        platform::Date launchMoment, platform::DefaultsStore& defaults,
                                                        platform::FileManager& files) const;
    // Recovery from the side copy and then the backup sets, newest first, never the excluded stamp.
    std::shared_ptr<platform::ModelContainer> recoverStore(const platform::ModelSchema& schema,
                                                           const std::optional<QString>& primary,
                                                           const std::optional<QString>& backups,
                                                           const QString& excludeStamp, platform::Date launchMoment,
                                                           platform::DefaultsStore& defaults,
                                                           platform::FileManager& files, QSet<QString>& keepNames) const;
    // True when a missing primary store may be created empty: no place is known, or nothing beside
    // the primary path could hold data (a side file that may be a database, a backup set).
    static bool isFirstLaunch(const std::optional<QString>& primary, const std::optional<QString>& backups,
                              const std::optional<QString>& side, const platform::FileManager& files);

    // What the person hears at launch of the changes the last session could not write (a full disk):
    // what was lost; none when nothing was.
    static constexpr const char* kLastSessionChangesLostNotice =
        "Some changes from your last session couldn't be saved and are lost: Mirn could not set them aside when "
        "its data file refused them.";
    static constexpr const char* kLastSessionHeldChangesTornNotice =
        "Some changes from your last session couldn't be saved and are lost: Mirn set them aside when its data file "
        "refused them, but what it set aside didn't read back whole.";
    static std::optional<QString> heldChangesNotice(const platform::ModelContainer::HeldAtOpen& held);
    static constexpr const char* kLastSessionPreferencesLostNotice =
        "Some changes from your last session couldn't be saved and are lost: Mirn could not write your settings and "
        "saved plans when it quit.";
    // A loss the note of lost changes holds, in the person's words.
    static QString lostChangesNotice(const platform::LostChangesNote::Loss& loss);
    // Everything the last session lost, the store's (`heldChangesNotice`) and each loss noted beside it, as
    // the one message the launch tells; none when nothing was lost.
    static std::optional<QString> lastSessionLossNotice(const platform::ModelContainer::HeldAtOpen& held,
                                                        const std::vector<platform::LostChangesNote::Loss>& noted);

    // ---- Ending the launch

    // Logs, shows "Mirn could not open its data." when asked, and ends the process with status 1.
    [[noreturn]] void failLaunch(const std::optional<QString>& folderPath, bool showAlert, const QString& reason) const;
    // Logs, shows "A newer version of Mirn saved this data." and ends the process with status 1.
    [[noreturn]] void refuseNewerStore(const QString& folderPath) const;

private:
    std::shared_ptr<platform::ModelContainer> stopWithoutEmptyStore(const QString& reason,
                                                                    const std::optional<QString>& primary,
                                                                    const std::optional<QString>& backups,
                                                                    const QSet<QString>& keepNames,
                                                                    platform::FileManager& files) const;
    void prune(const std::optional<QString>& primary, const std::optional<QString>& backups,
               const QSet<QString>& keepNames, platform::FileManager& files) const;
    // One open of a candidate file; logs "<label> failed to open: <error>" on failure.
    bool attemptCandidate(const platform::ModelSchema& schema, const QString& path, const QString& label) const;
    // Promotes the side copy and reopens it at the primary path, else opens it in place.
    std::shared_ptr<platform::ModelContainer> promoteOrRunFromSide(const platform::ModelSchema& schema,
                                                                   const QString& primary, const QString& backups,
                                                                   const QString& side, const QString& stamp,
                                                                   const QString& label,
                                                                   platform::DefaultsStore& defaults,
                                                                   platform::FileManager& files) const;
    [[noreturn]] void endProcess(int status) const;

    StoreServices services_;
    // The backup set made this launch of a primary store that had just passed the quick check with no
    // log beside it: the pruning need not read it again.
    mutable QSet<QString> wholeSets_;
};

}  // namespace mirn
