#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

// The steps of a MARTY build that run outside programs (the compilers, the
// symbolic programs, make) for several coefficients at once.
namespace marty_build_jobs {

// The cores this process may run on (as nproc counts them).
std::size_t usableCores();

// How many of them run at once: TOLVARIN_JOBS, the job count the project's
// scripts build with, when it is set; else usableCores(). A value that is
// not a whole number from 1 up fails with std::invalid_argument naming it.
std::size_t configuredJobs();

// Runs step(0) ... step(count - 1), at most `jobs` at a time, and returns
// when all have ended: the failure of each step by its index, null for a
// step that succeeded. The commands a step starts inherit the descriptors
// that the calling thread's commands inherit (the build's cache lock), so
// the lock lasts while any of them lives. A step touches nothing another
// step touches.
std::vector<std::exception_ptr> runSteps(std::size_t count, std::size_t jobs,
                                         const std::function<void(std::size_t)>& step);

}  // namespace marty_build_jobs
