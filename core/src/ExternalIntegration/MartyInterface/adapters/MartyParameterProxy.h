#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/ParameterType.h"
#include "Core/adapters/ParameterProvider.h"
#include "ExternalIntegration/MartyInterface/adapters/IMartyParameterProxy.h"

#include <set>
#include <string>

// Reads the current database value of an entry of the SM or BSM parameters.
// With the Standard Model loaded, a BSM proxy reads the SM parameters: the
// effective type is fixed at construction.
class MartyParameterProxy : public IMartyParameterProxy<std::string, LhaID> {
public:
    // The parameter types a proxy may be made for: SM and BSM.
    static const std::set<ParameterType> ALLOWED;

    // Any other type fails under "ValueError" with "MartyInterface cannot
    // access parameter type <name>".
    explicit MartyParameterProxy(ParameterType type);
    scalar_t operator()(const std::string& block, const LhaID& id) const override;

private:
    ParameterProvider provider;
};
