#include "BusinessLogic/adapters/ObsQCDProxy.h"

#include "Common/Logger.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/ParameterServices.h"
#include "Core/infrastructure/QCDHelper.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace obs_qcd_proxy {

// The running masses this thread computed while no number of any database
// moved, in its runtime context. The semileptonic decays ask for m_b and m_c
// at the B mass at every switch of the charge, hundreds of times between
// two changes of the inputs; the same question then has the same answer.
struct KeptMasses {
    struct Entry {
        int pdg = 0;
        std::uint64_t scale_bits = 0;
        MassType m_b_type = MassType::POLE;
        MassType m_t_type = MassType::POLE;
        double mass = 0.0;
    };
    std::uint64_t changes = 0;
    const void* runtime_context = nullptr;
    std::vector<Entry> entries;

    const Entry* find(const MassConfig& config, std::uint64_t scale_bits) const {
        for (const Entry& e : entries) {
            if (e.pdg == config.pdg_id && e.scale_bits == scale_bits && e.m_b_type == config.m_b_type &&
                e.m_t_type == config.m_t_type) {
                return &e;
            }
        }
        return nullptr;
    }
};

// Enough for the masses one pass of the decays asks for.
constexpr std::size_t kKeptMasses = 16;

}  // namespace obs_qcd_proxy

// The bottom-quark scheme is the first scheme argument, the top-quark one
// the second.
double ObsQCDProxy::operator()(AlphasConfig config) {
    return QCDHelper::alpha_s(config.scale, config.m_b_type, config.m_t_type);
}

double ObsQCDProxy::operator()(MassConfig config) {
    thread_local obs_qcd_proxy::KeptMasses kept;
    const std::uint64_t changes = DatabaseChanges::current();
    const void* context = ParameterServices::current_context();
    // Bit for bit: a scale one ulp away runs to another point.
    const std::uint64_t scale_bits = std::bit_cast<std::uint64_t>(config.scale);
    if (kept.changes == changes && kept.runtime_context == context) {
        if (const obs_qcd_proxy::KeptMasses::Entry* found = kept.find(config, scale_bits)) {
            return found->mass;
        }
    } else {
        kept.entries.clear();
        kept.changes = changes;
        kept.runtime_context = context;
    }
    const std::uint64_t messages = Logger::messages_on_thread();
    const std::uint64_t callbacks = DatabaseChanges::user_callbacks();
    const double mass = QCDHelper::msbar_mass(config.pdg_id, config.scale, config.m_b_type, config.m_t_type);
    // Not kept when the run logged or called a user's callback (the user
    // sees them as often as before), nor when its reads recomputed a
    // dependent value (the next question is answered afresh and kept).
    if (Logger::messages_on_thread() == messages && DatabaseChanges::user_callbacks() == callbacks &&
        DatabaseChanges::current() == changes) {
        if (kept.entries.size() == obs_qcd_proxy::kKeptMasses) {
            kept.entries.clear();
        }
        kept.entries.push_back({config.pdg_id, scale_bits, config.m_b_type, config.m_t_type, mass});
    }
    return mass;
}

std::optional<int> ObsQCDProxy::active_flavours(AlphasConfig config) {
    return QCDHelper::get_nf(config.scale, config.m_b_type, config.m_t_type);
}

const QCDConstants* ObsQCDProxy::get_constants() { return QCDHelper::constants; }
