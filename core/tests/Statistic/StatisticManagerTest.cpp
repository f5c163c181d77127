// The statistics manager over stand-in ports: a linear model whose
// parameters live in a small store, so that every closed form of a linear
// Gaussian problem can be written down by hand.
#include "Statistic/domain/StatisticManager.h"

#include "Core/domain/Parameter.h"
#include "Statistic/domain/JointDistribution.h"
#include "Statistic/domain/KeyedMapZip.h"
#include "Statistic/domain/StudentTCopula.h"

#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/ShippedSmDatabase.h"
#include "Statistic/StatisticManagerStandIns.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace statistic_manager_test {

namespace {

using namespace statistic_test;
using observable_test::logged;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One observable y = a p + b eta against one measurement y0 +- s:
// p a fit parameter of value 1 and uncertainty 0.1, eta a nuisance of value
// 0.5 and uncertainty sigma_eta.
struct LinearProblem {
    double a = 2.0, b = 1.5, c = 0.7, y0 = 3.0, s = 0.2, eta0 = 0.5, sigma_eta = 0.1;
    std::shared_ptr<Store> store = std::make_shared<Store>();
    std::shared_ptr<LinearStoreModel> model;
    std::shared_ptr<RecordingPruner> pruner = std::make_shared<RecordingPruner>();
    std::shared_ptr<FixedReader> reader = std::make_shared<FixedReader>();
    ParamId p = pid("FITP", 1);
    ParamId eta = pid("NUIS", 1);
    ParamId q = pid("FITP", 2);  // a second fit parameter, 0 and exact unless fitted

