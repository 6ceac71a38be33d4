#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace mirn {

// Assembles forest maps (and whatever a screen derives from one) on a worker thread, so that a long
// practice log never holds a frame, and hands the result back on the thread the builder was made on.
// Only the newest request lands: an earlier one still running is dropped, and a builder destroyed
// first is told nothing. A request may also run at once, for logs small enough to assemble inside a frame.
class ForestMapBuilder {
public:
    // Under this many sessions a map is assembled in a few milliseconds: inside the frame, so the
    // screen never shows bare paper for it.
    static constexpr std::size_t kInlineSessions = 4000;

    ForestMapBuilder();
    ~ForestMapBuilder();
    ForestMapBuilder(const ForestMapBuilder&) = delete;
    ForestMapBuilder& operator=(const ForestMapBuilder&) = delete;

    // Runs `work` (on the worker, or here when `now`), then `done` with its result here.
    template <class Result>
    void request(std::function<Result()> work, std::function<void(Result)> done, bool now)
    {
        post(
            [work = std::move(work), done = std::move(done)]() -> std::function<void()> {
                auto result = std::make_shared<Result>(work());
                return [done, result] { done(std::move(*result)); };
            },
            now);
    }

    // Whether a request has not landed yet.
    bool isBuilding() const { return building_; }

private:
    using Job = std::function<std::function<void()>()>;
    struct Shared {
        std::mutex mutex;
        QObject* context = nullptr;  // cleared, under the lock, when the builder goes
        std::atomic<std::uint64_t> ticket{0};
    };
    void post(Job job, bool now);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QObject> context_;
    bool building_ = false;
};

}  // namespace mirn
