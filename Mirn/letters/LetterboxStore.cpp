#include "letters/LetterboxStore.h"

#include "app/StoreDamageNotices.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include "platform/BackgroundWork.h"
#include "platform/Json.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/ProcessThreads.h"
#include "platform/TestHost.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <iterator>
#include <atomic>
#include <mutex>

namespace mirn {

namespace json = platform::json;

namespace {

const platform::Logger& letterboxLog()
{
    static const platform::Logger logger(QStringLiteral("Letterbox"));
    return logger;
}

// The one date form the file holds: UTC, whole seconds, "Z".
bool isWholeSecondUtcText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    return form.match(text).hasMatch();
}

// A string as JSON text, as Qt's writer writes it: text with nothing to escape (as good as every title)
// is copied out whole; anything else is left to that writer.
bool appendPlainString(QByteArray& out, const QString& text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x20 || c == u'"' || c == u'\\')
            return false;
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    out += '"';
    out += text.toUtf8();
    out += '"';
    return true;
}

// One member. Plain text, nearly all a letter holds, is written here; text with anything to escape by
// the general writer, which makes a document for each value (slow over tens of thousands).
void appendMember(QByteArray& out, const char* name, const QString& value)
{
    out += '"';
    out += name;
    out += "\":";
    if (!appendPlainString(out, value))
        out += json::serialize(QJsonValue(value));
}

void appendMember(QByteArray& out, const char* name, bool value)
{
    out += '"';
    out += name;
    out += "\":";
    out += value ? "true" : "false";
}

}  // namespace

// One thread writes, so writes never overlap and land in order; only the newest waiting list is kept.
struct LetterboxStore::BackgroundWriter {
    QThreadPool pool;
    std::mutex mutex;
    std::optional<std::shared_ptr<const std::vector<Letter>>> waiting;
    bool draining = false;
    // A newer list waits: the one being encoded is given up, since the newer one is written over it.
    std::atomic<bool> superseded{false};

    BackgroundWriter() { pool.setMaxThreadCount(1); }

    void hand(const QString& path, std::shared_ptr<const std::vector<Letter>> letters, const std::shared_ptr<BackgroundWriter>& self)
    {
        std::lock_guard lock(mutex);
        waiting = std::move(letters);
        superseded.store(true, std::memory_order_relaxed);
        if (draining)
            return;
        draining = true;
        pool.start([self, path] {
            for (;;) {
                std::optional<std::shared_ptr<const std::vector<Letter>>> next;
                {
                    std::lock_guard lock(self->mutex);
                    if (!self->waiting) {
                        self->draining = false;
                        return;
                    }
                    next.swap(self->waiting);
                    self->superseded.store(false, std::memory_order_relaxed);
                }
                // A quit waits for what is under way: a list already superseded is not finished first.
                const std::optional<QByteArray> data = LetterboxStore::encodedForFile(**next, &self->superseded);
                // Let go of before the file is written: a merge meanwhile changes the list in place
                // instead of copying tens of thousands of letters.
                next.reset();
                if (data && !self->superseded.load(std::memory_order_relaxed))
                    LetterboxStore::writeBytes(path, *data);
            }
        });
    }
};

LetterboxStore::LetterboxStore(std::optional<QString> storePath, platform::Clock& clock, QObject* parent)
    : QObject(parent), storePath_(std::move(storePath)), clock_(clock)
{
    if (!storePath_)
        return;
    pendingRead_ = QtConcurrent::run(&platform::backgroundPool(), &LetterboxStore::readFile, *storePath_);
    // Taken in on this store's thread as soon as it is read, so that a later use need not wait.
    auto* watcher = new QFutureWatcher<FileRead>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        takeRead();
        watcher->deleteLater();
    });
    watcher->setFuture(*pendingRead_);
}

const std::vector<Letter>& LetterboxStore::letters() const
{
    takeRead();
    return *letters_;
}

std::shared_ptr<const std::vector<Letter>> LetterboxStore::sharedLetters() const
{
    takeRead();
    return letters_;
}

