#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mirn::platform {
class DatabaseQueue;
class SqliteConnection;
}  // namespace mirn::platform

namespace mirn {

// The practices database's small writes that a click makes (the forest's marks and names), written on
// a thread of its own so that the caller never waits for the disk's sync. They are written in the order
// they were handed over; what has gathered while the last transaction was syncing goes into the next
// one, so a crash keeps some prefix of them. After `finish()` (the quit) each write runs on its caller's
// thread again, once everything handed over before it is in the file.
// A caller that writes the database itself and waits for it (a practice or a session, whose failure the
// person is told of) holds a `Turn` meanwhile: the thread starts no transaction while one is held, so
// such a write waits at most for the one transaction already under way, never for the marks queued.
class HabitStoreWriter {
public:
    using Statement = std::function<void(platform::SqliteConnection&)>;

    class Turn {
    public:
        // A null writer gives a turn that holds nothing.
        explicit Turn(HabitStoreWriter* writer);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        HabitStoreWriter* writer_;
    };

    explicit HabitStoreWriter(platform::DatabaseQueue& queue);
    // Finishes: nothing handed over is dropped.
    ~HabitStoreWriter();
    HabitStoreWriter(const HabitStoreWriter&) = delete;
    HabitStoreWriter& operator=(const HabitStoreWriter&) = delete;

    // Queues the statement; a statement that throws is skipped, the others of its transaction stay.
    void write(Statement statement);
    // Returns once everything handed over so far has been written (or has failed).
    void waitUntilWritten();
    // Writes what is queued, ends the thread and writes inline from then on.
    void finish();

private:
    void run();
    void writeBatch(std::vector<Statement>& batch, bool onThread);
    // On the thread, before each transaction: waits while a caller holds a turn.
    void giveWayToTurns();

    platform::DatabaseQueue& queue_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::condition_variable turnsOver_;
    int turns_ = 0;
    std::vector<Statement> pending_;
    std::uint64_t handedOver_ = 0;
    std::uint64_t done_ = 0;
    bool finishing_ = false;
    std::thread thread_;
};

}  // namespace mirn
