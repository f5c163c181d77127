#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/BlockName.h"
#include "DataBase/adapters/LhaToken.h"
#include "DataBase/domain/IParser.h"
#include "DataBase/domain/LhaBlock.h"
#include "DataBase/domain/Prototype.h"

class DBNode;

// Reader and writer of LHA, SLHA and FLHA text. Reading keeps only the
// blocks whose name has a prototype in the parser's set; decay tables,
// metadata and unknown blocks are skipped with a log line. Writing knows
// the built-in prototypes of the destination's extension.
class LhaParser : public IParser {
public:
    using Row = std::vector<std::string>;
    // Raw rows per block, keyed by the prototype's name with all its aliases.
    using RowsMap = std::map<BlockName, std::vector<Row>>;
    // Typed blocks keyed by the upper-cased prototype name.
    using BlocksMap = std::map<BlockName, std::shared_ptr<LhaBlock>>;

    LhaParser() = default;

    std::shared_ptr<DBNode> parse(const std::string& text) const override;
    // Throws std::runtime_error "Unable to open file: <path>" when the file
    // cannot be opened.
    std::shared_ptr<DBNode> readFromFile(const std::string& path) const override;
    // Writes to a temporary file beside the destination and renames it over
    // the destination once every byte is written, so a failed export never
    // leaves a truncated file behind.
    void writeToFile(const std::string& path, const std::shared_ptr<DBNode>& root) const override;

    std::vector<Token> tokenize(const std::string& text) const;
    // Throws std::runtime_error, naming the line, for a BLOCK or DECAY
    // keyword without a name on its line, for a number glued to other text
    // in a numeric block ("0.125abc", "0,118") and for a word on a data line
    // of FWCOEF or IMFWCOEF ("nan", "xx").
    RowsMap parse_tokens(std::vector<Token> tokens, bool keep_comments) const;
    // Throws for a row of one cell, or without an integer index cell, in a
    // block of index and value, for a row of FWCOEF or IMFWCOEF other than
    // two operator codes, an order 00-02, a contribution 0-2 and a finite
    // value, and what the element constructor throws for a malformed row.
    // A Wilson coefficient row whose codes no registered coefficient has is
    // read, with a WARN.
    void addBlock(BlocksMap& blocks, const BlockName& name, const std::vector<Row>& rows) const;
    std::shared_ptr<DBNode> toDBNode(BlocksMap blocks) const;

    // The prototype sharing an alias with the upper-cased name, else the
    // default prototype, whose name is the empty text.
    Prototype findPrototype(BlockName name) const;
    void set_prototypes(const PrototypeSet& prototypes);

    // The lines (counting from 1, in text order) of the BLOCK lines that open
    // the block, its name matched in any letter case as in reading.
    std::vector<std::int32_t> headerLines(const std::string& text, const BlockName& block) const;

    // The text of the export, as writeToFile writes it to `path`.
    std::string writeToString(const std::string& path, const std::shared_ptr<DBNode>& root) const;

private:
    // The line (from 0) of each raw row, per block.
    using RowLines = std::map<BlockName, std::vector<std::int32_t>>;

    // parse, naming `source` (the file's path, or nothing) in every error.
    std::shared_ptr<DBNode> parseFrom(const std::string& text, const std::string& source) const;
    RowsMap scan(const std::vector<Token>& tokens, bool keep_comments, const std::string& source,
                 RowLines* row_lines) const;
    void addBlock(BlocksMap& blocks, const BlockName& name, const std::vector<Row>& rows,
                  const std::vector<std::int32_t>& lines, const std::string& source) const;

    PrototypeSet prototypes;
};
