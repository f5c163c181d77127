#pragma once

#include <cstdint>
#include <string>

namespace progress_text {

// "5.0s" below a minute (one decimal), "2m05s" below an hour, "1h02m05s".
std::string format_duration(double seconds);

// "[" + 28 places, the first floor(min(1, fraction) * 28) of them '#' and the
// rest '.', + "]".
std::string bar(double fraction);

// Whether standard output is a terminal, which shows a line redrawn over
// the one before; a file or a pipe keeps every line written to it.
bool stdout_is_terminal();

}  // namespace progress_text
