#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PhysicalModel/LoopFunctionRows.h"

namespace loop_function_reference_test {

using loop_function_rows::Row;
using loop_function_rows::functions;

// data/loop_function_reference.csv: values of a second transcription of the
// formulas evaluated with mpmath (see the file's header).
std::vector<Row> read_reference() { return loop_function_rows::read("loop_function_reference.csv"); }

TEST(LoopFunctionReference, EveryFunctionAgreesWithTheSecondTranscription) {
    const std::vector<Row> rows = read_reference();
    ASSERT_GT(rows.size(), 1000u);
    std::set<std::string> seen;
    for (const Row& row : rows) {
        const auto it = functions().find(row.function);
        ASSERT_NE(it, functions().end()) << "line " << row.line << ": no function " << row.function;
        seen.insert(row.function);
        const double got = it->second(row.args);
        EXPECT_NEAR(got, row.value, row.tolerance * std::fabs(row.value))
            << "line " << row.line << ": " << loop_function_rows::call_text(row) << " relative deviation "
            << std::fabs(got / row.value - 1.0);
    }
    for (const auto& [name, unused] : functions()) EXPECT_TRUE(seen.count(name)) << name << " has no reference value";
}

// M_H+ = m_t(mu_W) is a physical point: every function of y = m_t^2/M_H+^2
// (the fits of C7H2 and C8H2 aside) holds 1e-7 relative on [0.9, 1.1],
// y = 1 itself included.
TEST(LoopFunctionReference, ChargedHiggsFunctionsHoldThroughYEqualOne) {
    // function -> position of y among its arguments
    const std::map<std::string, std::size_t> of_y = {
        {"F7_1", 0},    {"F7_2", 0},    {"F8_1", 0}, {"F8_2", 0},    {"G7H", 0},     {"Delta7H", 0},
        {"G8H", 0},     {"Delta8H", 0}, {"EH", 0},   {"G4H", 0},     {"Delta4H", 0}, {"G3H", 0},
        {"Delta3H", 0}, {"C9llH0", 1},  {"D9H0", 0}, {"C9llH1", 1},  {"D9H1", 0},    {"C7H2", 0},
        {"C8H2", 0}};
    std::map<std::string, int> points, at_one;
    for (const Row& row : read_reference()) {
        const auto it = of_y.find(row.function);
        if (it == of_y.end()) continue;
        const double y = row.args.at(it->second);
        if (y < 0.9 || y > 1.1) continue;
        ++points[row.function];
        if (y == 1.0) ++at_one[row.function];
        const double got = functions().at(row.function)(row.args);
        EXPECT_NEAR(got, row.value, 1e-7 * std::fabs(row.value)) << "line " << row.line << ": " << row.function;
    }
    for (const auto& [name, unused] : of_y) {
        EXPECT_GE(points[name], 20) << name;
        EXPECT_GE(at_one[name], 1) << name;
    }
}

}  // namespace loop_function_reference_test
