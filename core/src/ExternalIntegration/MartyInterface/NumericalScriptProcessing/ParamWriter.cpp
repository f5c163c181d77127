/*
 * Prints a parameter map as comma-separated lines; their order is the hash map's and so
 * unspecified.
 */
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/ParamWriter.h"

#include "Common/StringUtils.h"

void ParamWriter::writeParams(std::ostream& out, const std::unordered_map<std::string, double>& values) const {
    for (const auto& [name, value] : values) {
        out << name << "," << shortest_real(value) << "\n";
    }
}
