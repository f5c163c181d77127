// libFuzzer harness of a whole SLHA card on its way into the parameter
// database: the file checks, the block loader and the priority merge over a
// small set of defaults, then an export of the merged blocks read back. The
// card is read as an ".lha" file, which knows every built-in block (the
// SLHA and the FLHA ones).
// Any card either loads or is refused with a standard exception; a card
// that loads leaves both merge operands as they were, wins over the
// defaults entry by entry, and every entry of a block the LHA format has a
// layout for reads back from the export with its value, scale and bin.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "Core/adapters/ParamBlockLoader.h"
#include "Core/adapters/ParamBlockWriter.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "DataBase/adapters/LhaParser.h"
#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/LhaPrototypes.h"
#include "FuzzSupport.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_database: %s\n%s\n", what, detail.c_str());
    std::abort();
}

const std::filesystem::path& scratch() { return fuzz_support::scratch_directory("fuzz-db"); }

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// One entry as the database holds it: value (real, imaginary), scale, bin.
using Entry = std::tuple<double, double, double, double, double>;
// Keyed by the block's canonical name and the entry's id text.
using Contents = std::map<std::pair<std::string, std::string>, Entry>;

Contents contents_of(const BlockAccessor& accessor) {
    Contents contents;
    for (const BlockName& name : accessor.get_block_names()) {
        const std::shared_ptr<Block>& block = accessor.at(name);
        if (!block) continue;
        for (const auto& [id, parameter] : block->getItems()) {
            if (!parameter) continue;
            const scalar_t value = parameter->get_val();
            const auto [low, high] = parameter->get_bin();
            contents[{name.canonical(), id.to_string()}] =
                Entry{value.real(), value.imag(), parameter->get_scale(), low, high};
        }
    }
    return contents;
}

bool same_number(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool same_entry(const Entry& a, const Entry& b) {
    return same_number(std::get<0>(a), std::get<0>(b)) && same_number(std::get<1>(a), std::get<1>(b)) &&
           same_number(std::get<2>(a), std::get<2>(b)) && same_number(std::get<3>(a), std::get<3>(b)) &&
           same_number(std::get<4>(a), std::get<4>(b));
}

std::string describe(const std::pair<std::string, std::string>& key) { return key.first + " " + key.second; }

// Defaults as a real database starts from: Standard-Model inputs, masses, a
// global-scale block, flavour masses and a block no layout knows.
std::shared_ptr<BlockAccessor> defaults() {
    const std::filesystem::path file = scratch() / "defaults.json";
    write_file(file, R"({
  "SMINPUTS": {"1": {"central_value": 127.951}, "3": {"central_value": 0.118, "stat_error": 0.0009},
               "4": {"central_value": 91.1876}},
  "MASS": {"5": {"central_value": 4.18}, "6": {"central_value": 172.57}, "24": {"central_value": 80.3692}},
  "HMIX": {"1": {"central_value": 500.0}},
  "FMASS": {"511": {"central_value": 5.27966, "scale": 4.18}},
  "FOBS": {"521_1_3_321_-13_13": {"central_value": 2.4e-8, "scale": 4.18, "bin_low": 1.1, "bin_high": 6.0}},
  "B_SCALE": {"1": {"central_value": 4.18}}
})");
    auto blocks = std::make_shared<BlockAccessor>();
    ParamBlockLoader().load(blocks, file, false);
    return blocks;
}

bool has_layout(const std::string& block) {
    static const PrototypeSet all = allBuiltInPrototypes();
    for (const auto& prototype : all) {
        if (prototype.block == BlockName(block)) return true;
    }
    return false;
}

// An id with fewer parts than the layout's id columns before the value keeps
// only its value through an export (see FuzzSupport.h).
bool full_id(const std::string& block, const std::string& id) {
    static const PrototypeSet all = allBuiltInPrototypes();
    for (const auto& prototype : all) {
        if (!(prototype.block == BlockName(block))) continue;
        const std::size_t columns = fuzz_support::id_columns_before_value(prototype);
        const std::size_t parts = id.empty() ? 0 : static_cast<std::size_t>(std::count(id.begin(), id.end(), '_')) + 1;
        return parts >= columns;
    }
    return true;
}

