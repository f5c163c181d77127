#include "Common/WriterPriorityMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace writer_priority_mutex_test {

namespace {

using namespace std::chrono_literals;

// Once a writer waits, a reader arriving later must queue behind it; with a
// reader-first lock the late reader gets in and a steady stream of readers
// keeps the writer out for good.
TEST(WriterPriorityMutex, LateReadersWaitBehindAWaitingWriter) {
    WriterPriorityMutex mutex;
    std::shared_lock first_reader(mutex);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        std::unique_lock lock(mutex);
        written = true;
    });

    bool late_reader_refused = false;
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        std::thread late_reader([&] {
            if (mutex.try_lock_shared()) {
                mutex.unlock_shared();
            } else {
                late_reader_refused = true;
            }
        });
        late_reader.join();
        if (late_reader_refused) {
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(late_reader_refused);
    EXPECT_FALSE(written);

    first_reader.unlock();
    writer.join();
    EXPECT_TRUE(written);
    // Free again for both kinds.
    EXPECT_TRUE(mutex.try_lock());
    EXPECT_FALSE(mutex.try_lock_shared());
    mutex.unlock();
    EXPECT_TRUE(mutex.try_lock_shared());
    EXPECT_FALSE(mutex.try_lock());
    mutex.unlock_shared();
}

}  // namespace

}  // namespace writer_priority_mutex_test
