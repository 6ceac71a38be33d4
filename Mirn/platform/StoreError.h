#pragma once

#include "platform/FileRefusal.h"

#include <QString>
#include <optional>
#include <stdexcept>

namespace mirn::platform {

// A failure of the object store: a file that cannot be opened or is not a store of a version this
// build reads, a failed fetch or save, or use of a closed store.
class StoreError : public std::runtime_error {
public:
    // `refusal`: why the file would not take a write, when that is what failed.
    explicit StoreError(const QString& description, std::optional<FileRefusal> refusal = std::nullopt);
    // Readable text for logs and alerts.
    QString description() const { return QString::fromUtf8(what()); }
    std::optional<FileRefusal> refusal() const { return refusal_; }
    // The file could not grow: its disk (or its quota) is full.
    bool isDiskFull() const { return refusal_ == FileRefusal::noRoom; }

private:
    std::optional<FileRefusal> refusal_;
};

}  // namespace mirn::platform
