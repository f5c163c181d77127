/*
 * Exposes marginals, copulas and joint distributions to Python, together with the helpers that
 * turn Python configs and seeds into what the C++ factories take. A config object is matched
 * against the known classes and copied into a variant, a seed of None is replaced by a random one,
 * and the factory's result is handed to Python under shared ownership. A joint distribution is
 * built from one marginal per dimension plus a copula, each with its own seed. Base classes are
 * registered before the classes derived from them, which pybind11 requires.
 */
#include "StatisticBindings.h"
#include "ArgumentCast.h"

#include "Statistic/adapters/StatParameterProxy/StatParameterProxy.h"
#include "Statistic/domain/CopulaFactory.h"
#include "Statistic/domain/FlatMarginal.h"
#include "Statistic/domain/GaussianCopula.h"
#include "Statistic/domain/GaussianMarginal.h"
#include "Statistic/domain/JointDistribution.h"
#include "Statistic/domain/LikelihoodMarginal.h"
#include "Statistic/domain/MarginalConfigFactory.h"
#include "Statistic/domain/MarginalFactory.h"
#include "Statistic/domain/SplitGaussianMarginal.h"
#include "Statistic/domain/StudentTCopula.h"

#include "BindEnum.h"

#include <pybind11/stl.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace py = pybind11;

namespace statistic_distribution_bindings {

// Serves the create_* shortcuts, where the C++ signature has already fixed the config class, so no
// run-time matching of the config is needed. The factory's result is moved into a shared_ptr
// because that is the holder IMarginalDistribution is registered with.
template <class Config>
std::shared_ptr<IMarginalDistribution> marginal_from(MarginalType type, const Config& cfg, const py::object& seed) {
    // Resolved before anything is built, so an unusable seed is reported without creating a
    // distribution.
    const std::uint32_t s = resolve_seed(seed);
    return std::shared_ptr<IMarginalDistribution>(MarginalFactory::create(type, MarginalConfig{cfg}, s));
}

// The copula counterpart of marginal_from. It does not compare type and config, so a caller must
// pass a matching pair, as create_gaussian and create_student_t do.
template <class Config>
std::shared_ptr<ICopula> copula_from(CopulaType type, const Config& cfg, const py::object& seed) {
    const std::uint32_t s = resolve_seed(seed);
    return std::shared_ptr<ICopula>(CopulaFactory::create(type, CopulaConfig{cfg}, s));
}

// A default stream keeps six significant digits, so 0.123456789 prints as 0.123457 and 1234567 as
// 1.23457e+06. The text is for reading in a repr and does not restore the exact value.
std::string number(double x) {
    std::ostringstream out;
    out << x;
    return out.str();
}

// The visit unwraps the variant, so Python receives the concrete class, for example a
// GaussianMarginalCfg, as a copy of its own. Such an object can be passed back through
// to_marginal_config.
py::object config_to_python(const MarginalConfig& config) {
    return std::visit([](const auto& cfg) { return py::cast(cfg); }, config);
}

// Reads configs and seeds at each index of types without checking, so both must be at least as
// long as types. The two callers below test the lengths and refuse an empty list before they come
// here.
std::shared_ptr<JointDistribution> joint_from(const std::vector<MarginalType>& types, const py::list& configs,
                                              const std::vector<std::uint32_t>& seeds, CopulaType copula_type,
                                              const py::object& copula_config, std::uint32_t copula_seed) {
    std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
    for (std::size_t i = 0; i < types.size(); ++i) {
        // A config of the wrong class raises TypeError in the middle of the loop; the marginals
        // built so far are then freed by their unique_ptrs. The position in the list fixes the
        // dimension, so marginal i belongs to coordinate i.
        marginals.push_back(MarginalFactory::create(types[i], to_marginal_config(configs[i]), seeds[i]));
    }
    const CopulaConfig config = to_copula_config(copula_config);
    return std::make_shared<JointDistribution>(std::move(marginals),
                                               CopulaFactory::create(copula_type, config, copula_seed));
}

// Derives all the seeds from one number, so a single seed makes the whole joint distribution
// repeatable. With None the base is drawn once and is not handed back, so a script that wants to
// repeat a run has to choose the seed itself.
std::shared_ptr<JointDistribution> make_joint_distribution(const std::vector<MarginalType>& types,
                                                           const py::list& configs, CopulaType copula_type,
                                                           const py::object& copula_config, const py::object& seed) {
    // The length test comes first, so two lists of different lengths are reported as such even
    // when one of them is empty.
    if (types.size() != configs.size()) {
        throw py::value_error("marginal_types and marginal_configs must have the same length.");
    }
    if (types.empty()) {
        throw py::value_error("At least one marginal is required.");
    }
    const std::uint32_t base = resolve_seed(seed);
    std::vector<std::uint32_t> seeds;
    // Consecutive seeds keep the marginals on different generators: base 42 with three marginals
    // gives 42, 43 and 44. The sum is unsigned and wraps, so base 4294967295 is followed by 0.
    for (std::size_t i = 0; i < types.size(); ++i) seeds.push_back(base + static_cast<std::uint32_t>(i));
    // The offset keeps the copula's seed apart from those of the marginals: base 42 gives 1000045,
    // which a marginal would reach only at index 1000003.
    return joint_from(types, configs, seeds, copula_type, copula_config, base + 1000003u);
}

// For callers that keep every seed themselves; None is not accepted here. Seeds [42, 43, 44] with
// copula_seed 1000045 build the same joint distribution as create with three marginals and seed
// 42.
std::shared_ptr<JointDistribution> make_joint_distribution_with_seeds(const std::vector<MarginalType>& types,
                                                                      const py::list& configs,
                                                                      const std::vector<std::uint32_t>& seeds,
                                                                      CopulaType copula_type,
                                                                      const py::object& copula_config,
                                                                      std::uint32_t copula_seed) {
    // Both lists are compared with types because joint_from indexes them by its length; a short
    // seed vector would otherwise be read past its end.
    if (configs.size() != types.size() || seeds.size() != types.size()) {
        throw py::value_error("marginal_types, marginal_configs and marginal_seeds must have the same length.");
    }
    if (types.empty()) {
        throw py::value_error("At least one marginal is required.");
    }
    return joint_from(types, configs, seeds, copula_type, copula_config, copula_seed);
}

}  // namespace statistic_distribution_bindings

