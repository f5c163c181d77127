/*
 * Validates rows of the Wilson coefficient blocks, each a scale cell followed by five more.
 * check_cells must pass first, because check_value and warn_unless_known use cells without testing
 * that they are there. The two checks throw a std::runtime_error quoting the row and block,
 * whereas warn_unless_known merely logs and lets the row through.
 */
#include "DataBase/domain/WilsonInputRow.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "Common/Logger.h"
#include "Common/Mapper/WCoefMapper.h"

namespace {

// Cells after the scale: two codes, order, contribution, value.
constexpr std::size_t kCells = 5;

// Column 0 is the scale the reader puts in front, so it is left out and the message shows the
// cells of the row itself.
std::string rowText(const std::vector<std::string>& row) {
    std::string text;
    for (std::size_t c = 1; c < row.size(); ++c) {
        text += (c == 1 ? "" : " ") + row[c];
    }
    return text;
}

[[noreturn]] void fail(const Prototype& prototype, const std::vector<std::string>& row, const std::string& location,
                       const std::string& why) {
    throw std::runtime_error("LHA reader: row '" + rowText(row) + "' in block " + prototype.block.canonical() +
                             (location.empty() ? std::string() : " at " + location) + " " + why);
}

// A cell of decimal digits only (leading zeros allowed: "0305", "00"), as an
// int; none for anything else or a number beyond an int.
std::optional<int> digits(const std::string& cell) {
    int value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    // std::from_chars accepts a minus sign, so "-0" would pass as 0 without the explicit test; a
    // plus sign or leading blank it refuses itself. The end test rejects trailing characters:
    // "0305" gives 305, "1.0" gives nothing.
    if (cell.empty() || cell[0] == '-' || error != std::errc() || end != cell.data() + cell.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool WilsonInputRow::is_wilson_input(const BlockName& block) {
    return block == FWCOEF || block == IMFWCOEF;
}

void WilsonInputRow::check_cells(const Prototype& prototype, const std::vector<std::string>& row,
                                 const std::string& location) {
    // An empty row counts as 0 cells, since subtracting 1 from size 0 would wrap round to a huge
    // number.
    const std::size_t cells = row.empty() ? 0 : row.size() - 1;
    if (cells < kCells) {
        fail(prototype, row, location,
             "has no value: a Wilson coefficient row holds two operator codes, the order, the contribution and "
             "the value.");
    }
    if (cells > kCells) {
        fail(prototype, row, location,
             "has " + std::to_string(cells) + " cells: a Wilson coefficient row holds five (two operator codes, "
             "the order, the contribution and the value).");
    }
    for (const std::size_t c : {1, 2}) {
        if (!digits(row[c])) {
            fail(prototype, row, location, "has the operator code '" + row[c] + "', not a non-negative integer.");
        }
    }
    const std::optional<int> order = digits(row[3]);
    // digits yields no negative number, so an upper bound is enough; "02" and "2" both pass as 2.
    if (!order || *order > 2) {
        fail(prototype, row, location, "has the order '" + row[3] + "', none of 00 (LO), 01 (NLO) and 02 (NNLO).");
    }
    const std::optional<int> contribution = digits(row[4]);
    if (!contribution || *contribution > 2) {
        fail(prototype, row, location,
             "has the contribution '" + row[4] + "', none of 0 (SM), 1 (new physics) and 2 (their sum).");
    }
}

void WilsonInputRow::check_value(const Prototype& prototype, const std::vector<std::string>& row, double value,
                                 const std::string& location) {
    // About 1.34e154. A value of 1e155 is refused because its square, 1e310, exceeds the largest
    // double, about 1.8e308.
    static const double largest = std::sqrt(std::numeric_limits<double>::max());
    // This must precede the size test: a greater-than comparison with NaN is false, so a NaN would
    // slip past it.
    if (!std::isfinite(value)) {
        fail(prototype, row, location, "has the value '" + row.back() + "', which is not a finite number.");
    }
    if (std::fabs(value) > largest) {
        fail(prototype, row, location,
             "has the value '" + row.back() + "', too large for a coefficient: its square overflows a double.");
    }
}

void WilsonInputRow::warn_unless_known(const Prototype& prototype, const std::vector<std::string>& row,
                                       const std::string& location) {
    const std::optional<int> first = digits(row[1]);
    const std::optional<int> second = digits(row[2]);
    // Codes that are not plain digits skip the lookup and are warned about like an unknown pair.
    if (first && second && WCoefMapper::from_external({*first, *second})) {
        return;
    }
    TOLVARIN_LOG(WARN, "", "LHA reader: row '" + rowText(row) + "' in block " + prototype.block.canonical() +
                              (location.empty() ? std::string() : " at " + location) +
                              " names no Wilson coefficient known to the library (operator codes " + row[1] + " " +
                              row[2] + "); its value is read by nothing.");
}
