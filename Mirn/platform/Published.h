#pragma once

#include <QObject>

namespace mirn::platform {

// The setter of a published property: stores the value and sends its change signal, only when the
// value changed.
template <class Owner, class T>
void publish(Owner* owner, T& field, const T& value, void (Owner::*changed)())
{
    if (field == value)
        return;
    field = value;
    Q_EMIT (owner->*changed)();
}

}  // namespace mirn::platform
