#pragma once

#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentBlockManager.h"
#include "Core/domain/IParameterDatabase.h"
#include "Core/domain/IParameterRuntimeContext.h"
#include "Core/domain/IRunningCouplings.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/ParametersFactory.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// Test doubles of the services the per-type instances sit on: a database
// holding one merged input accessor, running couplings with a simple QCD
// block, and a worker's runtime context of plain copies.

inline std::shared_ptr<Block> input_block(const BlockName& name, std::vector<std::pair<LhaID, double>> values) {
    auto block = std::make_shared<Block>();
    block->set_name(name);
    for (const auto& [id, v] : values) {
        block->store(id, std::make_shared<Parameter>(ParamId(name, id), v, 0.0, 0.0));
    }
    return block;
}

class FakeDatabase : public IParameterDatabase {
public:
    void check_if_ready() const override {
        if (!ready) {
            throw std::runtime_error("Please init the memory manager before using it.");
        }
    }
    Model model() const override { return model_; }
    std::optional<bool> flag(DatabaseFlag f) const override {
        const auto found = flags.find(f);
        return found == flags.end() ? std::nullopt : std::optional<bool>(found->second);
    }
    void set_flag(DatabaseFlag f, bool value) override { flags[f] = value; }
    const std::vector<ParameterType>& active_parameter_types() const override { return types; }
    std::unordered_set<BlockName> input_block_names() const override { return input->get_block_names(); }
    std::shared_ptr<BlockAccessor> extract_blocks(const std::unordered_set<BlockName>& names) override {
        return (*input)[names];
    }

    void add(const std::shared_ptr<Block>& block) { input->emplace(block->get_name(), block); }

    bool ready = true;
    Model model_ = Model::SM;
    std::map<DatabaseFlag, bool> flags;
    std::vector<ParameterType> types{ParameterType::SM,     ParameterType::FLAVOR, ParameterType::WILSON,
                                     ParameterType::DECAY,  ParameterType::PASSTHROUGH,
                                     ParameterType::OBSERVABLE};
    std::shared_ptr<BlockAccessor> input = std::make_shared<BlockAccessor>();
};

// QCD holds the bottom input SMINPUTS{5} at {5, 1}, a stand-in pole mass
// 1.1 x SMINPUTS{5} at {5, 2} and the top input SMINPUTS{6} at {6}. The
// running mass is a code of its arguments, so a test can tell which quark,
// scale and schemes were asked for.
class FakeCouplings : public IRunningCouplings {
public:
    void init_qcd() override {
        ++qcd_inits;
        DependentBlockManager::addDependentBlock(
            "QCD", {{ParameterType::SM, {"SMINPUTS", "MASS"}}}, ParameterType::SM,
            [](const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
                const double mb = static_cast<double>(src.get_val("SMINPUTS", LhaID{5}));
                const double mt = static_cast<double>(src.get_val("SMINPUTS", LhaID{6}));
                for (auto [id, v] : std::vector<std::pair<LhaID, double>>{{{5, 1}, mb}, {{5, 2}, 1.1 * mb}, {6, mt}}) {
                    block->store_or_assign(id, std::make_shared<Parameter>(ParamId(ParameterType::SM, "QCD", id), v, 0.0, 0.0));
                }
            });
    }
    void init_ew() override {
        ++ew_inits;
        DependentBlockManager::addDependentBlock("EW", {{ParameterType::SM, {"SMINPUTS"}}}, ParameterType::SM,
                                                 [](const BlockSrc&, std::shared_ptr<DependentBlock>) {});
    }
    double msbar_mass(int pdg, double scale, MassType first, MassType second) const override {
        return code(pdg, scale, first, second);
    }
    static double code(int pdg, double scale, MassType first, MassType second) {
        return scale + 1000.0 * pdg + 100.0 * static_cast<int>(first) + 10.0 * static_cast<int>(second);
    }
    int qcd_inits = 0;
    int ew_inits = 0;
};

// A worker's private copy of the database: plain copies of the input blocks,
// its own instances, installed as the current context of the creating thread
// for its lifetime.
class FakeContext : public IParameterRuntimeContext {
public:
    FakeContext(const BlockAccessor& input, std::vector<ParameterType> served)
        : copies(input.deep_clone_plain()), types(std::move(served)) {
        ParameterServices::set_current_context(this);
    }
    ~FakeContext() override { ParameterServices::set_current_context(nullptr); }

    const std::vector<ParameterType>& parameter_types() const override { return types; }
    std::shared_ptr<Parameters> get_parameters(ParameterType type) override {
        if (const auto found = instances.find(type); found != instances.end()) {
            return found->second;
        }
        try {
            return ParametersFactory::CreateUncachedRegistered(
                type, [this, type](const std::shared_ptr<Parameters>& created) { instances[type] = created; });
        } catch (...) {
            instances.erase(type);
            throw;
        }
    }
    std::unordered_set<BlockName> available_input_blocks() const override { return copies->get_block_names(); }
    std::shared_ptr<BlockAccessor> extract_blocks(const std::unordered_set<BlockName>& names) const override {
        return copies->view(names);
    }

    std::shared_ptr<BlockAccessor> copies;
    std::vector<ParameterType> types;
    std::map<ParameterType, std::shared_ptr<Parameters>> instances;
};

// A Standard-Model input: SMINPUTS with the b and t inputs, MASS with the W
// mass (PDG 2024: m_W = 80.3692 GeV), Wolfenstein parameters (PDG 2024 CKM
// global fit), PMNS angles and scale variations of zero.
class ParametersFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ParametersFactory::clear();
        database = std::make_shared<FakeDatabase>();
        couplings = std::make_shared<FakeCouplings>();
        ParameterServices::install_database(database);
        ParameterServices::install_running_couplings(couplings);
    }
    void TearDown() override {
        ParametersFactory::clear();
        ParameterServices::install_database(nullptr);
        ParameterServices::install_running_couplings(nullptr);
    }

    void add_standard_model_input(bool with_scale_variations = true) {
        database->add(input_block(SMINPUTS, {{5, 4.18}, {6, 172.57}}));
        database->add(input_block(MASS, {{24, 80.3692}, {6, 172.57}}));
        database->add(input_block(VCKMIN, {{1, 0.22501}, {2, 0.826}, {3, 0.1591}, {4, 0.3523}}));
        database->add(input_block(UPMNSIN, {{1, 0.5836}, {2, 0.8587}, {3, 0.1496}, {4, 3.40}, {5, 0.0}, {6, 0.0}}));
        if (with_scale_variations) {
            database->add(input_block(BlockName("SCALE_NUIS"), {{1, 0.0}, {2, 0.0}}));
        }
    }

    std::shared_ptr<FakeDatabase> database;
    std::shared_ptr<FakeCouplings> couplings;
};