bool global_scale(const std::string& block) {
    static const PrototypeSet all = allBuiltInPrototypes();
    for (const auto& prototype : all) {
        if (prototype.block == BlockName(block)) return prototype.global_scale;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::silence_the_logger();
    static const std::shared_ptr<BlockAccessor> base = defaults();
    static const Contents base_contents = contents_of(*base);

    const std::filesystem::path card_file = scratch() / "card.lha";
    write_file(card_file, std::string(reinterpret_cast<const char*>(data), size));
    auto card = std::make_shared<BlockAccessor>();
    try {
        ParamBlockLoader().load(card, card_file, false);
    } catch (const std::exception&) {
        return 0;  // refused, with its reason
    }
    const Contents card_contents = contents_of(*card);

    std::shared_ptr<BlockAccessor> merged;
    try {
        merged = card >> base;
    } catch (const std::exception& e) {
        finding("the merge of a card that loaded failed", e.what());
    }
    const Contents merged_contents = contents_of(*merged);
    if (contents_of(*base) != base_contents) {
        for (const auto& [key, entry] : contents_of(*base)) {
            const auto it = base_contents.find(key);
            if (it == base_contents.end() || !same_entry(it->second, entry)) finding("the merge changed a default", describe(key));
        }
    }
    for (const auto& [key, entry] : contents_of(*card)) {
        const auto it = card_contents.find(key);
        if (it == card_contents.end() || !same_entry(it->second, entry)) finding("the merge changed the card", describe(key));
    }
    for (const auto& [key, entry] : card_contents) {
        const auto it = merged_contents.find(key);
        if (it == merged_contents.end() || !same_entry(it->second, entry)) {
            finding("a card entry did not win the merge", describe(key));
        }
    }
    for (const auto& [key, entry] : base_contents) {
        if (card_contents.count(key) != 0) continue;
        const auto it = merged_contents.find(key);
        if (it == merged_contents.end() || !same_entry(it->second, entry)) {
            finding("a default the card does not name was lost in the merge", describe(key));
        }
    }

    // Export and read back: what the LHA format can hold comes back. A
    // global-scale block holds one scale for all its entries, so entry
    // scales are compared only elsewhere.
    auto tree = std::make_shared<DBNode>();
    ParamBlockWriter().write(tree, merged);
    const std::filesystem::path export_file = scratch() / "export.lha";
    std::string exported;
    try {
        exported = LhaParser().writeToString(export_file.string(), tree);
    } catch (const std::exception& e) {
        finding("the export failed", e.what());
    }
    write_file(export_file, exported);
    auto again = std::make_shared<BlockAccessor>();
    try {
        ParamBlockLoader().load(again, export_file, false);
    } catch (const std::exception& e) {
        finding("an export the loader refuses", std::string(e.what()) + "\n" + exported);
    }
    const Contents again_contents = contents_of(*again);
    for (const auto& [key, entry] : merged_contents) {
        if (!has_layout(key.first)) continue;
        const auto it = again_contents.find(key);
        if (it == again_contents.end()) finding("an entry was lost by the export", describe(key) + "\n" + exported);
        Entry expected = entry;
        Entry got = it->second;
        std::get<1>(expected) = 0.0;  // imaginary parts go to IM blocks of their own
        std::get<1>(got) = 0.0;
        if (global_scale(key.first)) std::get<2>(expected) = std::get<2>(got);
        if (!full_id(key.first, key.second)) expected = Entry{std::get<0>(entry), 0.0, std::get<2>(got), std::get<3>(got),
                                                              std::get<4>(got)};
        if (!same_entry(expected, got)) finding("an entry changed through the export", describe(key) + "\n" + exported);
    }
    return 0;
}
