// The process of a generated source, read from its Incoming and Outgoing
// entries.

#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/CinematicExtractor.h"
#include "ExternalIntegration/MartyInterface/MartyTestSupport.h"

#include <gtest/gtest.h>

namespace marty_kinematics_test {

using namespace marty_test_support;

// Checks which particles are read from the text of a generated source, and in what order. Each
// row's source is written over the same file, extract_process reads it, and both lists are
// compared. The helpers for particle names, mass symbols and match counts are then checked
// directly.
TEST(MartyKinematics, ProcessOfAGeneratedSource) {
    struct Row {
        const char* name;
        std::string source;
        std::vector<std::string> incoming;
        std::vector<std::string> outgoing;
    };
    // The braced block in the computeWilsonCoefficients call wins if it has entries, so "c" is
    // taken over the earlier "t"; otherwise an earlier block serves. An entry counts only with a
    // literal name directly inside it, which leaves out AntiPart("mu"). Braces in a string must
    // not end the block, or "s" would be lost.
    const Row rows[] = {
        {"the Wilson call",
         "auto w = model.computeWilsonCoefficients(OneLoop, {Incoming(\"b\"), Outgoing(\"s\"), Outgoing(\"mu\"), "
         "Outgoing(\"~mu\")}, opts);",
         {"b"}, {"s", "mu", "mu"}},
        {"blanks and photon names",
         "x = model.computeWilsonCoefficients(o, {Incoming ( \"B\" ), Outgoing(\"gamma\"), Outgoing(\"Photon\")});",
         {"b"}, {"a", "a"}},
        {"nested call not an entry", "computeWilsonCoefficients(o, {Incoming(\"b\"), Outgoing(AntiPart(\"mu\"))});",
         {"b"}, {}},
        {"braces inside a literal", "computeWilsonCoefficients(o, {Incoming(\"b\"), f(\"}{\\\"\"), Outgoing(\"s\")});",
         {"b"}, {"s"}},
        {"earlier block when the call has none",
         "{Incoming(\"t\"), Outgoing(\"b\"), Outgoing(\"w+\")}\ncomputeWilsonCoefficients(o, {x});",
         {"t"}, {"b", "w+"}},
        {"the call's block wins", "{Incoming(\"t\")}\ncomputeWilsonCoefficients(o, {Incoming(\"c\")});", {"c"}, {}},
        {"no brace", "Incoming(\"b\")", {}, {}},
        {"empty", "", {}, {}},
    };
    const fs::path file = fs::current_path() / "kinematics source.cpp";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_text(file, row.source);
        const ProcessParticles particles = CinematicExtractor().extract_process(file.native());
        EXPECT_EQ(particles.incoming, row.incoming);
        EXPECT_EQ(particles.outgoing, row.outgoing);
    }
    // A file that cannot be read gives empty lists and does not throw.
    EXPECT_TRUE(CinematicExtractor().extract_process("/no/such/source.cpp").incoming.empty());
    // Only one leading tilde is removed, so "~~mu" keeps its second.
    const std::pair<std::string, std::string> names[] = {
        {" ~Mu ", "mu"}, {"~~mu", "~mu"}, {"GAMMA", "a"}, {"", ""}};
    for (const auto& [name, normal] : names) {
        EXPECT_EQ(CinematicExtractor::normalize_particle_name(name), normal);
    }
    // Capital letters are accepted here too. "0" is a known mass of zero, while nullopt says that
    // no symbol is known for the name.
    EXPECT_EQ(CinematicExtractor::mass_symbol_for_particle("W+"), "m_W");
    EXPECT_EQ(CinematicExtractor::mass_symbol_for_particle("Gamma"), "0");
    EXPECT_EQ(CinematicExtractor::mass_symbol_for_particle("nu"), std::nullopt);
    EXPECT_EQ(countMatchInRegex("aaa", "a"), 3);
    EXPECT_EQ(countMatchInRegex("aaa", "b"), 0);
}

}  // namespace marty_kinematics_test
