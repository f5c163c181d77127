// Which mapping files a model's parameters are resolved through.

#include "ExternalIntegration/MartyInterface/MartyTestSupport.h"
#include "ExternalIntegration/MartyInterface/adapters/DefaultInterpreterPortsFactory.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

namespace marty_mapping_test {

using namespace marty_test_support;

// Resolves one real parameter and tells through which mapping it went.
std::string resolved_by(const IParameterResolver& resolver, const std::string& name) {
    const auto resolved = resolver.resolve({{name, name, false}}, false);
    const ResolvedParam& param = resolved.at(name);
    return param.block + (param.isBsm ? " (model)" : " (SM)");
}

TEST(MartyMappingFiles, SameFileRulesAndTheSmMappingBesideTheModelFile) {
    const fs::path dir = fs::current_path() / "mapping files";
    const fs::path sm = dir / "sm.json";
    const fs::path own = dir / "models" / "own.json";
    const fs::path ownSm = dir / "models" / "sm.json";
    write_text(sm, "{\"m_t\": {\"block\": \"MASS\", \"pdgCode\": 6}}");
    write_text(own, "{\"g\": {\"block\": \"OWN\", \"pdgCode\": 1}}");
    const DefaultInterpreterPortsFactory factory(nullptr, nullptr);

    // One file for both mappings, however it is spelled: no collision, every
    // name through the SM side.
    const std::string spelled = (dir / "models" / ".." / "sm.json").native();
    for (const std::string& model : {"SM", "Other"}) {
        SCOPED_TRACE(model);
        const auto resolver = factory.makeResolver(model, spelled, sm.native());
        EXPECT_EQ(resolved_by(*resolver, "m_t"), "MASS (SM)");
    }

    // A distinct model mapping: its own names resolve as the model's.
    const auto resolver = factory.makeResolver("Own", own.native(), sm.native());
    EXPECT_EQ(resolved_by(*resolver, "g"), "OWN (model)");
    EXPECT_EQ(resolved_by(*resolver, "m_t"), "MASS (SM)");

    // Model and SM path the same file, an "sm.json" beside it that is a
    // different file: that one is the SM mapping.
    write_text(ownSm, "{\"m_t\": {\"block\": \"BESIDE\", \"pdgCode\": 6}}");
    const auto beside = factory.makeResolver("Own", own.native(), own.native());
    EXPECT_EQ(resolved_by(*beside, "m_t"), "BESIDE (SM)");
    EXPECT_EQ(resolved_by(*beside, "g"), "OWN (model)");
    const auto sameAsSm = factory.makeResolver("SM", own.native(), own.native());
    EXPECT_EQ(resolved_by(*sameAsSm, "g"), "OWN (SM)");

    EXPECT_TRUE(resolver->resolve({}, true).empty());
    const auto copy = resolver->clone();
    EXPECT_EQ(resolved_by(*copy, "g"), "OWN (model)");
}

}  // namespace marty_mapping_test
