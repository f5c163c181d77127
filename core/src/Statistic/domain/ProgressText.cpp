/*
 * Formats elapsed times and a fixed-width bar for progress output, and tells whether standard
 * output is a terminal.
 */
#include "Statistic/domain/ProgressText.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include <unistd.h>

namespace progress_text {

std::string format_duration(double seconds) {
    std::ostringstream out;
    if (seconds < 60.0) {
        out << std::fixed << std::setprecision(1) << seconds << "s";
        return out.str();
    }
    // The fraction of a second is dropped, not rounded: 125.9 becomes 125 and prints as 2m05s.
    const auto whole = static_cast<long long>(seconds);
    out << std::setfill('0');
    if (seconds < 3600.0) {
        out << whole / 60 << "m" << std::setw(2) << whole % 60 << "s";
    } else {
        out << whole / 3600 << "h" << std::setw(2) << (whole / 60) % 60 << "m" << std::setw(2) << whole % 60 << "s";
    }
    return out.str();
}

std::string bar(double fraction) {
    constexpr int kWidth = 28;
    // Rounding down keeps the last place empty until the fraction reaches 1: 0.999 * 28 is 27.97,
    // so 27 are filled.
    const int filled = static_cast<int>(std::floor(std::min(1.0, fraction) * kWidth));
    std::string text = "[";
    for (int i = 0; i < kWidth; ++i) {
        text += i < filled ? '#' : '.';
    }
    return text + "]";
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) != 0; }

}  // namespace progress_text
