#include "DataBase/adapters/LhaParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "Common/Logger.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Common/Mapper/WGroup.h"
#include "DataBase/adapters/LhaBlockWriters.h"
#include "DataBase/adapters/LhaTokenizer.h"
#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/LhaElement.h"
#include "DataBase/domain/LhaElementFactory.h"
#include "DataBase/domain/LhaPrototypes.h"
#include "Common/AtomicFileWriter.h"

namespace {

constexpr std::int32_t kNoColumn = std::numeric_limits<std::int32_t>::max();

Prototype defaultPrototype(const BlockName& name) {
    return Prototype(name, 2, 1, -1, -1, -1, false);
}

// The aliases joined by "/", as a BlockName prints.
std::string textForm(const BlockName& name) {
    std::ostringstream out;
    out << name;
    return out.str();
}

// "line 12 of card.slha", or "line 12" for text not read from a file.
std::string rowLocation(const std::string& source, std::int32_t line) {
    std::string text = "line " + std::to_string(line + 1);
    return source.empty() ? text : text + " of " + source;
}

// A control byte in a line, or a carriage return that does not end it, is
// nothing a card means: the tokens on either side of it read as one row, and
// the row written back is not the row read. Tabs and the carriage return of
// a CRLF line end are what a card may hold.
void refuseControlBytes(const std::string& text, const std::string& source) {
    std::int32_t line = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
        } else if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] != '\n') {
                throw std::runtime_error("LHA reader: carriage return inside " + rowLocation(source, line));
            }
        } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(c));
            throw std::runtime_error(std::string("LHA reader: control character ") + code + " at " +
                                     rowLocation(source, line));
        }
    }
}

