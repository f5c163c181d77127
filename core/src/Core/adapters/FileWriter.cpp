/*
 * Turns parameter blocks into one JSON, YAML or LHA file. The public exports check their
 * arguments, settle the source through resolve_source and end in write_accessor, which picks the
 * parser, prepares the directory, fills a DBNode tree from the accessor and hands it to the
 * parser. A full export passes the source on as it is. The two selective ones first gather copies
 * in a fresh BlockAccessor, so a name or id that is not found throws before write_accessor runs.
 */
#include "Core/adapters/FileWriter.h"

#include "Common/StringUtils.h"
#include "Core/adapters/ParamBlockWriter.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/MemoryManager.h"
#include "Core/domain/Parameters.h"
#include "DataBase/adapters/JsonParser.h"
#include "DataBase/adapters/LhaParser.h"
#include "DataBase/adapters/YAMLParser.h"
#include "DataBase/domain/DBNode.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The writer of the destination's format, chosen before anything is written.
std::unique_ptr<IParser> writer_for(const std::string& path) {
    // Lowercasing makes OUT.JSON count as .json, and only the last suffix matters, so run.lha.json
    // is written as JSON. A name without a suffix, or one that is just ".json", has an empty
    // extension and ends in the throw below.
    const std::string extension = to_lowercase(fs::path(path).extension().string());
    if (extension == ".json") return std::make_unique<JSONParser>();
    if (extension == ".yaml" || extension == ".yml") return std::make_unique<YAMLParser>();
    // A parser of its own with no extra prototypes: the export writes every
    // block it is given, laid out by the built-in prototypes where they exist.
    if (extension == ".lha" || extension == ".slha" || extension == ".flha") return std::make_unique<LhaParser>();
    throw std::invalid_argument("FileWriter: unsupported output extension '" + extension +
                                "'; expected .json, .yaml, .yml, .lha, .slha or .flha");
}

}  // namespace

std::shared_ptr<BlockAccessor> FileWriter::resolve_source(std::shared_ptr<BlockAccessor> source) {
    if (source) return source;
    MemoryManager* database = MemoryManager::GetInstance();
    // A source given by the caller is returned above without this test; only the fallback to the
    // shared database depends on its being ready.
    if (database->is_ready()) return database->extract_block_accessor();
    throw std::logic_error("FileWriter: TolVarin must be initialized before exporting the current database");
}

void FileWriter::write(const std::string& path, std::shared_ptr<BlockAccessor> source) {
    // Checked before the source is resolved, so a bad path is reported first even when no database
    // is ready. C file calls stop at the first NUL character and would otherwise open a shorter
    // name than the one given.
    require_path_without_nul(path, "FileWriter: output");
    write_accessor(path, resolve_source(std::move(source)));
}

void FileWriter::write_accessor(const std::string& path, const std::shared_ptr<BlockAccessor>& accessor) {
    // Repeated here because this static method can also be called directly, without passing
    // through the other exports.
    require_path_without_nul(path, "FileWriter: output");
    if (!accessor) throw std::invalid_argument("FileWriter: source BlockAccessor is null");
    // Has to stay ahead of create_directories: an unknown extension throws here and leaves no new
    // directories behind.
    const std::unique_ptr<IParser> writer = writer_for(path);

    const fs::path destination(path);
    // A bare name such as out.json has an empty parent path, which needs no creating.
    if (destination.has_parent_path()) {
        std::error_code error;
        // The return value is false also when the directories already exist, so failure is read
        // from the error code alone.
        fs::create_directories(destination.parent_path(), error);
        if (error) {
            throw std::runtime_error("FileWriter: cannot create output directory '" +
                                     destination.parent_path().string() + "': " + error.message());
        }
    }
    // A directory in the way is not replaced by the file.
    std::error_code error;
    // A destination that does not exist yet simply gives false. The error code is not consulted,
    // so a status that cannot be read passes on to the writer and the final test.
    if (fs::is_directory(destination, error)) {
        throw std::runtime_error("FileWriter: cannot replace output file '" + path +
                                 "': " + std::make_error_code(std::errc::is_a_directory).message());
    }

    auto tree = std::make_shared<DBNode>();
    ParamBlockWriter().write(tree, accessor);
    // The parsers write a temporary file beside the destination and rename it
    // over the destination only once it is complete: the old file stays
    // whole until then.
    writer->writeToFile(path, tree);

    // Catches a writer that returns without throwing but leaves no regular file at the path. The
    // status follows symbolic links, so a link to a regular file passes.
    if (!fs::is_regular_file(fs::status(destination, error)) || error) {
        throw std::runtime_error("FileWriter: output file was not created: " + path);
    }
}