    LinearProblem() {
        store->add(p, 1.0, 0.1);
        store->add(eta, eta0, sigma_eta);
        store->add(q, 0.0, 0.0);
        store->measure("DEFAULT", "y", y0, s);
        model = std::make_shared<LinearStoreModel>(store, std::vector<std::string>{"y"},
                                                   std::vector<ParamId>{p, eta, q},
                                                   std::vector<std::vector<double>>{{a, b, c}});
    }
    std::unique_ptr<StatisticManager> manager(StatisticConfig config = quiet()) {
        return std::make_unique<StatisticManager>(std::move(config), model, std::make_shared<StoreCorrelations>(),
                                                  std::make_shared<StoreParameters>(store),
                                                  std::make_shared<IdentitySources>(), pruner, reader, nullptr);
    }
    static StatisticConfig quiet() {
        StatisticConfig config;
        config.print_mc_progress = false;
        return config;
    }
};

// A second observable z = row . (p, eta, q), measured 2.0 +- 0.5.
void add_measured_z(LinearProblem& problem, std::vector<double> row) {
    problem.store->measure("DEFAULT", "z", 2.0, 0.5);
    problem.model->names = {"y", "z"};
    problem.model->A = {{problem.a, problem.b, problem.c}, std::move(row)};
}

// A working directory of the case's own, removed afterwards: the manager
// writes covariance.csv there.
struct ScratchDirectory {
    void enter(const std::string& prefix) {
        old = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              (prefix + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void leave() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path old, dir;
};

class InTemporaryDirectory : public ::testing::Test {
protected:
    void SetUp() override { scratch.enter("statistic_manager_"); }
    void TearDown() override { scratch.leave(); }
    ScratchDirectory scratch;
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---------------------------------------------------------------------------

TEST(StatisticConfigRecords, DefaultsAndTheMonteCarloSettingsDerivedFromThem) {
    const StatisticConfig config;
    EXPECT_EQ(config.MC_draws, 100u);
    EXPECT_EQ(config.MC_seed, 123456u);
    EXPECT_EQ(config.advanced.likelihood_mode, StatisticLikelihoodMode::CHI2_MC_COVARIANCE);
    EXPECT_FALSE(config.advanced.MLE_max_iter.has_value());
    EXPECT_EQ(MCConfig().draws, 10000u);
    StatisticConfig edited;
    edited.advanced.chi2_covariance_ridge_rel = 1e-3;
    edited.advanced.chi2_covariance_ridge_abs = 1e-4;
    struct Case {
        bool chi2;
        double rel, abs;
    };
    for (const Case& c : {Case{false, 1e-8, 1e-12}, Case{true, 1e-3, 1e-4}}) {
        const MCConfig mc = make_mc_config(edited, c.chi2);
        EXPECT_EQ(mc.draws, 100u);
        EXPECT_EQ(mc.threads, 1u);
        EXPECT_TRUE(mc.print_progress);
        EXPECT_EQ(mc.covariance_ridge_rel, c.rel);
        EXPECT_EQ(mc.covariance_ridge_abs, c.abs);
        EXPECT_EQ(mc.samples_csv_path, "obs_samples.csv");
        EXPECT_TRUE(mc.retry_failed_predictions);
        EXPECT_EQ(mc.max_prediction_failures, 20000u);
    }
}

// MLE_max_iter is 64-bit, the fitter's call limit 32-bit: 2^32 + 5 must not
// become 5.
TEST(StatisticConfigRecords, FitOptionsClampTheCallLimit) {
    AdvancedStatisticConfig advanced;
    struct Case {
        std::uint64_t max_iter;
        std::uint32_t max_fcn;
    };
    for (const Case& c : {Case{500, 500}, Case{(1ull << 32) + 5, 2147483647u}, Case{2147483648ull, 2147483647u}}) {
        advanced.MLE_max_iter = c.max_iter;
        EXPECT_EQ(ml_fit_options(advanced, 3).max_fcn, c.max_fcn) << c.max_iter;
    }
    const MLFitOptions options = ml_fit_options(AdvancedStatisticConfig{}, 3);
    EXPECT_EQ(options.strategy, 2u);
    EXPECT_EQ(options.tolerance, 0.01);
    EXPECT_TRUE(options.run_hesse);
}

// Unset, the call limit is Minuit's own for the number of fitted parameters,
// 200 + 100 n + 5 n²: 500 calls stopped a fit of 49 parameters after a few
// gradients, at its start.
TEST(StatisticConfigRecords, AnUnsetCallLimitGrowsWithTheParameters) {
    struct Case {
        std::size_t n;
        std::uint32_t max_fcn;
    };
    for (const Case& c : {Case{1, 305}, Case{12, 2120}, Case{49, 17105}}) {
        EXPECT_EQ(ml_fit_options(AdvancedStatisticConfig{}, c.n).max_fcn, c.max_fcn) << c.n;
    }
}

TEST(StatisticManagerMatrices, SymmetrizeAveragesMirroredEntriesAndRefusesNonFinite) {
    const RealMatrix sym = symmetrize_covariance_matrix(RealMatrix({{1, 2}, {4, 1}}));
    EXPECT_EQ(sym.at(0, 1), 3.0);
    EXPECT_EQ(sym.at(1, 0), 3.0);
    expect_error<std::runtime_error>([] { symmetrize_covariance_matrix(RealMatrix({{1, kNaN}, {0, 1}})); },
                                     "symmetrize_covariance_matrix: non-finite covariance entry");
    expect_error<std::runtime_error>([] { symmetrize_covariance_matrix(RealMatrix({{1, 0}, {0, kInf}})); },
                                     "symmetrize_covariance_matrix: non-finite covariance diagonal");
    expect_error<std::runtime_error>([] { symmetrize_covariance_matrix(RealMatrix(2, 3)); },
                                     "symmetrize_covariance_matrix: covariance must be square");
    EXPECT_EQ(symmetrize_covariance_matrix(RealMatrix(0, 0)).rows(), 0u);
}

// diag(4, 9): the ridge acts on the unit diagonal of the correlation matrix,
// so each variance grows by the factor 1 + 1e-8.
TEST(StatisticManagerMatrices, RidgeInverseAndItsRefusals) {
    const RealMatrix inv = inverse_covariance_with_ridge(RealMatrix({{4, 0}, {0, 9}}), 1e-8, 1e-12);
    EXPECT_DOUBLE_EQ(inv.at(0, 0), 1.0 / (4.0 * (1.0 + 1e-8)));
    EXPECT_DOUBLE_EQ(inv.at(1, 1), 1.0 / (9.0 * (1.0 + 1e-8)));
    EXPECT_EQ(inv.at(0, 1), 0.0);
    expect_error<std::runtime_error>(
        [] { inverse_covariance_with_ridge(RealMatrix({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}), 1e-8, 1e-12); },
        "inverse_covariance_with_ridge: non-positive variance at i=2, variance=0");
    // Correlations 0.9, 0.9, -0.9 among three measurements cannot all hold:
    // (1, -1, -1) is an eigenvector of eigenvalue 1 - 0.9 - 0.9 = -0.8, and
    // no small ridge cures it. The inverse would make the chi-square
    // unbounded below.
    try {
        inverse_covariance_with_ridge(RealMatrix({{1, 0.9, 0.9}, {0.9, 1, -0.9}, {0.9, -0.9, 1}}), 1e-8, 1e-12,
                                      "total covariance");
        ADD_FAILURE() << "an indefinite covariance was inverted";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("total covariance is not positive definite"), std::string::npos) << text;
        EXPECT_NE(text.find("smallest eigenvalue=-0.8"), std::string::npos) << text;
    }
}

TEST(StatisticManagerMatrices, ExperimentalCovarianceFromSigmasAndOneWayCorrelations) {
    const ExperimentObs a("A", obs_id("y")), b("B", obs_id("y"));
    const std::map<ExperimentObs, double> sigmas{{a, 2.0}, {b, -3.0}};
    // A correlation stored under (a, b) only enters at half its value.
    const RealMatrix C = experimental_covariance_matrix({a, b}, {{a, {{b, 0.5}}}}, sigmas);
    EXPECT_EQ(C.at(0, 0), 4.0);
    EXPECT_EQ(C.at(1, 1), 9.0);
    EXPECT_EQ(C.at(0, 1), 0.25 * 2.0 * 3.0);
    EXPECT_EQ(C.at(1, 0), 0.25 * 2.0 * 3.0);
    EXPECT_EQ(experimental_covariance_matrix({}, {}, {}).rows(), 0u);
    expect_error<std::runtime_error>([&] { experimental_covariance_matrix({a, ExperimentObs("C", obs_id("y"))}, {}, sigmas); },
                                     "experimental_covariance_matrix: missing sigma for observable C :: y [0, 0]");
}

TEST(StatisticManagerDefinitions, StepsAndLimitsOfNuisanceAndFitParameters) {
    LinearProblem problem;
    auto manager = problem.manager();
    struct NuisanceCase {
        const char* block;
        double value, sigma, error;
        std::optional<std::pair<double, double>> limits;
    };
    const std::vector<NuisanceCase> cases{
        {"NUIS", 0.0, 0.0, 0.001, std::nullopt},
        {"NUIS", 2.0, kNaN, 0.02, std::nullopt},
        {"NUIS", 2.0, -1.0, 0.02, std::nullopt},
        {"FMASS", 1.0, 0.1, 0.1, std::make_pair(0.5, 1.5)},
        {"FMASS", 0.3, 0.1, 0.1, std::make_pair(1e-12, 0.8)},
        {"SMINPUTS", 0.118, 0.001, 0.001, std::nullopt},
    };
    for (const NuisanceCase& c : cases) {
        const auto def = manager->make_nuisance_parameter_definition(pid(c.block, 1), c.value, c.sigma);
        EXPECT_DOUBLE_EQ(def.error, c.error) << c.block << " " << c.value;
        ASSERT_EQ(def.limits.has_value(), c.limits.has_value()) << c.block;
        if (c.limits) {
            EXPECT_DOUBLE_EQ(def.limits->first, c.limits->first);
            EXPECT_DOUBLE_EQ(def.limits->second, c.limits->second);
        }
    }
    const auto alpha_s = manager->make_nuisance_parameter_definition(pid("SMINPUTS", 3), 0.118, 0.001);
    EXPECT_EQ(alpha_s.limits, std::make_pair(0.05, 0.3));

    StatisticConfig config;
    const auto fconst = make_fit_parameter_definition(pid("FCONST", 531), config, 0.23, 0.0);
    EXPECT_EQ(fconst.limits, std::make_pair(0.05, 0.35));
    EXPECT_DOUBLE_EQ(fconst.error, 0.01);
    EXPECT_DOUBLE_EQ(make_fit_parameter_definition(pid("FWCOEF", 1), config, -3.0, 0.0).error, 0.03);
    for (const auto& bounds : std::vector<std::pair<double, double>>{{1, 1}, {0, kInf}, {2, 1}}) {
        config.fit_parameter_bounds[pid("FWCOEF", 1)] = bounds;
        expect_error<std::invalid_argument>([&] { make_fit_parameter_definition(pid("FWCOEF", 1), config, 0.0, 1.0); },
                                            "Invalid explicit fit bounds for FWCOEF:1");
    }
}

TEST_F(InTemporaryDirectory, SelectionsFilterTheMeasurementsAndInvalidateTheFit) {
    LinearProblem problem;
    problem.store->measure("LHCb", "y", 3.1, 0.3);
    problem.store->measure("CMS", "y", 2.9, 0.3);
    auto manager = problem.manager();
    EXPECT_EQ(problem.model->computed, 1);
    EXPECT_EQ(manager->get_obs_exp().size(), 3u);
    manager->select_experiments(std::vector<std::string>{"LHCb", "LHCb", "CMS"});
    EXPECT_EQ(manager->selected_experiments(), (std::set<std::string>{"CMS", "LHCb"}));
    EXPECT_EQ(manager->get_obs_exp().size(), 2u);
    manager->select_experiment_observables(std::vector<ExperimentObs>{ExperimentObs("DEFAULT", obs_id("y"))});
    EXPECT_TRUE(manager->get_obs_exp().empty());  // both filters must pass
    // An experiment no measurement carries (letter case counts) would select
    // nothing: it is refused, naming the known ones, and the selection stays.
    for (const std::string unknown : {"lhcb", "NOPE"}) {
        expect_error<std::invalid_argument>(
            [&] { manager->select_experiments(std::vector<std::string>{"LHCb", unknown}); },
            "StatisticManager::select_experiments: unknown experiment '" + unknown +
                "'; the database holds measurements of: CMS, DEFAULT, LHCb");
    }
    EXPECT_EQ(manager->selected_experiments(), (std::set<std::string>{"CMS", "LHCb"}));
    manager->select_experiment("CMS");
    manager->select_experiment_observables(std::vector<ExperimentObs>{ExperimentObs("LHCb", obs_id("y"))});
    EXPECT_TRUE(manager->get_obs_exp().empty());
    expect_error<std::invalid_argument>([&] { manager->select_experiments(std::vector<std::string>{}); },
                                        "StatisticManager::select_experiments: empty experiment set.");
    expect_error<std::invalid_argument>(
        [&] { manager->select_experiment_observables(std::vector<ExperimentObs>{}); },
        "StatisticManager::select_experiment_observables: empty observable set.");
    EXPECT_EQ(manager->selected_experiments(), (std::set<std::string>{"CMS"}));
    // Without a measurement a fit has nothing to constrain it: the message
    // goes on to say which observables and experiments found none.
    expect_error_prefix<std::invalid_argument>(
        [&] { manager->compute_MLE({problem.p}); },
        "Fit parameter sensitivity check failed: no experimental observable is available for the current "
        "observable/experiment selection. The observables selected (");
    try {
        manager->compute_MLE({problem.p});
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(") have no measurement in the experiments selected (CMS); the "
                                             "measurement files hold the experiments CMS, DEFAULT, LHCb."),
                  std::string::npos)
            << e.what();
    }
    // A pair that no measurement carries would select nothing: refused.
    expect_error_prefix<std::invalid_argument>(
        [&] { manager->select_experiment_observables(std::vector<ExperimentObs>{ExperimentObs("NONE", obs_id("y"))}); },
        "StatisticManager::select_experiment_observables: NONE :: ");
    expect_error<std::runtime_error>([&] { manager->confidence_contour(problem.p, problem.eta, 1, {0, 1, 0, 1}, {}); },
                                     "Please run compute_MLE before requesting a confidence contour.");
    // Without the sensitivity check the chi-square fit itself refuses.
    StatisticConfig unchecked = LinearProblem::quiet();
    unchecked.advanced.fit_parameter_sensitivity_check = false;
    auto other = problem.manager(unchecked);
    other->select_experiment("CMS");
    other->select_experiment_observables(std::vector<ExperimentObs>{ExperimentObs("LHCb", obs_id("y"))});
    expect_error<std::invalid_argument>(
        [&] { other->compute_MLE({problem.p}); },
        "compute_MLE: the chi-square fit needs at least one selected measurement; none is selected.");
}

TEST(StatisticManagerConstruction, ANullReaderIsRefusedBeforeTheModelComputes) {
    LinearProblem problem;
    expect_error<std::invalid_argument>(
        [&] {
            StatisticManager(StatisticConfig{}, problem.model, std::make_shared<StoreCorrelations>(),
                             std::make_shared<StoreParameters>(problem.store), std::make_shared<IdentitySources>(),
                             problem.pruner, nullptr, nullptr);
        },
        "StatisticManager: nuisance_reader is null");
    EXPECT_EQ(problem.model->computed, 0);
}

TEST_F(InTemporaryDirectory, NuisanceRegistryMergesUserOverDefaultAndKeepsAFailingUserFile) {
    LinearProblem problem;
    const ParamId untyped(BlockName("NUIS"), LhaID{1});
    problem.reader->defaults[untyped] = NuisanceSpec{untyped, {-1.0, 1.0}, MarginalType::FLAT, {}};
    auto manager = problem.manager();
    // A typed query finds the untyped file entry.
    ASSERT_NE(manager->find_nuisance_spec(problem.eta), nullptr);
    EXPECT_EQ(manager->resolve_nuisance_marginal_type(problem.eta), MarginalType::FLAT);
    EXPECT_EQ(manager->resolve_nuisance_marginal_type(pid("OTHER", 1)), MarginalType::GAUSSIAN);
    problem.reader->user[problem.eta] = NuisanceSpec{problem.eta, {0.0, 2.0}, MarginalType::GAUSSIAN, {}};
    manager->reload_nuisance_specs();
    EXPECT_EQ(manager->find_nuisance_spec(problem.eta)->max_val(), 2.0);
    expect_error<std::runtime_error>([&] { manager->set_nuisance_user_file("missing.yaml"); },
                                     "NuisanceReader: user file not found: missing.yaml");
    expect_error<std::runtime_error>([&] { manager->reload_nuisance_specs(); },
                                     "NuisanceReader: user file not found: missing.yaml");
    manager->clear_nuisance_user_file();
    EXPECT_EQ(manager->find_nuisance_spec(problem.eta)->max_val(), 2.0);
}

// update_cache: the fit parameter is detached (block once, entry once) and
// reattached by the next update and by the destructor; covariance.csv holds
// sigma_i rho_ij sigma_j.
TEST_F(InTemporaryDirectory, CacheUpdateDetachesFitParametersAndWritesTheNuisanceCovariance) {
    LinearProblem problem;
    {
        auto manager = problem.manager();
        manager->update_cache({});
        // Without fit parameters FITP:1 is a nuisance too: (0.1)^2 each, uncorrelated.
        EXPECT_EQ(read_file("covariance.csv"), "0.01,0\n0,0.01\n");
        problem.pruner->log.clear();
        StatisticConfig config;
        manager->update_cache({problem.p});
        EXPECT_EQ(problem.pruner->log, (std::vector<std::string>{"-block FITP", "-param FITP:1"}));
        EXPECT_EQ(manager->get_cache().p_specs, (std::map<ParamId, double>{{problem.p, 1.0}}));
        EXPECT_EQ(manager->get_cache().eta_specs_real, (std::map<ParamId, double>{{problem.eta, 0.5}}));
        problem.pruner->log.clear();
        manager->update_cache({});
        EXPECT_EQ(problem.pruner->log, (std::vector<std::string>{"+block FITP", "+param FITP:1"}));
        manager->update_cache({problem.p});
        problem.pruner->log.clear();
    }
    // The facade is gone: what it detached is attached again.
    EXPECT_EQ(problem.pruner->log, (std::vector<std::string>{"+block FITP", "+param FITP:1"}));
}

// A nuisance file's entry must name a parameter the database holds; its
// message says where the entry was read.
TEST_F(InTemporaryDirectory, NuisanceSpecificationsOfUnknownParametersAreRefused) {
    LinearProblem problem;
    const ParamId ghost(BlockName("GHOST"), LhaID{1});
    problem.reader->defaults[ghost] = NuisanceSpec{ghost, {0.0, 1.0}, MarginalType::FLAT, "nuisances.json, line 9, entry nuisances/2"};
    expect_error<std::runtime_error>(
        [&] { problem.manager(); },
        "StatisticManager: the nuisance specification of GHOST:1 names no parameter of the database (nuisances.json, "
        "line 9, entry nuisances/2)");
    problem.reader->defaults.clear();
    auto manager = problem.manager();
    const ParamId other_code(BlockName("NUIS"), LhaID{7});
    problem.reader->user[other_code] = NuisanceSpec{other_code, {0.0, 1.0}, MarginalType::GAUSSIAN, {}};
    expect_error<std::runtime_error>(
        [&] { manager->reload_nuisance_specs(); },
        "StatisticManager: the nuisance specification of NUIS:7 names no parameter of the database");
}

// A flat range is drawn uniformly: covariance.csv carries its variance
// (b - a)^2 / 12, not the database's sigma^2 = 0.01; a range that misses the
// central value is reported once per load of the specifications.
TEST_F(InTemporaryDirectory, FlatRangesGiveTheCovarianceFileTheirWidthAndAreCheckedAgainstTheCentre) {
    LinearProblem problem;
    const ParamId untyped(BlockName("NUIS"), LhaID{1});
    problem.reader->defaults[untyped] = NuisanceSpec{untyped, {0.0, 1.2}, MarginalType::FLAT, {}};
    auto manager = problem.manager();
    manager->update_cache({});
    EXPECT_EQ(read_file("covariance.csv"), "0.01,0\n0,0.12\n");
    // The stand-in model leaves its last draw in the store; each run starts
    // from the central values again.
    auto propagate = [&] {
        problem.store->add(problem.eta, problem.eta0, problem.sigma_eta);
        problem.store->add(problem.p, 1.0, 0.1);
        return logged([&] { manager->compute_uncertainties(); });
    };
    EXPECT_TRUE(propagate().at("WARN").empty());

    problem.reader->defaults[untyped] = NuisanceSpec{untyped, {2.0, 3.0}, MarginalType::FLAT, "user.yaml, line 4, entry nuisances/0"};
    manager->reload_nuisance_specs();
    manager->update_cache({});
    EXPECT_EQ(read_file("covariance.csv"), "0.01,0\n0,0.0833333\n");
    const std::string warning = "The flat nuisance range [2, 3] of NUIS:1 does not contain its central value 0.5; "
                                "every draw lies in the range (user.yaml, line 4, entry nuisances/0)";
    EXPECT_EQ(propagate().at("WARN"), std::vector<std::string>{warning});
    EXPECT_TRUE(propagate().at("WARN").empty());
    manager->reload_nuisance_specs();
    EXPECT_EQ(propagate().at("WARN"), std::vector<std::string>{warning});
}

// Declared correlations 0.9, 0.8 and 0.1 among three nuisances have a
// negative eigenvalue (-0.1556); the copula samples the nearest correlation
// matrix, whose (1, 2) entry is 0.79254 (eigenvalues clipped at 1e-12 and the
// diagonal scaled back to 1, computed apart with mpmath). The warning names
// the three and the largest change, once for the same correlations, whichever
// copula samples them.
TEST_F(InTemporaryDirectory, CorrelationsThatCannotHoldTogetherAreReportedOnce) {
    for (const CopulaType copula : {CopulaType::GAUSSIAN, CopulaType::STUDENT_T}) {
        SCOPED_TRACE(static_cast<int>(copula));
        LinearProblem problem;
        const ParamId n2 = pid("NUIS", 2), n3 = pid("NUIS", 3);
        problem.store->add(n2, 0.0, 0.1);
        problem.store->add(n3, 0.0, 0.1);
        problem.model = std::make_shared<LinearStoreModel>(problem.store, std::vector<std::string>{"y"},
                                                           std::vector<ParamId>{problem.p, problem.eta, n2, n3},
                                                           std::vector<std::vector<double>>{{1.0, 1.0, 1.0, 1.0}});
        auto correlations = std::make_shared<StoreCorrelations>();
        for (const auto& [a, b, rho] : {std::tuple{problem.eta, n2, 0.9}, {problem.eta, n3, 0.8}, {n2, n3, 0.1}}) {
            correlations->param_rho[{a, b}] = rho;
            correlations->param_rho[{b, a}] = rho;
        }
        StatisticConfig config = LinearProblem::quiet();
        config.advanced.nuisance_copula_type = copula;
        StatisticManager manager(config, problem.model, correlations, std::make_shared<StoreParameters>(problem.store),
                                 std::make_shared<IdentitySources>(), problem.pruner, problem.reader, nullptr);
        const auto first = logged([&] { manager.compute_uncertainties(); });
        EXPECT_EQ(first.at("WARN"),
                  std::vector<std::string>{"The correlations of the nuisances NUIS:1, NUIS:2, NUIS:3 are not "
                                           "positive semi-definite; the nearest valid ones are sampled instead. The "
                                           "largest change is that of NUIS:1 and NUIS:2, declared 0.9, sampled "
                                           "0.79254."});
        EXPECT_TRUE(logged([&] { manager.compute_uncertainties(); }).at("WARN").empty());
    }
}

// An observable that no nuisance moves beside one that does: the summaries
// need no inverse, so both come back, the first of width 0 with a warning;
// the sampling call, which returns the inverse, names the observable.
TEST_F(InTemporaryDirectory, AnObservableNoNuisanceMovesKeepsTheOtherSummaries) {
    LinearProblem problem;
    add_measured_z(problem, {0.0, 0.0, 0.0});
    auto manager = problem.manager();
    std::map<BinnedObservableId, GaussianSummary> summaries;
    const auto log = logged([&] { summaries = manager->compute_uncertainties(); });
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries.at(obs_id("z")).sigma, 0.0);
    EXPECT_EQ(summaries.at(obs_id("z")).mu, 0.0);
    EXPECT_GT(summaries.at(obs_id("y")).sigma, 0.0);
    EXPECT_EQ(log.at("WARN"), std::vector<std::string>{"No nuisance moves the prediction of z [0, 0]: its summary has "
                                                       "width 0."});
    expect_error<std::runtime_error>([&] { manager->compute_uncertainties_and_sampling(); },
                                     "inverse_covariance_with_ridge: non-positive variance at i=1, variance=0 "
                                     "(observable z [0, 0], which no draw moves)");
}

// A measurement without a positive error would weigh without bound in
// either fit: refused, naming it, whatever the likelihood mode.
TEST_F(InTemporaryDirectory, MeasurementsWithoutAPositiveErrorAreRefusedByTheFits) {
    struct Case {
        double stat, syst;
        std::string what;
    };
    for (const Case& c : {Case{0.0, 0.0, "no error (stat_error 0, syst_error 0)"},
                          Case{-0.2, 0.0, "a negative error (stat_error -0.2, syst_error 0)"},
                          Case{0.2, -0.1, "a negative error (stat_error 0.2, syst_error -0.1)"}}) {
        for (const StatisticLikelihoodMode mode :
             {StatisticLikelihoodMode::CHI2_MC_COVARIANCE, StatisticLikelihoodMode::PROFILED_NUISANCE}) {
            LinearProblem problem;
            problem.store->measurements.at(obs_id("y")).at(ExperimentObs("DEFAULT", obs_id("y"))) =
                std::make_shared<Parameter>(ParamId(BlockName("FOBS_DEFAULT"), LhaID{1}), problem.y0, c.stat, c.syst);
            StatisticConfig config = LinearProblem::quiet();
            config.advanced.likelihood_mode = mode;
            auto manager = problem.manager(config);
            expect_error<std::invalid_argument>(
                [&] { manager->compute_MLE({problem.p}); },
                "StatisticManager: the measurement DEFAULT :: y [0, 0] has " + c.what + "; a fit needs a positive one");
        }
    }
}

TEST_F(InTemporaryDirectory, AnUnwritableCovarianceFileIsReportedNotFatal) {
    LinearProblem problem;
    std::filesystem::create_directory("covariance.csv");  // a directory cannot be replaced by a file
    auto manager = problem.manager();
    EXPECT_NO_THROW(manager->update_cache({}));
    EXPECT_EQ(manager->get_cache().exp_obs.size(), 1u);
}

// Profiled mode: nll = ((a p + b eta - y0)/s)^2 / 2 + ((eta - eta0)/sigma_eta)^2 / 2
// is minimal at a p + b eta0 = y0 with eta = eta0, and profiling eta gives
// sigma_p = sqrt(s^2 + b^2 sigma_eta^2) / |a| (the Gaussian convolution).
TEST_F(InTemporaryDirectory, ProfiledFitOfALinearModelGivesTheClosedForm) {
    LinearProblem problem;
    StatisticConfig config = LinearProblem::quiet();
    config.advanced.likelihood_mode = StatisticLikelihoodMode::PROFILED_NUISANCE;
    auto manager = problem.manager(config);
    const FitResultWithMaps fit = manager->compute_MLE({problem.p});
    ASSERT_TRUE(fit.fit_ok) << fit.status;
    const double p_hat = (problem.y0 - problem.b * problem.eta0) / problem.a;
    const double sigma = std::hypot(problem.s, problem.b * problem.sigma_eta) / problem.a;
    EXPECT_NEAR(fit.p_hat.at(problem.p), p_hat, 1e-5);
    EXPECT_NEAR(fit.eta_hat.at(problem.eta), problem.eta0, 1e-5);
    EXPECT_NEAR(fit.p_hat_std.at(problem.p), sigma, 1e-3 * sigma);
    EXPECT_LT(fit.ell_hat, 1e-8);
    // The fit moved the shared parameters; the cached centres are back.
    EXPECT_EQ(problem.store->value(problem.p), 1.0);
    EXPECT_EQ(problem.store->value(problem.eta), problem.eta0);
    EXPECT_EQ(manager->get_p_specs({problem.p}).at(problem.p), 1.0);
}

// Chi-square mode without a retained nuisance: C = s^2, p_hat = y0 / a and
// sigma = s / a exactly; with the nuisance, the MC variance of b eta adds
// b^2 sigma_eta^2 up to sampling noise.
TEST_F(InTemporaryDirectory, ChiSquareFitOfALinearModelGivesTheClosedForm) {
    {
        LinearProblem problem;
        problem.store->add(problem.eta, problem.eta0, 0.0);  // no uncertainty: not a nuisance
        auto manager = problem.manager();
        const FitResultWithMaps fit = manager->compute_MLE({problem.p});
        ASSERT_TRUE(fit.fit_ok) << fit.status;
        EXPECT_TRUE(manager->get_cache().eta_specs_real.empty());
        EXPECT_NEAR(fit.p_hat.at(problem.p), (problem.y0 - problem.b * problem.eta0) / problem.a, 1e-6);
        EXPECT_NEAR(fit.p_hat_std.at(problem.p), problem.s / problem.a * std::sqrt(1 + 1e-8), 1e-4);
        EXPECT_TRUE(fit.eta_hat.empty());
    }
    LinearProblem problem;
    StatisticConfig config = LinearProblem::quiet();
    config.MC_draws = 4000;
    auto manager = problem.manager(config);
    const FitResultWithMaps fit = manager->compute_MLE({problem.p});
    ASSERT_TRUE(fit.fit_ok) << fit.status;
    const double sigma = std::hypot(problem.s, problem.b * problem.sigma_eta) / problem.a;
    EXPECT_NEAR(fit.p_hat.at(problem.p), (problem.y0 - problem.b * problem.eta0) / problem.a, 1e-6);
    EXPECT_NEAR(fit.p_hat_std.at(problem.p), sigma, 0.03 * sigma);
    EXPECT_EQ(problem.store->value(problem.eta), problem.eta0);
}

// A measurement that no nuisance moves beside one that a nuisance moves:
// the MC variance of the first is exactly 0, which the total covariance
// covers; only the sum is inverted.
TEST_F(InTemporaryDirectory, ChiSquareFitAcceptsAnObservableNoNuisanceMoves) {
    LinearProblem problem;
    add_measured_z(problem, {1.0, 0.0, 0.0});
    auto manager = problem.manager();
    const FitResultWithMaps fit = manager->compute_MLE({problem.p});
    EXPECT_TRUE(fit.fit_ok) << fit.status;
}

// With an offset of 0.5 on a value of 1.0 the fit starts at 1.5, where the
// model sees 1.0: the likelihood there equals the unshifted one at 1.0.
TEST_F(InTemporaryDirectory, OffsetsShiftTheFitCoordinatesOnly) {
    LinearProblem shifted_problem, plain_problem;
    StatisticConfig config = LinearProblem::quiet();
    config.fit_parameter_offsets[shifted_problem.p] = 0.5;
    auto shifted = shifted_problem.manager(config);
    auto plain = plain_problem.manager();
    shifted->prepare_likelihood_for_scan({shifted_problem.p, shifted_problem.q});
    plain->prepare_likelihood_for_scan({plain_problem.p, plain_problem.q});
    const LikelihoodScanGrid a = shifted->scan_likelihood_around_current_point(shifted_problem.p, shifted_problem.q, 1, 1, 1, 1);
    const LikelihoodScanGrid b = plain->scan_likelihood_around_current_point(plain_problem.p, plain_problem.q, 1, 1, 1, 1);
    EXPECT_EQ(a.x_center, 1.5);
    EXPECT_EQ(b.x_center, 1.0);
    ASSERT_EQ(a.points.size(), 1u);
    EXPECT_EQ(a.points[0].x, 1.5);  // a single column sits at the centre
    EXPECT_DOUBLE_EQ(a.points[0].nll, b.points[0].nll);
    EXPECT_EQ(shifted_problem.store->value(shifted_problem.p), 1.0);
}

// 3 x 3 around x = 2 with half-width 1: x = 1, 2, 3, all y of each x in turn.
TEST_F(InTemporaryDirectory, ScanGridIsXMajorAndItsCsvReadsBackExactly) {
    LinearProblem problem;
    auto manager = problem.manager();
    expect_error<std::runtime_error>(
        [&] { manager->scan_likelihood_around_current_point(problem.p, problem.q, 1, 1, 3, 3); },
        "Please call prepare_likelihood_for_scan(...) or compute_MLE(...) before requesting a likelihood scan.");
    manager->prepare_likelihood_for_scan({problem.p, problem.q});
    manager->set_manual_scan_point({{problem.p, 2.0}, {problem.q, 0.25}}, {{problem.eta, problem.eta0}});
    const LikelihoodScanGrid grid = manager->scan_likelihood_around_current_point(problem.p, problem.q, 1.0, 0.5, 3, 3);
    ASSERT_EQ(grid.points.size(), 9u);
    const std::vector<double> xs{1, 1, 1, 2, 2, 2, 3, 3, 3};
    const std::vector<double> ys{-0.25, 0.25, 0.75, -0.25, 0.25, 0.75, -0.25, 0.25, 0.75};
    double smallest = kInf;
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_DOUBLE_EQ(grid.points[k].x, xs[k]);
        EXPECT_DOUBLE_EQ(grid.points[k].y, ys[k]);
        smallest = std::min(smallest, grid.points[k].delta_nll);
    }
    EXPECT_EQ(smallest, 0.0);
    expect_error<std::invalid_argument>(
        [&] { manager->scan_likelihood_around_current_point(problem.p, problem.p, 1, 1, 3, 3); },
        "Likelihood scan requires two distinct parameters.");
    expect_error<std::invalid_argument>(
        [&] { manager->scan_likelihood_around_current_point(problem.eta, problem.eta, 1, 1, 3, 3); },
        "Likelihood scan requested for parameters that are not in the current prepared parameter set.");

