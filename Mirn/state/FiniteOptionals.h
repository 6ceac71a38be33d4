#pragma once

#include "platform/Date.h"

#include <QStringList>
#include <cmath>
#include <optional>
#include <type_traits>

namespace mirn {

// Stored JSON cannot hold NaN or infinity: an optional number or date that is not finite is dropped
// before encoding, and its name is collected for the log line.
template <class Value>
void dropIfNotFinite(std::optional<Value>& value, const char* name, QStringList& dropped)
{
    if (!value)
        return;
    bool finite;
    if constexpr (std::is_same_v<Value, platform::Date>)
        finite = value->isFinite();
    else
        finite = std::isfinite(*value);
    if (!finite) {
        value.reset();
        dropped.append(QString::fromLatin1(name));
    }
}

}  // namespace mirn
