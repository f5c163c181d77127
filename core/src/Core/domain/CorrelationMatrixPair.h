#pragma once

#include <map>
#include <utility>

// Statistical and systematic correlation coefficients of ordered pairs of
// parameters or measurements. After a load both orientations of every pair
// are stored and both maps hold the same keys.
template <class T>
struct CorrelationMatrixPair {
    std::map<std::pair<T, T>, double> stat;
    std::map<std::pair<T, T>, double> syst;
};
