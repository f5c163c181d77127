#include "Core/adapters/DependencyPruner.h"
#include "Core/adapters/Freezer.h"
#include "Core/adapters/ParameterSetter.h"
#include "Core/adapters/ParameterShifter.h"

#include "Core/ParametersTestDoubles.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/ParamSrc.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>

namespace mutation_ports_test {

namespace {

using PT = ParameterType;

const std::string kMatchingScaleRefused = "Cannot set matching scale when Wilson coefficients are user input.";
const std::string kIncompleteId = "Use of incomplete ParamId to mutate parameter. Please specify a ParameterType.";

// FLAVOR: FMASS with the B_s and B+ masses (PDG 2024: 5.36693 and 5.27934
// GeV) and FCONST known under a second alias. WILSON: coefficients given at
// the top pole mass (PDG 2024: 172.57 GeV), a matching scale at M_W (PDG
// 2024: 80.3692 GeV) and the hadronic scale mb(mb) = 4.18 GeV.
class MutationPortsTest : public ParametersFixture {
protected:
    void SetUp() override {
        ParametersFixture::SetUp();
        database->add(input_block(FMASS, {{531, 5.36693}, {521, 5.27934}}));
        database->add(input_block(BlockName{"FCONST", "FDECAYCONST"}, {{1, 0.2}}));
        auto coefficients = input_block(FWCOEF, {{LhaID{1, 7}, -0.3}});
        coefficients->set_scale(172.57);
        database->add(coefficients);
        database->add(input_block(BlockName("EW_SCALE"), {{1, 80.3692}}));
        database->add(input_block(BlockName("B_SCALE"), {{1, 4.18}}));
        wilson_input(false);
    }

    void wilson_input(bool user_input) { database->flags[DatabaseFlag::HAS_WILSON_INPUT] = user_input; }

    static scalar_t value(PT type, const char* block, const LhaID& id) {
        return (*Parameters::GetInstance(type))(BlockName(block), id);
    }

    // MASSSUM reads FMASS; FMASS{1} is a dependent entry equal to FMASS{531}.
    static void add_dependents() {
        DependentBlockManager::addDependentBlock(
            "MASSSUM", {{PT::FLAVOR, {"FMASS"}}}, PT::FLAVOR,
            [](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
                const scalar_t sum = src.get_val("FMASS", 531) + src.get_val("FMASS", 521);
                self->store_or_assign(1, std::make_shared<Parameter>(ParamId(PT::FLAVOR, "MASSSUM", 1), sum, 0.0, 0.0));
            });
        const ParamId source(PT::FLAVOR, FMASS, 531);
        DependentBlockManager::addDependentParameter(
            ParamId(PT::FLAVOR, FMASS, 1), {source},
            [source](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
                self->set_expected(src.get_val(source));
            });
    }

    static std::string captured(const std::function<void()>& call) {
        testing::internal::CaptureStdout();
        call();
        return testing::internal::GetCapturedStdout();
    }

    static int occurrences(const std::string& text, const std::string& needle) {
        int n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            ++n;
        }
        return n;
    }

