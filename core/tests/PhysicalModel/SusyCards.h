#pragma once

// The SPS1a spectrum of the test data and edits of it, for the tests of the
// SUSY parameter blocks.

#include "Core/adapters/LhaPrototypeLayout.h"
#include "ExternalIntegration/MassTestSupport.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace physical_model_test {

inline std::string sps1a_spectrum() {
    return spectrum_test::slurp(std::filesystem::path(TOLVARIN_TEST_DATA_DIR) / "sps1a_masses.slha");
}

// USQMIX is not a block the library knows: a SUSY run declares it.
inline const std::vector<LhaPrototypeSpec> kUsqmix{{BlockName("USQMIX"), 3, 2, -1, -1, -1, false}};

// The card with the block `name` (header line and data) replaced by
// `replacement` (empty: removed).
inline std::string with_block(const std::string& card, const std::string& name, const std::string& replacement) {
    std::istringstream in(card);
    std::string out;
    std::string line;
    bool skipping = false;
    while (std::getline(in, line)) {
        const bool header = line.rfind("BLOCK ", 0) == 0;
        if (header) {
            std::istringstream words(line.substr(6));
            std::string block;
            words >> block;
            skipping = block == name;
            if (skipping) out += replacement;
        }
        if (!skipping) out += line + "\n";
    }
    return out;
}

// The card with `lines` added right after the header of block `name`.
inline std::string with_entries(const std::string& card, const std::string& name, const std::string& lines) {
    const std::size_t header = card.find("BLOCK " + name + " ");
    const std::size_t end_of_header = card.find('\n', header);
    return card.substr(0, end_of_header + 1) + lines + card.substr(end_of_header + 1);
}

}  // namespace physical_model_test

namespace physical_model_test {

// SPS1a edited into a singlet-extended spectrum: MASS 45 and 46, AU(1,1),
// orthonormal NMHMIX and NMAMIX rows and the singlet couplings in NMSSMRUN.
// The numbers are synthetic and claim no physics value.
inline std::string nmssm_spectrum() {
    std::string card = sps1a_spectrum();
    card = with_entries(card, "MASS", "        45     5.00000000E+02   # H3\n        46     6.00000000E+02   # A2\n");
    card = with_entries(card, "AU", "  1  1    -6.00000000E+02\n");
    card += "BLOCK NMHMIX\n"
            "  1  1  1.10000000E-01\n  1  2  9.90000000E-01\n  1  3  8.80000000E-02\n"
            "  2  1  9.93000000E-01\n  2  2 -1.08000000E-01\n  2  3 -3.80000000E-02\n"
            "  3  1 -2.80000000E-02\n  3  2 -9.20000000E-02\n  3  3  9.95000000E-01\n";
    card += "BLOCK NMAMIX\n"
            "  1  1  5.00000000E-02\n  1  2  1.00000000E-02\n  1  3  9.98700000E-01\n"
            "  2  1  9.94000000E-01\n  2  2  1.02000000E-01\n  2  3 -5.10000000E-02\n";
    card += "BLOCK NMSSMRUN\n  1  3.00000000E-01\n  2  2.00000000E-01\n  3  2.00000000E+02\n  5  1.50000000E+02\n";
    return card;
}

}  // namespace physical_model_test
