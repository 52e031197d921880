/*
 * Makes a dated copy of the customer table and its memo file, then prunes the oldest copies. The
 * file names are the only record of what exists: ParseGeneration turns a name into stamp and
 * number, Generations lists and sorts the folder by them, and both public functions build on that
 * list. CopyWhole gives a file its final name only once it is complete, so the listing does not
 * pick up a half-written table.
 */
#include "app/table_backups.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/os/file_layer.h"

namespace {

constexpr const char* kPrefix = "customers-";
constexpr std::size_t kStampLength = 15;  // YYYYMMDD-HHMMSS

struct TGeneration {
  std::string Stamp;
  int Number;  // 1 for the first copy of its second
  std::string Base;  // the file name without extension
};

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "customers-20270103-031500" or "customers-20270103-031500-2"; none for any other name.
std::optional<TGeneration> ParseGeneration(const std::string& base) {
  const std::string_view name(base);
  if (!name.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = name.substr(std::char_traits<char>::length(kPrefix));
  // The length test comes first, so that reading rest[8] stays in range. Only the shape is
  // checked, not the calendar: month 99 would pass.
  if (rest.size() < kStampLength || !AllDigits(rest.substr(0, 8)) || rest[8] != '-' || !AllDigits(rest.substr(9, 6)))
    return std::nullopt;
  int number = 1;
  if (rest.size() > kStampLength) {
    const std::string_view tail = rest.substr(kStampLength);
    // A hyphen and one to five digits: the limit keeps std::stoi within int, 99999 at most.
    if (tail.size() < 2 || tail[0] != '-' || !AllDigits(tail.substr(1)) || tail.size() > 6) return std::nullopt;
    number = std::stoi(std::string(tail.substr(1)));
  }
  return TGeneration{std::string(rest.substr(0, kStampLength)), number, base};
}

std::vector<TGeneration> Generations(const std::filesystem::path& folder) {
  std::vector<TGeneration> found;
  std::error_code error;
  // A missing or unreadable folder sets `error` at once, so the loop does not run and the list is
  // empty.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::filesystem::path& path = entry->path();
    if (path.extension() != ".dbf") continue;
    if (auto generation = ParseGeneration(path.stem().string())) found.push_back(std::move(*generation));
  }
  // Stamps have a fixed width, so text order is time order. Numbers compare as integers: "-10"
  // comes after "-2", which names alone would reverse.
  std::sort(found.begin(), found.end(), [](const TGeneration& a, const TGeneration& b) {
    return a.Stamp != b.Stamp ? a.Stamp < b.Stamp : a.Number < b.Number;
  });
  return found;
}

// Copies `source` to `target` through a temporary name; false (nothing left behind) on failure.
bool CopyWhole(const std::string& source, const std::string& target) {
  os::TFileLayer& files = os::CurrentFileLayer();
  // With the extension ".tmp" a leftover is not counted by Generations, which takes ".dbf" only.
  const std::string temporary = target + ".tmp";
  try {
    std::unique_ptr<os::TStream> in = os::OpenFileStream(source, os::faReadOnly, os::fcOpenExisting);
    std::unique_ptr<os::TStream> out = os::OpenFileStream(temporary, os::faReadWriteExclusive, os::fcCreate);
    std::vector<char> buffer(1 << 20);
    for (;;) {
      const std::size_t read = in->Read(buffer.data(), buffer.size());
      if (read == 0) break;
      if (out->Write(buffer.data(), read) != read) throw std::runtime_error("short write");
    }
    if (out->Size() != in->Size() || !out->Flush()) throw std::runtime_error("incomplete copy");
  } catch (const std::exception&) {
    // Both streams were closed when the try block was left, so the file is no longer held open by
    // this function here or at the rename below.
    files.DeleteFile(temporary);
    return false;
  }
  if (!files.RenameFile(temporary, target)) {
    files.DeleteFile(temporary);
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> BackupGenerations(const std::string& dataFolder) {
  const std::filesystem::path folder = std::filesystem::path(dataFolder) / kBackupFolder;
  std::vector<std::string> files;
  for (const TGeneration& generation : Generations(folder)) files.push_back((folder / (generation.Base + ".dbf")).string());
  return files;
}

std::string MakeBackupGeneration(const std::string& dataFolder, const std::string& stamp, std::size_t keep) {
  const std::filesystem::path folder = std::filesystem::path(dataFolder) / kBackupFolder;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw EBackupFailed(error.message(), folder.string());
  os::TFileLayer& files = os::CurrentFileLayer();

  std::string base = std::string(kPrefix) + stamp;
  // Either file occupies the name, so a memo left without its table is not overwritten. If
  // "customers-20270103-031500" is taken, "customers-20270103-031500-2" is tried next.
  for (int number = 2; files.FileExists((folder / (base + ".dbf")).string()) ||
                       files.FileExists((folder / (base + ".dbt")).string());
       ++number) {
    base = std::string(kPrefix) + stamp + "-" + std::to_string(number);
  }
  const std::string table = (folder / (base + ".dbf")).string();
  const std::string memo = (folder / (base + ".dbt")).string();
  const std::string sourceMemo = dataFolder + "customers.dbt";
  // The memo first: a table copy without its memo file is never left as a generation.
  if (files.FileExists(sourceMemo) && !CopyWhole(sourceMemo, memo)) throw EBackupFailed("copy failed", memo);
  if (!CopyWhole(dataFolder + "customers.dbf", table)) {
    files.DeleteFile(memo);
    throw EBackupFailed("copy failed", table);
  }

  // Listed after copying, so the new generation counts towards `keep`.
  std::vector<TGeneration> generations = Generations(folder);
  if (generations.size() > keep) {
    // The list is oldest first, so cutting its end leaves those to delete: of 7 with `keep` 5, the
    // first 2. The test above prevents the unsigned subtraction from wrapping.
    generations.resize(generations.size() - keep);
    for (const TGeneration& old : generations) {
      files.DeleteFile((folder / (old.Base + ".dbf")).string());
      files.DeleteFile((folder / (old.Base + ".dbt")).string());
    }
  }
  return table;
}
