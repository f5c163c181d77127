#pragma once

// A parameter database initialised by the facade on the shipped default
// files and a card, as a script initialises it, for the tests of the blocks
// the Wilson side composes.

#include "BuildInfo.h"
#include "Core/FacadeTestSupport.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/Parameters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace physical_model_test {

namespace fs = std::filesystem;

using facade_test::contains;
using facade_test::count;
using facade_test::stdout_of;

// The shipped Standard-Model card (PDG 2024 inputs).
inline const fs::path kShippedSmCard = fs::path(TOLVARIN_ASSETS_ROOT) / "input_files" / "sm.slha";

class ShippedDatabaseTest : public facade_test::FacadeTest {
protected:
    // Initialises a new database on the card; a spectrum card is read as it
    // stands.
    // `extra` blocks are declared before initialisation, as a script
    // declares blocks the library does not know (USQMIX for a SUSY run).
    void init_card(const fs::path& card, Model model = Model::SM, bool is_spectrum = true,
                   const std::vector<LhaPrototypeSpec>& extra = {}) {
        MemoryManagerTestAccess::reset();
        if (!extra.empty()) {
            stdout_of([&] { TolvarinMaster().pre_init_add_blocks(extra); });
        }
        TolvarinConfig config;
        config.model = model;
        config.flags[ExternalFlag::IS_LHA_SPECTRUM] = is_spectrum;
        stdout_of([&] {
            TolvarinMaster().init(card.native(), config);
            // The Standard-Model instance brings the scale and coupling
            // blocks along when it is created.
            Parameters::GetInstance(ParameterType::SM);
        });
    }
    void init_sm() { init_card(kShippedSmCard); }

    // Writes a card under the test's working directory.
    fs::path card(const std::string& name, const std::string& text) const {
        const fs::path path = fs::current_path() / "cards" / name;
        facade_test::write_text(path, text);
        return path;
    }

    static std::shared_ptr<Parameters> parameters(ParameterType type) { return Parameters::GetInstance(type); }
    static double value(ParameterType type, const std::string& block, const LhaID& id) {
        return (*parameters(type))(BlockName(block), id).real();
    }
    static double wilson(const std::string& block, const LhaID& id) {
        return value(ParameterType::WILSON, block, id);
    }
    static bool holds(ParameterType type, const std::string& block) {
        return parameters(type)->get_accessor()->contains(BlockName(block));
    }
    static void set(ParameterType type, const std::string& block, const LhaID& id, double v) {
        parameters(type)->setBlockValue(BlockName(block), id, scalar_t(v));
    }
};

}  // namespace physical_model_test
