#include "Core/domain/ParamRouter.h"
#include "Core/domain/ParameterBlockRepartition.h"

#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace param_router_test {

namespace {

using PT = ParameterType;

// Every name of the fixed tables with the type that owns it. Entries are
// routed by the block alone, so the index is arbitrary (and multi-digit
// particle codes are used to show it is ignored).
struct OwnedBlock {
    const char* name;
    PT type;
};

const std::vector<OwnedBlock> kOwnedBlocks = {
    {"SMINPUTS", PT::SM},        {"VCKMIN", PT::SM},          {"UPMNSIN", PT::SM},
    {"UPMNS", PT::SM},           {"VCKM", PT::SM},
    {"HMIX", PT::BSM},           {"ALPHA", PT::BSM},          {"MSOFT", PT::BSM},
    {"NMIX", PT::BSM},           {"NMNMIX", PT::BSM},         {"UMIX", PT::BSM},
    {"VMIX", PT::BSM},           {"NMAMIX", PT::BSM},         {"NMHMIX", PT::BSM},
    {"NMSSMRUN", PT::BSM},       {"STOPMIX", PT::BSM},        {"SBOTMIX", PT::BSM},
    {"STAUMIX", PT::BSM},        {"AU", PT::BSM},             {"AD", PT::BSM},
    {"AE", PT::BSM},             {"YU", PT::BSM},             {"YD", PT::BSM},
    {"YE", PT::BSM},             {"MINPAR", PT::BSM},
    {"FMASS", PT::FLAVOR},       {"FLIFE", PT::FLAVOR},       {"FCONST", PT::FLAVOR},
    {"FCONSTRATIO", PT::FLAVOR}, {"FBAG", PT::FLAVOR},        {"FPARAM", PT::FLAVOR},
    {"FWCOEF", PT::WILSON},      {"IMFWCOEF", PT::WILSON},    {"EW_SCALE", PT::WILSON},
    {"B_SCALE", PT::WILSON},     {"D_SCALE", PT::WILSON},     {"K_SCALE", PT::WILSON},
    {"SCALE_NUIS", PT::WILSON},
    {"B_Ks", PT::DECAY},         {"B_ll", PT::DECAY},         {"B_Xs", PT::DECAY},
    {"B_Dlnu", PT::DECAY},       {"B_Dslnu", PT::DECAY},      {"B_Xsll", PT::DECAY},
    {"B_Ksll", PT::DECAY},       {"M0_Mix", PT::DECAY},       {"B_phi", PT::DECAY},
    {"B_K", PT::DECAY},          {"K_ll", PT::DECAY},         {"K_pi", PT::DECAY},
    {"K_lnu", PT::DECAY},        {"Lb_L", PT::DECAY},
    {"MODSEL", PT::PASSTHROUGH}, {"SPINFO", PT::PASSTHROUGH}, {"FMODSEL", PT::PASSTHROUGH},
    {"FCINFO", PT::PASSTHROUGH}, {"EXTPAR", PT::PASSTHROUGH},
    {"FOBS", PT::OBSERVABLE},    {"FOBSERR", PT::OBSERVABLE}, {"FOBSSM", PT::OBSERVABLE},
    {"FOBSSMERR", PT::OBSERVABLE}, {"FDIPOLE", PT::OBSERVABLE},
};

TEST(ParamRouter, EveryFixedBlockRoutesToItsOwnType) {
    for (const OwnedBlock& block : kOwnedBlocks) {
        SCOPED_TRACE(block.name);
        EXPECT_EQ(ParamRouter::GetType(BlockName(block.name), LhaID{1}), block.type);
        EXPECT_EQ(ParamRouter::GetType(BlockName(block.name), LhaID{1000022, 3}), block.type);
        EXPECT_EQ(ParamRouter::GetType(BlockName(block.name)), std::vector<PT>{block.type});
        EXPECT_TRUE(ParameterBlockRepartition::holds(ParamRouter::GetOwnedBlocks(block.type),
                                                     BlockName(block.name)));
    }
}

TEST(ParamRouter, OwnedBlockSetsHaveTheirFullSizeAndShareOnlyMassAndGauge) {
    const std::vector<std::pair<PT, std::size_t>> sizes = {
        {PT::SM, 7}, {PT::BSM, 22}, {PT::FLAVOR, 6}, {PT::WILSON, 7},
        {PT::DECAY, 14}, {PT::PASSTHROUGH, 5}, {PT::OBSERVABLE, 5}};
    std::size_t total = 0;
    for (const auto& [type, size] : sizes) {
        EXPECT_EQ(ParamRouter::GetOwnedBlocks(type).size(), size);
        total += size;
    }
    // The table above lists each name once; MASS and GAUGE appear in two sets.
    EXPECT_EQ(total, kOwnedBlocks.size() + 2 * 2);
    EXPECT_THROW(ParamRouter::GetOwnedBlocks(static_cast<PT>(7)), std::out_of_range);
}

// MASS entries go by PDG code: light quarks, leptons, neutrinos, g, photon,
// W and h are Standard-Model inputs; b, t, Z and superpartners are not.
TEST(ParamRouter, MassAndGaugeEntriesRouteByTheirFirstIndex) {
    struct Case {
        const char* block;
        LhaID id;
        PT type;
    };
    const std::vector<Case> cases = {
        {"MASS", LhaID{1}, PT::SM},   {"MASS", LhaID{2}, PT::SM},   {"MASS", LhaID{3}, PT::SM},
        {"MASS", LhaID{4}, PT::SM},   {"MASS", LhaID{11}, PT::SM},  {"MASS", LhaID{12}, PT::SM},
        {"MASS", LhaID{13}, PT::SM},  {"MASS", LhaID{14}, PT::SM},  {"MASS", LhaID{15}, PT::SM},
        {"MASS", LhaID{16}, PT::SM},  {"MASS", LhaID{21}, PT::SM},  {"MASS", LhaID{22}, PT::SM},
        {"MASS", LhaID{24}, PT::SM},  {"MASS", LhaID{25}, PT::SM},
        {"MASS", LhaID{5}, PT::BSM},  {"MASS", LhaID{6}, PT::BSM},  {"MASS", LhaID{23}, PT::BSM},
        {"MASS", LhaID{1000022}, PT::BSM}, {"MASS", LhaID{35}, PT::BSM},
        {"GAUGE", LhaID{1}, PT::SM},  {"GAUGE", LhaID{2}, PT::SM},  {"GAUGE", LhaID{3}, PT::SM},
        {"GAUGE", LhaID{4}, PT::BSM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.block) + " " + c.id.to_string());
        EXPECT_EQ(ParamRouter::GetType(BlockName(c.block), c.id), c.type);
    }
    EXPECT_EQ(ParamRouter::GetType(MASS), (std::vector<PT>{PT::SM, PT::BSM}));
    EXPECT_EQ(ParamRouter::GetType(GAUGE), (std::vector<PT>{PT::SM, PT::BSM}));
    // A name holding MASS among other aliases is still the shared block.
    EXPECT_EQ(ParamRouter::GetType(BlockName{"MASS", "ZMASS"}, LhaID{25}), PT::SM);
    EXPECT_THROW(ParamRouter::GetType(MASS, LhaID()), std::out_of_range);
}

