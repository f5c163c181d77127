#pragma once

#include "BusinessLogic/domain/IObsQCDProxy.h"
#include "Core/adapters/QCDProvider.h"

// The decays' port to the running strong coupling and quark masses, answered
// by the QCD running of the calling thread's Standard-Model inputs.
class ObsQCDProxy final : public IObsQCDProxy {
public:
    double operator()(AlphasConfig config) override;
    double operator()(MassConfig config) override;
    std::optional<int> active_flavours(AlphasConfig config) override;
    const QCDConstants* get_constants() override;

private:
    QCDProvider provider;
};
