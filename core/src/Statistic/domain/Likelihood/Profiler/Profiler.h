#pragma once

#include "Statistic/domain/FitBackend/IFitBackend.h"
#include "Statistic/domain/Likelihood/ILikelihood.h"
#include "Statistic/domain/Likelihood/Profiler/ProfileRequest.h"
#include "Statistic/domain/Likelihood/Profiler/ProfileResult.h"
#include "Statistic/domain/Likelihood/Profiler/ProfilerMode.h"

#include <memory>

// The smallest NLL reachable over the free positions of a request with the
// fixed ones held: directly when nothing is free, else by Minuit (up to three
// attempts) or, in LAPLACE_NUISANCE mode, by a bounded Laplace profile of the
// nuisances with Minuit as its fallback. Immutable; concurrent calls are
// safe when the backend and the likelihood are.
class Profiler {
public:
    Profiler(std::shared_ptr<fit_app::IFitBackend> backend, ProfilerMode mode);

    ProfileResult profile(std::shared_ptr<ILikelihood> likelihood, const ProfileRequest& request) const;
    ProfileResult profile_minuit(std::shared_ptr<ILikelihood> likelihood, const ProfileRequest& request) const;
    ProfileResult profile_laplace_nuisance(std::shared_ptr<ILikelihood> likelihood,
                                           const ProfileRequest& request) const;

private:
    ProfileResult direct_profile_no_free(const std::shared_ptr<ILikelihood>& likelihood,
                                         const ProfileRequest& request) const;

    std::shared_ptr<fit_app::IFitBackend> backend;
    ProfilerMode mode;
};
