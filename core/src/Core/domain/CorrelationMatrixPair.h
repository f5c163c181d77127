#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Common/LhaID.h"
#include "Common/Mapper/ExperimentObs.h"

// Statistical and systematic correlation coefficients of ordered pairs of
// parameters or measurements. After a load both orientations of every pair
// are stored and both maps hold the same keys.
template <class T>
struct CorrelationMatrixPair {
    std::map<std::pair<T, T>, double> stat;
    std::map<std::pair<T, T>, double> syst;
    // Each quantity an entry names, with the entry's place, in the order
    // read: checked against the database once every input is read.
    std::vector<std::pair<T, std::string>> named;
};

// An observable correlation whose FLHA identifiers named no observable when
// its file was read: an observable that a script defines later (in Python)
// takes it up once it is known (CorrelationRepository).
struct UnresolvedObservableCorrelation {
    std::string experiment;
    LhaID id_1;
    LhaID id_2;
    double stat = 0.0;
    double syst = 0.0;
    std::string place;      // "entry 0 of experiment LHCb in \"corr.yaml\"", for messages
    std::size_t file = 0;   // which file of the tables it came from, in the order they were read
    bool replaces = false;  // merged over the tables (a user file) rather than read into them
};

template <>
struct CorrelationMatrixPair<ExperimentObs> {
    std::map<std::pair<ExperimentObs, ExperimentObs>, double> stat;
    std::map<std::pair<ExperimentObs, ExperimentObs>, double> syst;
    // In the order read; an entry leaves the list when its observables are
    // both known.
    std::vector<UnresolvedObservableCorrelation> unresolved;
    // The observable registry's generation at the last attempt to resolve.
    std::uint64_t tried_at = ~std::uint64_t{0};
    // Each experiment the file names, with its place ("experiment LHCb in
    // \"corr.yaml\", line 3"), checked against the measurements read.
    std::vector<std::pair<std::string, std::string>> experiments;
};
