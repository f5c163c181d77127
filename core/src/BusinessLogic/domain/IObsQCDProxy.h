#pragma once

#include "Core/domain/AlphasConfig.h"
#include "Core/domain/MassConfig.h"

#include <optional>

struct QCDConstants;

// The running strong coupling, running quark masses and QCD constants as the
// decays see them.
class IObsQCDProxy {
public:
    virtual ~IObsQCDProxy() = default;
    virtual double operator()(AlphasConfig config) = 0;
    virtual double operator()(MassConfig config) = 0;
    // The number of quark flavours active at the scale, with the thresholds
    // in the schemes given: the one the running to that scale uses. None
    // when the port cannot tell.
    virtual std::optional<int> active_flavours(AlphasConfig) { return std::nullopt; }
    // The process's one record; never null.
    virtual const QCDConstants* get_constants() = 0;
};
