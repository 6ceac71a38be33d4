#pragma once

#include <QString>
#include <stdexcept>

namespace mirn::platform {

// A failure of the object store: a file that cannot be opened or is not a store of a version this
// build reads, a failed fetch or save, or use of a closed store.
class StoreError : public std::runtime_error {
public:
    enum class Cause { other, diskFull };

    explicit StoreError(const QString& description, Cause cause = Cause::other);
    // Readable text for logs and alerts.
    QString description() const { return QString::fromUtf8(what()); }
    // The file could not grow: its disk (or its quota) is full.
    bool isDiskFull() const { return cause_ == Cause::diskFull; }

private:
    Cause cause_;
};

}  // namespace mirn::platform
