#pragma once

#include <string_view>
#include <vector>

#include "DataBase/adapters/LhaToken.h"

// Cuts LHA-family text into tokens with a hand-written scanner: one pass,
// no backtracking, so neither the length of a line nor of the file can
// exhaust the stack. At every position the first matching class wins, in
// the order of TokenType (number, keyword, line feed, blanks, comment,
// word, other text).
class LhaTokenizer {
public:
    static std::vector<Token> tokenize(std::string_view text);

    // Length of the number starting at text[pos], 0 when there is none:
    // an optional sign, digits with an optional point (or a point and
    // digits), then an optional exponent e/E/d/D with an optional sign.
    static std::size_t numberLength(std::string_view text, std::size_t pos);
};
