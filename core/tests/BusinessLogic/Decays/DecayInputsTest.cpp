// The checks every decay's load makes of each input it reads: finite, and
// positive in the blocks of masses, lifetimes and decay constants only.
#include "BusinessLogic/Decays/DecayTestBench.h"
#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace decay_inputs_test {

namespace {

using decay_test::pid;
using decay_test::TableParameterPort;
using PT = ParameterType;

struct BlockCase {
    const char* block;
    bool positive;
};

// Names of every length near the four blocks', and names sharing their
// letters, so that a check by length or prefix alone would show.
TEST(DecayInputs, OnlyMassLifetimeAndDecayConstantBlocksMustHoldPositiveValues) {
    const std::vector<BlockCase> cases{
        {"MASS", true},   {"FMASS", true},  {"FLIFE", true},    {"FCONST", true},   {"EW", false},
        {"QCD", false},   {"MAS", false},   {"FMAS", false},    {"MASSX", false},   {"FLIFES", false},
        {"FCONS", false}, {"Lb_L", false},  {"VCKMIN", false},  {"FCONSTX", false}, {"SMINPUTS", false},
        {"FBAG", false},  {"B_Dlnu", false}};
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.block);
        TableParameterPort port;
        const ParamId id = pid(PT::FLAVOR, c.block, LhaID{7});
        port.set(c.block, LhaID{7}, scalar_t(-2.5, 0.0));
        if (c.positive) {
            expect_error_prefix<std::invalid_argument>(
                [&] { decay_inputs::checked_value(port, id); },
                std::string("Input ") + c.block + " 7 (a mass, lifetime or decay constant) must be positive, got -2.5");
        } else {
            EXPECT_EQ(decay_inputs::real_value(port, id), -2.5);
        }
        port.set(c.block, LhaID{7}, scalar_t(0.0, 0.0));
        if (c.positive) {
            EXPECT_THROW(decay_inputs::checked_value(port, id), std::invalid_argument);
        } else {
            EXPECT_EQ(decay_inputs::real_value(port, id), 0.0);
        }
        port.set(c.block, LhaID{7}, scalar_t(std::numeric_limits<double>::infinity(), 0.0));
        expect_error_prefix<std::invalid_argument>([&] { decay_inputs::checked_value(port, id); },
                                                   std::string("Input ") + c.block + " 7 must be finite, got");
    }
}

}  // namespace

}  // namespace decay_inputs_test