// A new device is opened on each call, so no generator object is shared between calls or threads.
std::uint32_t draw_seed() {
    std::random_device device("default");
    return static_cast<std::uint32_t>(device());
}

// Only None asks for a random seed. Zero is a seed like any other and gives a repeatable result.
std::uint32_t resolve_seed(const py::object& seed) {
    if (seed.is_none()) {
        return draw_seed();
    }
    return cast_argument<std::uint32_t>(seed, "seed");
}

// Testing the class before casting lets an unsuitable object, None included, end in one TypeError
// that lists the accepted classes. Instances of Python subclasses pass the test too. The cast
// copies the record, so changing the Python object afterwards does not affect a distribution built
// from it. A new config class needs a line here as well as its binding.
MarginalConfig to_marginal_config(const py::handle& obj) {
    if (py::isinstance<FlatMarginalCfg>(obj)) return obj.cast<FlatMarginalCfg>();
    if (py::isinstance<GaussianMarginalCfg>(obj)) return obj.cast<GaussianMarginalCfg>();
    if (py::isinstance<SplitGaussianMarginalCfg>(obj)) return obj.cast<SplitGaussianMarginalCfg>();
    if (py::isinstance<LikelihoodMarginalCfg>(obj)) return obj.cast<LikelihoodMarginalCfg>();
    throw py::type_error(
        "Marginal config must be one of: FlatMarginalCfg, GaussianMarginalCfg, SplitGaussianMarginalCfg, "
        "LikelihoodMarginalCfg.");
}

// Works like to_marginal_config. It looks only at the class of the config; whether that fits a
// CopulaType is tested separately in CopulaFactory.create.
CopulaConfig to_copula_config(const py::handle& obj) {
    if (py::isinstance<GaussianCopulaConfig>(obj)) return obj.cast<GaussianCopulaConfig>();
    if (py::isinstance<StudentTCopulaConfig>(obj)) return obj.cast<StudentTCopulaConfig>();
    throw py::type_error("Copula config must be GaussianCopulaConfig or StudentTCopulaConfig.");
}

