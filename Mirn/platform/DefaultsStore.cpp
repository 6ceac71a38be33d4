/*
 * Keeps a map of typed settings in memory and on disk, as a JSON file plus a journal of the
 * changes made since that file was written. A change updates values_ and appends to the journal
 * under mutex_, then asks for a rewrite of the whole file on a shared writer thread, which folds
 * the journal in. A change the journal refuses stays in unkept_ until a later write takes it, with
 * retries in between. changeGeneration_ and writtenGeneration_ tell whether the file is behind.
 * Where both locks are needed, writeMutex_ is taken before mutex_, and results are announced on
 * the store's own thread.
 */
#include "platform/DefaultsStore.h"
#include "platform/FileRefusal.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include "platform/Logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutexLocker>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>

#include <cerrno>
#include <cmath>
#include <unistd.h>
#include <limits>
#include <utility>

namespace mirn::platform {

namespace {

const Logger& defaultsStoreLog()
{
    static const Logger instance(QStringLiteral("Defaults"));
    return instance;
}

// Integers beyond this are written as text so that they survive a JSON number's double precision.
constexpr qint64 kLargestExactInteger = qint64(1) << 53;

// These words are the kind tags in the file and the journal. Changing one makes stored values fail
// in decodeValue as an unknown kind, and one such value is enough for decodeSuite to refuse a
// whole suite.
const QString kBool = QStringLiteral("bool");
const QString kInteger = QStringLiteral("integer");
const QString kDouble = QStringLiteral("double");
const QString kString = QStringLiteral("string");
const QString kData = QStringLiteral("data");
const QString kDate = QStringLiteral("date");
const QString kArray = QStringLiteral("array");
const QString kDictionary = QStringLiteral("dictionary");

// Date is not a built-in Qt type, so it has no constant that could be a case in the switches on
// metaType().id(). Code that handles kinds therefore asks this before it switches.
bool isDate(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<Date>();
}

// Brings a value to one of the kinds the store keeps; none when it has no such kind.
std::optional<QVariant> storableValue(const QVariant& value)
{
    if (isDate(value))
        return value;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    // The integer types listed here become a qlonglong, so the encoder and the typed readers need
    // a case for LongLong alone.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        // A value above 9223372036854775807 would turn negative in the cast, so it is refused
        // instead.
        if (unsignedValue > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(static_cast<qlonglong>(unsignedValue));
    }
    case QMetaType::Float:
        return QVariant(value.toDouble());
    // A string list is kept as a plain list of texts; stringArray() turns it back.
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& text : value.toStringList())
            list.append(text);
        return QVariant(list);
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& element : value.toList()) {
            auto storable = storableValue(element);
            // One element without a storable kind refuses the whole list, however deep it sits, so
            // a list is never stored with gaps.
            if (!storable)
                return std::nullopt;
            list.append(*storable);
        }
        return QVariant(list);
    }
    // Maps follow the same rule as lists: one member that cannot be stored refuses the map.
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            auto storable = storableValue(it.value());
            if (!storable)
                return std::nullopt;
            map.insert(it.key(), *storable);
        }
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

QJsonValue encodeDouble(double value)
{
    // JSON has no number for NaN or the infinities, so they go out as words that decodeDouble
    // turns back.
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // A JSON "-0" reads back as the integer 0, losing the sign.
    if (value == 0.0 && std::signbit(value))
        return QStringLiteral("-0");
    return value;
}

// One value as {"<kind>": payload}. The value is storable.
QJsonObject encodeValue(const QVariant& value)
{
    if (isDate(value))
        return {{kDate, encodeDouble(value.value<Date>().timeIntervalSinceReferenceDate())}};
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return {{kBool, value.toBool()}};
    // Up to 2^53 an integer is a JSON number; beyond it the digits are text. 9007199254740992 is
    // written as a number, 9007199254740993 as "9007199254740993", which a double would round to
    // its neighbour.
    case QMetaType::LongLong: {
        const qint64 integer = value.toLongLong();
        if (integer >= -kLargestExactInteger && integer <= kLargestExactInteger)
            return {{kInteger, integer}};
        return {{kInteger, QString::number(integer)}};
    }
    // The tag keeps the kind apart from the payload: 3.0 may be printed as 3, and still reads back
    // as a double because it stands under "double".
    case QMetaType::Double:
        return {{kDouble, encodeDouble(value.toDouble())}};
    case QMetaType::QString:
        return {{kString, value.toString()}};
    // JSON text cannot carry arbitrary bytes, so they are written as base64, which is plain
    // Latin-1.
    case QMetaType::QByteArray:
        return {{kData, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& element : value.toList())
            array.append(encodeValue(element));
        return {{kArray, array}};
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), encodeValue(it.value()));
        return {{kDictionary, object}};
    }
    // storableValue and decodeValue produce none of the other types, so a storable value does not
    // get here. An empty object would be refused on reading, as it names no kind.
    default:
        return {};
    }
}

// Thrown from any depth of a nested value and caught in decodeSuite and applyJournalRecord, so
// that one bad value ends the decoding of its whole suite or record.
struct FormatError {
    QString reason;
};

// The path names the place inside the suite, as in "windows[2].title". Both texts go into one arg
// call, so a "%2" inside a key is not taken for a placeholder. Being noreturn, it lets the
// decoders end in a call to it without a return value.
[[noreturn]] void fail(const QString& path, const QString& problem)
{
    throw FormatError{QStringLiteral("value of \"%1\": %2").arg(path, problem)};
}

