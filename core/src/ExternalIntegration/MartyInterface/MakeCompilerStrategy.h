#pragma once

#include "ExternalIntegration/MartyInterface/CompilerStrategy.h"

#include <filesystem>
#include <string>

// The numeric program of a task: built with make in its library directory
// and run once per evaluation.
class MakeCompilerStrategy : public CompilerStrategy {
public:
    using CompilerStrategy::CompilerStrategy;

    // library directory, numeric program: make when the program is not
    // built, then <program> -Q <qMatch as %f> [--param-file <f>]
    // [--output-file <f>].
    void compile_run(const std::string& libraryDir, const std::string& executable) override;
    // make, default target, in libraryDir.
    void compile(const std::string& libraryDir, const std::string& executable) override;

    double qMatch = 80.379;
    std::filesystem::path paramFile;
    std::filesystem::path outputFile;
};
