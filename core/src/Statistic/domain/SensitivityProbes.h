#pragma once

#include "Common/Mapper/ExperimentObs.h"
#include "Common/ParamId.h"
#include "Statistic/domain/MCEngine/IModel.h"
#include "Statistic/domain/MCEngine/ModelWorkers.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Why an evaluation of the sensitivity pruning failed, as its verbose line
// reports it.
struct ProbeFailure {
    bool failed = false;
    bool unknown = false;  // not a std::exception
    std::string message;
};

// One nuisance moved down to `lo` and up to `hi` within one probe context.
struct SensitivityProbe {
    std::size_t context = 0;
    ParamId id;
    double lo = 0.0;
    double hi = 0.0;
};

// The predictions of a context's own point, aligned with the measurements.
struct ContextBase {
    std::vector<double> values;
    ProbeFailure failure;
};

// The aligned predictions of a probe, up first; a failing up leaves down
// unevaluated.
struct ProbeOutcome {
    std::vector<double> up;
    std::vector<double> down;
    ProbeFailure failure;
};

struct SensitivityEvaluations {
    std::vector<ContextBase> bases;  // one per context; untouched where no probe uses it
    std::vector<ProbeOutcome> probes;
};

// Every prediction the sensitivity pruning needs: each used context's base
// point once, and each probe's two moved points. The predictions are pure
// functions of the values given, so they are independent of one another:
// with more than one worker and a model that can clone itself they run on
// workers, each with its own copy of the parameter database, and give what
// the calling thread's model gives. Otherwise they run on `model` itself,
// which they leave moved.
SensitivityEvaluations evaluate_sensitivity_probes(const std::shared_ptr<IModel>& model,
                                                   const std::map<ParamId, double>& fixed,
                                                   const std::vector<std::map<ParamId, double>>& contexts,
                                                   const std::vector<ExperimentObs>& measurements,
                                                   const std::vector<SensitivityProbe>& probes, std::size_t workers,
                                                   const ModelWorkerSettings& settings);
