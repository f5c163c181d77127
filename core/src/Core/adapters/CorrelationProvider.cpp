/*
 * Answers correlation queries by funnelling the public overloads into the lookup template, which
 * settles identical keys at once, reads a statistical and systematic pair from the repository and
 * returns one of the two or their combination. A COMBINED request goes on through combined and
 * fractions to the uncertainties overloads, which read the parameter database, so it can fail
 * where STAT and SYST for the same pair do not. The exists overloads run the same lookups and
 * therefore fail in the same cases.
 */
#include "Core/adapters/CorrelationProvider.h"

#include "Common/Logger.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/CorrelationRepository.h"
#include "Core/domain/MemoryManager.h"
#include "Core/domain/ParamRouter.h"
#include "Core/domain/Parameter.h"
#include "Core/domain/Parameters.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

using Type = CorrelationProvider::CorrelationType;

// The statistical and the systematic uncertainty of one key, as magnitudes.
struct Uncertainties {
    double stat = 0.0;
    double syst = 0.0;
};

Uncertainties magnitudes(const Parameter& parameter) {
    const auto [stat, syst] = parameter.get_std();
    // Takes the real parts and drops their signs, so a stored -0.3 counts as 0.3 and cannot flip
    // the sign of a combined correlation.
    return {std::abs(stat.real()), std::abs(syst.real())};
}

std::optional<Uncertainties> uncertainties(const ParamId& id) {
    // A type carried by the id wins; the router is asked only when the id has none.
    const ParameterType type = id.parameter_type() ? *id.parameter_type() : ParamRouter::GetType(id.block(), id.id());
    const std::shared_ptr<Parameters> parameters = Parameters::GetInstance(type);
    // Checked before the read so that an absent parameter comes back as nullopt, which lets
    // fractions name the key and the pair in its error.
    if (!parameters->exist(id.block(), id.id())) {
        return std::nullopt;
    }
    return magnitudes(*parameters->get_parameter(id.block(), id.id()));
}

// The measurement's entry in its experiment's observable block, whose keys
// are binned FLHA identifiers; matched as the correlation keys are.
std::optional<Uncertainties> uncertainties(const ExperimentObs& measurement) {
    const std::shared_ptr<BlockAccessor>& blocks = Parameters::GetInstance(ParameterType::OBSERVABLE)->get_accessor();
    const BlockName block("FOBS_" + measurement.experiment);
    if (!blocks->contains(block)) {
        return std::nullopt;
    }
    // The block is keyed by encoded identifiers, so each one is decoded and compared in turn. Keys
    // that do not decode to an observable are skipped, and the first match ends the scan.
    for (const auto& [id, parameter] : blocks->at(block)->getItems()) {
        const std::optional<BinnedObservableId> observable = ObservableMapper::from_binned_flha(id);
        if (observable && *observable == measurement.observable) {
            return magnitudes(*parameter);
        }
    }
    return std::nullopt;
}

bool same(const ParamId& a, const ParamId& b) { return a == b; }

// The same observable measured by two experiments gives two different keys, so such a pair is read
// from the repository and not taken as 1.
bool same(const ExperimentObs& a, const ExperimentObs& b) {
    return a.experiment == b.experiment && a.observable == b.observable;
}

// The uncertainties of `key`, as fractions of its total error.
template <class Key>
Uncertainties fractions(const Key& key, const Key& a, const Key& b) {
    // The key is either a or b; the pair itself serves only the error messages.
    const std::optional<Uncertainties> found = uncertainties(key);
    if (!found) {
        TOLVARIN_FAIL(std::runtime_error, "CorrelationProvider",
                      "Cannot combine the statistical and systematic correlations of", a, "and", b,
                      ": the uncertainties of", key, "are not in the database.");
    }
    const double total = std::hypot(found->stat, found->syst);
    // Stops here because 0 / 0 below would give NaN.
    if (total == 0.0) {
        TOLVARIN_FAIL(std::runtime_error, "CorrelationProvider",
                      "Cannot combine the statistical and systematic correlations of", a, "and", b,
                      ": both uncertainties of", key, "are zero.");
    }
    // Uncertainties 3 and 4 have the total 5 and give 0.6 and 0.8. The squares of the two
    // fractions add up to 1, which keeps a combination of correlations within [-1, 1] in that
    // range, up to rounding.
    return {found->stat / total, found->syst / total};
}

// The correlation of the total errors: the two parts added as covariances.
template <class Key>
double combined(const Key& a, const Key& b, double stat, double syst) {
    // Returns before any uncertainty is read, so a pair without correlations gives 0 even when its
    // uncertainties are missing or zero.
    if (stat == 0.0 && syst == 0.0) {
        return 0.0;
    }
    // With fractions (0.6, 0.8) for a and (0.8, 0.6) for b, a statistical correlation of 1 and a
    // systematic one of 0.5 combine to 0.48 + 0.24 = 0.72.
    const Uncertainties fa = fractions(a, a, b);
    const Uncertainties fb = fractions(b, a, b);
    // Rounding alone can push a full correlation a hair past 1.
    return std::clamp(stat * fa.stat * fb.stat + syst * fa.syst * fb.syst, -1.0, 1.0);
}

