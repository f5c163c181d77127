// Checks of the data files shipped under assets/: they parse with the
// library's readers, hold what the library reads at start-up, and their
// numbers are sane (uncertainties, correlations, bounds, a few SM relations).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <map>
#include <numbers>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BuildInfo.h"
#include "Common/DependenciesHelper.h"
#include "Common/LhaID.h"
#include "Common/LhaParamsHelper.h"
#include "Common/Mapper/BinnedObservableId.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Common/Mapper/Observables.h"
#include "Common/Mapper/ParameterType.h"
#include "DataBase/adapters/JsonParser.h"
#include "DataBase/adapters/YAMLParser.h"
#include "DataBase/domain/DBNode.h"

namespace shipped_assets_test {

namespace {

using NodePtr = std::shared_ptr<DBNode>;

std::filesystem::path asset(const std::string& relative) {
    return std::filesystem::path(TOLVARIN_ASSETS_ROOT) / relative;
}

NodePtr read(const std::string& relative) {
    const std::string path = asset(relative).string();
    if (asset(relative).extension() == ".json") return JSONParser().readFromFile(path);
    return YAMLParser().readFromFile(path);
}

std::optional<double> number(const DBValue& value) {
    if (const auto* i = std::get_if<int>(&value)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value)) return *d;
    return std::nullopt;
}

NodePtr node_of(const DBValue& value) {
    const auto* n = std::get_if<NodePtr>(&value);
    return n ? *n : nullptr;
}

std::optional<std::string> text_of(const DBValue& value) {
    if (const auto* t = std::get_if<BlockName>(&value)) return t->to_string();
    if (const auto* i = std::get_if<int>(&value)) return std::to_string(*i);
    return std::nullopt;
}

struct Entry {
    double value = 0.0;
    double stat = 0.0;
    double syst = 0.0;
    double sigma() const { return std::hypot(stat, syst); }
};

// Entries keyed by block, then by the text form of their LhaID.
using Table = std::map<std::string, std::map<std::string, Entry>>;

// Reads one block node the way the block loader does and reports every entry
// that the loader would drop, read as 0 or refuse.
void read_block(const std::string& where, const NodePtr& block, std::map<std::string, Entry>& out) {
    for (const auto& [key, value] : block->children) {
        const std::string name = where + " " + key.to_string();
        if (key.to_string() == "scale") {
            EXPECT_TRUE(number(value)) << name << ": non-numeric block scale";
            continue;
        }
        EXPECT_NO_THROW(LhaID{key.to_string()}) << name << ": entry key is not an LHA index";
        const NodePtr entry = node_of(value);
        ASSERT_TRUE(entry) << name << ": entry is not a mapping";
        ASSERT_TRUE(entry->contains("central_value")) << name;
        Entry e;
        const auto central = number(entry->get("central_value"));
        ASSERT_TRUE(central) << name << ": central_value is not a number";
        e.value = *central;
        for (const char* field : {"imaginary_value", "stat_error", "syst_error", "scale", "bin_low", "bin_high"}) {
            if (!entry->contains(field)) continue;
            const auto x = number(entry->get(field));
            ASSERT_TRUE(x && std::isfinite(*x)) << name << ": " << field << " is not a finite number";
            if (std::string(field) == "stat_error") e.stat = *x;
            if (std::string(field) == "syst_error") e.syst = *x;
        }
        EXPECT_TRUE(std::isfinite(e.value)) << name;
        EXPECT_GE(e.stat, 0.0) << name << ": negative stat_error";
        EXPECT_GE(e.syst, 0.0) << name << ": negative syst_error";
        EXPECT_EQ(entry->contains("bin_low"), entry->contains("bin_high")) << name << ": one bin edge only";
        out[key.to_string()] = e;
    }
}

// Calls `visit` with the key and node of every mapping under `parent`.
template <class Visit>
void for_each_mapping(const std::string& where, const NodePtr& parent, Visit visit) {
    ASSERT_TRUE(parent) << where;
    for (const auto& [key, value] : parent->children) {
        const NodePtr node = node_of(value);
        EXPECT_TRUE(node) << where << ": " << key.to_string() << " is not a mapping";
        if (node) visit(key.to_string(), node);
    }
}

Table read_flat(const std::string& relative) {
    Table table;
    for_each_mapping(relative, read(relative), [&](const std::string& block, const NodePtr& node) {
        read_block(relative + " " + block, node, table[block]);
    });
    return table;
}

// Observable values: FOBS, then experiment, then binned FLHA identifier.
Table read_grouped(const std::string& relative) {
    Table table;
    for_each_mapping(relative, read(relative), [&](const std::string& base, const NodePtr& experiments) {
        for_each_mapping(relative, experiments, [&](const std::string& experiment, const NodePtr& node) {
            const std::string name = base + "_" + experiment;
            read_block(relative + " " + name, node, table[name]);
        });
    });
    return table;
}

const Table& defaults() {
    static const Table table = read_flat("default/parameters.json");
    return table;
}

bool has(const Table& table, const std::string& block, const std::string& id) {
    const auto b = table.find(block);
    return b != table.end() && b->second.count(id) > 0;
}

const Entry& at(const std::string& block, const std::string& id) { return defaults().at(block).at(id); }

const std::vector<std::string> kUserParameterFiles = {
    "input_files/parameters/sm.yaml", "input_files/parameters/flavor.yaml", "input_files/parameters/decay.yaml"};

}  // namespace

