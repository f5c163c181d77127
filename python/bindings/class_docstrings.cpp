// What help() says of each bound class that its own binding leaves without a
// docstring. Set once every submodule is filled; a class that has a
// docstring of its own keeps it, and the enumerations keep none.
#include <pybind11/pybind11.h>

#include "Submodules.h"

#include <string>

namespace py = pybind11;

namespace class_docstrings {

// Fills in missing class docstrings from a fixed table, through Python attributes alone, so it
// needs none of the C++ types behind the classes. Each table row names a class by the dotted path
// of its module and its Python name, and carries the text to show. The function below walks the
// rows in order, follows the path from the root module down to the class, and writes the text
// where `__doc__` is None or empty. It relies on the modules and classes being in place before it
// is called, because a name it cannot find raises a Python error rather than being skipped.
struct ClassDoc {
    // Relative to the module passed to document_classes, with a dot between levels and no leading
    // or trailing dot. An empty path means that module itself.
    const char* submodule;  // "common", "math.matrix", ...
    // The name Python sees, which can differ from the C++ one. It must match the attribute
    // exactly, letter case included, so renaming a class in its binding means renaming it here
    // too.
    const char* name;
    // Points at a string literal, which lives as long as the program, so a row owns nothing and
    // needs no clean-up.
    const char* doc;
    // Rows that give three values leave this false through the default. Set it for a mapper that
    // really has every method the shared text lists, since nothing here checks that;
    // ObservableMapper and GroupMapper, for instance, leave it unset and describe their own
    // methods.
    bool name_table = false;  // a mapper of an enumeration's names: kNameTable follows
};

// The three literals join into one string. It starts with a line break and an indent because it is
// appended directly to a row's text, which ends without one: OrderMapper's help is its own
// sentence followed by two indented lines.
constexpr const char* kNameTable =
    "\n    str(member) gives a member's name, enum_elt(name) the member (any letter case),"
    "\n    get_str() and get_enum() the names and members in value order, get_str_all() every name.";

// Row order matters just for a class listed twice: the first row fills the docstring, and the
// second then finds it taken and is passed over. A class with neither a row nor a docstring raises
// no error and stays undocumented, so a new binding without its own text needs a row here. Once a
// binding gains a docstring, editing its row no longer changes what help() shows.
const ClassDoc kDocs[] = {
    {"", "KeyLookupError",
     "Raised when a lookup of the library finds nothing under a key (a block or entry that is not there). "
     "It is a KeyError, and an IndexError for callers of earlier releases."},
    // common
    {"common", "OrderMapper", "Names of the QCD orders (common.QCDOrder).", true},
    {"common", "ParameterTypeMapper", "Names of the parameter types (common.ParameterType).", true},
    {"common", "ModelMapper", "Names of the models (common.Model).", true},
    {"common", "WilsonBasisMapper", "Names of the Wilson-coefficient bases (common.WilsonBasis).", true},
    {"common", "ContributionTypeMapper", "Names of the contributions SM, BSM, TOTAL (common.ContributionType).", true},
    {"common", "MassTypeMapper", "Names of the quark-mass schemes (common.MassType).", true},
    {"common", "ScaleTypeMapper",
     "Names of the scales (common.ScaleType) and the WILSON blocks that hold them (block(HADRONIC) is "
     "\"B_SCALE\").",
     true},
    {"common", "WGroupId", "The run-time identifier of a Wilson-coefficient group, by name (any letter case)."},
    {"common", "WCoefId", "The run-time identifier of a Wilson coefficient, by name (any letter case)."},
    {"common", "ObservableMapper",
     "Names, identifiers and FLHA codes of the observables: str(Observables member) the name, enum_elt "
     "the member, to_id and id_of the identifier (_CppObservableId), flha and from_flha the FLHA code, "
     "register_custom an observable of a script's own. docs/observables.md lists them all."},
    {"common", "WCoefMapper",
     "Names, identifiers and FLHA codes of the Wilson coefficients (common.WCoef): flha_full(coefficient, "
     "order, contribution) is the FWCOEF code of a card, get_group the coefficients of a group."},
    {"common", "GroupMapper",
     "Names and identifiers of the Wilson-coefficient groups (common.WGroup): to_id(WGroup.B) is the "
     "identifier WilsonBuildConfig.groups and the Wilson readers take."},
    {"common", "DecayMapper",
     "Names and identifiers of the decays (common.Decays) and their observables: get_observables(decay), "
     "get_decay(observable), register_custom_with_observables for a decay of a script's own."},
    {"common", "CustomObservableSpec",
     "One observable of a decay a script registers (DecayMapper.register_custom_with_observables): its "
     "canonical name, aliases and optional FLHA code."},
    {"common", "LhaID",
     "The code of a database entry, of one or more integer parts: LhaID(6), LhaID(531, 1), "
     "LhaID(\"531_1\") or LhaID([531, 1]). An observable's FLHA code is one too."},
    {"common", "BlockName", "The name of a parameter block (SMINPUTS, FCONST, ...) with its aliases, compared "
                            "without letter case."},
    {"common", "ParamId",
     "A database entry: parameter type, block name and code, as in ParamId(ParameterType.SM, "
     "BlockName(\"SMINPUTS\"), LhaID(6)). Fit parameters and nuisances are ParamIds."},
    {"common", "DependenciesHelper", "The parameters each built-in observable may depend on."},
    {"common", "LhaParamsHelper", "The entries an LHA card must hold at the least (get_minimal_content)."},
    {"common", "WilsonBuildConfig",
     "What WilsonInterface.build builds: groups (a set of group identifiers, GroupMapper.to_id), "
     "matching_scale and hadronic_scale in GeV, and the QCD order."},
    {"common", "WilsonRequest",
     "One Wilson-coefficient read: group, coefficient, order, contribution, scale type and whether the "
     "orders up to `order` are summed."},
    {"common", "AbstractConfig", "Base of the running-coupling configurations AlphasConfig and MassConfig."},
    {"common", "AlphasConfig",
     "The strong coupling at a scale for QCDProvider.compute_alphas: AlphasConfig(scale, b scheme, t scheme), "
     "the schemes (MassType) choosing the b and t thresholds."},
    {"common", "MassConfig",
     "A running quark mass for QCDProvider.compute_mass: MassConfig(quark, scale, b scheme, t scheme), the "
     "quark by its PDG code (5 for b)."},
    {"common", "BinnedObservableId",
     "An observable with a q^2 bin in GeV^2, or without one: BinnedObservableId(id) or "
     "BinnedObservableId(id, (1.1, 6.0)). flha() is the code its measurements are filed under."},
    {"common", "BinnedObservableIdDoubleMap", "A map from BinnedObservableId to float."},
    {"common", "ExperimentObs", "One measurement: an experiment name and a BinnedObservableId, as in "
                                "ExperimentObs(\"LHCb\", binned)."},
    // core
    {"core", "Path", "A file-system path as the library keeps it; str() gives its text."},
    {"core", "Parameter", "One database entry: central value, uncertainties, scale and bin."},
    {"core", "DependentParameter", "A database entry computed from other entries."},
    {"core", "ParameterShifter", "Shifts database entries by an amount (mutate), as the statistics layer's draws do."},
    {"core", "ParameterSetter", "Sets database entries to a value (mutate)."},
    {"core", "ParameterProvider",
     "Reads the database entries of one parameter type: provider(block, LhaID) or provider(ParamId) gives "
     "the value as a scalar_t, with a DataType (STD_COMBINED, ...) an uncertainty."},
    {"core", "BlockProvider",
     "Lists and reads whole blocks: get_all_blocks(ParameterType) the names, get_block(type, name) its "
     "entries by code."},
    {"core", "CorrelationProvider", "Reads the correlations between parameters."},
    {"core", "DependantBlockInfoProvider", "Describes the dependent blocks, those computed from other blocks."},
    {"core", "QCDConstants", "The colour factors and coefficients of the QCD running (QCDProvider.get_constants)."},
    {"core", "QCDProvider",
     "The running strong coupling and quark masses on the database's inputs: compute_alphas(AlphasConfig), "
     "compute_mass(MassConfig)."},
    {"core", "QEDProvider", "The running electromagnetic coupling (compute_alphaem)."},
    {"core", "APIAdapter", "Read access to the library's paths, flags and blocks."},
    {"core", "Freezer", "Freezes and unfreezes parameters and blocks."},
    {"core", "DBMemento", "Snapshots of the database: takeSnapshot, restore, stack_size."},
    {"core", "MartyAdapter", "What MARTY mode was configured with: paths, flags and the model name."},
    // math
    {"math", "scalar_t",
     "The library's complex number: real(), imag(); float() and to_double() give the real part, with a "
     "warning when the imaginary part is not negligible beside it."},
    {"math.matrix", "RealMatrix", "A dense real matrix."},
    {"math.matrix", "EigenSystem", "Eigenvalues and eigenvectors of a symmetric RealMatrix (RealMatrix.eig())."},
    {"math.matrix", "SignedLogDet", "The sign and the logarithm of a determinant (RealMatrix.slogdet())."},
    {"math.matrix", "SparseMatrix", "A sparse real matrix."},
    // statistic
    {"statistic", "FlatMarginalCfg", "The bounds of a flat marginal distribution."},
    {"statistic", "GaussianMarginalCfg", "A Gaussian marginal distribution: mu (the mean) and sigma."},
    {"statistic", "SplitGaussianMarginalCfg",
     "A split Gaussian marginal distribution: mu (the mode), sigma_p above it and sigma_m below it."},
    {"statistic", "LikelihoodMarginalCfg", "A marginal distribution given by a likelihood."},
    {"statistic", "IMarginalDistribution",
     "A one-dimensional distribution: rvs (draws), logpdf, cdf, ppf, mean and std."},
    {"statistic", "GaussianMarginal", "A Gaussian marginal distribution."},
    {"statistic", "SplitGaussianMarginal", "A split (asymmetric) Gaussian marginal distribution."},
    {"statistic", "FlatMarginal", "A flat marginal distribution."},
    {"statistic", "LikelihoodMarginal", "A marginal distribution given by a likelihood."},
    {"statistic", "MarginalFactory", "Makes marginal distributions from their configurations."},
    {"statistic", "MarginalConfigFactory", "Makes the configurations of marginal distributions."},
    {"statistic", "GaussianCopulaConfig", "The correlations of a Gaussian copula."},
    {"statistic", "StudentTCopulaConfig", "The correlations and degrees of freedom of a Student-t copula."},
    {"statistic", "ICopula", "A copula: how marginal distributions are joined (sample_u, log_density)."},
    {"statistic", "GaussianCopula", "The Gaussian copula."},
    {"statistic", "StudentTCopula", "The Student-t copula."},
    {"statistic", "CopulaFactory", "Makes copulas from their configurations."},
    {"statistic", "JointDistribution", "Marginal distributions joined by a copula: logpdf, curvature, dim, get_stds."},
    {"statistic", "ILikelihood", "A negative log-likelihood of a parameter vector: nll(theta), dim()."},
    {"statistic", "BaseLikelihood", "The likelihood of a fit over its parameters and nuisances."},
    {"statistic", "FitResult",
     "A fit's raw result: p_hat, eta_hat (nuisances), p_hat_std, p_hat_correlations and ell_hat (-ln L at "
     "the minimum)."},
    {"statistic", "ProfileRequest", "A profiling of the likelihood over some parameters with others held."},
    {"statistic", "ProfileResult", "The result of a profiling."},
    {"statistic", "IFitBackend", "The minimiser a fit runs on (Minuit2)."},
    {"statistic", "Profiler", "Profiles a likelihood (profile)."},
    {"statistic", "WithGaussianConstraints", "A likelihood with Gaussian constraints added."},
    {"statistic", "MLFitOptions",
     "Options of the minimiser: run_hesse, request_minos, strategy, max_fcn, tolerance, the Hessian fallback "
     "and tracing."},
    {"statistic", "ContourOptions",
     "How a contour is traced: primary_contour_method and fallback_contour_method (AMS, MINUIT), the "
     "profiling method and backend, the resolution."},
    {"statistic", "Contour",
     "A confidence contour: success, level (the Delta(-ln L) traced) and paths, lists of (x, y) points."},
    {"statistic", "MCConfig", "Settings of a Monte Carlo run: draws, covariance ridges, failure handling."},
    {"statistic", "MCObservableCovariance",
     "The sample covariance of Monte Carlo predictions: ids, mean, covariance and its inverse."},
    {"statistic", "GaussianSummary",
     "One observable's Monte Carlo summary: mu (the mean of the draws), sigma, mode, sigma_p and sigma_m "
     "(above and below the mode), skew, and symmetric (|skew| below StatisticConfig.skew_abs_threshold)."},
    {"statistic", "MCRealization", "The draws of a Monte Carlo: sampled_params and sampled_obss."},
    {"statistic", "MCResult", "A Monte Carlo's result: summary, covariance of the predictions and mc_real (the draws)."},
    {"statistic", "StatisticProgressEvent",
     "One report of a running workflow: phase, completed of total, fraction, elapsed and estimated seconds, "
     "message."},
    {"statistic", "StatisticProgressMonitor",
     "Progress of a workflow that another thread can poll (snapshot()); give it as "
     "StatisticConfig.progress_monitor."},
    {"statistic", "FitResultWithMaps",
     "A fit's result keyed by ParamId: fit_ok, p_hat, p_hat_std, p_correlations, eta_hat (nuisances, "
     "profiled mode only) and ell_hat (-ln L at the minimum: chi2/2 in the default chi-square mode)."},
    {"statistic", "LikelihoodScanPoint", "One point of a likelihood scan: x, y, nll and delta_nll."},
    {"statistic", "LikelihoodScanGrid",
     "A likelihood scan: the two parameters, the centre, nx by ny points (x-major)."},
};

}  // namespace class_docstrings

