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

std::string printfReal(const char* format, int precision, double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, precision, value);
    return buffer;
}

std::string shortestReal(double value) {
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? ptr : buffer);
}

// Scientific notation with 8 digits after the point, or with as many more
// as the value needs to read back unchanged.
std::string formatSci(double value) {
    std::string text;
    for (int precision = 8; precision <= std::numeric_limits<double>::max_digits10 - 1; ++precision) {
        text = printfReal("%.*e", precision, value);
        if (readsBackAs(text, value)) {
            break;
        }
    }
    return text;
}

// The column's short fixed format when it is exact (6.0 as "6", 2.0 as
// "2.0" with one decimal), else the shortest text that reads back exactly.
std::string formatFixed(double value, int decimals) {
    const std::string fixed = printfReal("%.*f", decimals, value);
    return readsBackAs(fixed, value) ? fixed : shortestReal(value);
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

std::string part(const std::vector<std::string>& parts, std::size_t index, const char* fallback) {
    return index < parts.size() ? parts[index] : fallback;
}

// The scheme column and how many id parts the layout has used: the
// element's "renormalization_scheme", else (for trees that carry the scheme
// in the id) the id part at `id_index`, else 0.
std::pair<std::string, std::size_t> schemeColumn(const DBNode& node, const std::vector<std::string>& parts,
                                                 std::size_t id_index) {
    if (const auto scheme = numericChild(node, "renormalization_scheme")) {
        return {std::to_string(static_cast<long long>(*scheme)), id_index};
    }
    return {part(parts, id_index, "0"), id_index + 1};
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

void writeGenericBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries,
                       bool value_in_its_column) {
    const auto scale_entry = entries.find(BlockName("scale"));
    const bool has_scale = scale_entry != entries.end();
    const double scale = has_scale ? numericValue(scale_entry->second).value_or(0.0) : 0.0;
    // The written row lacks the scale column that the reader puts in front
    // of a global-scale block's rows.
    const std::size_t value_column =
        prototype.global_scale && prototype.value_idx > 0 ? prototype.value_idx - 1 : prototype.value_idx;
    std::ostringstream rows;
    forEachElement(entries, [&](const auto& parts, const DBNode&, const DBValue& central_value) {
        const std::size_t before_value = value_in_its_column ? std::min(value_column, parts.size()) : parts.size();
        for (std::size_t i = 0; i < before_value; ++i) {
            rows << pad(parts[i], 6) << "  ";
        }
        rows << formatValue(central_value);
        for (std::size_t i = before_value; i < parts.size(); ++i) {
            rows << "  " << pad(parts[i], 6);
        }
        rows << '\n';
    });
    // A block scale without rows would not read back: the reader keeps the
    // scale of a block only through its rows.
    writeBlockHeader(out, prototype, has_scale && rows.tellp() > 0, scale);
    out << rows.str() << '\n';
}

void writeFwcoefBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries, bool has_scale,
                      double scale) {
    std::ostringstream rows;
    forEachElement(entries, [&](const auto& parts, const DBNode&, const DBValue& central_value) {
        if (parts.size() < 4) {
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
    writeBlockHeader(out, prototype, has_scale && rows.tellp() > 0, scale);
    out << "#id                 order   M   value           comment\n" << rows.str() << '\n';
}

void writeFmassBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries) {
    writeBlockHeader(out, prototype, false, 0.0);
    out << "# PDG_code  mass        scheme  Q   particle\n";
    forEachElement(entries, [&](const auto& parts, const DBNode& node, const DBValue& central_value) {
        const auto [scheme, used] = schemeColumn(node, parts, 1);
        out << pad(part(parts, 0, "0"), 6) << "  " << formatValue(central_value) << "  " << pad(scheme, 2) << "  "
            << pad(formatFixed(numericChild(node, "scale").value_or(0.0), 0), 2);
        writeExtraParts(out, parts, used);
        out << '\n';
    });
    out << '\n';
}

void writeFconstBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries) {
    writeBlockHeader(out, prototype, false, 0.0);
    out << "# PDG_code  number  decay_constant  scheme  scale   particle\n";
    forEachElement(entries, [&](const auto& parts, const DBNode& node, const DBValue& central_value) {
        const auto [scheme, used] = schemeColumn(node, parts, 2);
        out << pad(part(parts, 0, "0"), 6) << "  " << pad(part(parts, 1, "1"), 3) << "  "
            << formatValue(central_value) << "  " << pad(scheme, 2) << "  "
            << formatFixed(numericChild(node, "scale").value_or(1.0), 1);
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
            return;
        }
        out << pad(parts[0], 6) << "  " << pad(parts[1], 4) << "  " << formatValue(central_value) << "  "
            << pad(formatFixed(numericChild(node, "scale").value_or(0.0), 0), 2) << "  "
            << pad(formatFixed(numericChild(node, "bin_low").value_or(0.0), 0), 7) << "  "
            << pad(formatFixed(numericChild(node, "bin_high").value_or(0.0), 0), 8) << "  " << pad(parts[2], 3);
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
            return;
        }
        const auto [scheme, used] = schemeColumn(node, parts, 4);
        out << pad(parts[0], 6) << "  " << pad(parts[1], 6) << "  " << pad(parts[2], 2) << "  " << pad(parts[3], 2)
            << "  " << formatValue(central_value) << "  " << pad(scheme, 2) << "  "
            << formatFixed(numericChild(node, "scale").value_or(1.0), 1);
        writeExtraParts(out, parts, used);
        out << '\n';
    });
    out << '\n';
}

void writeLifetimeBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries) {
    writeBlockHeader(out, prototype, false, 0.0);
    out << "# PDG_code  lifetime        particle\n";
    forEachElement(entries, [&](const auto& parts, const DBNode&, const DBValue& central_value) {
        if (parts.empty()) {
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
