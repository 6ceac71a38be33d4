#pragma once

#include "platform/EventStoreItems.h"
#include "platform/VdirChangeJournal.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace mirn::platform {

namespace ical {
struct ExpansionBudget;
struct ItemRecord;
}

struct VdirStoreWatchTargets {
    QStringList directories;  // the root and its folders
    qsizetype itemFiles = 0;  // item and metadata files in the folders
    QStringList unwatched;    // the item and metadata files of the folders named as unwatched
};

// The files behind the event store: a vdir tree with one folder per calendar or reminder list and one
// .ics file per item.
//
// A folder's "displayname" file gives its title (the folder name without one) and its "color" file
// its colour ("#RRGGBB" or "#RRGGBBAA"). What a folder holds is decided in this order:
//   1. a "mirn-kind" file reading "events" or "reminders" makes it an event calendar or a reminder list;
//   2. otherwise its items decide: only VTODO items make a reminder list, only VEVENT items an event
//      calendar, both kinds a folder that is both;
//   3. an empty folder without "mirn-kind" is both.
// Only items of the kinds a folder holds are read from it. Folders and files whose names start with a
// dot are not part of the tree.
//
// Identifiers: a calendar is its folder's name; an item is its UID. When several files carry one UID,
// the first (by folder, then file name) keeps the UID and the others get the UID followed by "#" and a
// hash of their place; an item without a UID is named by a hash of its place and keeps that name as
// its UID when it is next saved.
//
// Writes never take a path from item text: new items get a fresh UUID as UID and are named after it
// (a moved item whose UID is not a plain name, after its hash), new folders get a fresh UUID, and files
// and folders that resolve outside the tree (through symbolic links) are read but never written.
//
// Writes are atomic (a temporary "<name>.XXXXXX" beside the file, then a rename), keep a rewritten
// file's permission bits and make new files private (0600). An edit rewrites only what it changes:
// every other line goes back as it was read. An edit's file is put in place with an atomic exchange
// that hands back exactly the file it replaced (where the file system has none, the file is linked to
// a hidden name just before a rename, which keeps it at hand to compare after); when another program
// wrote the file meanwhile, its file goes back and the edit is laid over it again, the fields that
// program changed kept as it left them. Where both changed the same field, or the file keeps
// changing, nothing is overwritten (EventStoreError::Code::conflict). Item files larger than 4 MiB are
// refused.
// Parsed files are cached by their inode, size and times, so a read after an outside edit sees it. A
// folder watch (VdirChangeJournal) tells a read which folders and files changed since the last one;
// only those are looked at again, and every file at least every 15 s (or always, without a watch).
// A scan that finds nothing changed gives the last result again; one that finds a folder changed lists
// that folder's items again, and another folder's only when an identifier it holds was claimed or let
// go before it (see the identifiers above). What reading made of an item (a
// reminder, a range's occurrences) is kept with its parsed file while the floating zone, the item's
// identifier and its folder's calendar stay the same, so a read after one file changed converts that
// file alone. A file of one task lets go of what was parsed of it once its reminder is read (or at
// the next scan): a read that needs it again, in another zone say, reads the file again, and fails
// with EventStoreError::Code::conflict when the file changed since the scan.
// Files are read with a quick reader of the common iCalendar form (VdirItemReader), and with libical
// when it declines. One thread only.
class VdirStore {
public:
    static constexpr const char* kDisplayNameFile = "displayname";
    static constexpr const char* kColorFile = "color";
    static constexpr const char* kKindFile = "mirn-kind";

    struct ParsedFile;

    struct Item {
        QString identifier;
        // The file's place as its folder's path and its name, both shared with the listing: a tree of
        // thousands of items keeps no path text per item.
        QString folderPath;
        QString fileName;
        std::shared_ptr<const ParsedFile> file;
        std::size_t index = 0;  // among the file's items

        QString filePath() const { return folderPath + QLatin1Char('/') + fileName; }
        bool isAt(QStringView path) const
        {
            return path.size() == folderPath.size() + 1 + fileName.size() && path.startsWith(folderPath)
                && path[folderPath.size()] == QLatin1Char('/') && path.endsWith(fileName);
        }
    };

    // A folder's items as its last build listed them, shared by every snapshot that holds the folder:
    // a snapshot of thousands of items costs a few pointers to hand out.
    class ItemList {
    public:
        ItemList() = default;
        explicit ItemList(std::vector<Item> items) : items_(std::make_shared<const std::vector<Item>>(std::move(items))) {}
        std::vector<Item>::const_iterator begin() const { return all().begin(); }
        std::vector<Item>::const_iterator end() const { return all().end(); }
        std::size_t size() const { return all().size(); }
        bool empty() const { return all().empty(); }
        const Item& operator[](std::size_t i) const { return all()[i]; }
        bool sameAs(const ItemList& other) const { return items_ == other.items_; }