bool isUnknown(const Prototype& prototype) {
    return prototype.block == "";
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::optional<double> numericEntry(const DBNode& node, const char* key) {
    if (!node.contains(key)) {
        return std::nullopt;
    }
    const DBValue value = node.get(key);
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    if (const auto* integer = std::get_if<int>(&value)) {
        return static_cast<double>(*integer);
    }
    return std::nullopt;
}

std::optional<double> centralValueOf(const DBValue& value) {
    const auto* node = std::get_if<std::shared_ptr<DBNode>>(&value);
    if (node == nullptr || !*node || !(*node)->contains("central_value")) {
        return std::nullopt;
    }
    return numericEntry(**node, "central_value").value_or(0.0);
}

// The matching scale of the Wilson coefficients: the central value of
// EW_SCALE's entry "1", else of its first entry holding one.
std::optional<double> electroweakScale(const DBNode& root) {
    if (!root.contains("EW_SCALE")) {
        return std::nullopt;
    }
    const BlockEntries group = root.getGroup({BlockName("EW_SCALE")});
    for (const auto& [name, value] : group) {
        if (name == "1") {
            if (const auto scale = centralValueOf(value)) {
                return scale;
            }
        }
    }
    for (const auto& [name, value] : group) {
        if (const auto scale = centralValueOf(value)) {
            return scale;
        }
    }
    return std::nullopt;
}

// The coefficients of every "<group>_EW_SCALE" block merged into one map (a
// later block wins), or nothing when the tree has no such block.
std::optional<BlockEntries> mergedWilsonGroups(const DBNode& root) {
    std::optional<BlockEntries> merged;
    for (const auto& [key, value] : root.children) {
        const std::string text = key.canonical();
        if (!endsWith(text, "_EW_SCALE")) {
            continue;
        }
        const bool is_group = std::any_of(group_mapping().begin(), group_mapping().end(),
                                          [&](const auto& entry) { return startsWith(text, entry.second); });
        if (!is_group) {
            continue;
        }
        if (!merged) {
            merged.emplace();
        }
        for (const auto& [name, entry] : root.getGroup({key})) {
            if (name != "scale") {
                (*merged)[name] = entry;
            }
        }
    }
    return merged;
}

PrototypeSet writerPrototypes(const std::string& path) {
    // ".lha" files are read with every built-in block, so they are written
    // with every built-in layout too.
    if (endsWith(path, ".lha")) {
        return allBuiltInPrototypes();
    }
    PrototypeSet known = SM_PROTOTYPES;
    if (endsWith(path, ".flha")) {
        known.insert(FLHA_PROTOTYPES.begin(), FLHA_PROTOTYPES.end());
    } else if (endsWith(path, ".slha")) {
        known.insert(BSM_PROTOTYPES.begin(), BSM_PROTOTYPES.end());
    }
    return known;
}

// The rows of the blocks that give Wilson coefficients as input (FWCOEF and
// IMFWCOEF): after the block's scale, two operator codes, the order (00 LO,
// 01 NLO, 02 NNLO), the contribution (0 Standard Model, 1 new physics, 2
// their sum) and the value. A row of any other shape would be stored under
// an id that no coefficient reads, and the coefficient would silently keep
// its computed value; such rows are refused, naming the row, the block and
// where it was read.

// Cells after the scale: two codes, order, contribution, value.
constexpr std::size_t kWilsonCells = 5;

std::string wilsonRowText(const std::vector<std::string>& row) {
    std::string text;
    for (std::size_t c = 1; c < row.size(); ++c) {
        text += (c == 1 ? "" : " ") + row[c];
    }
    return text;
}

[[noreturn]] void failWilsonRow(const Prototype& prototype, const std::vector<std::string>& row,
                                const std::string& location, const std::string& why) {
    throw std::runtime_error("LHA reader: row '" + wilsonRowText(row) + "' in block " + prototype.block.canonical() +
                             (location.empty() ? std::string() : " at " + location) + " " + why);
}

// A cell of decimal digits only (leading zeros allowed: "0305", "00"), as an
// int; none for anything else or a number beyond an int.
std::optional<int> unsignedDigits(const std::string& cell) {
    int value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (cell.empty() || cell[0] == '-' || error != std::errc() || end != cell.data() + cell.size()) {
        return std::nullopt;
    }
    return value;
}

bool isWilsonInput(const BlockName& block) {
    return block == FWCOEF || block == IMFWCOEF;
}

void checkWilsonCells(const Prototype& prototype, const std::vector<std::string>& row, const std::string& location) {
    const std::size_t cells = row.empty() ? 0 : row.size() - 1;
    if (cells < kWilsonCells) {
        failWilsonRow(prototype, row, location,
                      "has no value: a Wilson coefficient row holds two operator codes, the order, the "
                      "contribution and the value.");
    }
    if (cells > kWilsonCells) {
        failWilsonRow(prototype, row, location,
                      "has " + std::to_string(cells) +
                          " cells: a Wilson coefficient row holds five (two operator codes, the order, the "
                          "contribution and the value).");
    }
    for (const std::size_t c : {1, 2}) {
        if (!unsignedDigits(row[c])) {
            failWilsonRow(prototype, row, location,
                          "has the operator code '" + row[c] + "', not a non-negative integer.");
        }
    }
    const std::optional<int> order = unsignedDigits(row[3]);
    if (!order || *order > 2) {
        failWilsonRow(prototype, row, location,
                      "has the order '" + row[3] + "', none of 00 (LO), 01 (NLO) and 02 (NNLO).");
    }
    const std::optional<int> contribution = unsignedDigits(row[4]);
    if (!contribution || *contribution > 2) {
        failWilsonRow(prototype, row, location,
                      "has the contribution '" + row[4] + "', none of 0 (SM), 1 (new physics) and 2 (their sum).");
    }
}

void checkWilsonValue(const Prototype& prototype, const std::vector<std::string>& row, double value,
                      const std::string& location) {
    static const double largest = std::sqrt(std::numeric_limits<double>::max());
    if (!std::isfinite(value)) {
        failWilsonRow(prototype, row, location, "has the value '" + row.back() + "', which is not a finite number.");
    }
    if (std::fabs(value) > largest) {
        failWilsonRow(prototype, row, location,
                      "has the value '" + row.back() +
                          "', too large for a coefficient: its square overflows a double.");
    }
}

void warnUnlessKnownWilson(const Prototype& prototype, const std::vector<std::string>& row,
                           const std::string& location) {
    const std::optional<int> first = unsignedDigits(row[1]);
    const std::optional<int> second = unsignedDigits(row[2]);
    if (first && second && WCoefMapper::from_external({*first, *second})) {
        return;
    }
    TOLVARIN_LOG(WARN, "", "LHA reader: row '" + wilsonRowText(row) + "' in block " + prototype.block.canonical() +
                              (location.empty() ? std::string() : " at " + location) +
                              " names no Wilson coefficient known to the library (operator codes " + row[1] + " " +
                              row[2] + "); its value is read by nothing.");
}

}  // namespace

