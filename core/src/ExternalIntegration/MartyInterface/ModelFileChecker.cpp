#include "ExternalIntegration/MartyInterface/ModelFileChecker.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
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
        for (char& c : text) c = static_cast<char>(convert(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string upper = mapped(::toupper);
    const std::string lower = mapped(::tolower);
    std::vector<std::string> candidates;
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

bool ModelFileChecker::hasClassDefinition(const std::string& contents, const std::string& className,
                                          bool& isTemplate) {
    const std::string name = regexEscape(className);
    const std::regex templated("(?:^|[\\s;{}])template\\s*<[^>]*>\\s*class\\s+" + name +
                               "\\b\\s*(?:final\\s*)?(?::|\\{|$)");
    if (std::regex_search(contents, templated)) {
        isTemplate = true;
        return true;
    }
    const std::regex plain("(?:^|[\\s;{}])class\\s+" + name + "\\b\\s*(?:final\\s*)?(?::|\\{|$)");
    if (std::regex_search(contents, plain)) {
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

bool ModelFileChecker::isAnyModelTemplate() const {
    static const std::regex pattern("(?:template\\s*<[^>]*>\\s*)class\\s+[A-Za-z_]\\w*\\s*(?::|\\{|$)");
    return std::regex_search(readContents(), pattern);
}
