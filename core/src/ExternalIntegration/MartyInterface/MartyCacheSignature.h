#pragma once

#include "Core/domain/MartyRuntimeConfig.h"
#include "ExternalIntegration/MartyInterface/FileNameManager.h"

#include <array>
#include <string>

// What a generated symbolic source records about the inputs it was made
// from, and how a source on disk is judged against the current inputs.
namespace marty_cache_signature {

// Names the cache format; a new value invalidates every cache.
extern const char* const kCacheAbiText;

std::string generationModeLine(const std::string& wilsonName, bool smLikeFilter, bool bsmOnly, bool targetModel);
// FNV-1a 64-bit of the file's bytes, 16 lower-case hexadecimal digits.
// "Cannot fingerprint MARTY template file: <path>" when it cannot be read.
std::string fingerprintTemplateFile(const std::string& path);
// <template dir>/<wilsonName>.cpp; "no MARTY template for <wilsonName> in
// <template dir>" when it is not a regular file.
std::string templatePath(const std::string& wilsonName, const FileNameManager& layout);
// "TOLVARIN_MARTY_TEMPLATE_SIGNATURE: path=<canonical template path>;
// fnv1a64=<hash>" for templatePath(wilsonName, layout).
std::string templateSignatureLine(const std::string& wilsonName, const FileNameManager& layout);
// "TOLVARIN_MARTY_INSTALL_SIGNATURE: prefix=<canonical prefix>; marty.h
// fnv1a64=<hash>; libmarty fnv1a64=<hash>": the installation the programs
// were compiled and linked against. Each hash is kept while the file's
// device, inode, size and change times stay the same.
std::string installSignatureLine(const MartyRuntimeConfig::InstallInfo& install);

// A template computing its coefficient at one loop and never at tree level
// is probed at tree level first. Never for the split coefficients.
// "Cannot inspect MARTY template order policy: <path>" for a missing
// template.
bool genericTreeFirst(const std::string& wilsonName, const FileNameManager& layout);

// The five texts in the order of the stale reasons: ABI, model signature,
// template signature, generation mode, MARTY installation.
using CacheTexts = std::array<std::string, 5>;

struct HeaderCheck {
    bool opened = false;
    std::array<bool, 5> seen{};
    bool passes() const { return opened && seen[0] && seen[1] && seen[2] && seen[3] && seen[4]; }
    // The first reason that applies; empty when the check passes.
    std::string staleReason() const;
};

// Each text found as a substring of some line of the source.
HeaderCheck checkCacheHeader(const std::string& sourcePath, const CacheTexts& texts);
// The five comment lines appended to a generated source, led by a line feed.
std::string headerBlock(const CacheTexts& texts);

// A regular file (links followed) of non-zero size.
bool isRegularNonEmpty(const std::string& path);
// One of the first 16 lines of the file holds the generation marker "//42".
bool carriesGenerationMarker(const std::string& path);

}  // namespace marty_cache_signature
