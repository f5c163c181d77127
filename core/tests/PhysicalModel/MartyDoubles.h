#pragma once

// Test doubles of the MARTY ports. MARTY is not installable here: the proxy
// double answers as the bridge would, writing the coefficient table a run
// would produce into a run directory of its own (or into the model's
// persistent table), and records every call.

#include "DataBase/domain/InterpretedParam.h"
#include "PhysicalModel/domain/IMartyWilsonPathProxy.h"
#include "PhysicalModel/domain/IMartyWilsonProxy.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace marty_doubles {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// One call of the full calculate or of calculate_isolated, as received.
struct MartyCall {
    std::string op;
    std::string wilson_name = "", model_name = "", template_model_name = "";
    double q_match = 0.0;
    std::string model_path = "";
    bool sm_like = false, bsm_only = false, target_model = false;
};

// The MARTY directory of a test, under its working directory.
class DirectoryPaths : public IMartyWilsonPathProxy {
public:
    explicit DirectoryPaths(fs::path root) : root(std::move(root)) {}
    fs::path marty_temp_dir() const override {
        fs::create_directories(root);
        return root;
    }
    fs::path wilson_csv_path(const std::string& model) const override {
        return marty_temp_dir() / (model + "_wilson.csv");
    }
    fs::path root;
};

// Records every call in order ("calculate", "calculate_short",
// "calculate_isolated", "get_special_blocks", "get_dependencies", and
// "prepare" once per request, with its fields). What
// calculate_isolated answers is up to `produce`: a run directory holding the
// table, or "".
class RecordingProxy : public IMartyWilsonProxy<InterpretedParam> {
public:
    using Produce = std::function<std::string(const MartyCall&)>;

    void calculate(std::string wilson_name, std::string model_name, double q_match,
                   std::string model_path) override {
        record({"calculate_short", wilson_name, model_name, "", q_match, model_path, false, false, false});
    }
    void calculate(std::string wilson_name, std::string model_name, std::string template_model_name,
                   double q_match, std::string model_path, bool sm_like, bool bsm_only,
                   bool target_model) override {
        record({"calculate", wilson_name, model_name, template_model_name, q_match, model_path, sm_like, bsm_only,
                target_model});
    }
    std::string calculate_isolated(std::string wilson_name, std::string model_name, std::string template_model_name,
                                   double q_match, std::string model_path, bool sm_like, bool bsm_only,
                                   bool target_model) override {
        const MartyCall call{"calculate_isolated", wilson_name, model_name, template_model_name, q_match,
                             model_path, sm_like, bsm_only, target_model};
        record(call);
        return produce ? produce(call) : std::string();
    }
    std::set<std::string> get_special_blocks() override {
        record({"get_special_blocks", "", "", "", 0.0, "", false, false, false});
        return special;
    }
    std::unordered_set<InterpretedParam> get_dependencies(std::string wilson_name) override {
        record({"get_dependencies", wilson_name, "", "", 0.0, "", false, false, false});
        return dependencies;
    }
    void prepare(const std::vector<MartyBuildRequest>& requests) override {
        for (const MartyBuildRequest& r : requests) {
            record({"prepare", r.wilson_name, r.model_name, r.template_model_name, 0.0, r.model_path, r.sm_like,
                    r.bsm_only, r.target_model});
        }
    }

    std::vector<std::string> ops() const {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> names;
        for (const MartyCall& call : calls) names.push_back(call.op);
        return names;
    }

    Produce produce;
    std::set<std::string> special{"BETA", "Finite", "KIN", "REGPROP", "WEIN"};
    std::unordered_set<InterpretedParam> dependencies;
    std::vector<MartyCall> calls;

private:
    void record(MartyCall call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
    }
    mutable std::mutex mutex;
};

// A proxy that leaves calculate_isolated to the interface.
class PlainProxy : public IMartyWilsonProxy<InterpretedParam> {
public:
    void calculate(std::string wilson_name, std::string model_name, double q_match,
                   std::string model_path) override {
        calls.push_back({"calculate_short", wilson_name, model_name, "", q_match, model_path, false, false, false});
    }
    void calculate(std::string wilson_name, std::string model_name, std::string template_model_name,
                   double q_match, std::string model_path, bool sm_like, bool bsm_only,
                   bool target_model) override {
        calls.push_back({"calculate", wilson_name, model_name, template_model_name, q_match, model_path, sm_like,
                         bsm_only, target_model});
    }
    std::set<std::string> get_special_blocks() override { return {}; }
    std::unordered_set<InterpretedParam> get_dependencies(std::string) override { return {}; }
    std::vector<MartyCall> calls;
};

}  // namespace marty_doubles
