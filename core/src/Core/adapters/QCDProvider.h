#pragma once

#include "Core/adapters/IDataProvider.h"
#include "Core/adapters/IQCDProvider.h"
#include "Core/domain/AlphasConfig.h"
#include "Core/domain/MassConfig.h"

// The strong coupling and the MSbar quark masses at a requested scale, from
// the Standard-Model inputs of the calling thread as they stand at the call.
// Holds nothing itself.
class QCDProvider : public IDataProvider<QCDProvider>, public IQCDProvider {
public:
    const QCDConstants* get_constants() const override;
    // alpha_s(scale) with the request's bottom and top threshold schemes. A
    // MassConfig passed here is read as its AlphasConfig part.
    double operator()(AlphasConfig config) const;
    // The MSbar mass in GeV of the quark with the request's PDG code.
    double operator()(MassConfig config) const;
};
