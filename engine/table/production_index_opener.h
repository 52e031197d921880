#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/table/table_index_file.h"

class TDbfFile;

// Opens a table's production index file (which exists) in the table's mode, with its code page
// and locale handler. The index engine installs it; the table layer cannot depend on it.
using TProductionIndexOpener =
    std::function<std::unique_ptr<TTableIndexFile>(TDbfFile& Table, const std::string& FileName)>;

void SetProductionIndexOpener(TProductionIndexOpener Opener);
// The installed opener; empty while no index engine is linked in.
const TProductionIndexOpener& ProductionIndexOpener();
