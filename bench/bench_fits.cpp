// Likelihood fits and contours: MIGRAD + HESSE on a quadratic, a χ² fit of a
// two-parameter model to ten analytic predictions, and contours of an
// analytic 2-D Gaussian (adaptive marching squares and Minuit's contour
// search), plus a profiled contour over three analytic nuisances. The
// marching-squares extractor writes its quadtree diagnostics on standard
// output; they are sent to a null stream while timing.
#include "../core/tests/Statistic/FitTestSupport.h"

#include "Statistic/domain/Contour/AMSContourExtractor.h"
#include "Statistic/domain/Contour/ContourEngine.h"
#include "Statistic/domain/Contour/MnContourExtractor.h"
#include "Statistic/domain/Fit/MLFitter.h"
#include "Statistic/domain/FitBackend/LambdaObjectiveFunction.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <streambuf>

namespace {

using namespace fit_test;

// No put area is ever set, so characters written arrive at overflow. Returning the character
// reports success, which keeps the stream's state good while the text is dropped.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// Silences std::cout for the lifetime of the object.
class QuietStdout {
public:
    // Swaps the buffer and keeps the previous one, which rdbuf returns.
    QuietStdout() : old(std::cout.rdbuf(&null)) {}
    // The destructor body runs before the members are destroyed, so std::cout stops pointing at
    // null while null still exists.
    ~QuietStdout() { std::cout.rdbuf(old); }

private:
    // Declared before old, so it is constructed by the time old's initializer passes its address
    // to std::cout.
    NullBuffer null;
    std::streambuf* old;
};

void BM_MigradHesseQuadratic(benchmark::State& state) {
    const auto backend = fit_app::make_minuit_backend();
    const fit_app::LambdaObjectiveFunction objective(
        [](const std::vector<double>& t) {
            const double dx = t[0] - 1.0, dy = t[1] + 2.0;
            // Half a chi-square with its minimum at (1, -2), standard deviations 2 and 1 and
            // correlation 0.6. At one deviation in x, with y following (dx = 2, dy = 0.6), the
            // bracket is 4 - 2.88 + 1.44 = 2.56, so the value is 0.5.
            return 0.5 * (dx * dx - 2.4 * dx * dy + 4.0 * dy * dy) / 2.56;
        },
        0.5);
    fit_app::FitOptions options;
    options.strategy = 2;
    options.max_fcn = 10000;
    options.tolerance = 0.1;
    options.run_hesse = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(backend->minimise(objective, {def("x", 5, 1), def("y", 3, 1)}, options));
    }
}
BENCHMARK(BM_MigradHesseQuadratic)->Unit(benchmark::kMicrosecond);

void BM_ChiSquareFitTenPredictions(benchmark::State& state) {
    auto ctx = std::make_shared<LikelihoodContext>();
    std::vector<double> t;
    for (int i = 0; i < 10; ++i) {
        t.push_back(0.1 * i);
        // Data from a = 1, b = 2, shifted by 0, 0.01 and 0.02 in turn, so the model cannot match
        // all points exactly. For i = 0 the value is 3, for i = 1 about 2.8197.
        ctx->x_exp.push_back(1.0 + 2.0 * std::exp(-0.1 * i) + 0.01 * (i % 3));
    }
    ctx->p_defs = {def("a", 0.5, 0.1), def("b", 1.0, 0.1)};
    RealMatrix inv(10, 10);
    // A weight of 1e4 is 1/0.01², an uncertainty of 0.01 on each prediction.
    for (int i = 0; i < 10; ++i) inv.at(i, i) = 1e4;
    // The points t are captured by value, so the model owns its copy.
    const auto L = std::make_shared<ChiSquaredLikelihood>(
        [t](const std::vector<double>& p, const std::vector<double>&) {
            std::vector<double> y;
            for (double ti : t) y.push_back(p[0] + p[1] * std::exp(-ti));
            return y;
        },
        ctx, 2, inv);
    QuietStdout quiet;
    for (auto _ : state) {
        // A new fitter per iteration, so its construction is timed too and no result held in an
        // earlier fitter is reused. The likelihood is shared.
        MLFitter fitter(L, MLFitOptions{});
        benchmark::DoNotOptimize(fitter.maximum_likelihood_fit({0.5, 1.0}));
    }
}
BENCHMARK(BM_ChiSquareFitTenPredictions)->Unit(benchmark::kMillisecond);

// Both extractors get the same request. The box is centred on the Gaussian's centre (1, -0.5): 3
// either way in x, which is 6 deviations of 0.5, and 4.5 in y. The limits repeat the bounds, so
// change them together, and keep centre and widths in step with gaussian_half_chi2.
ContourRequest gaussian_request(std::size_t resolution) {
    ContourRequest request;
    request.level = contour_level(1.0);
    request.bounds = {-2.0, 4.0, -5.0, 4.0};
    request.x_param = def("x", 1.0, 0.5);
    request.y_param = def("y", -0.5, 0.8);
    request.x_param.limits = std::make_pair(-2.0, 4.0);
    request.y_param.limits = std::make_pair(-5.0, 4.0);
    request.resolution = resolution;
    return request;
}

