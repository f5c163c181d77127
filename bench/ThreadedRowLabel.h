#pragma once

// The label of a benchmark row measured at several thread counts: the count,
// the cores the process may run on (taskset) and the one-minute load average
// when the row ends, so that a scaling figure is read with the load it was
// measured under. With MeasureProcessCPUTime the CPU column of such a row is
// the CPU of every thread: equal columns at 1 and 4 threads mean the work
// divides without overhead whatever the load did to the wall time.

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string threaded_row_label(long threads) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : -1;
    double load = -1.0;
    getloadavg(&load, 1);
    char text[96];
    std::snprintf(text, sizeof text, "%ld threads, %d cores, load %.2f", threads, cores, load);
    return text;
}
