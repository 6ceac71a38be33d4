#include "app/EarlyStoreCheck.h"

#include "platform/BackgroundWork.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

namespace mirn {

namespace {

std::optional<EarlyStoreCheck::FileState> fileStateOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return EarlyStoreCheck::FileState{static_cast<quint64>(info.st_ino), static_cast<qint64>(info.st_size),
                                      static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// No log, or an empty one: the main file holds every committed page.
bool noLogBeside(const QString& path)
{
    const std::optional<EarlyStoreCheck::FileState> log = fileStateOf(path + QStringLiteral("-wal"));
    return !log || log->size == 0;
}

}  // namespace

EarlyStoreCheck::EarlyStoreCheck(const std::optional<QString>& path)
{
    if (!path)
        return;
    path_ = *path;
    before_ = fileStateOf(path_);
    if (!before_ || !noLogBeside(path_)) {
        before_.reset();
        return;
    }
    early_ = QtConcurrent::run(&platform::backgroundPool(), [path = path_] {
        return StoreBackup::quickCheck(path, StoreBackup::QuickCheckReads::fileAlone);
    });
}

EarlyStoreCheck::~EarlyStoreCheck()
{
    // The pooled thread reads the file by name and keeps nothing of this object.
    if (early_.isValid())
        early_.waitForFinished();
}

StoreBackup::QuickCheckReport EarlyStoreCheck::report(const QString& path)
{
    usedEarly_ = false;
    if (before_ && path == path_) {
        const StoreBackup::QuickCheckReport early = early_.result();
        // Written meanwhile (by a session that has since let go of the store): the verdict is of another file.
        if (fileStateOf(path) == before_ && noLogBeside(path)) {
            usedEarly_ = true;
            return early;
        }
    }
    return StoreBackup::quickCheck(path);
}

}  // namespace mirn
