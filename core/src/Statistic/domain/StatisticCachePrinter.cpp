/*
 * Writes the cached central values and correlations as labelled text, nuisances first, then
 * measurements, then fit parameters, and closes with the sizes. Two templates walk the flat and
 * the nested maps, and the printable overloads give them a streamable form of either key type. The
 * cache is only read.
 */
#include "Statistic/domain/StatisticCachePrinter.h"

namespace {

// A measurement as "<experiment> :: <observable> [<q2_min>, <q2_max>]".
struct MeasurementText {
    // A reference, not a copy: the wrapper must not outlive the key, so it is built inside the
    // output expression that uses it.
    const ExperimentObs& obs;
};

std::ostream& operator<<(std::ostream& out, const MeasurementText& text) {
    return out << text.obs.experiment << " :: " << text.obs.observable.to_string();
}

const ParamId& printable(const ParamId& id) { return id; }
MeasurementText printable(const ExperimentObs& obs) { return MeasurementText{obs}; }

template <class K>
void print_cache_entries(const char* label, const std::map<K, double>& values, std::ostream& out) {
    // The entries follow one another on a single line, and the newline comes after the loop, so an
    // empty map still leaves a blank line.
    for (const auto& [key, value] : values) {
        out << " " << label << " : " << printable(key) << " = " << value;
    }
    out << '\n';
}

template <class K>
void print_cache_rows(const char* label, const std::map<K, std::map<K, double>>& rows, std::ostream& out) {
    // One output line per row; an empty matrix prints nothing.
    for (const auto& [row, entries] : rows) {
        for (const auto& [column, value] : entries) {
            out << " " << label << " : " << printable(row) << " | " << printable(column) << " = " << value;
        }
        out << '\n';
    }
}

}  // namespace

void StatisticCachePrinter::print(const StatCache& cache, std::ostream& out) {
    print_cache_entries("eta_specs_real", cache.eta_specs_real, out);
    print_cache_rows("SigmaEta", cache.SigmaEta, out);
    print_cache_entries("exp_obs", cache.exp_obs, out);
    print_cache_rows("SigmaObs", cache.SigmaObs, out);
    print_cache_entries("p_specs", cache.p_specs, out);
    out << "eta size : " << cache.eta_specs_real.size() << '\n';
    // The column count is read from the first row, which an empty map does not have.
    if (!cache.SigmaEta.empty()) {
        out << "etasigma size : " << cache.eta_specs_real.size() << " | " << cache.SigmaEta.begin()->second.size()
            << '\n';
    }
    out << "p_specs size : " << cache.p_specs.size() << '\n';
    out << "exp_obs : " << cache.exp_obs.size() << '\n';
    if (!cache.SigmaObs.empty()) {
        out << "SigmaObs size : " << cache.SigmaObs.size() << " | " << cache.SigmaObs.begin()->second.size() << '\n';
    }
}
