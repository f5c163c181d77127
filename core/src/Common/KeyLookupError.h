#pragma once

#include <stdexcept>

// A name or key that a lookup did not find. An out-of-range error for the
// library's callers; the Python layer raises it as KeyError.
class KeyLookupError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};
