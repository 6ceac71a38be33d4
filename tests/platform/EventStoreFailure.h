#pragma once

#include "platform/EventStore.h"

#include <gtest/gtest.h>

#include <functional>

namespace mirn::platform {

// The code an operation fails with; a test failure when it does not fail.
inline EventStoreError::Code eventStoreFailure(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const EventStoreError& error) {
        return error.code();
    }
    ADD_FAILURE() << "the operation did not fail";
    return EventStoreError::Code::unsupported;
}

}  // namespace mirn::platform
