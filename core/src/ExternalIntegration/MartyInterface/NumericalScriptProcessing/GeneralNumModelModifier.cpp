/*
 * Ties a numeric library's parameter header to the values and text written for it. Construction
 * does the reading: Extractor lists the declared parameters, the interpreter maps them to database
 * entries, and the setter turns each entry into values. Afterwards modify and createparamfile only
 * pass streams on to modelWriter.
 */
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/GeneralNumModelModifier.h"

#include "ExternalIntegration/MartyInterface/FileNameManager.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/Extractor.h"

#include <fstream>
#include <stdexcept>
#include <utility>

GeneralNumModelModifier::GeneralNumModelModifier(const std::string& wilsonName, const std::string& modelName,
                                                 const std::string& mtyModelName,
                                                 std::unique_ptr<SMParamSetter> setter,
                                                 std::shared_ptr<ICoreAPI<Model>> modelApi,
                                                 std::shared_ptr<IInterpreterPortsFactory> portsFactory,
                                                 bool rewriteAfterMarker, bool bsmOnly, bool targetModel,
                                                 const std::string& mode)
    : wilsonName(wilsonName),
      modelName(modelName),
      mode(mode),
      bsmOnly(bsmOnly),
      targetModel(targetModel),
      rewriteAfterMarker(rewriteAfterMarker),
      interpreter(mtyModelName, std::move(modelApi), std::move(portsFactory)),
      setter(std::move(setter)),
      fileWriter(wilsonName, modelName, bsmOnly, targetModel, mode),
      lineProcessor(includeManager, fileWriter, rewriteAfterMarker),
      modelWriter(lineProcessor, paramWriter) {
    // Runs last because it needs the interpreter and the setter in place. Members are initialized
    // in declaration order, so fileWriter and includeManager must stay declared before
    // lineProcessor, which is built from them.
    initializeParams();
}

void GeneralNumModelModifier::initializeParams() {
    const std::string header = FileNameManager::getInstance(wilsonName, modelName, mode)->getNumParamFileName();
    // Without its header the program would run on whatever defaults it has
    // and report success.
    if (!std::ifstream(header)) {
        throw std::runtime_error("Cannot open MARTY parameter header: " + header);
    }
    interpreted = interpreter.interpret(Extractor::extract(header));
    for (const auto& [name, param] : interpreted) {
        // One parameter may yield several keyed values. If a key turns up again, the value
        // assigned last stays.
        for (const auto& [key, value] : setter->setParam(name, param)) {
            values[key] = value;
        }
    }
}

void GeneralNumModelModifier::modify(std::istream& in, std::ostream& out) { modelWriter.writeModel(in, out); }

// Writes the table the caller passes, not the stored `values`, so other numbers can be written
// without changing this object.
void GeneralNumModelModifier::createparamfile(std::ostream& out,
                                              const std::unordered_map<std::string, double>& table) const {
    modelWriter.writeParam(out, table);
}
