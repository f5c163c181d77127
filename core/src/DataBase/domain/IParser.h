#pragma once

#include <memory>
#include <string>

class DBNode;

// A reader and writer of one data-file format. Every failure is thrown.
class IParser {
public:
    virtual ~IParser() = default;

    // Reads a whole document held in memory.
    virtual std::shared_ptr<DBNode> parse(const std::string& text) const = 0;
    virtual void writeToFile(const std::string& path, const std::shared_ptr<DBNode>& root) const = 0;
    virtual std::shared_ptr<DBNode> readFromFile(const std::string& path) const = 0;
};