TEST(ShippedAssets, EveryFileParsesAndHasItsRootKey) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"default/parameters.json", "SMINPUTS"},
        {"default/observables.json", "FOBS"},
        {"default/parameters_corr.json", "correlations"},
        {"default/observables_corr.json", "correlations"},
        {"default/nuisances.json", "nuisances"},
        {"input_files/parameters/sm.yaml", "SMINPUTS"},
        {"input_files/parameters/flavor.yaml", ""},
        {"input_files/parameters/decay.yaml", ""},
        {"input_files/parameters/correlations.yaml", "correlations"},
        {"input_files/parameters/nuisances.yaml", "nuisances"},
        {"input_files/observables/observables.yaml", ""},
        {"input_files/observables/correlations.yaml", "correlations"},
    };
    for (const auto& [file, key] : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::filesystem::is_regular_file(asset(file)));
        NodePtr root;
        ASSERT_NO_THROW(root = read(file));
        ASSERT_TRUE(root);
        // The correlation loaders take the children of "correlations" as a
        // group: it has to be a mapping even when it is empty.
        if (!key.empty()) {
            ASSERT_TRUE(root->contains(key.c_str()));
            if (key == "correlations") {
                EXPECT_TRUE(node_of(root->get("correlations")));
            }
        }
    }
}

TEST(ShippedAssets, ParameterFilesHoldOnlyEntriesTheLoaderReads) {
    EXPECT_FALSE(defaults().empty());
    for (const auto& file : kUserParameterFiles) read_flat(file);
    read_grouped("default/observables.json");
    read_grouped("input_files/observables/observables.yaml");
}

TEST(ShippedAssets, DefaultsHoldEveryInputTheStartUpReads) {
    // The SM inputs of the derived QCD, EW, VCKM, UPMNS and scale blocks,
    // and the scales that are read directly.
    const std::vector<std::pair<std::string, std::vector<std::string>>> required = {
        {"SMINPUTS", {"1", "2", "3", "4", "5", "6", "7_1"}},
        {"MASS", {"1", "2", "3", "4", "11", "13", "15", "24", "25"}},
        {"VCKMIN", {"1", "2", "3", "4"}},
        {"UPMNSIN", {"1", "2", "3", "4", "5", "6"}},
        {"D_SCALE", {"1"}},
        {"K_SCALE", {"1"}},
    };
    for (const auto& [block, ids] : required)
        for (const auto& id : ids) EXPECT_TRUE(has(defaults(), block, id)) << block << " " << id;

    // EW_SCALE and B_SCALE are either given or derived from SCALE_NUIS.
    EXPECT_TRUE(has(defaults(), "EW_SCALE", "1") || has(defaults(), "SCALE_NUIS", "1"));
    EXPECT_TRUE(has(defaults(), "B_SCALE", "1") || has(defaults(), "SCALE_NUIS", "2"));

    // Blocks computed by the library must not be shadowed by fixed values.
    for (const char* derived : {"QCD", "EW", "VCKM", "UPMNS"}) EXPECT_EQ(defaults().count(derived), 0u) << derived;
}

