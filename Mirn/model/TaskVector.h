#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace mirn {

// The four cognitive weights of a task. In JSON `administrative` is coded under "logistics" and
// `execution` under "interpersonal"; every encoding, the task record's stored vector included,
// uses those keys.
struct TaskVector {
    double analytical = 0.0;
    double creative = 0.0;
    double administrative = 0.0;
    double execution = 0.0;

    TaskVector() = default;
    TaskVector(double analytical, double creative, double administrative, double execution)
        : analytical(analytical), creative(creative), administrative(administrative), execution(execution)
    {
    }

    // Floating-point comparison of all four weights (so a NaN weight is never equal).
    bool operator==(const TaskVector&) const = default;

    // Unit length; negative weights become 0 after the division, a zero or NaN input gives all zeros.
    TaskVector normalized() const;
    // Index 0...3 (field order) of the largest weight; a tie goes to the earlier index.
    int dominantDimension() const;

    // Throws platform::json::EncodingError for a non-finite weight.
    QJsonObject toJson() const;
    // Missing or null keys read as 0.0; a present value that is not a number throws
    // platform::json::DecodingError.
    static TaskVector fromJson(const QJsonValue& value, const QString& codingPath = {});
};

}  // namespace mirn
