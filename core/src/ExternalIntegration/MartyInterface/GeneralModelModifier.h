#pragma once

#include "ExternalIntegration/MartyInterface/ModelModifier.h"

#include <optional>
#include <string>
#include <vector>

// Turns a Standard-Model template of one Wilson coefficient into the
// symbolic program of one task: declares the task's model class, includes
// the model file and the MARTY header, records the model signature and
// filters diagrams by particle content. Three modes, fixed at construction:
// - tree-first (usesGenericTreeFirst): the template's one-loop calculation is
//   probed at tree level first and falls back to one loop when that is zero;
// - regprop split (usesRegPropSplit: C9, CP9, CP10 with bsmOnly): the
//   coefficient is built in non-photon, photon (and for CP10 scalar and
//   vector) pieces at one loop when the tree level vanishes;
// - plain: the template with its model declaration and library name edited.
//
// modelName is the model part of the task's library name (see
// FileNameManager::modeQualifiedName); the generated program empties and
// writes libs/<wilson>_<modelName> below its working directory, with
// std::filesystem, never through a shell.
class GeneralModelModifier : public ModelModifier {
public:
    GeneralModelModifier(std::string wilsonName, std::string modelName, std::string mtyModelName,
                         std::string modelFilePath, std::optional<int> templateIndex, bool smLikeFilter,
                         bool bsmOnly, bool targetModel, bool genericTreeFirst);
    GeneralModelModifier(std::string wilsonName, std::string modelName, std::string modelFilePath,
                         std::optional<int> templateIndex);

    bool usesRegPropSplit() const;
    bool usesGenericTreeFirst() const;

    void modifyLine(std::string& line) override;
    void addLine(std::ostream& out, const std::string& line) override;

    // The anonymous namespace of the two diagram filters (SM-like, BSM-only).
    static std::string makeSmFilterHelper();
    // Buffers one model.computeWilsonCoefficients statement; true when the
    // line was taken.
    bool consumeTreeSafeWilsonCall(std::ostream& out, const std::string& line, bool pairReturn, bool countGraphs);
    void emitTreeSafeWilsonCall(std::ostream& out, bool pairReturn, bool countGraphs);
    static void replaceWilsonOrderArgument(std::string& line);
    static std::string resolveModelInstantiation(const std::string& mtyModelName, const std::string& modelFilePath,
                                                 std::optional<int> templateIndex);
    // "TOLVARIN_MARTY_MODEL_SIGNATURE: <instantiation>; path=<normal path>;
    // fnv1a64=<hash>".
    static std::string modelSignature(const std::string& mtyModelName, const std::string& modelFilePath,
                                      std::optional<int> templateIndex);
    // 16 lower-case hexadecimal digits of the file's FNV-1a 64-bit hash.
    static std::string fingerprintModelFile(const std::string& path);

private:
    // How the rewritten calculate function returns: prefix + E + suffix for
    // the first addFunction line's expression E, or prefix + zero + suffix
    // for a "return 0;" met first.
    struct ReturnForm {
        std::string failure;  // message for an addFunction line without E
        std::string prefix;
        std::string suffix;
        std::string zero;
    };
    // The calculate-body rules that tree-first and split modes share: library
    // lines dropped, one return, the line "}" closing the function. True when
    // the line was handled.
    bool addCalculateTail(std::ostream& out, const std::string& line, const ReturnForm& form);
    void addPlainLine(std::ostream& out, const std::string& line);
    void addTreeFirstLine(std::ostream& out, const std::string& line);
    void addSplitLine(std::ostream& out, const std::string& line);
    void writeHeaderBlock(std::ostream& out, const std::string& line) const;
    void writeFilterBlock(std::ostream& out, const std::string& line) const;
    void writeCalculateSignature(std::ostream& out, const std::string& line);
    void writeTreeFirstMain(std::ostream& out) const;
    void writeSplitMain(std::ostream& out) const;
    std::string libraryRemoval(const std::string& indent) const;

    std::string modelName;
    std::string mtyModelName;
    std::string modelFilePath;
    std::string martyHeaderPath;
    std::optional<int> templateIndex;
    bool smLikeFilter;
    bool bsmOnly;
    bool targetModel;
    bool genericTreeFirst;
    bool insideCalculate = false;
    bool mainWritten = false;
    bool returnWritten = false;
    std::string calculateName;
    bool collectingWilsonCall = false;
    std::vector<std::string> wilsonCallLines;
    std::string modelClass;
    bool modelClassIsTemplate = false;
    std::string modelInstantiation;
};