TEST(ParamRouter, NamesMatchByExactAliasOnly) {
    // Routing compares aliases character by character: no case folding.
    EXPECT_TRUE(ParamRouter::GetType(BlockName("B_KSLL")).empty());
    EXPECT_TRUE(ParamRouter::GetType(BlockName("hmix")).empty());
    // A name carrying a routed alias among others routes by that alias.
    EXPECT_EQ(ParamRouter::GetType(BlockName{"UCOUPL", "YU"}, LhaID{3, 3}), PT::BSM);
    EXPECT_EQ(ParamRouter::GetType(BlockName{"UCOUPL", "YU"}), std::vector<PT>{PT::BSM});
}

TEST(ParamRouter, UnknownEntryFailsWithItsNameAndIndex) {
    expect_error<std::out_of_range>([] { ParamRouter::GetType(BlockName("XYZ"), LhaID{1, 2}); },
                                    "Parameter XYZ , 1_2 is undefined.");
    EXPECT_TRUE(ParamRouter::GetType(BlockName("XYZ")).empty());
}

// Registering custom BSM blocks changes process-wide routing, so each of these
// runs in a child process and leaves the other tests' tables alone.
TEST(ParamRouterCustomBlocks, RegisteredNameRoutesToBsm) {
    EXPECT_EXIT(
        {
            ParameterBlockRepartition::register_custom_bsm_blocks({BlockName("XYZ"), BlockName("XYZ")});
            const bool ok = ParamRouter::GetType(BlockName("XYZ"), LhaID{7}) == PT::BSM &&
                            ParamRouter::GetType(BlockName("XYZ")) == std::vector<PT>{PT::BSM} &&
                            ParamRouter::GetOwnedBlocks(PT::BSM).size() == 23 &&
                            ParameterBlockRepartition::custom_bsm_blocks().size() == 1 &&
                            ParameterBlockRepartition::is_custom_bsm_block(BlockName("XYZ"));
            std::_Exit(ok ? 0 : 1);  // no exit handlers in the child
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ParamRouterCustomBlocks, CustomNameWinsOverAFixedTypeButNotOverMass) {
    EXPECT_EXIT(
        {
            ParameterBlockRepartition::register_custom_bsm_block(FMASS);
            ParameterBlockRepartition::register_custom_bsm_block(MASS);
            const bool ok = ParamRouter::GetType(FMASS, LhaID{531}) == PT::BSM &&
                            ParamRouter::GetType(FMASS) == (std::vector<PT>{PT::BSM, PT::FLAVOR}) &&
                            ParamRouter::GetType(MASS, LhaID{24}) == PT::SM &&
                            ParamRouter::GetType(MASS, LhaID{6}) == PT::BSM &&
                            ParamRouter::GetOwnedBlocks(PT::BSM).size() == 23;
            std::_Exit(ok ? 0 : 1);  // no exit handlers in the child
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ParameterBlockRepartition, FilterKeepsUnknownNamesAndTheSharedBlocks) {
    const std::vector<BlockName> input = {BlockName("MASS"), BlockName("FMASS"), BlockName("fmass"),
                                          BlockName("Gauge"), BlockName("XYZ"), BlockName("XYZ")};
    const std::vector<BlockName> kept = ParameterBlockRepartition::filter_custom_blocks(input);
    std::vector<std::string> texts;
    for (const BlockName& name : kept) {
        texts.push_back(name.canonical());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"MASS", "Gauge", "XYZ", "XYZ"}));
    // Only the canonical name counts: a known alias beside an unknown one is kept.
    EXPECT_EQ(ParameterBlockRepartition::filter_custom_blocks({BlockName{"NEW", "HMIX"}}).size(), 1u);
}

}  // namespace

}  // namespace param_router_test