    ParameterSetter setter;
    ParameterShifter shifter;
    DependencyPruner pruner;
};

// Only a write of the matching scale is refused, only while the Wilson
// coefficients are input (then the scale is the one they were given at), and
// only through the setter.
TEST_F(MutationPortsTest, MatchingScaleIsRefusedOnlyToTheSetterWhileWilsonCoefficientsAreInput) {
    struct Case {
        bool wilson_input;
        bool shift;
        const char* block;
        double before, after;
        bool warned;
    };
    const Case cases[] = {
        {true, false, "EW_SCALE", 172.57, 172.57, true},
        {false, false, "EW_SCALE", 80.3692, 100.0, false},
        {true, false, "B_SCALE", 4.18, 100.0, false},
        {true, true, "EW_SCALE", 172.57, 272.57, false},
        // The database finds the block under any letter case of its name, so
        // the refusal does too.
        {true, false, "ew_scale", 172.57, 172.57, true},
        {true, false, "Ew_Scale", 172.57, 172.57, true},
        {false, false, "ew_scale", 80.3692, 100.0, false},
    };
    for (const Case& c : cases) {
        ParametersFactory::clear();
        database->input->setValue(BlockName("EW_SCALE"), 1, 80.3692);
        database->input->setValue(BlockName("B_SCALE"), 1, 4.18);
        wilson_input(c.wilson_input);
        const ParamId id(PT::WILSON, BlockName(c.block), 1);
        ASSERT_EQ(value(PT::WILSON, c.block, 1), scalar_t(c.before)) << c.block;
        const std::string log = captured([&] {
            if (c.shift) {
                shifter.mutate(id, 100.0);
            } else {
                setter.mutate(id, 100.0);
            }
        });
        EXPECT_NEAR(value(PT::WILSON, c.block, 1).real(), c.after, 1e-12) << c.block << " " << c.wilson_input;
        EXPECT_EQ(occurrences(log, kMatchingScaleRefused), c.warned ? 1 : 0) << log;
        if (c.warned) {
            EXPECT_NE(log.find("WARN"), std::string::npos) << log;
        }
    }
}

// A hadronic scale far below the b mass gave BR(B -> Xs gamma) = 0.093 and a
// negative BR(B -> Xs l l): below 1 GeV it is refused where it is set, by
// the setter and by a shift alike, in any letter case of the block, and the
// entry keeps its value; 1 GeV itself and other blocks' entries pass.
TEST_F(MutationPortsTest, HadronicScaleBelowOneGeVIsRefusedWhereItIsSet) {
    struct Case {
        bool shift;
        const char* block;
        LhaID id;
        double value;  // set, or added by the shift
        bool refused;
    };
    const Case cases[] = {
        {false, "B_SCALE", 1, 0.5, true},    {false, "b_scale", 1, 0.999, true},  {false, "B_SCALE", 1, 0.0, true},
        {false, "B_SCALE", 1, -4.8, true},   {true, "B_SCALE", 1, -3.5, true},    {false, "B_SCALE", 1, 1.0, false},
        {true, "B_SCALE", 1, -3.0, false},  {false, "B_SCALE", 2, 0.5, false},   {false, "EW_SCALE", 1, 0.5, false},
    };
    for (const Case& c : cases) {
        ParametersFactory::clear();
        database->input->setValue(BlockName("EW_SCALE"), 1, 80.3692);
        database->input->setValue(BlockName("B_SCALE"), 1, 4.18);
        database->input->setValue(BlockName("B_SCALE"), 2, 4.18);
        wilson_input(false);
        const ParamId id(PT::WILSON, BlockName(c.block), c.id);
        const scalar_t before = value(PT::WILSON, c.block, c.id);
        const auto write = [&] { c.shift ? shifter.mutate(id, c.value) : setter.mutate(id, c.value); };
        const double expected = c.shift ? before.real() + c.value : c.value;
        if (c.refused) {
            std::ostringstream scale;
            scale << expected;
            expect_error<std::invalid_argument>(
                write, "The hadronic scale WILSON B_SCALE 1 = " + scale.str() +
                           " GeV is refused: it must be at least 1 GeV. The b-decay coefficients and the strong "
                           "coupling are run to it in perturbation theory, which fails far below the b mass and "
                           "gives unphysical rates.");
            EXPECT_EQ(value(PT::WILSON, c.block, c.id), before) << c.block << " " << c.value;
        } else {
            write();
            EXPECT_NEAR(value(PT::WILSON, c.block, c.id).real(), expected, 1e-12) << c.block << " " << c.value;
        }
    }
}

// The guard reads the database's configuration whatever the id's type: it
// fails before anything is looked up when the database is not ready or the
// configuration lacks the flag.
TEST_F(MutationPortsTest, MatchingScaleGuardNeedsAReadyDatabaseWithTheFlag) {
    const ParamId matching(PT::SM, BlockName("EW_SCALE"), 1);
    database->flags.clear();
    expect_error<std::out_of_range>([&] { setter.mutate(matching, 1.0); }, "map::at");
    wilson_input(true);
    database->ready = false;
    expect_error<std::runtime_error>([&] { setter.mutate(matching, 1.0); },
                                     "Please init the memory manager before using it.");
    // Before its first initialisation no database is installed at all.
    ParameterServices::install_database(nullptr);
    for (const ParamId& id : {matching, ParamId(PT::FLAVOR, FMASS, 531)}) {
        expect_error<std::runtime_error>([&] { setter.mutate(id, 1.0); },
                                         "Please init the memory manager before using it.");
        expect_error<std::runtime_error>([&] { shifter.mutate(id, 1.0); },
                                         "Please init the memory manager before using it.");
    }
}

// The type is checked first, before the database or the matching-scale guard
// are consulted; the freezer reads it through the optional.
TEST_F(MutationPortsTest, IdWithoutTypeIsRefusedBeforeAnythingElse) {
    database->ready = false;
    database->flags.clear();
    for (const char* block : {"FMASS", "EW_SCALE"}) {
        const ParamId untyped(BlockName(block), 1);
        expect_error<std::logic_error>([&] { setter.mutate(untyped, 1.0); }, kIncompleteId);
        expect_error<std::logic_error>([&] { shifter.mutate(untyped, 1.0); }, kIncompleteId);
        expect_error<std::logic_error>([&] { setter.change_mode(untyped, ParameterMode::SHIFTABLE); }, kIncompleteId);
        expect_error<std::logic_error>([&] { shifter.change_mode(untyped, ParameterMode::FIXED); }, kIncompleteId);
        EXPECT_THROW(Freezer::freeze(untyped), std::bad_optional_access);
        EXPECT_THROW(Freezer::unfreeze(untyped), std::bad_optional_access);
    }
}

TEST_F(MutationPortsTest, SetWritesOrCreatesTheEntryAndShiftAddsBothParts) {
    setter.mutate(ParamId(PT::FLAVOR, FMASS, 521), 5.0);
    setter.mutate(ParamId(PT::FLAVOR, FMASS, 511), 5.27966);
    setter.mutate(ParamId(PT::FLAVOR, BlockName("FDECAYCONST"), 1), scalar_t(0.19, 0.01));
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 521), scalar_t(5.0));
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 511), scalar_t(5.27966));
    EXPECT_EQ(value(PT::FLAVOR, "FCONST", 1), scalar_t(0.19, 0.01));

    const ParamId bs(PT::FLAVOR, FMASS, 531);
    shifter.mutate(bs, 0.0);
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 531), scalar_t(5.36693));
    shifter.mutate(bs, scalar_t(0.5, -0.25));
    shifter.mutate(bs, scalar_t(0.5, 0.5));
    EXPECT_NEAR(value(PT::FLAVOR, "FMASS", 531).real(), 6.36693, 1e-12);
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 531).imag(), 0.25);
    // The process-wide database holds the blocks the instance took.
    EXPECT_NEAR(database->input->getValue(FMASS, 531).real(), 6.36693, 1e-12);
}