std::vector<Letter>& LetterboxStore::ownLetters()
{
    // Only this thread adds holders, so a count of one cannot grow behind our back.
    if (letters_.use_count() > 1) {
        // With room to spare: a copy of exactly its size would move tens of thousands of letters into
        // fresh memory again at the next letter added.
        auto copy = std::make_shared<std::vector<Letter>>();
        copy->reserve(withRoomToSpare(letters_->size()));
        copy->insert(copy->end(), letters_->begin(), letters_->end());
        letters_ = std::move(copy);
    } else
        std::atomic_thread_fence(std::memory_order_acquire);  // after the last reads of a holder that let go
    return *letters_;
}

quint64 LetterboxStore::revision() const
{
    takeRead();
    return revision_;
}

LetterboxStore::~LetterboxStore()
{
    flush();
}

void LetterboxStore::writeInBackground()
{
    if (!writer_)
        writer_ = std::make_shared<BackgroundWriter>();
}

void LetterboxStore::flush()
{
    if (writer_)
        writer_->pool.waitForDone();
}

std::optional<QString> LetterboxStore::defaultStorePath()
{
    if (platform::isTestHost())
        return std::nullopt;
    const QString folder = platform::Paths::applicationSupport();
    if (folder.isEmpty())
        return std::nullopt;
    // A folder that cannot be made shows up as a failed write, which is logged.
    platform::PrivateFiles::makeFolder(folder);
    return folder + QLatin1Char('/') + QLatin1String(kFileName);
}

LetterboxStore& LetterboxStore::shared()
{
    static LetterboxStore* const instance = [] {
        auto* store = new LetterboxStore(defaultStorePath(), platform::Clock::system());
        // A plan over thousands of tasks writes thousands of letters: the window goes on meanwhile.
        store->writeInBackground();
        // Letters handed over just before a quit still reach the file.
        if (QCoreApplication* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, store,
                             [store] {
                                 QElapsedTimer waiting;
                                 waiting.start();
                                 store->flush();
                                 platform::noteQuitWait(QStringLiteral("the letters' write in flight"), waiting);
                             },
                             Qt::DirectConnection);
        return store;
    }();
    return *instance;
}

QByteArray LetterboxStore::encode(const std::vector<Letter>& letters)
{
    return *encodeUnlessSuperseded(letters, nullptr);
}

std::optional<QByteArray> LetterboxStore::encodeUnlessSuperseded(const std::vector<Letter>& letters,
                                                                 const std::atomic<bool>* superseded)
{
    constexpr std::size_t kLettersBetweenLooks = 1024;
    // Members go out in a fixed order, which a QJsonObject would sort away. Written straight into one
    // buffer sized from the first letter, not through an object and a document for each value: the quit
    // waits for a write under way, and twenty thousand letters took four tenths of a second that way.
    // A batch of letters shares its date: its text is made once.
    QByteArray text("[");
    std::optional<platform::Date> lastDate;
    QString lastDateText;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (superseded && i % kLettersBetweenLooks == 0 && superseded->load(std::memory_order_relaxed))
            return std::nullopt;
        const Letter& letter = letters[i];
        if (lastDate != letter.date) {
            lastDate = letter.date;
            lastDateText = letter.date.toQDateTime().toUTC().toString(Qt::ISODate);
        }
        if (i > 0)
            text += ',';
        text += '{';
        appendMember(text, "id", json::uuidText(letter.id));
        text += ',';
        appendMember(text, "date", lastDateText);
        text += ',';
        appendMember(text, "line", letter.line);
        text += ',';
        appendMember(text, "kind", toRaw(letter.kind));
        if (letter.undoToken) {
            text += ',';
            appendMember(text, "undoToken", *letter.undoToken);
        }
        if (letter.producerKey) {
            text += ',';
            appendMember(text, "producerKey", *letter.producerKey);
        }
        text += ',';
        appendMember(text, "isReadOnly", letter.isReadOnly);
        text += '}';
        if (i == 0)
            text.reserve(text.size() * static_cast<qsizetype>(letters.size()) * 5 / 4 + 2);
    }
    text += ']';
    return text;
}

