/*
 * Passes file operations on to a real file manager after giving a list of faults the chance to
 * throw instead. The forwarding methods, fileExists aside, call enter before the real operation,
 * so an injected failure leaves the disk as it was. enter also keeps the record of mutating calls
 * that removedPaths filters. Faults and record are mutable because the const reads pass through
 * enter as well.
 */
#include "FaultInjectingFileManager.h"

#include <QFileInfo>

namespace mirn::test {

void FaultInjectingFileManager::fail(FileOp op, const QString& fileName, int times, int skip, int errorNumber)
{
    failWhere(
        op,
        [fileName](const QString& path, const QString&) {
            return fileName.isEmpty() || QFileInfo(path).fileName() == fileName;
        },
        times, skip, errorNumber);
}

void FaultInjectingFileManager::failWhere(FileOp op, std::function<bool(const QString&, const QString&)> matches,
                                          int times, int skip, int errorNumber)
{
    // Fault holds skip before times, the reverse of the parameters; two swapped ints would still
    // compile.
    faults_.push_back({op, std::move(matches), skip, times, errorNumber});
}

QStringList FaultInjectingFileManager::removedPaths() const
{
    QStringList paths;
    for (const Call& call : calls_) {
        if (call.op == FileOp::remove)
            paths.append(call.path);
    }
    return paths;
}

void FaultInjectingFileManager::enter(FileOp op, const QString& path, const QString& other) const
{
    for (Fault& fault : faults_) {
        // A used-up fault stays in the list with times 0 and is passed over. With skip 1 and times
        // 2, the first matching call passes, the second and third throw, and the fourth passes
        // again.
        if (fault.op != op || fault.times == 0 || !fault.matches(path, other))
            continue;
        // A call let through here still goes on to the later faults, which may throw for it or
        // count it against their own skip.
        if (fault.skip > 0) {
            --fault.skip;
            continue;
        }
        // A negative times is not counted down, so such a fault never runs out.
        if (fault.times > 0)
            --fault.times;
        // Throwing here keeps the failed call out of calls_ and out of the counts of later faults.
        throw platform::FileError::fromErrno(
            QStringLiteral("injected failure on “%1”").arg(QFileInfo(path).fileName()), fault.errorNumber);
    }
    // Recorded before the real operation runs, so an entry shows that the step was attempted, not
    // that it succeeded.
    if (op != FileOp::size && op != FileOp::readPrefix && op != FileOp::readContents && op != FileOp::list)
        calls_.push_back({op, path, other});
}

std::optional<QString> FaultInjectingFileManager::applicationSupportDirectory() const
{
    // Checked first, so it wins over a folder given with setApplicationSupport.
    if (noApplicationSupport_)
        return std::nullopt;
    if (applicationSupport_)
        return applicationSupport_;
    return real_.applicationSupportDirectory();
}

bool FaultInjectingFileManager::fileExists(const QString& path) const
{
    return real_.fileExists(path);
}

qint64 FaultInjectingFileManager::fileSize(const QString& path) const
{
    enter(FileOp::size, path);
    return real_.fileSize(path);
}

QByteArray FaultInjectingFileManager::readPrefix(const QString& path, qint64 maxBytes) const
{
    enter(FileOp::readPrefix, path);
    return real_.readPrefix(path, maxBytes);
}

QByteArray FaultInjectingFileManager::readContents(const QString& path) const
{
    enter(FileOp::readContents, path);
    return real_.readContents(path);
}

QStringList FaultInjectingFileManager::contentsOfDirectory(const QString& path) const
{
    enter(FileOp::list, path);
    return real_.contentsOfDirectory(path);
}

void FaultInjectingFileManager::createDirectory(const QString& path)
{
    enter(FileOp::createDirectory, path);
    real_.createDirectory(path);
}

void FaultInjectingFileManager::copyItem(const QString& source, const QString& destination)
{
    enter(FileOp::copy, source, destination);
    real_.copyItem(source, destination);
}

void FaultInjectingFileManager::moveItem(const QString& source, const QString& destination)
{
    enter(FileOp::move, source, destination);
    real_.moveItem(source, destination);
}

void FaultInjectingFileManager::removeItem(const QString& path)
{
    enter(FileOp::remove, path);
    real_.removeItem(path);
}

void FaultInjectingFileManager::replaceItem(const QString& original, const QString& replacement,
                                            const QString& backupItemName)
{
    enter(FileOp::replace, original, replacement);
    real_.replaceItem(original, replacement, backupItemName);
}

void FaultInjectingFileManager::writeAtomically(const QString& path, const QByteArray& data)
{
    enter(FileOp::write, path);
    real_.writeAtomically(path, data);
}

platform::StaleTemporaries FaultInjectingFileManager::removeStaleTemporaries(
    const QString& folder, const std::function<bool(const QString& target)>& whose)
{
    enter(FileOp::removeTemporaries, folder);
    return real_.removeStaleTemporaries(folder, whose);
}

}  // namespace mirn::test