TEST_F(MutationPortsTest, MissingBlockOrEntryFailsWithTheInstancesError) {
    expect_error<std::invalid_argument>([&] { setter.mutate(ParamId(PT::FLAVOR, BlockName("FBAG"), 1), 1.0); },
                                        "Block not found FBAG under the parameter type FLAVOR, nor under any other "
                                        "type");
    EXPECT_THROW(shifter.mutate(ParamId(PT::FLAVOR, FMASS, 511), 1.0), std::exception);
    EXPECT_THROW(Freezer::freeze(PT::FLAVOR, "FBAG"), std::out_of_range);
    expect_error<std::invalid_argument>([] { Freezer::unfreeze(PT::FLAVOR, "FBAG"); }, "Block not found FBAG");
    EXPECT_THROW(Freezer::freeze(ParamId(PT::FLAVOR, BlockName("FBAG"), 1)), std::out_of_range);
    database->types = {PT::SM};
    expect_error<std::out_of_range>([&] { setter.mutate(ParamId(PT::FLAVOR, FMASS, 521), 1.0); },
                                    "Parameter type undefined: FLAVOR");
    expect_error<std::out_of_range>([&] { pruner.detach_block(PT::FLAVOR, FMASS); },
                                    "Parameter type undefined: FLAVOR");
}

TEST_F(MutationPortsTest, ChangingTheModeLeavesTheValue) {
    const ParamId bs(PT::FLAVOR, FMASS, 531);
    for (ParameterMode mode : {ParameterMode::SHIFTABLE, ParameterMode::FIXED}) {
        setter.change_mode(bs, mode);
        shifter.change_mode(bs, mode);
        EXPECT_EQ(value(PT::FLAVOR, "FMASS", 531), scalar_t(5.36693));
    }
}