    const LikelihoodScanGrid small = manager->scan_likelihood_around_current_point(problem.p, problem.q, 0.1, 0.1, 2, 2);
    manager->save_likelihood_scan_csv("scan.csv", small);
    std::ifstream in("scan.csv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "# x=FITP:1");
    EXPECT_EQ(lines[1], "# y=FITP:2");
    EXPECT_EQ(lines[4], "# nx=2");
    EXPECT_EQ(lines[6], "x,y,nll,delta_nll");
    std::istringstream row(lines[7]);
    std::string field;
    std::getline(row, field, ',');
    EXPECT_EQ(std::stod(field), small.points[0].x);  // 17 digits read back bit for bit
    std::getline(row, field, ',');
    EXPECT_EQ(std::stod(field), small.points[0].y);
    expect_error<std::runtime_error>([&] { manager->save_likelihood_scan_csv("no/such/dir/scan.csv", small); },
                                     "Cannot open likelihood scan CSV: no/such/dir/scan.csv");
}

TEST_F(InTemporaryDirectory, ManualPointsAreCheckedWholeAndBelongToTheirParameterLists) {
    LinearProblem problem;
    auto manager = problem.manager();
    expect_error<std::runtime_error>(
        [&] { manager->set_manual_scan_point({}, {}); },
        "Please call prepare_likelihood_for_scan(...) or compute_MLE(...) before set_manual_scan_point(...).");
    manager->prepare_likelihood_for_scan({problem.p, problem.q});
    manager->set_manual_scan_point({{problem.p, 2.0}, {problem.q, 0.25}}, {{problem.eta, problem.eta0}});
    // A refused point leaves the stored one whole.
    expect_error<std::invalid_argument>([&] { manager->set_manual_scan_point({{problem.p, 9.0}, {problem.q, 9.0}}, {}); },
                                        "Missing manual nuisance value for one nuisance parameter. eta_hat gives no "
                                        "value to NUIS:1. The point needs a value for each of NUIS:1.");
    expect_error<std::invalid_argument>([&] { manager->set_manual_scan_point({{problem.p, 9.0}}, {}); },
                                        "Missing manual fit-parameter value for one scanned parameter. p_hat gives no "
                                        "value to FITP:2. The point needs a value for each of FITP:1, FITP:2.");
    EXPECT_EQ(manager->scan_likelihood_around_current_point(problem.p, problem.q, 1, 1, 1, 1).x_center, 2.0);
    // A fit over other lists replaces the manual point; a failed fit leaves
    // a likelihood whose lists no stored point belongs to.
    const FitResultWithMaps fit = manager->compute_MLE({problem.p, problem.q});
    EXPECT_NE(manager->scan_likelihood_around_current_point(problem.p, problem.q, 1, 1, 1, 1).x_center, 2.0);
    (void)fit;
}

TEST_F(InTemporaryDirectory, InsensitiveFitParametersAreNamedTogether) {
    LinearProblem problem;
    problem.store->add(pid("FREE", 3), 1.0, 0.1);
    problem.store->add(pid("FREE", 4), 1.0, 0.1);
    auto manager = problem.manager();
    expect_error<std::invalid_argument>(
        [&] { manager->compute_MLE({pid("FREE", 4), pid("FREE", 3), problem.p}); },
        "Fit parameter sensitivity check failed: the selected observables are numerically insensitive to FREE:3, "
        "FREE:4. Add observables that depend on these parameters, declare the missing observable dependencies, or "
        "choose different fit parameters.");
    expect_error<std::invalid_argument>([&] { manager->compute_MLE({}); },
                                        "compute_MLE called with an empty fit parameter list.");
}


// Two fit parameters against two measurements, no nuisance: y1 = 2 p + 0.7 q
// and y2 = p - q, measured 3 +- 0.2 and 0.5 +- 0.3. The likelihood is
// Gaussian: nll - nll_min = (d)^T F (d) / 2 with F = J^T C^-1 J, and the
// z = 1 contour is the ellipse where that equals the 2-D level
// chi2_2^-1(0.6827) / 2 = -ln(1 - 0.6827) = 1.14787 (two degrees of freedom).
TEST_F(InTemporaryDirectory, OneSigmaContourOfALinearModelIsTheAnalyticEllipse) {
    LinearProblem problem;
    problem.store->add(problem.eta, problem.eta0, 0.0);  // exact: not a nuisance
    problem.store->measure("DEFAULT", "z", 0.5, 0.3);
    problem.model->names = {"y", "z"};
    problem.model->A = {{2.0, problem.b, 0.7}, {1.0, 0.0, -1.0}};
    auto manager = problem.manager();
    const FitResultWithMaps fit = manager->compute_MLE({problem.p, problem.q});
    ASSERT_TRUE(fit.fit_ok) << fit.status;
    // J rows (dy/dp, dy/dq); C = diag(0.04, 0.09) (the ridge scales it by 1 + 1e-8).
    const double F_pp = 2.0 * 2.0 / 0.04 + 1.0 / 0.09;
    const double F_pq = 2.0 * 0.7 / 0.04 - 1.0 / 0.09;
    const double F_qq = 0.7 * 0.7 / 0.04 + 1.0 / 0.09;
    const double level = -std::log(1.0 - std::erf(1.0 / std::sqrt(2.0)));
    const double p_hat = fit.p_hat.at(problem.p), q_hat = fit.p_hat.at(problem.q);
    const Contour contour = manager->confidence_contour(problem.p, problem.q, 1.0,
                                                        {p_hat - 1, p_hat + 1, q_hat - 1, q_hat + 1}, ContourOptions{});
    ASSERT_TRUE(contour.success);
    ASSERT_FALSE(contour.paths.empty());
    EXPECT_NEAR(contour.level, level, 1e-6);
    std::size_t points = 0;
    for (const ContourPath& path : contour.paths) {
        for (const auto& [x, y] : path) {
            const double dx = x - p_hat, dy = y - q_hat;
            const double q_form = 0.5 * (F_pp * dx * dx + 2.0 * F_pq * dx * dy + F_qq * dy * dy) / (1.0 + 1e-8);
            // Minuit places contour points to about 1 % of the level; the 1-D
            // level 0.5 would miss by more than half.
            EXPECT_NEAR(q_form, level, 0.02 * level) << x << ", " << y;
            ++points;
        }
    }
    EXPECT_GT(points, 8u);
    // The contour's evaluations moved the shared parameters; they are back.
    EXPECT_EQ(problem.store->value(problem.p), 1.0);
    EXPECT_EQ(problem.store->value(problem.q), 0.0);
}


// y measured by A, B and C (in place of DEFAULT) with correlations 0.9, 0.9
// and -0.9, which cannot hold together.
std::shared_ptr<StoreCorrelations> three_inconsistent_measurements(LinearProblem& problem) {
    problem.store->measure("A", "y", 3.0, 0.2);
    problem.store->measure("B", "y", 3.0, 0.2);
    problem.store->measure("C", "y", 3.0, 0.2);
    problem.store->measurements.at(obs_id("y")).erase(ExperimentObs("DEFAULT", obs_id("y")));
    auto correlations = std::make_shared<StoreCorrelations>();
    correlations->obs_rho = {{{"A", "B"}, 0.9}, {{"B", "A"}, 0.9}, {{"A", "C"}, 0.9},
                             {{"C", "A"}, 0.9}, {{"B", "C"}, -0.9}, {{"C", "B"}, -0.9}};
    return correlations;
}

// The refusal of the three correlations below, which names the three
// measurements it involves.
void expect_inconsistent_correlations_refused(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("The correlations of the selected measurements are not positive definite (smallest "
                             "eigenvalue -0.8",
                             0),
                  0u)
            << text;
        for (const char* experiment : {"A", "B", "C"}) {
            EXPECT_NE(text.find(experiment + std::string(":y")), std::string::npos) << text;
        }
    }
}

