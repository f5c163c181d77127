#pragma once

#include <string>
#include <vector>

// The class a MARTY model name refers to in a model file (a C++ header), and
// whether it is a class template. Reads the file anew at every call.
struct ResolvedModelClass {
    std::string className;
    bool isTemplate = false;
};

class ModelFileChecker {
public:
    explicit ModelFileChecker(std::string path);

    // The whole file without carriage returns; "Cannot open MARTY model
    // file: <path>" when it cannot be read.
    std::string readContents() const;
    // name, NAME, name_lower, name + "_Model" in the three cases; empties and
    // repeats dropped.
    static std::vector<std::string> modelClassCandidates(const std::string& name);
    static std::string regexEscape(const std::string& text);
    // A template definition is tried before a plain one; isTemplate is set
    // only on a match.
    static bool hasClassDefinition(const std::string& contents, const std::string& className, bool& isTemplate);
    // The first candidate defined in the file; otherwise "Cannot resolve MARTY
    // model class for mty_model_name='<name>' in file '<path>'. Tried class
    // names: <candidates>.".
    ResolvedModelClass resolveModelClass(const std::string& name) const;
    bool isAnyModelTemplate() const;

private:
    std::string path;
};
