/*
 * Answers questions about block dependencies by turning the plain name into a BlockName and
 * passing it to the Parameters instance of the given type. The methods share no state and keep no
 * answer, so each call asks that instance afresh.
 */
#include "Core/adapters/DependantBlockInfoProvider.h"

#include "Common/BlockName.h"
#include "Core/domain/Parameters.h"

// The name is looked up within the given type only, so a caller must pass the type that owns the
// block.
bool DependantBlockInfoProvider::is_dependent_block(ParameterType type, const std::string& name) const {
    return Parameters::GetInstance(type)->is_dependent_block(BlockName(name));
}

std::vector<std::string> DependantBlockInfoProvider::get_source_blocks(ParameterType type,
                                                                       const std::string& name) const {
    return Parameters::GetInstance(type)->get_source_blocks(BlockName(name));
}

std::vector<std::string> DependantBlockInfoProvider::get_dependent_blocks(ParameterType type,
                                                                          const std::string& name) const {
    return Parameters::GetInstance(type)->get_dependent_blocks(BlockName(name));
}

std::vector<std::string> DependantBlockInfoProvider::get_all_source_blocks(ParameterType type,
                                                                           const std::string& name) const {
    return Parameters::GetInstance(type)->get_all_source_blocks(BlockName(name));
}

std::vector<std::string> DependantBlockInfoProvider::get_all_dependent_blocks(ParameterType type,
                                                                              const std::string& name) const {
    return Parameters::GetInstance(type)->get_all_dependent_blocks(BlockName(name));
}