// Takes the root module with its submodules already attached as attributes, and must run with the
// interpreter lock held, since it reads and writes Python objects throughout. Calling it again
// changes nothing for rows already applied, because their docstrings are then non-empty.
void document_classes(py::module_& root) {
    using namespace class_docstrings;
    // A row whose path or class does not exist throws py::error_already_set out of this loop.
    // Docstrings written by earlier rows stay, and the later rows are not reached.
    for (const ClassDoc& entry : kDocs) {
        // A second reference to the root module, taken afresh for each row. Moving it down the
        // path rebinds this variable and leaves `root` as it was for the next row.
        py::object holder = root;
        std::string path = entry.submodule;
        // The test for an empty path is needed because `start <= path.size()` already holds at 0
        // <= 0: without it the body would run once and ask the root for an attribute with an empty
        // name. For a path with text in it, the loop ends at the break below.
        for (std::size_t start = 0; !path.empty() && start <= path.size();) {
            // For "math.matrix" the first pass finds the dot at 4 and takes "math"; the second
            // starts at 5, finds no dot and takes "matrix".
            const std::size_t dot = path.find('.', start);
            // On the last part `dot` is npos, so the length is a huge number, which substr cuts to
            // what remains of the string. The assignment to a py::object does the attribute lookup
            // at once, while the temporary string behind c_str() is still alive; keeping the
            // accessor in an `auto` variable would leave it with a dangling pointer.
            holder = holder.attr(path.substr(start, dot - start).c_str());
            // This has to come before the step below: npos + 1 wraps to 0, which would start the
            // path over from its first part.
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        // A plain attribute lookup, so an exception type such as KeyLookupError is handled in the
        // same way as a class bound with py::class_.
        py::object cls = holder.attr(entry.name);
        // Python does not inherit a class's docstring, so a derived class without one gives None
        // here even when its base has a text, and still receives its own row.
        const py::object current = cls.attr("__doc__");
        // None has to be tested first: py::str turns it into the text "None", which is not empty
        // and would pass for an existing docstring, leaving the class undocumented. An empty
        // docstring counts as missing.
        if (!current.is_none() && !py::str(current).cast<std::string>().empty()) continue;
        // A copy for this row, since the table is constant and the shared mapper text may be added
        // to it.
        std::string doc = entry.doc;
        if (entry.name_table) doc += kNameTable;
        // Sets the attribute on the Python class, converting the text to a new Python string, so
        // nothing there refers to the local `doc` once the row is done.
        cls.attr("__doc__") = doc;
    }
}
