#pragma once

#include <string>

// Builds and runs one program of a MARTY task (a model and a coefficient).
// Whether the program is built is read from the file system at every call:
// a file of non-zero size counts as built.
class CompilerStrategy {
public:
    CompilerStrategy(std::string modelName, std::string wilsonName);
    virtual ~CompilerStrategy() = default;

    // Builds when check_if_compile(second) is false, then runs the program.
    virtual void compile_run(const std::string& first, const std::string& second) = 0;
    virtual void compile(const std::string& first, const std::string& second) = 0;
    // True when `executable` exists with a size above zero (logs "Already
    // compiled !" at DEBUG).
    virtual bool check_if_compile(const std::string& executable);

protected:
    std::string modelName;
    std::string wilsonName;
};
