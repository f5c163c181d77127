// The complete table of built-in decays as a manager registers it with the
// decays' own classes: every row filled, the identifiers in registration
// order, and the decays that bin q² or run worker threads. The expected rows
// are typed here from the published table, not read from the code's table,
// so a row that moves, loses its class or changes its flags shows.
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/ObsManager.h"
#include "Common/Mapper/DecayMapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace builtin_decay_table_test {

namespace {

using namespace observable_test;

struct Row {
    Decays decay;
    const char* name;
    QCDOrder max_order;
    bool binned;
    bool threads;
    // get_config() answers a configuration record (five decays; the others,
    // options or not, answer an empty value).
    bool configurable;
};

// Registration order, names as the decays are called from Python.
const std::vector<Row> kRows = {
    {Decays::B__D_l_nu, "B__D_l_nu", QCDOrder::LO, false, false, false},
    {Decays::B__Dstar_l_nu, "B__Dstar_l_nu", QCDOrder::LO, false, false, false},
    {Decays::B__Kstar_gamma, "B__Kstar_gamma", QCDOrder::NNLO, false, false, true},
    {Decays::B__l_l, "B__l_l", QCDOrder::NNLO, false, false, false},
    {Decays::B__l_nu, "B__l_nu", QCDOrder::LO, false, false, false},
    {Decays::B__Xs_gamma, "B__Xs", QCDOrder::NNLO, false, false, false},
    {Decays::B__Xs_l_l, "B__Xs_ll", QCDOrder::NNLO, true, false, false},
    {Decays::M0_Mix, "M0_Mix", QCDOrder::LO, false, false, false},
    {Decays::B__Kstar_l_l, "B__K*_l_l", QCDOrder::NNLO, true, true, true},
    {Decays::B__K_l_l, "B__K_l_l", QCDOrder::NNLO, true, true, true},
    {Decays::Bs__phi_l_l, "Bs__phi_l_l", QCDOrder::NNLO, true, true, true},
    {Decays::Lambda_b__Lambda_l_l, "Lambda_b__Lambda_l_l", QCDOrder::NNLO, true, true, true},
    {Decays::K__l_l, "K__l_l", QCDOrder::NNLO, false, false, false},
    {Decays::K__pi_nu_nu, "K__pi_nu_nu", QCDOrder::NNLO, false, false, false},
    {Decays::K__l_nu, "K__l_nu", QCDOrder::LO, false, false, false},
    {Decays::D__l_nu, "D__l_nu", QCDOrder::LO, false, false, false},
    {Decays::Ds__l_nu, "Ds__l_nu", QCDOrder::LO, false, false, false},
};

TEST(BuiltinDecayTable, EverySeventeenRowIsFilledInItsOrder) {
    const std::vector<BuiltinDecayRow>& table = builtin_decay_table();
    ASSERT_EQ(table.size(), 17u);
    ASSERT_EQ(kRows.size(), 17u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(kRows[i].name);
        EXPECT_EQ(table[i].decay, kRows[i].decay);
        EXPECT_NE(table[i].make, nullptr);
        EXPECT_EQ(DecayMapper::to_id(table[i].decay).name, kRows[i].name);
    }
}

TEST(BuiltinDecayTable, TheManagerRegistersTheDecaysClassesWithTheirFlags) {
    Ports ports;
    ObsManager manager(ports.record(), true);
    ASSERT_EQ(manager.decays.size(), 17u);
    std::vector<std::string> binned, threaded;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const auto it = manager.decays.find(SymbolId<DecayTag>(std::string(row.name)));
        ASSERT_NE(it, manager.decays.end());
        const DecayParent& decay = *it->second;
        EXPECT_EQ(decay.name, row.name);
        EXPECT_EQ(decay.get_max_order(), row.max_order);
        EXPECT_EQ(decay.get_config().has_value(), row.configurable);
        if (decay.binned) binned.emplace_back(decay.name);
        if (decay.supports_thread_config()) threaded.emplace_back(decay.name);
        EXPECT_EQ(decay.binned, row.binned);
        EXPECT_EQ(decay.supports_thread_config(), row.threads);
    }
    EXPECT_EQ(binned, (std::vector<std::string>{"B__Xs_ll", "B__K*_l_l", "B__K_l_l", "Bs__phi_l_l",
                                                "Lambda_b__Lambda_l_l"}));
    EXPECT_EQ(threaded,
              (std::vector<std::string>{"B__K*_l_l", "B__K_l_l", "Bs__phi_l_l", "Lambda_b__Lambda_l_l"}));
    // The inclusive radiative decay is known by its short name only.
    EXPECT_TRUE(manager.decays.contains(SymbolId<DecayTag>(std::string("b__xs"))));
    EXPECT_FALSE(manager.decays.contains(SymbolId<DecayTag>(std::string("B__Xs_gamma"))));
}

}  // namespace

}  // namespace builtin_decay_table_test
