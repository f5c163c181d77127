/*
 * Streams a source line by line through the processor, which writes its own result to the output,
 * and hands parameter maps on to the param writer unchanged.
 */
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/ModelWriter.h"

#include <utility>

ModelWriter::ModelWriter(LineProcessor processor, ParamWriter paramWriter)
    : processor(std::move(processor)), paramWriter(paramWriter) {}

void ModelWriter::writeModel(std::istream& in, std::ostream& out) {
    std::string line;
    while (std::getline(in, line)) {
        processor.processLine(out, line);
    }
}

void ModelWriter::writeParam(std::ostream& out, const std::unordered_map<std::string, double>& values) const {
    paramWriter.writeParams(out, values);
}