// Correlations 0.9, 0.9 and -0.9 among three measurements cannot hold
// together; the chi-square fit refuses them, naming the measurements, before
// its Monte Carlo starts (the monitor never leaves the preparation), instead
// of sampling first and then failing to invert the total covariance. The
// smallest eigenvalue of [[1, .9, .9], [.9, 1, -.9], [.9, -.9, 1]] is -0.8.
TEST_F(InTemporaryDirectory, AnInconsistentCorrelationSetIsRefusedBeforeTheChiSquareMonteCarlo) {
    LinearProblem problem;
    const auto correlations = three_inconsistent_measurements(problem);
    problem.store->add(problem.eta, problem.eta0, 0.0);
    StatisticConfig config = LinearProblem::quiet();
    config.progress_monitor = std::make_shared<StatisticProgressMonitor>();
    StatisticManager manager(config, problem.model, correlations, std::make_shared<StoreParameters>(problem.store),
                             std::make_shared<IdentitySources>(), problem.pruner, problem.reader, nullptr);
    expect_inconsistent_correlations_refused([&] { manager.compute_MLE({problem.p}); });
    EXPECT_EQ(config.progress_monitor->snapshot().phase, "preparing");
    EXPECT_FALSE(manager.get_last_fit().fit_ok);
}

// The same three correlations in the profiled mode: its copula would take
// the nearest positive matrix and make the likelihood enormous, so the
// correlations are refused as the chi-square mode refuses them. The
// smallest eigenvalue of [[1, .9, .9], [.9, 1, -.9], [.9, -.9, 1]] is -0.8,
// its eigenvector (-1, 1, 1)/√3 weighs the three alike.
TEST_F(InTemporaryDirectory, AnInconsistentCorrelationSetIsRefusedBeforeAProfiledFit) {
    LinearProblem problem;
    const auto correlations = three_inconsistent_measurements(problem);
    StatisticConfig config = LinearProblem::quiet();
    config.advanced.likelihood_mode = StatisticLikelihoodMode::PROFILED_NUISANCE;
    StatisticManager manager(config, problem.model, correlations, std::make_shared<StoreParameters>(problem.store),
                             std::make_shared<IdentitySources>(), problem.pruner, problem.reader, nullptr);
    expect_inconsistent_correlations_refused([&] { manager.compute_MLE({problem.p}); });
    expect_inconsistent_correlations_refused([&] { manager.prepare_likelihood_for_scan({problem.p}); });
    EXPECT_FALSE(manager.get_last_fit().fit_ok);
}

