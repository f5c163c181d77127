#include "BusinessLogic/adapters/ObsQCDProxy.h"

#include "Core/infrastructure/QCDHelper.h"

// The bottom-quark scheme is the first scheme argument, the top-quark one
// the second.
double ObsQCDProxy::operator()(AlphasConfig config) {
    return QCDHelper::alpha_s(config.scale, config.m_b_type, config.m_t_type);
}

double ObsQCDProxy::operator()(MassConfig config) {
    return QCDHelper::msbar_mass(config.pdg_id, config.scale, config.m_b_type, config.m_t_type);
}

std::optional<int> ObsQCDProxy::active_flavours(AlphasConfig config) {
    return QCDHelper::get_nf(config.scale, config.m_b_type, config.m_t_type);
}

const QCDConstants* ObsQCDProxy::get_constants() { return QCDHelper::constants; }
