/*
 * Checks the fixed lists of identifiers that LhaParamsHelper gives for three flavour blocks, and
 * what happens for other block names. A known block returns its entries in a set order and by
 * value; an unknown one logs an error to the terminal and throws the same text.
 */
#include "Common/LhaParamsHelper.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace lha_params_helper_test {

namespace {

using Entries = std::vector<LhaParamsHelper::Entry>;

TEST(LhaParamsHelper, ListsTheMesonsOfEachFlavourBlock) {
    // PDG codes of pi+, K+, K*+, D+, D0, D*0, Ds+, B0, B+, Bs0.
    EXPECT_EQ(LhaParamsHelper::get_minimal_content(FMASS),
              (Entries{{211}, {321}, {323}, {411}, {421}, {423}, {431}, {511}, {521}, {531}}));
    // No lifetime for the D*0.
    EXPECT_EQ(LhaParamsHelper::get_minimal_content(BlockName("FLIFE")),
              (Entries{{211}, {321}, {323}, {411}, {421}, {431}, {511}, {521}, {531}}));
    // An entry here has two parts, and 323 appears twice with a different second part, so the
    // first part alone does not identify an entry.
    EXPECT_EQ(LhaParamsHelper::get_minimal_content(FCONST),
              (Entries{{511, 1}, {521, 1}, {531, 1}, {323, 1}, {323, 2}}));
    EXPECT_EQ(LhaParamsHelper::minimal_blocks.size(), 3u);
}

TEST(LhaParamsHelper, OtherNamesAreUnknownBlocks) {
    // The match is on the whole name: case counts, and a name with the extra alias MASSES is not
    // the same as FMASS alone.
    const std::vector<BlockName> unknown = {BlockName("fmass"), BlockName{"FMASS", "MASSES"}, MASS,
                                            BlockName()};
    // Slot 1 is left empty because the name with two aliases is checked separately below.
    const std::vector<std::string> message_names = {"fmass", "", "MASS", ""};
    for (std::size_t i = 0; i < unknown.size(); ++i) {
        ::testing::internal::CaptureStdout();
        // Both ways out of this block end the capture exactly once: the handler does it before
        // continue, the fall-through after the block. Google Test aborts if a capture starts while
        // another is still running.
        try {
            (void)LhaParamsHelper::get_minimal_content(unknown[i]);
            ADD_FAILURE() << "found " << unknown[i];
        } catch (const std::out_of_range& e) {
            const std::string what = e.what();
            if (i == 1) {
                // Aliases in the set's iteration order.
                EXPECT_TRUE(what == "Unknown block FMASS/MASSES" || what == "Unknown block MASSES/FMASS") << what;
            } else {
                EXPECT_EQ(what, "Unknown block " + message_names[i]);
            }
            const std::string out = ::testing::internal::GetCapturedStdout();
            // The stamp before the level varies, so the search begins at its closing bracket.
            EXPECT_NE(out.find("] [ERROR] [LhaParamsHelper] " + what + "\n"), std::string::npos) << out;
            continue;
        }
        ::testing::internal::GetCapturedStdout();
    }
}

TEST(LhaParamsHelper, ReturnsACopy) {
    // Clearing the result must leave the stored list at its 5 entries, which a returned reference
    // would not.
    auto entries = LhaParamsHelper::get_minimal_content(FCONST);
    entries.clear();
    EXPECT_EQ(LhaParamsHelper::get_minimal_content(FCONST).size(), 5u);
}

}  // namespace

}  // namespace lha_params_helper_test