void bind_marginals(py::module_& m) {
    using namespace statistic_distribution_bindings;
    bind_enum<MarginalType>(m, "MarginalType",
                            {{"GAUSSIAN", MarginalType::GAUSSIAN},
                             {"HALF_GAUSSIAN", MarginalType::HALF_GAUSSIAN},
                             {"FLAT", MarginalType::FLAT},
                             {"LIKELIHOOD", MarginalType::LIKELIHOOD}});
    // The base AbstractConfig must already be registered when this line runs, or pybind11 raises
    // while the module is being imported. This is the one marginal config without an empty
    // constructor: both bounds must be given.
    py::class_<FlatMarginalCfg, AbstractConfig>(m, "FlatMarginalCfg")
        .def(py::init<double, double>(), py::arg("a"), py::arg("b"))
        .def_readwrite("a", &FlatMarginalCfg::a,
                       "The lower bound.")
        .def_readwrite("b", &FlatMarginalCfg::b,
                       "The upper bound.")
        .def("__repr__", [](const FlatMarginalCfg& c) {
            return "FlatMarginalCfg(a=" + number(c.a) + ", b=" + number(c.b) + ")";
        });
    py::class_<GaussianMarginalCfg, AbstractConfig>(m, "GaussianMarginalCfg")
        .def(py::init<>())
        .def(py::init<double, double>(), py::arg("mu"), py::arg("sigma"))
        .def_readwrite("mu", &GaussianMarginalCfg::mu,
                       "The mean.")
        .def_readwrite("sigma", &GaussianMarginalCfg::sigma,
                       "The standard deviation.")
        .def("__repr__", [](const GaussianMarginalCfg& c) {
            return "GaussianMarginalCfg(mu=" + number(c.mu) + ", sigma=" + number(c.sigma) + ")";
        });
    py::class_<SplitGaussianMarginalCfg, AbstractConfig>(m, "SplitGaussianMarginalCfg")
        .def(py::init<>())
        .def(py::init<double, double, double>(), py::arg("mu"), py::arg("sigma_p"), py::arg("sigma_m"))
        .def_readwrite("mu", &SplitGaussianMarginalCfg::mu,
                       "The mode.")
        .def_readwrite("sigma_p", &SplitGaussianMarginalCfg::sigma_p,
                       "The width above the mode.")
        .def_readwrite("sigma_m", &SplitGaussianMarginalCfg::sigma_m,
                       "The width below the mode.")
        .def("__repr__", [](const SplitGaussianMarginalCfg& c) {
            return "SplitGaussianMarginalCfg(mu=" + number(c.mu) + ", sigma_p=" + number(c.sigma_p) +
                   ", sigma_m=" + number(c.sigma_m) + ")";
        });
    // The vectors are converted on each access, so reading `values` gives Python a new list.
    // Appending to that list leaves the config unchanged; assign a whole list to change it.
    py::class_<LikelihoodMarginalCfg, AbstractConfig>(m, "LikelihoodMarginalCfg")
        .def(py::init<>())
        .def(py::init<std::vector<double>, std::vector<double>>(), py::arg("values"), py::arg("weights"))
        .def_readwrite("values", &LikelihoodMarginalCfg::values,
                       "The values.")
        .def_readwrite("weights", &LikelihoodMarginalCfg::weights,
                       "The weights, one per value.")
        .def("__repr__", [](const LikelihoodMarginalCfg& c) {
            // Shows the lengths and not the contents, which may be long: three values with three
            // weights read LikelihoodMarginalCfg(values=3, weights=3).
            return "LikelihoodMarginalCfg(values=" + std::to_string(c.values.size()) +
                   ", weights=" + std::to_string(c.weights.size()) + ")";
        });

    // No constructor is bound, so Python obtains instances through the derived classes or
    // MarginalFactory. The shared_ptr holder has to be the same in the base and in each derived
    // class, since pybind11 does not allow them to differ.
    py::class_<IMarginalDistribution, std::shared_ptr<IMarginalDistribution>>(m, "IMarginalDistribution")
        .def("rvs", &IMarginalDistribution::rvs, py::arg("n"),
             "n independent draws, in draw order (each advances the distribution's own generator).")
        .def("logpdf", &IMarginalDistribution::logpdf, py::arg("x"), "The log of the density at x.")
        .def("cdf", &IMarginalDistribution::cdf, py::arg("x"), "The cumulative distribution at x.")
        .def("ppf", &IMarginalDistribution::ppf, py::arg("p"),
             "The quantile of probability p: the inverse of cdf.")
        .def("mean", &IMarginalDistribution::mean, "The mean of the distribution.")
        .def("std", &IMarginalDistribution::std, "The standard deviation of the distribution.");
    // Leaving the seed out picks the first overload, which draws one. The second takes an unsigned
    // integer, so seed=None matches neither; the factory functions below do accept None.
    py::class_<GaussianMarginal, IMarginalDistribution, std::shared_ptr<GaussianMarginal>>(m, "GaussianMarginal")
        .def(py::init([](double mu, double sigma) { return std::make_shared<GaussianMarginal>(mu, sigma, draw_seed()); }),
             py::arg("mu"), py::arg("sigma"))
        .def(py::init<double, double, unsigned int>(), py::arg("mu"), py::arg("sigma"), py::arg("seed"));
    py::class_<SplitGaussianMarginal, IMarginalDistribution, std::shared_ptr<SplitGaussianMarginal>>(
        m, "SplitGaussianMarginal")
        .def(py::init([](double mu, double sp, double sm) {
                 // The width above the mode comes before the width below it, in the constructor as
                 // in the config.
                 return std::make_shared<SplitGaussianMarginal>(mu, sp, sm, draw_seed());
             }),
             py::arg("mu"), py::arg("sigma_p"), py::arg("sigma_m"))
        .def(py::init<double, double, double, unsigned int>(), py::arg("mu"), py::arg("sigma_p"), py::arg("sigma_m"),
             py::arg("seed"));
    py::class_<FlatMarginal, IMarginalDistribution, std::shared_ptr<FlatMarginal>>(m, "FlatMarginal")
        .def(py::init([](double a, double b) { return std::make_shared<FlatMarginal>(a, b, draw_seed()); }),
             py::arg("a"), py::arg("b"))
        .def(py::init<double, double, unsigned int>(), py::arg("a"), py::arg("b"), py::arg("seed"));
    // The third argument differs between the two overloads: standardize in the first, seed in the
    // second. Passing seed by keyword selects the second without ambiguity, because the first has
    // no parameter of that name.
    py::class_<LikelihoodMarginal, IMarginalDistribution, std::shared_ptr<LikelihoodMarginal>>(m, "LikelihoodMarginal")
        .def(py::init([](std::vector<double> values, std::vector<double> weights, bool standardize) {
                 return std::make_shared<LikelihoodMarginal>(std::move(values), std::move(weights), draw_seed(),
                                                             standardize);
             }),
             py::arg("values"), py::arg("weights"), py::arg("standardize") = false)
        .def(py::init<std::vector<double>, std::vector<double>, unsigned int, bool>(), py::arg("values"),
             py::arg("weights"), py::arg("seed"), py::arg("standardize") = false);

    // Only static methods are bound and no constructor, so in Python the class serves as a
    // namespace.
    py::class_<MarginalFactory>(m, "MarginalFactory")
        .def_static(
            "create",
            [](MarginalType type, const py::object& config, const py::object& seed) {
                // The seed is resolved before the config is examined, so when both are unsuitable
                // the error is about the seed.
                const std::uint32_t s = resolve_seed(seed);
                const MarginalConfig variant = to_marginal_config(config);
                return std::shared_ptr<IMarginalDistribution>(MarginalFactory::create(type, variant, s));
            },
            py::arg("type"), py::arg("config"), py::arg("seed") = py::none(),
            "Create a marginal distribution from a type and a typed config.")
        .def_static(
            "create_gaussian",
            [](const GaussianMarginalCfg& c, const py::object& s) { return marginal_from(MarginalType::GAUSSIAN, c, s); },
            py::arg("cfg"), py::arg("seed") = py::none(), "Create a Gaussian marginal from its config.")
        .def_static(
            "create_split_gaussian",
            [](const SplitGaussianMarginalCfg& c, const py::object& s) {
                // HALF_GAUSSIAN is the enum value that goes with SplitGaussianMarginalCfg. A
                // script calling the generic create has to know this pairing; this shortcut hides
                // it.
                return marginal_from(MarginalType::HALF_GAUSSIAN, c, s);
            },
            py::arg("cfg"), py::arg("seed") = py::none(), "Create a split-Gaussian marginal from its config.")
        .def_static(
            "create_flat",
            [](const FlatMarginalCfg& c, const py::object& s) { return marginal_from(MarginalType::FLAT, c, s); },
            py::arg("cfg"), py::arg("seed") = py::none(), "Create a flat marginal from its config.")
        // The factory refuses the type LIKELIHOOD whatever the record holds;
        // a tabulated record under an admitted type gives the standardising
        // tabulated marginal, which is what a script asking for it wants.
        .def_static(
            "create_likelihood",
            [](const LikelihoodMarginalCfg& c, const py::object& s) {
                return marginal_from(MarginalType::GAUSSIAN, c, s);
            },
            py::arg("cfg"), py::arg("seed") = py::none(),
            "Create the tabulated marginal of a LikelihoodMarginalCfg (its values and weights).");
}

