#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

// Worker threads of the decays' tables: each range of items on a thread of
// its own, every started thread joined before the call returns or throws.
namespace decay_workers {

using Range = std::pair<std::size_t, std::size_t>;
using Starter = std::thread (*)(std::function<void()>);

// `items` split into at most `workers` consecutive ranges [first, end) of
// ceil(items / workers) items, the last one shorter; none for no items or
// no workers.
std::vector<Range> split(std::size_t items, std::size_t workers);

// A thread running `work`.
std::thread start_thread(std::function<void()> work);

// Runs work(t, first, end) for range t on a thread started by `start`. The
// first exception of a worker is kept (the others finish their ranges);
// when a thread cannot be started, no further one is, those running are
// joined and the start failure is raised. Otherwise the kept exception is
// raised after all are joined.
void run(const std::vector<Range>& ranges, const std::function<void(std::size_t, std::size_t, std::size_t)>& work,
         Starter start = start_thread);

}  // namespace decay_workers
