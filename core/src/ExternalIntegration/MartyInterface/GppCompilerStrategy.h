#pragma once

#include "ExternalIntegration/MartyInterface/CommandExecution.h"
#include "ExternalIntegration/MartyInterface/CompilerStrategy.h"

#include <string>

// The symbolic program of a task: compiled with g++ against the MARTY
// installation and run in the MARTY cache directory, where it makes MARTY
// write the task's numeric library.
class GppCompilerStrategy : public CompilerStrategy {
public:
    // modeName: the task's generation mode, which picks its cache directory
    // names (FileNameManager).
    GppCompilerStrategy(std::string modelName, std::string wilsonName, std::string modeName = "full");

    // source, executable.
    void compile_run(const std::string& source, const std::string& executable) override;
    // g++ -o <executable> <source> -I<include> -L<lib> -Wl,-rpath,<lib>
    // -lmarty <libgfortran>. Fails under "MartyConfigError" without an
    // installation, and with the six-line libgfortran message when neither
    // g++ nor gfortran locates it; nothing is compiled then.
    void compile(const std::string& source, const std::string& executable) override;

    // The absolute path of an existing libgfortran.so as g++, else gfortran,
    // prints it; empty when neither does.
    static std::string locateLibgfortran();

private:
    static std::string captureCommandOutput(const std::string& tool);
    std::string modeName;
};