std::vector<Token> LhaParser::tokenize(const std::string& text) const {
    return LhaTokenizer::tokenize(text);
}

void LhaParser::set_prototypes(const PrototypeSet& new_prototypes) {
    if (&new_prototypes != &prototypes) {
        prototypes = new_prototypes;
    }
}

Prototype LhaParser::findPrototype(BlockName name) const {
    name.to_upper();
    for (const auto& prototype : prototypes) {
        if (prototype.block == name) {
            return prototype;
        }
    }
    return defaultPrototype(BlockName(""));
}

LhaParser::RowsMap LhaParser::parse_tokens(std::vector<Token> tokens, bool keep_comments) const {
    return scan(tokens, keep_comments, std::string(), nullptr);
}

LhaParser::RowsMap LhaParser::scan(const std::vector<Token>& tokens, bool keep_comments, const std::string& source,
                                   RowLines* row_lines) const {
    RowsMap result;
    std::vector<Row>* current = nullptr;
    std::vector<std::int32_t>* current_lines = nullptr;
    BlockName current_name;
    bool skipping = false;
    bool scale_column = false;
    bool pending_scale = false;
    bool text_values = false;
    bool wilson_rows = false;
    std::int32_t header_line = -1;
    std::string scale_text;
    std::int32_t last_column = kNoColumn;
    // The token before the current one on its line, when it was a cell or a
    // word dropped from a data line: a number glued to it is a typo.
    const Token* previous_data = nullptr;
    // The last line above the first block that was reported unread.
    std::int32_t unread_line = -1;

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (previous_data != nullptr && previous_data->line != token.line) {
            previous_data = nullptr;
        }
        if (token.type == TokenType::BLOCK || token.type == TokenType::DECAY) {
            const char* keyword = token.type == TokenType::BLOCK ? "BLOCK" : "DECAY";
            // The name stands on the keyword's own line; a keyword alone on
            // its line would otherwise take the first number of the next
            // row for its name.
            if (i + 1 == tokens.size() || tokens[i + 1].line != token.line ||
                tokens[i + 1].type == TokenType::COMMENT) {
                throw std::runtime_error(std::string("LHA reader: ") + keyword + " without a name at " +
                                         rowLocation(source, token.line));
            }
            const std::string& name_text = tokens[++i].text;
            const Prototype prototype = findPrototype(BlockName(name_text));
            previous_data = nullptr;
            // A "Q=" left without its value belongs to the block it was
            // written in, never to the next one.
            pending_scale = false;
            if (isUnknown(prototype)) {
                skipping = true;
                scale_column = false;
                current = nullptr;
                current_lines = nullptr;
                if (token.type == TokenType::DECAY) {
                    TOLVARIN_LOG(DEBUG, "", "LHA reader: Decay block found. Skipping.");
                } else if (name_text == "SPINFO" || name_text == "spinfo" || name_text == "DCINFO" ||
                           name_text == "dcinfo") {
                    TOLVARIN_LOG(DEBUG, "", "LHA reader: Metadata block " + name_text + " skipped.");
                } else {
                    TOLVARIN_LOG(WARN, "", "LHA reader: Unknown block " + name_text + " encountered. Skipping. (" +
                                              rowLocation(source, token.line) + ")");
                }
                continue;
            }
            skipping = false;
            TOLVARIN_LOG(DEBUG, "", "LHA reader: Block " + textForm(prototype.block) + " found.");
            scale_text.clear();
            scale_column = prototype.global_scale;
            text_values = LhaElementFactory::isMetadataBlock(prototype.block);
            wilson_rows = isWilsonInput(prototype.block);
            header_line = token.line;
            current_name = prototype.block;
            current = &result[prototype.block];
            current_lines = row_lines != nullptr ? &(*row_lines)[prototype.block] : nullptr;
            last_column = kNoColumn;
            continue;
        }
        if (token.type == TokenType::COMMENT && !keep_comments) {
            continue;
        }
        // A row above the first BLOCK line belongs to no block and is not
        // read: said once per line, else an entry the writer meant would be
        // missing without a word.
        if (!skipping && current == nullptr && token.type != TokenType::COMMENT && token.line != unread_line) {
            unread_line = token.line;
            TOLVARIN_LOG(WARN, "", "LHA reader: '" + token.text + "' at " + rowLocation(source, token.line) +
                                      " stands before any BLOCK line and is not read: every entry belongs to the "
                                      "block whose BLOCK line is above it.");
        }
        const bool reading = !skipping && current != nullptr;
        // A cell of a numeric block written right after another cell, or
        // after a word on a data line, is the rest of a garbled number
        // ("0.125abc", "0,118", "1.5.3"): reading either part alone would
        // take a value the file does not hold.
        if (reading && !text_values && token.joined && previous_data != nullptr && !pending_scale &&
            (token.type != TokenType::WORD || !scale_column || previous_data->type != TokenType::WORD)) {
            throw std::runtime_error("LHA reader: malformed number '" + previous_data->text + token.text +
                                     "' in block " + current_name.canonical() + " at " +
                                     rowLocation(source, token.line));
        }
        if (token.type == TokenType::WORD && scale_column) {
            // A word on a data line of a block that gives Wilson coefficients
            // ("nan", "inf", "xx") would leave its row a cell short, and the
            // row would read as another entry.
            const bool scale_marker = token.text == "Q=" || token.text == "q=";
            if (reading && wilson_rows && token.line != header_line && !scale_marker) {
                throw std::runtime_error("LHA reader: '" + token.text + "' in block " + current_name.canonical() +
                                         " at " + rowLocation(source, token.line) +
                                         " is not a number: a Wilson coefficient row holds numbers only.");
            }
            pending_scale = scale_marker;
            previous_data = reading && !pending_scale ? &token : nullptr;
            continue;
        }
        if (!reading) {
            continue;
        }
        if (pending_scale) {
            scale_text = token.text;
            pending_scale = false;
            previous_data = &token;
            continue;
        }
        TOLVARIN_LOG(VERBOSE, "", "Token : [", static_cast<int>(token.type), ", ", token.text, "]");
        if (token.joined && text_values && previous_data != nullptr && token.column == last_column + 1) {
            // Metadata texts such as "4.1.7" or "SOFTSUSY-4.1" stay one cell.
            current->back().back() += token.text;
            last_column = token.column;
            previous_data = &token;
            continue;
        }
        if (token.column <= last_column) {
            current->emplace_back();
            if (current_lines != nullptr) {
                current_lines->push_back(token.line);
            }
            if (scale_column) {
                current->back().push_back(scale_text.empty() ? "-1" : scale_text);
            }
        }
        current->back().push_back(token.text);
        last_column = token.column;
        previous_data = &token;
    }
    return result;
}

