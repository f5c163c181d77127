#pragma once

#include "Common/BlockName.h"

#include <memory>
#include <string>

// BlockName(text), kept on each thread for the text it last asked for: the
// facades' reads and writes by text name the same few blocks again and
// again, and building a name looks up its alias family. Built anew when the
// text differs or an alias family has been registered since, so that it
// always equals and hashes as a name built now. Shared, so that a read it
// names may ask for another name before it is done.
std::shared_ptr<const BlockName> recent_block_name(const std::string& text);
