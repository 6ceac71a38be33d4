#pragma once

#include "platform/FileManager.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace mirn::test {

enum class FileOp { size, readPrefix, readContents, list, createDirectory, copy, move, remove, replace, write, removeTemporaries };

// The real file system, with failures injected at chosen steps and every mutating call recorded.
// A fault matches calls of one operation by the file name of their first path (or any call with an
// empty name), lets `skip` matching calls through, then fails the next `times` ones (-1: all).
class FaultInjectingFileManager : public platform::FileManager {
public:
    struct Call {
        FileOp op;
        QString path;
        QString other;  // the destination of a copy or move, the replacement of a replace
    };

    void fail(FileOp op, const QString& fileName = {}, int times = 1, int skip = 0, int errorNumber = 5 /* EIO */);
    void failWhere(FileOp op, std::function<bool(const QString& path, const QString& other)> matches, int times = 1,
                   int skip = 0, int errorNumber = 5);
    // Reports no Application Support folder at all.
    void setNoApplicationSupport() { noApplicationSupport_ = true; }
    void setApplicationSupport(const QString& folder) { applicationSupport_ = folder; }

    const std::vector<Call>& calls() const { return calls_; }
    QStringList removedPaths() const;

    std::optional<QString> applicationSupportDirectory() const override;
    bool fileExists(const QString& path) const override;
    qint64 fileSize(const QString& path) const override;
    QByteArray readPrefix(const QString& path, qint64 maxBytes) const override;
    QByteArray readContents(const QString& path) const override;
    QStringList contentsOfDirectory(const QString& path) const override;
    void createDirectory(const QString& path) override;
    void copyItem(const QString& source, const QString& destination) override;
    void moveItem(const QString& source, const QString& destination) override;
    void removeItem(const QString& path) override;
    void replaceItem(const QString& original, const QString& replacement, const QString& backupItemName) override;
    void writeAtomically(const QString& path, const QByteArray& data) override;
    platform::StaleTemporaries removeStaleTemporaries(const QString& folder,
                                                      const std::function<bool(const QString& target)>& whose) override;

private:
    struct Fault {
        FileOp op;
        std::function<bool(const QString&, const QString&)> matches;
        int skip;
        int times;
        int errorNumber;
    };
    void enter(FileOp op, const QString& path, const QString& other = {}) const;

    platform::LocalFileManager real_;
    mutable std::vector<Fault> faults_;
    mutable std::vector<Call> calls_;
    bool noApplicationSupport_ = false;
    std::optional<QString> applicationSupport_;
};

}  // namespace mirn::test
