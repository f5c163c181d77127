#pragma once

#include <cstdint>
#include <string>

// Token classes of LHA-family text. The values are stable: they appear in
// the reader's VERBOSE log lines.
enum class TokenType : std::int32_t {
    NUMBER = 0,   // 1.5, -.5, 12, 1E+02, 1.5d3, -11
    INTEGER = 1,  // never produced: integers are NUMBER tokens
    BLOCK = 2,    // the keyword "block", any letter case
    DECAY = 3,    // the keyword "decay", any letter case
    NEWLINE = 4,  // a line feed (not stored)
    SPACE = 5,    // blanks, tabs and carriage returns (not stored)
    COMMENT = 6,  // "#" to the end of the line
    WORD = 7,     // letters, digits, "_", "=" and "."
    TEXT = 8,     // anything else, up to "#" or the end of the line
};

struct Token {
    TokenType type = TokenType::TEXT;
    std::string text;
    std::int32_t line = 0;    // line feeds before the token
    std::int32_t column = 0;  // index among the tokens kept on its line
    // Written right after the previous token of its line, with no blank
    // between ("0.125abc" is the number 0.125 joined by the word abc).
    bool joined = false;
};
