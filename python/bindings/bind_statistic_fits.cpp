/*
 * Publishes the likelihoods, the profiler, the fit and contour options and their result records to
 * Python through pybind11. An ILikelihood goes into Profiler.profile together with a
 * ProfileRequest that says which positions move and which are held, or it is wrapped by
 * WithGaussianConstraints, which is itself an ILikelihood and can go the same way. The second
 * binding function adds the enums, the option records and the read-only Contour. Shared objects
 * passed to the constructors and to profile are checked for None on the way in, and base classes
 * are registered before the classes derived from them.
 */
#include "StatisticBindings.h"

#include "Statistic/domain/Contour/Contour.h"
#include "Statistic/domain/Contour/ContourEnums.h"
#include "Statistic/domain/Contour/ContourOptions.h"
#include "Statistic/domain/Fit/FitResult.h"
#include "Statistic/domain/Fit/MLFitOptions.h"
#include "Statistic/domain/FitBackend/IFitBackend.h"
#include "Statistic/domain/JointDistribution.h"
#include "Statistic/domain/Likelihood/BaseLikelihood.h"
#include "Statistic/domain/Likelihood/ILikelihood.h"
#include "Statistic/domain/Likelihood/Profiler/ProfileRequest.h"
#include "Statistic/domain/Likelihood/Profiler/ProfileResult.h"
#include "Statistic/domain/Likelihood/Profiler/Profiler.h"
#include "Statistic/domain/Likelihood/WithGaussianConstraints.h"

#include "BindEnum.h"

#include <pybind11/stl.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace py = pybind11;

namespace statistic_fit_bindings {

// None for a shared object the library needs is a type error, never an
// empty pointer handed on.
template <class T>
std::shared_ptr<T> required(const std::shared_ptr<T>& value, const char* what) {
    // pybind11 turns None into an empty shared pointer for an argument of this kind, so the call
    // does reach C++ and the refusal has to be made here.
    if (!value) {
        // Arrives in Python as a TypeError; for the minimizer argument it reads "minimizer must
        // not be None".
        throw py::type_error(std::string(what) + " must not be None");
    }
    // The returned copy shares ownership with the caller's pointer, so the object lives on for
    // whoever keeps the copy, even after the Python name is gone.
    return value;
}

// Text behind Contour.__repr__. A valid contour at level 1.15 with two polylines shows
// success=true level=1.15 paths=2; the paths are counted, not listed, so the text stays short
// however long they are.
std::string contour_repr(const Contour& c) {
    std::ostringstream out;
    // The words true and false are written out because a stream prints a bool as 1 or 0 by
    // default. The level comes out with the stream's default six significant digits, so 2.2957488
    // shows as 2.29575.
    out << "<Contour success=" << (c.success ? "true" : "false") << " level=" << c.level
        << " paths=" << c.paths.size() << ">";
    return out.str();
}

}  // namespace statistic_fit_bindings

