#pragma once

#include "BusinessLogic/domain/ObservablePortsConfig.h"
#include "BusinessLogic/domain/ObservableValue.h"
#include "Common/Mapper/DataType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/wcoef_ids.h"
#include "Common/Mapper/Observables.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/WGroup.h"
#include "Common/ParamId.h"
#include "Math/domain/linalg/scalar.h"

#include <complex>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

class IObsWilsonProxy;

// What the leptonic, semileptonic, mixing and kaon decays share when they
// read their inputs and hand back a value.
namespace decay_inputs {

// Identifiers of the Standard-Model, flavour and decay inputs.
inline ParamId sm_id(const char* block, const LhaID& id) { return ParamId(ParameterType::SM, BlockName(block), id); }
inline ParamId flavour_id(const char* block, const LhaID& id) {
    return ParamId(ParameterType::FLAVOR, BlockName(block), id);
}
inline ParamId decay_id(const char* block, const LhaID& id) {
    return ParamId(ParameterType::DECAY, BlockName(block), id);
}

// hbar in GeV s: a lifetime in seconds divided by it is in GeV^-1.
inline constexpr double hbar_GeV_s = 6.58211889e-25;

// The central value of one parameter, refused with a ValueError naming its
// block and entry when it is not finite or, for a mass, lifetime or decay
// constant (blocks MASS, FMASS, FLIFE, FCONST), not positive: such an input
// would give a number of the wrong sign or NaN without a word.
scalar_t checked_value(ObsParameterPort& port, const ParamId& id);

// That value as a scalar_t for the library's arithmetic, as a plain complex
// number for CKM products, or its real part for a real input (a
// non-negligible imaginary part is warned about by the conversion).
inline scalar_t scalar_value(ObsParameterPort& port, const ParamId& id) { return checked_value(port, id); }
inline std::complex<double> complex_value(ObsParameterPort& port, const ParamId& id) {
    return checked_value(port, id);
}
inline double real_value(ObsParameterPort& port, const ParamId& id) {
    return static_cast<double>(checked_value(port, id));
}

// A lifetime stored in seconds, in GeV^-1.
inline double lifetime_per_GeV(ObsParameterPort& port, const ParamId& id) {
    return static_cast<double>(checked_value(port, id) / scalar_t(hbar_GeV_s, 0.0));
}

// The built-in observable of an identifier, letter case ignored;
// std::bad_optional_access for any other name, custom observables included.
Observables builtin_observable(const SymbolId<ObservableTag>& id);

// The one unbinned result of an observable, under its name.
std::vector<ObservableValue> single_value(Observables observable, double value);

// The worker-thread count a threaded decay stores for a request of n, given
// the count the platform reports (1 when it reports none): that count for 0
// and, with a warning, for a request above it; n otherwise.
std::size_t thread_count_for(std::size_t n, unsigned reported);

// The order at which a decay of order `order` reads `group` at the hadronic
// scale in the reader's present basis: `order`, or the highest one up to
// which the group is run there when that is lower (BPrime runs at LO only,
// BScalar to NLO, B in the traditional basis to NLO). A read above it fails.
QCDOrder run_order(IObsWilsonProxy& proxy, WGroup group, QCDOrder order);

// The coefficients of the b -> s decays at the hadronic scale: the groups B,
// BScalar and BPrime in that order (a key met again is overwritten), each
// the sum of the QCD orders up to `order`, or up to the highest the group is
// run to.
std::map<WCoef, std::complex<double>> b_to_s_coefficients(IObsWilsonProxy& proxy, QCDOrder order);

// Fails (IndexError) for an observable that is not one of the decay's.
[[noreturn]] void fail_foreign_observable(Observables observable, const std::string& decay_name);

// An observable of a decay into a charged or a neutral B variant: the charge
// it is computed for and the member that computes it.
template <class Decay, class Charge>
struct ChargedObservable {
    Observables observable;
    Charge charge;
    double (Decay::*value)();
};

// Sets the decay to the observable's charge and computes it.
template <class Decay, class Charge, std::size_t N>
std::vector<ObservableValue> compute_charged(Decay& decay, const ChargedObservable<Decay, Charge> (&rows)[N],
                                             Observables observable) {
    for (const ChargedObservable<Decay, Charge>& row : rows) {
        if (row.observable == observable) {
            decay.set_cfg_flags(row.charge);
            return single_value(observable, (decay.*row.value)());
        }
    }
    fail_foreign_observable(observable, decay.get_name());
}

}  // namespace decay_inputs
