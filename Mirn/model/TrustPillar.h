#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace mirn {

// One reason shown beside a block; identified by `id`.
struct TrustPillar {
    QString id;
    QString category;
    QString label;
    QString explanation;

    bool operator==(const TrustPillar&) const = default;

    QJsonObject toJson() const;
    // All four keys are required; throws platform::json::DecodingError.
    static TrustPillar fromJson(const QJsonValue& value, const QString& codingPath = {});
};

}  // namespace mirn
