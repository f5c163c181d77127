#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The incoming and outgoing particles of a coefficient's process, in normal
// form and source order.
struct ProcessParticles {
    std::vector<std::string> incoming;
    std::vector<std::string> outgoing;
};

// Reads the process of a generated symbolic source: the Incoming("x") and
// Outgoing("y") entries of its computeWilsonCoefficients call, else of the
// first balanced block that holds any. A missing file gives no particles.
class CinematicExtractor {
public:
    // Without white space and one leading "~", lower case; "gamma" and
    // "photon" become "a".
    static std::string normalize_particle_name(std::string name);
    static const std::map<std::string, std::string>& default_mass_symbols();
    static std::optional<std::string> mass_symbol_for_particle(const std::string& name);
    ProcessParticles extract_process(const std::string& path) const;
    std::pair<std::int32_t, std::int32_t> extract(const std::string& path);
};

std::int32_t countMatchInRegex(std::string text, std::string pattern);
