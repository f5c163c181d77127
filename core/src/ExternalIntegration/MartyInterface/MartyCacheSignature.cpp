#include "ExternalIntegration/MartyInterface/MartyCacheSignature.h"

#include "ExternalIntegration/MartyInterface/MartyGenerationMode.h"
#include "ExternalIntegration/MartyInterface/ModelFingerprint.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace marty_cache_signature {

namespace fs = std::filesystem;

namespace {

std::string canonicalText(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) resolved = fs::absolute(path, error);
    return resolved.lexically_normal().native();
}

}  // namespace

const char* const kCacheAbiText = "TOLVARIN_MARTY_CACHE_ABI: pytolvarin-1.0.3-v5";

std::string generationModeLine(const std::string& wilsonName, bool smLikeFilter, bool bsmOnly, bool targetModel) {
    return "TOLVARIN_MARTY_GENERATION_MODE: " +
           marty_generation_mode::generationMode(wilsonName, smLikeFilter, bsmOnly, targetModel);
}

std::string fingerprintTemplateFile(const std::string& path) {
    return fnv1a64_of_file(path, "Cannot fingerprint MARTY template file: ");
}

std::string templatePath(const std::string& wilsonName, const FileNameManager& layout) {
    const fs::path directory = layout.getTemplateDir();
    const fs::path path = directory / (wilsonName + ".cpp");
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        // The directory as the user gave it, without the layout's trailing separator.
        const fs::path shown = directory.filename().empty() ? directory.parent_path() : directory;
        throw std::runtime_error("no MARTY template for " + wilsonName + " in " + shown.native());
    }
    return path.native();
}

std::string templateSignatureLine(const std::string& wilsonName, const FileNameManager& layout) {
    const std::string path = templatePath(wilsonName, layout);
    const std::string hash = fingerprintTemplateFile(path);
    return "TOLVARIN_MARTY_TEMPLATE_SIGNATURE: path=" + canonicalText(path) + "; fnv1a64=" + hash;
}

bool genericTreeFirst(const std::string& wilsonName, const FileNameManager& layout) {
    if (marty_generation_mode::isSplitCoefficient(wilsonName)) return false;
    static const std::regex oneLoop(R"(computeWilsonCoefficients\s*\(\s*(?:mty::Order::)?OneLoop)");
    static const std::regex treeLevel(R"(computeWilsonCoefficients\s*\(\s*(?:mty::Order::)?TreeLevel)");
    const std::string path = templatePath(wilsonName, layout);
    std::ifstream in(path);
    if (!in) throw std::runtime_error("Cannot inspect MARTY template order policy: " + path);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    return std::regex_search(text, oneLoop) && !std::regex_search(text, treeLevel);
}

std::string HeaderCheck::staleReason() const {
    if (!opened) return "generated file is missing";
    if (!seen[0]) return "cache ABI mismatch";
    if (!seen[1]) return "model path/content signature mismatch";
    if (!seen[2]) return "template content signature mismatch";
    if (!seen[3]) return "generation mode mismatch";
    return "";
}

HeaderCheck checkCacheHeader(const std::string& sourcePath, const CacheTexts& texts) {
    HeaderCheck check;
    std::ifstream in(sourcePath);
    check.opened = static_cast<bool>(in);
    if (!check.opened) return check;
    for (std::string line; std::getline(in, line);) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (!check.seen[i] && line.find(texts[i]) != std::string::npos) check.seen[i] = true;
        }
    }
    return check;
}

std::string headerBlock(const CacheTexts& texts) {
    return "\n// " + texts[0] + "\n// " + texts[1] + "\n// " + texts[2] + "\n// " + texts[3] + "\n";
}

bool isRegularNonEmpty(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) return false;
    const auto size = fs::file_size(path, error);
    return !error && size > 0;
}

bool carriesGenerationMarker(const std::string& path) {
    if (!isRegularNonEmpty(path)) return false;
    std::ifstream in(path);
    std::string line;
    for (int i = 0; i < 16 && std::getline(in, line); ++i) {
        if (line.find("//42") != std::string::npos) return true;
    }
    return false;
}

}  // namespace marty_cache_signature