std::vector<Letter> LetterboxStore::decode(const QByteArray& data)
{
    const QJsonValue document = json::parse(data);
    if (!document.isArray())
        throw json::DecodingError(QString(), QStringLiteral("expected an array of letters"));
    const QJsonArray array = document.toArray();
    std::vector<Letter> letters;
    // Read off the window's thread: the room the first letters added need is made here.
    letters.reserve(withRoomToSpare(static_cast<std::size_t>(array.size())));
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        const QString path = QStringLiteral("[%1]").arg(i);
        if (!item.isObject())
            throw json::DecodingError(path, QStringLiteral("expected a letter object"));
        const QJsonValue date = item.toObject().value(QStringLiteral("date"));
        if (date.isString() && !isWholeSecondUtcText(date.toString()))
            throw json::DecodingError(path + QStringLiteral(".date"), QStringLiteral("expected a UTC date in whole seconds"));
        letters.push_back(Letter::fromJson(item, LetterDateCoding::iso8601));
    }
    return letters;
}

bool LetterboxStore::settle(std::vector<Letter> candidate)
{
    const bool pruned = adopt(std::move(candidate));
    Q_EMIT lettersChanged();
    return pruned;
}

std::size_t LetterboxStore::withRoomToSpare(std::size_t count)
{
    return count + count / 8 + 16;
}

bool LetterboxStore::adopt(std::vector<Letter> candidate)
{
    const platform::Date cutoff = clock_.now().addingTimeInterval(-kRetentionSeconds);
    const std::size_t before = candidate.size();
    std::erase_if(candidate, [cutoff](const Letter& letter) { return letter.date < cutoff; });
    const bool pruned = candidate.size() != before;
    // Equal dates keep their order: an existing letter stays ahead of a new one of the same date. What
    // the launch read comes sorted already (see readFile), so a long letterbox is not sorted here again.
    if (!std::is_sorted(candidate.begin(), candidate.end(), &LetterboxStore::newerFirst))
        std::stable_sort(candidate.begin(), candidate.end(), &LetterboxStore::newerFirst);
    letters_ = std::make_shared<std::vector<Letter>>(std::move(candidate));
    revision_ = nextRevision();
    return pruned;
}

bool LetterboxStore::newerFirst(const Letter& a, const Letter& b)
{
    return a.date > b.date;
}

quint64 LetterboxStore::nextRevision()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

LetterboxStore::FileRead LetterboxStore::readFile(const QString& path)
{
    FileRead read;
    const platform::RegularFile::Read file = platform::RegularFile::readAll(path);
    // Something other than a file in its place is damaged as undecodable text is.
    read.opened = file.isRead() || file.outcome == platform::RegularFile::Read::Outcome::notRegular;
    if (!file.isRead()) {
        read.isFile = read.opened || QFileInfo(path).isFile();
        return read;
    }
    try {
        read.letters = decode(file.bytes);
        // Sorted here, on the reading thread, as the store keeps them.
        std::stable_sort(read.letters->begin(), read.letters->end(), &LetterboxStore::newerFirst);
    } catch (const json::DecodingError&) {
    }
    return read;
}

void LetterboxStore::takeRead()
{
    if (!pendingRead_)
        return;
    // Taken, not copied: tens of thousands of letters copied here held the window.
    FileRead read = pendingRead_->takeResult();
    pendingRead_.reset();
    if (!read.opened) {
        letters_ = std::make_shared<std::vector<Letter>>();
        // One that is there but cannot be read is not written over either.
        unreadableFileOnDisk_ = read.isFile;
        return;
    }
    if (!read.letters) {
        letterboxLog().error("Letterbox failed to decode %{public}s; starting empty", QFileInfo(*storePath_).fileName());
        letters_ = std::make_shared<std::vector<Letter>>();
        // Kept as it is; the next write moves it aside first, never over it.
        unreadableFileOnDisk_ = true;
        StoreDamageNotices::shared().report(
            QStringLiteral("%1 could not be read, so your letters start empty. The file is kept: before anything new is "
                           "saved it is moved beside itself as %1.corrupt-<date>.")
                .arg(QFileInfo(*storePath_).fileName()));
        return;
    }
    // A launch that drops nothing leaves the file exactly as it was.
    if (adopt(std::move(*read.letters)))
        persist();
}

