/*
 * Finds the minimum of a two-parameter function with a Minuit fit, then has the same backend trace
 * the requested level around it. The fit has to come first, because its result is handed to the
 * tracer as the starting point. Both steps share one objective, and the tracer's points become a
 * single path in the returned contour.
 */
#include "Statistic/domain/Contour/MnContourExtractor.h"

#include "Statistic/domain/FitBackend/IFitBackend.h"
#include "Statistic/domain/FitBackend/LambdaObjectiveFunction.h"

#include <limits>
#include <utility>

Contour MnContourExtractor::extract(const std::function<double(double, double)>& f, const ContourRequest& request) {
    const std::unique_ptr<fit_app::IFitBackend> backend = fit_app::make_minuit_backend();
    const fit_app::LambdaObjectiveFunction objective(
        [f](const std::vector<double>& v) { return f(v.at(0), v.at(1)); }, request.level);
    const std::vector<fit_app::ParameterDefinition> defs{request.x_param, request.y_param};
    fit_app::FitOptions options;
    options.error_def = 0.5;
    options.strategy = 2;
    options.max_fcn = 100000;
    options.tolerance = 0.2;
    options.run_hesse = false;
    options.hesse_max_calls = 0;
    options.verbose = false;
    const fit_app::BackendFitResult minimum = backend->minimise(objective, defs, options);
    fit_app::ContourSettings settings;
    settings.level = request.level;
    // A resolution of 50 asks for 200 points. A count beyond the range of unsigned int is capped,
    // since a bare cast would wrap it to a smaller number.
    const std::size_t npoints = 4 * request.resolution;
    settings.npoints = npoints > std::numeric_limits<unsigned int>::max() ? std::numeric_limits<unsigned int>::max()
                                                                          : static_cast<unsigned int>(npoints);
    settings.strategy = 2;
    settings.max_fcn = 30000;
    settings.tolerance = 0.2;
    const fit_app::BackendContourResult traced = backend->contour(objective, minimum, 0, 1, settings);
    // MnContours goes round the minimum once; the last point joins the first,
    // so the path closes as the marching-squares paths do.
    ContourPath path = traced.points;
    // Fewer than three points enclose no area and stay as they are; ends that already coincide
    // gain no duplicate.
    if (path.size() >= 3 && path.front() != path.back()) {
        path.push_back(path.front());
    }
    Contour contour;
    contour.paths.insert(std::move(path));
    contour.level = request.level;
    // The path is inserted whether or not tracing succeeded, so callers must read this flag rather
    // than look for a path.
    contour.success = traced.success;
    return contour;
}
