#include "forest/ForestMapBuilder.h"

#include <QThreadPool>

namespace mirn {

namespace {

// One worker: a newer request waits for the one running, which it makes moot, rather than racing it.
QThreadPool& forestMapWorkers()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(1);
        pool.setObjectName(QStringLiteral("forest maps"));
        return true;
    }();
    (void)sized;
    return pool;
}

}  // namespace

ForestMapBuilder::ForestMapBuilder() : shared_(std::make_shared<Shared>()), context_(std::make_unique<QObject>())
{
    shared_->context = context_.get();
}

ForestMapBuilder::~ForestMapBuilder()
{
    std::lock_guard lock(shared_->mutex);
    shared_->context = nullptr;
}

void ForestMapBuilder::post(Job job, bool now)
{
    const std::uint64_t ticket = ++shared_->ticket;
    if (now) {
        building_ = false;
        job()();
        return;
    }
    building_ = true;
    forestMapWorkers().start([shared = shared_, ticket, job = std::move(job), this]() {
        // A newer request has already been made: this one's map would never be shown.
        if (shared->ticket.load() != ticket)
            return;
        std::function<void()> landing = job();
        std::lock_guard lock(shared->mutex);
        if (!shared->context || shared->ticket.load() != ticket)
            return;
        QMetaObject::invokeMethod(
            shared->context,
            [shared, ticket, landing = std::move(landing), this] {
                // The context lives with the builder, so `this` is alive whenever this runs.
                if (shared->ticket.load() != ticket)
                    return;
                building_ = false;
                landing();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace mirn
