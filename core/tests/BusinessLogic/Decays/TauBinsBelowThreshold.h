#pragma once

// Repeated evaluations on one facade of a tau rate in a bin below the tau
// threshold 4 m_tau², a tau rate in a bin above it and a ratio in the bin
// below: each evaluation's values, the decay's count of bin integrations
// after the evaluations that may still integrate, and every warning logged.

#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/domain/ObsManager.h"
#include "Common/Mapper/DecayMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace observable_test {

struct TauBinsBelowThreshold {
    std::size_t integrations_settled = 0;
    std::size_t integrations_at_end = 0;
    std::vector<std::string> warnings;
};

// What a decay's count of bin integrations is read from by default: the
// finds of its kept lepton parts that found none, each followed by a reload
// that integrates every bin.
template <class Decay>
std::size_t bin_integrations_of(const Decay& decay) {
    return decay.lepton_parts_missed();
}

// `settled` evaluations first (those whose loads may integrate), then as
// many again; the rate below must be 0, the one above positive, the ratio
// NaN at every one. `integrations` counts the decay's bin integrations
// (by default as bin_integrations_of reads them).
template <class Decay>
TauBinsBelowThreshold evaluate_tau_bins(
    Decays which, const BinnedObservableId& below, const BinnedObservableId& above,
    const BinnedObservableId& ratio, int settled,
    const std::function<std::size_t(const Decay&)>& integrations = [](const Decay& d) { return bin_integrations_of(d); }) {
    ObservableInterface facade;
    for (const BinnedObservableId& id : {below, above, ratio}) facade.add_observable(id, QCDOrder::NNLO, false);
    auto& decay = dynamic_cast<Decay&>(*facade.get_manager()->decays.at(DecayMapper::to_id(which)));
    TauBinsBelowThreshold out;
    LogCapture log;
    log.run([&] {
        for (int evaluation = 0; evaluation < 2 * settled; ++evaluation) {
            EXPECT_EQ(facade.compute_observable(below).value, 0.0) << evaluation;
            EXPECT_GT(facade.compute_observable(above).value, 0.0) << evaluation;
            EXPECT_TRUE(std::isnan(facade.compute_observable(ratio).value)) << evaluation;
            if (evaluation + 1 == settled) out.integrations_settled = integrations(decay);
        }
    });
    out.integrations_at_end = integrations(decay);
    out.warnings = log.at("WARN");
    return out;
}

}  // namespace observable_test
