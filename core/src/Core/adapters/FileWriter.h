#pragma once

#include "Common/BlockName.h"
#include "Common/ParamId.h"
#include "Core/adapters/IDataWriter.h"
#include "Core/domain/BlockAccessor.h"

#include <memory>
#include <string>
#include <vector>

// Exports the parameter database, or a chosen part of it, to a file in one of
// the database's own formats, chosen by the destination's extension: JSON
// (".json"), YAML (".yaml", ".yml") or LHA text (".lha", ".slha", ".flha").
//
// Without a source accessor the initialised database is exported. Everything
// that can be refused (the extension, the requested blocks and parameters) is
// checked before the destination is touched, and the file is replaced in one
// step, so a failed export leaves an existing file as it was. An export never
// changes the database. Failures throw with messages beginning "FileWriter: ".
class FileWriter : public IDataWriter<const std::string&, std::shared_ptr<BlockAccessor>> {
public:
    void write(const std::string& path, std::shared_ptr<BlockAccessor> source = nullptr) override;
    // Copies of the named blocks; a name given twice is written once.
    void write_blocks(const std::string& path, const std::vector<BlockName>& names,
                      std::shared_ptr<BlockAccessor> source = nullptr);
    // Copies of the named parameters, grouped by block name. An id with a
    // parameter type is taken from that type's live instance, one without
    // from the source; the first of several equal ids wins.
    void write_parameters(const std::string& path, const std::vector<ParamId>& ids,
                          std::shared_ptr<BlockAccessor> source = nullptr);

    static void write_accessor(const std::string& path, const std::shared_ptr<BlockAccessor>& accessor);
    // The source itself, else the current database when it is initialised.
    static std::shared_ptr<BlockAccessor> resolve_source(std::shared_ptr<BlockAccessor> source);
};
