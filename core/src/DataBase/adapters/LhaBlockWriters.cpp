#include "DataBase/adapters/LhaBlockWriters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "Common/Logger.h"
#include "Common/StringUtils.h"

namespace {

std::optional<double> numericValue(const DBValue& value) {
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    if (const auto* integer = std::get_if<int>(&value)) {
        return static_cast<double>(*integer);
    }
    return std::nullopt;
}

std::optional<double> numericChild(const DBNode& node, const char* key) {
    if (!node.contains(key)) {
        return std::nullopt;
    }
    return numericValue(node.get(key));
}

bool readsBackAs(const std::string& text, double value) {
    double parsed = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        return false;
    }
    return parsed == value || (std::isnan(parsed) && std::isnan(value));
}


// Scientific notation with 8 digits after the point, or with as many more
// as the value needs to read back unchanged.
std::string formatSci(double value) {
    std::string text;
    for (int precision = 8; precision <= std::numeric_limits<double>::max_digits10 - 1; ++precision) {
        text = format_real(value, std::chars_format::scientific, precision);
        if (readsBackAs(text, value)) {
            break;
        }
    }
    return text;
}

// The column's short fixed format when it is exact (6.0 as "6", 2.0 as
// "2.0" with one decimal), else the shortest text that reads back exactly.
std::string formatFixed(double value, int decimals) {
    const std::string fixed = format_real(value, std::chars_format::fixed, decimals);
    return readsBackAs(fixed, value) ? fixed : shortest_real(value);
}