// `ask` reads (statistical, systematic) from the repository in the caller's
// form; a and b name the two measurements or parameters it concerns.
template <class Key, class Ask>
double lookup(const Key& a, const Key& b, Type type, Ask ask) {
    // Comes before the repository and the uncertainties are read, so a key paired with itself
    // gives 1 even if neither holds it.
    if (same(a, b)) {
        return 1.0;
    }
    // A copy shares the tables, so a reload meanwhile leaves them valid here.
    const CorrelationRepository repository = MemoryManager::GetInstance()->get_correlation_repository();
    const auto [stat, syst] = ask(repository);
    // STAT and SYST are handed back as stored; only COMBINED needs the uncertainties.
    switch (type) {
    case Type::STAT:
        return stat;
    case Type::SYST:
        return syst;
    case Type::COMBINED:
        return combined(a, b, stat, syst);
    }
    // Reached only by a value outside the enumerators, such as 3 cast to the type.
    TOLVARIN_FAIL(std::invalid_argument, "CorrelationProvider", "Unknown correlation type requested.");
}

SymbolId<ObservableTag> symbol_of(Observables observable) {
    return SymbolId<ObservableTag>(observable_mapping().at(observable));
}

BinnedObservableId unbinned(const SymbolId<ObservableTag>& observable) { return BinnedObservableId{observable, 0.0, 0.0}; }

} // namespace

// The lambda may capture by reference because lookup calls it before returning.
double CorrelationProvider::operator()(const ParamId& a, const ParamId& b, CorrelationType type) const {
    return lookup(a, b, type, [&](const CorrelationRepository& r) { return r.get_correlation(a, b); });
}

double CorrelationProvider::operator()(const ExperimentObs& a, const ExperimentObs& b, CorrelationType type) const {
    return lookup(a, b, type, [&](const CorrelationRepository& r) { return r.get_correlation(a, b); });
}

double CorrelationProvider::get_correlation(const std::string& experiment, const BinnedObservableId& a,
                                            const BinnedObservableId& b, CorrelationType type) const {
    // The experiment is joined to each observable for the identity test and the uncertainties,
    // while the repository is still asked in its one-experiment form.
    return lookup(ExperimentObs(experiment, a), ExperimentObs(experiment, b), type,
                  [&](const CorrelationRepository& r) { return r.get_correlation(experiment, a, b); });
}

double CorrelationProvider::operator()(const std::string& experiment, const BinnedObservableId& a,
                                       const BinnedObservableId& b, CorrelationType type) const {
    return get_correlation(experiment, a, b, type);
}

double CorrelationProvider::get_correlation(const std::string& experiment_a, const BinnedObservableId& a,
                                            const std::string& experiment_b, const BinnedObservableId& b,
                                            CorrelationType type) const {
    // Two equal experiment names with equal observables count as one key here too and give 1.
    return lookup(ExperimentObs(experiment_a, a), ExperimentObs(experiment_b, b), type,
                  [&](const CorrelationRepository& r) { return r.get_correlation(experiment_a, a, experiment_b, b); });
}

double CorrelationProvider::operator()(const std::string& experiment_a, const BinnedObservableId& a,
                                       const std::string& experiment_b, const BinnedObservableId& b,
                                       CorrelationType type) const {
    return get_correlation(experiment_a, a, experiment_b, b, type);
}

double CorrelationProvider::operator()(const std::string& experiment, const SymbolId<ObservableTag>& a,
                                       const SymbolId<ObservableTag>& b, CorrelationType type) const {
    return get_correlation(experiment, unbinned(a), unbinned(b), type);
}

double CorrelationProvider::operator()(const std::string& experiment, Observables a, Observables b,
                                       CorrelationType type) const {
    // Both enumerators are translated before the identity test, even when they are equal. The
    // symbol overload then adds the (0, 0) bin.
    const SymbolId<ObservableTag> first = symbol_of(a);
    const SymbolId<ObservableTag> second = symbol_of(b);
    return (*this)(experiment, first, second, type);
}

// An exact comparison with 0: negative correlations count as existing, a COMBINED value whose
// parts cancel to 0 does not, and a key paired with itself does.
bool CorrelationProvider::exists(const ParamId& a, const ParamId& b, CorrelationType type) const {
    return (*this)(a, b, type) != 0.0;
}

bool CorrelationProvider::exists(const ExperimentObs& a, const ExperimentObs& b, CorrelationType type) const {
    return (*this)(a, b, type) != 0.0;
}

bool CorrelationProvider::exists(const std::string& experiment, const BinnedObservableId& a,
                                 const BinnedObservableId& b, CorrelationType type) const {
    return (*this)(experiment, a, b, type) != 0.0;
}

bool CorrelationProvider::exists(const std::string& experiment_a, const BinnedObservableId& a,
                                 const std::string& experiment_b, const BinnedObservableId& b,
                                 CorrelationType type) const {
    return (*this)(experiment_a, a, experiment_b, b, type) != 0.0;
}

bool CorrelationProvider::exists(const std::string& experiment, const SymbolId<ObservableTag>& a,
                                 const SymbolId<ObservableTag>& b, CorrelationType type) const {
    return (*this)(experiment, a, b, type) != 0.0;
}

bool CorrelationProvider::exists(const std::string& experiment, Observables a, Observables b,
                                 CorrelationType type) const {
    return (*this)(experiment, a, b, type) != 0.0;
}
