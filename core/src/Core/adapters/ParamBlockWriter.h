#pragma once

#include <memory>

#include "Core/adapters/IDataWriter.h"
#include "Core/domain/BlockAccessor.h"
#include "DataBase/domain/DBNode.h"

// Writes the blocks of an accessor into a tree in the flat layout and entry
// format that ParamBlockLoader reads, for the data-file layer to print.
class ParamBlockWriter : public IDataWriter<std::shared_ptr<DBNode>, std::shared_ptr<BlockAccessor>> {
public:
    void write(std::shared_ptr<DBNode> dest, std::shared_ptr<BlockAccessor> src) override;
    ~ParamBlockWriter() override = default;
};
