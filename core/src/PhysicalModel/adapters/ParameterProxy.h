#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/ParameterType.h"
#include "Core/adapters/ParameterProvider.h"
#include "PhysicalModel/domain/IParameterProxy.h"

#include <string>
#include <unordered_set>

// Typed read access of the physical model to the SM, BSM or WILSON
// parameters. Every read resolves the type's instance anew through the
// provider, so a thread with its own runtime context reads its own copy
// through a proxy shared with other threads.
//
// A WILSON proxy reads an absent entry or block as zero: coefficient values
// that nothing has composed are zero. SM and BSM reads fail as the database
// does.
//
// Nothing changes after construction; no lock.
class ParameterProxy : public IParameterProxy<std::string, LhaID> {
public:
    // The parameter types the physical model may read.
    static const std::unordered_set<ParameterType> ALLOWED;

    // Creates the type's instance if it does not exist yet. Any type outside
    // ALLOWED fails under "ValueError".
    explicit ParameterProxy(ParameterType type);

    scalar_t operator()(const std::string& block, const LhaID& id) const override;
    bool exist(const std::string& block, const LhaID& id) const override;
    std::optional<scalar_t> find(const std::string& block, const LhaID& id) const override;
    // A WILSON read takes one lookup of the prepared name and one of each
    // entry, in the calling thread's instance.
    void values_or_zero(const PreparedBlockName& block, std::span<const LhaID> ids,
                        std::span<scalar_t> out) const override;
    // A WILSON read tells whether the name led to a block and the databases'
    // structure stood from then to the read's end.
    bool values_or_zero_in_standing_block(const PreparedBlockName& block, std::span<const LhaID> ids,
                                          std::span<scalar_t> out) const override;
    double get_scale(const std::string& block) const override;
    bool has_block(const std::string& block) const override;
    bool has_prepared_block(const PreparedBlockName& block) const override;

private:
    ParameterProvider provider;
};
