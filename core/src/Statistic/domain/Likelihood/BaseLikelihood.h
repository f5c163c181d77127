#pragma once

#include "Statistic/domain/Likelihood/IProfileableLikelihood.h"
#include "Statistic/domain/Likelihood/LikelihoodContext.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using PredictionFunction =
    std::function<std::vector<double>(const std::vector<double>& p, const std::vector<double>& eta)>;

// -log [p_obs(prediction(p, η) - x_exp) · p_η(η)] over a shared context; a
// failed evaluation is 1e100, never an exception. The debug trace prints
// one "[FITDBG]" line per successful evaluation up to a limit; it is mutable
// state of a const evaluation, so a traced likelihood must not be evaluated
// from two threads at once.
class BaseLikelihood : public IProfileableLikelihood {
public:
    BaseLikelihood(const PredictionFunction& model_fn, std::shared_ptr<LikelihoodContext> context, std::size_t n_p);

    double nll(const std::vector<double>& theta) const override;
    std::vector<fit_app::ParameterDefinition> get_param_defs() const override;
    std::size_t dim() const override;
    std::size_t p_dimension() const override { return p_dim; }
    std::size_t eta_dimension() const override;
    std::vector<double> central_p() const override;
    std::vector<double> central_eta() const override;
    std::vector<double> predict(const std::vector<double>& p, const std::vector<double>& eta) const override;
    std::vector<double> residuals(const std::vector<double>& p, const std::vector<double>& eta) const override;
    double nll_from_split(const std::vector<double>& p, const std::vector<double>& eta) const override;
    RealMatrix observable_curvature(const std::vector<double>& r) const override;
    RealMatrix nuisance_curvature(const std::vector<double>& eta) const override;

    void enable_debug_trace(std::size_t max_evals);
    void disable_debug_trace();

    // The evaluations since the last reset, how many of them failed, and
    // the first few distinct reasons: a fit that counts failures as a large
    // value says so.
    struct EvaluationRecord {
        std::size_t evaluations = 0;
        std::size_t failures = 0;
        std::vector<std::string> reasons;  // at most kept_reasons
        static constexpr std::size_t kept_reasons = 3;
    };
    EvaluationRecord evaluation_record() const;
    void reset_evaluation_record();

protected:
    // Counts one evaluation, and a failure when `failure` is not empty.
    void note_evaluation(const std::string& failure) const;

    std::shared_ptr<LikelihoodContext> context;
    PredictionFunction model_fn;
    std::size_t p_dim;

private:
    void maybe_log_debug_eval(const std::vector<double>& theta, const std::vector<double>& p,
                              const std::vector<double>& eta, const std::vector<double>& r, double ell_obs,
                              double ell_nuis, double nll) const;

    mutable bool debug_enabled = false;
    mutable std::size_t max_evals = 0;
    mutable std::size_t eval_count = 0;
    mutable bool has_theta0 = false;
    mutable bool has_res0 = false;
    mutable std::vector<double> theta0;
    mutable std::vector<double> res0;
    mutable std::mutex record_mutex;  // guards `record`
    mutable EvaluationRecord record;
};
