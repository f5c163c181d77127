#pragma once

#include "Common/LhaID.h"
#include "Common/ParamId.h"
#include "Math/domain/linalg/scalar.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class Parameter;

// The read-only view that a dependent parameter's function reads its sources
// through, keyed by ParamId. It owns nothing: the viewed map must outlive it.
// A missing source is a fault of the formula and throws std::invalid_argument
// listing what the view holds.
//
// A formula may keep which entry each of its reads found in a view for the
// view's life (keyed by identity()): a map that changes while a view of it is
// read gets a new view, as a dependent parameter makes one at every rebind.
class ParamSrc {
public:
    using Map = std::unordered_map<ParamId, std::shared_ptr<Parameter>>;

    ParamSrc(const Map& sources, std::string context);

    const Map& raw() const { return *sources; }
    // Carried by no other view made in this process (a copy keeps it: it
    // views the same map). Unlike the view's address, never taken again by
    // a later view.
    std::uint64_t identity() const { return identity_; }
    // The name of the computation the view serves, quoted in its errors.
    const std::string& context_text() const { return context; }
    bool has(const ParamId& id) const { return sources->count(id) != 0; }
    const std::shared_ptr<Parameter>& require(const ParamId& id) const;
    std::shared_ptr<Parameter> get_param(const ParamId& id) const { return require(id); }

    scalar_t get_val(const ParamId& id) const;
    scalar_t get_val(ParameterType type, std::string_view block, const LhaID& index) const;
    scalar_t get_val(ParameterType type, std::string_view block, int index) const;
    scalar_t get_val(ParameterType type, std::string_view block, std::pair<int, int> index) const;
    scalar_t get_val(ParameterType type, std::string_view block, std::initializer_list<long> index) const;

private:
    const Map* sources;
    std::string context;
    std::uint64_t identity_;
};

ParamSrc as_param_src(const ParamSrc::Map& sources, std::string context);

// The elements joined by ", ".
std::string join(const std::vector<std::string>& parts);
// "<TYPE>::<block print form>::<id text>"; an untyped id throws
// std::bad_optional_access.
std::string to_string(const ParamId& id);
std::string to_string(const LhaID& id);

// The LhaID of the short index forms of the source views.
LhaID lha_index(int i);
LhaID lha_index(std::pair<int, int> ab);
LhaID lha_index(std::initializer_list<long> parts);
LhaID lha_index(std::initializer_list<int> parts);
LhaID lha_index(std::initializer_list<unsigned long> parts);