// A flat nuisance is a bounded fit parameter over its prior's support, and
// starts inside it: on a limit (the shipped scale exponents sit on 0 of
// [0, 1]) Minuit's sine map and the flat prior give it no slope to leave
// by. A flat prior without a specification spans c ± √3 σ.
TEST_F(InTemporaryDirectory, AFlatNuisanceIsBoundedByItsSupportAndStartsInsideIt) {
    struct Case {
        const char* name;
        std::optional<NuisanceSpec> spec;
        bool override_flat;
        double value;
        std::pair<double, double> limits;
        double start;
    };
    const ParamId eta = pid("NUIS", 1);
    const double w = 1.7320508075688772 * 0.1;  // √3 σ_eta, half the support of a flat prior of width σ_eta
    const std::vector<Case> cases{
        {"flat on [0, 1] from 0", NuisanceSpec{eta, {0.0, 1.0}, MarginalType::FLAT, {}}, false, 0.0, {0.0, 1.0}, 0.5},
        {"flat on [0, 1] from 0.3", NuisanceSpec{eta, {0.0, 1.0}, MarginalType::FLAT, {}}, false, 0.3, {0.0, 1.0}, 0.3},
        {"flat by configuration", std::nullopt, true, 0.5, {0.5 - w, 0.5 + w}, 0.5},
        {"Gaussian with a range beside it", NuisanceSpec{eta, {200.0, 201.0}, MarginalType::GAUSSIAN, {}}, false, 125.2,
         {200.0, 201.0}, 200.5},
    };
    for (const Case& c : cases) {
        LinearProblem problem;
        if (c.spec) problem.reader->defaults[eta] = *c.spec;
        StatisticConfig config = LinearProblem::quiet();
        if (c.override_flat) config.advanced.override_nuisance_marginals[eta] = MarginalType::FLAT;
        auto manager = problem.manager(config);
        const fit_app::ParameterDefinition def = manager->make_nuisance_parameter_definition(eta, c.value, 0.1);
        ASSERT_TRUE(def.limits.has_value()) << c.name;
        EXPECT_NEAR(def.limits->first, c.limits.first, 1e-15) << c.name;
        EXPECT_NEAR(def.limits->second, c.limits.second, 1e-15) << c.name;
        EXPECT_EQ(def.value, c.start) << c.name;
    }
}

