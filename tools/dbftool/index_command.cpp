/*
 * Carries out the index subcommands: listing orders, printing an order's keys, and creating,
 * deleting, rebuilding, repaging or compacting indexes. RunIndexCommand strips the options from a
 * copy of its arguments, opens the table with its index files, and runs the branch whose action
 * and argument count both match. List and Keys handle two kinds of order, TIndexFile and
 * TNtxIndexFile, which are walked differently and have separate key-to-text functions.
 * RebuildFromTable serves the case where that opening fails, so it works from the table's path and
 * not from an open table.
 */
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>

#include "engine/index/index_file.h"
#include "engine/index/index_key.h"
#include "engine/index/ntx_index_file.h"
#include "engine/index/ntx_keys.h"
#include "engine/index/table_indexes.h"
#include "engine/index/table_repair.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "platform/os/code_pages.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/key_range.h"
#include "tools/dbftool/table_indexes_option.h"

namespace {

// Only the first match is taken; a repeated flag stays in Args and counts as a positional
// argument.
bool TakeFlag(std::vector<std::string>& Args, const std::string& Flag) {
  for (auto it = Args.begin(); it != Args.end(); ++it)
    if (*it == Flag) {
      // Erasing invalidates the iterator, so the loop must be left at once.
      Args.erase(it);
      return true;
    }
  return false;
}

// An empty result means either that the option is absent or that its value is empty; callers treat
// both as no limit.
std::string TakeValue(std::vector<std::string>& Args, const std::string& Option) {
  // The bound leaves room for a value: an option that is the last word is not taken and stays in
  // Args.
  for (std::size_t i = 0; i + 1 < Args.size(); ++i)
    if (Args[i] == Option) {
      std::string value = Args[i + 1];
      // Option and value go together: in {keys, T, X, --from, 5} the match is at 3, elements 3 and
      // 4 are erased, and the three words that the keys action expects remain.
      Args.erase(Args.begin() + static_cast<std::ptrdiff_t>(i), Args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      return value;
    }
  return {};
}

std::string OptionsText(const TIndexFile& File) {
  std::string text;
  if (File.UniqueMode() == iuUnique) text += "unique ";
  if (File.UniqueMode() == iuDistinct) text += "distinct ";
  if (File.IsDescending()) text += "descending ";
  // Each word brings its own trailing blank; the last one is dropped here.
  if (!text.empty()) text.pop_back();
  return text.empty() ? "-" : text;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string BaseName(const std::string& Path) { return Path.substr(Path.find_last_of('/') + 1); }

std::int32_t CountEntries(TIndexFile& File) {
  std::int32_t count = 0;
  // First stands before the first key and Next steps onto it, so each successful Next is one
  // entry.
  File.First();
  while (File.Next()) ++count;
  return count;
}

// The key as text: character keys in UTF-8, numbers and dates as such.
std::string KeyText(const TIndexFile& File, const std::uint8_t* Key, std::int32_t CodePage) {
  const std::int32_t keyLen = File.KeyLen();
  if (File.KeyType() == 'C') {
    const std::string bytes(reinterpret_cast<const char*>(Key), static_cast<std::size_t>(keyLen));
    // Bytes that cannot be converted from the code page are printed as they are.
    return os::ToUtf8(static_cast<std::uint32_t>(CodePage), bytes).value_or(bytes);
  }
  const double value = File.KeyValue(Key);
  if (File.KeyType() == 'D' || File.KeyType() == 'T') {
    if (value == kBlankDateKey) return "";
    return DateToText(DateKeyToDateTime(value));
  }
  std::ostringstream text;
  // Fifteen significant digits are what a double holds reliably; the stream's default of six would
  // print 1234567 as 1.23457e+06.
  text.precision(15);
  text << value;
  return text.str();
}

// An NTX order's key as text: character keys in UTF-8, numbers and dates as such.
std::string NtxKeyText(const TNtxIndexFile& File, const std::uint8_t* Key, std::int32_t CodePage) {
  const std::string bytes(reinterpret_cast<const char*>(Key), static_cast<std::size_t>(File.KeyLen()));
  if (File.KeyType() == 'N') {
    const std::optional<double> value = NtxKeyNumber(Key, File.KeyLen());
    // A key that does not read as a number is shown as its raw bytes, so a damaged entry still
    // appears in the output.
    if (!value) return bytes;
    std::ostringstream text;
    text.precision(15);
    text << *value;
    return text.str();
  }
  if (File.KeyType() == 'D') {
    // A key of blanks only is an empty date and prints as nothing.
    if (bytes.find_first_not_of(' ') == std::string::npos) return "";
    const std::optional<TDateTime> date = TextToDateTime(bytes.substr(0, 8), false);
    return date ? DateToText(*date) : bytes;
  }
  return os::ToUtf8(static_cast<std::uint32_t>(CodePage), bytes).value_or(bytes);
}

std::string NtxOptionsText(const TNtxIndexFile& File) {
  std::string text;
  if (File.NtxHeader().Unique) text += "unique ";
  if (File.NtxHeader().Descending) text += "descending ";
  if (!text.empty()) text.pop_back();
  return text.empty() ? "-" : text;
}

int List(TDbfFile& Table, std::ostream& Out) {
  for (TIndexFile* file : OpenIndexFiles(Table)) {
    for (std::int32_t i = 0; i < file->TagCount(); ++i) {
      // The key length, type, options, expression and count below all belong to the selected tag,
      // so the selection comes first.
      file->SelectTag(i);
      if (file->KeyLen() == 0) continue;
      Out << file->TagName(i) << '\t' << BaseName(file->FileName()) << '\t' << file->KeyType() << '\t'
          << file->KeyLen() << '\t' << OptionsText(*file) << '\t' << file->Expression() << '\t' << CountEntries(*file)
          << '\n';
    }
  }
  for (TNtxIndexFile* file : OpenNtxFiles(Table)) {
    std::int32_t count = 0;
    // Unlike TIndexFile, First here already stands on an entry and tells whether there is one;
    // calling Next before counting would lose it.
    for (bool more = file->First(); more; more = file->Next()) ++count;
    Out << file->OrderName() << '\t' << BaseName(file->FileName()) << '\t' << file->KeyType() << '\t' << file->KeyLen()
        << '\t' << NtxOptionsText(*file) << '\t' << file->NtxHeader().Expression << '\t' << count << '\n';
  }
  return 0;
}

int Keys(TDbfFile& Table, const std::string& Name, const std::string& From, const std::string& To, std::ostream& Out,
         std::ostream& Err) {
  TIndexFile* file = GetIndexFile(Table, Name);
  // A TIndexFile order takes precedence; an NTX order is looked up only when there is none of that
  // name.
  TNtxIndexFile* ntx = file == nullptr ? GetNtxIndexFile(Table, Name) : nullptr;
  // An index file named by its path opens for the command, as with dump --order.
  if (file == nullptr && ntx == nullptr && Name.find('.') != std::string::npos && std::filesystem::exists(Name)) {
    const std::string path = std::filesystem::absolute(Name).lexically_normal().string();
    file = OpenIndex(Table, path, "", {}, false);
    // The NTX lookup is repeated with the full path, because opening the file may have made it
    // known under that path.
    if (file == nullptr) ntx = GetNtxIndexFile(Table, path);
  }
  if (ntx != nullptr) {
    const std::int32_t codePage = Table.UseCodePage();
    ForEachNtxEntry(*ntx, From, To, codePage, [&](std::int32_t RecNo, const std::uint8_t* Key) {
      Out << RecNo << '\t' << NtxKeyText(*ntx, Key, codePage) << '\n';
    });
    return 0;
  }
  if (file != nullptr) file->SetIndexName(Name);
  // A file can be found and still have no tag selected by this name; a negative index shows that.
  if (file == nullptr || file->SelectedIndex() < 0) {
    Err << "dbftool index keys: the table \"" << Table.FileName() << "\" has no index \"" << Name << "\"\n";
    return 1;
  }
  const std::int32_t codePage = Table.UseCodePage();
  // The range must be set before First, so that the walk starts at its lower end.
  SetKeyRangeFromText(*file, From, To, codePage);
  file->First();
  while (file->Next()) Out << file->PhysicalRecNo() << '\t' << KeyText(*file, file->CurrentKey(), codePage) << '\n';
  // The range belongs to the open file and would otherwise stay in force for later walks.
  file->CancelRange();
  return 0;
}

int RebuildFromTable(const std::string& Table, const std::vector<std::string>& Ndx, const std::string& Why,
                     std::ostream& Out) {
  TRepairOptions options;
  for (const std::string& file : Ndx) options.NdxFiles.push_back(std::filesystem::absolute(file).lexically_normal().string());
  options.Backup = false;
  options.IndexesOnly = true;
  // The reason the table could not be opened with its indexes is printed before the results.
  Out << Why << '\n';
  const TRepairReport report = RepairTable(std::filesystem::absolute(Table).lexically_normal().string(), options);
  for (const std::string& change : report.Changes) Out << "rebuilt: " << change << '\n';
  for (const std::string& left : report.Unrepaired) Out << "not rebuilt: " << left << '\n';
  // One index left unrepaired is enough for exit code 1, even if others were rebuilt.
  return report.Unrepaired.empty() ? 0 : 1;
}

}  // namespace

int RunIndexCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  // TakeNdxOptions, TakeFlag and TakeValue work on this copy; the branches below rely on only
  // positional words being left, with the action at 0 and the table at 1.
  std::vector<std::string> args = Arguments;
  const std::vector<std::string> ndx = TakeNdxOptions(args);
  const bool unique = TakeFlag(args, "--unique");
  const bool distinct = TakeFlag(args, "--distinct");
  const bool descending = TakeFlag(args, "--descending");
  const std::string from = TakeValue(args, "--from");
  const std::string to = TakeValue(args, "--to");
  if (args.size() < 2) {
    Err << "Usage: dbftool index list|create|keys|delete|rebuild|repage|compact TABLE ...\n";
    return 2;
  }
  const std::string& action = args[0];
  // Anything but list and keys opens the table exclusively.
  const bool changes = action != "list" && action != "keys";
  std::unique_ptr<TDbfFile> table;
  try {
    table = OpenTableWithIndexes(args[1], changes ? pfExclusiveOpen : pfReadOnly, ndx);
  } catch (const EDbfError& error) {
    // Index files that no longer open are built anew from the table and what their bytes still
    // say of their orders; nothing else of an order needs to be read.
    if (action == "rebuild" && args.size() == 2) return RebuildFromTable(args[1], ndx, error.what(), Out);
    // Deleting needs the index files to open, so the message points to the action that can do
    // without them.
    if (action == "delete")
      throw EDbfError(std::string(error.what()) + " (dbftool index rebuild builds it anew from the table)");
    throw;
  }
  if (action == "list" && args.size() == 2) return List(*table, Out);
  if (action == "keys" && args.size() == 3) return Keys(*table, args[2], from, to, Out, Err);
  if (action == "create" && args.size() == 4) {
    TIndexOptions options;
    // The option --distinct is passed on as ixPrimary, --unique as ixUnique.
    if (distinct) options.Include(ixPrimary);
    if (unique) options.Include(ixUnique);
    if (descending) options.Include(ixDescending);
    OpenIndex(*table, args[2], args[3], options, true);
    table->Close();
    return 0;
  }
  if (action == "delete" && args.size() == 3) {
    if (!DeleteIndex(*table, args[2])) {
      Err << "dbftool index delete: the table \"" << args[1] << "\" has no index \"" << args[2] << "\"\n";
      return 1;
    }
    table->Close();
    return 0;
  }
  if (action == "rebuild" && args.size() == 2) {
    table->RegenerateIndexes();
    table->Close();
    return 0;
  }
  if ((action == "repage" || action == "compact") && (args.size() == 2 || args.size() == 3)) {
    // Without a third word the file name is empty.
    const std::string file = args.size() == 3 ? args[2] : std::string();
    if (action == "repage")
      RepageIndex(*table, file);
    else
      CompactIndex(*table, file);
    table->Close();
    return 0;
  }
  // Reached by an unknown action as well as by a known one with the wrong number of words, after
  // the table has been opened.
  Err << "dbftool index: wrong arguments; see dbftool --help\n";
  return 2;
}
