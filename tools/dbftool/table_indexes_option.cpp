#include "tools/dbftool/table_indexes_option.h"

#include <filesystem>

#include "engine/index/table_indexes.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/table_file.h"

std::vector<std::string> TakeNdxOptions(std::vector<std::string>& Args) {
  std::vector<std::string> files;
  // After an erase the next argument has moved into position i, so i advances only when nothing
  // was taken. A final "--ndx" with no file after it stays in Args and counts as an ordinary
  // argument for the caller.
  for (std::size_t i = 0; i < Args.size();) {
    if (Args[i] == "--ndx" && i + 1 < Args.size()) {
      files.push_back(Args[i + 1]);
      Args.erase(Args.begin() + static_cast<std::ptrdiff_t>(i), Args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    } else {
      ++i;
    }
  }
  return files;
}

void OpenNdxFiles(TDbfFile& Table, const std::vector<std::string>& NdxFiles) {
  for (const std::string& file : NdxFiles) {
    const std::string path = std::filesystem::absolute(file).lexically_normal().string();
    // A file the engine cannot keep current is open without an order of ours (the table then
    // refuses changes).
    if (OpenIndex(Table, path, "", {}, false) == nullptr && Table.GetIndexByName(path) == nullptr) throw EDbfError("cannot open the index \"" + file + "\"");
  }
}

std::unique_ptr<TDbfFile> OpenTableWithIndexes(const std::string& FileName, TPagedFileMode Mode,
                                               const std::vector<std::string>& NdxFiles) {
  auto table = std::make_unique<TDbfFile>();
  table->SetFileName(std::filesystem::absolute(FileName).lexically_normal().string());
  table->SetMode(Mode);
  table->SetProductionIndexOpener(IndexEngineOpener());
  table->Open();
  if (table->ForceClose()) throw EDbfError(NoUsableHeaderMessage(FileName));
  OpenNdxFiles(*table, NdxFiles);
  return table;
}

std::unique_ptr<TDbfFile> OpenTableForRebuild(const std::string& FileName, const std::vector<std::string>& NdxFiles) {
  std::unique_ptr<TDbfFile> table = OpenTableWithIndexes(FileName, pfReadWriteOpen, NdxFiles);
  // The result is not looked at here; the check on the next line does the refusing.
  table->TryExclusive();
  table->CheckExclusiveAccess();
  return table;
}