TEST(ShippedAssets, DefaultsCoverTheDecayDependenciesAndMinimalBlocks) {
    // SMINPUTS 7_2 has no definition any reader gives, so no value is shipped.
    const std::set<std::pair<std::string, std::string>> unsourced = {{"SMINPUTS", "7_2"}};
    for (const auto& p : DependenciesHelper::common_deps) {
        const std::string block = p.block().to_string();
        if (block != "SMINPUTS" && block != "MASS") continue;  // the others are derived, checked above
        if (unsourced.count({block, p.id().to_string()})) continue;
        EXPECT_TRUE(has(defaults(), block, p.id().to_string())) << block << " " << p.id().to_string();
    }
    for (const auto& [decay, params] : DependenciesHelper::dep_lists)
        for (const auto& p : params)
            if (p.parameter_type() == ParameterType::FLAVOR) {
                EXPECT_TRUE(has(defaults(), p.block().to_string(), p.id().to_string()))
                    << p.block().to_string() << " " << p.id().to_string();
            }
    for (const char* block : {"FMASS", "FLIFE", "FCONST"})
        for (const auto& parts : LhaParamsHelper::get_minimal_content(block))
            EXPECT_TRUE(has(defaults(), block, LhaID(parts).to_string())) << block << " " << LhaID(parts).to_string();
}

TEST(ShippedAssets, UserParameterFilesOverrideExistingDefaultsConsistently) {
    for (const auto& file : kUserParameterFiles)
        for (const auto& [block, entries] : read_flat(file))
            for (const auto& [id, user] : entries) {
                SCOPED_TRACE(file + " " + block + " " + id);
                ASSERT_TRUE(has(defaults(), block, id)) << "names no default entry";
                const Entry& d = at(block, id);
                EXPECT_LE(std::abs(user.value - d.value), d.sigma());
            }
}

TEST(ShippedAssets, ObservableValuesNameBuiltInObservables) {
    // The identifier of each default measurement rebuilt from the observable
    // table: parent and type, then the empty bin (six zero parts), then the
    // daughters.
    const auto unbinned_key = [](Observables obs) {
        auto parts = ObservableMapper::flha(obs).parts();
        parts.insert(parts.begin() + 2, std::size_t{6}, std::int64_t{0});
        return LhaID(parts).to_string();
    };
    const Table values = read_grouped("default/observables.json");
    ASSERT_TRUE(values.count("FOBS_DEFAULT"));
    const auto& measured = values.at("FOBS_DEFAULT");
    for (Observables obs : {Observables::BR_BS_MUMU_UNTAG, Observables::BR_B_XS_GAMMA, Observables::BR_BU_TAU_NU})
        EXPECT_TRUE(measured.count(unbinned_key(obs))) << unbinned_key(obs);

    for (const auto& [block, entries] : values)
        for (const auto& [id, e] : entries) {
            SCOPED_TRACE(block + " " + id);
            EXPECT_NO_THROW(BinnedObservableId::from_flha(LhaID(id)));
            // Branching ratios (type 1, Bs -> mu mu 15) are positive; ratios
            // minus one and asymmetries may have either sign.
            const auto parts = LhaID(id).parts();
            if (parts.at(1) == 1 || parts.at(1) == 15) {
                EXPECT_GT(e.value, 0.0);
            }
            EXPECT_TRUE(std::isfinite(e.value));
            EXPECT_GT(e.sigma(), 0.0);
        }
}

