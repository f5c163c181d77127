/*
 * Finds which particles enter and leave a process by scanning C++ source as text, without parsing
 * it. extract_process loads the file, cuts out brace blocks with balanced_block and lets
 * particles_of collect the entries of a block; extract reduces the result to two counts. Names
 * pass through normalize_particle_name both here and in the mass lookup, so different spellings of
 * a particle meet under one key.
 */
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/CinematicExtractor.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>

namespace cinematic_extractor_detail {

// The block from the "{" at `start` to its matching "}", braces inside string
// literals not counted; empty when the text ends first.
std::optional<std::string> balanced_block(const std::string& text, std::size_t start) {
    // Depth rises at "{" and falls at "}", and the block ends when it is back at 0: in "{a{b}c}"
    // it runs 1, 2, 1, 0 and the whole text is returned. `start` must point at a "{". Braces in
    // comments and character literals do count.
    int depth = 0;
    bool inLiteral = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (inLiteral) {
            if (c == '\\') {
                // Steps over the escaped character, so that an escaped quote does not end the
                // literal.
                ++i;
            } else if (c == '"') {
                inLiteral = false;
            }
            continue;
        }
        if (c == '"') {
            inLiteral = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            --depth;
            if (depth == 0) return text.substr(start, i - start + 1);
        }
    }
    return std::nullopt;
}

// Takes the first quoted argument of each entry, with white space allowed around the parenthesis:
// Incoming( "~B" ) adds "b" to the incoming list. Repeated particles are kept, since extract
// counts them.
ProcessParticles particles_of(const std::string& block) {
    static const std::regex entry("(Incoming|Outgoing)\\s*\\(\\s*\"([^\"]+)\"");
    ProcessParticles particles;
    for (auto it = std::sregex_iterator(block.begin(), block.end(), entry); it != std::sregex_iterator(); ++it) {
        const std::string name = CinematicExtractor::normalize_particle_name((*it)[2].str());
        ((*it)[1].str() == "Incoming" ? particles.incoming : particles.outgoing).push_back(name);
    }
    return particles;
}

bool any(const ProcessParticles& p) { return !p.incoming.empty() || !p.outgoing.empty(); }

}  // namespace cinematic_extractor_detail

std::string CinematicExtractor::normalize_particle_name(std::string name) {
    std::string compact;
    for (char c : name) {
        // The cast matters because std::isspace is undefined for negative char values.
        if (std::isspace(static_cast<unsigned char>(c)) == 0) compact += c;
    }
    // White space is already gone here, so " ~ Gamma" loses its tilde too and ends as "a".
    if (!compact.empty() && compact.front() == '~') compact.erase(0, 1);
    for (char& c : compact) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (compact == "gamma" || compact == "photon") return "a";
    return compact;
}

// Keys must be in the form normalize_particle_name returns, or the lookup cannot reach them. The
// value "0" stands for a massless particle, while an unknown particle has no entry at all.
const std::map<std::string, std::string>& CinematicExtractor::default_mass_symbols() {
    static const std::map<std::string, std::string> symbols{
        {"u", "m_u"},  {"d", "m_d"},     {"s", "m_s"},   {"c", "m_c"},   {"b", "m_b"},  {"t", "m_t"},  {"e", "m_e"},
        {"mu", "m_mu"}, {"tau", "m_tau"}, {"h", "m_h"},   {"ve", "0"},    {"vmu", "0"},  {"vtau", "0"}, {"a", "0"},
        {"g", "0"},    {"w", "m_W"},     {"w+", "m_W"},  {"w-", "m_W"},  {"z", "m_Z"}};
    return symbols;
}

std::optional<std::string> CinematicExtractor::mass_symbol_for_particle(const std::string& name) {
    const auto& symbols = default_mass_symbols();
    const auto it = symbols.find(normalize_particle_name(name));
    if (it == symbols.end()) return std::nullopt;
    return it->second;
}

ProcessParticles CinematicExtractor::extract_process(const std::string& path) const {
    using namespace cinematic_extractor_detail;
    std::string content;
    if (std::ifstream in(path); in) {
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (content.empty()) return {};
    if (const std::size_t call = content.find("computeWilsonCoefficients"); call != std::string::npos) {
        // Only the first mention of the call is tried. If no "{" follows, the block never closes
        // or it holds no entries, the search below takes over.
        if (const std::size_t open = content.find('{', call); open != std::string::npos) {
            if (const auto block = balanced_block(content, open)) {
                ProcessParticles found = particles_of(*block);
                if (any(found)) return found;
            }
        }
    }
    // Moves on by one "{" at a time, so nested blocks are tried as well, and an unclosed outer
    // block does not hide a complete one inside it.
    for (std::size_t open = content.find('{'); open != std::string::npos; open = content.find('{', open + 1)) {
        if (const auto block = balanced_block(content, open)) {
            ProcessParticles found = particles_of(*block);
            if (any(found)) return found;
        }
    }
    return {};
}

std::pair<std::int32_t, std::int32_t> CinematicExtractor::extract(const std::string& path) {
    const ProcessParticles particles = extract_process(path);
    return {static_cast<std::int32_t>(particles.incoming.size()), static_cast<std::int32_t>(particles.outgoing.size())};
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa". A malformed pattern throws
// std::regex_error.
std::int32_t countMatchInRegex(std::string text, std::string pattern) {
    const std::regex compiled(pattern);
    return static_cast<std::int32_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), compiled), std::sregex_iterator()));
}