std::optional<QString> LetterboxStore::setAsideUnreadableFile()
{
    if (!QFile::exists(*storePath_)) {
        unreadableFileOnDisk_ = false;
        return std::nullopt;
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = *storePath_ + QStringLiteral(".corrupt-") + stamp;
    for (int attempt = 1; QFileInfo::exists(target); ++attempt)
        target = *storePath_ + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(attempt);
    if (!QFile::rename(*storePath_, target)) {
        letterboxLog().error("Letterbox cannot move the unreadable file aside; leaving it untouched");
        return std::nullopt;
    }
    letterboxLog().notice("Letterbox moved the unreadable file aside to %{public}s", QFileInfo(target).fileName());
    unreadableFileOnDisk_ = false;
    return target;
}

void LetterboxStore::persist()
{
    if (!storePath_)
        return;
    // Never write over a file that could not be read: its letters would be lost.
    if (unreadableFileOnDisk_ && (setAsideUnreadableFile(), unreadableFileOnDisk_))
        return;
    if (writer_)
        writer_->hand(*storePath_, letters_, writer_);
    else
        writeFile(*storePath_, *letters_);
}

void LetterboxStore::writeFile(const QString& path, const std::vector<Letter>& letters)
{
    if (const std::optional<QByteArray> data = encodedForFile(letters))
        writeBytes(path, *data);
}

std::optional<QByteArray> LetterboxStore::encodedForFile(const std::vector<Letter>& letters, const std::atomic<bool>* superseded)
{
    try {
        if (!superseded)
            return encode(letters);
        return encodeUnlessSuperseded(letters, superseded);
    } catch (const json::EncodingError&) {
        letterboxLog().error("Letterbox failed to encode letters for persistence");
        return std::nullopt;
    }
}

void LetterboxStore::writeBytes(const QString& path, const QByteArray& data)
{
    const QString failure = platform::PrivateFiles::writeWhole(path, data);
    if (!failure.isEmpty())
        letterboxLog().error("Letterbox persist failed: %{public}s", failure);
}

void LetterboxStore::append(const Letter& letter)
{
    takeRead();
    std::vector<Letter> next = *letters_;
    next.push_back(letter);
    settle(std::move(next));
    persist();
}

bool LetterboxStore::rewriteLine(const QUuid& id, const QString& line)
{
    takeRead();
    std::vector<Letter> next = *letters_;
    const auto kept = std::find_if(next.begin(), next.end(), [&id](const Letter& letter) { return letter.id == id; });
    if (kept == next.end())
        return false;
    if (kept->line == line)
        return true;
    kept->line = line;
    settle(std::move(next));
    persist();
    return true;
}

void LetterboxStore::merge(const std::vector<Letter>& letters, const QSet<QString>& removingProducerKeys)
{
    if (letters.empty() && removingProducerKeys.isEmpty())
        return;
    takeRead();
    // Only letters already kept can be replaced: an empty letterbox needs no keys of thousands of new ones.
    QSet<QString> replaced;
    if (!letters_->empty()) {
        replaced.reserve(static_cast<qsizetype>(letters.size()));
        for (const Letter& letter : letters) {
            if (letter.producerKey)
                replaced.insert(*letter.producerKey);
        }
    }
    // Changed in place: tens of thousands of kept letters are neither copied nor sorted again for a few.
    const platform::Date cutoff = clock_.now().addingTimeInterval(-kRetentionSeconds);
    std::vector<Letter>& list = ownLetters();
    std::erase_if(list, [&](const Letter& letter) {
        return letter.date < cutoff
            || (letter.producerKey
                && (removingProducerKeys.contains(*letter.producerKey) || replaced.contains(*letter.producerKey)));
    });
    const auto kept = static_cast<std::ptrdiff_t>(list.size());
    if (list.size() + letters.size() > list.capacity())
        list.reserve(withRoomToSpare(list.size() + letters.size()));
    std::copy_if(letters.begin(), letters.end(), std::back_inserter(list),
                 [cutoff](const Letter& letter) { return !(letter.date < cutoff); });
    // The kept letters are in order already; the new ones are ordered and merged in after them, which
    // keeps a kept letter ahead of a new one of the same date, as one stable sort of the whole would.
    const auto middle = list.begin() + kept;
    if (!std::is_sorted(middle, list.end(), &LetterboxStore::newerFirst))
        std::stable_sort(middle, list.end(), &LetterboxStore::newerFirst);
    std::inplace_merge(list.begin(), middle, list.end(), &LetterboxStore::newerFirst);
    revision_ = nextRevision();
    Q_EMIT lettersChanged();
    persist();
}

}  // namespace mirn