TEST(ShippedAssets, CorrelationsAreCoefficientsBetweenShippedEntries) {
    const auto coefficient = [](const NodePtr& entry, const char* key) {
        ASSERT_TRUE(entry->contains(key)) << key;
        // The loaders accept reals only; an integer 1 would be refused.
        const DBValue value = entry->get(key);
        const auto* r = std::get_if<double>(&value);
        ASSERT_TRUE(r) << key << " is not a real";
        EXPECT_TRUE(*r >= -1.0 && *r <= 1.0) << key << " = " << *r;
    };
    const auto coefficients = [&](const NodePtr& entry) {
        coefficient(entry, "stat_correlation");
        if (entry->contains("syst_correlation")) coefficient(entry, "syst_correlation");
    };
    for (const char* file : {"default/parameters_corr.json", "input_files/parameters/correlations.yaml"}) {
        SCOPED_TRACE(file);
        const NodePtr list = node_of(read(file)->get("correlations"));
        ASSERT_TRUE(list);
        for (const auto& [index, value] : list->children) {
            const NodePtr entry = node_of(value);
            ASSERT_TRUE(entry);
            for (const char* side : {"1", "2"}) {
                const auto block = text_of(entry->get((std::string("block_") + side).c_str()));
                const auto id = text_of(entry->get((std::string("id_") + side).c_str()));
                ASSERT_TRUE(block && id);
                EXPECT_TRUE(has(defaults(), *block, *id)) << *block << " " << *id;
            }
            coefficients(entry);
        }
    }
    Table observables = read_grouped("default/observables.json");
    for (const auto& [block, entries] : read_grouped("input_files/observables/observables.yaml"))
        observables[block].insert(entries.begin(), entries.end());
    for (const char* file : {"default/observables_corr.json", "input_files/observables/correlations.yaml"}) {
        SCOPED_TRACE(file);
        const NodePtr experiments = node_of(read(file)->get("correlations"));
        ASSERT_TRUE(experiments);
        for (const auto& [experiment, list] : experiments->children) {
            const NodePtr entries = node_of(list);
            ASSERT_TRUE(entries) << experiment.to_string();
            for (const auto& [index, value] : entries->children) {
                const NodePtr entry = node_of(value);
                ASSERT_TRUE(entry);
                for (const char* key : {"id_1", "id_2"}) {
                    const auto id = text_of(entry->get(key));
                    ASSERT_TRUE(id);
                    EXPECT_TRUE(has(observables, "FOBS_" + experiment.to_string(), *id)) << *id;
                }
                coefficients(entry);
            }
        }
    }
}

TEST(ShippedAssets, NuisancesBoundShippedParametersAroundTheirValues) {
    const std::set<std::string> kinds = {"gaussian", "half_gaussian", "halfgaussian", "split_gaussian",
                                         "flat",     "uniform",       "likelihood"};
    for (const char* file : {"default/nuisances.json", "input_files/parameters/nuisances.yaml"}) {
        SCOPED_TRACE(file);
        const NodePtr list = node_of(read(file)->get("nuisances"));
        ASSERT_TRUE(list);
        EXPECT_GT(list->countChildren(), 0);
        for (const auto& [index, value] : list->children) {
            const NodePtr entry = node_of(value);
            ASSERT_TRUE(entry);
            const auto block = text_of(entry->get("block"));
            const auto code = text_of(entry->get("code"));
            const auto low = number(entry->get("min_val"));
            const auto high = number(entry->get("max_val"));
            const auto kind = text_of(entry->get("distribution"));
            ASSERT_TRUE(block && code && low && high && kind);
            SCOPED_TRACE(*block + " " + *code);
            EXPECT_TRUE(kinds.count(*kind)) << *kind;
            ASSERT_TRUE(has(defaults(), *block, *code));
            const double central = at(*block, *code).value;
            EXPECT_LE(*low, central);
            EXPECT_GE(*high, central);
            EXPECT_LT(*low, *high);
            // Only a parameter with an uncertainty is varied; a flat one's is
            // the standard deviation of its range, length / sqrt(12), which the
            // fits' sensitivity probes and step sizes read.
            if (*kind == "flat") {
                EXPECT_NEAR(at(*block, *code).sigma(), (*high - *low) / std::sqrt(12.0), 1e-5 * (*high - *low));
            }
        }
    }
}

