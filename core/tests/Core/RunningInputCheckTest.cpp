#include "Core/domain/RunningInputCheck.h"

#include "Core/domain/Parameters.h"
#include "Core/infrastructure/QCDHelper.h"
#include "support/ExpectError.h"

#include "Core/MemoryManagerFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace running_input_check_test {

namespace {

const std::string kCoupling = ": the strong coupling must be a finite number between 0 and 1.";
const std::string kMass = ": it must be a finite positive number (a mass in GeV).";
const std::string kOrder = ": the running couplings take the quark thresholds in the order "
                           "m_d, m_u <= m_s < m_c < m_b(m_b) < M_Z < M_t.";

class RunningInputCheckAtLoad : public MemoryManagerFixture {
protected:
    std::string in(const char* relative) const { return "\"" + (assets.root / relative).string() + "\""; }
};

// An input the running cannot take stops init at the file that gave it,
// named with the entry and the value, instead of failing later on first use.
TEST_F(RunningInputCheckAtLoad, InitRefusesAnInputTheRunningCannotTake) {
    struct Case {
        const char* file;
        const char* content;
        std::string message;
    };
    const std::string card = "cards/bad.slha";
    const Case cases[] = {
        {"cards/bad.slha", "BLOCK SMINPUTS\n    3 nan\n",
         "SMINPUTS 3 (alpha_s(M_Z)) = nan from " + in("cards/bad.slha") + kCoupling},
        {"cards/bad.slha", "BLOCK SMINPUTS\n    3 inf\n",
         "SMINPUTS 3 (alpha_s(M_Z)) = inf from " + in("cards/bad.slha") + kCoupling},
        {"cards/bad.slha", "BLOCK SMINPUTS\n    3 0\n",
         "SMINPUTS 3 (alpha_s(M_Z)) = 0 from " + in("cards/bad.slha") + kCoupling},
        {"cards/bad.slha", "BLOCK SMINPUTS\n    3 -0.118\n",
         "SMINPUTS 3 (alpha_s(M_Z)) = -0.118 from " + in("cards/bad.slha") + kCoupling},
        {"input_files/parameters/sm.yaml", "SMINPUTS:\n  5:\n    central_value: -4.18\n",
         "SMINPUTS 5 (m_b(m_b)) = -4.18 from " + in("input_files/parameters/sm.yaml") + kMass},
        // Each value on its own is fine; together they are out of order,
        // and each is named with the file it came from.
        {"cards/bad.slha", "BLOCK SMINPUTS\n    4 1e300\n",
         "SMINPUTS 4 (M_Z) = 1e+300 from " + in("cards/bad.slha") + " must lie below SMINPUTS 6 (top pole mass) = 172.57 from " +
             in("default/parameters.json") + kOrder},
        {"input_files/parameters/sm.yaml", "MASS:\n  4:\n    central_value: 5.0\n",
         "MASS 4 (m_c(m_c)) = 5 from " + in("input_files/parameters/sm.yaml") +
             " must lie below SMINPUTS 5 (m_b(m_b)) = 4.18 from " + in("default/parameters.json") + kOrder},
    };
    for (const Case& c : cases) {
        MemoryManagerTestAccess::reset();
        assets.write("input_files/parameters/sm.yaml", kUserSm);
        assets.write("cards/bad.slha", "BLOCK MGUSER\n    5 5.0\n");
        assets.write(c.file, c.content);
        expect_error<std::invalid_argument>([&] { init(card); }, c.message);
    }
}

// A user file that the card puts right passes: only the merged values are
// taken in order. A switch drops the card, so the user file's value is in
// force again and is the one named.
TEST_F(RunningInputCheckAtLoad, TheMergedInputsAreWhatIsOrdered) {
    assets.write("input_files/parameters/sm.yaml", "MASS:\n  4:\n    central_value: 5.0\n");
    assets.write("cards/fix.slha", "BLOCK MASS\n    4 1.2730\n");
    init("cards/fix.slha");
    EXPECT_NEAR(QCDHelper::alpha_s(91.1876, MassType::POLE, MassType::POLE) / 0.1180, 1.0, 1e-15);
    assets.write("cards/heavy.slha", "BLOCK SMINPUTS\n    5 1.0\n");
    expect_error<std::invalid_argument>(
        [] { MemoryManager::GetInstance()->switch_lha("cards/heavy.slha", {}); },
        "MASS 4 (m_c(m_c)) = 5 from " + in("input_files/parameters/sm.yaml") +
            " must lie below SMINPUTS 5 (m_b(m_b)) = 1 from " + in("cards/heavy.slha") + kOrder);
}

// A refused switch leaves the earlier inputs in force, and the running
// still answers on them.
TEST_F(RunningInputCheckAtLoad, ARefusedSwitchKeepsTheEarlierInputs) {
    init();
    assets.write("cards/bad.slha", "BLOCK SMINPUTS\n    3 1.5\n");
    expect_error<std::invalid_argument>([] { MemoryManager::GetInstance()->switch_lha("cards/bad.slha", {}); },
                                        "SMINPUTS 3 (alpha_s(M_Z)) = 1.5 from " + in("cards/bad.slha") + kCoupling);
    EXPECT_EQ(value("SMINPUTS", 3), 0.1180);
    EXPECT_NEAR(QCDHelper::alpha_s(91.1876, MassType::POLE, MassType::POLE) / 0.1180, 1.0, 1e-15);
    // After the refused switch the origins are those of the run in force.
    assets.write("cards/charm.slha", "BLOCK MASS\n    4 4.5\n");
    expect_error<std::invalid_argument>(
        [] { MemoryManager::GetInstance()->switch_lha("cards/charm.slha", {}); },
        "MASS 4 (m_c(m_c)) = 4.5 from " + in("cards/charm.slha") + " must lie below SMINPUTS 5 (m_b(m_b)) = 4.18 from " +
            in("default/parameters.json") + kOrder);
}

// Without a file the value is named alone.
TEST(RunningInputCheck, NamesTheEntryAloneWhenItsOriginIsUnknown) {
    const auto lookup = [](const RunningInputCheck::Input& input) -> std::optional<double> {
        if (RunningInputCheck::entry_name(input) == "SMINPUTS 1") {
            return -127.951;
        }
        return std::nullopt;
    };
    expect_error<std::invalid_argument>([&] { RunningInputCheck::check_values(lookup, nullptr); },
                                        "SMINPUTS 1 (1/alpha_em(M_Z)) = -127.951: it must be a finite positive number.");
    // Absent inputs are left to their readers.
    EXPECT_NO_THROW(RunningInputCheck::check_order(lookup, nullptr));
}

}  // namespace

}  // namespace running_input_check_test
