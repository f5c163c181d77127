/*
 * Gives access to the parameters of one type by forwarding reads, writes, freezes and detachments
 * to a block accessor. GetInstance finds the instance through the thread's runtime context when
 * one is installed, and through the factory's cache over the shared database otherwise. The
 * constructor runs the strategy's initializeParameters, which is where init_blocks is meant to
 * fill the accessor; until then the pointer is null and the forwarding methods cannot be used. A
 * value written to the hadronic scale is checked before it reaches the accessor, so a refused one
 * leaves the stored value as it was.
 */
#include "Core/domain/Parameters.h"

#include "Common/Logger.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/ModelStrategy.h"
#include "Core/domain/ParamRouter.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/ParametersFactory.h"
#include "Core/domain/RunningInputCheck.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace {

const std::string& type_name(ParameterType type) { return parametertype_mapping().at(type); }

bool listed(const std::vector<ParameterType>& types, ParameterType type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The flag's value, added as false to a configuration that lacks it.
bool flag_or_false(IParameterDatabase& database, DatabaseFlag flag) {
    const std::optional<bool> value = database.flag(flag);
    if (!value) {
        database.set_flag(flag, false);
        return false;
    }
    return *value;
}

}  // namespace

std::shared_ptr<Parameters> Parameters::GetInstance(ParameterType type) {
    // An installed context hides the process-wide instances completely: a type it does not list
    // fails here and is not looked up in the database.
    if (IParameterRuntimeContext* context = ParameterServices::current_context()) {
        if (!listed(context->parameter_types(), type)) {
            TOLVARIN_FAIL(std::out_of_range, "OutOfRange",
                          "Parameter type undefined in runtime context: " + type_name(type));
        }
        return context->get_parameters(type);
    }
    IParameterDatabase& database = ParameterServices::database();
    database.check_if_ready();
    if (!listed(database.active_parameter_types(), type)) {
        TOLVARIN_FAIL(std::out_of_range, "OutOfRange", "Parameter type undefined: " + type_name(type));
    }
    return ParametersFactory::GetParameters(type);
}

// Drops the cache entry of the given type, which need not be this object's own. When the cache
// holds the last reference to this object, the call destroys it, so nothing may use the object
// afterwards.
void Parameters::CleanupInstance(ParameterType type) { ParametersFactory::removeParameters(type); }

Parameters::Parameters(std::shared_ptr<ModelStrategy> strategy_) : strategy(std::move(strategy_)) {
    TOLVARIN_LOG(VERBOSE, "", "Param creation at", static_cast<const void*>(this));
    // The strategy receives a half-built object that no shared_ptr owns yet. Work that must find
    // the instance through GetInstance therefore belongs in postInitialization, which the factory
    // runs later.
    strategy->missing_blocks = strategy->initializeParameters(*this);
}

Parameters::~Parameters() {
    TOLVARIN_LOG(DEBUG, "", "Parameters at", static_cast<const void*>(this));
    accessor.reset();
    strategy.reset();
}

std::unordered_set<BlockName> Parameters::init_blocks(ParameterType type) {
    TOLVARIN_LOG(DEBUG, "", "Init blocks for parameter type", type_name(type));
    IParameterRuntimeContext* context = ParameterServices::current_context();
    // Names and blocks must come from the same source: the context chosen here also serves the
    // extraction below.
    const std::unordered_set<BlockName> available =
        context ? context->available_input_blocks() : ParameterServices::database().input_block_names();

    std::unordered_set<BlockName> found;
    std::unordered_set<BlockName> missing;
    for (const BlockName& owned : ParamRouter::GetOwnedBlocks(type)) {
        bool any = false;
        for (const BlockName& name : available) {
            const std::string& text = name.to_string();
            // An owned FOBS also takes each name that begins with FOBS_: FOBS_A has six characters
            // and the prefix at position 0, so it is found, while FOBSA is not. One match of
            // either kind keeps FOBS out of the missing names.
            const bool observable_family = owned == "FOBS" && text.size() > 4 && text.rfind("FOBS_", 0) == 0;
            if (name == owned || observable_family) {
                found.insert(name);
                any = true;
            }
        }
        if (!any) {
            missing.insert(owned);
        }
    }

    // The flags are read from the shared database even when a context supplies the blocks, so a
    // database must be installed in both cases.
    IParameterDatabase& database = ParameterServices::database();
    if (type == ParameterType::WILSON && !flag_or_false(database, DatabaseFlag::HAS_WILSON_INPUT)) {
        // The input had them: they are neither taken nor missing.
        for (auto it = found.begin(); it != found.end();) {
            // The missing names were settled above, so erasing here does not report these blocks
            // as absent. erase returns the next iterator, and advancing past an erased element
            // would be undefined.
            it = (*it == FWCOEF || *it == IMFWCOEF) ? found.erase(it) : std::next(it);
        }
    }
    if (type == ParameterType::OBSERVABLE && flag_or_false(database, DatabaseFlag::HAS_TH_OBSERVABLE_INPUT)) {
        throw std::logic_error("Theoretical observable input is not implemented");
    }

    accessor = context ? context->extract_blocks(found) : database.extract_blocks(found);
    // Recorded before postInitialization can register derived blocks, so the accessor still holds
    // just what the extraction returned. is_input_block depends on this order.
    input_blocks.clear();
    for (const auto& entry : *accessor) {
        input_blocks.push_back(entry.second);
    }
    claim_parameters(type);
    return missing;
}

void Parameters::claim_parameters(ParameterType type) {
    // Reaches only the blocks held at the time of the call; a block registered later keeps the
    // owner it came with.
    for (const auto& entry : *accessor) {
        entry.second->set_owner(type);
    }
}

