/*
 * Builds a task's numeric program with make and runs it at the scale qMatch. compile_run calls
 * compile only when check_if_compile does not accept the executable, then assembles the command
 * from the public fields, which the caller must therefore set beforehand.
 */
#include "ExternalIntegration/MartyInterface/MakeCompilerStrategy.h"

#include "Common/StringUtils.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "ExternalIntegration/MartyInterface/CommandExecution.h"

void MakeCompilerStrategy::compile(const std::string& libraryDir, const std::string&) {
    executeCommand(MartyCommand{{"make"}, libraryDir, "cd " + MartyRuntimeConfig::shell_quote(libraryDir) + " && make"});
}

void MakeCompilerStrategy::compile_run(const std::string& libraryDir, const std::string& executable) {
    if (!check_if_compile(executable)) {
        compile(libraryDir, executable);
    }
    // As printf's %f writes it, whatever the host program's locale.
    const std::string scale = format_real(qMatch, std::chars_format::fixed, 6);
    // The default qMatch of 80.379 gives "-Q 80.379000". The scale needs no quoting in the text
    // form, being only a formatted number.
    MartyCommand command{{executable, "-Q", scale}, {}, MartyRuntimeConfig::shell_quote(executable) + " -Q " + scale};
    // An empty path leaves its option out altogether. Arguments and display text grow together so
    // that the text keeps describing the command.
    if (!paramFile.empty()) {
        command.arguments.insert(command.arguments.end(), {"--param-file", paramFile.native()});
        command.display += " --param-file " + MartyRuntimeConfig::shell_quote(paramFile);
    }
    if (!outputFile.empty()) {
        command.arguments.insert(command.arguments.end(), {"--output-file", outputFile.native()});
        command.display += " --output-file " + MartyRuntimeConfig::shell_quote(outputFile);
    }
    executeCommand(command);
}