void bind_marginal_config_factory(py::module_& m) {
    using namespace statistic_distribution_bindings;
    // The two create overloads are told apart by the first argument, a ParamId or an
    // ExperimentObs, whose keyword is pid or obs accordingly.
    py::class_<MarginalConfigFactory>(m, "MarginalConfigFactory")
        .def(py::init([] {
            // The Python constructor takes no arguments, so the parameter proxy is built here, one
            // for each factory object.
            return std::make_unique<MarginalConfigFactory>(std::make_shared<StatParameterProxy>(ParameterType::SM));
        }))
        .def(
            "create",
            [](const MarginalConfigFactory& f, const ParamId& pid, MarginalType type) {
                // The factory returns a variant; config_to_python unwraps it, so the script gets
                // an object whose fields it can read, adjust and pass to MarginalFactory.create.
                return config_to_python(f.create(pid, type));
            },
            py::arg("pid"), py::arg("marginal"), "Create a MarginalConfig from a ParamId and a marginal type.")
        .def(
            "create",
            [](const MarginalConfigFactory& f, const ExperimentObs& obs, MarginalType type) {
                return config_to_python(f.create(obs, type));
            },
            py::arg("obs"), py::arg("marginal"), "Create a MarginalConfig from an ExperimentObs and a marginal type.");
}

