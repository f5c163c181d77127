#pragma once

#include <string>

// The file whose text a reader parses on this thread, so that the messages
// of `parse`, which sees only the text, can name it. A reader's readFromFile
// holds one scope for the length of its parse; scopes nest.
class ParsedFileScope {
public:
    explicit ParsedFileScope(const std::string& path);
    ~ParsedFileScope();
    ParsedFileScope(const ParsedFileScope&) = delete;
    ParsedFileScope& operator=(const ParsedFileScope&) = delete;

    // The path of the innermost scope of this thread, null outside every scope.
    static const std::string* current();

private:
    const std::string* outer_;
};
