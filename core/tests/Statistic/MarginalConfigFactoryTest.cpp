// Marginal configurations for parameters and measurements, over a stub
// parameter port, and the correlation matrices of the covariance transformer.
#include "Statistic/domain/CovarianceTransformer.h"
#include "Statistic/domain/MarginalConfigFactory.h"

#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace marginal_config_factory_test {

namespace {

// Not-a-number compares false with everything, so a check written as lower >= upper would let it
// through. The bad-bound and bad-uncertainty cases below therefore need it beside the merely
// reversed values.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The parameter carries the type SM here, while the specifications in the bounds test may omit it
// and still have to match.
const ParamId kTop(ParameterType::SM, BlockName("SMINPUTS"), LhaID{6});
// The spelling of this symbol differs in letter case from the one the stub answers with, so the
// measurement tests pass only if symbol ids compare without regard to case.
const BinnedObservableId kObs{SymbolId<ObservableTag>("BR_Bs_mumu"), 0.0, 0.0};

// Every parameter: value 1.0, combined uncertainty 0.1, statistical
// uncertainty from `stat` (0 when absent); the measurement kObs by LHCb
// with combined uncertainty 0.3.
class StubParameters : public IStatParameterProxy {
public:
    std::shared_ptr<Parameter> get_param(const ParamId&) const override { return nullptr; }
    std::shared_ptr<Parameter> get_param(const std::string&, const LhaID&) const override { return nullptr; }
    // Only VALUE and STD_STAT are told apart; any other data type, the combined uncertainty among
    // them, is answered with 0.1.
    scalar_t operator()(const ParamId& id, DataType what) const override {
        if (what == DataType::VALUE) return 1.0;
        if (what == DataType::STD_STAT) {
            const auto found = stat.find(id);
            return found == stat.end() ? 0.0 : found->second;
        }
        return 0.1;
    }
    std::map<ExperimentObs, double> operator()(const SymbolId<ObservableTag>&, DataType) const override { return {}; }
    // Echoes the requested q2 bin but respells the observable name, so a caller that looks up its
    // own key finds 0.3 only through case-insensitive symbol comparison.
    std::map<ExperimentObs, double> operator()(const BinnedObservableId& obs, DataType) const override {
        return {{ExperimentObs("LHCb", BinnedObservableId{SymbolId<ObservableTag>("br_bs_MUMU"), obs.q2_min, obs.q2_max}),
                 0.3}};
    }
    scalar_t operator()(const std::string&, const LhaID&, DataType) const override { return 0.0; }
    std::map<ExperimentObs, std::shared_ptr<Parameter>> get_obs_param(const BinnedObservableId&) const override {
        return {};
    }
    // Public so that a test can fill it through its shared pointer after the transformer has been
    // built; the entries are read at each query.
    std::map<ParamId, double> stat;
};

// Each call builds a new factory over a new stub, so no state passes from one expectation to the
// next.
MarginalConfigFactory factory() { return MarginalConfigFactory(std::make_shared<StubParameters>()); }

// The specification's own type is fixed to FLAT even when a test then asks for a Gaussian, which
// shows that the type passed to create decides the result.
NuisanceSpec spec(ParamId id, double lower, double upper) { return NuisanceSpec{std::move(id), {lower, upper}, MarginalType::FLAT, {}}; }

TEST(MarginalConfigFactory, ParametersGetTheirValueAndCombinedUncertainty) {
    // std::get throws when the variant holds another alternative, so this line also checks which
    // kind of configuration came back.
    const auto gauss = std::get<GaussianMarginalCfg>(factory().create(kTop, MarginalType::GAUSSIAN));
    EXPECT_EQ(gauss.mu, 1.0);
    EXPECT_EQ(gauss.sigma, 0.1);
    // A flat of half-width sqrt(3) sigma has standard deviation sigma.
    const auto flat = std::get<FlatMarginalCfg>(factory().create(kTop, MarginalType::FLAT));
    // The half-width is 1.7320508 * 0.1 = 0.1732051 on either side of the value 1.0.
    EXPECT_NEAR(flat.a, 0.8267949, 1e-7);
    EXPECT_NEAR(flat.b, 1.1732051, 1e-7);
    expect_error<std::logic_error>([] { factory().create(kTop, MarginalType::HALF_GAUSSIAN); },
                                   "MarginalConfigFactory: HALF_GAUSSIAN parameter marginals are not implemented");
    expect_error<std::logic_error>([] { factory().create(kTop, MarginalType::LIKELIHOOD); },
                                   "MarginalConfigFactory: LIKELIHOOD parameter marginals are not implemented");
    // A value outside the handled types gives invalid_argument, whereas a known type without an
    // implementation gives logic_error.
    expect_error<std::invalid_argument>([] { factory().create(kTop, static_cast<MarginalType>(9)); },
                                        "Unknown marginal type");
    // A null port is refused at construction, before any configuration is requested.
    expect_error<std::invalid_argument>([] { MarginalConfigFactory(nullptr); },
                                        "MarginalConfigFactory: parameter_proxy is null");
}

TEST(MarginalConfigFactory, SpecificationBoundsMakeTheFlatRange) {
    // The bounds replace the range derived from the uncertainty: without the specification this
    // would be 0.827 to 1.173, with it exactly 0 to 2.
    const auto flat = std::get<FlatMarginalCfg>(factory().create(kTop, MarginalType::FLAT, spec(kTop, 0.0, 2.0)));
    EXPECT_EQ(flat.a, 0.0);
    EXPECT_EQ(flat.b, 2.0);
    // The specification carries no type; only block and code must match.
    const ParamId untyped(BlockName("SMINPUTS"), LhaID{6});
    // The pairs are equal, reversed, infinite and not-a-number bounds, in that order.
    for (auto [lower, upper] : std::vector<std::pair<double, double>>{{2, 2}, {2, 1}, {0, kInf}, {kNaN, 1}}) {
        expect_error<std::invalid_argument>(
            [&] { factory().create(kTop, MarginalType::FLAT, spec(untyped, lower, upper)); },
            "MarginalConfigFactory: flat nuisance bounds must be finite and strictly ordered");
        // A Gaussian ignores the bounds, so the same unusable pairs are accepted and sigma still
        // comes from the port.
        EXPECT_EQ(std::get<GaussianMarginalCfg>(factory().create(kTop, MarginalType::GAUSSIAN, spec(untyped, lower, upper))).sigma,
                  0.1);
    }
    // The bounds 0 and 1 are valid, so only the code 5 against 6 can cause the refusal. The
    // identity is checked for the Gaussian too, although it does not use the bounds.
    for (MarginalType type : {MarginalType::GAUSSIAN, MarginalType::FLAT}) {
        expect_error<std::invalid_argument>(
            [&] { factory().create(kTop, type, spec(ParamId(BlockName("SMINPUTS"), LhaID{5}), 0, 1)); },
            "MarginalConfigFactory: nuisance specification does not match parameter block/code");
    }
}

TEST(MarginalConfigFactory, MeasurementsGetAnErrorAroundZero) {
    const ExperimentObs lhcb("LHCb", kObs);
    // A measurement marginal describes the deviation from the measured value, so its centre is 0
    // and only the width 0.3 is read from the port.
    const auto gauss = std::get<GaussianMarginalCfg>(factory().create(lhcb, MarginalType::GAUSSIAN));
    EXPECT_EQ(gauss.mu, 0.0);
    EXPECT_EQ(gauss.sigma, 0.3);
    const auto flat = std::get<FlatMarginalCfg>(factory().create(lhcb, MarginalType::FLAT));
    // The same sqrt(3) rule as for parameters: 1.7320508 * 0.3 = 0.5196152, now around 0.
    EXPECT_NEAR(flat.a, -0.5196152, 1e-7);
    EXPECT_NEAR(flat.b, 0.5196152, 1e-7);
    // Experiment names, unlike observable symbols, are compared with their case: "lhcb" does not
    // find the entry of "LHCb", and the missing entry is an error rather than a zero width.
    expect_error<std::out_of_range>([] { factory().create(ExperimentObs("lhcb", kObs), MarginalType::GAUSSIAN); },
                                    "MarginalConfigFactory: no combined uncertainty found for the requested observable");
    expect_error<std::logic_error>([&] { factory().create(lhcb, MarginalType::HALF_GAUSSIAN); },
                                   "MarginalConfigFactory: HALF_GAUSSIAN observable marginals are not implemented");
    expect_error<std::logic_error>([&] { factory().create(lhcb, MarginalType::LIKELIHOOD); },
                                   "MarginalConfigFactory: LIKELIHOOD observable marginals are not implemented");
}

// Answers (a, b) with the block-name lengths and the order of the pair, so
// that a test sees which pair was asked.
class StubCorrelations : public IStatCorrelationProxy {
public:
    double operator()(const ParamId& a, const ParamId& b, CorrelationType) override {
        ++calls;
        // The sign flips with the order of the pair, which a real correlation never does, so a
        // matrix that was mirrored or transposed instead of queried would show.
        return a == b ? 1.0 : (a < b ? 0.25 : -0.25);
    }
    double operator()(const ExperimentObs& a, const ExperimentObs& b, CorrelationType) override {
        ++calls;
        return a == b ? 1.0 : 0.5;
    }
    double operator()(const std::string&, const Observables&, const Observables&, CorrelationType) override { return 0; }
    double operator()(const std::string&, const SymbolId<ObservableTag>&, const SymbolId<ObservableTag>&,
                      CorrelationType) override {
        return 0;
    }
    // The off-diagonal answer 0.1 differs from the 0.5 of the ExperimentObs overload, which tells
    // the two routes apart.
    double operator()(const std::string&, const BinnedObservableId& a, const BinnedObservableId& b,
                      CorrelationType) override {
        return a == b ? 1.0 : 0.1;
    }
    double operator()(const std::string&, const BinnedObservableId&, const std::string&, const BinnedObservableId&,
                      CorrelationType) override {
        return 0;
    }
    // Counts only the queries by ParamId pair and by ExperimentObs pair; the overloads that take
    // experiment names leave it unchanged.
    int calls = 0;
};

TEST(CovarianceTransformer, AsksThePortForEveryOrderedPair) {
    auto correlations = std::make_shared<StubCorrelations>();
    auto parameters = std::make_shared<StubParameters>();
    const CovarianceTransformer transformer{correlations, parameters};
    const ParamId a(ParameterType::SM, BlockName("A"), LhaID{1});
    const ParamId b(ParameterType::SM, BlockName("B"), LhaID{1});
    // The diagonal is queried like any other pair and gets its 1.0 from the stub.
    EXPECT_EQ(transformer.transform(std::vector<ParamId>{a}), (std::vector<std::vector<double>>{{1.0}}));
    // Both orders are asked: the port's asymmetry shows.
    EXPECT_EQ(transformer.transform(std::vector<ParamId>{a, b, a}),
              (std::vector<std::vector<double>>{{1.0, 0.25, 1.0}, {-0.25, 1.0, -0.25}, {1.0, 0.25, 1.0}}));
    // Only the keys of the map matter: the values 5 and -3 give the same matrix as two zeros. The
    // result is a nested map, read as row, then column.
    const auto from_map = transformer.transform(std::map<ParamId, double>{{a, 5.0}, {b, -3.0}});
    EXPECT_EQ(from_map, transformer.transform(std::map<ParamId, double>{{a, 0.0}, {b, 0.0}}));
    EXPECT_EQ(from_map.at(a).at(b), 0.25);
    EXPECT_EQ(from_map.at(b).at(a), -0.25);
    // The transforms above have already raised the counter, so it is reset before checking that an
    // empty list makes no query.
    correlations->calls = 0;
    EXPECT_TRUE(transformer.transform(std::vector<ParamId>{}).empty());
    EXPECT_EQ(correlations->calls, 0);
    const ExperimentObs x("A", BinnedObservableId{SymbolId<ObservableTag>("o"), 0, 0});
    const ExperimentObs y("B", BinnedObservableId{SymbolId<ObservableTag>("o"), 0, 0});
    EXPECT_EQ(transformer.transform(std::map<ExperimentObs, double>{{x, 1}, {y, 2}}).at(x).at(y), 0.5);
    // The same observable given twice stays two columns, and their mutual entry is 1.0 because the
    // ids are equal.
    EXPECT_EQ(transformer.transform("A", std::vector<BinnedObservableId>{x.observable, x.observable})[0][1], 1.0);

    const ParamId c(ParameterType::SM, BlockName("C"), LhaID{1});
    const ParamId d(ParameterType::SM, BlockName("D"), LhaID{1});
    // One case for each kind of statistical uncertainty: positive, zero, negative and
    // not-a-number. Only a strictly positive one keeps its parameter, so a alone remains.
    parameters->stat = {{a, 0.1}, {b, 0.0}, {c, -0.2}, {d, kNaN}};
    EXPECT_EQ(transformer.check_if_corr({a, b, c, d}), std::vector<ParamId>{a});
}

}  // namespace

}  // namespace marginal_config_factory_test
