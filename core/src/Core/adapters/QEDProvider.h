#pragma once

#include "Core/adapters/IDataProvider.h"
#include "Core/domain/AlphasConfig.h"

// The electromagnetic counterpart of QCDProvider. Alpha has no running in
// the library (its values at the hadronic scales are the entries of the
// block "EW"), so every request fails with std::logic_error.
class QEDProvider : public IDataProvider<QEDProvider> {
public:
    [[noreturn]] double operator()(AlphasConfig config) const;
};
