#pragma once

#include <clocale>
#include <locale.h>

// Puts the C locale in force for the C library's number reading and
// writing (strtod, printf) on the calling thread for the lifetime of the
// object, whatever locale the host program set (Python's locale.setlocale
// changes the process's C locale). For code that reads or writes data files
// through the C library, so that a decimal comma never reaches a file.
// Other threads keep their locale; nesting is allowed.
class ScopedCLocale {
public:
    ScopedCLocale();
    ~ScopedCLocale();
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_ = nullptr;
};
