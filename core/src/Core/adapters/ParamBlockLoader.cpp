#include "Core/adapters/ParamBlockLoader.h"

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "Common/LhaID.h"
#include "Common/Logger.h"
#include "Common/Utf8Text.h"
#include "Common/ParamId.h"
#include "Core/domain/Parameter.h"
#include "DataBase/adapters/DBNodeProviderFactory.h"
#include "DataBase/adapters/LhaDBNodeProvider.h"
#include "DataBase/domain/LhaElementFactory.h"

namespace {

const BlockName CENTRAL_VALUE_KEY("central_value");
const BlockName IMAGINARY_VALUE_KEY("imaginary_value");
const BlockName STAT_ERROR_KEY("stat_error");
const BlockName SYST_ERROR_KEY("syst_error");
const BlockName SCALE_KEY("scale");
const BlockName BIN_LOW_KEY("bin_low");
const BlockName BIN_HIGH_KEY("bin_high");

// Exact lookup: entry keys compare with their letter case.
const DBValue* find_key(const std::map<BlockName, DBValue>& entries, const BlockName& key) {
    for (const auto& [name, value] : entries) {
        if (name.hasAlias(key.canonical())) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<double> as_number(const DBValue& value) {
    if (const auto* integer = std::get_if<int>(&value)) {
        return static_cast<double>(*integer);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    return std::nullopt;
}

const char* kind_name(const DBValue& value) {
    switch (value.index()) {
        case 0: return "text";
        case 3: return "boolean";
        case 4: return "node";
        case 5: return "list";
        default: return "number";
    }
}

// The number under `key`, failing with the file, block and entry named when
// the value is of another kind (a text is quoted: "0.1185x", "0,118").
double read_number(const DBValue& value, const BlockName& key, const BlockName& reference, const BlockName& entry,
                   const std::filesystem::path& file) {
    if (const auto number = as_number(value)) {
        return *number;
    }
    const std::string found = value.index() == 0 ? "the text '" + std::get<BlockName>(value).canonical() + "'."
                                                 : std::string("a ") + kind_name(value) + ".";
    TOLVARIN_FAIL(std::invalid_argument, "ParamBlockLoader", "Expected a number for", key.canonical(), "of entry",
                  entry.canonical(), "in block", reference, "of file", file, "but found", found);
}

std::optional<double> optional_number(const std::map<BlockName, DBValue>& entry, const BlockName& key,
                                      const BlockName& reference, const BlockName& entry_key,
                                      const std::filesystem::path& file) {
    const DBValue* value = find_key(entry, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return read_number(*value, key, reference, entry_key, file);
}

}  // namespace

void ParamBlockLoader::load(std::shared_ptr<BlockAccessor> target, std::filesystem::path file, bool grouped) {
    // The errors quote the file's texts, which need not be UTF-8.
    try {
        if (!target) {
            TOLVARIN_FAIL(std::invalid_argument, "ParamBlockLoader", "target is null");
        }
        TOLVARIN_LOG(DEBUG, "", "Loading parameter blocks from", file);
        auto provider = DBNodeProviderFactory::createDBNodeProvider(file);
        apply_lha_prototypes(provider);
        const std::shared_ptr<DBNode> root = provider->provide_db_as_node();

        if (!grouped) {
            for (const BlockName& block_key : root->get_keys()) {
                auto block = std::make_shared<Block>();
                block->set_name(block_key);
                TOLVARIN_LOG(DEBUG, "", "Loading block", block_key);
                const Entries entries = root->getGroup({block_key});
                read_block(entries, block_key, block, file);
                target->emplace(block_key, block);
            }
            TOLVARIN_LOG(DEBUG, "", "Parameter blocks loaded");
            return;
        }

        for (const BlockName& outer_key : root->get_keys()) {
            const Entries outer = root->getGroup({outer_key});
            for (const auto& [inner_key, inner_value] : outer) {
                (void)inner_value;
                const Entries entries = root->getGroup({outer_key, inner_key});
                std::unordered_set<std::string> aliases;
                for (const std::string& alias : inner_key.aliases()) {
                    aliases.insert(outer_key.canonical() + "_" + alias);
                }
                const BlockName name(std::move(aliases));
                auto block = std::make_shared<Block>();
                block->set_name(name);
                read_block(entries, outer_key, block, file);
                target->emplace(name, block);
            }
        }
    } catch (...) {
        rethrow_with_valid_utf8();
    }
}

void ParamBlockLoader::read_block(const Entries& entries, const BlockName& reference,
                                  const std::shared_ptr<Block>& block, const std::filesystem::path& file) {
    for (const auto& [key, value] : entries) {
        if (key.hasAlias("scale")) {
            if (block->has_scale()) {
                continue;
            }
            if (const auto scale = as_number(value)) {
                block->set_scale(*scale);
            } else {
                TOLVARIN_LOG(WARN, "", "ParamBlockLoader", "Non-numeric block scale under ", reference);
            }
            continue;
        }
        const auto* node = std::get_if<std::shared_ptr<DBNode>>(&value);
        if (node == nullptr || !*node) {
            TOLVARIN_LOG(WARN, "", "ParamBlockLoader", "Unexpected non-node entry under ", reference, " key ", key,
                         " \xE2\x80\x94 skipping");
            continue;
        }
        read_entry((*node)->children, reference, key, block, file);
    }
}

void ParamBlockLoader::read_entry(const Entries& entry, const BlockName& reference, const BlockName& key,
                                  const std::shared_ptr<Block>& block, const std::filesystem::path& file) {
    const DBValue* central = find_key(entry, CENTRAL_VALUE_KEY);
    if (central == nullptr) {
        TOLVARIN_FAIL(std::runtime_error, "ParamBlockLoader", "DBNode doesn't have all necessary keys (central_value).");
    }
    // The metadata blocks hold texts (program names, versions), which never
    // become parameters. Anywhere else a text is a typo ("0.1185x", "0,118",
    // an unclosed quote) that would leave the default in force unnoticed.
    if (std::holds_alternative<BlockName>(*central) && LhaElementFactory::isMetadataBlock(reference)) {
        return;
    }
    const double re = read_number(*central, CENTRAL_VALUE_KEY, reference, key, file);
    const double im = optional_number(entry, IMAGINARY_VALUE_KEY, reference, key, file).value_or(0.0);
    const double stat = optional_number(entry, STAT_ERROR_KEY, reference, key, file).value_or(0.0);
    const double syst = optional_number(entry, SYST_ERROR_KEY, reference, key, file).value_or(0.0);
    const std::optional<double> scale = optional_number(entry, SCALE_KEY, reference, key, file);
    const std::optional<double> bin_low = optional_number(entry, BIN_LOW_KEY, reference, key, file);
    const std::optional<double> bin_high = optional_number(entry, BIN_HIGH_KEY, reference, key, file);
    if (bin_low.has_value() != bin_high.has_value()) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "Missing one end of the binning.");
    }

    const LhaID id(key.canonical());
    auto parameter = std::make_shared<Parameter>(ParamId(reference, id), scalar_t(re, im), scalar_t(stat, 0.0),
                                                 scalar_t(syst, 0.0));
    block->store(id, parameter);
    if (scale) {
        block->retrieve(id)->set_scale(*scale);
    }
    if (bin_low) {
        block->retrieve(id)->set_bin({*bin_low, *bin_high});
    }
}

void ParamBlockLoader::add_lha_prototype(BlockName block_name, std::size_t item_count, std::size_t value_idx,
                                         int scale_idx, int rg_idx, int bin_idx, bool global_scale) {
    prototypes_.push_back({std::move(block_name), item_count, value_idx, scale_idx, rg_idx, bin_idx, global_scale});
}

void ParamBlockLoader::add_lha_prototypes(const std::vector<LhaPrototypeSpec>& layouts) {
    for (const LhaPrototypeSpec& layout : layouts) {
        add_lha_prototype(layout.block_name, layout.item_count, layout.value_idx, layout.scale_idx, layout.rg_idx, layout.bin_idx,
                          layout.global_scale);
    }
}

void ParamBlockLoader::apply_lha_prototypes(std::shared_ptr<IDBNodeProvider> provider) const {
    auto lha = std::dynamic_pointer_cast<LhaDBNodeProvider>(provider);
    if (!lha) {
        return;
    }
    for (; applied_prototypes_ < prototypes_.size(); ++applied_prototypes_) {
        const LhaPrototypeSpec& layout = prototypes_[applied_prototypes_];
        lha->add_lha_prototype(layout.block_name, layout.item_count, layout.value_idx, layout.scale_idx, layout.rg_idx,
                               layout.bin_idx, layout.global_scale);
    }
}
