/*
 * Decides for each line of the example whether to copy, replace or extend it. The first matching
 * test wins, so the marker tests must stay ahead of the others.
 */
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/LineProcessor.h"

#include <utility>

LineProcessor::LineProcessor(IncludeManager includeManager, MartyFileWriter writer, bool rewriteAfterMarker)
    : includeManager(includeManager), writer(std::move(writer)), rewriteAfterMarker(rewriteAfterMarker) {}

void LineProcessor::processLine(std::ostream& out, const std::string& line) {
    const auto contains = [&line](const char* text) { return line.find(text) != std::string::npos; };
    if (contains("//42") && !rewriteAfterMarker) {
        markerSeen = true;
        out << line << "\n";
    } else if (markerSeen && !rewriteAfterMarker) {
        out << line << "\n";
    } else if (contains("int main")) {
        // Replaces the whole line and supplies the brace, so the example must open main's body on
        // this same line.
        out << "int main(int argc, char** argv) {\n";
    } else if (contains("return 0;")) {
        // The order is fixed: the argument code declares the paths the reader opens, and the
        // reader declares the `param` the output code evaluates.
        writer.add_argpars(out);
        writer.add_input_reader(out);
        writer.add_output_writer(out);
        out << line << "\n";
    } else if (contains("using namespace")) {
        out << "#include <fstream>\n#include <stdexcept>\n#include <string>\n#include \"csv_helper.h\"\n";
        out << line << "\n";
    } else {
        out << line << "\n";
    }
}