double gaussian_half_chi2(double x, double y) {
    const double u = (x - 1.0) / 0.5, v = (y + 0.5) / 0.8;
    // Correlation 0.4: the factors are 2 · 0.4 = 0.8 and 1 - 0.4² = 0.84. At u = 1, v = 0.4 the
    // bracket is 1 - 0.32 + 0.16 = 0.84, which gives 0.5.
    return 0.5 * (u * u - 0.8 * u * v + v * v) / 0.84;
}

void BM_ContourGaussianAMS(benchmark::State& state) {
    const ContourRequest request = gaussian_request(40);
    std::size_t evaluations = 0;
    // The counter is captured by reference and sums over all iterations of this call; dividing by
    // runs gives the evaluations per contour.
    const std::function<double(double, double)> f = [&evaluations](double x, double y) {
        ++evaluations;
        return gaussian_half_chi2(x, y);
    };
    QuietStdout quiet;
    std::size_t runs = 0;
    for (auto _ : state) {
        AMSContourExtractor extractor(nullptr);
        benchmark::DoNotOptimize(extractor.extract(f, request));
        ++runs;
    }
    state.counters["evaluations"] = static_cast<double>(evaluations) / static_cast<double>(runs);
}
BENCHMARK(BM_ContourGaussianAMS)->Unit(benchmark::kMillisecond);

void BM_ContourGaussianMinuit160(benchmark::State& state) {
    // Same request and function as the marching-squares row, so the two evaluation counters can be
    // compared.
    const ContourRequest request = gaussian_request(40);
    std::size_t evaluations = 0;
    const std::function<double(double, double)> f = [&evaluations](double x, double y) {
        ++evaluations;
        return gaussian_half_chi2(x, y);
    };
    std::size_t runs = 0;
    for (auto _ : state) {
        MnContourExtractor extractor;
        benchmark::DoNotOptimize(extractor.extract(f, request));
        ++runs;
    }
    state.counters["evaluations"] = static_cast<double>(evaluations) / static_cast<double>(runs);
}
BENCHMARK(BM_ContourGaussianMinuit160)->Unit(benchmark::kMillisecond);

// Two fit parameters and three nuisances: ½|A p + B η - x|² + ½|η|², each
// contour point one profile over the nuisances.
class CountingLikelihood : public BaseLikelihood {
public:
    using BaseLikelihood::BaseLikelihood;
    double nll(const std::vector<double>& theta) const override {
        ++evaluations;
        return BaseLikelihood::nll(theta);
    }
    // Mutable because nll is const. It keeps counting over the likelihood's whole life, the
    // initial fit included.
    mutable std::size_t evaluations = 0;
};

void BM_ProfiledContourThreeNuisances(benchmark::State& state) {
    // Argument 1 profiles the nuisances with the Laplace backend, argument 0 with Minuit.
    const bool laplace = state.range(0) == 1;
    auto ctx = std::make_shared<LikelihoodContext>();
    ctx->obs_dist = unit_normals(3);
    ctx->eta_dist = unit_normals(3);
    ctx->x_exp = {0.3, -0.2, 0.5};
    ctx->p_defs = {def("p0", 0.0, 1.0), def("p1", 0.0, 1.0)};
    ctx->eta_defs = {def("e0", 0.0, 1.0), def("e1", 0.0, 1.0), def("e2", 0.0, 1.0)};
    const auto L = std::make_shared<CountingLikelihood>(
        [](const std::vector<double>& p, const std::vector<double>& e) {
            // Linear in p and e, which makes the objective quadratic in the nuisances at fixed p.
            return std::vector<double>{p[0] + 0.3 * p[1] + 0.5 * e[0] - 0.2 * e[2], -0.2 * p[0] + 0.8 * p[1] + 0.6 * e[1],
                                       0.4 * p[0] + 0.1 * p[1] + 0.3 * e[0] + 0.4 * e[2]};
        },
        ctx, 2);
    QuietStdout quiet;
    MLFitter fitter(L, MLFitOptions{});
    // The fit must come before the contour box, which is built from its best values and
    // deviations. It stays outside the timed loop.
    fitter.maximum_likelihood_fit({0.0, 0.0});
    ContourOptions options;
    options.primary_contour_method = ContourAlgorithm::AMS;
    options.profile_backend = laplace ? ProfileBackend::LAPLACE_NUISANCE : ProfileBackend::MINUIT;
    const FitResult& fit = fitter.last_result();
    // Four deviations either side of the best fit: a value of 0.2 with deviation 0.5 would give
    // -1.8 to 2.2.
    const std::array<double, 4> box{fit.p_hat[0] - 4 * fit.p_hat_std[0], fit.p_hat[0] + 4 * fit.p_hat_std[0],
                                    fit.p_hat[1] - 4 * fit.p_hat_std[1], fit.p_hat[1] + 4 * fit.p_hat_std[1]};
    std::size_t runs = 0;
    // Taken after the fit, so that the counter reports contour evaluations alone.
    const std::size_t before = L->evaluations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fitter.contour(0, 1, 1.0, box, options));
        ++runs;
    }
    state.counters["nll_evaluations"] =
        static_cast<double>(L->evaluations - before) / static_cast<double>(runs);
}
// The iteration count is fixed, so nll_evaluations is the mean over two contours.
BENCHMARK(BM_ProfiledContourThreeNuisances)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