void LhaParser::addBlock(BlocksMap& blocks, const BlockName& name, const std::vector<Row>& rows) const {
    addBlock(blocks, name, rows, {}, std::string());
}

void LhaParser::addBlock(BlocksMap& blocks, const BlockName& name, const std::vector<Row>& rows,
                         const std::vector<std::int32_t>& lines, const std::string& source) const {
    const Prototype prototype = findPrototype(name);
    auto block = std::make_shared<LhaBlock>(prototype);
    TOLVARIN_LOG(DEBUG, "", name);
    // Columns a row has besides the scale the reader puts in front.
    const std::size_t scale_cells = prototype.global_scale ? 1 : 0;
    const std::size_t shape_cells = prototype.item_count > scale_cells ? prototype.item_count - scale_cells : 0;
    const bool wilson_input = isWilsonInput(prototype.block);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (row.empty()) {
            continue;
        }
        const std::string at = r < lines.size() ? rowLocation(source, lines[r]) : std::string();
        if (wilson_input) {
            checkWilsonCells(prototype, row, at);
        }
        // One cell where the block has an index and a value ("3  # m_s"):
        // either is missing, and the row would read as a value without id.
        if (row.size() - std::min(row.size(), scale_cells) == 1 && shape_cells >= 2) {
            throw std::runtime_error("LHA reader: row '" + row.back() + "' has an index but no value (or a value " +
                                     "but no index) in block " + prototype.block.canonical() +
                                     (at.empty() ? std::string() : " at " + at));
        }
        block->addElement(row, at);
        if (wilson_input) {
            const auto* element = dynamic_cast<const LhaElement<double>*>(block->getEntries().back().get());
            if (element != nullptr) {
                checkWilsonValue(prototype, row, element->getValue(), at);
            }
            warnUnlessKnownWilson(prototype, row, at);
        }
        // Cells that are not integers ("Q=", "abc", "1.5") are no index; a
        // row left with none would be an entry without id.
        if (shape_cells >= 2 && block->getEntries().back()->getId().parts().empty()) {
            std::string cells;
            for (std::size_t c = scale_cells; c < row.size(); ++c) {
                cells += (c == scale_cells ? "" : " ") + row[c];
            }
            throw std::runtime_error("LHA reader: row '" + cells + "' has no integer index in block " +
                                     prototype.block.canonical() + (at.empty() ? std::string() : " at " + at));
        }
    }
    BlockName key = prototype.block;
    key.to_upper();
    blocks.emplace(key, block);
}