void bind_copulas(py::module_& m) {
    using namespace statistic_distribution_bindings;
    // Bound before the copula classes and the factory, so their generated signatures show the
    // Python name of the enum.
    bind_enum<CopulaType>(m, "CopulaType", {{"GAUSSIAN", CopulaType::GAUSSIAN}, {"STUDENT_T", CopulaType::STUDENT_T}});
    // The repr leaves the matrix out, so two configs with different correlations print alike;
    // compare R itself to tell them apart.
    py::class_<GaussianCopulaConfig, AbstractConfig>(m, "GaussianCopulaConfig")
        .def(py::init<>())
        .def(py::init<RealMatrix>(), py::arg("R"))
        .def_readwrite("R", &GaussianCopulaConfig::R,
                       "The correlation matrix (RealMatrix).")
        .def("__repr__", [](const GaussianCopulaConfig&) { return std::string("GaussianCopulaConfig(R=...)"); });
    py::class_<StudentTCopulaConfig, AbstractConfig>(m, "StudentTCopulaConfig")
        .def(py::init<>())
        .def(py::init<RealMatrix, int>(), py::arg("R"), py::arg("nu"))
        .def_readwrite("R", &StudentTCopulaConfig::R,
                       "The correlation matrix (RealMatrix).")
        .def_readwrite("nu", &StudentTCopulaConfig::nu,
                       "The degrees of freedom.")
        .def("__repr__", [](const StudentTCopulaConfig& c) {
            return "StudentTCopulaConfig(nu=" + std::to_string(c.nu) + ", R=...)";
        });
    // sample_u is bound twice and chosen by the number of arguments: with n it gives n points,
    // without it a single one. overload_cast is needed because the bare member name would be
    // ambiguous to the compiler.
    py::class_<ICopula, std::shared_ptr<ICopula>>(m, "ICopula")
        .def("sample_u", py::overload_cast<std::size_t>(&ICopula::sample_u), py::arg("n"),
             "n draws of correlated uniforms, each a point of the unit cube of the copula's dimension.")
        .def("sample_u", py::overload_cast<>(&ICopula::sample_u), "One draw of correlated uniforms.")
        .def("log_density", &ICopula::log_density, py::arg("u"),
             "The log of the copula density at a point u of the unit cube.");
    py::class_<GaussianCopula, ICopula, std::shared_ptr<GaussianCopula>>(m, "GaussianCopula")
        .def(py::init([](const RealMatrix& R, const py::object& seed) {
                 // The C++ constructor takes the seed first, while Python has it last so that it
                 // can be omitted. One overload is enough here, since resolve_seed handles None,
                 // unlike the marginal classes with their two constructors.
                 return std::make_shared<GaussianCopula>(resolve_seed(seed), R);
             }),
             py::arg("R"), py::arg("seed") = py::none());
    py::class_<StudentTCopula, ICopula, std::shared_ptr<StudentTCopula>>(m, "StudentTCopula")
        .def(py::init([](const RealMatrix& R, int nu, const py::object& seed) {
                 // The seed moves to the front here as well, and nu follows the matrix.
                 return std::make_shared<StudentTCopula>(resolve_seed(seed), R, nu);
             }),
             py::arg("R"), py::arg("nu"), py::arg("seed") = py::none());
    py::class_<CopulaFactory>(m, "CopulaFactory")
        .def_static(
            "create",
            [](CopulaType type, const py::object& config, const py::object& seed) {
                const std::uint32_t s = resolve_seed(seed);
                const CopulaConfig variant = to_copula_config(config);
                // The two tests refuse a crossed pair before the factory is called: STUDENT_T with
                // a GaussianCopulaConfig stops here, GAUSSIAN with a StudentTCopulaConfig at the
                // next one. Each names the type its config requires, so a further CopulaType would
                // be refused with either config until the tests are extended.
                if (type != CopulaType::GAUSSIAN && std::holds_alternative<GaussianCopulaConfig>(variant)) {
                    throw py::value_error(
                        "CopulaType/config mismatch: GaussianCopulaConfig requires CopulaType.GAUSSIAN.");
                }
                if (type != CopulaType::STUDENT_T && std::holds_alternative<StudentTCopulaConfig>(variant)) {
                    throw py::value_error(
                        "CopulaType/config mismatch: StudentTCopulaConfig requires CopulaType.STUDENT_T.");
                }
                // By now type and config agree. The result is moved into the shared_ptr holder
                // that ICopula is registered with.
                return std::shared_ptr<ICopula>(CopulaFactory::create(type, variant, s));
            },
            py::arg("type"), py::arg("config"), py::arg("seed") = py::none(),
            "Create a copula from a type and a typed config.")
        .def_static(
            "create_gaussian",
            [](const GaussianCopulaConfig& c, const py::object& s) { return copula_from(CopulaType::GAUSSIAN, c, s); },
            py::arg("cfg"), py::arg("seed") = py::none(),
            "Create a Gaussian copula from its config.")
        .def_static(
            "create_student_t",
            [](const StudentTCopulaConfig& c, const py::object& s) { return copula_from(CopulaType::STUDENT_T, c, s); },
            py::arg("cfg"), py::arg("seed") = py::none(),
            "Create a Student-t copula from its config.");
}

