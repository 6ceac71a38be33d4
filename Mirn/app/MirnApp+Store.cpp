/*
 * Finds, checks and opens the on-disk store at launch, recovers it from a side copy or backup sets
 * when the primary will not serve, and words the messages for a failed launch or lost changes.
 * openStore drives the work: it settles what an earlier recovery left behind, checks and backs up
 * the primary, then opens it or hands over to recoverStore. A recovery candidate is proven at the
 * side path first, and promoteOrRunFromSide then makes it the primary or runs it where it lies.
 * The stamps in keepNames, the live marker and the restoring marker carry decisions between these
 * steps and into the next launch, so files are moved before the notes about them are cleared. A
 * null container means the launch must stop, and the notices at the end turn counts of lost
 * changes into one sentence or more.
 */
#include "app/MirnApp.h"

#include "app/StoreDamageNotices.h"

#include "app/LaunchAlerts.h"
#include "app/StoreBackup.h"
#include "platform/DefaultsStore.h"
#include "platform/FileManager.h"
#include "platform/Logger.h"
#include "platform/ModelContainer.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace mirn {

using platform::Date;
using platform::DefaultsStore;
using platform::FileManager;
using platform::ModelConfiguration;
using platform::ModelContainer;
using platform::ModelSchema;

namespace {

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The readable text of a failure (a StoreError's description is its what()).
QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Builds a container through the opener; a container that does not come back is a failure too.
std::shared_ptr<ModelContainer> build(const MirnApp::ContainerOpener& opener, const ModelSchema& schema,
                                      const ModelConfiguration& configuration)
{
    std::shared_ptr<ModelContainer> container = opener(schema, configuration);
    if (!container)
        throw platform::StoreError(QStringLiteral("no container was made for %1").arg(configuration.filePath));
    return container;
}

// Only a file that was read and failed the size or header test is known not to hold a store; one
// that could not be read this moment may be whole.
bool provenNotSQLite(const QString& path, const FileManager& files)
{
    return StoreBackup::checkSQLiteFile(path, files) == StoreBackup::SQLiteCheck::notSQLite;
}

// Whether SQLite's quick check proves the file damaged inside; logs the finding with the label. A
// check that could not be made this moment proves nothing.
bool failsQuickCheck(const QString& path, const QString& label)
{
    const StoreBackup::QuickCheckReport report = StoreBackup::quickCheck(path);
    // Both a clean verdict and a check that could not be made return false here, so a caller may
    // take false only as "not proven damaged" and still has to open the file to know more.
    if (report.verdict != StoreBackup::QuickCheck::damaged)
        return false;
    MirnApp::appLogger().error("%{public}s failed SQLite's quick check: %{public}s; not a candidate", label,
                               report.detail);
    return true;
}

}  // namespace

MirnApp::MirnApp() : MirnApp(StoreServices())
{
}

// Each empty service gets its real implementation, so the other methods call them without a null
// test. The exception is alerts, which stays as given: failLaunch and refuseNewerStore test it and
// end the launch without a window when it is null.
MirnApp::MirnApp(StoreServices services) : services_(std::move(services))
{
    if (!services_.openContainer)
        services_.openContainer = &ModelContainer::open;
    if (!services_.pause) {
        services_.pause = [](platform::TimeInterval seconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        };
    }
    if (!services_.timeZone)
        services_.timeZone = [] { return QTimeZone::systemTimeZone(); };
    if (!services_.exitProcess)
        services_.exitProcess = [](int status) { std::exit(status); };
    if (!services_.bytesAvailable)
        services_.bytesAvailable = &LaunchAlert::bytesAvailable;
    if (!services_.quickCheckPrimary)
        services_.quickCheckPrimary = [](const QString& path) { return StoreBackup::quickCheck(path); };
}

// Built on the first call and shared from then on; a function-local static is initialised once
// even when several threads arrive together.
const platform::Logger& MirnApp::appLogger()
{
    static const platform::Logger logger(QStringLiteral("App"));
    return logger;
}

// ---- Places

std::optional<QString> MirnApp::storeURL(const FileManager& files)
{
    const auto support = files.applicationSupportDirectory();
    if (!support)
        return std::nullopt;
    return *support + QStringLiteral("/Mirn/default.store");
}

// Sits in the same Mirn folder as the store from storeURL and is missing under the same condition,
// so the two are normally both present or both absent.
std::optional<QString> MirnApp::backupsFolderURL(const FileManager& files)
{
    const auto support = files.applicationSupportDirectory();
    if (!support)
        return std::nullopt;
    return *support + QStringLiteral("/Mirn/Backups");
}

// The one place where a recovered store is proven and, if need be, run from. For
// ".../Mirn/default.store" and ".../Mirn/Backups" it is
// ".../Mirn/Backups/recovered-default.store". The name is derived anew at each launch, so changing
// the prefix would strand a copy that an earlier launch left there.
std::optional<QString> MirnApp::sideStoreURL(const std::optional<QString>& primary,
                                             const std::optional<QString>& backups)
{
    if (!primary || !backups)
        return std::nullopt;
    return *backups + QStringLiteral("/recovered-") + fileName(*primary);
}

// createIfMissing does double duty: it also decides holdsRefusedChanges. Pass true only for the
// launch's ordinary open, and false for candidates, promoted stores and the side copy, where a
// file that has gone missing must count as a failure and not become an empty store.
ModelConfiguration MirnApp::storeConfiguration(const QString& path, bool createIfMissing)
{
    ModelConfiguration configuration;
    configuration.filePath = path;
    configuration.isStoredInMemoryOnly = false;
    configuration.allowsSave = true;
    configuration.createIfMissing = createIfMissing;
    // The launch's own open of its store; a candidate proven on the way is not where changes wait.
    configuration.holdsRefusedChanges = createIfMissing;
    // The single-instance guard is held before any store file is touched.
    configuration.heldAlone = true;
    return configuration;
}

ModelConfiguration MirnApp::defaultLocationConfiguration()
{
    // The store's usual place under the XDG data folder, which needs no file manager to find.
    return storeConfiguration(platform::Paths::applicationSupport() + QStringLiteral("/default.store"), true);
}

// ---- Opening

std::shared_ptr<ModelContainer> MirnApp::openContainer(const ModelSchema& schema,
                                                       const ModelConfiguration& configuration) const
{
    // A failure is logged and becomes a null container, so callers can go on to the next way of
    // opening without handling exceptions themselves.
    try {
        return build(services_.openContainer, schema, configuration);
    } catch (const std::exception& error) {
        appLogger().error("primary ModelContainer open failed: %{public}s", describe(error));
        return nullptr;
    }
}

// A trial open: true means only that the schema opened on this file a moment ago. The caller has
// to open it again to use it, and that second open can still fail.
bool MirnApp::attemptCandidate(const ModelSchema& schema, const QString& path, const QString& label) const
{
    try {
        // Proven, not used: release the file at once so that it can be moved or promoted.
        build(services_.openContainer, schema, storeConfiguration(path, false))->close();
        return true;
    } catch (const std::exception& error) {
        appLogger().error("%{public}s failed to open: %{public}s", label, describe(error));
        return false;
    }
}

// The tests run from cheap to costly: existence and header, then the quick check, then a real
// open. A file whose header could not be read is not turned away by the header test, since it may
// be whole. Only the failed open is retried, after kRetryPause, because a passing cause such as a
// busy disk can clear while damage cannot.
bool MirnApp::openCandidate(const ModelSchema& schema, const QString& path, const QString& label, bool retryOnce,
                            const FileManager& files) const
{
    if (!files.fileExists(path) || provenNotSQLite(path, files)) {
        appLogger().error("%{public}s is not a SQLite database file; not a candidate", label);
        return false;
    }
    // Damage inside does not pass with time: no retry.
    if (failsQuickCheck(path, label))
        return false;
    if (attemptCandidate(schema, path, label))
        return true;
    if (!retryOnce)
        return false;
    services_.pause(kRetryPause);
    appLogger().notice("retrying the recovered store open once before giving up on it");
    return attemptCandidate(schema, path, label);
}

// Decides whether an empty store may be created later. Any sign of earlier data answers false: a
// file at the primary path even if it is broken, a side copy not proven to be something else, or a
// single backup set. A missing path answers true, because without all three places there is
// nothing to look for.
bool MirnApp::isFirstLaunch(const std::optional<QString>& primary, const std::optional<QString>& backups,
                            const std::optional<QString>& side, const FileManager& files)
{
    if (!primary || !backups || !side)
        return true;
    if (files.fileExists(*primary))
        return false;
    if (files.fileExists(*side) && !provenNotSQLite(*side, files))
        return false;
    return StoreBackup::backupSetStamps(fileName(*primary), *backups, files).isEmpty();
}

// Runs at the end of openStore, once keepNames and wholeSets_ hold what this launch added. Pruning
// earlier could count out sets that a recovery still wants to try. Live sets and archived corrupt
// ones are limited separately, each with kBackupsKept, and nothing is pruned unless both places
// are known.
void MirnApp::prune(const std::optional<QString>& primary, const std::optional<QString>& backups,
                    const QSet<QString>& keepNames, FileManager& files) const
{
    if (!primary || !backups)
        return;
    const QTimeZone zone = services_.timeZone();
    StoreBackup::pruneBackupSets(fileName(*primary), *backups, kBackupsKept, keepNames, zone, files, wholeSets_);
    StoreBackup::pruneArchives(fileName(*primary), *backups, kBackupsKept, keepNames, zone, files);
}

// Logs, prunes and returns null. It prunes by itself, so callers return its result directly and
// not through finish, which would prune a second time.
std::shared_ptr<ModelContainer> MirnApp::stopWithoutEmptyStore(const QString& reason,
                                                               const std::optional<QString>& primary,
                                                               const std::optional<QString>& backups,
                                                               const QSet<QString>& keepNames, FileManager& files) const
{
    appLogger().error("nothing opened and this is not a first launch, so the launch stops here rather than starting on "
                      "an empty store: %{public}s — nothing is moved out of the backup family, and the next launch "
                      "tries it all again",
                      reason);
    prune(primary, backups, keepNames, files);
    return nullptr;
}

// Two tries in order: promote the side copy and open it as the primary, or open it where it lies
// and mark it live so that the next launch starts from it. The live marker is cleared only after
// the promoted store has opened. On null, callers look at whether the side file still exists: if
// it does, the copy is still there to be tried again; if not, it was promoted and failed to open.
std::shared_ptr<ModelContainer> MirnApp::promoteOrRunFromSide(const ModelSchema& schema, const QString& primary,
                                                              const QString& backups, const QString& side,
                                                              const QString& stamp, const QString& label,
                                                              DefaultsStore& defaults, FileManager& files) const
{
    if (StoreBackup::promoteSideCopy(side, primary, backups, stamp, files)) {
        if (auto container = openContainer(schema, storeConfiguration(primary, false))) {
            StoreBackup::clearLiveMarker(side, defaults, files);
            appLogger().notice("recovered %{public}s promoted to the primary store", label);
            return container;
        }
        appLogger().error("promoted store would not reopen at the primary path");
    } else {
        appLogger().error("could not promote %{public}s; opening the side copy instead", label);
    }
    // After a promotion that moved the file away there is nothing left to open here, and the
    // result is null.
    if (files.fileExists(side)) {
        if (auto container = openContainer(schema, storeConfiguration(side, false))) {
            StoreBackup::markSideStoreLive(side, defaults, files);
            appLogger().notice("running from the recovered copy at %{public}s", fileName(side));
            return container;
        }
    }
    return nullptr;
}

namespace {

// A backup's stamp as the person reads a moment, in the zone of the launch.
QString backupDateText(const QString& stamp, const QTimeZone& zone)
{
    // A stamp that cannot be read as a moment is shown as it is, so the message still names the
    // backup.
    const StoreBackup::StampReading reading = StoreBackup::readStamp(stamp, zone);
    if (!reading.moment)
        return stamp;
    return reading.moment->toQDateTime().toTimeZone(zone).toString(QStringLiteral("d MMM yyyy, HH:mm"));
}

}  // namespace

// Tries the side copy first, since it can hold the last session, and then the backup sets from
// newest to oldest. excludeStamp names the set made from the store that has just failed, which
// would only bring the same trouble back. Returns null when either place is unknown, when nothing
// opens, or when the side copy must be left alone; the caller then decides how to stop. keepNames
// may grow, so pruning has to wait until this returns.
std::shared_ptr<ModelContainer> MirnApp::recoverStore(const ModelSchema& schema, const std::optional<QString>& primary,
                                                      const std::optional<QString>& backups,
                                                      const QString& excludeStamp, Date launchMoment,
                                                      DefaultsStore& defaults, FileManager& files,
                                                      QSet<QString>& keepNames) const
{
    if (!primary || !backups)
        return nullptr;
    const QString side = *sideStoreURL(primary, backups);
    const QString family = fileName(*primary);

    // A half-finished restore can pass for a database, so the marker is looked at before the file
    // is tried at all. The copy then falls through to the parking step below.
    if (StoreBackup::restoreMarkerExists(side, files)) {
        appLogger().error("what is at the side path is a restore that did not finish; setting it aside and going back "
                          "to the backup sets");
    } else if (files.fileExists(side)
               && openCandidate(schema, side, QString::fromLatin1(kSessionCandidateLabel), true, files)) {
        if (!provenNotSQLite(side, files)) {
            // Copied before promotion moves the file, so that the session survives a promotion
            // that goes wrong. The family name is passed because the side file is called
            // "recovered-default.store", while the sets are looked up under "default.store".
            const auto set = StoreBackup::makeBackupSet(side, *backups, launchMoment, family, files);
            if (set.stamp)
                keepNames.insert(*set.stamp);
        }
        if (auto container = promoteOrRunFromSide(schema, *primary, *backups, side, excludeStamp,
                                                  QString::fromLatin1(kSessionCandidateLabel), defaults, files)) {
            StoreDamageNotices::shared().report(
                QStringLiteral("%1 could not be opened. Your data was recovered from the copy of the last session; the damaged file is kept in Backups.")
                    .arg(family));
            return container;
        }
        // The copy opened a moment ago and is still in place, so falling back to an older backup
        // set would lose the newest data. The launch stops instead, and the live marker makes
        // Phase 2 of the next launch begin with this copy.
        if (files.fileExists(side)) {
            if (!StoreBackup::sideStoreIsLive(side, defaults, files))
                StoreBackup::markSideStoreLive(side, defaults, files);
            appLogger().error("the last session is whole at %{public}s but this launch could neither promote it nor "
                              "open it where it lies; leaving it exactly where it is and stopping, so the next launch "
                              "tries it again",
                              fileName(side));
            return nullptr;
        }
        appLogger().error("the side copy was promoted and the store would not reopen at the primary path; going on to "
                          "the backup sets");
    }

    // Newest first, so that the least work is lost: of three sets the latest is restored and
    // tried, and an older one is reached only when those before it fail.
    QStringList candidates = StoreBackup::sortNewestFirst(
        StoreBackup::backupSetStamps(family, *backups, files).values(), services_.timeZone());
    candidates.removeAll(excludeStamp);

    // Any member counts, not only the main file: a leftover log beside a freshly restored database
    // could be taken for part of it by SQLite.
    if (StoreBackup::anyMemberExists(side, files)) {
        const auto parked = StoreBackup::parkSideCopy(side, *backups, QStringLiteral("session"), excludeStamp, files);
        if (parked.place) {
            appLogger().error("the side copy would not open; it has been set aside, not deleted, and it is now "
                              "Backups/%{public}s — nothing will offer it back, so recover it from there by hand",
                              fileName(*parked.place));
        }
        // Restoring over a copy that cannot be moved would destroy it. This return also comes
        // before the restoring marker is cleared, so a half-finished restore is still known as one
        // at the next launch.
        if (!parked.moved) {
            appLogger().error("could not move the side copy out of the way; not restoring over it");
            return nullptr;
        }
    }
    StoreBackup::clearRestoringMarker(side, files);

    for (const QString& stamp : candidates) {
        // A set that cannot be restored is passed over and the next older one gets its turn.
        if (!StoreBackup::restoreSet(family, stamp, *backups, side, files))
            continue;
        const QString label = QStringLiteral("backup set ") + stamp;
        if (provenNotSQLite(side, files)) {
            appLogger().error("%{public}s is not a SQLite database file; not a candidate", label);
            StoreBackup::clearSidePath(family, stamp, *backups, side, files);
            continue;
        }
        // No pause and retry here, unlike the session's copy: a set that fails is cleared from the
        // side path and the loop goes on. The set in the backups folder is what was copied from,
        // and the side path is only its trial place.
        if (failsQuickCheck(side, label) || !attemptCandidate(schema, side, label)) {
            StoreBackup::clearSidePath(family, stamp, *backups, side, files);
            continue;
        }
        if (auto container = promoteOrRunFromSide(schema, *primary, *backups, side, excludeStamp, label, defaults, files)) {
            StoreDamageNotices::shared().report(
                QStringLiteral("%1 could not be opened. Your data was restored from the backup of %2; the damaged file is kept in Backups.")
                    .arg(family, backupDateText(stamp, services_.timeZone())));
            return container;
        }
        // The set proved good but could be neither promoted nor run from the side path, so the
        // path is emptied for the next candidate.
        StoreBackup::clearSidePath(family, stamp, *backups, side, files);
    }
    return nullptr;
}

// Works in phases whose order matters: an unfinished restore is dealt with first, then a session
// that ran from the side copy, and only then the primary, which may be older than that session.
// Null tells the caller to end the launch with a message. A new empty store can come about only at
// the ordinary open near the end, behind the first-launch test.
std::shared_ptr<ModelContainer> MirnApp::openStore(const ModelSchema& schema, const std::optional<QString>& primary,
                                                   const std::optional<QString>& backups, Date launchMoment,
                                                   DefaultsStore& defaults, FileManager& files) const
{
    const QString launchStamp = StoreBackup::timestampString(launchMoment);
    const std::optional<QString> side = sideStoreURL(primary, backups);
    // Taken before anything moves: what this machine held when the launch began.
    const bool firstLaunch = isFirstLaunch(primary, backups, side, files);
    // Stamps of this launch that pruning is told to keep. It starts with the launch's own stamp
    // and gains the stamp each set really received, which need not be the same.
    QSet<QString> keepNames{launchStamp};
    // Follows primarySet once a set of the primary is made, so recovery never offers back a copy
    // of the very store it is replacing.
    QString excludeStamp = launchStamp;
    std::optional<QString> primarySet;
    std::optional<QString> sideSet;
    const QString family = primary ? fileName(*primary) : QString();
    const QString session = QStringLiteral("session");
    // Captures keepNames by reference, so stamps added by recoverStore are seen here. In
    // finish(recoverStore(...)) the argument is evaluated first, and pruning therefore comes after
    // the recovery.
    auto finish = [&](std::shared_ptr<ModelContainer> container) {
        prune(primary, backups, keepNames, files);
        return container;
    };

    // Phase 1: a restore that did not finish, under the live marker.
    if (backups && side && StoreBackup::sideStoreIsLive(*side, defaults, files)
        && StoreBackup::restoreMarkerExists(*side, files)) {
        appLogger().error("the marker names a side copy that is a restore that did not finish; setting it aside rather "
                          "than taking half of an old backup for the last session");
        const auto parked = StoreBackup::parkSideCopy(*side, *backups, session, launchStamp, files);
        if (parked.place) {
            appLogger().error("the half-restored side copy has been set aside, not deleted, and it is now "
                              "Backups/%{public}s — nothing will offer it back, so recover it from there by hand",
                              fileName(*parked.place));
        }
        // The two notes go together and only after the move. Were the restoring marker cleared
        // while the file stayed, Phase 2 would find a live side copy and take half a restore for
        // the last session. When the move fails both notes remain, and Phase 2 is skipped by its
        // own test for the restoring marker.
        if (parked.moved) {
            StoreBackup::clearLiveMarker(*side, defaults, files);
            StoreBackup::clearRestoringMarker(*side, files);
        } else {
            appLogger().error("the half-restored side copy could not be moved out of the way; the notes stay, because "
                              "what they name is still there");
        }
    }

    // Phase 2: the last session ran from the side copy.
    if (primary && backups && side && StoreBackup::sideStoreIsLive(*side, defaults, files)
        && !StoreBackup::restoreMarkerExists(*side, files) && files.fileExists(*side)) {
        appLogger().notice("the marker says the last session ran from the recovered side copy");
        const QString label = QString::fromLatin1(kMarkerCandidateLabel);
        // A marked side copy holds the last session, so it is tried before the primary even when a
        // file exists there, and it gets the one retry.
        if (openCandidate(schema, *side, label, true, files)) {
            if (!provenNotSQLite(*side, files)) {
                const auto set = StoreBackup::makeBackupSet(*side, *backups, launchMoment, family, files);
                if (set.stamp) {
                    sideSet = set.stamp;
                    keepNames.insert(*set.stamp);
                }
            }
            if (auto container =
                    promoteOrRunFromSide(schema, *primary, *backups, *side, launchStamp, label, defaults, files))
                return finish(container);
            // Still in place means that neither promotion nor opening worked although the trial
            // open did. The primary is not tried, because it would show the person older data and
            // new work would then be added to the wrong store. If the file is gone, it was
            // promoted, and the ordinary launch tries it at the primary path.
            if (files.fileExists(*side)) {
                if (!StoreBackup::sideStoreIsLive(*side, defaults, files))
                    StoreBackup::markSideStoreLive(*side, defaults, files);
                // The copy stays where it is, so the set made of it this launch is only a duplicate.
                if (sideSet)
                    StoreBackup::removeBackupSet(family, *sideSet, *backups, files);
                appLogger().error("the last session is whole at %{public}s but this launch could neither promote it "
                                  "nor open it where it lies; leaving it exactly where it is and stopping, so the next "
                                  "launch tries it again",
                                  fileName(*side));
                return finish(nullptr);
            }
            appLogger().error("the store the marker points at was promoted and would not reopen at the primary path; "
                              "carrying on to the ordinary launch, which tries the file there");
        }
        appLogger().error("the store the marker points at did not become this launch's store; setting aside whatever is "
                          "left of it and carrying on");
        StoreBackup::clearLiveMarker(*side, defaults, files);
        const auto parked = StoreBackup::parkSideCopy(*side, *backups, session, launchStamp, files);
        if (parked.place) {
            appLogger().error("the newest store this user had would not open; it has been set aside, not deleted, and "
                              "it is now Backups/%{public}s — nothing will offer it back, so recover it from there by "
                              "hand",
                              fileName(*parked.place));
        }
        // Three ways on: a side copy that cannot be moved rules out restoring, since that needs
        // the same path; a primary not proven to be something else goes to Phase 3; only without
        // such a primary are the backup sets tried at once.
        if (!parked.moved) {
            appLogger().error("the side copy could not be moved out of the way; not restoring over it, trying the "
                              "primary store instead");
        } else if (files.fileExists(*primary) && !provenNotSQLite(*primary, files)) {
            appLogger().notice("the store at the primary path has not been read this launch and is newer than every "
                               "backup set, so it is tried before them");
        } else {
            // When a set was made of the side copy in this launch it is left out, because it holds
            // the same store that has just failed.
            if (auto container = recoverStore(schema, primary, backups, sideSet.value_or(launchStamp), launchMoment,
                                              defaults, files, keepNames))
                return finish(container);
            appLogger().error("no backup set opens either, and there is no database at the primary path");
        }
    }

    // Phase 3: the primary store, checked inside and backed up before it is opened. A header that is
    // whole says nothing of the pages behind it; a store damaged there is never copied into a backup
    // set, where it would push out the clean copies, and never opened.
    bool primaryDamaged = false;
    bool primaryWholeAlone = false;  // passed the check, and its main file holds everything
    if (primary && backups && files.fileExists(*primary) && StoreBackup::isSQLiteFile(*primary, files)) {
        const StoreBackup::QuickCheckReport report = services_.quickCheckPrimary(*primary);
        // Committed pages can still sit in the -wal file, so a clean verdict is not enough to say
        // that the main file is complete alone. Both must hold before the set made below is
        // entered in wholeSets_, which prune passes on.
        primaryWholeAlone = report.verdict == StoreBackup::QuickCheck::clean
            && StoreBackup::companionIsEmpty(*primary, QStringLiteral("-wal"), files);
        if (report.verdict == StoreBackup::QuickCheck::damaged) {
            appLogger().error("the store at the primary path failed SQLite's quick check: %{public}s; treating it as "
                              "damaged rather than opening or backing it up",
                              report.detail);
            primaryDamaged = true;
        }
    }
    if (primary && backups && !primaryDamaged) {
        // Made before the open, because opening may migrate or change the store. When no set comes
        // back, excludeStamp stays at the launch's stamp and the launch goes on without a fresh
        // copy.
        const auto set = StoreBackup::makeBackupSet(*primary, *backups, launchMoment, std::nullopt, files);
        if (set.stamp) {
            primarySet = set.stamp;
            keepNames.insert(*set.stamp);
            excludeStamp = *set.stamp;
            if (primaryWholeAlone)
                wholeSets_.insert(*set.stamp);
        }
    }

    if (primary && backups && side && !files.fileExists(*primary)) {
        const bool sideFile = files.fileExists(*side);
        QStringList stamps = StoreBackup::sortNewestFirst(
            StoreBackup::backupSetStamps(family, *backups, files).values(), services_.timeZone());
        // The set made in this launch does not count as something to recover from.
        stamps.removeAll(excludeStamp);
        if (sideFile || !stamps.isEmpty()) {
            appLogger().error("no store at the primary path but there is something to recover from; recovering rather "
                              "than starting empty");
            if (auto container = recoverStore(schema, primary, backups, excludeStamp, launchMoment, defaults, files,
                                              keepNames))
                return finish(container);
            appLogger().error("nothing next to the missing primary store opens");
            // On a first launch this point is reached through a side file proven not to be a
            // database, as no backup sets were found then. It is set aside under the session
            // label, and the launch may go on to a fresh store.
            if (firstLaunch)
                StoreBackup::parkSideCopy(*side, *backups, session, launchStamp, files);
        } else {
            // The main file comes first in the list and is known to be absent, so the search
            // starts at the second suffix and looks for companions alone.
            const bool strayLog = std::any_of(StoreBackup::memberSuffixesMainFirst().begin() + 1,
                                              StoreBackup::memberSuffixesMainFirst().end(),
                                              [&](const QString& suffix) { return files.fileExists(*side + suffix); });
            if (strayLog) {
                appLogger().error("only a stray log beside the side path and nothing else on this machine; setting it "
                                  "aside and starting fresh");
                StoreBackup::parkSideCopy(*side, *backups, QStringLiteral("orphan"), launchStamp, files);
            }
        }
    }

    // The guard against silently starting empty: without it the open below, which may create a
    // missing file, would give a person with earlier data a blank store. A first launch passes,
    // and so does one whose backups folder is unknown, as isFirstLaunch answers true there.
    if (primary && !files.fileExists(*primary) && !firstLaunch) {
        return stopWithoutEmptyStore(QStringLiteral("there is no store at the primary path, and nothing beside it opened"),
                                     primary, backups, keepNames, files);
    }

    if (primary && backups && files.fileExists(*primary) && provenNotSQLite(*primary, files)) {
        appLogger().error("the file at the primary path is not a SQLite database; treating it as corrupt rather than "
                          "opening it");
        // The set just made is a copy of a file that is no database, so it is taken out of the
        // sets that later launches choose from.
        if (primarySet)
            StoreBackup::archiveCorruptSet(family, *primarySet, *backups, files);
        if (auto container =
                recoverStore(schema, primary, backups, excludeStamp, launchMoment, defaults, files, keepNames))
            return finish(container);
        return stopWithoutEmptyStore(
            QStringLiteral("the file at the primary path is not a database and nothing beside it opened"), primary,
            backups, keepNames, files);
    }

    // No set was made of a damaged store, so there is nothing to archive here, unlike the branch
    // above for a file that is no database.
    if (primaryDamaged) {
        // Recovery files the damaged store away whole when it promotes a clean copy in its place.
        if (auto container =
                recoverStore(schema, primary, backups, excludeStamp, launchMoment, defaults, files, keepNames))
            return finish(container);
        return stopWithoutEmptyStore(
            QStringLiteral("the store at the primary path is damaged inside and nothing beside it opened"), primary,
            backups, keepNames, files);
    }

    // Both configurations allow a missing file to be created. By now the primary either exists and
    // was not proven bad, or is missing on what counts as a first launch, or has no known path.
    const ModelConfiguration configuration =
        primary ? storeConfiguration(*primary, true) : defaultLocationConfiguration();
    std::shared_ptr<ModelContainer> container = openContainer(schema, configuration);
    if (!container) {
        // One pause and one more try, so that a passing failure does not send a healthy store into
        // recovery, which would replace it with older data.
        services_.pause(kRetryPause);
        appLogger().notice("retrying the primary store open once before treating it as corrupt");
        container = openContainer(schema, configuration);
    }
    if (container) {
        appLogger().notice("Mirn initialized");
        if (backups && side) {
            // Leftovers at the side path are set aside; the notes go only once nothing is left there.
            if (StoreBackup::parkSideCopy(*side, *backups, session, launchStamp, files).moved) {
                StoreBackup::clearLiveMarker(*side, defaults, files);
                StoreBackup::clearRestoringMarker(*side, files);
            }
        }
        return finish(container);
    }

    // The primary stays where it is; its copy of this launch is no longer a recovery candidate.
    if (primary && backups && primarySet)
        StoreBackup::archiveCorruptSet(family, *primarySet, *backups, files);
    // Reached when the primary passed the checks and yet failed to open twice. A null result ends
    // the launch, and no empty store is made in its place.
    return finish(recoverStore(schema, primary, backups, excludeStamp, launchMoment, defaults, files, keepNames));
}

// ---- Ending the launch

void MirnApp::endProcess(int status) const
{
    // The usual std::exit runs exit handlers and static destructors but does not unwind the stack,
    // so locals of the callers, such as the container or the instance lock, are not destroyed on
    // the way out.
    services_.exitProcess(status);
    // An exit function that returns breaks its contract; the launch ends all the same.
    std::_Exit(status);
}

// Does not return, and callers rely on it: runLaunchSequence uses the container right after its
// null check. The reason is logged before the alert, so it is on record even if the process ends
// while the window is open. Free space is asked for only when the folder is known.
void MirnApp::failLaunch(const std::optional<QString>& folderPath, bool showAlert, const QString& reason) const
{
    appLogger().error("launch unrecoverable: %{public}s", reason);
    if (showAlert && services_.alerts) {
        const std::optional<qint64> free = folderPath ? services_.bytesAvailable(*folderPath) : std::nullopt;
        services_.alerts->runModal(LaunchAlert::dataUnopenable(folderPath, QString::fromLatin1(kSupportAddress), free));
    }
    endProcess(kFatalExitStatus);
}

// The launch calls this before it writes its own writer stamp or opens the store. That order has
// to stay, because the text promises that the data is untouched, and an earlier stamp would hide
// the newer version from the next launch.
void MirnApp::refuseNewerStore(const QString& folderPath) const
{
    appLogger().error("launch refused: store written by a newer version of Mirn; not migrating it down");
    if (services_.alerts) {
        LaunchAlert alert;
        alert.style = LaunchAlert::Style::informational;
        alert.messageText = QStringLiteral("A newer version of Mirn saved this data.");
        alert.informativeText = QStringLiteral("Open that newer version of Mirn to keep everything you added. Your "
                                               "data is safe and untouched at ")
            + folderPath + QStringLiteral(".");
        alert.buttons = {QStringLiteral("Quit")};
        services_.alerts->runModal(alert);
    }
    endProcess(kFatalExitStatus);
}

}  // namespace mirn

