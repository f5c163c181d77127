#pragma once

// The parameter database that a script gets from the shipped default files
// and the shipped Standard-Model card.

#include "BuildInfo.h"
#include "Core/FacadeTestSupport.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/TolvarinConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace observable_test {

inline const std::filesystem::path kShippedSmCard =
    std::filesystem::path(TOLVARIN_ASSETS_ROOT) / "input_files" / "sm.slha";

class ShippedSmDatabase : public facade_test::FacadeTest {
protected:
    void SetUp() override {
        facade_test::FacadeTest::SetUp();
        init(Model::SM);
    }
    // Path overrides given since the last reset are kept when `fresh` is
    // false.
    void init(Model model, bool fresh = true) {
        if (fresh) MemoryManagerTestAccess::reset();
        TolvarinConfig config;
        config.model = model;
        config.flags[ExternalFlag::IS_LHA_SPECTRUM] = true;
        facade_test::stdout_of([&] {
            TolvarinMaster().init(kShippedSmCard.native(), config);
            Parameters::GetInstance(ParameterType::SM);
        });
    }

    static scalar_t value(ParameterType type, const std::string& block, const LhaID& id) {
        return (*Parameters::GetInstance(type))(BlockName(block), id);
    }
    // The hadronic end point (m_B - m_light)² of a decay, from the shipped
    // meson masses (FMASS).
    static double end_point(int B_pdg, int light_pdg) {
        const double m_B = value(ParameterType::FLAVOR, "FMASS", {B_pdg}).real();
        const double m_light = value(ParameterType::FLAVOR, "FMASS", {light_pdg}).real();
        return (m_B - m_light) * (m_B - m_light);
    }
    static void set(ParameterType type, const std::string& block, const LhaID& id, double v) {
        Parameters::GetInstance(type)->setBlockValue(BlockName(block), id, scalar_t(v));
    }
};

// The shipped card with blocks of Wilson-coefficient input appended, written
// under the test's cache root and read with Wilson input allowed.
class ShippedSmCardWithWilsonInput : public ShippedSmDatabase {
protected:
    void write_card(const std::string& file_name, const std::string& appended) {
        std::ifstream shipped(kShippedSmCard);
        std::stringstream text;
        text << shipped.rdbuf() << appended;
        card_path = cache_root.parent_path() / file_name;
        facade_test::write_text(card_path, text.str());
        read_card();
    }
    // The database read afresh from the card.
    void read_card() {
        MemoryManagerTestAccess::reset();
        TolvarinConfig config;
        config.flags[ExternalFlag::IS_LHA_SPECTRUM] = true;
        config.flags[ExternalFlag::HAS_WILSON_INPUT] = true;
        facade_test::stdout_of([&] { TolvarinMaster().init(card_path.native(), config); });
    }

    std::filesystem::path card_path;
};

}  // namespace observable_test
