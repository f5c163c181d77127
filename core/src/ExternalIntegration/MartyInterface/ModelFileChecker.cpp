/*
 * Finds which class in a model file a given name means, by searching the text with regular
 * expressions rather than parsing C++. resolveModelClass reads the file once, spells the name in
 * several ways and tests each spelling with hasClassDefinition, which takes its patterns from a
 * process-wide cache guarded by a mutex. That cache depends on the class name alone, so editing a
 * model file cannot make it stale.
 */
#include "ExternalIntegration/MartyInterface/ModelFileChecker.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <utility>

ModelFileChecker::ModelFileChecker(std::string path) : path(std::move(path)) {}

std::string ModelFileChecker::readContents() const {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("Cannot open MARTY model file: " + path);
    }
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    contents.erase(std::remove(contents.begin(), contents.end(), '\r'), contents.end());
    return contents;
}

std::vector<std::string> ModelFileChecker::modelClassCandidates(const std::string& name) {
    const auto mapped = [&name](int (*convert)(int)) {
        std::string text = name;
        // The cast to unsigned char matters: toupper and tolower are undefined for negative
        // values, which a plain char may hold.
        for (char& c : text) c = static_cast<char>(convert(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string upper = mapped(::toupper);
    const std::string lower = mapped(::tolower);
    std::vector<std::string> candidates;
    // The order is a priority, since the first defined candidate wins. "THDM" yields THDM, thdm,
    // THDM_Model and thdm_Model; an empty name leaves just _Model.
    for (const std::string& text :
         {name, upper, lower, name + "_Model", upper + "_Model", lower + "_Model"}) {
        if (!text.empty() && std::find(candidates.begin(), candidates.end(), text) == candidates.end()) {
            candidates.push_back(text);
        }
    }
    return candidates;
}

std::string ModelFileChecker::regexEscape(const std::string& text) {
    static const std::string special = "$()*+.?[\\]^{|}";
    std::string escaped;
    for (char c : text) {
        if (special.find(c) != std::string::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

namespace model_file_checker_detail {

struct ClassPatterns {
    std::regex templated;
    std::regex plain;
};

// Every readiness test of a cache checks the model file, so each class
// name's patterns are compiled once per process; searching a compiled
// pattern from several threads at once is safe.
std::shared_ptr<const ClassPatterns> class_patterns(const std::string& className) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const ClassPatterns>> compiled;
    // The lock covers lookup and compilation, while searches run after its release. A compilation
    // that throws leaves a null entry, which the next call tries to fill again.
    const std::lock_guard<std::mutex> lock(mutex);
    auto& patterns = compiled[className];
    if (!patterns) {
        const std::string name = ModelFileChecker::regexEscape(className);
        // After the name and an optional final, a colon, an opening brace or an end match must
        // follow, so the forward declaration "class X;" does not count as a definition.
        patterns = std::make_shared<const ClassPatterns>(ClassPatterns{
            std::regex("(?:^|[\\s;{}])template\\s*<[^>]*>\\s*class\\s+" + name + "\\b\\s*(?:final\\s*)?(?::|\\{|$)"),
            std::regex("(?:^|[\\s;{}])class\\s+" + name + "\\b\\s*(?:final\\s*)?(?::|\\{|$)")});
    }
    return patterns;
}

}  // namespace model_file_checker_detail

bool ModelFileChecker::hasClassDefinition(const std::string& contents, const std::string& className,
                                          bool& isTemplate) {
    // Both patterns hold the name literally.
    if (contents.find(className) == std::string::npos) return false;
    const auto patterns = model_file_checker_detail::class_patterns(className);
    // The plain pattern also matches "template <int T> class X {", because a space precedes class,
    // so testing it first would report templates as plain classes.
    if (std::regex_search(contents, patterns->templated)) {
        isTemplate = true;
        return true;
    }
    if (std::regex_search(contents, patterns->plain)) {
        isTemplate = false;
        return true;
    }
    return false;
}

ResolvedModelClass ModelFileChecker::resolveModelClass(const std::string& name) const {
    const std::string contents = readContents();
    const std::vector<std::string> candidates = modelClassCandidates(name);
    for (const std::string& candidate : candidates) {
        bool isTemplate = false;
        if (hasClassDefinition(contents, candidate, isTemplate)) {
            return {candidate, isTemplate};
        }
    }
    std::string tried;
    for (const std::string& candidate : candidates) {
        tried += (tried.empty() ? "" : ", ") + candidate;
    }
    throw std::runtime_error("Cannot resolve MARTY model class for mty_model_name='" + name + "' in file '" + path +
                             "'. Tried class names: " + tried + ".");
}

// Tells whether the file holds at least one class template, whatever its name; for one particular
// class, use resolveModelClass.
bool ModelFileChecker::isAnyModelTemplate() const {
    static const std::regex pattern("(?:template\\s*<[^>]*>\\s*)class\\s+[A-Za-z_]\\w*\\s*(?::|\\{|$)");
    return std::regex_search(readContents(), pattern);
}