double decodeDouble(const QJsonValue& payload, const QString& path)
{
    if (payload.isDouble())
        return payload.toDouble();
    // A payload that is not text gives a string matching none of the words below, and so ends in
    // fail as well.
    const QString text = payload.toString();
    if (text == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("inf"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-0"))
        return -0.0;
    fail(path, QStringLiteral("not a number"));
}

qint64 decodeInteger(const QJsonValue& payload, const QString& path)
{
    if (payload.isDouble()) {
        const double number = payload.toDouble();
        // A number with a fraction, such as 2.5, or far out of range, such as 1e300, is refused
        // rather than rounded. Larger integers are expected as text.
        if (number != std::trunc(number) || std::fabs(number) > static_cast<double>(kLargestExactInteger))
            fail(path, QStringLiteral("not an integer"));
        return payload.toInteger();
    }
    if (payload.isString()) {
        const QString text = payload.toString();
        bool ok = false;
        const qint64 integer = text.toLongLong(&ok);
        // toLongLong accepts surrounding spaces and a leading plus sign, which encodeValue never
        // writes. "5" passes here, while " 5" and "+5" are refused.
        if (ok && text.trimmed() == text && !text.startsWith(QLatin1Char('+')))
            return integer;
    }
    fail(path, QStringLiteral("not an integer"));
}

// The inverse of encodeValue. It calls itself for lists and dictionaries, lengthening the path on
// the way down so that a failure names the exact element.
QVariant decodeValue(const QJsonValue& tagged, const QString& path)
{
    // Exactly one member is required because the kind is read from the first key; with two, the
    // choice between them would be arbitrary.
    if (!tagged.isObject() || tagged.toObject().size() != 1)
        fail(path, QStringLiteral("not a value with one kind"));
    const QJsonObject object = tagged.toObject();
    const QString kind = object.begin().key();
    const QJsonValue payload = object.begin().value();
    if (kind == kBool) {
        if (!payload.isBool())
            fail(path, QStringLiteral("not a Boolean"));
        return QVariant(payload.toBool());
    }
    if (kind == kInteger)
        return QVariant(static_cast<qlonglong>(decodeInteger(payload, path)));
    if (kind == kDouble)
        return QVariant(decodeDouble(payload, path));
    if (kind == kString) {
        if (!payload.isString())
            fail(path, QStringLiteral("not a text"));
        return QVariant(payload.toString());
    }
    if (kind == kData) {
        if (!payload.isString())
            fail(path, QStringLiteral("not base64 text"));
        // The default decoding skips characters that are not base64 and would return altered bytes
        // without a word. With this option such text is an error.
        auto decoded = QByteArray::fromBase64Encoding(payload.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            fail(path, QStringLiteral("not base64 text"));
        return QVariant(*decoded);
    }
    if (kind == kDate)
        return QVariant::fromValue(Date(decodeDouble(payload, path)));
    if (kind == kArray) {
        if (!payload.isArray())
            fail(path, QStringLiteral("not an array"));
        QVariantList list;
        const QJsonArray array = payload.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            list.append(decodeValue(array.at(i), QStringLiteral("%1[%2]").arg(path).arg(i)));
        return QVariant(list);
    }
    if (kind == kDictionary) {
        if (!payload.isObject())
            fail(path, QStringLiteral("not a dictionary"));
        QVariantMap map;
        const QJsonObject members = payload.toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
            map.insert(it.key(), decodeValue(it.value(), path + QLatin1Char('.') + it.key()));
        return QVariant(map);
    }
    // An unknown kind is an error and not a skipped value, since a suite that dropped it would
    // lose it for good at the next write.
    fail(path, QStringLiteral("unknown kind \"%1\"").arg(kind));
}

// Saturating truncation toward zero; NaN reads as 0.
qint64 truncatedInteger(double value)
{
    // NaN and values outside the range of qint64 are settled first, because casting them is
    // undefined. So -2.7 gives -2 and 1e300 gives the largest qint64.
    if (std::isnan(value))
        return 0;
    // The bound is 2^63, because the largest qint64, one less, has no exact double. The lower
    // bound, -2^63, is exact and still fits, hence the strict comparison there.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (value < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

}  // namespace

// journal_ is built from the member, since the parameter has already been moved from. This needs
// filePath_ to be declared before journal_ in the class.
DefaultsStore::DefaultsStore(QString suiteName, QString filePath, QObject* parent)
    : QObject(parent), suiteName_(std::move(suiteName)), filePath_(std::move(filePath)), journal_(filePath_)
{
    // The file comes first: load() replaces values_ as a whole, and the journal holds the changes
    // made after the file was written.
    load();
    replayJournal();
}

DefaultsStore::~DefaultsStore()
{
    // The two objects that can ask for a write go first, so that no new one starts. The wait
    // follows because a write on the pool still uses this store. Only then does this thread write
    // what is left, and the result is told to nobody.
    writer_.reset();
    heldWrite_.reset();
    waitForWriter();
    writePending();
}

// A value without a storable kind is left out and the rest is still written.
QByteArray DefaultsStore::encodeSuite(const QVariantMap& values)
{
    QJsonObject root;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (auto storable = storableValue(it.value()))
            root.insert(it.key(), encodeValue(*storable));
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// All or nothing: one value that cannot be read gives none for the whole suite. The error pointer
// may be null, and it is written to only on failure.
std::optional<QVariantMap> DefaultsStore::decodeSuite(const QByteArray& data, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("not JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    QVariantMap values;
    try {
        for (auto it = root.begin(); it != root.end(); ++it)
            values.insert(it.key(), decodeValue(it.value(), it.key()));
    } catch (const FormatError& failure) {
        if (error)
            *error = failure.reason;
        return std::nullopt;
    }
    return values;
}

namespace {

// Shared by the stores of the whole process, hence a lock of its own. As a static inside a
// function it is constructed at first use, even when a store is made very early.
QMutex& unreadableFilesMutex()
{
    static QMutex mutex;
    return mutex;
}

// The caller holds unreadableFilesMutex() for as long as it uses the reference.
QStringList& unreadableFiles()
{
    static QStringList files;
    return files;
}

}  // namespace

// Hands the list over and empties it, so each noted file is reported to one caller, once.
QStringList DefaultsStore::takeUnreadableFiles()
{
    QMutexLocker lock(&unreadableFilesMutex());
    return std::exchange(unreadableFiles(), {});
}

void DefaultsStore::noteUnreadableFile()
{
    // The flag makes persist move the file aside before it writes a new one in its place.
    unreadableFileOnDisk_ = true;
    QMutexLocker lock(&unreadableFilesMutex());
    unreadableFiles().push_back(filePath_);
}

// Runs before replayJournal. A missing file is an ordinary empty start; one that is too large,
// unreadable or undecodable also starts empty, but is noted so that its contents are kept.
void DefaultsStore::load()
{
    // An empty path means a suite held in memory only; reading, journaling and writing are all
    // skipped for it.
    if (filePath_.isEmpty())
        return;
    // Reading and decoding a file of tens of megabytes held the launch up for seconds.
    if (const QFileInfo info(filePath_); info.isFile() && info.size() > kLargestSuiteBytes) {
        defaultsStoreLog().error("defaults suite %{public}@ is %{public}lld bytes, far beyond any suite Mirn writes; "
                                 "starting empty",
                                 suiteName_, static_cast<long long>(info.size()));
        noteUnreadableFile();
        return;
    }
    const RegularFile::Read file = RegularFile::readAll(filePath_);
    if (file.outcome == RegularFile::Read::Outcome::missing)
        return;
    if (file.outcome == RegularFile::Read::Outcome::failed) {
        defaultsStoreLog().error("cannot read defaults suite %{public}@: %{public}@", suiteName_, file.failure);
        noteUnreadableFile();
        return;
    }
    // This holds the reason when the bytes could not be had; decodeSuite replaces it when they
    // were read but made no sense.
    QString reason = file.failure;
    // Something other than a file in its place is damaged as undecodable text is.
    auto decoded = file.isRead() ? decodeSuite(file.bytes, &reason) : std::nullopt;
    if (!decoded) {
        defaultsStoreLog().error("defaults suite %{public}@ failed to decode, starting empty: %{public}@", suiteName_, reason);
        noteUnreadableFile();
        return;
    }
    // Reached only after a complete decode, so values_ never holds half a file.
    values_ = std::move(*decoded);
}

namespace {

// The member names of a journal record. A set reads {"set":"k","value":{"integer":5}}, a removal
// {"remove":"k"}, and a group {"group":[...]} with such records inside. Journals already on disk
// depend on these words.
const QString kJournalSet = QStringLiteral("set");
const QString kJournalValue = QStringLiteral("value");
const QString kJournalRemove = QStringLiteral("remove");
const QString kJournalGroup = QStringLiteral("group");

QByteArray journalRecord(const QJsonObject& record)
{
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// Several changes as one record, which a replay applies whole or not at all.
QJsonObject groupRecord(const std::vector<QJsonObject>& changes)
{
    // Callers pass at least one change. A single one needs no wrapper, as one record is already
    // applied whole.
    if (changes.size() == 1)
        return changes.front();
    QJsonArray members;
    for (const QJsonObject& change : changes)
        members.append(change);
    return {{kJournalGroup, members}};
}

}  // namespace

void DefaultsStore::replayJournal()
{
    if (filePath_.isEmpty())
        return;
    const DefaultsStoreJournal::Replayed replayed = journal_.replay([this](const QByteArray& record) { applyJournalRecord(record); });
    // With no records and nothing cut short the file is up to date, and no write is asked for.
    if (replayed.records == 0 && replayed.torn == 0)
        return;
    defaultsStoreLog().notice("defaults suite %{public}@ read %{public}d changes from its journal%{public}@", suiteName_,
                              replayed.records,
                              replayed.torn > 0 ? QStringLiteral(", dropping a record cut short") : QString());
    // The file is behind its journal: the next write folds the journal in.
    ++changeGeneration_;
    // This works only because the generation was just raised: writePending does nothing while the
    // two generations are equal, and the journal would never be folded in.
    requestWrite();
}

namespace {

// One change a journal record holds: the key's new value, or none when the key was removed.
struct JournalChange {
    QString key;
    std::optional<QVariant> value;
};

// Reads one set or removal without touching the store. It throws FormatError for anything else,
// and a set that lacks its value fails in decodeValue.
JournalChange journalChange(const QJsonObject& record)
{
    if (const QJsonValue removed = record.value(kJournalRemove); removed.isString())
        return {removed.toString(), std::nullopt};
    if (!record.value(kJournalSet).isString())
        throw FormatError{QStringLiteral("neither a set nor a removal")};
    const QString key = record.value(kJournalSet).toString();
    return {key, decodeValue(record.value(kJournalValue), key)};
}

}  // namespace

// A record that is not JSON gives an empty object, which journalChange refuses. Such a record is
// logged and skipped, and the values stay as they were.
void DefaultsStore::applyJournalRecord(const QByteArray& record)
{
    const QJsonObject object = QJsonDocument::fromJson(record).object();
    // A group's changes are read whole before any of them is applied: all of them or none.
    std::vector<JournalChange> changes;
    try {
        if (const QJsonValue group = object.value(kJournalGroup); group.isArray()) {
            for (const QJsonValue& member : group.toArray())
                changes.push_back(journalChange(member.toObject()));
        } else {
            changes.push_back(journalChange(object));
        }
    } catch (const FormatError& failure) {
        defaultsStoreLog().error("defaults suite %{public}@ skips a journal record it cannot read: %{public}@", suiteName_,
                                 failure.reason);
        return;
    }
    // Applied in the order they were made, so the last change of a key wins: a set of "a" followed
    // by its removal leaves no "a".
    for (const JournalChange& change : changes) {
        if (change.value)
            values_.insert(change.key, *change.value);
        else
            values_.remove(change.key);
    }
}

// Returns true when the path is free for a new file, and false when the unreadable file is still
// there and must not be written over. The caller holds writeMutex_, which keeps a write from
// running at the same time.
bool DefaultsStore::setAsideUnreadableFileLocked()
{
    // The file has gone in the meantime, so there is nothing left to protect.
    if (!QFile::exists(filePath_)) {
        unreadableFileOnDisk_ = false;
        return true;
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = filePath_ + QStringLiteral(".corrupt-") + stamp;
    // The stamp counts whole seconds, so a second file within one second needs a suffix:
    // ".corrupt-20250310T070000Z", then the same name with "-1", "-2" and so on.
    for (int attempt = 1; QFileInfo::exists(target); ++attempt)
        target = filePath_ + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(attempt);
    if (!QFile::rename(filePath_, target)) {
        defaultsStoreLog().error("cannot move the unreadable defaults suite %{public}@ aside; leaving its file untouched",
                       suiteName_);
        return false;
    }
    defaultsStoreLog().notice("moved the unreadable defaults suite %{public}@ aside to %{public}@", suiteName_,
                    QFileInfo(target).fileName());
    // Cleared only once the move has worked; after a failure the next write tries it again.
    unreadableFileOnDisk_ = false;
    return true;
}

namespace {

// One writer thread for every suite: writes of a suite follow each other in the order they were asked
// for, and none waits behind the program's other work off the main thread.
QThreadPool& defaultsWriterPool()
{
    // The pool is never destroyed, so a store that lives into the end of the program can still
    // wait for its writes.
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        // The single thread is what keeps writes in order; a second one could run two at once.
        threads->setMaxThreadCount(1);
        // A negative timeout keeps the thread alive between writes.
        threads->setExpiryTimeout(-1);
        return threads;
    }();
    return *pool;
}

}  // namespace

// Turns a failure into the refusal kind and words the store reports. The system's error number
// counts first, then Qt's words, and last a probe of the folder; 0 stands for no known number. The
// probe calls this again with the errno it got, which is not 0, so it goes one level deep.
DefaultsStore::WriteOutcome DefaultsStore::refused(int systemError, const QString& systemWords) const
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(filePath_).absolutePath());
    switch (systemError) {
    // A used-up quota and a file size limit are reported as a full disk too.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return {false, WriteRefusal::noRoom, QStringLiteral("the disk is full")};
    case EACCES:
    case EPERM:
    case EROFS:
        return {false, WriteRefusal::folderNotWritable, QStringLiteral("the folder “%1” can't be written").arg(folder)};
    case EXDEV:
    case EIO:
        return {false, WriteRefusal::other, refusalReason(fileRefusalOf(systemError), QStringLiteral("the preferences file"))};
    default:
        break;
    }
    // Qt's words for a failure it has no reason for are "Unknown error".
    if (systemError != 0)
        return {false, WriteRefusal::other, qt_error_string(systemError)};
    if (!systemWords.isEmpty() && systemWords != QLatin1String("Unknown error"))
        return {false, WriteRefusal::other, systemWords};
    // No reason given: the folder itself says whether it takes writes.
    if (::access(QFile::encodeName(QFileInfo(filePath_).absolutePath()).constData(), W_OK) != 0 && errno != ENOENT)
        return refused(errno, {});
    // Reached when the folder accepts writes or does not exist, so that no better reason can be
    // given.
    return {false, WriteRefusal::other, QStringLiteral("the file could not be written")};
}

// Writes one snapshot of the suite to disk. It runs under writeMutex_ but without mutex_, so reads
// and changes go on while the disk is slow. Each early return leaves a file already there in place
// or set aside, not half written.
DefaultsStore::WriteOutcome DefaultsStore::persist(const QVariantMap& values)
{
    // A failure set by injectWriteFailure takes the place of the whole write, before the disk is
    // touched.
    if (const int injected = injectedFailure_.load())
        return refused(injected, {});
    // Never write over a file that could not be read: the person's data would be lost.
    if (unreadableFileOnDisk_ && !setAsideUnreadableFileLocked()) {
        WriteOutcome outcome = refused(errno, {});
        if (outcome.refusal == WriteRefusal::other)
            outcome.reason = QStringLiteral("the unreadable file could not be moved aside");
        return outcome;
    }
    const QString folder = QFileInfo(filePath_).absolutePath();
    // Library calls leave errno alone on success, so an old value could pass for the reason of
    // this failure unless it is cleared first.
    errno = 0;
    if (!PrivateFiles::makeFolder(folder)) {
        defaultsStoreLog().error("cannot create the defaults folder for suite %{public}@", suiteName_);
        const int error = errno;
        WriteOutcome outcome = refused(error, {});
        if (outcome.refusal == WriteRefusal::other)
            outcome.reason = QStringLiteral("the folder could not be made");
        return outcome;
    }
    // The suite is written in a link's place, never through it to a file that is not Mirn's own.
    if (const int error = PrivateFiles::removeLinkInPlace(filePath_)) {
        defaultsStoreLog().error("cannot take the link in the place of defaults suite %{public}@ away", suiteName_);
        return refused(error, {});
    }
    // QSaveFile writes to a temporary file and renames it over the target at commit, so until then
    // the old suite stays whole under its name.
    QSaveFile file(filePath_);
    // Asked before the commit, after which a file is there in either case.
    const bool existed = QFileInfo::exists(filePath_);
    // Cleared after the check above, which can set errno itself when the file is missing.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int error = errno;
        defaultsStoreLog().error("cannot write defaults suite %{public}@: %{public}@", suiteName_, file.errorString());
        return refused(error, file.errorString());
    }
    PrivateFiles::restrictNew(file, existed);
    const QByteArray bytes = encodeSuite(values);
    // Every byte is on disk before the rename: a commit alone puts a file cut short by a full disk in
    // place of the whole one (a failed flush at closing is not reported by it).
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        // A write cut short leaves Qt without the system's reason; errno has it.
        const WriteOutcome outcome = refused(errno, file.errorString());
        defaultsStoreLog().error("cannot write defaults suite %{public}@, the file on disk is kept: %{public}@", suiteName_,
                                 outcome.reason);
        // Drops the temporary file, so that the unfinished bytes never take the suite's name.
        file.cancelWriting();
        return outcome;
    }
    errno = 0;
    if (!file.commit()) {
        const int error = errno;
        defaultsStoreLog().error("cannot write defaults suite %{public}@: %{public}@", suiteName_, file.errorString());
        return refused(error, file.errorString());
    }
    return {true, WriteRefusal::none, {}};
}

// Writes the suite if the file is behind, on whichever thread calls it, and returns what there is
// to announce. writeMutex_ is held throughout, so writes follow one another; mutex_ is held only
// to take the snapshot and to record the result. Taking the two in the other order could deadlock
// with this method.
DefaultsStore::WriteTurn DefaultsStore::writePending()
{
    if (filePath_.isEmpty())
        return WriteTurn::none;
    QMutexLocker writing(&writeMutex_);
    QVariantMap snapshot;
    quint64 generation = 0;
    QStringList sealedJournal;
    {
        QMutexLocker lock(&mutex_);
        // Nothing has changed since the last write that landed, so a surplus request costs no disk
        // work.
        if (writtenGeneration_ == changeGeneration_)
            return WriteTurn::none;
        // The suite as it stands holds part of a group: written once the group has closed.
        if (groupDepth_ > 0) {
            // closeGroup sees this flag and asks for the write again.
            writeHeldByGroup_ = true;
            return WriteTurn::none;
        }
        // Shared, not copied: a change made meanwhile detaches the store's own map.
        snapshot = values_;
        // The values, their generation and the sealed journal are taken under one lock. A change
        // slipping in between could sit in a journal that is then deleted without being in the
        // file.
        generation = changeGeneration_;
        // Changes made from here on go to a journal of their own, which this write does not hold.
        sealedJournal = journal_.seal();
    }
    const WriteOutcome outcome = persist(snapshot);
    // The sealed journals go only after the file holding their changes is on disk. If the program
    // stops in between, a replay sets the same values again, which does no harm.
    const QStringList folded = outcome.written ? DefaultsStoreJournal::removeFolded(sealedJournal) : QStringList();
    QMutexLocker lock(&mutex_);
    if (outcome.written) {
        // Only the snapshot's generation counts as written. If it was 7 and a change made it 8
        // during the write, the file is still behind and the next request writes again.
        writtenGeneration_ = std::max(writtenGeneration_, generation);
        journal_.forget(folded);
        // Noted before the list shrinks: caughtUp is returned only when changes were held in
        // memory and none remain.
        const bool heldInMemory = !unkept_.empty();
        // The snapshot contained the changes up to its generation. With 5 and 8 held and 7
        // written, 5 goes and 8 stays.
        std::erase_if(unkept_, [generation](const Unkept& change) { return change.generation <= generation; });
        if (!heldInMemory || !unkept_.empty())
            return WriteTurn::landed;
        defaultsStoreLog().notice("defaults suite %{public}@ caught up: the changes held in memory are written", suiteName_);
        return WriteTurn::caughtUp;
    }
    // A refused write loses nothing: the sealed journals stay on disk and unkept_ is unchanged.
    lastWriteRefusal_ = outcome.refusal;
    lastWriteError_ = outcome.reason;
    return WriteTurn::refused;
}

// writer_ is made and used without a lock, so a call from another thread posts itself to the
// store's thread and returns.
void DefaultsStore::requestWrite()
{
    if (filePath_.isEmpty())
        return;
    if (QThread::currentThread() != thread()) {
        postTo(this, [this] { requestWrite(); });
        return;
    }
    if (!writer_)
        writer_ = std::make_unique<CoalescingRunner>(Clock::system(), 0.0, [this](std::function<void()> done) {
            startWrite(std::move(done));
        }, this);
    writer_->request();
}

// Hands one write to the pool. done is called back on the store's thread, after the result has
// been announced.
void DefaultsStore::startWrite(std::function<void()> done)
{
    {
        QMutexLocker lock(&mutex_);
        // Counted before the pool gets the task, so a waitForWriter that comes right after already
        // waits for it.
        ++writesOut_;
    }
    defaultsWriterPool().start([this, done = std::move(done)] {
        const WriteTurn turn = writePending();
        QMutexLocker lock(&mutex_);
        if (turn != WriteTurn::none)
            untoldTurns_.push_back(turn);
        // Posted while the store still waits for this write to finish.
        postTo(this, [this, done] {
            tellTurns();
            done();
        });
        // The task's last use of the store, made with mutex_ held: once the count reaches 0 the
        // destructor may go on.
        --writesOut_;
        writesFinished_.wakeAll();
    });
}

// Blocks until the writes handed to the pool are through. It must not be called on the writer
// thread, whose own task is counted and would wait for itself.
void DefaultsStore::waitForWriter() const
{
    QMutexLocker lock(&mutex_);
    while (writesOut_ > 0)
        writesFinished_.wait(&mutex_);
}

// Reads writer_ without a lock, so it belongs on the store's thread. Before the first request
// there is no runner and the answer is false.
bool DefaultsStore::isWriting() const
{
    return writer_ && writer_->isRunning();
}

// Takes the waiting results out under the lock and announces them without it, because a slot may
// call back into the store, which locks mutex_ again. When an earlier call took them all, this one
// does nothing.
void DefaultsStore::tellTurns()
{
    std::vector<WriteTurn> turns;
    {
        QMutexLocker lock(&mutex_);
        turns = std::exchange(untoldTurns_, {});
    }
    for (const WriteTurn turn : turns)
        announce(turn);
}

// Drives the retries and the signals. A journal failure that starts a spell of held changes comes
// as failed and emits writeFailed; later failures come as refused and only arm a retry, so
// listeners hear once per spell.
void DefaultsStore::announce(WriteTurn turn)
{
    switch (turn) {
    case WriteTurn::none:
        return;
    case WriteTurn::landed:
        resetRetry();
        return;
    case WriteTurn::caughtUp:
        resetRetry();
        Q_EMIT writesCaughtUp();
        return;
    case WriteTurn::failed:
        armRetry();
        Q_EMIT writeFailed(lastWriteError());
        return;
    case WriteTurn::refused:
        armRetry();
        return;
    }
}

void DefaultsStore::armRetry()
{
    // A failed change while a retry waits leaves its wait as it is.
    if (retryTask_)
        return;
    {
        QMutexLocker lock(&mutex_);
        // The file has caught up since the failure was queued, so there is nothing to retry.
        if (writtenGeneration_ == changeGeneration_)
            return;
    }
    // The waits double: kFirstRetry, twice that, four times that, up to kLongestRetry.
    nextRetry_ = nextRetry_ > 0.0 ? std::min(nextRetry_ * 2.0, kLongestRetry) : kFirstRetry;
    retryTask_ = retryClock_->scheduleAfter(nextRetry_, this, [this] {
        // Cleared before the request, or armRetry would take this retry as still waiting and set
        // no further one.
        retryTask_.reset();
        requestWrite();
    });
}

void DefaultsStore::resetRetry()
{
    // With 0 here the next failure starts again from kFirstRetry.
    nextRetry_ = 0.0;
    if (retryTask_)
        retryClock_->cancel(*retryTask_);
    retryTask_.reset();
}

// Counts only changes that the journal refused. One that is in the journal but not yet in the file
// is already on disk and does not count.
bool DefaultsStore::hasUnsavedChanges() const
{
    QMutexLocker lock(&mutex_);
    return !unkept_.empty();
}

// The last refusal is not cleared by a later success, so it says why a write failed, not whether
// one is failing now; hasUnsavedChanges() answers that.
DefaultsStore::WriteRefusal DefaultsStore::lastWriteRefusal() const
{
    QMutexLocker lock(&mutex_);
    return lastWriteRefusal_;
}

QString DefaultsStore::lastWriteError() const
{
    QMutexLocker lock(&mutex_);
    return lastWriteError_;
}

// Counts changes, not keys: three refused changes of one key count as three. The list grows at its
// end, so its front is the oldest.
std::optional<DefaultsStore::Unwritten> DefaultsStore::unwritten() const
{
    QMutexLocker lock(&mutex_);
    if (unkept_.empty())
        return std::nullopt;
    return Unwritten{static_cast<qint64>(unkept_.size()), unkept_.front().when};
}

// Makes writes fail with this errno value until 0 is passed. With fileOnly the journal still
// accepts changes and only the whole-file write fails.
void DefaultsStore::injectWriteFailure(int systemError, bool fileOnly)
{
    injectedFailureFileOnly_ = fileOnly;
    injectedFailure_ = systemError;
}

// Blocks: it lets the pool finish, then writes on the calling thread. It returns whether no change
// is held in memory any more; while a group is open nothing is written, and held changes remain.
bool DefaultsStore::saveUnsavedChanges()
{
    waitForWriter();
    const WriteTurn turn = writePending();
    tellNow(turn);
    QMutexLocker lock(&mutex_);
    return unkept_.empty();
}

// Tries one short journal append first and falls back to writing the whole file. It returns true
// once no change exists in memory alone.
bool DefaultsStore::keepForExit()
{
    {
        QMutexLocker lock(&mutex_);
        if (unkept_.empty())
            return true;
        // Each key goes in once, with its present value: after refused changes to 1 and then 2,
        // the record holds just 2.
        QStringList keys;
        for (const Unkept& change : unkept_) {
            if (!keys.contains(change.key))
                keys.append(change.key);
        }
        if (appendToJournalLocked(groupRecord(currentValueRecordsLocked(keys))) != 0) {
            // saveUnsavedChanges locks mutex_ itself, so keeping it here would deadlock.
            lock.unlock();
            return saveUnsavedChanges();
        }
        // The changes are safe in the journal, but the generations stay apart, so a later write
        // still brings the file up to date.
        unkept_.clear();
        defaultsStoreLog().notice("defaults suite %{public}@ caught up: the changes held in memory are in its journal", suiteName_);
    }
    tellNow(WriteTurn::caughtUp);
    return true;
}

// On the store's thread the listeners have been told by the time this returns; from another thread
// the telling is posted. The caller must not hold mutex_.
void DefaultsStore::tellNow(WriteTurn turn)
{
    {
        QMutexLocker lock(&mutex_);
        if (turn != WriteTurn::none)
            untoldTurns_.push_back(turn);
    }
    if (QThread::currentThread() == thread())
        tellTurns();
    else
        postTo(this, [this] { tellTurns(); });
}

std::optional<QVariant> DefaultsStore::object(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    auto it = values_.constFind(key);
    if (it == values_.cend())
        return std::nullopt;
    return *it;
}

// This reader and those for text, lists, dictionaries and dates return none unless the stored kind
// matches exactly. boolean, integer and doubleValue convert between kinds instead.
std::optional<QByteArray> DefaultsStore::data(const QString& key) const
{
    auto value = object(key);
    if (!value || value->metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    return value->toByteArray();
}

std::optional<QString> DefaultsStore::string(const QString& key) const
{
    auto value = object(key);
    if (!value || value->metaType().id() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

// One element that is not text gives none for the whole list, whereas an empty list gives an empty
// result.
std::optional<QStringList> DefaultsStore::stringArray(const QString& key) const
{
    auto list = array(key);
    if (!list)
        return std::nullopt;
    QStringList texts;
    for (const QVariant& element : *list) {
        if (element.metaType().id() != QMetaType::QString)
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

std::optional<QVariantList> DefaultsStore::array(const QString& key) const
{
    auto value = object(key);
    if (!value || value->metaType().id() != QMetaType::QVariantList)
        return std::nullopt;
    return value->toList();
}

std::optional<QVariantMap> DefaultsStore::dictionary(const QString& key) const
{
    auto value = object(key);
    if (!value || value->metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

std::optional<Date> DefaultsStore::date(const QString& key) const
{
    auto value = object(key);
    if (!value || !isDate(*value))
        return std::nullopt;
    return value->value<Date>();
}

// A missing key and a kind that does not convert both read as false; object() tells them apart.
bool DefaultsStore::boolean(const QString& key) const
{
    auto value = object(key);
    if (!value || isDate(*value))
        return false;
    switch (value->metaType().id()) {
    case QMetaType::Bool:
        return value->toBool();
    case QMetaType::LongLong:
        return value->toLongLong() != 0;
    case QMetaType::Double:
        return value->toDouble() != 0.0;
    // "YES" and "true" count in any letter case, and "1" as it stands. Other text is false, so the
    // text "2" is false although the integer 2 is true.
    case QMetaType::QString: {
        const QString text = value->toString();
        return text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
    }
    default:
        return false;
    }
}

// Returns 0 for a missing key, for a kind that does not convert and for text that is no number.
qint64 DefaultsStore::integer(const QString& key) const
{
    auto value = object(key);
    if (!value || isDate(*value))
        return 0;
    switch (value->metaType().id()) {
    case QMetaType::Bool:
        return value->toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value->toLongLong();
    case QMetaType::Double:
        return truncatedInteger(value->toDouble());
    case QMetaType::QString: {
        // Tried as an integer first, so that long digit strings keep their exact value, then as a
        // double: " 42 " gives 42, "3.9" gives 3, "1e3" gives 1000 and "abc" gives 0.
        const QString text = value->toString().trimmed();
        bool ok = false;
        const qint64 integer = text.toLongLong(&ok);
        if (ok)
            return integer;
        const double number = text.toDouble(&ok);
        return ok ? truncatedInteger(number) : 0;
    }
    default:
        return 0;
    }
}

double DefaultsStore::doubleValue(const QString& key) const
{
    auto value = object(key);
    if (!value || isDate(*value))
        return 0.0;
    switch (value->metaType().id()) {
    case QMetaType::Bool:
        return value->toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong:
        // Integers beyond 2^53 may be rounded here; integer() returns them exactly.
        return static_cast<double>(value->toLongLong());
    case QMetaType::Double:
        return value->toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double number = value->toString().trimmed().toDouble(&ok);
        return ok ? number : 0.0;
    }
    default:
        return 0.0;
    }
}

void DefaultsStore::set(const QString& key, const QVariant& value)
{
    change(key, value, false);
}

// Differs from set() only in when the file is rewritten: the request goes through heldWrite_. The
// change itself reaches the journal at once in both.
void DefaultsStore::setHeld(const QString& key, const QVariant& value)
{
    change(key, value, true);
}

void DefaultsStore::change(const QString& key, const QVariant& value, bool held)
{
    // An invalid QVariant means no value, so the key is removed; that write is not held back.
    if (!value.isValid()) {
        remove(key);
        return;
    }
    auto storable = storableValue(value);
    if (!storable) {
        // The old value stays, and no signal is sent.
        defaultsStoreLog().error("not storing a value of type %{public}s under %{public}@ in defaults suite %{public}@",
                       value.metaType().name() ? value.metaType().name() : "unknown", key, suiteName_);
        return;
    }
    {
        QMutexLocker lock(&mutex_);
        auto it = values_.constFind(key);
        const QJsonObject encoded = encodeValue(*storable);
        // Compared by encoding, so that a change of kind alone (1 to true) is still a change.
        if (it != values_.cend() && encodeValue(*it) == encoded)
            return;
        // The value and its journal record are set down under one lock, so the journal keeps the
        // order in which values_ changed.
        values_.insert(key, *storable);
        tellLater(noteChangeLocked(key, {{kJournalSet, key}, {kJournalValue, encoded}}));
    }
    // Emitted on the calling thread after the lock is released, so that a directly connected slot
    // can read the store.
    Q_EMIT valueChanged(key);
    if (!held) {
        requestWrite();
        return;
    }
    if (!heldWrite_)
        heldWrite_ = std::make_unique<Debouncer>(*retryClock_, kHeldWriteDelay, [this] { requestWrite(); }, this);
    heldWrite_->trigger();
}

// Records a change already made to values_; the caller holds mutex_. The result is for tellLater.
DefaultsStore::WriteTurn DefaultsStore::noteChangeLocked(const QString& key, const QJsonObject& record)
{
    // A suite in memory only has nothing to write: nothing is left unwritten.
    if (filePath_.isEmpty())
        return WriteTurn::none;
    ++changeGeneration_;
    // Only the thread that opened the group has its changes gathered. Those of other threads are
    // journaled at once as records of their own.
    if (groupDepth_ > 0 && QThread::currentThread() == groupThread_) {
        grouped_.push_back({changeGeneration_, key, record});
        return WriteTurn::none;
    }
    return journalLocked({{changeGeneration_, key, record}});
}

// Returns 0 on success and otherwise an errno value, which refused() puts into words.
int DefaultsStore::appendToJournalLocked(const QJsonObject& record)
{
    if (const int injected = injectedFailureFileOnly_ ? 0 : injectedFailure_.load())
        return injected;
    return journal_.append(journalRecord(record));
}

// Writes the changes as one record. On failure each is held in unkept_ with its own generation, by
// which writePending later knows which of them its file contains.
DefaultsStore::WriteTurn DefaultsStore::journalLocked(const std::vector<GroupedChange>& changes)
{
    std::vector<QJsonObject> records;
    for (const GroupedChange& change : changes)
        records.push_back(change.record);
    const int error = appendToJournalLocked(groupRecord(records));
    if (error == 0)
        return WriteTurn::none;
    const WriteOutcome outcome = refused(error, {});
    lastWriteRefusal_ = outcome.refusal;
    lastWriteError_ = outcome.reason;
    // Read before the list grows: the first held change returns failed, which emits writeFailed,
    // and those after it return refused.
    const bool firstHeld = unkept_.empty();
    for (const GroupedChange& change : changes)
        unkept_.push_back({change.generation, retryClock_->now(), change.key});
    if (!firstHeld)
        return WriteTurn::refused;
    defaultsStoreLog().error("defaults suite %{public}@ keeps its changes in memory until they can be written: %{public}@",
                             suiteName_, outcome.reason);
    return WriteTurn::failed;
}

// Describes the keys as they are now, not as they were when changed; a key no longer present
// becomes a removal.
std::vector<QJsonObject> DefaultsStore::currentValueRecordsLocked(const QStringList& keys) const
{
    std::vector<QJsonObject> records;
    for (const QString& key : keys) {
        const auto value = values_.constFind(key);
        if (value == values_.cend())
            records.push_back({{kJournalRemove, key}});
        else
            records.push_back({{kJournalSet, key}, {kJournalValue, encodeValue(*value)}});
    }
    return records;
}

// Groups nest, and each call needs its closeGroup: until the outermost one closes, the gathered
// changes are in no journal and no file write happens.
void DefaultsStore::openGroup()
{
    QMutexLocker lock(&mutex_);
    if (groupDepth_++ == 0)
        groupThread_ = QThread::currentThread();
}

void DefaultsStore::closeGroup()
{
    {
        QMutexLocker lock(&mutex_);
        if (--groupDepth_ > 0)
            return;
        groupThread_ = nullptr;
        // The gathered changes go out as a single record here, so a replay sees all of the group
        // or none of it.
        if (const std::vector<GroupedChange> changes = std::exchange(grouped_, {}); !changes.empty())
            tellLater(journalLocked(changes));
        // A write that came while the group was open waited for it.
        if (!std::exchange(writeHeldByGroup_, false))
            return;
    }
    // Called without the lock, since the runner it triggers may go straight to startWrite, which
    // takes mutex_.
    requestWrite();
}

// The caller holds mutex_, so the result is only queued and posted; announcing it here would lock
// the mutex a second time.
void DefaultsStore::tellLater(WriteTurn turn)
{
    if (turn == WriteTurn::none)
        return;
    untoldTurns_.push_back(turn);
    postTo(this, [this] { tellTurns(); });
}

void DefaultsStore::setRetryClock(Clock& clock)
{
    // Only the address is kept, so the clock must outlive its use by the store.
    retryClock_ = &clock;
    // A held write waits on the new clock.
    const bool held = heldWrite_ && heldWrite_->isPending();
    // The debouncer got its clock when it was made, so it has to be made anew. A pending write is
    // triggered again and its wait starts over.
    heldWrite_.reset();
    if (held) {
        heldWrite_ = std::make_unique<Debouncer>(*retryClock_, kHeldWriteDelay, [this] { requestWrite(); }, this);
        heldWrite_->trigger();
    }
}

void DefaultsStore::setDate(const QString& key, Date value)
{
    set(key, QVariant::fromValue(value));
}

void DefaultsStore::remove(const QString& key)
{
    {
        QMutexLocker lock(&mutex_);
        // Removing a key that is not there changes nothing: no record, no signal, no write.
        if (values_.remove(key) == 0)
            return;
        tellLater(noteChangeLocked(key, {{kJournalRemove, key}}));
    }
    Q_EMIT valueChanged(key);
    requestWrite();
}

void DefaultsStore::removePersistentDomain()
{
    {
        // Waits for a running write, which could otherwise put the file back after it was removed.
        QMutexLocker writing(&writeMutex_);
        QMutexLocker lock(&mutex_);
        values_.clear();
        if (!filePath_.isEmpty()) {
            // Even here an unreadable file is moved aside and not deleted.
            if (unreadableFileOnDisk_)
                setAsideUnreadableFileLocked();
            else if (QFile::exists(filePath_) && !QFile::remove(filePath_))
                defaultsStoreLog().error("cannot remove the file of defaults suite %{public}@", suiteName_);
            // A journal left behind would bring the removed values back at the next start.
            journal_.removeAll();
        }
        // Nothing is left to write: an empty suite has no file.
        unkept_.clear();
        // Raised and marked as written in one step, so a write still queued finds nothing to do
        // and creates no file.
        ++changeGeneration_;
        writtenGeneration_ = changeGeneration_;
    }
    // The empty key stands for the suite as a whole, as no single key changed.
    Q_EMIT valueChanged(QString());
}

QStringList DefaultsStore::keys() const
{
    QMutexLocker lock(&mutex_);
    return values_.keys();
}

}  // namespace mirn::platform
