#include "practices/HabitStoreWriter.h"

#include "platform/DatabaseQueue.h"

#include <exception>
#include <utility>

namespace mirn {

namespace {

// A transaction refused as a whole (the file locked by another process past the busy wait, a full disk
// that frees up) is tried again a few times before its writes are given up, as a synchronous caller's were.
constexpr int kAttempts = 3;

}  // namespace

HabitStoreWriter::HabitStoreWriter(platform::DatabaseQueue& queue) : queue_(queue) {}

HabitStoreWriter::Turn::Turn(HabitStoreWriter* writer) : writer_(writer)
{
    if (!writer_)
        return;
    std::lock_guard lock(writer_->mutex_);
    ++writer_->turns_;
}

HabitStoreWriter::Turn::~Turn()
{
    if (!writer_)
        return;
    std::lock_guard lock(writer_->mutex_);
    if (--writer_->turns_ == 0)
        writer_->turnsOver_.notify_all();
}

HabitStoreWriter::~HabitStoreWriter()
{
    finish();
}

void HabitStoreWriter::write(Statement statement)
{
    std::unique_lock lock(mutex_);
    if (finishing_) {
        // After the quit: in order behind whatever the thread still writes, then here.
        written_.wait(lock, [this] { return done_ >= handedOver_; });
        lock.unlock();
        std::vector<Statement> one;
        one.push_back(std::move(statement));
        writeBatch(one, false);
        return;
    }
    pending_.push_back(std::move(statement));
    ++handedOver_;
    // Started with the first write: most stores of a run (and of the tests) never write here.
    if (!thread_.joinable())
        thread_ = std::thread(&HabitStoreWriter::run, this);
    wake_.notify_one();
}

void HabitStoreWriter::waitUntilWritten()
{
    std::unique_lock lock(mutex_);
    const std::uint64_t target = handedOver_;
    written_.wait(lock, [this, target] { return done_ >= target; });
}

void HabitStoreWriter::finish()
{
    {
        std::lock_guard lock(mutex_);
        if (finishing_)
            return;
        finishing_ = true;
    }
    wake_.notify_all();
    // No thread is started once `finishing_` is set, so `thread_` holds still here.
    if (thread_.joinable())
        thread_.join();
}

void HabitStoreWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !pending_.empty() || finishing_; });
        if (pending_.empty())
            return;
        std::vector<Statement> batch;
        batch.swap(pending_);
        lock.unlock();
        writeBatch(batch, true);
        lock.lock();
        done_ += batch.size();
        written_.notify_all();
    }
}

void HabitStoreWriter::giveWayToTurns()
{
    std::unique_lock lock(mutex_);
    turnsOver_.wait(lock, [this] { return turns_ == 0; });
}

void HabitStoreWriter::writeBatch(std::vector<Statement>& batch, bool onThread)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Only the thread gives way: after the quit the caller writing inline may hold a turn itself.
        if (onThread)
            giveWayToTurns();
        try {
            queue_.write([&batch](platform::SqliteConnection& db) {
                for (Statement& statement : batch) {
                    try {
                        statement(db);
                    } catch (const std::exception&) {
                        // Quiet, like the synchronous writes were: the rest of the batch still goes in.
                    }
                }
            });
            return;
        } catch (const std::exception&) {
        }
    }
}

}  // namespace mirn
