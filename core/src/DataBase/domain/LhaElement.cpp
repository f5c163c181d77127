/*
 * Turns one tokenised row into a typed element: an id, a value and an optional scale, scheme and
 * bin. The constructor works out the id first through encodeId, then reads the cells the prototype
 * points at; valueColumn tells both which cell is the value. Numeric cells go through readReal or
 * readScheme, which turn a failed conversion into a std::runtime_error quoting the cell. The
 * output methods leave out optional parts the row lacked.
 */
#include "DataBase/domain/LhaElement.h"

#include <charconv>
#include <cstdint>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "Common/Logger.h"
#include "Common/StringUtils.h"
#include "DataBase/domain/DBNode.h"

namespace {

// Reads the longest real at the start of the cell (leading blanks skipped,
// the rest ignored), independent of the C locale. A Fortran exponent marker
// "d"/"D" counts as "e". Throws std::invalid_argument("stod") when the cell
// does not start with a number and std::out_of_range("stod") when the value
// does not fit a double, like std::stod.
double cellToDouble(const std::string& cell) {
    std::string text = cell;
    // Starts at 1 because a marker needs a digit or point before it: "1.5D+03" becomes "1.5e+03",
    // while a word such as "Bd" is left alone. Only the first marker is changed, as a number has
    // one exponent.
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char prev = text[i - 1];
        if ((text[i] == 'd' || text[i] == 'D') && ((prev >= '0' && prev <= '9') || prev == '.')) {
            text[i] = 'e';
            break;
        }
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data() + from_chars_start(text), text.data() + text.size(), value);
    if (ec == std::errc::invalid_argument) {
        throw std::invalid_argument("stod");
    }
    if (ec == std::errc::result_out_of_range) {
        throw std::out_of_range("stod");
    }
    return value;
}

// " in block <name> at <location>", or nothing when the row was not read
// from a file (an element built directly).
std::string elementWhere(const Prototype& prototype, const std::string& location) {
    return location.empty() ? std::string() : " in block " + prototype.block.canonical() + " at " + location;
}

[[noreturn]] void failCell(const char* what, const std::string& cell, const Prototype& prototype,
                           const std::string& location) {
    throw std::runtime_error(std::string(what) + ": '" + cell + "'" + elementWhere(prototype, location));
}

// A scale or bin edge of the row: a real, or the named error.
double readReal(const char* invalid, const char* out_of_range, const std::string& cell, const Prototype& prototype,
                const std::string& location) {
    try {
        return cellToDouble(cell);
    } catch (const std::invalid_argument&) {
        failCell(invalid, cell, prototype, location);
    } catch (const std::out_of_range&) {
        failCell(out_of_range, cell, prototype, location);
    }
}

// The renormalisation-scheme code: the leading integer of the cell.
int readScheme(const std::string& cell, const Prototype& prototype, const std::string& location) {
    int scheme = 0;
    // Parsing stops at the first character that cannot belong to an integer, so "3.0" gives 3.
    const auto [ptr, ec] = std::from_chars(cell.data() + from_chars_start(cell), cell.data() + cell.size(), scheme);
    if (ec == std::errc::invalid_argument) {
        failCell("Invalid scheme code", cell, prototype, location);
    }
    if (ec == std::errc::result_out_of_range) {
        failCell("Out-of-range scheme code", cell, prototype, location);
    }
    return scheme;
}

// encodeId needs this test before std::stoll, which would stop at the point or exponent and turn
// "1.5" or "1e5" into the id part 1.
bool looksLikeReal(const std::string& cell) {
    return cell.find_first_of(".dDeE") != std::string::npos;
}

// Whether column `index` (a signed prototype index) is a present column of
// a row of n cells.
bool presentColumn(std::int32_t index, std::size_t n) {
    return index >= 0 && static_cast<std::size_t>(index) < n;
}

// Falls back to the last cell when the row is too short for value_idx: FWCOEF has value_idx 6, so
// in a six-cell row column 5 is the value. An empty row gives 0, which is no valid column; the
// constructor tests for that.
std::size_t valueColumn(const Prototype& prototype, std::size_t n) {
    if (prototype.value_idx < n) {
        return static_cast<std::size_t>(prototype.value_idx);
    }
    return n == 0 ? 0 : n - 1;
}

// Has no general body, so each T that LhaElement is instantiated with needs a specialisation
// below.
template <typename T>
T convertValue(const std::string& cell, const Prototype& prototype, const std::string& location);

template <>
double convertValue<double>(const std::string& cell, const Prototype& prototype, const std::string& location) {
    return readReal("Invalid double", "Out-of-range double", cell, prototype, location);
}

template <>
std::string convertValue<std::string>(const std::string& cell, const Prototype&, const std::string&) {
    return cell;
}

}  // namespace

