#pragma once

#include <pthread.h>

// A reader-writer lock under which a waiting writer goes before readers that
// arrive after it. std::shared_mutex on glibc lets new readers in while a
// writer waits, so a script registering a name could wait for as long as
// worker threads keep looking names up. Not recursive: a thread that holds
// the lock must not take it again.
// Meets the SharedMutex requirements, for std::shared_lock and std::unique_lock.
class WriterPriorityMutex {
public:
    WriterPriorityMutex();
    ~WriterPriorityMutex();
    WriterPriorityMutex(const WriterPriorityMutex&) = delete;
    WriterPriorityMutex& operator=(const WriterPriorityMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();
    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

private:
    pthread_rwlock_t lock_;
};
