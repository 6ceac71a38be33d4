#pragma once

#include "model/Letter.h"
#include "platform/Clock.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// The kept letters and their file "letterbox.json": one compact JSON array, newest first, dates as
// ISO 8601 text in UTC with whole seconds. Letters keep for thirty days (exactly 2,592,000 s before
// the clock's now; one dated at the cutoff stays). Producers append one letter or merge a batch with
// the producer keys to take down; each is one publish and one atomic write. The file is read once,
// from when the store is made, on a pooled thread (thousands of letters take a while to decode and the
// window does not wait for them): the list is taken in as soon as that read is done, or at the first
// use of the store before then, which waits for it. Afterwards the list in memory is authoritative.
// Without a file location
// (a test host, or no data folder) the store lives in memory only. Main thread only; the store of the
// process writes its file on a thread of its own (see `writeInBackground`).
class LetterboxStore final : public QObject {
    Q_OBJECT
public:
    static constexpr double kRetentionSeconds = 2'592'000.0;
    static constexpr const char* kFileName = "letterbox.json";

    // Starts reading the file (when a location is given).
    LetterboxStore(std::optional<QString> storePath, platform::Clock& clock, QObject* parent = nullptr);

    // The store of the process: "letterbox.json" in the Application Support folder (created when
    // missing), none under a test host; the system clock.
    static LetterboxStore& shared();
    // The file of the shared store; none under a test host.
    static std::optional<QString> defaultStorePath();

    // Both wait for the file's letters while they are still being read. The reference holds until the
    // next change of the store.
    const std::vector<Letter>& letters() const;
    // Whether the file's letters are in (reading `letters` then waits for nothing).
    bool isRead() const { return !pendingRead_ || pendingRead_->isFinished(); }
    // The list as it stands, shared rather than copied, for reading on another thread or across a
    // change: a later change leaves it as it is (the store then changes a copy of its own).
    std::shared_ptr<const std::vector<Letter>> sharedLetters() const;
    // Names every publication of the list, unique across the stores of the process, so that work planned
    // against a copy can tell it is stale (and a revision seen before names this very list).
    quint64 revision() const;
    const std::optional<QString>& storePath() const { return storePath_; }

    // Adds the letter (no check of its id or key), then prunes, sorts, publishes and writes.
    void append(const Letter& letter);
    // Drops the letters whose producer key is among `removingProducerKeys` or carried by a new letter,
    // adds the new ones in their order, then prunes, sorts, publishes and writes. Nothing at all when
    // both are empty.
    void merge(const std::vector<Letter>& letters, const QSet<QString>& removingProducerKeys);
    // Gives the kept letter with that id a new line, then publishes and writes; false when none is kept.
    bool rewriteLine(const QUuid& id, const QString& line);

    // The file's text for a list; throws platform::json::EncodingError.
    static QByteArray encode(const std::vector<Letter>& letters);
    // Throws platform::json::DecodingError for any fault anywhere: nothing of a bad file is taken.
    static std::vector<Letter> decode(const QByteArray& data);

    // From now on the file is encoded and written away from the main thread, one write at a time and
    // in order; a list handed over while one is written replaces any still waiting (each write is
    // whole, and the last one holds the last list).
    void writeInBackground();
    // Waits until every list handed over is on disk.
    void flush();
    ~LetterboxStore() override;

Q_SIGNALS:
    void lettersChanged();

private:
    // What the reading thread found in the file.
    struct FileRead {
        bool opened = false;
        bool isFile = false;
        std::optional<std::vector<Letter>> letters;  // none: the text could not be decoded
    };
    static FileRead readFile(const QString& path);
    // Takes in the file's letters, waiting for the read if it is still going; nothing once taken. The
    // list is not announced: nobody has seen a list before it.
    void takeRead();
    void takeRead() const { const_cast<LetterboxStore*>(this)->takeRead(); }
    void persist();
    // Moves a file that could not be read to "<file>.corrupt-<stamp>"; gives where, none when it
    // could not be moved (then nothing is written over it).
    std::optional<QString> setAsideUnreadableFile();
    // The list to change in place: copied first while anyone else shares it.
    std::vector<Letter>& ownLetters();
    // Prunes and sorts `candidate`, publishes it; whether any letter was pruned.
    bool settle(std::vector<Letter> candidate);
    // `settle` without the announcement.
    bool adopt(std::vector<Letter> candidate);
    static void writeFile(const QString& path, const std::vector<Letter>& letters);
    // Logged when it fails; none as well once `superseded` is set (checked now and then).
    static std::optional<QByteArray> encodedForFile(const std::vector<Letter>& letters,
                                                    const std::atomic<bool>* superseded = nullptr);
    static std::optional<QByteArray> encodeUnlessSuperseded(const std::vector<Letter>& letters,
                                                            const std::atomic<bool>* superseded);
    static void writeBytes(const QString& path, const QByteArray& data);

    struct BackgroundWriter;
    std::shared_ptr<BackgroundWriter> writer_;
    std::optional<QString> storePath_;
    bool unreadableFileOnDisk_ = false;
    platform::Clock& clock_;
    std::shared_ptr<std::vector<Letter>> letters_ = std::make_shared<std::vector<Letter>>();
    std::optional<QFuture<FileRead>> pendingRead_;
    static quint64 nextRevision();
    // The letterbox's order: later dates first.
    static bool newerFirst(const Letter& a, const Letter& b);
    // The room a list of `count` letters is given when it must move: a few more letters fit without
    // moving it again.
    static std::size_t withRoomToSpare(std::size_t count);
    quint64 revision_ = nextRevision();
};

}  // namespace mirn
