/*
 * Creates computed blocks and computed entries, links them to their sources, and updates or
 * removes blocks by name. Both registration paths first resolve every source name to a shared
 * pointer and throw if one is missing, so the target database is touched only once the source set
 * is complete. The new object is then stored, registered with its sources and marked stale; its
 * function runs at a later read, not here. State lives in the databases reached through
 * Parameters::GetInstance.
 */
#include "Core/domain/DependentBlockManager.h"

#include "Common/Logger.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/Parameters.h"

#include <sstream>
#include <stdexcept>

namespace {

const std::string& dependent_block_type_name(ParameterType type) { return parametertype_mapping().at(type); }

// The separator depends on the text built so far: "A" then "B" gives "A, B", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

std::string describe(const ParamId& id) {
    std::ostringstream text;
    text << dependent_block_type_name(id.parameter_type().value()) << "::" << id.block() << "::" << id.id().to_string();
    return text.str();
}

}  // namespace

void DependentBlockManager::addDependentBlock(std::string name,
                                              std::unordered_map<ParameterType, std::vector<std::string>> sources,
                                              ParameterType target, BlockFunction recalculateLambda) {
    DependentBlock::Sources resolved;
    std::vector<std::string> missing;
    // Missing names are collected over all types before anything is thrown, so one message reports
    // them all.
    for (const auto& [type, names] : sources) {
        const std::shared_ptr<BlockAccessor>& accessor = Parameters::GetInstance(type)->get_accessor();
        for (const std::string& source : names) {
            if (accessor->contains(source)) {
                resolved.try_emplace(source, accessor->at(source));
            } else {
                missing.push_back(dependent_block_type_name(type) + "::" + source);
            }
        }
    }
    if (!missing.empty()) {
        std::ostringstream message;
        message << "addDependentBlock '" << name << "': missing source blocks: " << joined(missing)
                << ". Available per model:\n";
        for (const auto& [type, names] : sources) {
            std::vector<std::string> held;
            for (const BlockName& block : Parameters::GetInstance(type)->get_accessor()->get_block_names()) {
                std::ostringstream shown;
                shown << block;
                held.push_back(shown.str());
            }
            message << "  - " << dependent_block_type_name(type) << ": " << joined(held) << "\n";
        }
        throw std::invalid_argument(message.str());
    }

    // Has to be owned by a shared pointer from the start, because init() registers the block with
    // its sources through that ownership.
    auto block = std::make_shared<DependentBlock>(std::move(resolved), std::move(recalculateLambda));
    // Made once: a name builds its set of aliases.
    const BlockName block_name(name);
    block->set_name(block_name);
    Parameters::GetInstance(target)->get_accessor()->emplace(block_name, block);
    // Registration comes before the first update(), which only marks the block stale; the function
    // runs when the block is next read.
    block->init();
    block->update();
}

void DependentBlockManager::addDependentParameter(ParamId target, std::unordered_set<ParamId> sources,
                                                  ParameterFunction recalculateLambda) {
    DependentParameter::Sources resolved;
    std::vector<std::string> missing;
    for (const ParamId& source : sources) {
        const ParameterType type = source.parameter_type().value();
        const std::shared_ptr<Block> block = Parameters::GetInstance(type)->get_accessor()->at(source.block());
        // Only a failed lookup of the entry is collected as missing; an exception from the block
        // lookup above leaves the method at once.
        try {
            resolved.try_emplace(source, block->retrieve(source.id()));
        } catch (const std::exception&) {
            missing.push_back("Param " + describe(source));
        }
    }
    if (!missing.empty()) {
        throw std::invalid_argument("addDependentParameter '" + describe(target) +
                                    "': missing sources: " + joined(missing));
    }

    const std::shared_ptr<BlockAccessor>& accessor =
        Parameters::GetInstance(target.parameter_type().value())->get_accessor();
    // One lookup each for the block and the entry: every coefficient a
    // group composes comes here.
    const std::shared_ptr<Block>* stored = accessor->find(target.block());
    // A null result from find() is not taken as proof of absence: contains() decides whether a
    // plain block has to be created, and at() then gives the stored one in both cases.
    if (stored == nullptr) {
        if (!accessor->contains(target.block())) {
            auto created = std::make_shared<Block>();
            accessor->emplace(target.block(), created);
            created->set_name(target.block());
        }
        stored = &accessor->at(target.block());
    }
    // Copied so that the block stays owned here and the steps below no longer rely on a pointer
    // into the accessor.
    const std::shared_ptr<Block> block = *stored;

    std::shared_ptr<Parameter> replaced;
    if (const std::shared_ptr<Parameter>* held = block->find_entry(target.id())) {
        std::shared_ptr<Parameter> existing = *held;
        // The existing object is kept rather than replaced, so parameters that already hold it
        // follow the new definition. The sources and the function are moved away here, which is
        // why this branch has to return.
        if (auto dependent = std::dynamic_pointer_cast<DependentParameter>(existing)) {
            dependent->rebind(std::move(resolved), std::move(recalculateLambda));
            dependent->init();
            return;
        }
        if (!existing->getObservers().empty()) {
            TOLVARIN_FAIL(std::logic_error, "LogicError", "addDependentParameter '" + describe(target) +
                          "': the entry is a plain parameter that other parameters read");
        }
        // Kept alive outside the block, so that it can be put back if registration fails below.
        replaced = std::move(existing);
        block->erase_local(target.id());
    }

    // Stored before it registers with its sources, so that a notice reaching
    // it already finds it in its block; a refused registration takes it out.
    auto parameter =
        std::make_shared<DependentParameter>(target, std::move(resolved), std::move(recalculateLambda));
    block->store(target.id(), parameter);
    // When init() throws, the new entry leaves the block, the plain entry it displaced, if there
    // was one, returns, and the caller receives the same exception.
    try {
        parameter->init();
    } catch (...) {
        block->erase_local(target.id());
        if (replaced) {
            block->store(target.id(), replaced);
        }
        throw;
    }
    parameter->update();
}

void DependentBlockManager::update(const std::string& name, ParameterType type) {
    // On a dependent block this marks it stale without computing anything; the numbers change at
    // the next read.
    Parameters::GetInstance(type)->get_accessor()->at(name)->update();
}

void DependentBlockManager::removeDependentBlock(const std::string& name, ParameterType type) {
    const std::shared_ptr<Parameters> parameters = Parameters::GetInstance(type);
    const std::shared_ptr<BlockAccessor>& accessor = parameters->get_accessor();
    if (!accessor->contains(name)) {
        return;
    }
    // This local pointer keeps the block alive through destroy() and its removal from the
    // database.
    const std::shared_ptr<Block> block = accessor->at(name);
    // Tested before destroy(), so a refusal leaves the block as it was.
    if (parameters->is_input_block(block)) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "removeDependentBlock '" + name + "': " +
                      dependent_block_type_name(type) + " block " + name + " belongs to the input and cannot be removed");
    }
    block->destroy();
    accessor->erase_block(name);
}