    private:
        const std::vector<Item>& all() const;
        std::shared_ptr<const std::vector<Item>> items_;
    };

    struct Folder {
        QString path;
        StoreCalendar calendar;
        bool listable = true;  // false: the folder could not be read; it shows no items
        ItemList reminders;
        ItemList events;
    };

    // Copied cheaply: each folder's items are shared with the store's own listing.
    struct Snapshot {
        std::vector<Folder> folders;  // by folder name
    };

    VdirStore(QString rootPath, std::function<QTimeZone()> floatingZone);
    ~VdirStore();
    VdirStore(const VdirStore&) = delete;
    VdirStore& operator=(const VdirStore&) = delete;

    const QString& rootPath() const { return rootPath_; }

    Snapshot scan();
    // The same with floating times in `zone`; `compareEverything` compares every file now, however
    // recently that was done.
    Snapshot scan(QTimeZone zone, bool compareEverything);

    // The calendars of the last scan (one per folder, by folder name) when no change was noted since
    // that scan began: a reader that wants the calendars alone need not wait while another thread
    // holds the store for a read of its items. None otherwise. Any thread.
    std::optional<std::vector<StoreCalendar>> calendarsIfUnchanged() const;
    // A change to the tree was seen by a watch or is being written: the calendars above no longer
    // count until the next scan. Any thread.
    void noteChange() { changesNoted_.fetch_add(1); }

    // False when the folder, as the last scan listed it, holds no item named `identifier`: a look-up
    // by identifier skips it without comparing its items.
    bool mayHold(const Folder& folder, const QString& identifier) const;

    // Items of the last scan, with floating times in the zone of that scan.
    Reminder reminder(const Folder& folder, const Item& item) const;
    // The item as stored: the first occurrence of a repeating event.
    CalendarEvent event(const Folder& folder, const Item& item) const;
    // Repeating events are expanded from near `start`; `budget` bounds the work of one read.
    std::vector<CalendarEvent> occurrences(const Folder& folder, const Item& item, Date start, Date end,
                                           ical::ExpansionBudget* budget = nullptr) const;
    // The same, added to the end of `into`.
    void appendOccurrences(const Folder& folder, const Item& item, Date start, Date end, std::vector<CalendarEvent>& into,
                           ical::ExpansionBudget* budget = nullptr) const;

    // Each write throws EventStoreError and leaves the files as they were when it fails before its
    // final rename. The values passed in are updated to what was written, with one exception: a
    // stored repeating reminder saved completed moves on to its next occurrence in the file (see
    // ical::writeReminder) while the value passed in shows the occurrence completed.
    void saveCalendar(StoreCalendar& calendar);
    void saveReminder(Reminder& reminder, Date now);
    void removeReminder(const QString& identifier);
    void saveEvent(CalendarEvent& event, Date now);
    // One occurrence of a repeating event (by its occurrence date), else the whole event.
    void removeEvent(const CalendarEvent& event);
    // Runs with an item file's path just before a write puts its file in place of the one it read
    // (or moves that one aside to remove it): where a test lands another program's write. None in the
    // program.
    void setBeforeReplace(std::function<void(const QString& path)> hook);
    // False: an edit's file is put in place as on a file system without the atomic exchange (a FUSE
    // pass-through, some network file systems), where a test or a benchmark wants that road. True in
    // the program, which falls back to it by itself where the exchange is refused.
    void setAtomicExchange(bool used);

    // A whole comparison in slices, so that none holds the store for long: the next `files` item
    // files (folder by folder, in the order the last scan listed them) are compared with what was
    // read of them, with each slice's scan. True once every file has been compared since the round's
    // first slice; then the periodic comparison of every file is not due for another 15 s.
    bool compareSlice(QTimeZone zone, qsizetype files);

    // The same slice in three steps, so that the files are held only to name the slice and to read
    // again what changed, not while thousands of files are looked at: `comparisonSlice` (files held)
    // names the next `files` item files and how they were read; `ComparisonSlice::look` (files not
    // held, any thread) looks at each; `compareSlice` (files held again) reads again those that
    // changed and tells whether the round is over, as the call above does. A file changed between
    // two steps is the watch's to report, or the next round's.
    class ComparisonSlice {
    public:
        ComparisonSlice();
        ~ComparisonSlice();
        ComparisonSlice(ComparisonSlice&&) noexcept;
        ComparisonSlice& operator=(ComparisonSlice&&) noexcept;
        // Any thread; touches nothing of the store.
        void look();

    private:
        friend class VdirStore;
        struct Files;
        std::unique_ptr<Files> files_;
    };
    ComparisonSlice comparisonSlice(qsizetype files);
    bool compareSlice(QTimeZone zone, ComparisonSlice slice);

