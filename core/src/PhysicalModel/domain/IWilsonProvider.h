#pragma once

#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/WilsonBasis.h"
#include "Core/domain/AbstractConfig.h"
#include "Math/domain/linalg/scalar.h"

#include <memory>
#include <unordered_set>

// Answers one coefficient value per request.
template <class Builder>
class IWilsonProvider {
public:
    virtual ~IWilsonProvider() = default;
    virtual scalar_t get(std::shared_ptr<AbstractConfig> request) = 0;
    // The bases in which the group has run values.
    virtual std::unordered_set<WilsonBasis> get_bases(SymbolId<WGroupTag> group) = 0;
    virtual std::shared_ptr<Builder> get_builder() = 0;
};