void bind_joint_distribution(py::module_& m) {
    using namespace statistic_distribution_bindings;
    // Python has no direct constructor, so instances come from create or create_with_seeds, whose
    // length and emptiness checks therefore cannot be bypassed from a script. Both sample
    // overloads are const members, which is why overload_cast needs py::const_ to find them.
    py::class_<JointDistribution, std::shared_ptr<JointDistribution>>(m, "JointDistribution")
        .def("sample", py::overload_cast<std::size_t>(&JointDistribution::sample, py::const_), py::arg("n"),
             "Sample n points from the joint distribution.")
        .def("sample", py::overload_cast<>(&JointDistribution::sample, py::const_),
             "Sample one point from the joint distribution.")
        .def("logpdf", &JointDistribution::logpdf, py::arg("x"), "The log of the joint density at x.")
        .def("curvature", &JointDistribution::curvature, py::arg("x"),
             "The Hessian of -log p at x, a symmetric matrix.")
        .def("dim", &JointDistribution::dim, "The number of dimensions: one per marginal.")
        .def("get_stds", &JointDistribution::get_stds,
             "The standard deviation of each marginal, in the order of the dimensions.")
        .def_static("create", &make_joint_distribution, py::arg("marginal_types"), py::arg("marginal_configs"),
                    py::arg("copula_type"), py::arg("copula_config"), py::arg("seed") = py::none(),
                    "Create a JointDistribution from marginal configs and a copula config.")
        .def_static("create_with_seeds", &make_joint_distribution_with_seeds, py::arg("marginal_types"),
                    py::arg("marginal_configs"), py::arg("marginal_seeds"), py::arg("copula_type"),
                    py::arg("copula_config"), py::arg("copula_seed"), "Create a JointDistribution with explicit seeds.");
}
