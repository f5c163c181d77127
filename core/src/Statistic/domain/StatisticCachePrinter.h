#pragma once

#include "Statistic/domain/StatCache.h"

#include <ostream>

// A plain-text dump of the statistics manager's cache, for debugging a fit.
// Values take the stream's current number format; nothing is flushed.
class StatisticCachePrinter {
public:
    static void print(const StatCache& cache, std::ostream& out);
};
