#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/IParser.h"

// Reader and writer of the library's JSON files. The top level is an object;
// numbers become reals, arrays become nodes keyed "0", "1", ...; null is
// refused. Commas between members are optional. Every failure is a
// std::runtime_error with a fixed text and writes no log line.
class JSONParser : public IParser {
public:
    // Deeper nesting is refused so that a broken or hostile file cannot
    // exhaust the stack of the recursive reader.
    static constexpr int kMaxDepth = 512;

    std::shared_ptr<DBNode> parse(const std::string& text) const override;
    void writeToFile(const std::string& path, const std::shared_ptr<DBNode>& root) const override;
    std::shared_ptr<DBNode> readFromFile(const std::string& path) const override;

    // The reader's steps: each reads at `pos` and leaves `pos` behind what it read.
    void skipWhitespace(const std::string& text, std::size_t& pos) const;
    std::shared_ptr<DBNode> parseObject(const std::string& text, std::size_t& pos, int depth = 0) const;
    std::shared_ptr<DBNode> parseArray(const std::string& text, std::size_t& pos, int depth = 0) const;
    DBValue parseValue(const std::string& text, std::size_t& pos, int depth = 0) const;
    std::string parseString(const std::string& text, std::size_t& pos) const;
    double parseNumber(const std::string& text, std::size_t& pos) const;
};
