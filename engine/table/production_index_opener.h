#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/table/table_index_file.h"

class TDbfFile;

// Opens a table's production index file (which exists) in the table's mode, with its code page
// and locale handler. Whoever opens the table hands it one (the index engine makes them); the
// table layer cannot depend on the index engine.
using TProductionIndexOpener =
    std::function<std::unique_ptr<TTableIndexFile>(TDbfFile& Table, const std::string& FileName)>;
