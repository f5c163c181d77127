#pragma once

#include <cstddef>
#include <deque>
#include <sstream>
#include <string>

// The messages a decay gave about its bins, so that each is given once: a
// load that finds the bins and the kinematics as they were (the next
// evaluation with nothing changed, a step of a fit that moves a Wilson
// coefficient) says nothing again, and a load that says nothing may be kept
// in place of the next one. A message that changed (another bin, another
// range) is new. The most recent messages are remembered, enough for the
// bins of every lepton and charge of a decay.
class SaidOnce {
public:
    // True the first time `message` is asked about.
    bool first_time(const std::string& message);

    // The parts joined by single blanks, numbers as a stream writes them by
    // default: the text the logger makes of the same parts.
    template <typename First, typename... Rest>
    static std::string joined(const First& first, const Rest&... rest) {
        std::ostringstream out;
        out << first;
        ((out << ' ' << rest), ...);
        return out.str();
    }

private:
    static constexpr std::size_t remembered = 256;
    std::deque<std::string> said;
};
