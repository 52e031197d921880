/*
 * Settles the code page of a table whose header names none by trying weaker and weaker evidence.
 * CodePageWithoutLanguageDriver takes the caller's code page, then a readable ".cpg" text, then
 * the presence of an ".ntx" file, then the default, and returns at the first hit. The choice
 * carries its source and evidence, which CodePageSourceText later puts into words. Nothing is
 * cached, so the files are looked at again on each call.
 */
#include "engine/table/code_page_evidence.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

#include "engine/table/companion_file_name.h"
#include "platform/os/file_layer.h"
#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "platform/os/user_locale.h"

namespace {

// A ".cpg" file holds one short line; anything longer is no code page name.
constexpr std::size_t kMaxCpgSize = 64;
constexpr int kUtf8CodePage = 65001;

// Drops the white space inside the text as well as around it, so "ANSI 1251" becomes "ANSI1251"
// and "oem 866\r\n" becomes "OEM866".
std::string UpperTrimmed(std::string_view Text) {
  std::string text;
  for (const char c : Text)
    if (!std::isspace(static_cast<unsigned char>(c))) text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::optional<std::string> ReadSmallFile(const std::string& FileName) {
  std::unique_ptr<os::TStream> stream;
  try {
    stream = os::OpenFileStream(FileName, os::faReadOnly, os::fcOpenExisting);
  } catch (...) {
    return std::nullopt;  // a file that cannot be read says nothing
  }
  if (!stream) return std::nullopt;
  // Asks for one byte more than the limit: a longer file then shows as 65 bytes and is refused
  // below instead of being cut to a plausible name.
  std::string text(kMaxCpgSize + 1, '\0');
  text.resize(stream->Read(text.data(), text.size()));
  if (text.size() > kMaxCpgSize) return std::nullopt;
  return text;
}

std::string FolderOf(const std::string& FileName) {
  const std::size_t slash = FileName.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : FileName.substr(0, slash + 1);
}

}  // namespace

std::optional<int> CodePageFromCpgText(std::string_view Text) {
  std::string text = UpperTrimmed(Text);
  if (text == "UTF-8" || text == "UTF8") return kUtf8CodePage;
  // ISO 8859-1 (Latin-1) is what GDAL means by the ANSI code page; 1252 holds all of its letters.
  if (text == "ISO-8859-1" || text == "ISO8859-1" || text == "8859-1" || text == "88591" || text == "LATIN1")
    return 1252;
  // Only the first matching prefix is removed, and the rest must be a number: "WINDOWS-1250"
  // leaves "1250", while "CP" alone leaves nothing to parse and gives no code page.
  for (const char* prefix : {"WINDOWS-", "ANSI", "OEM", "CP", "IBM", "DOS"}) {
    if (text.rfind(prefix, 0) == 0) {
      text.erase(0, std::string_view(prefix).size());
      break;
    }
  }
  int codePage = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), codePage);
  // The whole rest must be digits, so "1252X" is refused, as are zero, negative and overflowing
  // numbers.
  if (error != std::errc() || end != text.data() + text.size() || codePage <= 0) return std::nullopt;
  return codePage;
}

TCodePageChoice CodePageWithoutLanguageDriver(const std::string& TableFileName, int Named, int DefaultCodePage) {
  if (Named > 0) return {Named, csNamed, std::string()};
  if (!TableFileName.empty()) {
    const std::string cpg = CompanionFileName(TableFileName, ".cpg");
    if (os::FileExists(cpg)) {
      if (const std::optional<std::string> text = ReadSmallFile(cpg)) {
        // A text that names no code page is passed over and the search goes on with the indexes.
        // The evidence keeps the text as written, less trailing blanks and line ends.
        if (const std::optional<int> codePage = CodePageFromCpgText(*text))
          return {*codePage, csCpgFile, std::string(text->substr(0, text->find_last_not_of(" \t\r\n") + 1))};
      }
    }
    // Clipper ran on DOS: its tables hold the OEM code page. Its indexes take names of their
    // own, so any NTX file in the table's folder counts.
    const std::vector<std::string> indexes = os::FindFiles(FolderOf(TableFileName), "*.ntx");
    if (!indexes.empty()) return {static_cast<int>(os::OemCodePage()), csClipperIndex, indexes.front()};
  }
  return {DefaultCodePage, csDefault, std::string()};
}

std::string CodePageSourceText(const TCodePageChoice& Choice) {
  switch (Choice.Source) {
    case csLanguageDriver: return "the table's language driver";
    case csNamed: return "named for tables without a language driver";
    case csCpgFile: return "the .cpg file beside the table says \"" + Choice.Evidence + "\"";
    case csClipperIndex: return "the Clipper index " + Choice.Evidence + " beside the table: the OEM code page";
    case csDefault: break;
  }
  return "the table names none: the default code page";
}
