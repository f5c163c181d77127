#pragma once

// PROVISIONAL: the three ports of the parameter-block layer, as the Wilson
// layer uses them, until that layer's own headers are merged in.

#include "Common/LhaID.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/ParamId.h"
#include "Math/domain/linalg/scalar.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class BlockSrc;
class DependentBlock;
class DependentParameter;
class ParamSrc;

template <class Block, class Id>
class IParameterProxy {
public:
    virtual scalar_t operator()(const Block& block, const Id& id) const = 0;
    virtual bool exist(const Block& block, const Id& id) const = 0;
    virtual double get_scale(const Block& block) const = 0;
};

class IBlockComposer {
public:
    virtual ~IBlockComposer() = default;
    virtual void compose_block(const std::string& name,
                               const std::unordered_map<ParameterType, std::vector<std::string>>& sources,
                               const std::function<void(const BlockSrc&, std::shared_ptr<DependentBlock>)>& formula) = 0;
    virtual void compose_parameter(const ParamId& id, const std::unordered_set<ParamId>& sources,
                                   const std::function<void(const ParamSrc&, std::shared_ptr<DependentParameter>)>& formula) = 0;
    virtual void remove_block(const std::string& name) = 0;
    virtual void update(const std::string& name) = 0;
    virtual void remove_all_composed_blocks() = 0;

    std::unordered_set<std::string> composed_blocks;
};

class IWilsonParameterHelper {
public:
    virtual ~IWilsonParameterHelper() = default;
    virtual void init(int lepton, SymbolId<WGroupTag> group) = 0;
};
