#pragma once

#include "Statistic/domain/KeyedMapZip.h"
#include "Statistic/domain/MCEngine/IModel.h"
#include "Statistic/domain/MCEngine/INuisanceSampler.h"
#include "Statistic/domain/MCEngine/MCConfig.h"
#include "Statistic/domain/MCEngine/MCRealization.h"
#include "Statistic/domain/MCEngine/MCSummaries.h"

#include <map>
#include <memory>

// Propagates nuisance uncertainties to predictions: draws from the sampler,
// lets the model predict every selected observable for each draw, rejects
// draws whose prediction fails or is not finite, and returns the accepted
// ones. Runs on the calling thread, or on workers that each own a clone of
// the model over a private copy of the parameter database. One run takes
// the same draws whatever the number of workers and returns them in the
// sampler's order, as a serial run does.
//
// Owns neither the model nor the sampler; both outlive it.
struct MonteCarloEngine {
    std::shared_ptr<IModel>& model;
    INuisanceSampler& sampler;
    MCConfig config;

    MCRealization sample_predictions(const std::map<ParamId, double>& fixed) const;
    // On the calling thread; the model's parameters read as before the run
    // once it returns or fails.
    MCRealization sample_predictions_serial(const std::map<ParamId, double>& fixed) const;
    MCRealization sample_predictions_parallel(const std::map<ParamId, double>& fixed) const;
    MCResult summarize(const std::map<ParamId, double>& fixed) const;
    // summarize without the sample covariance and its inverse (left empty),
    // for a caller that wants the summaries only: an observable that no
    // draw moves then has a summary of width 0 instead of failing the inverse.
    MCResult summarize_without_covariance(const std::map<ParamId, double>& fixed) const;
};

// One key per value of the prediction: the map's key with the value's bin,
// (0, 0) for a value without one.
UnzipResult1D<BinnedObservableId, double> flatten(ObservablePrediction prediction);

// The quota of each of `workers` workers: draws split as evenly as possible,
// the larger shares first.
std::vector<std::size_t> worker_quotas(std::size_t draws, std::size_t workers);
