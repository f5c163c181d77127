#pragma once

namespace tolvarin {

// Release of the library, reported to Python as pytolvarin.__version__.
inline constexpr const char* kVersion = "1.0.3";

}  // namespace tolvarin
