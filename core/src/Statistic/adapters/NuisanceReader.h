#pragma once

#include "DataBase/domain/DBNode.h"
#include "Statistic/domain/INuisancePathsProvider.h"
#include "Statistic/domain/INuisanceReader.h"

#include <initializer_list>
#include <memory>
#include <string>

// Reads nuisance files (JSON or YAML, by extension) into registries. The
// entries under "nuisances" may be grouped under keys of any name at any
// depth; a mapping holding "block" and "code" is one entry. Nothing is
// cached: every load reads the files again. Any bad entry fails the whole
// load, its message followed by the file, line and entry; so does an element
// of a list that is no mapping, a mapping with some of an entry's fields but
// not both "block" and "code", and a distribution no propagation can draw
// (half_gaussian, likelihood). Each specification read keeps that place as
// its origin.
class NuisanceReader : public INuisanceReader {
public:
    // Throws std::invalid_argument for a null provider.
    explicit NuisanceReader(std::shared_ptr<INuisancePathsProvider> paths);

    std::filesystem::path default_path() const;
    std::filesystem::path user_path() const;

    NuisanceRegistry load_default() const override;
    NuisanceRegistry load_user() const override;
    // An empty path gives an empty registry.
    NuisanceRegistry load_user(const std::filesystem::path& path) const override;
    // The default registry with the user entries put over it.
    NuisanceRegistry load() const;

    void merge_file_into_registry(const std::filesystem::path& path, NuisanceRegistry& registry) const;
    void merge_node_into_registry(const DBNode& node, NuisanceRegistry& registry) const;
    // The same, naming `file` in messages and origins.
    void merge_node_into_registry(const DBNode& node, NuisanceRegistry& registry, const std::string& file) const;

    static DBValue get_required_value(const DBNode& node, std::initializer_list<const char*> keys);
    static std::string value_to_string(const DBValue& value, const std::string& field);
    static std::string value_to_code_string(const DBValue& value, const std::string& field);
    static double value_to_double(const DBValue& value, const std::string& field);
    static ParamId make_param_id(const DBNode& entry);
    static MarginalType parse_marginal_type(std::string text);
    static std::string normalise(std::string text);
    static NuisanceSpec parse_entry(const DBNode& entry);

private:
    std::shared_ptr<INuisancePathsProvider> paths;
};