namespace mirn {

namespace {

// Each caller passes both whole phrases, so no plural is built from parts: 1 gives "1 change" and
// 4 gives "4 changes". Zero would give "0 changes", so callers leave empty counts out.
QString changesCount(qint64 count, const QString& one, const QString& many)
{
    return count == 1 ? one : many.arg(count);
}

// "Some changes … couldn't be saved: <reason> when Mirn quit. Lost: <what>[, made since <when>]."
QString countedLossNotice(const QString& reason, const QString& what, std::optional<Date> since)
{
    // Both values go into one arg call, which fills the places in a single pass. With two chained
    // calls, a "%1" or "%2" inside the reason, such as in a folder name, would be taken for a
    // place to fill.
    QString text = QStringLiteral("Some changes from your last session couldn't be saved: %1 when Mirn quit. Lost: %2").arg(reason, what);
    // A time at or before the epoch is treated as not known and left out. Seconds become
    // milliseconds for QDateTime: 1.5 becomes 1500.
    if (since && since->timeIntervalSince1970() > 0) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(since->timeIntervalSince1970() * 1000.0));
        text += QStringLiteral(", made since %1").arg(QLocale().toString(local, QLocale::ShortFormat));
    }
    return text + QLatin1Char('.');
}

}  // namespace

// Counts come first, then the vaguer notices. With WeeklyGoal at 2, another key at 3 and
// passedOver at 1, goals is 2 and others is 4, giving "2 weekly goals and 4 other changes". The
// note's own number is used only when both counts are zero, so the same changes are not counted
// twice. Returns nothing when there was no loss to tell.
std::optional<QString> MirnApp::heldChangesNotice(const platform::ModelContainer::HeldAtOpen& held)
{
    qint64 goals = 0;
    qint64 others = 0;
    for (auto entry = held.lost.constBegin(); entry != held.lost.constEnd(); ++entry)
        (entry.key() == QLatin1String("WeeklyGoal") ? goals : others) += entry.value();
    others += held.passedOver;
    // The room took no counts: the note beside it did.
    if (goals == 0 && others == 0 && held.noted)
        others = held.noted->changes;
    if (goals == 0 && others == 0) {
        // A torn hold is tested before lostUncounted, so its more exact notice wins when both are
        // set.
        if (held.heldButTorn)
            return QString::fromLatin1(kLastSessionHeldChangesTornNotice);
        return held.lostUncounted ? std::optional<QString>(QString::fromLatin1(kLastSessionChangesLostNotice)) : std::nullopt;
    }
    QStringList what;
    if (goals > 0)
        what.append(changesCount(goals, QStringLiteral("1 weekly goal"), QStringLiteral("%1 weekly goals")));
    if (others > 0) {
        // "other" is said only after weekly goals have been named; alone, the same count reads "4
        // changes".
        what.append(goals > 0 ? changesCount(others, QStringLiteral("1 other change"), QStringLiteral("%1 other changes"))
                              : changesCount(others, QStringLiteral("1 change"), QStringLiteral("%1 changes")));
    }
    // A room that held counts was written only after a refusal; its note names the refusal.
    const QString reason = held.noted ? held.noted->reason : QStringLiteral("the disk was full");
    return countedLossNotice(reason, what.join(QStringLiteral(" and ")),
                             held.noted ? std::optional<Date>(held.noted->since) : std::nullopt);
}

