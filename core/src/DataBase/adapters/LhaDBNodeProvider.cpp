/*
 * Reads an LHA-family file into a node tree and registers block shapes, each through a temporary
 * DBManager. A shape is checked here before it is handed on, so a rejected one is never
 * registered.
 */
#include "DataBase/adapters/LhaDBNodeProvider.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Common/Logger.h"
#include "DataBase/domain/DBManager.h"

namespace {

// Collects the columns the shape claims, then requires them to be distinct and to leave one free.
// With item_count 4, value 1, scheme 2 and scale 3, column 0 is left for the id; with global_scale
// it is claimed too, and 4 < 4 fails.
bool isValidShape(std::size_t item_count, std::size_t value_idx, int scale_idx, int rg_idx, int bin_idx,
                  bool global_scale) {
    const auto inRow = [&](long long column) { return column >= 0 && static_cast<std::size_t>(column) < item_count; };
    if (value_idx >= item_count) {
        return false;
    }
    std::vector<long long> used{static_cast<long long>(value_idx)};
    for (const int index : {scale_idx, rg_idx}) {
        // Only -1 means "no such column"; other negative indexes are rejected below.
        if (index == -1) {
            continue;
        }
        if (!inRow(index)) {
            return false;
        }
        used.push_back(index);
    }
    if (bin_idx != -1) {
        // Bin edges take two adjacent columns, so the second must fit as well; widening before the
        // + 1 avoids int overflow at INT_MAX.
        if (bin_idx < 0 || !inRow(static_cast<long long>(bin_idx) + 1)) {
            return false;
        }
        used.push_back(bin_idx);
        used.push_back(static_cast<long long>(bin_idx) + 1);
    }
    // Column 0 of a global-scale block holds the block's scale.
    if (global_scale) {
        used.push_back(0);
    }
    // adjacent_find sees only neighbouring duplicates, hence the sort.
    std::sort(used.begin(), used.end());
    const bool distinct = std::adjacent_find(used.begin(), used.end()) == used.end();
    return distinct && used.size() < item_count;
}

}  // namespace

LhaDBNodeProvider::LhaDBNodeProvider(std::filesystem::path path) : path(std::move(path)) {}

std::shared_ptr<DBNode> LhaDBNodeProvider::provide_db_as_node() {
    return DBManager().read_from_file(path);
}

void LhaDBNodeProvider::add_lha_prototype(BlockName block, std::size_t item_count, std::size_t value_idx,
                                          int scale_idx, int rg_idx, int bin_idx, bool global_scale) {
    if (!isValidShape(item_count, value_idx, scale_idx, rg_idx, bin_idx, global_scale)) {
        // The columns in the message, so that the one at fault can be seen.
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Invalid LHA Block prototype.",
                      "Block " + block.canonical() + ": item_count = " + std::to_string(item_count) +
                          ", value_idx = " + std::to_string(value_idx) + ", scale_idx = " + std::to_string(scale_idx) +
                          ", rg_idx = " + std::to_string(rg_idx) + ", bin_idx = " + std::to_string(bin_idx) +
                          (global_scale ? ", global_scale" : "") +
                          ": a row holds item_count columns (at least 2), the value at value_idx and every other "
                          "index given inside the row, each column once.");
    }
    // The block is moved only here, since the failure message above still needs its name.
    DBManager().add_lha_prototype(std::move(block), item_count, value_idx, scale_idx, rg_idx, bin_idx, global_scale);
}
