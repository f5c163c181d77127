/*
 * Cuts text into a flat list of tokens, each stamped with its line and its place on that line. One
 * loop walks a single position forward; at each stop it tries the number scan first, then the two
 * keywords, then the class of the current character. Line feeds and blanks yield no token and show
 * only through the line, column and joined values. Every branch moves the position by at least one
 * character, which is what ends the loop.
 */
#include "DataBase/adapters/LhaTokenizer.h"

#include <cstddef>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isWordChar(char c) { return isAsciiLetter(c) || isDigit(c) || c == '_' || c == '=' || c == '.'; }

// Carriage returns count as blanks so that CRLF files read like LF files.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The other-text class stops where a comment or a new line begins.
bool endsText(char c) { return c == '#' || c == '\n' || c == '\r'; }

// The keyword must be passed in lower case, since only the text is folded. No word boundary is
// checked, so "blocks" gives a BLOCK token and then the joined word "s".
bool startsWithKeyword(std::string_view text, std::size_t pos, std::string_view keyword) {
    // The subtraction is unsigned, so pos must not exceed the text's size.
    if (text.size() - pos < keyword.size()) {
        return false;
    }
    for (std::size_t k = 0; k < keyword.size(); ++k) {
        char c = text[pos + k];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != keyword[k]) {
            return false;
        }
    }
    return true;
}

std::size_t skipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    return i;
}

}  // namespace

std::size_t LhaTokenizer::numberLength(std::string_view text, std::size_t pos) {
    std::size_t i = pos;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const std::size_t int_begin = i;
    i = skipDigits(text, i);
    const bool has_int_digits = i > int_begin;
    if (i < text.size() && text[i] == '.') {
        const std::size_t frac_end = skipDigits(text, i + 1);
        // "5." passes as a number of length 2 and ".5" passes too, but "." and "-." have no digit
        // on either side.
        if (!has_int_digits && frac_end == i + 1) {
            return 0;  // a lone point is a word, not a number
        }
        i = frac_end;
    } else if (!has_int_digits) {
        return 0;
    }
    if (i < text.size()) {
        const char marker = text[i];
        if (marker == 'e' || marker == 'E' || marker == 'd' || marker == 'D') {
            std::size_t j = i + 1;
            if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
                ++j;
            }
            const std::size_t exp_end = skipDigits(text, j);
            // The marker counts only when digits follow. For "1e+x" i stays after the 1, so the
            // length is 1 and "e" starts the next token.
            if (exp_end > j) {
                i = exp_end;
            }
        }
    }
    return i - pos;
}

std::vector<Token> LhaTokenizer::tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::size_t pos = 0;
    // Where the last token kept on the current line ended (npos: none yet).
    std::size_t last_end = std::string_view::npos;
    while (pos < text.size()) {
        const char c = text[pos];
        TokenType type;
        std::size_t length = numberLength(text, pos);
        if (length > 0) {
            type = TokenType::NUMBER;
        } else if (startsWithKeyword(text, pos, "block")) {
            type = TokenType::BLOCK;
            length = 5;
        } else if (startsWithKeyword(text, pos, "decay")) {
            type = TokenType::DECAY;
            length = 5;
        } else if (c == '\n') {
            ++line;
            column = 0;
            // Clearing this keeps the first token of a line from counting as joined.
            last_end = std::string_view::npos;
            ++pos;
            continue;
        } else if (isBlank(c)) {
            while (pos < text.size() && isBlank(text[pos])) {
                ++pos;
            }
            continue;
        } else if (c == '#') {
            length = 1;
            while (pos + length < text.size() && text[pos + length] != '\n' && text[pos + length] != '\r') {
                ++length;
            }
            type = TokenType::COMMENT;
        } else if (isWordChar(c)) {
            length = 1;
            while (pos + length < text.size() && isWordChar(text[pos + length])) {
                ++length;
            }
            type = TokenType::WORD;
        } else {
            // Blanks and digits are swallowed too: "(a 12" is one TEXT token, with no NUMBER
            // inside.
            length = 1;
            while (pos + length < text.size() && !endsText(text[pos + length])) {
                ++length;
            }
            type = TokenType::TEXT;
        }
        // Skipped blanks advance pos but not last_end, so the two are equal only when the tokens
        // touch.
        tokens.push_back(Token{type, std::string(text.substr(pos, length)), line, column, last_end == pos});
        ++column;
        pos += length;
        last_end = pos;
    }
    return tokens;
}
