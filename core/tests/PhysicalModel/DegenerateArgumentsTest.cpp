/*
 * Checks the rules that nudge loop-function arguments away from 1 and away from each other, where
 * closed forms with differences in the denominator break down. Table tests pass hand-written
 * inputs through the two-, three- and four-argument rules, which change their arguments in place,
 * and compare the results bit for bit. A randomised test then checks the state the rules must
 * leave behind. The last two tests use equal subnormal arguments, where a move can round away to
 * nothing, so each check runs in a forked child with a time limit and reports back only through
 * its exit status.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/DegenerateArguments.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"

namespace degenerate_arguments_test {

namespace {

using degenerate_arguments::kSetA;
using degenerate_arguments::kSetB;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs check in a forked child, so that a rule looping for ever fails its case
// instead of hanging the test program: "" when the check returned true within
// the time limit, else what went wrong. A child still running is killed.
std::string in_child_within(const std::function<bool()>& check, std::chrono::seconds limit) {
    // The child works on a copy of the parent's memory, so nothing the check changes comes back. A
    // gtest failure recorded in the child would be lost too, which is why a check must return its
    // verdict as a bool.
    const pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    // _exit skips the exit handlers and stdio flushing inherited from the parent, which would
    // otherwise print buffered test output a second time.
    if (pid == 0) ::_exit(check() ? 0 : 1);
    // The steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child is still running, so the loop polls and leaves
    // as soon as the child has ended and status is filled in.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // After the kill a second, blocking waitpid collects the child, so that no zombie process
        // stays behind for the rest of the run.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return "never returned";
        }
        // The short sleep keeps the parent from spinning; it adds at most about 2 ms to a check
        // that finishes quickly.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The exit code is meaningful only after a normal exit, so death by a signal, such as a crash
    // in the check, has to be sorted out first.
    if (!WIFEXITED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return WEXITSTATUS(status) == 0 ? "" : "returned other values than expected";
}

}  // namespace

// Expected values are the rules' own moved values written out by hand.
TEST(DegenerateArguments, TwoArgumentRule) {
    struct Case {
        const degenerate_arguments::Constants* set;
        double x, y, expect_x, expect_y;
    };
    // Set A moves a lone argument at 1 to 0.9999 and two of them to 0.9998 and 1.0002; a close
    // pair is parted by setting x to 0.9998·y. Set B uses 0.98 and 1.02 and is far wider: 2.0 and
    // 2.009 are about 0.45 % apart and still count as close.
    const std::vector<Case> cases = {
        {&kSetA, 1.0, 1.0, 0.9998, 1.0002},              // both at 1: pair values, no closeness test
        {&kSetA, 1.0, 3.0, 0.9999, 3.0},                 // x at 1
        {&kSetA, 3.0, 1.000005, 3.0, 0.9999},            // y at 1
        {&kSetA, 3.0, 3.0, 0.9998 * 3.0, 3.0},           // x close to y moves x
        {&kSetA, 1.0, 0.9999, 0.9998 * 0.9999, 0.9999},  // x to 0.9999, then close to y
        {&kSetA, 1.00002, 3.0, 1.00002, 3.0},            // 2e-5 from 1 is not near it
        {&kSetB, 1.0, 1.0005, 0.98, 1.02},
        {&kSetB, 2.0, 2.009, 0.98 * 2.009, 2.009},
        {&kSetB, 2.0, 2.011, 2.0, 2.011},  // 0.55 % apart: not close with set B
    };
    for (const Case& c : cases) {
        // The rule overwrites its arguments, so it gets copies and the failure message can still
        // show the inputs.
        double x = c.x, y = c.y;
        degenerate_arguments::two(x, y, *c.set);
        // The comparison is exact, without a tolerance. Expected values are therefore written as
        // the same product the rule forms; a rounded decimal in place of 0.9998 * 3.0 could differ
        // in the last bit.
        EXPECT_EQ(x, c.expect_x) << c.x << ", " << c.y;
        EXPECT_EQ(y, c.expect_y) << c.x << ", " << c.y;
    }
}

// Arguments at 1 are replaced from left to right, with values that depend on how many there are:
// one gives 0.9999, two give 0.9998 and 1.0002, three give 0.9996, 0.9998 and 1.0002. Pairs close
// to each other are then parted by the factor of the set.
TEST(DegenerateArguments, ThreeArgumentRule) {
    struct Case {
        const degenerate_arguments::Constants* set;
        std::array<double, 3> in, out;
    };
    // The factor of set A. The set B rows only have arguments near 1, so they need no factor.
    const double r = 0.9998;
    // In the row of three 2s, test A sets x to r·2, test B sets y to r·2 and so makes it equal to
    // x again, and the repeated test A sets x to r·(r·2). One pass over the pairs would leave x
    // and y equal. The last row has 1.0009 and 0.9995, on both sides of 1, and set B treats both
    // as being at 1.
    const std::vector<Case> cases = {
        {&kSetA, {1, 1, 1}, {0.9996, 0.9998, 1.0002}},
        {&kSetA, {1, 1, 5}, {0.9998, 1.0002, 5}},
        {&kSetA, {1, 5, 1}, {0.9998, 5, 1.0002}},
        {&kSetA, {1, 5, 7}, {0.9999, 5, 7}},
        {&kSetA, {5, 1, 1}, {5, 0.9998, 1.0002}},
        {&kSetA, {5, 1, 7}, {5, 0.9999, 7}},
        {&kSetA, {5, 7, 1}, {5, 7, 0.9999}},
        {&kSetA, {2, 2, 2}, {r * (r * 2), r * 2, 2}},  // A, then B, then A again
        {&kSetA, {2, 5, 2}, {2, 5, r * 2}},            // test C moves z
        {&kSetA, {5, 2, 2}, {5, r * 2, 2}},            // test B moves y
        {&kSetB, {1, 1, 1}, {0.96, 0.98, 1.02}},
        {&kSetB, {1.0009, 3, 0.9995}, {0.98, 3, 1.02}},
    };
    for (const Case& c : cases) {
        std::array<double, 3> v = c.in;
        degenerate_arguments::three(v[0], v[1], v[2], *c.set);
        EXPECT_EQ(v, c.out) << c.in[0] << ", " << c.in[1] << ", " << c.in[2];
    }
}

TEST(DegenerateArguments, FourArgumentRuleActsOnEveryPatternOfArgumentsAtOne) {
    const double r = 0.9998;
    struct Case {
        std::array<double, 4> in, out;
    };
    // The first fifteen rows are all the ways in which at least one of four arguments can be at 1
    // (2^4 - 1). The replacements go to those arguments in order, whatever stands between them:
    // {1, 5, 1, 1} becomes {0.9996, 5, 0.9998, 1.0002}. This rule takes no constants; its numbers
    // are those of set A.
    const std::vector<Case> cases = {
        {{1, 1, 1, 1}, {0.9996, 0.9998, 1.0002, 1.0004}},
        {{1, 1, 1, 5}, {0.9996, 0.9998, 1.0002, 5}},
        {{1, 1, 5, 1}, {0.9996, 0.9998, 5, 1.0002}},
        {{1, 1, 5, 7}, {0.9998, 1.0002, 5, 7}},
        {{1, 5, 1, 1}, {0.9996, 5, 0.9998, 1.0002}},
        {{1, 5, 1, 7}, {0.9998, 5, 1.0002, 7}},
        {{1, 5, 7, 1}, {0.9998, 5, 7, 1.0002}},
        {{1, 5, 7, 9}, {0.9999, 5, 7, 9}},
        {{5, 1, 1, 1}, {5, 0.9996, 0.9998, 1.0002}},
        {{5, 1, 1, 7}, {5, 0.9998, 1.0002, 7}},
        {{5, 1, 7, 1}, {5, 0.9998, 7, 1.0002}},
        {{5, 1, 7, 9}, {5, 0.9999, 7, 9}},
        {{5, 7, 1, 1}, {5, 7, 0.9998, 1.0002}},
        {{5, 7, 1, 9}, {5, 7, 0.9999, 9}},
        {{5, 7, 9, 1}, {5, 7, 9, 0.9999}},
        // the six pair tests, each alone
        {{2, 2, 5, 7}, {r * 2, 2, 5, 7}},
        {{2, 5, 2, 7}, {r * 2, 5, 2, 7}},
        {{2, 5, 7, 2}, {r * 2, 5, 7, 2}},
        {{5, 2, 2, 7}, {5, r * 2, 2, 7}},
        {{5, 7, 2, 2}, {5, 7, r * 2, 2}},
        {{5, 2, 7, 2}, {5, 2, 7, r * 2}},  // y close to w moves w
    };
    for (const Case& c : cases) {
        std::array<double, 4> v = c.in;
        degenerate_arguments::four(v[0], v[1], v[2], v[3]);
        EXPECT_EQ(v, c.out) << c.in[0] << ", " << c.in[1] << ", " << c.in[2] << ", " << c.in[3];
    }
}

// On these rows the expected results are the same as for the four-argument rule. Of the six pairs,
// five move the argument that comes first, while the second and fourth move the fourth: {5, 3, 7,
// 3} becomes {5, 3, 7, r·3}.
TEST(DegenerateArguments, FourPointRuleReplacesArgumentsAtOneInOrder) {
    const double r = 0.9998;
    struct Case {
        std::array<double, 4> in, out;
    };
    const std::vector<Case> cases = {
        {{1, 1, 1, 1}, {0.9996, 0.9998, 1.0002, 1.0004}},
        {{5, 1, 7, 1}, {5, 0.9998, 7, 1.0002}},
        {{1, 5, 1, 1}, {0.9996, 5, 0.9998, 1.0002}},
        {{5, 7, 1, 9}, {5, 7, 0.9999, 9}},
        {{2, 2, 3, 5}, {r * 2, 2, 3, 5}},
        {{2, 5, 2, 7}, {r * 2, 5, 2, 7}},
        {{2, 5, 7, 2}, {r * 2, 5, 7, 2}},
        {{5, 3, 3, 7}, {5, r * 3, 3, 7}},
        {{5, 7, 3, 3}, {5, 7, r * 3, 3}},
        {{5, 3, 7, 3}, {5, 3, 7, r * 3}},  // the last pair moves x4
    };
    for (const Case& c : cases) {
        std::array<double, 4> v = c.in;
        degenerate_arguments::four_point(v[0], v[1], v[2], v[3]);
        EXPECT_EQ(v, c.out) << c.in[0] << ", " << c.in[1] << ", " << c.in[2] << ", " << c.in[3];
    }
}

TEST(DegenerateArguments, NonFiniteArgumentsPassUnchanged) {
    double x = kNaN, y = 1.0;
    degenerate_arguments::two(x, y, kSetA);
    // NaN is unequal to itself, so EXPECT_EQ could not confirm that it was kept.
    EXPECT_TRUE(std::isnan(x));
    // The NaN does not count as an argument at 1, so y is alone there and gets the single value
    // 0.9999, not one of the pair values.
    EXPECT_EQ(y, 0.9999);
    // Two equal infinities must not count as close: the factor times infinity is infinity again,
    // so moving one could never part them.
    double a = INFINITY, b = INFINITY, c = kNaN;
    degenerate_arguments::three(a, b, c, kSetB);
    EXPECT_EQ(a, INFINITY);
    EXPECT_EQ(b, INFINITY);
    EXPECT_TRUE(std::isnan(c));
}

// Clusters of arguments around 1 and around each other: every rule ends and
// leaves no argument at 1 and no tested pair close.
TEST(DegenerateArguments, RulesEndOnClusteredArguments) {
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937_64 rng(20240917);
    // 0.9998 and 1.0002 are values that set A itself hands out, so a drawn argument can collide
    // with a replaced one. From {1, 1, 0.9998} the first step gives {0.9998, 1.0002, 0.9998}, and
    // x and z still have to be parted.
    const std::array<double, 5> centres = {1.0, 0.9998, 1.0002, 2.0, 0.5};
    std::uniform_int_distribution<std::size_t> pick(0, centres.size() - 1);
    // The spread reaches past set A's tolerance around 1, where 1.000005 is near and 1.00002 is
    // not, so draws fall on both sides of it.
    std::uniform_real_distribution<double> spread(-3e-5, 3e-5);
    auto draw = [&] { return centres[pick(rng)] * (1.0 + spread(rng)); };
    for (int trial = 0; trial < 20000; ++trial) {
        for (const auto* set : {&kSetA, &kSetB}) {
            double x = draw(), y = draw(), z = draw();
            degenerate_arguments::three(x, y, z, *set);
            for (double u : {x, y, z}) EXPECT_FALSE(degenerate_arguments::near_one(u, *set));
            // All three pairs are tested at the end, because parting one pair can bring the moved
            // argument close to the third.
            EXPECT_FALSE(degenerate_arguments::close(x, y, *set) || degenerate_arguments::close(y, z, *set) ||
                         degenerate_arguments::close(x, z, *set));
        }
        std::array<double, 4> v = {draw(), draw(), draw(), draw()};
        // Both four-argument rules start from the same draw.
        std::array<double, 4> w = v;
        degenerate_arguments::four(v[0], v[1], v[2], v[3]);
        degenerate_arguments::four_point(w[0], w[1], w[2], w[3]);
        for (const auto& u : {v, w})
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_FALSE(degenerate_arguments::near_one(u[i], kSetA));
                // Starting j at i + 1 visits each of the six pairs once.
                for (std::size_t j = i + 1; j < 4; ++j) EXPECT_FALSE(degenerate_arguments::close(u[i], u[j], kSetA));
            }
    }
}

// Subnormal arguments: r·v rounds back to v, so moving an argument closer
// than the tolerance to another leaves the pair as close as before. The rule
// ends there and leaves the arguments as they were.
TEST(DegenerateArguments, RulesEndWhenRoundingUndoesAMove) {
    using Four = std::array<double, 4>;
    // The check gets the subnormal value and returns true only if the rule ended with all its
    // arguments unchanged.
    struct Case {
        const char* rule;
        std::function<bool(double)> check;
    };
    // 1e-320 is about 2024 steps of the smallest subnormal. A move by 0.9998 takes off about 0.4
    // of a step, which rounds back to the same number. The two four-argument cases put the pair in
    // different places, first and second or third and fourth.
    const std::vector<Case> cases = {
        {"two, set A",
         [](double s) {
             double x = s, y = s;
             degenerate_arguments::two(x, y, kSetA);
             return x == s && y == s;
         }},
        {"three, set A",
         [](double s) {
             double x = s, y = s, z = s;
             degenerate_arguments::three(x, y, z, kSetA);
             return x == s && y == s && z == s;
         }},
        {"four",
         [](double s) {
             Four v = {s, s, 2.0, 3.0};
             degenerate_arguments::four(v[0], v[1], v[2], v[3]);
             return v == Four{s, s, 2.0, 3.0};
         }},
        {"four-point",
         [](double s) {
             Four v = {2.0, 3.0, s, s};
             degenerate_arguments::four_point(v[0], v[1], v[2], v[3]);
             return v == Four{2.0, 3.0, s, s};
         }},
    };
    // Each rule and value gets its own child, so one endless loop costs its five seconds and the
    // remaining cases still run.
    for (const Case& c : cases)
        for (const double s : {5e-324, 1e-320, -1e-320})
            EXPECT_EQ(in_child_within([&] { return c.check(s); }, std::chrono::seconds(5)), "") << c.rule << " at " << s;
    // 5e-324 is the smallest subnormal: 0.98 of it rounds back as well.
    EXPECT_EQ(in_child_within(
                  [] {
                      // Set B is tried at this value only: 0.98 · 2024 is about 1983.5 steps, so
                      // 1e-320 would really move.
                      double x = 5e-324, y = 5e-324, z = 5e-324;
                      degenerate_arguments::three(x, y, z, kSetB);
                      return x == 5e-324 && y == 5e-324 && z == 5e-324;
                  },
                  std::chrono::seconds(5)),
              "");
}

// Every loop function with a looping rule, at equal subnormal arguments
// (and the four-argument ones with a subnormal pair beside normal values):
// each call returns. The value is whatever the closed form gives there.
TEST(DegenerateArguments, EveryLoopFunctionReturnsOnEqualSubnormalArguments) {
    struct Case {
        const char* name;
        std::function<double(double)> call;
    };
    // Each entry binds a function to one argument pattern. Where other numbers stand beside s they
    // place the equal pair: first and third in f60 and f91, second and fourth in f100 and D2p,
    // first and second in D0 and f131.
    const std::vector<Case> cases = {
        {"f30", [](double s) { return f30(s, s); }},
        {"f40", [](double s) { return f40(s, s); }},
        {"f70", [](double s) { return f70(s, s); }},
        {"f110", [](double s) { return f110(s, s); }},
        {"f50", [](double s) { return f50(s, s, s); }},
        {"f60", [](double s) { return f60(s, 2.0, s); }},
        {"f90", [](double s) { return f90(s, s, s, s); }},
        {"f100", [](double s) { return f100(2.0, s, 3.0, s); }},
        {"f31", [](double s) { return f31(s, s); }},
        {"f41", [](double s) { return f41(s, s); }},
        {"f51", [](double s) { return f51(s, s); }},
        {"f111", [](double s) { return f111(s, s); }},
        {"f141", [](double s) { return f141(s, s); }},
        {"f171", [](double s) { return f171(s, s); }},
        {"f181", [](double s) { return f181(s, s); }},
        {"f191", [](double s) { return f191(s, s); }},
        {"f81", [](double s) { return f81(s, s, s); }},
        {"f91", [](double s) { return f91(s, 2.0, s); }},
        {"f121", [](double s) { return f121(s, s, s); }},
        {"f131", [](double s) { return f131(s, s, 2.0); }},
        {"q11", [](double s) { return q11(s, s); }},
        {"q21", [](double s) { return q21(s, s); }},
        {"q31", [](double s) { return q31(s, s); }},
        {"q41", [](double s) { return q41(s, s); }},
        {"q51", [](double s) { return q51(s, s); }},
        {"q61", [](double s) { return q61(s, s); }},
        {"F1SP", [](double s) { return F1SP(s, s); }},
        {"F2SP", [](double s) { return F2SP(s, s); }},
        {"F3SP", [](double s) { return F3SP(s, s); }},
        {"F4SP", [](double s) { return F4SP(s, s); }},
        {"F5SP", [](double s) { return F5SP(s, s); }},
        {"F6SP", [](double s) { return F6SP(s, s); }},
        {"F7SP", [](double s) { return F7SP(s, s); }},
        {"F8SP", [](double s) { return F8SP(s, s); }},
        {"F9SP", [](double s) { return F9SP(s, s); }},
        {"F10SP", [](double s) { return F10SP(s, s); }},
        {"F11SP", [](double s) { return F11SP(s, s); }},
        {"F12SP", [](double s) { return F12SP(s, s); }},
        {"CSc_2HDM", [](double s) { return CSc_2HDM(s, s, 1.0, 1.0, 1.0); }},
        {"CPc_2HDM", [](double s) { return CPc_2HDM(s, s, 1.0, 1.0, 1.0, 0.23); }},
        {"D0", [](double s) { return D0(s, s, 2.0, 3.0); }},
        {"D2p", [](double s) { return D2p(2.0, s, 3.0, s); }},
        {"h4", [](double s) { return h4(s, s); }},
    };
    for (const Case& c : cases)
        for (const double s : {5e-324, 1e-320}) {
            const std::string outcome = in_child_within(
                [&] {
                    // Storing into a volatile keeps the compiler from dropping a call whose result
                    // is otherwise unused.
                    volatile double value = c.call(s);
                    (void)value;
                    // Any value passes, NaN and infinity included; what makes a case fail is a
                    // call that hangs or dies by a signal.
                    return true;
                },
                std::chrono::seconds(5));
            EXPECT_EQ(outcome, "") << c.name << " at equal arguments " << s;
        }
}

}  // namespace degenerate_arguments_test
