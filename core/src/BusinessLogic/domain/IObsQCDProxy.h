#pragma once

#include "Core/domain/AlphasConfig.h"
#include "Core/domain/MassConfig.h"

struct QCDConstants;

// The running strong coupling, running quark masses and QCD constants as the
// decays see them.
class IObsQCDProxy {
public:
    virtual ~IObsQCDProxy() = default;
    virtual double operator()(AlphasConfig config) = 0;
    virtual double operator()(MassConfig config) = 0;
    // The process's one record; never null.
    virtual const QCDConstants* get_constants() = 0;
};
