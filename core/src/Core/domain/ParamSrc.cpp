/*
 * Gives a computation read access to its source parameters by id, turning a missing source into an
 * error that lists what was there. The get_val overloads build a ParamId from type, block and
 * index and end in the same lookup, with lha_index converting each index form. The view borrows
 * the caller's map and copies nothing from it. The text helpers serve the error message.
 */
#include "Core/domain/ParamSrc.h"

#include "Common/Mapper/ParameterType.h"
#include "Core/domain/Parameter.h"

#include <atomic>
#include <cstdint>
#include <sstream>
#include <stdexcept>

namespace {

// Numbers start at 1. Relaxed order is enough because only uniqueness matters; no other data is
// published through the counter.
std::uint64_t next_view_identity() {
    static std::atomic<std::uint64_t> made{0};
    return made.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// Only the map's address is kept, so the map must outlive the view.
ParamSrc::ParamSrc(const Map& sources_, std::string context_)
    : sources(&sources_), context(std::move(context_)), identity_(next_view_identity()) {}

// The returned reference points into the map and holds only while that entry stays there.
const std::shared_ptr<Parameter>& ParamSrc::require(const ParamId& id) const {
    const auto it = sources->find(id);
    if (it != sources->end()) {
        return it->second;
    }
    // With context "f" and sources a and b, the text reads: Missing source Parameter 'x' in f.
    // Available: [a, b].
    std::string message = "Missing source Parameter '" + to_string(id) + "'";
    if (!context.empty()) {
        message += " in " + context;
    }
    std::vector<std::string> available;
    available.reserve(sources->size());
    for (const auto& source : *sources) {
        available.push_back(to_string(source.first));
    }
    message += ". Available: [" + join(available) + "].";
    throw std::invalid_argument(message);
}

scalar_t ParamSrc::get_val(const ParamId& id) const { return require(id)->get_val(); }

// The block name is copied into the id, so the string_view need only live through the call.
scalar_t ParamSrc::get_val(ParameterType type, std::string_view block, const LhaID& index) const {
    return get_val(ParamId(type, BlockName(std::string(block)), index));
}

scalar_t ParamSrc::get_val(ParameterType type, std::string_view block, int index) const {
    return get_val(type, block, lha_index(index));
}

scalar_t ParamSrc::get_val(ParameterType type, std::string_view block, std::pair<int, int> index) const {
    return get_val(type, block, lha_index(index));
}

scalar_t ParamSrc::get_val(ParameterType type, std::string_view block,
                           std::initializer_list<long> index) const {
    return get_val(type, block, lha_index(index));
}

ParamSrc as_param_src(const ParamSrc::Map& sources, std::string context) {
    return ParamSrc(sources, std::move(context));
}

// An empty list gives an empty string, so an empty source map is reported as "Available: []".
std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) {
            joined += ", ";
        }
        joined += parts[i];
    }
    return joined;
}

// Joins type, block and index with "::". A type absent from the mapping makes at() throw
// std::out_of_range.
std::string to_string(const ParamId& id) {
    std::ostringstream text;
    text << parametertype_mapping().at(id.parameter_type().value()) << "::" << id.block()
         << "::" << id.id().to_string();
    return text.str();
}

std::string to_string(const LhaID& id) { return id.to_string(); }

LhaID lha_index(int i) { return LhaID(static_cast<std::int64_t>(i)); }

// Order matters: (1, 2) and (2, 1) give different part sequences.
LhaID lha_index(std::pair<int, int> ab) {
    return LhaID{static_cast<std::int64_t>(ab.first), static_cast<std::int64_t>(ab.second)};
}

LhaID lha_index(std::initializer_list<long> parts) {
    return LhaID(std::vector<std::int64_t>(parts.begin(), parts.end()));
}

LhaID lha_index(std::initializer_list<int> parts) {
    return LhaID(std::vector<std::int64_t>(parts.begin(), parts.end()));
}

// Converted one by one so that the change of sign is explicit; where unsigned long has 64 bits,
// 2^64 - 1 becomes -1.
LhaID lha_index(std::initializer_list<unsigned long> parts) {
    std::vector<std::int64_t> converted;
    converted.reserve(parts.size());
    for (unsigned long part : parts) {
        // The 64-bit pattern is kept: 2^63 and above become negative parts.
        converted.push_back(static_cast<std::int64_t>(part));
    }
    return LhaID(std::move(converted));
}
