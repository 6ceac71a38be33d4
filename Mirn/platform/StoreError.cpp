/*
 * Keeps the text as UTF-8, which description() reads back from what().
 */
#include "platform/StoreError.h"

namespace mirn::platform {

StoreError::StoreError(const QString& description, std::optional<FileRefusal> refusal)
    : std::runtime_error(description.toStdString()), refusal_(refusal)
{
}

}  // namespace mirn::platform
