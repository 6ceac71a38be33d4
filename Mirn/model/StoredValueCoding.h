#pragma once

#include "model/TaskVector.h"
#include "model/TrustPillar.h"
#include "platform/ModelValue.h"

#include <vector>

// How the model records keep their value-record attributes: as the records' own JSON.
namespace mirn::platform {

template <>
struct ModelCoding<TaskVector> {
    // A vector with a non-finite weight cannot be coded; it is kept as no value.
    static QJsonValue encode(const TaskVector& vector);
    static std::optional<TaskVector> decode(const QJsonValue& json);
};

template <>
struct ModelCoding<std::vector<TrustPillar>> {
    static QJsonValue encode(const std::vector<TrustPillar>& pillars);
    static std::optional<std::vector<TrustPillar>> decode(const QJsonValue& json);
};

}  // namespace mirn::platform