void FileWriter::write_blocks(const std::string& path, const std::vector<BlockName>& names,
                              std::shared_ptr<BlockAccessor> source) {
    require_path_without_nul(path, "FileWriter: output");
    if (names.empty()) throw std::invalid_argument("FileWriter: block_names must not be empty");
    source = resolve_source(std::move(source));
    auto subset = std::make_shared<BlockAccessor>();
    for (const BlockName& name : names) {
        // With a list of three names whose last is missing, the first two are already cloned into
        // the subset when this throws, but write_accessor has not run and no file is touched.
        if (!source->contains(name)) {
            throw std::invalid_argument("FileWriter: requested block '" + name.canonical() + "' does not exist");
        }
        // The subset takes a clone instead of sharing the source's block, which keeps the export
        // apart from the live data.
        subset->emplace(name, source->at(name)->deep_clone_plain());
    }
    write_accessor(path, subset);
}

void FileWriter::write_parameters(const std::string& path, const std::vector<ParamId>& ids,
                                  std::shared_ptr<BlockAccessor> source) {
    require_path_without_nul(path, "FileWriter: output");
    if (ids.empty()) throw std::invalid_argument("FileWriter: parameter_ids must not be empty");
    // Resolved even when each id carries its own type, so a call without a source still throws
    // while the database is not ready.
    source = resolve_source(std::move(source));
    auto subset = std::make_shared<BlockAccessor>();
    for (const ParamId& id : ids) {
        // Starts from the source again for each id, so an id with a type does not redirect an
        // untyped one that follows it.
        std::shared_ptr<BlockAccessor> origin = source;
        if (const auto& type = id.parameter_type()) {
            const std::shared_ptr<Parameters> instance = Parameters::GetInstance(*type);
            if (!instance || !instance->get_accessor()) {
                throw std::invalid_argument(
                    "FileWriter: no parameter repository is available for the requested ParamId");
            }
            origin = instance->get_accessor();
        }
        if (!origin->has_param(id.block(), id.id())) {
            throw std::invalid_argument("FileWriter: requested parameter '" + id.block().canonical() + "/" +
                                        id.id().to_string() + "' does not exist");
        }
        // The first id of a block name creates the output block and fixes its scale. Later ids
        // with that name, even from another type's instance, add entries but leave the scale
        // alone.
        if (!subset->contains(id.block())) {
            auto block = std::make_shared<Block>();
            block->set_name(id.block());
            const std::shared_ptr<Block>& found = origin->at(id.block());
            if (found->has_scale()) block->set_scale(found->get_scale());
            subset->emplace(id.block(), block);
        }
        const std::shared_ptr<Block>& block = subset->at(id.block());
        // The output block is keyed by entry id only: two ids that differ just in their type meet
        // here, and the second is skipped.
        if (!block->contains(id.id())) {
            // A copy of a stale computed value would export a number that no
            // longer follows from the inputs.
            origin->at(id.block())->ensure_up_to_date();
            const std::shared_ptr<Parameter> found = origin->getParameter(id.block(), id.id());
            // A dependent entry has an update step of its own besides the block's; for a plain
            // entry the cast gives null and nothing is done.
            if (const auto dependent = std::dynamic_pointer_cast<DependentParameter>(found)) {
                dependent->ensure_up_to_date();
            }
            // Constructing a plain Parameter from the entry copies only its base part, so a
            // dependent entry goes out as a value without its formula or sources.
            block->store(id.id(), std::make_shared<Parameter>(*found));
        }
    }
    write_accessor(path, subset);
}