// The keeper chooses the words: three changes read "3 changes" for the store and "3 changes to
// your settings and saved plans" otherwise. A count of zero or less means that no number is known,
// and a fixed notice without one is used.
QString MirnApp::lostChangesNotice(const platform::LostChangesNote::Loss& loss)
{
    const bool store = loss.keeper == platform::LostChangesNote::Keeper::store;
    if (loss.changes <= 0)
        return QString::fromLatin1(store ? kLastSessionChangesLostNotice : kLastSessionPreferencesLostNotice);
    const QString what = store ? changesCount(loss.changes, QStringLiteral("1 change"), QStringLiteral("%1 changes"))
                               : changesCount(loss.changes, QStringLiteral("1 change to your settings and saved plans"),
                                              QStringLiteral("%1 changes to your settings and saved plans"));
    return countedLossNotice(loss.reason, what, loss.since);
}

// The container's own account comes first and the noted losses follow in their order. Returns
// nothing when neither has a loss, so the caller reports no empty message.
std::optional<QString> MirnApp::lastSessionLossNotice(const platform::ModelContainer::HeldAtOpen& held,
                                                      const std::vector<platform::LostChangesNote::Loss>& noted)
{
    QStringList told;
    if (const std::optional<QString> store = heldChangesNotice(held))
        told.append(*store);
    for (const platform::LostChangesNote::Loss& loss : noted) {
        const QString notice = lostChangesNotice(loss);
        // Compared by finished text, so a loss that is worded exactly alike is told once, while
        // one with another count or time is kept.
        if (!told.contains(notice))
            told.append(notice);
    }
    if (told.isEmpty())
        return std::nullopt;
    // One message: the opening is said once, and each further loss follows on from it.
    static const QString opening = QStringLiteral("Some changes from your last session couldn't be saved");
    static const QString further = QStringLiteral("Other changes couldn't be saved either");
    // Starts at the second notice, so the first keeps its full opening. A later "Some changes from
    // your last session couldn't be saved: the disk was full…" becomes "Other changes couldn't be
    // saved either: the disk was full…". A notice that begins otherwise is left as it is, so the
    // shared opening must stay the same text as in countedLossNotice.
    for (qsizetype i = 1; i < told.size(); ++i) {
        if (told[i].startsWith(opening))
            told[i] = further + told[i].mid(opening.size());
    }
    return told.join(QLatin1Char(' '));
}

}  // namespace mirn
