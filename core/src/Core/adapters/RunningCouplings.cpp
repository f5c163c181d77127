/*
 * Forwards the set-up of the QCD and electroweak helpers and the quark-mass requests to static
 * functions, and lets ParameterServices reach them through an instance installed by install.
 */
#include "Core/adapters/RunningCouplings.h"

#include "Core/domain/ParameterServices.h"
#include "Core/infrastructure/EWHelper.h"
#include "Core/infrastructure/QCDHelper.h"

#include <memory>

void RunningCouplings::install() { ParameterServices::install_running_couplings(std::make_shared<RunningCouplings>()); }

void RunningCouplings::init_qcd() { QCDHelper::Init(); }

void RunningCouplings::init_ew() { EWHelper::Init(); }

double RunningCouplings::msbar_mass(int pdg, double scale, MassType first, MassType second) const {
    return QCDHelper::msbar_mass(pdg, scale, first, second);
}
