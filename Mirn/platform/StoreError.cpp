#include "platform/StoreError.h"

namespace mirn::platform {

StoreError::StoreError(const QString& description) : std::runtime_error(description.toStdString()) {}

}  // namespace mirn::platform