// Order matters here: ILikelihood must be registered before BaseLikelihood and
// WithGaussianConstraints, because pybind11 raises an error at import when a class names a base it
// does not know yet.
void bind_likelihoods(py::module_& m) {
    using namespace statistic_fit_bindings;
    // No constructor is bound, so a script gets one through a derived object. The shared_ptr
    // holder matches the shared pointers that Profiler.profile and WithGaussianConstraints take;
    // with another holder those arguments could not share ownership with Python.
    py::class_<ILikelihood, std::shared_ptr<ILikelihood>>(m, "ILikelihood")
        .def("nll", &ILikelihood::nll, py::arg("theta"),
             "The negative log-likelihood at theta: the fit parameters first, then the nuisances.")
        .def("dim", &ILikelihood::dim, "The length of theta: fit parameters and nuisances.");
    // Python objects of this class also have nll and dim, inherited through the registered base.
    // The 25 evaluations are a default of this binding, independent of a default in the C++
    // declaration.
    py::class_<BaseLikelihood, ILikelihood, std::shared_ptr<BaseLikelihood>>(m, "BaseLikelihood")
        .def("enable_debug_trace", &BaseLikelihood::enable_debug_trace, py::arg("max_evals") = 25,
             "Print one \"[FITDBG]\" line per successful evaluation, up to max_evals of them. A traced\n"
             "likelihood must not be evaluated from two threads at once.")
        .def("disable_debug_trace", &BaseLikelihood::disable_debug_trace, "Stop printing the trace.");
    // A plain record: its fields are written one by one, and changing p_hat, for instance, leaves
    // ell_hat and the errors as they were.
    py::class_<FitResult>(m, "FitResult")
        .def(py::init<>())
        .def_readwrite("p_hat", &FitResult::p_hat,
                       "The best-fit values of the fit parameters, in fit order.")
        .def_readwrite("eta_hat", &FitResult::eta_hat,
                       "The best-fit values of the nuisance parameters.")
        .def_readwrite("p_hat_std", &FitResult::p_hat_std,
                       "The standard errors of the fit parameters.")
        .def_readwrite("p_hat_correlations", &FitResult::p_hat_correlations,
                       "The correlation matrix of the fit parameters (RealMatrix).")
        .def_readwrite("ell_hat", &FitResult::ell_hat,
                       "The negative log-likelihood at the minimum.");
    // Free and fixed positions are meant to split theta between them. For a theta of three
    // entries, free positions 0 and 2 leave position 1 to be fixed, and start still needs three
    // values. The setters do not compare the fields with each other.
    py::class_<ProfileRequest>(m, "ProfileRequest")
        .def(py::init<>())
        .def_readwrite("free_params", &ProfileRequest::free_params,
                       "The indices into theta minimised over, in increasing order.")
        .def_readwrite("fixed_params", &ProfileRequest::fixed_params,
                       "The indices held fixed, with their values.")
        .def_readwrite("start", &ProfileRequest::start,
                       "The start value of every position of theta.");
    py::class_<ProfileResult>(m, "ProfileResult")
        .def(py::init<>())
        .def_readwrite("nll_hat", &ProfileResult::nll_hat,
                       "The profiled negative log-likelihood.")
        .def_readwrite("theta_hat", &ProfileResult::theta_hat,
                       "The parameter values at the profile minimum, by index.")
        .def_readwrite("converged", &ProfileResult::converged,
                       "Whether the minimisation converged.");
    // Registering the same C++ type twice makes pybind11 fail at import, so the class is added
    // just when the module has no attribute of that name yet. It has no constructor or methods and
    // serves as the argument type of Profiler.
    if (!py::hasattr(m, "IFitBackend")) {
        py::class_<fit_app::IFitBackend, std::shared_ptr<fit_app::IFitBackend>>(m, "IFitBackend");
    }
    py::class_<Profiler>(m, "Profiler")
        .def(py::init([](const std::shared_ptr<fit_app::IFitBackend>& minimizer) {
                 // The mode is fixed to MINUIT, so a script chooses the minimizer but not the
                 // mode. A None minimizer raises before a Profiler exists.
                 return std::make_unique<Profiler>(required(minimizer, "minimizer"), ProfilerMode::MINUIT);
             }),
             py::arg("minimizer"))
        .def(
            "profile",
            [](const Profiler& p, const std::shared_ptr<ILikelihood>& base, const ProfileRequest& request) {
                // The request needs no such check, since pybind11 itself refuses None for an
                // argument taken by reference.
                return p.profile(required(base, "base"), request);
            },
            py::arg("base"), py::arg("request"),
            "The smallest NLL reachable over the request's free positions with its fixed ones held,\n"
            "found by the minimizer (directly evaluated when nothing is free).");
    py::class_<WithGaussianConstraints, ILikelihood, std::shared_ptr<WithGaussianConstraints>>(
        m, "WithGaussianConstraints")
        .def(py::init([](const std::shared_ptr<ILikelihood>& base,
                         const std::shared_ptr<JointDistribution>& constraints_dist,
                         std::vector<std::size_t> constrained_params) {
                 // If both objects are None, either may be the one named in the error, because C++
                 // leaves the order of argument evaluation open. The index list was converted into
                 // the lambda's own vector, so moving it leaves the Python list untouched; a
                 // negative index already fails in that conversion.
                 return std::make_shared<WithGaussianConstraints>(required(base, "base"),
                                                                  required(constraints_dist, "constraints_dist"),
                                                                  std::move(constrained_params));
             }),
             py::arg("base"), py::arg("constraints_dist"), py::arg("constrained_params"));
}