// 5.36693 + 5.27934 = 10.64627. Frozen before they were ever read, the
// dependents still hold the values of their sources at the freeze.
TEST_F(MutationPortsTest, FrozenDependentsKeepTheirValuesUntilUnfrozen) {
    add_dependents();
    const ParamId dependent_entry(PT::FLAVOR, FMASS, 1);
    Freezer::freeze(PT::FLAVOR, "MASSSUM");
    Freezer::freeze(dependent_entry);
    setter.mutate(ParamId(PT::FLAVOR, FMASS, 521), 5.0);
    setter.mutate(ParamId(PT::FLAVOR, FMASS, 531), 5.5);
    EXPECT_NEAR(value(PT::FLAVOR, "MASSSUM", 1).real(), 10.64627, 1e-12);
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 1), scalar_t(5.36693));
    Freezer::unfreeze(PT::FLAVOR, "MASSSUM");
    Freezer::unfreeze(dependent_entry);
    EXPECT_NEAR(value(PT::FLAVOR, "MASSSUM", 1).real(), 10.5, 1e-12);
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 1), scalar_t(5.5));
    // Freezing a plain entry or block is harmless and changes nothing.
    Freezer::freeze(ParamId(PT::FLAVOR, FMASS, 531));
    Freezer::freeze(PT::FLAVOR, "FDECAYCONST");
    setter.mutate(ParamId(PT::FLAVOR, FMASS, 531), 5.36693);
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 1), scalar_t(5.36693));
}

// A plain block holding a chain of dependent entries, none read since its
// source changed, and the first reading one stored after it: FMASS{1} =
// FMASS{531}, FMASS{0} = FMASS{1} + FMASS{521}, FMASS{2} = 2 FMASS{0}.
// Frozen under another letter case, every entry keeps the value of the
// sources at the freeze, and follows them again once released.
TEST_F(MutationPortsTest, FrozenBlockKeepsAChainOfDependentsAtTheFreeze) {
    add_dependents();
    const ParamId first(PT::FLAVOR, FMASS, 1), sum(PT::FLAVOR, FMASS, 0), twice(PT::FLAVOR, FMASS, 2);
    DependentBlockManager::addDependentParameter(
        sum, {first, ParamId(PT::FLAVOR, FMASS, 521)}, [first](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
            self->set_expected(src.get_val(first) + src.get_val(ParamId(PT::FLAVOR, FMASS, 521)));
        });
    DependentBlockManager::addDependentParameter(
        twice, {sum}, [sum](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
            self->set_expected(2.0 * src.get_val(sum));
        });
    setter.mutate(ParamId(PT::FLAVOR, FMASS, 531), 5.5);
    Freezer::freeze(PT::FLAVOR, "fMass");
    setter.mutate(ParamId(PT::FLAVOR, FMASS, 531), 6.0);
    setter.mutate(ParamId(PT::FLAVOR, FMASS, 521), 5.0);
    struct Case {
        int id;
        double frozen, released;
    };
    // By hand: 5.5 + 5.27934 = 10.77934; 6.0 + 5.0 = 11.0.
    const Case cases[] = {{1, 5.5, 6.0}, {0, 10.77934, 11.0}, {2, 21.55868, 22.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(value(PT::FLAVOR, "FMASS", c.id).real(), c.frozen, 1e-12) << c.id;
    }
    Freezer::unfreeze(PT::FLAVOR, "FMASS");
    for (const Case& c : cases) {
        EXPECT_NEAR(value(PT::FLAVOR, "FMASS", c.id).real(), c.released, 1e-12) << c.id;
    }
}

// A recomputation that fails while a block is being frozen leaves nothing
// frozen that was not frozen before: FMASS{1} (ahead of the failing entry)
// follows its source again, and FMASS{2}, frozen on its own beforehand,
// stays frozen.
TEST_F(MutationPortsTest, FailedFreezeOfABlockReleasesWhatItFroze) {
    add_dependents();
    const ParamId source(PT::FLAVOR, FMASS, 531), other(PT::FLAVOR, FMASS, 521);
    const ParamId alone(PT::FLAVOR, FMASS, 2), failing(PT::FLAVOR, FMASS, 3);
    DependentBlockManager::addDependentParameter(
        alone, {other}, [other](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
            self->set_expected(src.get_val(other));
        });
    DependentBlockManager::addDependentParameter(
        failing, {source}, [source](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
            if (src.get_val(source).real() > 100.0) {
                throw std::domain_error("mass above 100 GeV");
            }
            self->set_expected(3.0 * src.get_val(source));
        });
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 2), scalar_t(5.27934));
    Freezer::freeze(alone);
    setter.mutate(source, 200.0);
    expect_error<std::domain_error>([] { Freezer::freeze(PT::FLAVOR, "FMASS"); }, "mass above 100 GeV");
    setter.mutate(source, 7.0);
    setter.mutate(other, 1.0);
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 1), scalar_t(7.0));
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 3), scalar_t(21.0));
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 2), scalar_t(5.27934));
    Freezer::unfreeze(alone);
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 2), scalar_t(1.0));
}

