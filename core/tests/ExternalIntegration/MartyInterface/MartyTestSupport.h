#pragma once

// What the tests of the MARTY bridge share: parameter ports and a model port
// answering from tables, and the test installation of MARTY.

#include "Common/LhaID.h"
#include "Common/Mapper/Model.h"
#include "ExternalIntegration/MartyInterface/adapters/IMartyParameterProxy.h"
#include "PhysicalModel/domain/ICoreAPI.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

const char* tolvarin_marty_standin_prefix();
const char* tolvarin_marty_standin_hooks();

namespace marty_test_support {

namespace fs = std::filesystem;

// Database values by block and index; a missing entry fails as the database
// would.
class TableParameters : public IMartyParameterProxy<std::string, LhaID> {
public:
    TableParameters() = default;
    explicit TableParameters(std::map<std::pair<std::string, std::string>, scalar_t> values)
        : values(std::move(values)) {}
    void set(const std::string& block, const LhaID& id, scalar_t value) { values[{block, id.to_string()}] = value; }
    scalar_t operator()(const std::string& block, const LhaID& id) const override {
        const auto it = values.find({block, id.to_string()});
        if (it == values.end()) throw std::out_of_range("no entry " + block + " " + id.to_string());
        return it->second;
    }

private:
    std::map<std::pair<std::string, std::string>, scalar_t> values;
};

class FixedModel : public ICoreAPI<Model> {
public:
    explicit FixedModel(Model model) : model(model) {}
    Model get() override { return model; }

private:
    Model model;
};

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

}  // namespace marty_test_support
