/*
 * Keeps the latest progress event behind one mutex: writers replace it whole and readers take a
 * copy, so a poller never sees a half-written event.
 */
#include "Statistic/domain/StatisticProgressMonitor.h"

#include <algorithm>
#include <utility>

void StatisticProgressMonitor::reset(const std::string& phase, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex);
    current = StatisticProgressEvent{};
    current.phase = phase;
    current.message = message;
    current.sequence = next_sequence++;
}

void StatisticProgressMonitor::update(StatisticProgressEvent event) {
    std::lock_guard<std::mutex> lock(mutex);
    if (event.fraction < 0.0) {
        event.fraction = 0.0;
    } else if (event.fraction > 1.0) {
        event.fraction = 1.0;
    }
    // Overwrites any sequence the caller set; numbering under the lock keeps the numbers in
    // storing order.
    event.sequence = next_sequence++;
    current = std::move(event);
}

StatisticProgressEvent StatisticProgressMonitor::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex);
    return current;
}