std::shared_ptr<DBNode> LhaParser::toDBNode(BlocksMap blocks) const {
    auto root = std::make_shared<DBNode>();
    for (const auto& [key, block] : blocks) {
        const auto node = block->toDBNode();
        root->setGroup({key}, node->getGroup({key}));
        if (!node->contains("scale")) {
            continue;
        }
        const DBValue scale = node->get("scale");
        if (const auto* real = std::get_if<double>(&scale)) {
            root->set(*real, key, "scale");
        } else if (const auto* integer = std::get_if<int>(&scale)) {
            root->set(static_cast<double>(*integer), key, "scale");
        } else {
            TOLVARIN_LOG(WARN, "", "Expected numeric 'scale' for block " + textForm(key) + " but got variant index " +
                                      std::to_string(scale.index()));
        }
    }
    return root;
}

std::vector<std::int32_t> LhaParser::headerLines(const std::string& text, const BlockName& block) const {
    BlockName wanted = block;
    wanted.to_upper();
    std::vector<std::int32_t> lines;
    const std::vector<Token> tokens = tokenize(text);
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].type != TokenType::BLOCK || tokens[i + 1].line != tokens[i].line) {
            continue;
        }
        BlockName name(tokens[i + 1].text);
        name.to_upper();
        if (name == wanted) {
            lines.push_back(tokens[i].line + 1);
        }
    }
    return lines;
}

std::shared_ptr<DBNode> LhaParser::parse(const std::string& text) const { return parseFrom(text, std::string()); }

std::shared_ptr<DBNode> LhaParser::parseFrom(const std::string& text, const std::string& source) const {
    refuseControlBytes(text, source);
    RowLines lines;
    const RowsMap rows = scan(tokenize(text), false, source, &lines);
    BlocksMap blocks;
    for (const auto& [name, block_rows] : rows) {
        addBlock(blocks, name, block_rows, lines[name], source);
    }
    TOLVARIN_LOG(DEBUG, "", "LHA file parsed.");
    return toDBNode(blocks);
}

std::shared_ptr<DBNode> LhaParser::readFromFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        TOLVARIN_FAIL(std::runtime_error, "FileError", "Unable to open file:", path);
    }
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        TOLVARIN_FAIL(std::runtime_error, "FileError", "Unable to read file:", path);
    }
    return parseFrom(content, path);
}

