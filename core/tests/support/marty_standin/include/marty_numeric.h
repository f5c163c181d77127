#pragma once

// The part of the test MARTY installation that numeric libraries use: kept
// apart from the symbolic engine so that their sources compile quickly.

#include <complex>
#include <initializer_list>
#include <limits>
#include <string>

using real_t = double;
using complex_t = std::complex<double>;

namespace csl {

// A parameter of a numeric library; reading it before it was set fails.
template <class T>
struct InitSanitizer {
    explicit InitSanitizer(const char* name) : name(name) {}
    InitSanitizer(const InitSanitizer&) = delete;
    InitSanitizer& operator=(const InitSanitizer&) = delete;
    T get() const;
    std::string name;
    T value{std::numeric_limits<double>::quiet_NaN()};
};

[[noreturn]] void throw_unset_parameter(const std::string& name);

template <class T>
T InitSanitizer<T>::get() const {
    if (value != value) throw_unset_parameter(name);
    return value;
}

}  // namespace csl

namespace marty_standin {
void setMu(double mu);
double mu();
// The Standard-Model LO matching value of a coefficient at the scale set by
// setMu, from its inputs in the order the installation declares them (real
// inputs with a zero imaginary part).
complex_t sm_lo(const char* coefficient, std::initializer_list<complex_t> inputs);
}  // namespace marty_standin
