#include "Common/LhaParamsHelper.h"

#include "Common/Logger.h"

#include <stdexcept>

// PDG codes: 211 pi+, 321 K+, 323 K*+, 411 D+, 421 D0, 423 D*0, 431 Ds+,
// 511 B0, 521 B+, 531 Bs0. The second integer of an FCONST entry numbers the
// decay constant of that meson.
const std::map<BlockName, std::vector<LhaParamsHelper::Entry>> LhaParamsHelper::minimal_blocks{
    {FMASS, {{211}, {321}, {323}, {411}, {421}, {423}, {431}, {511}, {521}, {531}}},
    {FLIFE, {{211}, {321}, {323}, {411}, {421}, {431}, {511}, {521}, {531}}},
    {FCONST, {{511, 1}, {521, 1}, {531, 1}, {323, 1}, {323, 2}}},
};

std::vector<LhaParamsHelper::Entry> LhaParamsHelper::get_minimal_content(const BlockName& block) {
    const auto found = minimal_blocks.find(block);
    if (found == minimal_blocks.end()) {
        TOLVARIN_FAIL(std::out_of_range, "LhaParamsHelper", "Unknown block", block);
    }
    return found->second;
}