std::string LhaParser::writeToString(const std::string& path, const std::shared_ptr<DBNode>& root) const {
    if (!root) {
        TOLVARIN_FAIL(std::runtime_error, "LhaParser", "writeToFile: root is null");
    }
    const PrototypeSet known_set = writerPrototypes(path);
    // A fixed order (by name) for the blocks that have a layout, so that the
    // same tree always gives the same file.
    std::vector<Prototype> known(known_set.begin(), known_set.end());
    std::sort(known.begin(), known.end(),
              [](const Prototype& a, const Prototype& b) { return blockNameLess(a.block, b.block); });
    const auto findKnown = [&](const std::string& name) -> std::optional<Prototype> {
        for (const auto& prototype : known) {
            if (prototype.block == name) {
                return prototype;
            }
        }
        return std::nullopt;
    };

    const std::optional<double> ew_scale = electroweakScale(*root);
    const std::optional<BlockEntries> merged = mergedWilsonGroups(*root);
    // The Q= of a Wilson block: the matching scale, else the block's own,
    // with the rows at other scales of their own in sections of their own.
    const auto writeWilson = [&](std::ostream& out, const Prototype& prototype, const BlockEntries& entries) {
        std::optional<double> scale = ew_scale;
        const auto own = entries.find(BlockName("scale"));
        if (!scale && own != entries.end()) {
            if (const auto* real = std::get_if<double>(&own->second)) {
                scale = *real;
            } else if (const auto* integer = std::get_if<int>(&own->second)) {
                scale = static_cast<double>(*integer);
            }
        }
        writeFwcoefBlock(out, prototype, entries, scale.has_value(), scale.value_or(0.0), !ew_scale.has_value());
    };

    std::ostringstream out;
    std::vector<BlockName> written;
    for (const auto& prototype : known) {
        if (!root->contains(prototype.block)) {
            continue;
        }
        written.push_back(prototype.block);
        const BlockEntries entries = root->getGroup({prototype.block});
        const std::string name = prototype.block.canonical();
        if (name == "FWCOEF") {
            writeWilson(out, prototype, merged ? *merged : entries);
        } else if (name == "IMFWCOEF") {
            writeWilson(out, prototype, merged ? collectImaginaryParts(*merged) : entries);
        } else if (name == "FOBS" || name == "FOBSSM" || name == "FOBSERR") {
            writeFobsBlock(out, prototype, entries);
        } else if (name == "FMASS") {
            writeFmassBlock(out, prototype, entries);
        } else if (name == "FCONST" || name == "FBAG") {
            writeFconstBlock(out, prototype, entries);
        } else if (name == "FCONSTRATIO") {
            writeConstantRatioBlock(out, prototype, entries);
        } else if (name == "FLIFE") {
            writeLifetimeBlock(out, prototype, entries);
        } else {
            writeGenericBlock(out, prototype, entries);
        }
    }

    std::vector<BlockName> sorted = root->get_keys();
    std::stable_sort(sorted.begin(), sorted.end(), blockNameLess);
    for (const auto& key : sorted) {
        if (std::find(written.begin(), written.end(), key) != written.end()) {
            continue;
        }
        const BlockEntries entries = root->getGroup({key});
        Prototype prototype = defaultPrototype(key);
        prototype.global_scale = entries.count(BlockName("scale")) != 0;
        writeGenericBlock(out, prototype, entries, false);
    }

    for (const auto& key : sorted) {
        const std::string name = key.canonical();
        const std::string im_name = "IM" + name;
        if (startsWith(name, "IM") || root->contains(im_name)) {
            continue;
        }
        const bool from_merged = name == "FWCOEF" && merged;
        const BlockEntries imaginary = collectImaginaryParts(from_merged ? *merged : root->getGroup({key}));
        if (imaginary.empty()) {
            continue;
        }
        Prototype prototype = findKnown(im_name).value_or(defaultPrototype(BlockName(im_name)));
        if (!findKnown(im_name)) {
            prototype.global_scale = imaginary.count(BlockName("scale")) != 0;
        }
        if (im_name == "IMFWCOEF") {
            writeWilson(out, prototype, imaginary);
        } else {
            writeGenericBlock(out, prototype, imaginary, findKnown(im_name).has_value());
        }
    }
    return out.str();
}

void LhaParser::writeToFile(const std::string& path, const std::shared_ptr<DBNode>& root) const {
    const std::string text = writeToString(path, root);
    AtomicFileWriter file(path);
    if (!file.is_open()) {
        TOLVARIN_FAIL(std::runtime_error, "LhaParser", "Cannot open output file:", path);
    }
    file.stream() << text;
    if (!file.commit()) {
        TOLVARIN_FAIL(std::runtime_error, "LhaParser", "Cannot write output file:", path);
    }
}