// The enums come before ContourOptions so that the signatures pybind11 generates show their Python
// names instead of the C++ ones.
void bind_fit_options(py::module_& m) {
    using namespace statistic_fit_bindings;
    // The names are listed by hand, here and for the two enums below, so a new enumerator needs
    // its own entry to be reachable by name.
    bind_enum<ProfilingMethod>(m, "ProfilingMethod",
                               {{"SLICE", ProfilingMethod::SLICE},
                                {"FREE_PROJECTION", ProfilingMethod::FREE_PROJECTION},
                                {"PRIOR_CONSTRAINED_PROJECTION", ProfilingMethod::PRIOR_CONSTRAINED_PROJECTION}});
    bind_enum<ContourAlgorithm>(m, "ContourAlgorithm",
                                {{"AMS", ContourAlgorithm::AMS}, {"MINUIT", ContourAlgorithm::MINUIT}});
    bind_enum<ProfileBackend>(m, "ProfileBackend",
                              {{"MINUIT", ProfileBackend::MINUIT}, {"LAPLACE_NUISANCE", ProfileBackend::LAPLACE_NUISANCE}});
    // py::init<>() default-constructs the C++ struct, so the real defaults live there; whoever
    // changes one must change the text beside its field as well.
    py::class_<MLFitOptions>(m, "MLFitOptions")
        .def(py::init<>())
        .def_readwrite("run_hesse", &MLFitOptions::run_hesse,
                       "Run HESSE after MIGRAD; default True.")
        .def_readwrite("request_minos", &MLFitOptions::request_minos,
                       "Prints a notice only: MINOS never runs. Default False.")
        .def_readwrite("verbose", &MLFitOptions::verbose,
                       "Let the minimiser print its own minimum summary; default False.")
        .def_readwrite("strategy", &MLFitOptions::strategy,
                       "Minuit strategy level; 0 (the default) means 2.")
        .def_readwrite("max_fcn", &MLFitOptions::max_fcn,
                       "Minuit call limit of MIGRAD; 0 (the default) means 100000.")
        .def_readwrite("tolerance", &MLFitOptions::tolerance,
                       "MIGRAD tolerance; a value not greater than 0 (the default is 0.0) means 0.2.")
        .def_readwrite("allow_profile_hessian_fallback", &MLFitOptions::allow_profile_hessian_fallback,
                       "Allow the numerical profile Hessian when Minuit's covariance is missing or unusable;\n"
                       "default True.")
        .def_readwrite("profile_hessian_step_scale", &MLFitOptions::profile_hessian_step_scale,
                       "Factor on the finite-difference steps of the numerical profile Hessian; default 1.0.")
        .def_readwrite("profile_hessian_eig_floor_rel", &MLFitOptions::profile_hessian_eig_floor_rel,
                       "Relative eigenvalue floor of its regularisation; default 1e-8.")
        .def_readwrite("trace_first_evals", &MLFitOptions::trace_first_evals,
                       "Switch the likelihood's debug trace on for the fit; default False.")
        .def_readwrite("trace_max_evals", &MLFitOptions::trace_max_evals,
                       "Number of evaluations the trace prints; default 25.");
    // One number serves both algorithms: the default resolution of 40 stands for a grid setting of
    // 40 in marching squares and for 160 points in a Minuit contour.
    py::class_<ContourOptions>(m, "ContourOptions")
        .def(py::init<>())
        .def_readwrite("profiling_method", &ContourOptions::profiling_method,
                       "How the other parameters are treated at each contour point (ProfilingMethod); default\n"
                       "SLICE.")
        .def_readwrite("profile_backend", &ContourOptions::profile_backend,
                       "How each point is profiled (ProfileBackend); default LAPLACE_NUISANCE.")
        .def_readwrite("primary_contour_method", &ContourOptions::primary_contour_method,
                       "The contour algorithm tried first (ContourAlgorithm); default MINUIT.")
        .def_readwrite("fallback_contour_method", &ContourOptions::fallback_contour_method,
                       "The contour algorithm tried when the first fails, or None (the default).")
        .def_readwrite("resolution", &ContourOptions::resolution,
                       "The grid of the marching-squares algorithm, and a quarter of the number of Minuit\n"
                       "contour points; default 40.");
    // Has neither constructor nor setters, so a script can read a contour it is given but not
    // build or alter one.
    py::class_<Contour>(m, "Contour")
        .def_property_readonly("paths",
                               [](const Contour& c) {
                                   // Builds a new vector on each read, which pybind11 then turns
                                   // into a list; appending to that list in Python does not change
                                   // the contour.
                                   return std::vector<ContourPath>(c.paths.begin(), c.paths.end());
                               },
                               "The polylines of the contour, each a list of (x, y) points.")
        .def_readonly("level", &Contour::level,
                      "The level the algorithm reports: a difference of negative log-likelihood.")
        .def_readonly("success", &Contour::success, "Whether the algorithm considers the contour valid.")
        .def("__repr__", &contour_repr);
}
