#pragma once

#include "ExternalIntegration/MartyInterface/adapters/IMartyPathProxy.h"

#include <memory>
#include <optional>
#include <string>

// The names of every file of one MARTY task (a Wilson coefficient of a
// model, in one generation mode) in the MARTY cache and the template
// directory. Composes names only; constructing one makes the cache
// directory, private to the user (ensure_private_directory).
//
// The names double as file names and as text inside generated programs, so
// they are checked: the coefficient must be a C++ identifier, the model name
// must not be empty, "." or "..", nor hold "/", "\", NUL or a control
// character ("Invalid MARTY name: '<name>'"). Blanks and "+" are allowed.
//
// In a mode other than "full", every name that holds the model, except the
// model's coefficient table and the mapping files, holds the model name
// followed by "__" and the mode ("-" written "_"), so that the tasks of one
// coefficient and model in different modes never share a file.
class FileNameManager {
public:
    FileNameManager(const std::string& wilson, const std::string& model, std::shared_ptr<IMartyPathProxy> proxy,
                    const std::string& mode = "full");

    // A new object over the library facade's MARTY paths. An empty
    // coefficient name fails with "FileNameManager must be initialized with
    // Wilson and model parameters." before anything is made; an empty model
    // name is an invalid name, as "a/b" and ".." are.
    static std::shared_ptr<FileNameManager> getInstance(const std::string& wilson, const std::string& model,
                                                        const std::string& mode = "full");

    // Replace the port's answers for every object built while set; for
    // tests and outside callers. Not guarded: set them while no object is
    // being built.
    static void setTestingRoots(const std::string& outputRoot, const std::string& templateRoot,
                                const std::string& assetsRoot);
    static void clearTestingRoots();

    static std::string toLowercase(std::string text);
    static std::string ensureTrailingSlash(const std::string& text);
    // The model part of the task's names: the model name, with "__" and the
    // mode outside "full".
    static std::string modeQualifiedName(const std::string& model, const std::string& mode);

    std::string getOutputDir() const;
    std::string getTemplateDir() const;
    std::string getGeneratedFileName() const;
    std::string getExecutableFileName() const;
    std::string getLibDir() const;
    std::string getNumParamFileName() const;
    std::string getParamFileName() const;
    std::string getNumGeneratedFileName() const;
    std::string getNumExecutableFileName() const;
    // "h" or "cpp"; anything else fails with "Unsupported extension".
    std::string getHelperFileName(const std::string& extension) const;
    std::string getBaseHelperFileName(const std::string& extension) const;
    std::string getCsvWilsonFileName() const;
    std::string getSmMappingFileName() const;
    std::optional<std::string> getBsmMappingFileName() const;
    std::string getjsondbmodel() const;

    // The library the symbolic program writes: W + "_" + the model part.
    std::string getLibraryName() const;
    const std::string& getWilsonName() const { return wilsonName; }
    const std::string& getModelName() const { return modelName; }
    const std::string& getMode() const { return mode; }

private:
    std::shared_ptr<IMartyPathProxy> pathProxy;
    std::string wilsonName;
    std::string modelName;
    std::string mode;
    std::string taskModelName;  // modeQualifiedName(modelName, mode)
    std::string wilsonNameLower;
    std::string taskModelNameLower;
    std::string outputDir;
    std::string templateDir;
    std::string smMappingFile;
    std::optional<std::string> bsmMappingFile;

    static std::string testingOutputRoot;
    static std::string testingTemplateRoot;
    static std::string testingAssetsRoot;
};
