#include "Common/Mapper/Model.h"

const std::map<Model, std::string>& model_mapping() {
    static const std::map<Model, std::string> names{
        {Model::SM,    "SM"},
        {Model::SUSY,  "SUSY"},
        {Model::THDM,  "THDM"},
        {Model::MARTY, "MARTY"},
    };
    return names;
}

namespace {
// Built while the library loads, before any worker thread reads it.
[[maybe_unused]] const auto& model_filled_at_load = model_mapping();
}  // namespace
