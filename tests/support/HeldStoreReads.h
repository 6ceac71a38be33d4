#pragma once

#include "calendar/StoreReadQueue.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

namespace mirn::test {

// Store reads that wait until the test runs and delivers them, as the reading thread would, in the
// order the test chooses.
class HeldStoreReads final : public StoreReadExecutor {
public:
    struct Read {
        std::function<void()> job;
        QPointer<QObject> context;
        std::function<void()> deliver;
    };

    void run(std::function<void()> job, QObject* context, std::function<void()> deliver) override
    {
        reads.push_back(Read{std::move(job), context, std::move(deliver)});
    }

    // Runs and delivers every read, those asked for meanwhile included; with `turnEventLoop` the posted
    // main-thread work runs before each one, so that what follows a delivery may ask for another.
    // Returns how many there were.
    int deliverAll(bool turnEventLoop = true)
    {
        int delivered = 0;
        for (;;) {
            if (turnEventLoop)
                QCoreApplication::processEvents();
            if (reads.empty())
                return delivered;
            Read read = std::move(reads.front());
            reads.pop_front();
            read.job();
            if (read.context)
                read.deliver();
            ++delivered;
        }
    }

    std::deque<Read> reads;
};

}  // namespace mirn::test
