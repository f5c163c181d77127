#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

// The kinds of data-file parser.
struct ParserFactory {
    enum Type : std::int32_t { JSON = 0, YAML = 1, LHA = 2 };
};

// The file extensions of each parser kind, with their leading point and in
// lower case; a path's extension is looked up exactly as written.
inline const std::map<ParserFactory::Type, std::unordered_set<std::string>> PARSER_EXTENSIONS{
    {ParserFactory::JSON, {".json"}},
    {ParserFactory::YAML, {".yml", ".yaml"}},
    {ParserFactory::LHA, {".lha", ".slha", ".flha"}},
};