    // When the owner compares every file away from the reading thread (see compareSlice), a scan no
    // longer does it itself when 15 s have passed: it trusts the watch, and the owner's comparison
    // sees the rest. `periodicComparisonDue` tells the owner when one is due. A copy of the setting
    // goes with the store: any thread may read it.
    void leavePeriodicComparisonToOwner(bool left) { periodicLeftToOwner_ = left; }
    bool periodicComparisonLeftToOwner() const { return periodicLeftToOwner_; }
    bool periodicComparisonDue() const;  // with the files held
    // How long after a whole comparison the next is due; 15 s unless a test wants it sooner.
    void setPeriodicComparisonInterval(std::chrono::milliseconds interval) { fullCheckInterval_ = interval; }

    void clearCache();
    // The next scan compares every file with what was read of it, however recently that was done;
    // what is unchanged stays read.
    void compareEverythingNext();

    // An item file a scan did not read because it is larger than any calendar item (its tasks or
    // events are not shown; the file is left as it is).
    using RefusedFile = RefusedItemFile;
    static qint64 maxItemFileBytes();
    // The files refused since the last call, each once for as long as the store lives (a rescan that
    // refuses it again is no news). Any thread.
    std::vector<RefusedFile> takeRefusedFiles();

    // Whether the file or folder at `path` is as this store's last successful write there left it: a
    // change seen there is that write coming back, not another program's. A name beginning with a dot
    // is not part of the tree, and a change there is nobody's news. False for anything else, and for
    // what a failed write touched. Any thread.
    bool isOwnWrite(const QString& path) const;

    // What a watcher should look at: the root and the folders, how many files they hold, and the
    // files of the folders that cannot be watched (to be compared now and then instead).
    using WatchTargets = VdirStoreWatchTargets;
    WatchTargets watchTargets(const QSet<QString>& unwatchedFolders = {}) const
    {
        return listWatchTargets(rootPath_, unwatchedFolders);
    }
    // The same for the tree at `rootPath`; a listing alone, so any thread may make it.
    static WatchTargets listWatchTargets(const QString& rootPath, const QSet<QString>& unwatchedFolders = {});

private:
    struct Location {
        const Folder* folder = nullptr;
        const Item* item = nullptr;
    };
    struct Edit;
    struct Written {
        QString identifier;
        StoreCalendar calendar;
    };

    // The file as read before when its stamp is unchanged, else read again.
    // `folderFd` is the folder opened, or -1 to go by its path.
    std::shared_ptr<const ParsedFile> load(int folderFd, const QString& folderPath, const QString& fileName,
                                           const std::shared_ptr<const ParsedFile>& before);
    // The files of an open folder that `before` does not hold, read and parsed by a few threads when
    // there are many, by their place in `files`; empty when there are few. A file left unread is for
    // `load`.
    std::vector<std::shared_ptr<const ParsedFile>> readNewFiles(int folderFd, const QStringList& files,
                                                                const QHash<QString, std::shared_ptr<const ParsedFile>>& before) const;
    // The folder's item files by name. The first time a folder is seen, temporary files that writes
    // killed before their rename left (".mirn-<name>.XXXXXX", older than a minute) are removed.
    QStringList itemFiles(const QString& folder, QSet<QString>* links);
    // Removes the hidden temporary files unfinished writes left in one of the tree's own folders.
    void removeStaleTemporaries(const QString& folder) const;
    // Removes the hidden folders of calendars whose creation a kill cut short (older than a minute).
    void removeStalePartialCalendars() const;
    QString canonicalRoot() const;
    Location locate(const Snapshot& snapshot, const QString& identifier, EntityType type) const;
    Edit openForEdit(const Item& item) const;
    // The records of the item's file, read again when the file let them go; none when the file is no
    // longer the one scanned.
    const std::vector<ical::ItemRecord>* recordsOf(const Item& item) const;
    // Writes an edited item back: in place, or into `target` when that is another folder. Returns the
    // item's file now.
    QString commitEdit(Edit& edit, const Location& location, const Folder& target);
    // Writes back what is left in the file of a removed item, or removes the file when nothing is.
    void writeRemaining(const Edit& edit, const QString& filePath) const;
    QString newItemPath(const Folder& folder, const QString& uid) const;
    // The identifier and folder of the item with `uid` in the file, after a write.
    Written written(const QString& filePath, const QString& uid);
    // The same, from `before` (the read the write started from) where it can tell.
    Written written(const Snapshot& before, const QString& filePath, const QString& uid, EntityType type);

