#pragma once

#include "Common/LhaID.h"
#include "Math/domain/linalg/scalar.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

class Block;
class Parameter;

// The read-only view that a dependent block's function reads its source
// blocks through, keyed by the exact names under which they were registered.
// It owns nothing: the viewed map must outlive it. A missing source block
// throws std::invalid_argument listing the blocks the view holds.
class BlockSrc {
public:
    using Map = std::unordered_map<std::string, std::shared_ptr<Block>>;

    BlockSrc(const Map& sources, std::string context) : sources(&sources), context(std::move(context)) {}

    const Map& raw() const { return *sources; }
    // The name of the computation the view serves, quoted in its errors.
    const std::string& context_text() const { return context; }
    bool has_block(std::string_view name) const { return sources->count(std::string(name)) != 0; }
    const std::shared_ptr<Block>& block(std::string_view name) const;

    std::shared_ptr<Parameter> get_param(std::string_view name, const LhaID& index) const;
    std::shared_ptr<Parameter> get_param(std::string_view name, int index) const;
    std::shared_ptr<Parameter> get_param(std::string_view name, std::pair<int, int> index) const;

    scalar_t get_val(std::string_view name, const LhaID& index) const;
    scalar_t get_val(std::string_view name, int index) const;
    scalar_t get_val(std::string_view name, std::pair<int, int> index) const;
    scalar_t get_val(std::string_view name, std::initializer_list<int> index) const;
    scalar_t get_val(std::string_view name, std::initializer_list<long> index) const;
    scalar_t get_val(std::string_view name, std::initializer_list<unsigned long> index) const;

private:
    const Map* sources;
    std::string context;
};

BlockSrc as_block_src(const BlockSrc::Map& sources, std::string context);