template <typename T>
LhaID LhaElement<T>::encodeId(const Prototype& prototype, const std::vector<std::string>& row,
                              const std::string& location) {
    const std::size_t n = row.size();
    const std::size_t v = valueColumn(prototype, n);
    std::vector<std::int64_t> parts;
    for (std::size_t j = 0; j < n; ++j) {
        const auto col = static_cast<std::int64_t>(j);
        // The prototype names only the lower edge, but the bin takes two columns. For FOBS these
        // are 4 and 5; with value 2 and scale 3 also taken, a nine-cell row builds its id from
        // columns 0, 1, 6, 7 and 8.
        const bool is_bin = presentColumn(prototype.bin_idx, n) && (col == prototype.bin_idx || col == prototype.bin_idx + 1);
        if (j == v || (presentColumn(prototype.rg_idx, n) && col == prototype.rg_idx) ||
            (presentColumn(prototype.scale_idx, n) && col == prototype.scale_idx) || is_bin ||
            (prototype.global_scale && j == 0)) {
            continue;
        }
        const std::string& cell = row[j];
        // A real ("1e5", "1.5") or any other text is no index: the cell is
        // left out of the id, with a word, since the entry's id then lacks it.
        bool integer = !looksLikeReal(cell);
        if (integer) {
            try {
                parts.push_back(std::stoll(cell));
            } catch (const std::logic_error&) {
                // Both std::invalid_argument and std::out_of_range derive from std::logic_error,
                // so plain text and integers too large for the type end in the same warning.
                integer = false;
            }
        }
        if (!integer) {
            TOLVARIN_LOG(WARN, "", "Non-integer ID token in " + prototype.block.canonical() + ": '" + cell + "'" +
                                      (location.empty() ? std::string() : " at " + location));
        }
    }
    return LhaID(parts);
}

// encodeId is static and can therefore run for the base class before any member exists. Its
// warnings are logged even when a later cell makes the constructor throw.
template <typename T>
LhaElement<T>::LhaElement(const Prototype& prototype, const std::vector<std::string>& row,
                          const std::string& location)
    : AbstractElement(encodeId(prototype, row, location)) {
    const std::size_t n = row.size();
    const std::string at = location.empty() ? std::string() : " at " + location;
    if (prototype.global_scale) {
        if (n == 0) {
            throw std::runtime_error("Global-scale block: empty line in " + prototype.block.canonical() + at);
        }
        scale = readReal("Invalid scale", "Out-of-range scale", row[0], prototype, location);
    } else if (presentColumn(prototype.scale_idx, n)) {
        scale = readReal("Invalid scale", "Out-of-range scale", row[static_cast<std::size_t>(prototype.scale_idx)],
                         prototype, location);
    }
    // An absent optional column is no error: a two-cell FMASS row, with rg_idx 2 and scale_idx 3,
    // leaves scheme and scale unset.
    if (presentColumn(prototype.rg_idx, n)) {
        scheme = readScheme(row[static_cast<std::size_t>(prototype.rg_idx)], prototype, location);
    }
    if (presentColumn(prototype.bin_idx, n)) {
        const auto lower_col = static_cast<std::size_t>(prototype.bin_idx);
        // A row that stops right after the lower edge is refused, whereas one that ends before it
        // simply has no bin.
        if (lower_col + 1 >= n) {
            throw std::out_of_range("Bin without its upper edge: '" + row[lower_col] + "'" +
                                    elementWhere(prototype, location));
        }
        const double upper = readReal("Invalid bin edge", "Out-of-range bin edge", row[lower_col + 1], prototype,
                                      location);
        const double lower = readReal("Invalid bin edge", "Out-of-range bin edge", row[lower_col], prototype, location);
        binning = std::make_pair(lower, upper);
    }
    const std::size_t v = valueColumn(prototype, n);
    if (v >= n) {
        throw std::runtime_error("valueIdx out of range in " + prototype.block.canonical() + at);
    }
    value = convertValue<T>(row[v], prototype, location);
}

// The pair (-1, -1) stands for a row without a bin, and getScale likewise returns 0.0 without a
// scale. toDBNode tests the optionals themselves, so these substitutes are not written to the
// node.
template <typename T>
std::pair<double, double> LhaElement<T>::getBinning() const {
    return binning.value_or(std::make_pair(-1.0, -1.0));
}

template <typename T>
double LhaElement<T>::getScale() const {
    return scale.value_or(0.0);
}

template <typename T>
std::string LhaElement<T>::toString() const {
    std::ostringstream out;
    // The classic locale keeps the point as decimal separator whatever the global locale is. The
    // stream's default precision applies, so a double shows six significant digits: 0.1184567
    // prints as 0.118457.
    out.imbue(std::locale::classic());
    out << id.to_string() << '\t' << value;
    if (scale) {
        out << '\t' << *scale;
    }
    if (scheme) {
        out << '\t' << *scheme;
    }
    out << '\n';
    return out.str();
}

template <typename T>
std::shared_ptr<DBNode> LhaElement<T>::toDBNode() const {
    auto node = std::make_shared<DBNode>();
    node->set(value, "central_value");
    if (scale) {
        node->set(*scale, "scale");
    }
    if (scheme) {
        node->set(*scheme, "renormalization_scheme");
    }
    if (binning) {
        node->set(binning->first, "bin_low");
        node->set(binning->second, "bin_high");
    }
    return node;
}

// The member definitions live in this source and the header declares both instantiations extern,
// so a further T must be added in both places.
template class LhaElement<double>;
template class LhaElement<std::string>;
