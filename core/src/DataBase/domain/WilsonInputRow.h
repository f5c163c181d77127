#pragma once

#include <string>
#include <vector>

#include "Common/BlockName.h"
#include "DataBase/domain/Prototype.h"

// The rows of the blocks that give Wilson coefficients as input (FWCOEF and
// IMFWCOEF): after the block's scale, two operator codes, the order (00 LO,
// 01 NLO, 02 NNLO), the contribution (0 Standard Model, 1 new physics, 2
// their sum) and the value. A row of any other shape would be stored under
// an id that no coefficient reads, and the coefficient would silently keep
// its computed value.
class WilsonInputRow {
public:
    static bool is_wilson_input(const BlockName& block);

    // Throws std::runtime_error naming the row, the block and `location` when
    // a cell is missing or left over, a code is not an integer, or the order
    // or the contribution is none of the three. `row` holds the scale cell
    // first, as the reader gives it.
    static void check_cells(const Prototype& prototype, const std::vector<std::string>& row,
                            const std::string& location);

    // The same for the value read from the row: it must be finite, and so
    // must its square (a rate goes with the square of a coefficient).
    static void check_value(const Prototype& prototype, const std::vector<std::string>& row, double value,
                            const std::string& location);

    // Logs at WARN, naming the row and `location`, when no coefficient
    // registered so far has the row's operator codes: its value is read by
    // nothing.
    static void warn_unless_known(const Prototype& prototype, const std::vector<std::string>& row,
                                  const std::string& location);
};
