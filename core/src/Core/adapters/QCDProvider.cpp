/*
 * Unpacks each request record into the argument list of the matching QCDHelper function, with the
 * bottom scheme ahead of the top one.
 */
#include "Core/adapters/QCDProvider.h"

#include "Core/infrastructure/QCDHelper.h"

const QCDConstants* QCDProvider::get_constants() const { return QCDHelper::constants; }

double QCDProvider::operator()(AlphasConfig config) const {
    return QCDHelper::alpha_s(config.scale, config.m_b_type, config.m_t_type);
}

double QCDProvider::operator()(MassConfig config) const {
    return QCDHelper::msbar_mass(config.pdg_id, config.scale, config.m_b_type, config.m_t_type);
}