// Standard-Model relations between shipped inputs, against values measured
// independently of them.
TEST(ShippedAssets, CkmFromWolfensteinMatchesMeasuredFirstRowAndSin2Beta) {
    const double lambda = at("VCKMIN", "1").value, A = at("VCKMIN", "2").value;
    const std::complex<double> rho_eta(at("VCKMIN", "3").value, at("VCKMIN", "4").value);
    // Exact Wolfenstein relations: s12 = lambda, s23 = A lambda^2,
    // s13 e^{i delta} = A lambda^3 (rho + i eta) sqrt(1 - A^2 lambda^4) /
    //                   (sqrt(1 - lambda^2) (1 - A^2 lambda^4 (rho + i eta))).
    const double a2l4 = A * A * std::pow(lambda, 4);
    const double s13 = std::abs(A * std::pow(lambda, 3) * rho_eta * std::sqrt(1.0 - a2l4) /
                                (std::sqrt(1.0 - lambda * lambda) * (1.0 - a2l4 * rho_eta)));
    const double vus = lambda * std::sqrt(1.0 - s13 * s13), vub = s13;
    // |V_ud| from superallowed beta decays, 0.97373(31), PDG 2024 CKM review:
    // the first row closes within three standard deviations.
    const double vud = 0.97373, dvud = 0.00031;
    const double row = vud * vud + vus * vus + vub * vub;
    const double drow = std::hypot(2 * vud * dvud, 2 * lambda * at("VCKMIN", "1").sigma());
    EXPECT_NEAR(row, 1.0, 3 * drow);
    // sin 2beta = 2 eta (1 - rho) / ((1 - rho)^2 + eta^2) against the
    // b -> c cbar s average 0.708(11), HFLAV, Phys. Rev. D 107 (2023) 052008.
    const double r = 1.0 - rho_eta.real(), eta = rho_eta.imag();
    EXPECT_NEAR(2 * eta * r / (r * r + eta * eta), 0.708, 3 * 0.011);
}

TEST(ShippedAssets, ElectroweakInputsAgreeAtTreeLevel) {
    const double alpha = 1.0 / at("SMINPUTS", "1").value, gf = at("SMINPUTS", "2").value;
    const double mz = at("SMINPUTS", "4").value, mw = at("MASS", "24").value;
    // M_W^2 (1 - M_W^2 / M_Z^2) = pi alpha / (sqrt2 G_F), solved for M_W^2;
    // loop corrections move M_W by well under two per cent.
    const double a0 = std::numbers::pi * alpha / (std::sqrt(2.0) * gf);
    const double mw2 = 0.5 * mz * mz * (1.0 + std::sqrt(1.0 - 4.0 * a0 / (mz * mz)));
    EXPECT_NEAR(std::sqrt(mw2) / mw, 1.0, 0.02);
    // The same relation gives sin^2 theta_W = 1 - M_W^2 / M_Z^2 at tree level;
    // the MS-bar value lies within two per cent of it.
    EXPECT_NEAR(at("SMINPUTS", "7_1").value / (1.0 - mw2 / (mz * mz)), 1.0, 0.02);
}

TEST(ShippedAssets, FlavourInputsAreMutuallyConsistent) {
    // The shipped ratio f_K/f_pi agrees with the ratio of the shipped
    // decay constants within their uncertainties.
    const Entry& fk = at("FCONST", "321_1");
    const Entry& fpi = at("FCONST", "211_1");
    const double ratio = fk.value / fpi.value;
    const double dratio = ratio * std::hypot(fk.sigma() / fk.value, fpi.sigma() / fpi.value);
    EXPECT_NEAR(at("FCONSTRATIO", "321_211_1_1").value, ratio, dratio);
    // Units: lifetimes in seconds (weak decays between 1e-13 s and 1e-7 s),
    // masses in GeV (the charged pion near 0.14).
    for (const char* code : {"211", "321", "411", "421", "431", "511", "521", "531", "5122"}) {
        const double tau = at("FLIFE", code).value;
        EXPECT_TRUE(tau > 1e-13 && tau < 1e-7) << code << " " << tau;
    }
    EXPECT_NEAR(at("FMASS", "211").value, 0.1396, 1e-3);
    // The heavy-quark thresholds are ordered and the light masses lie below
    // the charm threshold.
    EXPECT_LT(at("MASS", "3").value, at("MASS", "4").value);
    EXPECT_LT(at("MASS", "4").value, at("SMINPUTS", "5").value);
    EXPECT_LT(at("SMINPUTS", "5").value, at("SMINPUTS", "6").value);
}

}  // namespace shipped_assets_test
