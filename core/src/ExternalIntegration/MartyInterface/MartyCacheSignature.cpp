/*
 * Produces the text lines that tie a generated source to its template, generation mode and MARTY
 * installation, and checks whether a source on disk still carries them. headerBlock writes the
 * lines as comments and checkCacheHeader looks for the same texts, so both sides must be given
 * strings built the same way. It also reads a template to decide whether tree level is tried
 * first. Apart from the kept installation hashes, everything is read from disk at each call.
 */
#include "ExternalIntegration/MartyInterface/MartyCacheSignature.h"

#include "ExternalIntegration/MartyInterface/MartyGenerationMode.h"
#include "ExternalIntegration/MartyInterface/ModelFingerprint.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include <sys/stat.h>

namespace marty_cache_signature {

namespace fs = std::filesystem;

namespace {

// What tells one version of a file from another without reading it: an
// upgrade in place changes the size or the change time, a new file the
// inode.
using FileIdentity = std::tuple<dev_t, ino_t, off_t, long long, long long, long long, long long>;

// The fingerprint of a file of the installation, hashed again whenever its
// identity differs from the one it was hashed at; the files are read at
// every readiness test, and a MARTY library is large.
std::string keptInstallFingerprint(const fs::path& path) {
    static std::mutex mutex;
    static std::map<std::string, std::pair<FileIdentity, std::string>> kept;  // guarded by mutex
    const std::string failure = "Cannot fingerprint the MARTY installation file: ";
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw std::runtime_error(failure + path.native());
    const FileIdentity identity{status.st_dev,          status.st_ino,           status.st_size,
                                status.st_mtim.tv_sec,  status.st_mtim.tv_nsec, status.st_ctim.tv_sec,
                                status.st_ctim.tv_nsec};
    {
        // The mutex is released before hashing, so a slow read does not block other threads. Two
        // threads may then hash the same file at once; both store their result under the same key.
        const std::lock_guard<std::mutex> lock(mutex);
        const auto it = kept.find(path.native());
        if (it != kept.end() && it->second.first == identity) return it->second.second;
    }
    const std::string hash = fnv1a64_of_file(path.native(), failure);
    const std::lock_guard<std::mutex> lock(mutex);
    // The identity was taken before the file was read. If the file changes during hashing, the
    // next call sees another identity and hashes again.
    kept[path.native()] = {identity, hash};
    return hash;
}

// Resolves links and dots so that different spellings of one path give the same signature text.
// weakly_canonical accepts a path whose tail does not exist; on an error the absolute path is used
// instead.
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
    // An error while looking counts as a missing template, and a directory of that name is refused
    // too.
    if (!fs::is_regular_file(path, error)) {
        // The directory as the user gave it, without the layout's trailing separator.
        const fs::path shown = directory.filename().empty() ? directory.parent_path() : directory;
        throw std::runtime_error("no MARTY template for " + wilsonName + " in " + shown.native());
    }
    return path.native();
}

std::string templateSignatureLine(const std::string& wilsonName, const FileNameManager& layout) {
    // Located first, so a missing template fails with the message that names the coefficient and
    // directory rather than the hashing message.
    const std::string path = templatePath(wilsonName, layout);
    const std::string hash = fingerprintTemplateFile(path);
    return "TOLVARIN_MARTY_TEMPLATE_SIGNATURE: path=" + canonicalText(path) + "; fnv1a64=" + hash;
}

std::string installSignatureLine(const MartyRuntimeConfig::InstallInfo& install) {
    return "TOLVARIN_MARTY_INSTALL_SIGNATURE: prefix=" + canonicalText(install.prefix) +
           "; marty.h fnv1a64=" + keptInstallFingerprint(install.header) +
           "; libmarty fnv1a64=" + keptInstallFingerprint(install.library);
}

bool genericTreeFirst(const std::string& wilsonName, const FileNameManager& layout) {
    // Split coefficients are answered before any file access, so no template is needed for them
    // here.
    if (marty_generation_mode::isSplitCoefficient(wilsonName)) return false;
    // The Order prefix is optional, and \s also matches line feeds, so a call wrapped after its
    // parenthesis is still found in the whole text. The search is purely textual: it does not tell
    // code from comments.
    static const std::regex oneLoop(R"(computeWilsonCoefficients\s*\(\s*(?:mty::Order::)?OneLoop)");
    static const std::regex treeLevel(R"(computeWilsonCoefficients\s*\(\s*(?:mty::Order::)?TreeLevel)");
    const std::string path = templatePath(wilsonName, layout);
    std::ifstream in(path);
    if (!in) throw std::runtime_error("Cannot inspect MARTY template order policy: " + path);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // A template naming both orders, or neither, gives false.
    return std::regex_search(text, oneLoop) && !std::regex_search(text, treeLevel);
}

// Reports only the first mismatch in the order of CacheTexts, so a source with both an old ABI and
// a changed template says "cache ABI mismatch". The result is empty exactly when passes() is true.
std::string HeaderCheck::staleReason() const {
    if (!opened) return "generated file is missing";
    if (!seen[0]) return "cache ABI mismatch";
    if (!seen[1]) return "model path/content signature mismatch";
    if (!seen[2]) return "template content signature mismatch";
    if (!seen[3]) return "generation mode mismatch";
    if (!seen[4]) return "MARTY installation mismatch";
    return "";
}

// Reads the source to its end because the block is appended there, not placed at the top. Matching
// by substring lets the "// " before each text pass, and the order of the lines does not matter. A
// file that cannot be opened leaves all five flags false.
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

// The leading line feed keeps the first comment off the source's last line when that line has no
// line end of its own.
std::string headerBlock(const CacheTexts& texts) {
    std::string block = "\n";
    for (const std::string& text : texts) block += "// " + text + "\n";
    return block;
}

// Any failure to query the file, including its removal between the two calls, gives false rather
// than an exception.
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
    // A marker on the 17th line or later is not seen, which keeps the test cheap for long files.
    for (int i = 0; i < 16 && std::getline(in, line); ++i) {
        if (line.find("//42") != std::string::npos) return true;
    }
    return false;
}

}  // namespace marty_cache_signature