bool Parameters::is_input_block(const std::shared_ptr<Block>& block) const {
    return std::any_of(input_blocks.begin(), input_blocks.end(), [&](const std::weak_ptr<Block>& input) {
        // Two pointers of which neither orders before the other share one control block, so this
        // compares identity without locking the weak reference. The expiry test also turns away a
        // null block, which would otherwise match an empty weak reference.
        return !input.owner_before(block) && !block.owner_before(input) && !input.expired();
    });
}

scalar_t Parameters::operator()(const BlockName& block, LhaID id) const {
    return accessor->getValue(block, std::move(id));
}

std::shared_ptr<Parameter> Parameters::get_parameter(const BlockName& block, LhaID id) {
    return accessor->at(block)->retrieve(id);
}

bool Parameters::exist(const BlockName& block, LhaID id) {
    if (!accessor->contains(block)) {
        return false;
    }
    return accessor->at(block)->contains(id);
}

std::optional<scalar_t> Parameters::find_value(const BlockName& block, const LhaID& id) const {
    const std::shared_ptr<Block>* stored = accessor->find(block);
    if (stored == nullptr || !(*stored)->contains(id)) {
        return std::nullopt;
    }
    return (*stored)->entry(id)->get_val();
}

double Parameters::get_block_scale(BlockName block) const { return accessor->at(block)->get_scale(); }

std::unordered_set<BlockName> Parameters::get_blocks_list() { return accessor->get_block_names(); }

std::map<LhaID, scalar_t> Parameters::get_block_infos(BlockName block) {
    return accessor->getAllValues(std::move(block));
}

bool Parameters::is_dependent_block(const BlockName& block) const { return accessor->is_dependent_block(block); }

std::vector<std::string> Parameters::get_source_blocks(const BlockName& block) const {
    return accessor->get_source_block_names(block);
}

std::vector<std::string> Parameters::get_dependent_blocks(const BlockName& block) const {
    return accessor->get_dependent_block_names(block);
}

std::vector<std::string> Parameters::get_all_source_blocks(const BlockName& block) const {
    return accessor->get_all_source_block_names(block);
}

std::vector<std::string> Parameters::get_all_dependent_blocks(const BlockName& block) const {
    return accessor->get_all_dependent_block_names(block);
}

void Parameters::setBlockValue(const BlockName& block, LhaID id, scalar_t value) {
    // Checked before the write, so that a refused scale throws with the old value still stored.
    if (RunningInputCheck::is_hadronic_scale(block, id)) {
        RunningInputCheck::check_hadronic_scale(value.real());
    }
    accessor->setValue(block, std::move(id), value);
}

void Parameters::shiftParameter(const ParamId& pid, scalar_t delta) {
    // The central value moves; a SHIFTABLE entry's own shift, which reading
    // adds, must not be written back into it as well.
    const std::shared_ptr<Parameter> entry = accessor->at(pid.block())->entry(pid.id());
    // With a read value of 5.0 and a shift of 0.2 the central value is 4.8, and a delta of 0.1
    // stores 4.9, which reads as 5.1. Without the subtraction 5.1 would be stored and read as 5.3.
    scalar_t central = entry->get_val();
    if (entry->get_mode() == ParameterMode::SHIFTABLE) {
        central -= entry->get_shift();
    }
    if (RunningInputCheck::is_hadronic_scale(pid.block(), pid.id())) {
        // The write below goes straight to the accessor and not through setBlockValue, so the
        // check is repeated here. It sees the central value to be stored, without the entry's own
        // shift.
        RunningInputCheck::check_hadronic_scale((central + delta).real());
    }
    accessor->setValue(pid.block(), pid.id(), central + delta);
}

void Parameters::changeParameterMode(const ParamId& pid, ParameterMode mode) {
    accessor->at(pid.block())->retrieve(pid.id())->set_mode(mode);
}

void Parameters::freeze_block(const BlockName& block) {
    const std::shared_ptr<Block>* stored = accessor->find(block);
    if (stored == nullptr) {
        // The blocks the instance does hold are logged before the failure, so a wrong name can be
        // compared with them.
        TOLVARIN_LOG(INFO, "", accessor);
        TOLVARIN_FAIL(std::out_of_range, "KeyError", "Cannot freeze non-existing block", block);
    }
    (*stored)->freeze();
}

void Parameters::unfreeze_block(const BlockName& block) { accessor->at(block)->unfreeze(); }

void Parameters::freeze_param(const BlockName& block, const LhaID& id) {
    // Block and entry are tested separately so that the error tells which of the two is absent.
    if (!accessor->contains(block)) {
        TOLVARIN_FAIL(std::out_of_range, "KeyError", "Cannot freeze dependent parameter in non-existing block", block);
    }
    const std::shared_ptr<Block>& stored = accessor->at(block);
    if (!stored->contains(id)) {
        TOLVARIN_FAIL(std::out_of_range, "KeyError", "Cannot freeze non-existing dependent parameter",
                      id.to_string(), "in block", block);
    }
    stored->retrieve(id)->freeze();
}

void Parameters::unfreeze_param(const BlockName& block, const LhaID& id) {
    accessor->at(block)->retrieve(id)->unfreeze();
}

void Parameters::detach_block(const BlockName& block) { accessor->detach_block(block); }

void Parameters::reattach_block(const BlockName& block) { accessor->reattach_block(block); }

void Parameters::detach_param(const BlockName& block, const LhaID& id) { accessor->detach_parameter(block, id); }

void Parameters::reattach_param(const BlockName& block, const LhaID& id) {
    accessor->reattach_parameter(block, id);
}

void Parameters::print_block(std::string name) {
    std::cout << accessor->at(name) << std::endl;
}

std::ostream& operator<<(std::ostream& os, const std::shared_ptr<Parameters>& parameters) {
    return os << parameters->get_accessor();
}
