#include "platform/StoreError.h"

namespace mirn::platform {

StoreError::StoreError(const QString& description, Cause cause) : std::runtime_error(description.toStdString()), cause_(cause)
{
}

}  // namespace mirn::platform
