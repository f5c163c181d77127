/*
 * Checks single edits and passes them to the calling thread's parameter instances. set works in a
 * fixed order: it finds the block, checks the value, warns if the entry is new and only then
 * writes, so a refused write never reaches the block. set and require_block take their failure
 * text from block_not_found, which also looks for the name under the other parameter types.
 */
#include "Core/adapters/ParameterMutation.h"

#include "Common/ClosestNames.h"
#include "Common/Logger.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/ParametersFactory.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace parameter_mutation {

ParameterType type_of(const ParamId& id) {
    if (!id.parameter_type()) {
        TOLVARIN_FAIL(std::logic_error, "LogicError",
                      "Use of incomplete ParamId to mutate parameter. Please specify a ParameterType.");
    }
    return *id.parameter_type();
}

void change_mode(const ParamId& id, ParameterMode mode) {
    Parameters::GetInstance(type_of(id))->changeParameterMode(id, mode);
}

namespace {

std::string type_name(ParameterType type) {
    // A type missing from the mapping is shown by its number, so a message can still be built for
    // it.
    const auto& names = parametertype_mapping();
    const auto found = names.find(type);
    return found == names.end() ? std::to_string(static_cast<int>(type)) : found->second;
}

// The calling thread's blocks of the type, or null for a type it does not serve.
std::shared_ptr<BlockAccessor> blocks_of(ParameterType type) {
    try {
        return Parameters::GetInstance(type)->get_accessor();
    } catch (const std::out_of_range&) {
        return nullptr;
    }
}

std::string entry_name(const BlockName& block, const LhaID& id) { return block.to_string() + " " + id.to_string(); }

void check_value(ParameterType type, const BlockName& block, const LhaID& id, scalar_t value) {
    // Named only for a refusal: a scan sets thousands of values that pass.
    const auto where = [&] { return entry_name(block, id) + " (parameter type " + type_name(type) + ")"; };
    // Both parts are tested, because a finite real part can come with an infinite or NaN imaginary
    // part.
    if (!std::isfinite(value.real()) || !std::isfinite(value.imag())) {
        std::ostringstream text;
        text << "The value " << value.real() << " given to " << where()
             << " is refused: a parameter must be a finite number.";
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", text.str());
    }
    // Every rate goes as G_F squared: zero or a negative value gives a
    // result that looks like a number and means nothing.
    static const LhaID fermi_constant{2};
    // The id is compared first, so the block name is normalized only for entry 2. The sign test
    // reads the real part alone: 1.2e-5 passes, while 0 and -1 are refused.
    if (id == fermi_constant && BlockAccessor::normalize(block.canonical()) == "SMINPUTS" && !(value.real() > 0.0)) {
        std::ostringstream text;
        text << "The value " << value.real() << " given to " << where()
             << " is refused: SMINPUTS 2 is the Fermi constant G_F in GeV^-2, which must be positive.";
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", text.str());
    }
}

void warn_of_new_entry(const Block& block, const BlockName& name, const LhaID& id, ParameterType type) {
    std::vector<std::string> held;
    // Codes whose parameter pointer is null are left out, so the warning doesn't suggest an entry
    // that holds nothing.
    for (const auto& [code, parameter] : block.raw_items()) {
        if (parameter) held.push_back(code.to_string());
    }
    const std::vector<std::string> near = closest_names::nearest(id.to_string(), held);
    std::string listed;
    // The separator goes before each code but the first, so 3 and 5 are listed as "3, 5".
    for (const std::string& code : near) listed += (listed.empty() ? "" : ", ") + code;
    TOLVARIN_LOG(WARN, "", "set_param creates the new entry", entry_name(name, id), "of the parameter type",
                 type_name(type) + ": the block held no such entry" +
                     (near.empty() ? std::string(".") : "; its closest entries are " + listed + ".") +
                     " Nothing reads a new entry unless it was meant for one.");
}

}  // namespace

std::string block_not_found(ParameterType type, const BlockName& block) {
    // Only the instances already made are asked: making one here would run
    // its model's set-up for the sake of a message.
    std::string holders;
    for (const auto& [other, name] : parametertype_mapping()) {
        // The requested type is skipped because the callers have already failed to find the block
        // there.
        if (other == type) continue;
        const std::shared_ptr<Parameters> made = ParametersFactory::FindParameters(other);
        if (made && made->get_accessor()->find(block) != nullptr) holders += (holders.empty() ? "" : ", ") + name;
    }
    std::string text = "Block not found " + block.to_string() + " under the parameter type " + type_name(type);
    if (holders.empty()) return text + ", nor under any other type";
    return text + "; it is a block of the parameter type " + holders;
}

void require_block(ParameterType type, const BlockName& block) {
    const std::shared_ptr<BlockAccessor> blocks = blocks_of(type);
    // blocks_of gives null for a type that is not served, so that case and a missing block end in
    // the same error.
    if (blocks && blocks->find(block) != nullptr) return;
    TOLVARIN_FAIL(std::invalid_argument, "ValueError", block_not_found(type, block));
}

void set(ParameterType type, const BlockName& block, LhaID id, scalar_t value) {
    const std::shared_ptr<Parameters> parameters = Parameters::GetInstance(type);
    // find returns a pointer to the stored shared_ptr, null when there is no such block; hence the
    // double dereference further down.
    const std::shared_ptr<Block>* stored = parameters->get_accessor()->find(block);
    if (stored == nullptr) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", block_not_found(type, block));
    }
    // Comes before the new-entry warning, so a refused value doesn't announce an entry that is
    // never created.
    check_value(type, block, id, value);
    // Must be asked before the write: once setBlockValue has created the entry, contains would be
    // true and no warning would be given.
    if (!(*stored)->contains(id)) warn_of_new_entry(**stored, block, id, type);
    // id is moved only here, in the last step, because the check and the warning above still read
    // it.
    parameters->setBlockValue(block, std::move(id), value);
}

} // namespace parameter_mutation
