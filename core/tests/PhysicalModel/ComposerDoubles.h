#pragma once

// Composers for the tests of the parameter helpers: one that records the
// names it is asked to compose (and composes them for real), and one that
// refuses a chosen name once.

#include "PhysicalModel/adapters/WilsonParamComposer.h"

#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace physical_model_test {

class RecordingComposer : public IBlockComposer {
public:
    void compose_block(const std::string& name, const BlockSources& sources, const BlockFormula& formula) override {
        if (name == refuse_once) {
            refuse_once.clear();
            throw std::invalid_argument("refused: " + name);
        }
        real.compose_block(name, sources, formula);
        composed.push_back(name);
        last_sources[name] = sources;
        composed_blocks = real.composed_blocks;
    }
    void compose_parameter(const ParamId& id, const std::unordered_set<ParamId>& sources,
                           const ParameterFormula& formula) override {
        real.compose_parameter(id, sources, formula);
        composed_blocks = real.composed_blocks;
    }
    void remove_block(const std::string& name) override {
        real.remove_block(name);
        composed_blocks = real.composed_blocks;
    }
    void update(const std::string& name) override { real.update(name); }
    void remove_all_composed_blocks() override {
        real.remove_all_composed_blocks();
        composed_blocks = real.composed_blocks;
    }

    // Names composed, in call order, since the last take().
    std::vector<std::string> take() { return std::exchange(composed, {}); }

    WilsonParamComposer real;
    std::vector<std::string> composed;
    std::unordered_map<std::string, BlockSources> last_sources;
    // The next composition of this name fails without touching the database.
    std::string refuse_once;
};

}  // namespace physical_model_test
