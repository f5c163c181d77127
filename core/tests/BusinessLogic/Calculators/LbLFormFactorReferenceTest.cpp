// The Lambda_b -> Lambda form factors on the shipped defaults against
// reference values computed outside the library from the published fit file
// itself (python/tests/test_lambda_b_form_factors.py writes them and runs
// this test with TOLVARIN_LBL_FF_REFERENCE naming the file). Without that
// file the test has nothing to compare and is skipped.
#include "BusinessLogic/ShippedSmDatabase.h"
#include "BusinessLogic/adapters/ObsParameterProxy.h"
#include "BusinessLogic/domain/Calculators/LbLFFCalculator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace lbl_form_factor_reference_test {

namespace {

class LbLFormFactorReference : public observable_test::ShippedSmDatabase {};

// Each line: kind (LbL_FF value), q² in GeV² ("t0" for the expansion
// point), the reference value and its tolerance.
TEST_F(LbLFormFactorReference, EveryKindMatchesTheFitFile) {
    const char* file = std::getenv("TOLVARIN_LBL_FF_REFERENCE");
    if (file == nullptr) GTEST_SKIP() << "no reference values given";
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    const LbLFFCalculator calculator(std::make_shared<ObsParameterProxy>(ParameterType::DECAY), LbL_FF_Src::DM);
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int kind = 0;
        std::string q2;
        double expected = 0.0, tolerance = 0.0;
        ASSERT_TRUE(fields >> kind >> q2 >> expected >> tolerance) << line;
        const double x = q2 == "t0" ? calculator.get_t_0() : std::stod(q2);
        EXPECT_NEAR(calculator.get(static_cast<LbL_FF>(kind), x), expected, tolerance) << line;
        ++lines;
    }
    EXPECT_EQ(lines, 32);
}

}  // namespace

}  // namespace lbl_form_factor_reference_test
