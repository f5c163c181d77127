#pragma once

#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/LineProcessor.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/ParamWriter.h"

#include <istream>
#include <ostream>
#include <string>
#include <unordered_map>

// Feeds the example source through the line processor; writes parameter
// lists.
class ModelWriter {
public:
    ModelWriter(LineProcessor processor, ParamWriter paramWriter);
    // Stops at the first failed read.
    void writeModel(std::istream& in, std::ostream& out);
    void writeParam(std::ostream& out, const std::unordered_map<std::string, double>& values) const;

private:
    LineProcessor processor;
    ParamWriter paramWriter;
};