// Settings that would be taken silently for something else are refused
// when the manager takes its configuration, naming the field and what it
// takes.
TEST(StatisticManagerConstruction, SettingsOutsideTheirMeaningAreRefusedByName) {
    struct Case {
        const char* name;
        std::function<void(StatisticConfig&)> set;
        const char* message;
    };
    const std::vector<Case> cases{
        {"NaN tolerance", [](StatisticConfig& c) { c.advanced.MLE_tol = kNaN; },
         "StatisticConfig.advanced.MLE_tol takes a finite number > 0, not nan"},
        {"negative tolerance", [](StatisticConfig& c) { c.advanced.MLE_tol = -1.0; },
         "StatisticConfig.advanced.MLE_tol takes a finite number > 0, not -1"},
        {"no calls", [](StatisticConfig& c) { c.advanced.MLE_max_iter = 0; },
         "StatisticConfig.advanced.MLE_max_iter takes a number of likelihood evaluations >= 1 (None: scaled with the "
         "number of parameters), not 0"},
        {"strategy 7", [](StatisticConfig& c) { c.advanced.MLE_strategy = 7; },
         "StatisticConfig.advanced.MLE_strategy takes a Minuit strategy level 0, 1 or 2, not 7"},
        {"negative ridge", [](StatisticConfig& c) { c.advanced.chi2_covariance_ridge_rel = -1e-8; },
         "StatisticConfig.advanced.chi2_covariance_ridge_rel takes a finite number >= 0, not -1e-08"},
        {"NaN ridge", [](StatisticConfig& c) { c.advanced.chi2_covariance_ridge_abs = kNaN; },
         "StatisticConfig.advanced.chi2_covariance_ridge_abs takes a finite number >= 0, not nan"},
        {"NaN relevance cutoff", [](StatisticConfig& c) { c.advanced.nuisance_relevance_cutoff = kNaN; },
         "StatisticConfig.advanced.nuisance_relevance_cutoff takes a number in [0, 1) (the fraction of the largest "
         "relative uncertainty below which a nuisance is dropped; 1 or more drops every nuisance), not nan"},
        // Relative to the largest uncertainty, which is 1: every nuisance dropped.
        {"relevance cutoff 2", [](StatisticConfig& c) { c.advanced.nuisance_relevance_cutoff = 2.0; },
         "StatisticConfig.advanced.nuisance_relevance_cutoff takes a number in [0, 1) (the fraction of the largest "
         "relative uncertainty below which a nuisance is dropped; 1 or more drops every nuisance), not 2"},
        {"NaN skew threshold", [](StatisticConfig& c) { c.skew_abs_threshold = kNaN; },
         "StatisticConfig.skew_abs_threshold takes a number >= 0 (a summary whose |skewness| lies below it is "
         "symmetric; inf: every one), not nan"},
        {"negative skew threshold", [](StatisticConfig& c) { c.skew_abs_threshold = -0.1; },
         "StatisticConfig.skew_abs_threshold takes a number >= 0 (a summary whose |skewness| lies below it is "
         "symmetric; inf: every one), not -0.1"},
        {"probe of no width", [](StatisticConfig& c) { c.advanced.nuisance_sensitivity_probe_sigmas = 0.0; },
         "StatisticConfig.advanced.nuisance_sensitivity_probe_sigmas takes a finite number > 0 (the half-width of "
         "a nuisance's probe in units of its uncertainty), not 0"},
        {"negative relative cut-off", [](StatisticConfig& c) { c.advanced.nuisance_sensitivity_rel_cutoff = -1e-6; },
         "StatisticConfig.advanced.nuisance_sensitivity_rel_cutoff takes a finite number >= 0 (the relative shift "
         "of a prediction that keeps a nuisance), not -1e-06"},
        {"scale floor 0", [](StatisticConfig& c) { c.advanced.nuisance_sensitivity_scale_floor = 0.0; },
         "StatisticConfig.advanced.nuisance_sensitivity_scale_floor takes a finite number > 0 (the smallest scale "
         "a shift is divided by), not 0"},
        {"negative context spread", [](StatisticConfig& c) { c.advanced.nuisance_sensitivity_context_sigma = -1; },
         "StatisticConfig.advanced.nuisance_sensitivity_context_sigma takes a finite number >= 0 (the spread of "
         "the probe contexts in units of each uncertainty), not -1"},
        {"Hessian step 0", [](StatisticConfig& c) { c.advanced.MLE_profile_hessian_step_scale = 0.0; },
         "StatisticConfig.advanced.MLE_profile_hessian_step_scale takes a finite number > 0 (the step scale of the "
         "profile's numerical Hessian), not 0"},
        {"NaN eigenvalue floor", [](StatisticConfig& c) { c.advanced.MLE_profile_hessian_eig_floor_rel = kNaN; },
         "StatisticConfig.advanced.MLE_profile_hessian_eig_floor_rel takes a finite number >= 0 (the relative "
         "floor of the eigenvalues of that Hessian), not nan"},
        {"negative fit cut-off", [](StatisticConfig& c) { c.advanced.fit_parameter_sensitivity_abs_cutoff = -1; },
         "StatisticConfig.advanced.fit_parameter_sensitivity_abs_cutoff takes a finite number >= 0 (the absolute "
         "shift of a prediction that makes a fit parameter active), not -1"},
        {"probe fraction 0", [](StatisticConfig& c) { c.advanced.fit_parameter_sensitivity_probe_fraction = 0.0; },
         "StatisticConfig.advanced.fit_parameter_sensitivity_probe_fraction takes a finite number > 0, not 0"},
        {"progress every 0 draws", [](StatisticConfig& c) { c.mc_progress_update_every = 0; },
         "StatisticConfig.mc_progress_update_every takes a number of draws >= 1, not 0"},
        {"no decay threads", [](StatisticConfig& c) { c.advanced.MC_forced_decay_threads = 0; },
         "StatisticConfig.advanced.MC_forced_decay_threads takes a number of threads >= 1, not 0"},
    };
    for (const Case& c : cases) {
        LinearProblem problem;
        StatisticConfig config = LinearProblem::quiet();
        c.set(config);
        expect_error<std::invalid_argument>([&] { problem.manager(config); }, c.message);
        EXPECT_EQ(problem.model->computed, 0) << c.name << ": the model computed before the refusal";
    }
    LinearProblem problem;
    StatisticConfig config = LinearProblem::quiet();
    config.advanced.MLE_max_iter = 1;
    config.advanced.MLE_strategy = 0;
    config.advanced.chi2_covariance_ridge_rel = 0.0;
    config.skew_abs_threshold = std::numeric_limits<double>::infinity();
    config.advanced.nuisance_relevance_cutoff = 0.0;
    EXPECT_NO_THROW(problem.manager(config));
}