TEST_F(MutationPortsTest, DetachedDependentsKeepTheirValuesUntilReattached) {
    add_dependents();
    const BlockName masssum("MASSSUM");
    EXPECT_NEAR(value(PT::FLAVOR, "MASSSUM", 1).real(), 10.64627, 1e-12);
    pruner.reattach_block(PT::FLAVOR, masssum);  // never detached: no change
    pruner.detach_block(PT::FLAVOR, masssum);
    pruner.detach_block(PT::FLAVOR, masssum);
    pruner.detach_parameter(PT::FLAVOR, FMASS, 1);
    pruner.detach_block(PT::FLAVOR, FMASS);  // plain: no change, no error
    setter.mutate(ParamId(PT::FLAVOR, FMASS, 521), 5.0);
    setter.mutate(ParamId(PT::FLAVOR, FMASS, 531), 5.5);
    EXPECT_NEAR(value(PT::FLAVOR, "MASSSUM", 1).real(), 10.64627, 1e-12);
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 1), scalar_t(5.36693));
    pruner.reattach_block(PT::FLAVOR, masssum);
    pruner.reattach_parameter(PT::FLAVOR, FMASS, 1);
    EXPECT_NEAR(value(PT::FLAVOR, "MASSSUM", 1).real(), 10.5, 1e-12);
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 1), scalar_t(5.5));
    // Still attached: follows the next change.
    setter.mutate(ParamId(PT::FLAVOR, FMASS, 531), 6.0);
    EXPECT_NEAR(value(PT::FLAVOR, "MASSSUM", 1).real(), 11.0, 1e-12);
}

// A worker with its own runtime context changes its private copy only; the
// matching-scale guard still reads the process-wide configuration.
TEST_F(MutationPortsTest, WorkerWritesOnlyItsOwnCopy) {
    wilson_input(true);
    const auto shared_b_scale = value(PT::WILSON, "B_SCALE", 1);
    const auto shared_matching = value(PT::WILSON, "EW_SCALE", 1);
    scalar_t worker_bs, worker_b_scale, worker_matching;
    std::thread worker([&] {
        FakeContext context(*database->input, {PT::FLAVOR, PT::WILSON});
        setter.mutate(ParamId(PT::FLAVOR, FMASS, 531), 5.0);
        shifter.mutate(ParamId(PT::FLAVOR, FMASS, 531), 0.25);
        setter.mutate(ParamId(PT::WILSON, BlockName("B_SCALE"), 1), 2.0);
        setter.mutate(ParamId(PT::WILSON, BlockName("EW_SCALE"), 1), 91.1876);
        worker_bs = value(PT::FLAVOR, "FMASS", 531);
        worker_b_scale = value(PT::WILSON, "B_SCALE", 1);
        worker_matching = value(PT::WILSON, "EW_SCALE", 1);
    });
    worker.join();
    EXPECT_EQ(worker_bs, scalar_t(5.25));
    EXPECT_EQ(worker_b_scale, scalar_t(2.0));
    EXPECT_EQ(worker_matching, shared_matching);
    EXPECT_EQ(value(PT::FLAVOR, "FMASS", 531), scalar_t(5.36693));
    EXPECT_EQ(database->input->getValue(FMASS, 531), scalar_t(5.36693));
    EXPECT_EQ(value(PT::WILSON, "B_SCALE", 1), shared_b_scale);
}

} // namespace

}  // namespace mutation_ports_test
