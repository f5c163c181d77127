/*
 * Times the running of alpha_s and of a quark mass through QCDHelper, on a small set of inputs
 * held in memory. InputDatabase fills its blocks in its constructor and hands them out through
 * extract_blocks. install_services puts it in place, then the running couplings, and asks for
 * alpha_s once, so it must come before the timed loops. The benchmarks share these process-wide
 * parameters: two of them read with inputs left alone, the third changes one input before each
 * evaluation.
 */
#include "Core/adapters/RunningCouplings.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/IParameterDatabase.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"
#include "Core/infrastructure/QCDHelper.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Standard-Model inputs (PDG 2024) held in memory, in place of the files.
class InputDatabase : public IParameterDatabase {
public:
    InputDatabase() {
        // Each pair is an LHA code and its value. SMINPUTS 3 is alpha_s(M_Z), the entry that the
        // input-change benchmark moves.
        add("SMINPUTS", {{1, 127.951}, {3, 0.1180}, {4, 91.1876}, {5, 4.18}, {6, 172.57}});
        add("MASS", {{1, 0.00470}, {2, 0.00216}, {3, 0.0935}, {4, 1.2730}, {6, 172.57}, {24, 80.3692}});
        add("VCKMIN", {{1, 0.22501}, {2, 0.826}, {3, 0.1591}, {4, 0.3523}});
        add("UPMNSIN", {{1, 0.5836}, {2, 0.8587}, {3, 0.1496}, {4, 3.40}, {5, 0.0}, {6, 0.0}});
        add("SCALE_NUIS", {{1, 0.0}, {2, 0.0}});
        add("D_SCALE", {{1, 2.0}});
    }
    void check_if_ready() const override {}
    Model model() const override { return Model::SM; }
    std::optional<bool> flag(DatabaseFlag) const override { return false; }
    void set_flag(DatabaseFlag, bool) override {}
    const std::vector<ParameterType>& active_parameter_types() const override { return types; }
    std::unordered_set<BlockName> input_block_names() const override { return input->get_block_names(); }
    std::shared_ptr<BlockAccessor> extract_blocks(const std::unordered_set<BlockName>& names) override {
        return (*input)[names];
    }

private:
    void add(const char* name, std::vector<std::pair<LhaID, double>> values) {
        auto block = std::make_shared<Block>();
        block->set_name(name);
        for (const auto& [id, v] : values) {
            block->store(id, std::make_shared<Parameter>(ParamId(name, id), v, 0.0, 0.0));
        }
        input->emplace(block->get_name(), block);
    }

    std::vector<ParameterType> types{ParameterType::SM,     ParameterType::FLAVOR,      ParameterType::WILSON,
                                     ParameterType::DECAY,  ParameterType::PASSTHROUGH, ParameterType::OBSERVABLE};
    // The initializer creates the accessor before the constructor body runs, and add() needs that.
    std::shared_ptr<BlockAccessor> input = std::make_shared<BlockAccessor>();
};

void install_services() {
    // The static's lambda runs on the first call and later calls skip it, so any benchmark can run
    // alone or first. The database is installed before alpha_s is asked for, which needs its
    // inputs.
    static const bool installed = [] {
        ParameterServices::install_database(std::make_shared<InputDatabase>());
        RunningCouplings::install();
        // Computes the QCD block once; the benchmarks then read it.
        QCDHelper::alpha_s(91.1876, MassType::POLE, MassType::POLE);
        return true;
    }();
    (void)installed;
}

void BM_AlphaS(benchmark::State& state) {
    install_services();
    for (auto _ : state) {
        benchmark::DoNotOptimize(QCDHelper::alpha_s(4.18, MassType::MSBAR, MassType::POLE));
    }
}
BENCHMARK(BM_AlphaS);

// Charm from mc(mc) to the Z mass, across the b threshold.
void BM_QuarkMass(benchmark::State& state) {
    install_services();
    for (auto _ : state) {
        benchmark::DoNotOptimize(QCDHelper::msbar_mass(4, 91.1876, MassType::POLE, MassType::POLE));
    }
}
BENCHMARK(BM_QuarkMass);

// alpha_s right after alpha_s(M_Z) changed, as in a Monte Carlo draw: the
// QCD block is computed again (every Lambda solved anew) and the running
// reads its inputs again.
void BM_AlphaSAfterAnInputChange(benchmark::State& state) {
    install_services();
    // Fetched after the install and outside the loop, so the lookup is not timed.
    const std::shared_ptr<Parameters> sm = Parameters::GetInstance(ParameterType::SM);
    bool high = false;
    for (auto _ : state) {
        // Writes 0.1181, 0.1180, 0.1181 and so on: consecutive writes within a run differ, so no
        // iteration repeats the input of the one before.
        high = !high;
        sm->setBlockValue(BlockName("SMINPUTS"), LhaID{3}, high ? 0.1181 : 0.1180);
        benchmark::DoNotOptimize(QCDHelper::alpha_s(4.18, MassType::MSBAR, MassType::POLE));
    }
}
BENCHMARK(BM_AlphaSAfterAnInputChange);

}  // namespace
