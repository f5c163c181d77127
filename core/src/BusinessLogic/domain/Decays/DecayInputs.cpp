/*
 * Reads and checks the inputs of the decays, and settles the order, thread count and result form
 * they work with. The readers in the header go through checked_value, so a bad input throws before
 * it reaches any arithmetic. b_to_s_coefficients asks run_order for each group separately, so one
 * group run to a lower order does not lower the others.
 */
#include "BusinessLogic/domain/Decays/DecayInputs.h"

#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/ObservableMapper.h"

#include <cmath>
#include <complex>
#include <set>
#include <stdexcept>
#include <string>

namespace decay_inputs {

bool holds_positive_quantities(const BlockName& block) {
    // Asked at every read of every load: the length picks the one or two
    // names to compare.
    const std::string& name = block.canonical();
    // A new block has to go under the case of its name's length; under another case it would never
    // match.
    switch (name.size()) {
        case 4: return name == "MASS";
        case 5: return name == "FMASS" || name == "FLIFE";
        case 6: return name == "FCONST";
        default: return false;
    }
}

scalar_t checked_value(ObsParameterPort& port, const ParamId& id) {
    const scalar_t value = port(id, DataType::VALUE);
    const std::complex<double> z = value;
    if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Input", id.block(), id.id().to_string(),
                      "must be finite, got", z);
    }
    // Zero is refused along with negative values, and only the real part is tested. NaN has
    // already failed the finiteness check above.
    if (holds_positive_quantities(id.block()) && !(z.real() > 0.0)) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Input", id.block(), id.id().to_string(),
                      "(a mass, lifetime or decay constant) must be positive, got", z.real());
    }
    return value;
}

Observables builtin_observable(const SymbolId<ObservableTag>& id) { return ObservableMapper::enum_of(id).value(); }

std::vector<ObservableValue> single_value(Observables observable, double value) {
    return {ObservableValue{SymbolId<ObservableTag>(observable_mapping().at(observable)), value, std::nullopt}};
}

std::size_t thread_count_for(std::size_t n, unsigned reported) {
    // With 4 reported, requests of 0 and 8 both give 4 and a request of 3 gives 3; with 0
    // reported, every request gives 1.
    const std::size_t hw = reported == 0 ? 1 : reported;
    if (n == 0) {
        return hw;
    }
    if (n > hw) {
        TOLVARIN_LOG(WARN, "", "Requested", n, "threads, but only", hw, "are available. Using", hw, "threads instead.");
        return hw;
    }
    return n;
}

QCDOrder run_order(IObsWilsonProxy& proxy, WGroup group, QCDOrder order) {
    const std::set<QCDOrder> run = proxy.get_run_orders(GroupMapper::to_id(group), proxy.get_basis());
    QCDOrder reached = QCDOrder::NONE;
    // The orders must ascend, since the first one not run ends the search: a request for NNLO with
    // only LO and NNLO run gives LO. If LO itself is not run, the result is NONE.
    for (const QCDOrder at : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
        if (at > order || run.count(at) == 0) {
            break;
        }
        reached = at;
    }
    return reached;
}

std::map<WCoef, std::complex<double>> b_to_s_coefficients(IObsWilsonProxy& proxy, QCDOrder order) {
    const auto read = [&](WGroup group) {
        return proxy.getAFR(group, run_order(proxy, group, order), ContributionType::TOTAL);
    };
    auto B = read(WGroup::B);
    auto BPrime = read(WGroup::BPrime);
    auto BScalar = read(WGroup::BScalar);
    std::map<WCoef, std::complex<double>> coefficients;
    // BPrime comes last, so its value wins for a key that another group also holds.
    for (const auto* group : {&B, &BScalar, &BPrime}) {
        for (const auto& [coefficient, value] : *group) {
            coefficients[coefficient] = static_cast<std::complex<double>>(value);
        }
    }
    return coefficients;
}

void fail_foreign_observable(Observables observable, const std::string& decay_name) {
    TOLVARIN_FAIL(std::out_of_range, "IndexError", "Observable", observable_mapping().at(observable),
                  "doesn't belong to the decay", decay_name);
}

}  // namespace decay_inputs