// One draw has no sample covariance: the Monte Carlo workflows refuse fewer
// than two by the field's name, before they draw.
TEST_F(InTemporaryDirectory, FewerThanTwoDrawsAreRefusedByTheMonteCarloWorkflows) {
    for (const std::uint64_t draws : {0u, 1u}) {
        LinearProblem problem;
        StatisticConfig config = LinearProblem::quiet();
        config.MC_draws = draws;
        auto manager = problem.manager(config);
        expect_error<std::invalid_argument>(
            [&] { manager->compute_uncertainties(); },
            "StatisticConfig.MC_draws takes a number of draws >= 2 (the sample covariance of the draws needs two), "
            "not " + std::to_string(draws));
    }
}

// A grid without points, with every point at its centre or mirrored: none
// is what was asked for.
TEST_F(InTemporaryDirectory, ScanGridsOfNoPointsOrNoWidthAreRefused) {
    LinearProblem problem;
    auto manager = problem.manager();
    manager->prepare_likelihood_for_scan({problem.p, problem.q});
    struct Case {
        double hx, hy;
        std::size_t nx, ny;
        const char* message;
    };
    const std::vector<Case> cases{
        {1, 1, 0, 3, "scan_likelihood_around_current_point: nx takes a number of grid points >= 1, not 0"},
        {1, 1, 3, 0, "scan_likelihood_around_current_point: ny takes a number of grid points >= 1, not 0"},
        {0, 1, 3, 3, "scan_likelihood_around_current_point: x_half_width takes a finite half-width > 0, not 0"},
        {1, -1, 3, 3, "scan_likelihood_around_current_point: y_half_width takes a finite half-width > 0, not -1"},
        {kNaN, 1, 3, 3, "scan_likelihood_around_current_point: x_half_width takes a finite half-width > 0, not nan"},
        {1, kInf, 3, 3, "scan_likelihood_around_current_point: y_half_width takes a finite half-width > 0, not inf"},
    };
    for (const Case& c : cases) {
        expect_error<std::invalid_argument>(
            [&] { manager->scan_likelihood_around_current_point(problem.p, problem.q, c.hx, c.hy, c.nx, c.ny); },
            c.message);
    }
}

// A profiled fit, a scan and a contour report their progress as the Monte
// Carlo does: a counted line on the terminal and events a poller reads,
// ending finished; the fitter's diagnostics stay off the terminal.
TEST_F(InTemporaryDirectory, ProfiledFitsScansAndContoursReportTheirProgress) {
    LinearProblem problem;
    problem.store->measure("DEFAULT", "z", 0.5, 0.3);
    problem.model->names = {"y", "z"};
    problem.model->A = {{problem.a, problem.b, problem.c}, {1.0, 0.0, -1.0}};
    StatisticConfig config = LinearProblem::quiet();
    config.print_mc_progress = true;
    config.progress_monitor = std::make_shared<StatisticProgressMonitor>();
    config.advanced.likelihood_mode = StatisticLikelihoodMode::PROFILED_NUISANCE;
    auto manager = problem.manager(config);
    struct Case {
        const char* phase;
        std::function<void()> run;
        const char* line;
        std::uint64_t total;
    };
    const std::vector<Case> cases{
        {"profiled_fit", [&] { ASSERT_TRUE(manager->compute_MLE({problem.p, problem.q}).fit_ok); },
         "[Profiled fit] ", 0},
        {"likelihood_scan", [&] { manager->scan_likelihood_around_current_point(problem.p, problem.q, 1, 1, 4, 5); },
         "[Likelihood scan] [############################] 20/20 grid points completed in ", 20},
        {"contour",
         [&] {
             const double x = manager->get_last_fit().p_hat.at(problem.p), y = manager->get_last_fit().p_hat.at(problem.q);
             manager->confidence_contour(problem.p, problem.q, 1.0, {x - 1, x + 1, y - 1, y + 1}, ContourOptions{});
         },
         "[Confidence contour] ", 0},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        c.run();
        const std::string out = testing::internal::GetCapturedStdout();
        const StatisticProgressEvent last = config.progress_monitor->snapshot();
        EXPECT_EQ(last.phase, c.phase);
        EXPECT_TRUE(last.finished) << c.phase;
        EXPECT_GT(last.completed, 0u) << c.phase;
        EXPECT_EQ(last.total, c.total) << c.phase;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.phase << "\n" << out;
        EXPECT_NE(out.find(" completed in "), std::string::npos) << c.phase << "\n" << out;
        EXPECT_EQ(out.find("[FIT]"), std::string::npos) << c.phase << "\n" << out;
        EXPECT_EQ(out.find("Vertex values"), std::string::npos) << c.phase << "\n" << out;
    }
}

// The chi-square pipeline's stage lines, in order.
TEST_F(InTemporaryDirectory, TheChiSquarePipelineReportsItsEightStages) {
    LinearProblem problem;
    StatisticConfig config = LinearProblem::quiet();
    config.print_chi2_pipeline_progress = true;
    auto manager = problem.manager(config);
    testing::internal::CaptureStdout();
    manager->compute_MLE({problem.p});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> stages{
        "Starting chi-square workflow: MC covariance, experimental covariance, likelihood construction, then "
        "maximum-likelihood fit. The MC bar estimates only the MC part; later steps are reported separately.",
        "Monte-Carlo sampling completed; building the MC covariance matrix.",
        "MC covariance ready; collecting experimental uncertainties.",
        "Experimental uncertainties ready; assembling the total covariance matrix.",
        "Total covariance assembled; inverting the regularized covariance matrix.",
        "Covariance inverse ready; constructing the chi-square likelihood.",
        "Likelihood ready; running the maximum-likelihood fit. This backend-dependent step has no reliable ETA.",
        "Chi-square workflow completed."};
    std::size_t at = 0;
    for (const std::string& stage : stages) {
        const std::size_t found = out.find(stage, at);
        ASSERT_NE(found, std::string::npos) << stage << "\n" << out;
        at = found + stage.size();
    }
}


// MIGRAD stopped by the call limit returns a point that is no minimum: the
// estimate comes back, fit_ok says it is not one, with the reason, and no
// contour is drawn around it.
TEST_F(InTemporaryDirectory, AFitStoppedAtTheCallLimitIsNotOk) {
    LinearProblem problem;
    StatisticConfig config = LinearProblem::quiet();
    config.advanced.MLE_max_iter = 3;
    auto manager = problem.manager(config);
    const FitResultWithMaps fit = manager->compute_MLE({problem.p, problem.q});
    EXPECT_FALSE(fit.fit_ok);
    EXPECT_EQ(fit.p_hat.size(), 2u);
    EXPECT_NE(fit.status.find("call limit reached"), std::string::npos) << fit.status;
    expect_error<std::runtime_error>([&] { manager->confidence_contour(problem.p, problem.q, 1, {0, 1, 0, 1}, {}); },
                                     "Please run compute_MLE before requesting a confidence contour.");
}


// A fit's point belongs to the fit's parameter lists. After the nuisance
// set has changed, a new preparation scans from its own start point, not
// from the old fit's (whose nuisance part would no longer fit the
// likelihood).
TEST_F(InTemporaryDirectory, AScanNeverStartsFromAPointOfOtherParameterLists) {
    LinearProblem problem;
    StatisticConfig config = LinearProblem::quiet();
    config.advanced.likelihood_mode = StatisticLikelihoodMode::PROFILED_NUISANCE;
    problem.model->names = {"y", "z"};
    problem.model->A = {{problem.a, problem.b, problem.c}, {1.0, 0.0, -1.0}};
    problem.store->measure("DEFAULT", "z", 0.5, 0.3);
    auto manager = problem.manager(config);
    const FitResultWithMaps fit = manager->compute_MLE({problem.p, problem.q});
    ASSERT_TRUE(fit.fit_ok) << fit.status;
    ASSERT_EQ(fit.eta_hat.size(), 1u);
    EXPECT_DOUBLE_EQ(manager->scan_likelihood_around_current_point(problem.p, problem.q, 1, 1, 1, 1).x_center,
                     fit.p_hat.at(problem.p));
    problem.store->add(problem.eta, problem.eta0, 0.0);  // no longer a nuisance
    manager->prepare_likelihood_for_scan({problem.p, problem.q});
    const LikelihoodScanGrid grid = manager->scan_likelihood_around_current_point(problem.p, problem.q, 1, 1, 1, 1);
    EXPECT_EQ(grid.x_center, 1.0);  // the prepared start point
    EXPECT_EQ(grid.y_center, 0.0);
}