    // The file (and its folder) a write is about to change: once the write succeeds, what it left
    // there is kept as the store's own (see isOwnWrite).
    void noteTouched(const QString& filePath);
    // At the end of a write: what it touched is kept as its own when it succeeded, and forgotten when
    // it failed (the file may then be another program's).
    struct OwnWriteScope;
    void settleOwnWrites(bool succeeded);
    // After a write of the file: what the store knows of it (its entry in its folder, its stamp and
    // items) is brought up to date, so that the next read lists the same without listing the folder
    // again. A folder the watch does not vouch for is left to the next read.
    void learnWritten(const QString& filePath);
    Snapshot scanTree(QTimeZone zone, bool compareEverything);

    static constexpr qsizetype kMaxOwnWrites = 8192;
    QString rootPath_;
    std::function<QTimeZone()> floatingZone_;
    std::function<void(const QString& path)> beforeReplace_;
    bool exchange_ = true;
    // Guards `touching_` and `ownWrites_` alone: the watch asks without waiting for a worker's read of
    // the tree.
    mutable std::mutex ownWritesMutex_;
    QSet<QString> touching_;  // by the write under way
    // What each successful write left at the paths it touched: (device, inode, size, times) of a file,
    // (device, inode) of a folder, none where it removed the entry.
    struct OwnStamp {
        bool exists = false;
        bool folder = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0;  // nanoseconds
        qint64 changed = 0;
        bool operator==(const OwnStamp&) const = default;
    };
    static OwnStamp ownStampOf(const QString& path);
    QHash<QString, OwnStamp> ownWrites_;
    // Guards the two below alone.
    std::mutex refusedMutex_;
    std::vector<RefusedFile> refused_;  // not yet taken
    QSet<QString> refusedTold_;
    std::atomic<bool> periodicLeftToOwner_{false};
    std::atomic<quint64> changesNoted_{0};
    mutable std::mutex calendarsMutex_;
    struct ScannedCalendars {
        quint64 changesNoted = 0;
        std::vector<StoreCalendar> calendars;
    };
    std::optional<ScannedCalendars> scannedCalendars_;  // guarded by calendarsMutex_
    std::chrono::milliseconds fullCheckInterval_;
    QTimeZone scanZone_;  // asked once a scan: a zone costs to make
    quint64 zoneGeneration_ = 0;  // counts the changes of `scanZone_`
    QByteArray readBuffer_;
    QSet<QString> openedFolders_;
    bool rootCleaned_ = false;  // partial calendar folders were looked for
    qint64 filesWithoutCalendar_ = 0;  // read this scan
    QString firstFileWithoutCalendar_;
    struct FolderState;
    // The folder's listing as it was, with only the `named` files looked at again (added, removed or
    // read again); false when that cannot stand for a listing (a link among them), the folder then
    // to be listed whole. With the files held.
    bool lookAtNamedFilesAlone(FolderState& known, const QString& folderPath, const QSet<QString>& named,
                               const QStringList& wasFiles, const std::vector<std::shared_ptr<const ParsedFile>>& wasParsed);
    struct ScanState;
    // Brings the folder's listing and the names its items hold up to date for one file whose items
    // went from `was` to `now`, item by item; false (nothing changed) where only listing the folder
    // again tells: a name another item holds or held, or a folder that changes what it lists.
    bool relistWrittenFile(FolderState& known, const QString& fileName, const std::shared_ptr<const ParsedFile>& was,
                           const std::shared_ptr<const ParsedFile>& now);
    // The stages of a scan, in the order scanTree runs them.
    void shedLastScansFiles();
    VdirChangeJournal::Changes takeChanges(bool compareEverything);
    void dropOwnWrites(VdirChangeJournal::Changes& changes);
    bool relistRootIfChanged(const QSet<QString>& rootChanges);  // true when the root was listed again
    bool anyFolderChanged(const VdirChangeJournal::Changes& changes);
    bool reloadLinks(FolderState& known, const QString& folderPath);  // true when a link's target changed
    QSet<QString> forgetGoneFolders();  // the identifiers their items held
    std::vector<FolderState*> folderStatesInOrder();
    void lookAtFolder(FolderState& known, const QString& name, const QString& folderPath,
                      const VdirChangeJournal::Changes& changes, const QSet<QString>& rootChanges, const QString& root);
    void readFolderMetadata(FolderState& known, const QString& folderPath, const QString& root);
    // `named`: the files the watch named, or none when it vouches for nothing in the folder.
    void lookAtFolderFiles(FolderState& known, const QString& folderPath, const QSet<QString>* named, bool itemsAlone);
    void listFolder(FolderState& known, const QString& name, const QString& folderPath,
                    std::span<FolderState* const> foldersBefore, QSet<QString>& released);
    void claimIdentifiers(FolderState& known, const QString& name, const QString& folderPath,
                          std::span<FolderState* const> foldersBefore, std::vector<Item>& todos, std::vector<Item>& events);
    void closeScan(const Snapshot& snapshot);
    std::unique_ptr<ScanState> scanState_;
};

}  // namespace mirn::platform
