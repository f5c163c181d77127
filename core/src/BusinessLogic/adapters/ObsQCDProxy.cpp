#include "BusinessLogic/adapters/ObsQCDProxy.h"

#include "Common/KeptValues.h"
#include "Common/Logger.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/infrastructure/QCDHelper.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace obs_qcd_proxy {

// Enough for the masses one pass of the decays asks for.
constexpr std::size_t kKeptMasses = 16;

// A running mass is a function of the quark, the scale, the two threshold
// schemes and the numbers the running reads (thresholds and Lambdas): the
// key holds the bits of each. Made after those numbers are brought up to
// date, so that the mass computed next reads the same ones; written into
// `key`, whose room serves every question of the thread.
void make_mass_key(const MassConfig& config, KeptValues<double>::Key& key) {
    key.clear();
    KeptKey made(std::move(key));
    made.add_each(config.pdg_id, config.scale, config.m_b_type, config.m_t_type,
                  QCDHelper::msbar_mass_inputs(config.m_b_type, config.m_t_type));
    key = std::move(made).take();
}

}  // namespace obs_qcd_proxy

// The bottom-quark scheme is the first scheme argument, the top-quark one
// the second.
double ObsQCDProxy::operator()(AlphasConfig config) {
    return QCDHelper::alpha_s(config.scale, config.m_b_type, config.m_t_type);
}

double ObsQCDProxy::operator()(MassConfig config) {
    // The running masses this thread computed, in any runtime context: the
    // semileptonic decays ask for m_b and m_c at the B mass at every switch
    // of the charge, and a new decay constant or a hadronic scale written
    // and put back leaves every mass where it was.
    thread_local KeptValues<double> kept(obs_qcd_proxy::kKeptMasses, KeptEviction::OLDEST);
    // A quark or scale the running refuses is said before its inputs are read.
    if (config.pdg_id < 1 || config.pdg_id > 6 || !(std::isfinite(config.scale) && config.scale > 0.0)) {
        return QCDHelper::msbar_mass(config.pdg_id, config.scale, config.m_b_type, config.m_t_type);
    }
    thread_local KeptValues<double>::Key key;
    obs_qcd_proxy::make_mass_key(config, key);
    if (const double* found = kept.find(key, "running quark mass", [&] {
            return QCDHelper::msbar_mass(config.pdg_id, config.scale, config.m_b_type, config.m_t_type);
        })) {
        return *found;
    }
    const std::uint64_t messages = Logger::messages_on_thread();
    const std::uint64_t callbacks = DatabaseChanges::user_callbacks();
    const double mass = QCDHelper::msbar_mass(config.pdg_id, config.scale, config.m_b_type, config.m_t_type);
    // Not kept when the run logged or called a user's callback: the user
    // sees them as often as before.
    if (Logger::messages_on_thread() == messages && DatabaseChanges::user_callbacks() == callbacks) {
        kept.keep(key, mass);
    }
    return mass;
}

std::optional<int> ObsQCDProxy::active_flavours(AlphasConfig config) {
    return QCDHelper::get_nf(config.scale, config.m_b_type, config.m_t_type);
}

const QCDConstants* ObsQCDProxy::get_constants() { return QCDHelper::constants; }
