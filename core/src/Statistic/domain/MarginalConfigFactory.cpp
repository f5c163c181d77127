/*
 * Turns a stored combined uncertainty, of a parameter or of a measurement, into the numbers that
 * fix a one-dimensional distribution. The create overloads choose the configuration by the
 * requested type and read the proxy given at construction, except that a FLAT request with a
 * nuisance specification uses the bounds written there and never reaches the proxy. That overload
 * passes its other types on to the plain parameter overload. Unsupported types end in an exception
 * rather than a default.
 */
#include "Statistic/domain/MarginalConfigFactory.h"

#include "Statistic/domain/StatisticNumbers.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

namespace {

// A flat distribution on [c - sqrt(3) s, c + sqrt(3) s] has mean c and
// standard deviation s.
constexpr double kFlatHalfWidth = 1.7320508075688772;

std::string lowered_name(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Names match regardless of case, while the experiment and both q2 edges must be exactly equal, so
// two bins of one observable stay apart. There is no tolerance: edges of 1.1 and 1.1000001 belong
// to different bins.
bool same_measurement(const ExperimentObs& a, const ExperimentObs& b) {
    return a.experiment == b.experiment &&
           lowered_name(a.observable.id.name) == lowered_name(b.observable.id.name) &&
           a.observable.q2_min == b.observable.q2_min && a.observable.q2_max == b.observable.q2_max;
}

[[noreturn]] void fail_unknown_marginal_type() { throw std::invalid_argument("Unknown marginal type"); }

}  // namespace

MarginalConfigFactory::MarginalConfigFactory(std::shared_ptr<IStatParameterProxy> parameter_proxy_)
    : parameter_proxy(std::move(parameter_proxy_)) {
    if (!parameter_proxy) {
        throw std::invalid_argument("MarginalConfigFactory: parameter_proxy is null");
    }
}

MarginalConfig MarginalConfigFactory::create(ParamId id, MarginalType type) const {
    switch (type) {
        case MarginalType::GAUSSIAN:
        case MarginalType::FLAT: {
            const double c = static_cast<double>((*parameter_proxy)(id, DataType::VALUE));
            const double sigma = static_cast<double>((*parameter_proxy)(id, DataType::STD_COMBINED));
            if (type == MarginalType::GAUSSIAN) {
                return GaussianMarginalCfg(c, sigma);
            }
            // With c = 10 and sigma = 2, h is about 3.46 and the range about [6.54, 13.46].
            const double h = sigma * kFlatHalfWidth;
            return FlatMarginalCfg(c - h, c + h);
        }
        case MarginalType::HALF_GAUSSIAN:
            throw std::logic_error("MarginalConfigFactory: HALF_GAUSSIAN parameter marginals are not implemented");
        case MarginalType::LIKELIHOOD:
            throw std::logic_error("MarginalConfigFactory: LIKELIHOOD parameter marginals are not implemented");
    }
    fail_unknown_marginal_type();
}

MarginalConfig MarginalConfigFactory::create(ParamId id, MarginalType type, const NuisanceSpec& spec) const {
    // Only block and code are compared, so the parameter type of id plays no part in the match.
    if (!(spec.param_id.block() == id.block()) || !(spec.param_id.id() == id.id())) {
        throw std::invalid_argument("MarginalConfigFactory: nuisance specification does not match parameter block/code");
    }
    if (type == MarginalType::FLAT) {
        const auto [lower, upper] = spec.bounds;
        // Equal bounds are refused too, so a specification left at its default (0, 0) cannot
        // become a flat range.
        if (!(is_finite_value(lower) && is_finite_value(upper) && upper > lower)) {
            throw std::invalid_argument("MarginalConfigFactory: flat nuisance bounds must be finite and strictly ordered");
        }
        return FlatMarginalCfg(lower, upper);
    }
    // The width now comes from the stored uncertainty; the specification's bounds are ignored.
    return create(ParamId(id), type);
}

MarginalConfig MarginalConfigFactory::create(ExperimentObs obs, MarginalType type) const {
    const std::map<ExperimentObs, double> sigmas = (*parameter_proxy)(obs.observable, DataType::STD_COMBINED);
    switch (type) {
        case MarginalType::GAUSSIAN:
        case MarginalType::FLAT: {
            // The scan applies same_measurement instead of the map's own key order; the first
            // match wins if several entries differ only in the case of the name.
            const auto found = std::find_if(sigmas.begin(), sigmas.end(),
                                            [&](const auto& entry) { return same_measurement(entry.first, obs); });
            if (found == sigmas.end()) {
                throw std::out_of_range(
                    "MarginalConfigFactory: no combined uncertainty found for the requested observable");
            }
            const double sigma = found->second;
            if (type == MarginalType::GAUSSIAN) {
                return GaussianMarginalCfg(0.0, sigma);
            }
            const double a = -kFlatHalfWidth * sigma;
            return FlatMarginalCfg(a, -a);
        }
        case MarginalType::HALF_GAUSSIAN:
            throw std::logic_error("MarginalConfigFactory: HALF_GAUSSIAN observable marginals are not implemented");
        case MarginalType::LIKELIHOOD:
            throw std::logic_error("MarginalConfigFactory: LIKELIHOOD observable marginals are not implemented");
    }
    fail_unknown_marginal_type();
}
