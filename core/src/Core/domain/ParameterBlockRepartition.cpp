/*
 * Answers which blocks a parameter type owns, from two fixed tables and one growing set of custom
 * BSM names. Membership is decided by holds, which compares name by name, and both registration
 * and get_blocks ask it before inserting. The custom set is handed out by mutable reference, so
 * code that inserts into it directly bypasses that duplicate check.
 */
#include "Core/domain/ParameterBlockRepartition.h"

#include "Common/StringUtils.h"

#include <algorithm>
#include <string>

namespace {

std::unordered_set<BlockName> names_of(std::initializer_list<const char*> texts) {
    std::unordered_set<BlockName> names;
    for (const char* text : texts) {
        names.insert(BlockName(text));
    }
    return names;
}

// Gives filter_custom_blocks a plain string to hash: equal strings hash alike, which names equal
// only through an alias need not do.
std::string lower_canonical(const BlockName& name) { return to_lowercase(name.canonical()); }

}  // namespace

const std::map<ParameterType, std::unordered_set<BlockName>>& ParameterBlockRepartition::repartition() {
    // A type without a row here makes at() throw in get_blocks, so a new type needs an entry. Only
    // MASS and GAUGE stand under two types; any further shared name would need a split by index
    // too.
    static const std::map<ParameterType, std::unordered_set<BlockName>> table{
        {ParameterType::SM,
         names_of({"SMINPUTS", "MASS", "VCKMIN", "UPMNSIN", "UPMNS", "VCKM", "GAUGE"})},
        {ParameterType::BSM,
         names_of({"GAUGE", "MASS", "HMIX", "ALPHA", "MSOFT", "NMIX", "NMNMIX", "UMIX", "VMIX",
                   "NMAMIX", "NMHMIX", "NMSSMRUN", "STOPMIX", "SBOTMIX", "STAUMIX", "AU", "AD",
                   "AE", "YU", "YD", "YE", "MINPAR"})},
        {ParameterType::FLAVOR,
         names_of({"FMASS", "FLIFE", "FCONST", "FCONSTRATIO", "FBAG", "FPARAM"})},
        {ParameterType::WILSON,
         names_of({"FWCOEF", "IMFWCOEF", "EW_SCALE", "B_SCALE", "D_SCALE", "K_SCALE",
                   "SCALE_NUIS"})},
        {ParameterType::DECAY,
         names_of({"B_Ks", "B_ll", "B_Xs", "B_Dlnu", "B_Dslnu", "B_Xsll", "B_Ksll", "M0_Mix",
                   "B_phi", "B_K", "K_ll", "K_pi", "K_lnu", "Lb_L"})},
        {ParameterType::PASSTHROUGH,
         names_of({"MODSEL", "SPINFO", "FMODSEL", "FCINFO", "EXTPAR"})},
        {ParameterType::OBSERVABLE,
         names_of({"FOBS", "FOBSERR", "FOBSSM", "FOBSSMERR", "FDIPOLE"})},
    };
    return table;
}

const std::map<BlockName, std::unordered_set<std::int64_t>>& ParameterBlockRepartition::sm_allowed_ids() {
    // PDG codes of d, u, s, c, the charged leptons and neutrinos, the gluon,
    // the photon, W and h; b, t and Z masses belong to the BSM spectrum.
    static const std::map<BlockName, std::unordered_set<std::int64_t>> table{
        {BlockName("MASS"), {1, 2, 3, 4, 11, 12, 13, 14, 15, 16, 21, 22, 24, 25}},
        {BlockName("GAUGE"), {1, 2, 3}},
    };
    return table;
}

bool ParameterBlockRepartition::holds(const std::unordered_set<BlockName>& names, const BlockName& name) {
    // A find() would look only where the hash points and could miss a name that is equal through
    // another alias.
    return std::any_of(names.begin(), names.end(), [&](const BlockName& n) { return n == name; });
}

std::unordered_set<BlockName> ParameterBlockRepartition::get_blocks(ParameterType type) {
    // Taken by value, because the custom names are added to it and the shared table must stay as
    // built.
    std::unordered_set<BlockName> blocks = repartition().at(type);
    if (type == ParameterType::BSM) {
        for (const BlockName& custom : custom_bsm_blocks()) {
            if (!holds(blocks, custom)) {
                blocks.insert(custom);
            }
        }
    }
    return blocks;
}

bool ParameterBlockRepartition::is_custom_bsm_block(const BlockName& name) {
    return holds(custom_bsm_blocks(), name);
}

std::unordered_set<BlockName>& ParameterBlockRepartition::custom_bsm_blocks() {
    // One set serves the whole process, and references to it stay valid as it grows.
    static std::unordered_set<BlockName> custom;
    return custom;
}

void ParameterBlockRepartition::register_custom_bsm_block(const BlockName& name) {
    // The insert alone would not do, as it detects duplicates by way of the hash.
    if (!is_custom_bsm_block(name)) {
        custom_bsm_blocks().insert(name);
    }
}

void ParameterBlockRepartition::register_custom_bsm_blocks(const std::vector<BlockName>& names) {
    for (const BlockName& name : names) {
        register_custom_bsm_block(name);
    }
}

std::vector<BlockName> ParameterBlockRepartition::filter_custom_blocks(const std::vector<BlockName>& blocks) {
    std::unordered_set<std::string> known;
    for (const auto& [type, names] : repartition()) {
        for (const BlockName& name : names) {
            known.insert(lower_canonical(name));
        }
    }
    std::vector<BlockName> result;
    for (const BlockName& block : blocks) {
        const std::string lower = lower_canonical(block);
        // MASS and GAUGE pass although known, since their entries are split between SM and BSM.
        // With input MASS, HMIX, FOO the result is MASS, FOO. Names already registered as custom
        // are not dropped, and repeated input stays repeated.
        if (lower == "mass" || lower == "gauge" || known.count(lower) == 0) {
            result.push_back(block);
        }
    }
    return result;
}

namespace {
// Built while the library loads, before any worker thread routes a block.
[[maybe_unused]] const auto& repartition_at_load = ParameterBlockRepartition::repartition();
// The reference itself goes unused; binding it runs the table's construction. Each table is a
// separate static and needs its own call.
[[maybe_unused]] const auto& sm_ids_at_load = ParameterBlockRepartition::sm_allowed_ids();
}  // namespace