std::string pad(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A numeric value in scientific notation; a text value as written.
std::string formatValue(const DBValue& value) {
    if (const auto* text = std::get_if<BlockName>(&value)) {
        return text->canonical();
    }
    return formatSci(numericValue(value).value_or(0.0));
}

// What a column shows for a scale or bin edge the element does not have:
// the value the database reads as "not set", so that an export read back
// gives no entry a scale or bin it did not have.
constexpr double kUnset = -1.0;

std::string part(const std::vector<std::string>& parts, std::size_t index, const char* fallback) {
    return index < parts.size() ? parts[index] : fallback;
}

// The scheme column and how many id parts the layout has used: the
// element's "renormalization_scheme", else 0. No id part stands in for the
// scheme: the reader never takes the scheme into the id, so an id part
// written there would be lost on reading.
std::pair<std::string, std::size_t> schemeColumn(const DBNode& node, std::size_t id_index) {
    if (const auto scheme = numericChild(node, "renormalization_scheme")) {
        return {std::to_string(static_cast<long long>(*scheme)), id_index};
    }
    return {"0", id_index};
}

// Id parts the layout has no column for go after the last column, where the
// reader takes them as id parts again.
void writeExtraParts(std::ostream& out, const std::vector<std::string>& parts, std::size_t first,
                     std::size_t end = std::string::npos) {
    for (std::size_t i = first; i < std::min(end, parts.size()); ++i) {
        out << "  " << pad(parts[i], 4);
    }
}

using ElementVisitor =
    std::function<void(const std::vector<std::string>& parts, const DBNode& node, const DBValue& central_value)>;

// Visits, in key order, each entry that is an element with "central_value".
void forEachElement(const BlockEntries& entries, const ElementVisitor& visit) {
    for (const auto& [name, value] : entries) {
        const auto* node = std::get_if<std::shared_ptr<DBNode>>(&value);
        if (name == "scale" || node == nullptr || !*node || !(*node)->contains("central_value")) {
            continue;
        }
        visit(splitId(name.canonical()), **node, (*node)->get("central_value"));
    }
}

// The leading decimal integer of a text, 0 when there is none or it does
// not fit 32 bits.
int leadingInt(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (const std::logic_error&) {
        return 0;
    }
}

bool isSevenDigitCode(const std::string& text) {
    if (text.size() != 7) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

void writeBlockHeader(std::ostream& out, const Prototype& prototype, bool has_scale, double scale) {
    out << "BLOCK " << prototype.block.canonical();
    if (prototype.global_scale && has_scale) {
        out << " Q= " << formatSci(scale);
    }
    out << '\n';
}

namespace {

// The columns of one written row of a block with a known layout: the value,
// and the element's own scale, scheme and bin where the prototype has
// columns for them, each in its column; the id parts fill the other columns
// in order. Columns count as written, without the scale column that the
// reader puts in front of a global-scale block's rows.
struct RowLayout {
    std::vector<std::string> cells;
    std::size_t value_cell = 0;
    bool complete = true;  // false: the id is too short to reach the value column
};

RowLayout layoutRow(const Prototype& prototype, const std::vector<std::string>& parts, const DBNode& node,
                    const std::string& value) {
    const long shift = prototype.global_scale ? 1 : 0;
    const auto column = [&](long index) { return index < 0 ? -1L : index - shift; };
    const long value_col = column(static_cast<long>(prototype.value_idx));
    const long scale_col = column(prototype.scale_idx);
    const long rg_col = column(prototype.rg_idx);
    const long bin_col = column(prototype.bin_idx);
    const auto special = [&](long c) {
        return c == value_col || c == scale_col || c == rg_col || (bin_col >= 0 && (c == bin_col || c == bin_col + 1));
    };
    const auto scale = numericChild(node, "scale");
    const auto scheme = numericChild(node, "renormalization_scheme");
    const auto bin_low = numericChild(node, "bin_low");
    const auto bin_high = numericChild(node, "bin_high");

    // The id columns before the value must all be filled, or the reader
    // would find the value elsewhere.
    long id_slots_before_value = 0;
    for (long c = 0; c < value_col; ++c) {
        id_slots_before_value += special(c) ? 0 : 1;
    }
    RowLayout row;
    if (value_col < 0 || static_cast<long>(parts.size()) < id_slots_before_value) {
        // Written as the reader takes a short row: the ids, then the value
        // as the last cell; the other columns have no place.
        row.cells = parts;
        row.value_cell = row.cells.size();
        row.cells.push_back(value);
        row.complete = !(scale && scale_col >= 0) && !(scheme && rg_col >= 0) &&
                       !((bin_low || bin_high) && bin_col >= 0);
        return row;
    }
    // The row reaches the last column that holds something.
    long width = value_col + 1;
    const auto reach = [&](long c, bool used) {
        if (used && c >= 0) width = std::max(width, c + 1);
    };
    reach(scale_col, scale.has_value());
    reach(rg_col, scheme.has_value());
    reach(bin_col + 1, bin_col >= 0 && (bin_low || bin_high));
    std::size_t next_part = 0;
    for (long c = 0; next_part < parts.size(); ++c) {
        if (!special(c)) {
            ++next_part;
            width = std::max(width, c + 1);
        }
    }
    // A column the element has nothing for, but which the row must cross,
    // holds what reads back as "not set": the scale and bin edges -1.
    next_part = 0;
    for (long c = 0; c < width; ++c) {
        if (c == value_col) {
            row.value_cell = row.cells.size();
            row.cells.push_back(value);
        } else if (c == scale_col) {
            row.cells.push_back(scale ? formatFixed(*scale, 0) : "-1");
        } else if (c == rg_col) {
            row.cells.push_back(scheme ? std::to_string(static_cast<long long>(*scheme)) : "0");
        } else if (bin_col >= 0 && c == bin_col) {
            row.cells.push_back(bin_low ? formatFixed(*bin_low, 0) : "-1");
        } else if (bin_col >= 0 && c == bin_col + 1) {
            row.cells.push_back(bin_high ? formatFixed(*bin_high, 0) : "-1");
        } else {
            row.cells.push_back(parts[next_part++]);
        }
    }
    return row;
}

// One row in the prototype's own columns (see layoutRow): id parts and the
// columns beside the value right-aligned in six characters, the value as it
// is, two blanks between.
void writeLayoutRow(std::ostream& out, const Prototype& prototype, const std::vector<std::string>& parts,
                    const DBNode& node, const DBValue& central_value) {
    const RowLayout row = layoutRow(prototype, parts, node, formatValue(central_value));
    if (!row.complete) {
        std::string id;
        for (const std::string& p : parts) id += (id.empty() ? "" : "_") + p;
        TOLVARIN_LOG(WARN, "", "LHA writer: entry '" + id + "' of block " + prototype.block.canonical() +
                                  " has too few id parts for the columns before its value; its scale, scheme and "
                                  "bin are not written.");
    }
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        out << (i == 0 ? "" : "  ") << (i == row.value_cell ? row.cells[i] : pad(row.cells[i], 6));
    }
    out << '\n';
}

}  // namespace

namespace {

// The entries of a global-scale block split by the scale its elements carry:
// first the block's own (elements with that scale or none), then one part
// per other scale, each written as a BLOCK section with its own Q=. A block
// read in several sections is one block again, each row with the scale of
// its section, so elements of one block at different scales (a block named
// twice in a file, or entries given their own scale) keep them.
struct ScaleSection {
    bool has_scale = false;
    double scale = 0.0;
    BlockEntries entries;
};

std::vector<ScaleSection> splitByElementScale(const BlockEntries& entries, bool has_scale, double scale) {
    std::vector<ScaleSection> sections(1);
    sections.front().has_scale = has_scale;
    sections.front().scale = scale;
    // A row written without Q= reads back with the scale -1, as with Q= -1.
    const auto read_back = [](const ScaleSection& section) { return section.has_scale ? section.scale : -1.0; };
    const auto section_of = [&](double element_scale) -> ScaleSection& {
        for (ScaleSection& section : sections) {
            if (read_back(section) == element_scale) {
                return section;
            }
        }
        ScaleSection section;
        section.has_scale = element_scale != -1.0;
        section.scale = element_scale;
        sections.push_back(std::move(section));
        return sections.back();
    };
    for (const auto& [name, value] : entries) {
        const auto* node = std::get_if<std::shared_ptr<DBNode>>(&value);
        const auto element_scale =
            node != nullptr && *node && name != "scale" ? numericChild(**node, "scale") : std::nullopt;
        // A scale that Q= cannot carry (not a finite number) stays with the block.
        ScaleSection& section = element_scale && std::isfinite(*element_scale) ? section_of(*element_scale)
                                                                               : sections.front();
        section.entries.emplace(name, value);
    }
    return sections;
}

}  // namespace

void writeGenericBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries,
                       bool value_in_its_column) {
    const auto scale_entry = entries.find(BlockName("scale"));
    const bool has_scale = scale_entry != entries.end();
    const double scale = has_scale ? numericValue(scale_entry->second).value_or(0.0) : 0.0;
    const bool by_element_scale = value_in_its_column && prototype.global_scale;
    const std::vector<ScaleSection> sections =
        by_element_scale ? splitByElementScale(entries, has_scale, scale)
                         : std::vector<ScaleSection>{ScaleSection{has_scale, scale, entries}};
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const ScaleSection& section = sections[i];
        std::ostringstream rows;
        forEachElement(section.entries, [&](const auto& parts, const DBNode& node, const DBValue& central_value) {
            if (value_in_its_column) {
                writeLayoutRow(rows, prototype, parts, node, central_value);
                return;
            }
            for (const std::string& part : parts) {
                rows << pad(part, 6) << "  ";
            }
            rows << formatValue(central_value) << '\n';
        });
        if (i > 0 && rows.tellp() <= 0) {
            continue;
        }
        // A block scale without rows would not read back: the reader keeps the
        // scale of a block only through its rows.
        writeBlockHeader(out, prototype, section.has_scale && rows.tellp() > 0, section.scale);
        out << rows.str() << '\n';
    }
}

void writeFwcoefBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries, bool has_scale,
                      double scale, bool keep_element_scales) {
    const std::vector<ScaleSection> sections =
        keep_element_scales && prototype.global_scale
            ? splitByElementScale(entries, has_scale, scale)
            : std::vector<ScaleSection>{ScaleSection{has_scale, scale, entries}};
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const ScaleSection& section = sections[i];
        std::ostringstream rows;
        forEachElement(section.entries, [&](const auto& parts, const DBNode& node, const DBValue& central_value) {
            if (parts.size() < 4) {
                // No place in the layout; the prototype's own columns read back.
                writeLayoutRow(rows, prototype, parts, node, central_value);
                return;
            }
            const std::string code = isSevenDigitCode(parts[0]) ? "0" + parts[0] : parts[0];
            char order[16];
            std::snprintf(order, sizeof order, "%02d", leadingInt(parts[2]));
            rows << pad(code, 8) << "  " << pad(parts[1], 6) << "  " << order << "  " << pad(parts[3], 2);
            // The value column follows the scale and five id columns: a fifth
            // id part goes before the value, any further ones after it.
            writeExtraParts(rows, parts, 4, 5);
            rows << "  " << formatValue(central_value);
            writeExtraParts(rows, parts, 5);
            rows << '\n';
        });
        if (i > 0 && rows.tellp() <= 0) {
            continue;
        }
        writeBlockHeader(out, prototype, section.has_scale && rows.tellp() > 0, section.scale);
        out << "#id                 order   M   value           comment\n" << rows.str() << '\n';
    }
}

void writeFmassBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries) {
    writeBlockHeader(out, prototype, false, 0.0);
    out << "# PDG_code  mass        scheme  Q   particle\n";
    forEachElement(entries, [&](const auto& parts, const DBNode& node, const DBValue& central_value) {
        const auto [scheme, used] = schemeColumn(node, 1);
        out << pad(part(parts, 0, "0"), 6) << "  " << formatValue(central_value) << "  " << pad(scheme, 2) << "  "
            << pad(formatFixed(numericChild(node, "scale").value_or(kUnset), 0), 2);
        writeExtraParts(out, parts, used);
        out << '\n';
    });
    out << '\n';
}

void writeFconstBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries) {
    writeBlockHeader(out, prototype, false, 0.0);
    out << "# PDG_code  number  decay_constant  scheme  scale   particle\n";
    forEachElement(entries, [&](const auto& parts, const DBNode& node, const DBValue& central_value) {
        if (parts.size() < 2) {
            // A filled-in number would give the entry another id on reading.
            writeLayoutRow(out, prototype, parts, node, central_value);
            return;
        }
        const auto [scheme, used] = schemeColumn(node, 2);
        out << pad(part(parts, 0, "0"), 6) << "  " << pad(part(parts, 1, "1"), 3) << "  "
            << formatValue(central_value) << "  " << pad(scheme, 2) << "  "
            << formatFixed(numericChild(node, "scale").value_or(kUnset), 1);
        writeExtraParts(out, parts, used);
        out << '\n';
    });
    out << '\n';
}

void writeFobsBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries) {
    writeBlockHeader(out, prototype, false, 0.0);
    out << "# ParentPDG type    value           q  bin_low  bin_high   NDA ID1 ID2 ID3 ... comment\n";
    forEachElement(entries, [&](const auto& parts, const DBNode& node, const DBValue& central_value) {
        if (parts.size() < 3) {
            writeLayoutRow(out, prototype, parts, node, central_value);
            return;
        }
        out << pad(parts[0], 6) << "  " << pad(parts[1], 4) << "  " << formatValue(central_value) << "  "
            << pad(formatFixed(numericChild(node, "scale").value_or(kUnset), 0), 2) << "  "
            << pad(formatFixed(numericChild(node, "bin_low").value_or(kUnset), 0), 7) << "  "
            << pad(formatFixed(numericChild(node, "bin_high").value_or(kUnset), 0), 8) << "  " << pad(parts[2], 3);
        for (std::size_t i = 3; i < parts.size(); ++i) {
            out << "  " << pad(parts[i], 4);
        }
        out << '\n';
    });
    out << '\n';
}

void writeConstantRatioBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries) {
    writeBlockHeader(out, prototype, false, 0.0);
    out << "# PDG_code1 code2   nb1 nb2 ratio           scheme  scale   comment\n";
    forEachElement(entries, [&](const auto& parts, const DBNode& node, const DBValue& central_value) {
        if (parts.size() < 4) {
            writeLayoutRow(out, prototype, parts, node, central_value);
            return;
        }
        const auto [scheme, used] = schemeColumn(node, 4);
        out << pad(parts[0], 6) << "  " << pad(parts[1], 6) << "  " << pad(parts[2], 2) << "  " << pad(parts[3], 2)
            << "  " << formatValue(central_value) << "  " << pad(scheme, 2) << "  "
            << formatFixed(numericChild(node, "scale").value_or(kUnset), 1);
        writeExtraParts(out, parts, used);
        out << '\n';
    });
    out << '\n';
}

void writeLifetimeBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries) {
    writeBlockHeader(out, prototype, false, 0.0);
    out << "# PDG_code  lifetime        particle\n";
    forEachElement(entries, [&](const auto& parts, const DBNode& node, const DBValue& central_value) {
        if (parts.empty()) {
            writeLayoutRow(out, prototype, parts, node, central_value);
            return;
        }
        out << pad(parts[0], 6) << "  " << formatValue(central_value);
        writeExtraParts(out, parts, 1);
        out << '\n';
    });
    out << '\n';
}

BlockEntries collectImaginaryParts(const BlockEntries& entries) {
    BlockEntries result;
    for (const auto& [name, value] : entries) {
        const auto* node = std::get_if<std::shared_ptr<DBNode>>(&value);
        if (name == "scale" || node == nullptr || !*node || !(*node)->contains("imaginary_value")) {
            continue;
        }
        const auto imaginary = numericValue((*node)->get("imaginary_value"));
        if (!imaginary || *imaginary == 0.0) {
            continue;
        }
        auto element = std::make_shared<DBNode>();
        element->set(*imaginary, "central_value");
        for (const char* key : {"scale", "bin_low", "bin_high"}) {
            if ((*node)->contains(key)) {
                element->set((*node)->get(key), key);
            }
        }
        result.emplace(name, element);
    }
    const auto scale_entry = entries.find(BlockName("scale"));
    if (!result.empty() && scale_entry != entries.end()) {
        result.emplace(scale_entry->first, scale_entry->second);
    }
    return result;
}

std::vector<std::string> splitId(const std::string& id_text) {
    std::string spaced = id_text;
    for (char& c : spaced) {
        if (c == '_') {
            c = ' ';
        }
    }
    std::istringstream in(spaced);
    std::vector<std::string> parts;
    for (std::string p; in >> p;) {
        parts.push_back(p);
    }
    return parts;
}

bool blockNameLess(const BlockName& a, const BlockName& b) {
    return a.canonical() < b.canonical();
}
