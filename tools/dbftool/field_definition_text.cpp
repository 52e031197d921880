/*
 * Turns field definitions typed on a command line into entries of a TDbfFieldDefs, and carries
 * field names between UTF-8 and the code page of a table. AddFieldDefinition splits a definition
 * at its colons and checks its shape and numbers before it adds a field, then sets the type, and
 * the size and decimals last. Each refusal is written to Err and answered with false. The two name
 * functions convert in opposite directions and fall back to the name's own bytes when no
 * conversion succeeds.
 */
#include "tools/dbftool/field_definition_text.h"

#include <cctype>
#include <optional>
#include <ostream>

#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "platform/os/code_pages.h"
#include "engine/table/table_header_layout.h"

namespace {

struct TKindName {
  const char* Name;
  TFieldType Kind;
};

// Compared exactly as written, so "Integer" finds nothing here; only the single letters below are
// taken in either case.
constexpr TKindName kKinds[] = {
    {"string", ftString},   {"memo", ftMemo},   {"boolean", ftBoolean},   {"integer", ftInteger},
    {"largeint", ftLargeint}, {"float", ftFloat}, {"date", ftDate}, {"datetime", ftDateTime},
    {"currency", ftCurrency}, {"blob", ftBlob}, {"autoinc", ftAutoInc},
};

// The letters of every level; which of them a table takes depends on its level.
constexpr const char* kLetters = "CNFLDMIVQYTBWGO@+";

}  // namespace

std::vector<std::string> SplitText(const std::string& Text, char Delimiter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = Text.find(Delimiter, start);
    // With no delimiter left, end is npos and the length is larger than the rest, so substr takes
    // all that remains. "A::B" gives an empty middle part, and an empty text gives one empty part.
    parts.push_back(Text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool ParseCount(const std::string& Text, std::int32_t& Value) {
  // Six digits at most keep std::stoi within 32 bits. A sign or a blank is refused, and Value is
  // left alone on failure.
  if (Text.empty() || Text.size() > 6 || Text.find_first_not_of("0123456789") != std::string::npos) return false;
  Value = std::stoi(Text);
  return true;
}

bool AddFieldDefinition(const std::string& Definition, TDbfFieldDefs& Defs, const char* Command, std::ostream& Err) {
  std::vector<std::string> parts = SplitText(Definition, ':');
  // A last part "null" makes a level-25 field nullable (Visual FoxPro).
  const bool nullable = parts.size() > 2 && parts.back() == "null";
  // Dropped before the parts are counted: "X:N:10:2:null" has five parts but passes as four, and
  // "X:C:null" is left without a size.
  if (nullable) parts.pop_back();
  if (parts.size() < 2 || parts.size() > 4 || parts[0].empty()) {
    Err << "dbftool " << Command << ": field \"" << Definition << "\" is not NAME:TYPE[:SIZE[:DECIMALS]][:null]\n";
    return false;
  }
  if (nullable && Defs.DbfVersion() != xFoxPro) {
    Err << "dbftool " << Command << ": field \"" << Definition << "\": only level 25 has null values\n";
    return false;
  }
  std::int32_t size = 0, decimals = 0;
  if ((parts.size() > 2 && !ParseCount(parts[2], size)) || (parts.size() > 3 && !ParseCount(parts[3], decimals))) {
    Err << "dbftool " << Command << ": size and decimals of \"" << Definition << "\" must be numbers\n";
    return false;
  }
  TDbfFieldDef* def = Defs.AddFieldDef();
  def->SetFieldName(parts[0]);
  if (nullable) def->SetFoxFlags(table_layout::kFoxNullable);
  const std::string& type = parts[1];
  bool known = false;
  for (const TKindName& kind : kKinds) {
    if (type == kind.Name) {
      def->SetFieldType(kind.Kind);
      known = true;
    }
  }
  if (!known && type.size() == 1 && std::string(kLetters).find(static_cast<char>(std::toupper(type[0]))) != std::string::npos) {
    def->SetNativeFieldType(type[0]);
    // A listed letter can still leave the field at ftUnknown; it is then refused like an unlisted
    // word.
    known = def->FieldType() != ftUnknown;
  }
  if (!known) {
    Err << "dbftool " << Command << ": unknown type \"" << type << "\" (use string, memo, boolean, integer, largeint, "
        << "float, date, datetime, currency, blob, autoinc or one of C N F L D M I V Q Y T B W G O @ +)\n";
    return false;
  }
  if (parts.size() > 2) def->SetSize(size);
  if (parts.size() > 3) def->SetPrecision(decimals);
  return true;
}

std::string FieldNameInUtf8(const TDbfFile& Table, const std::string& Name) {
  std::optional<std::string> converted = os::ToUtf8(static_cast<std::uint32_t>(Table.UseCodePage()), Name);
  // Code page 0 is the ANSI code page.
  if (!converted) converted = os::ToUtf8(0, Name);
  return converted.value_or(Name);
}

int FieldIndexByUtf8Name(const TDbfFile& Table, const std::string& Name) {
  const std::optional<std::string> stored = os::FromUtf8(static_cast<std::uint32_t>(Table.UseCodePage()), Name);
  const TDbfFieldDef* field = Table.GetFieldInfo(stored.value_or(Name));
  return field != nullptr ? Table.FieldDefs().IndexOf(field) : -1;
}