// The uncertainty listings; their 4- and 2-digit precisions stay inside
// them and do not leak into later output on standard output.
TEST_F(InTemporaryDirectory, UncertaintyListingsKeepTheirPrecisionToThemselves) {
    LinearProblem problem;
    StatisticConfig config = LinearProblem::quiet();
    config.print_mc_config = true;
    auto manager = problem.manager(config);
    testing::internal::CaptureStdout();
    const auto summaries = manager->compute_uncertainties();
    std::cout << 1.23456789 << "\n";
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_NE(out.find("[MC CONFIG] Nuisance distribution: 2 retained nuisance(s), copula=Gaussian"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[MC CONFIG]   retained NUIS:1 | value=0.5 | sigma=0.1 | marginal=Gaussian (mu=0.5, sigma=0.1)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[MC CONFIG] Observable MC summaries: 1\n[MC CONFIG]   y[0,0] = "), std::string::npos) << out;
    EXPECT_NE(out.find("\n1.23457\n"), std::string::npos) << out;
}

// A Student-t nuisance copula has as many degrees of freedom as nuisances are
// retained; a Student-t data copula one fewer than the model has observables.
TEST_F(InTemporaryDirectory, StudentTCopulasTakeTheirDegreesOfFreedomFromTheCounts) {
    const auto store = std::make_shared<Store>();
    std::vector<ParamId> nuisances;
    for (int i = 1; i <= 5; ++i) {
        nuisances.push_back(pid("NUIS", i));
        store->add(nuisances.back(), 1.0, 0.1);
    }
    std::vector<std::string> names;
    std::vector<std::vector<double>> A;
    for (int k = 1; k <= 12; ++k) {
        names.push_back("y" + std::to_string(k));
        store->measure("DEFAULT", names.back(), 5.0, 0.2);
        A.push_back(std::vector<double>(nuisances.size(), 1.0 + 0.1 * k));
    }
    const auto model = std::make_shared<LinearStoreModel>(store, names, nuisances, A);
    StatisticConfig config = LinearProblem::quiet();
    config.advanced.nuisance_copula_type = CopulaType::STUDENT_T;
    config.advanced.exp_data_copula_type = CopulaType::STUDENT_T;
    StatisticManager manager(config, model, std::make_shared<StoreCorrelations>(),
                             std::make_shared<StoreParameters>(store), std::make_shared<IdentitySources>(),
                             std::make_shared<RecordingPruner>(), std::make_shared<FixedReader>(), nullptr);
    manager.update_cache({});
    ASSERT_EQ(manager.get_cache().eta_specs_real.size(), 5u);
    const auto degrees = [](const JointDistribution& joint) {
        const auto* t = dynamic_cast<const StudentTCopula*>(&joint.get_copula());
        return t == nullptr ? -1 : t->degrees_of_freedom();
    };
    EXPECT_EQ(degrees(*manager.build_nuisance_distribution()), 5);
    EXPECT_EQ(degrees(*manager.build_exp_data_distribution()), 11);
}

// ---------------------------------------------------------------------------
// Sensitivity pruning on workers

// The linear store model, clonable: a clone predicts over its own copy of
// the store, as a worker's clone over its own copy of the database. `fails`
// may throw for a point; clones share it and the counter of clones.
class WorkerStoreModel : public LinearStoreModel {
public:
    using LinearStoreModel::LinearStoreModel;
    std::shared_ptr<IModel> clone_for_worker() const override {
        clones->fetch_add(1);
        auto copy = std::make_shared<Store>();
        for (const auto& [id, parameter] : store->params) {
            copy->add(id, real(parameter->get_val()), std::fabs(real(parameter->get_combined_std())));
        }
        auto clone = std::make_shared<WorkerStoreModel>(copy, names, inputs, A);
        clone->fails = fails;
        clone->clones = clones;
        return clone;
    }
    bool can_clone_for_worker() const override { return true; }
    ObservablePrediction predict_optimized(const std::map<ParamId, double>& fixed,
                                           const std::map<ParamId, double>& draw) override {
        if (fails) fails(draw);
        return LinearStoreModel::predict_optimized(fixed, draw);
    }
    std::function<void(const std::map<ParamId, double>&)> fails;
    std::shared_ptr<std::atomic<int>> clones = std::make_shared<std::atomic<int>>(0);
};

// Two measurements y, z of a fit parameter p and four nuisances:
// y = 2 p + 1.5 e1 + 0 e2 + 0.8 e3, z = p - 0.5 e1 + 0 e2 + 0 e3 + 0.3 e4.
// e2 moves nothing, so the pruning drops it; e3's moved points above
// 0.5 + 0.9 sigma fail. Workers copy the parameter database: the cases run
// on the shipped one, in a directory of their own (covariance.csv).
class PruningOnWorkers : public observable_test::ShippedSmDatabase {
protected:
    void SetUp() override {
        scratch.enter("statistic_pruning_");
        observable_test::ShippedSmDatabase::SetUp();
    }
    void TearDown() override {
        observable_test::ShippedSmDatabase::TearDown();
        scratch.leave();
    }

    struct Problem {
        std::shared_ptr<Store> store = std::make_shared<Store>();
        ParamId p = pid("FITP", 1);
        std::vector<ParamId> e{pid("NUIS", 1), pid("NUIS", 2), pid("NUIS", 3), pid("NUIS", 4)};
        std::shared_ptr<WorkerStoreModel> model;
        Problem() {
            store->add(p, 1.0, 0.1);
            for (const ParamId& id : e) store->add(id, 0.5, 0.1);
            store->measure("DEFAULT", "y", 3.0, 0.2);
            store->measure("DEFAULT", "z", 1.2, 0.3);
            model = std::make_shared<WorkerStoreModel>(
                store, std::vector<std::string>{"y", "z"}, std::vector<ParamId>{p, e[0], e[1], e[2], e[3]},
                std::vector<std::vector<double>>{{2.0, 1.5, 0.0, 0.8, 0.0}, {1.0, -0.5, 0.0, 0.0, 0.3}});
        }
        std::unique_ptr<StatisticManager> manager(StatisticConfig config) {
            return std::make_unique<StatisticManager>(
                std::move(config), model, std::make_shared<StoreCorrelations>(),
                std::make_shared<StoreParameters>(store), std::make_shared<IdentitySources>(),
                std::make_shared<RecordingPruner>(), std::make_shared<FixedReader>(), nullptr);
        }
    };

    static StatisticConfig config_of(std::uint64_t threads) {
        StatisticConfig config;
        config.print_mc_progress = false;
        config.MC_threads = threads;
        config.MC_draws = 200;
        return config;
    }

    ScratchDirectory scratch;
};

// The kept nuisances, their values and every verbose line are those of the
// calling thread's run whatever the number of workers, with a failing
// evaluation kept or dropped as configured; e2, which moves nothing, is
// dropped, and so is e3 once its failure does not keep it.
TEST_F(PruningOnWorkers, KeptNuisancesAndTheirReportDoNotDependOnTheWorkers) {
    for (const bool keep_on_failure : {true, false}) {
        std::map<ParamId, double> serial_kept;
        std::string serial_report;
        for (const std::uint64_t threads : {1, 2, 4}) {
            Problem problem;
            problem.model->fails = [e3 = problem.e[2]](const std::map<ParamId, double>& draw) {
                if (draw.at(e3) > 0.5 + 0.9 * 0.1) throw std::runtime_error("e3 out of range");
            };
            StatisticConfig config = config_of(threads);
            config.print_fit_summary = true;
            config.advanced.nuisance_sensitivity_keep_on_failure = keep_on_failure;
            config.advanced.nuisance_sensitivity_contexts = 3;
            auto manager = problem.manager(config);
            testing::internal::CaptureStdout();
            manager->update_cache({problem.p});
            const std::map<ParamId, double> kept = manager->get_cache().eta_specs_real;
            const std::string report = testing::internal::GetCapturedStdout();

            std::map<ParamId, double> expected{{problem.e[0], 0.5}, {problem.e[3], 0.5}};
            if (keep_on_failure) expected[problem.e[2]] = 0.5;
            EXPECT_EQ(kept, expected) << threads << " worker(s), keep on failure " << keep_on_failure;
            EXPECT_NE(report.find("context 0 failed with exception: e3 out of range"), std::string::npos) << report;
            EXPECT_EQ(problem.model->clones->load() > 0, threads > 1) << threads;
            // The caller's store is back at the centre.
            for (const ParamId& id : problem.e) EXPECT_EQ(problem.store->value(id), 0.5);
            if (threads == 1) {
                serial_kept = kept;
                serial_report = report;
            } else {
                EXPECT_EQ(kept, serial_kept) << threads;
                EXPECT_EQ(report, serial_report) << threads;
            }
        }
    }
}

// The chi-square fit after a pruning on workers and a Monte Carlo on
// workers has the bits of the serial one, and leaves the centres in place.
TEST_F(PruningOnWorkers, FitResultHasTheSerialBitsOnOneTwoAndFourWorkers) {
    FitResultWithMaps serial;
    for (const std::uint64_t threads : {1, 2, 4}) {
        Problem problem;
        auto manager = problem.manager(config_of(threads));
        const FitResultWithMaps fit = manager->compute_MLE({problem.p});
        ASSERT_TRUE(fit.fit_ok) << fit.status;
        EXPECT_EQ(manager->get_cache().eta_specs_real,
                  (std::map<ParamId, double>{{problem.e[0], 0.5}, {problem.e[2], 0.5}, {problem.e[3], 0.5}}));
        EXPECT_EQ(manager->get_p_specs({problem.p}).at(problem.p), 1.0);
        if (threads == 1) {
            serial = fit;
            continue;
        }
        EXPECT_EQ(fit.p_hat, serial.p_hat) << threads;
        EXPECT_EQ(fit.p_hat_std, serial.p_hat_std) << threads;
        EXPECT_EQ(fit.ell_hat, serial.ell_hat) << threads;
    }
}

}  // namespace
}  // namespace statistic_manager_test
