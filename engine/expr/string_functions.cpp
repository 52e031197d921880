// The text functions: UPPER, LOWER, SUBSTR, LEFT, RIGHT, the TRIMs, LEN, AT, RAT, SPACE,
// REPLICATE, STUFF, CHR, ASC, the PADs, STRTRAN, the IS... tests and DESCEND.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/expr/built_in_registration.h"
#include "engine/expr/parser_exception.h"
#include "engine/expr/routine_support.h"
#include "engine/messages/expr_messages.h"
#include "platform/os/case_mapping.h"

using namespace routines;

namespace {

// No text an expression makes is longer, so that a stray count cannot demand gigabytes.
constexpr std::int64_t kMaxTextLength = 65535;

// Room for Length more characters at the destination; answers where they go. The destination
// is this record's, never an argument's, so the arguments stay where they are.
char* Reserve(TExpressionRec* Rec, std::int64_t Length) {
  if (Length > kMaxTextLength)
    throw EParserException(FormatExprMessage(kMsgTextTooLong, Rec->ExprWord->Name()));
  Rec->Res->AssureSpace(Length + 1);
  return *Rec->Res->MemoryPos();
}

// Ends a text of Length characters written at Reserve's answer.
void Commit(TExpressionRec* Rec, std::int64_t Length) {
  *Rec->Res->MemoryPos() += Length;
  **Rec->Res->MemoryPos() = '\0';
}

void AppendText(TExpressionRec* Rec, std::string_view Text) {
  Rec->Res->Append(Text.data(), static_cast<std::int64_t>(Text.size()));
}

// A count argument that cannot be negative.
std::int64_t CountArg(const TExpressionRec* Rec, int Index) {
  return std::max<std::int64_t>(ArgValue<std::int32_t>(Rec, Index), 0);
}

// Maps by the code page of the expression's texts, the same for every user's language.
template <void (*Map)(std::uint32_t, char*, std::size_t)>
void MapCase(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  const std::int32_t offset = Rec->Res->Used();
  AppendText(Rec, text);
  Map(TextCodePageOf(Rec), *Rec->Res->Memory() + offset, text.size());
}

// SUBSTR(text, start[, count]): from position start (counting from 1) count characters, or
// to the end. A start before the text starts at its beginning; a negative count takes nothing.
void SubString(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  const std::int64_t start = std::clamp<std::int64_t>(static_cast<std::int64_t>(ArgValue<std::int32_t>(Rec, 1)) - 1, 0, length);
  const std::int64_t count = HasArg(Rec, 2) ? CountArg(Rec, 2) : length;
  AppendText(Rec, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(std::min(count, length - start))));
}

void LeftText(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  AppendText(Rec, text.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(CountArg(Rec, 1), text.size()))));
}

void RightText(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  const auto count = static_cast<std::size_t>(std::min<std::int64_t>(CountArg(Rec, 1), text.size()));
  AppendText(Rec, text.substr(text.size() - count));
}

template <bool Leading, bool Trailing>
void TrimText(TExpressionRec* Rec) {
  std::string_view text = TextArg(Rec, 0);
  if (Leading) text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  if (Trailing) {
    const std::size_t last = text.find_last_not_of(' ');
    text = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
  }
  AppendText(Rec, text);
}

void TextLength(TExpressionRec* Rec) { WriteValue(Rec, static_cast<std::int32_t>(TextArg(Rec, 0).size())); }

// AT and RAT: the position (from 1) of the first or last place where the first text stands in
// the second; 0 when nowhere or when the first text is empty.
template <bool Last>
void Position(TExpressionRec* Rec) {
  const std::string_view part = TextArg(Rec, 0);
  const std::string_view text = TextArg(Rec, 1);
  const std::size_t found = part.empty() ? std::string_view::npos : Last ? text.rfind(part) : text.find(part);
  WriteValue(Rec, found == std::string_view::npos ? std::int32_t{0} : static_cast<std::int32_t>(found + 1));
}

void Repeat(TExpressionRec* Rec, std::string_view Text, std::int64_t Count) {
  const std::int64_t total = static_cast<std::int64_t>(Text.size()) * Count;
  char* out = Reserve(Rec, total);
  for (std::int64_t i = 0; i < Count; ++i) std::memcpy(out + i * static_cast<std::int64_t>(Text.size()), Text.data(), Text.size());
  Commit(Rec, total);
}

void Spaces(TExpressionRec* Rec) { Repeat(Rec, " ", CountArg(Rec, 0)); }
void Replicate(TExpressionRec* Rec) { Repeat(Rec, TextArg(Rec, 0), CountArg(Rec, 1)); }

// STUFF(text, start, count, insert): count characters from start replaced by insert; a start
// past the end appends.
void Stuff(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  const std::int64_t start = std::clamp<std::int64_t>(static_cast<std::int64_t>(ArgValue<std::int32_t>(Rec, 1)) - 1, 0, length);
  const std::int64_t removed = std::min(CountArg(Rec, 2), length - start);
  const std::string_view insert = TextArg(Rec, 3);
  const std::int64_t total = length - removed + static_cast<std::int64_t>(insert.size());
  char* out = Reserve(Rec, total);
  std::memcpy(out, text.data(), static_cast<std::size_t>(start));
  std::memcpy(out + start, insert.data(), insert.size());
  std::memcpy(out + start + insert.size(), text.data() + start + removed, static_cast<std::size_t>(length - start - removed));
  Commit(Rec, total);
}

// CHR of a code; codes are taken modulo 256, and 0 ends the text.
void Character(TExpressionRec* Rec) {
  const char c = static_cast<char>(static_cast<std::uint8_t>(ArgValue<std::int32_t>(Rec, 0) & 0xFF));
  AppendText(Rec, std::string_view(&c, c == '\0' ? 0 : 1));
}

void CharacterCode(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  WriteValue(Rec, text.empty() ? std::int32_t{0} : static_cast<std::int32_t>(static_cast<std::uint8_t>(text[0])));
}

enum class TPad { Left, Right, Center };

// PADL, PADR, PADC(text, width[, fill]): the text in the width, filled with blanks or the fill
// text's first character; a longer text keeps its first width characters.
template <TPad Side>
void Pad(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  const std::int64_t width = CountArg(Rec, 1);
  const std::string_view fillText = HasArg(Rec, 2) ? TextArg(Rec, 2) : std::string_view(" ");
  const char fill = fillText.empty() ? ' ' : fillText[0];
  const std::int64_t kept = std::min<std::int64_t>(width, text.size());
  const std::int64_t padding = width - kept;
  const std::int64_t before = Side == TPad::Left ? padding : Side == TPad::Center ? padding / 2 : 0;
  char* out = Reserve(Rec, width);
  std::memset(out, fill, static_cast<std::size_t>(width));
  std::memcpy(out + before, text.data(), static_cast<std::size_t>(kept));
  Commit(Rec, width);
}

// STRTRAN(text, search[, replacement[, first[, count]]]): the occurrences from the first-th on
// (1 unless given), count of them (all unless given), replaced.
void Translate(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  const std::string_view search = TextArg(Rec, 1);
  const std::string_view replacement = HasArg(Rec, 2) ? TextArg(Rec, 2) : std::string_view();
  const std::int64_t first = HasArg(Rec, 3) ? std::max<std::int64_t>(ArgValue<std::int32_t>(Rec, 3), 1) : 1;
  const std::int64_t count = HasArg(Rec, 4) ? CountArg(Rec, 4) : kMaxTextLength + 1;
  const std::int32_t start = Rec->Res->Used();
  std::size_t from = 0;
  std::int64_t occurrence = 0;
  std::int64_t replaced = 0;
  while (!search.empty() && replaced < count) {
    const std::size_t found = text.find(search, from);
    if (found == std::string_view::npos) break;
    if (++occurrence < first) {
      AppendText(Rec, text.substr(from, found + search.size() - from));
    } else {
      AppendText(Rec, text.substr(from, found - from));
      AppendText(Rec, replacement);
      ++replaced;
    }
    from = found + search.size();
    if (Rec->Res->Used() - start > kMaxTextLength)
      throw EParserException(FormatExprMessage(kMsgTextTooLong, Rec->ExprWord->Name()));
  }
  AppendText(Rec, text.substr(from));
}

// The IS... tests look at the first character, by the case mapping of the texts' code page.
enum class TCharClass { Alpha, Digit, Upper, Lower };

template <TCharClass Class>
void CharacterTest(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  bool result = false;
  if (!text.empty()) {
    const char c = text[0];
    char upper = c;
    char lower = c;
    os::CodePageUpperBuffer(TextCodePageOf(Rec), &upper, 1);
    os::CodePageLowerBuffer(TextCodePageOf(Rec), &lower, 1);
    const bool isUpper = lower != c;
    const bool isLower = upper != c;
    switch (Class) {
      case TCharClass::Alpha: result = isUpper || isLower || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); break;
      case TCharClass::Digit: result = c >= '0' && c <= '9'; break;
      case TCharClass::Upper: result = isUpper; break;
      case TCharClass::Lower: result = isLower; break;
    }
  }
  WriteBoolean(Rec, result);
}

// DESCEND of a text: every character's code c becomes 256 - c, so that the text sorts in
// reverse; of a number or date, its negation.
void DescendText(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  char* out = Reserve(Rec, static_cast<std::int64_t>(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i)
    out[i] = static_cast<char>(static_cast<std::uint8_t>(256 - static_cast<std::uint8_t>(text[i])));
  Commit(Rec, static_cast<std::int64_t>(text.size()));
}

void DescendNumber(TExpressionRec* Rec) { WriteValue(Rec, -NumberArg(Rec, 0)); }
void DescendDate(TExpressionRec* Rec) { WriteValue(Rec, -ArgValue<double>(Rec, 0)); }

// Length rules: the value's length when every record gives the same one.

std::int32_t SubStringLength(const TExpressionRec* Rec, const std::int32_t* ArgLengths) {
  std::int32_t start;
  std::int32_t count = ArgLengths[0];
  if (ArgLengths[0] < 0 || !ConstantIntArg(Rec, 1, start)) return -1;
  if (Rec->ArgList[2] && !ConstantIntArg(Rec, 2, count)) return -1;
  const std::int64_t from = std::clamp<std::int64_t>(static_cast<std::int64_t>(start) - 1, 0, ArgLengths[0]);
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::max(count, 0), ArgLengths[0] - from));
}

std::int32_t EndLength(const TExpressionRec* Rec, const std::int32_t* ArgLengths) {
  std::int32_t count;
  if (ArgLengths[0] < 0 || !ConstantIntArg(Rec, 1, count)) return -1;
  return std::clamp(count, 0, ArgLengths[0]);
}

std::int32_t SpaceLength(const TExpressionRec* Rec, const std::int32_t*) {
  std::int32_t count;
  return ConstantIntArg(Rec, 0, count) ? std::max(count, 0) : -1;
}

std::int32_t ReplicateLength(const TExpressionRec* Rec, const std::int32_t* ArgLengths) {
  std::int32_t count;
  if (ArgLengths[0] < 0 || !ConstantIntArg(Rec, 1, count)) return -1;
  const std::int64_t total = static_cast<std::int64_t>(ArgLengths[0]) * std::max(count, 0);
  return total <= kMaxTextLength ? static_cast<std::int32_t>(total) : -1;
}

std::int32_t PadLength(const TExpressionRec* Rec, const std::int32_t*) {
  std::int32_t width;
  return ConstantIntArg(Rec, 1, width) ? std::max(width, 0) : -1;
}

}  // namespace

void RegisterStringFunctions(TExpressList& Words) {
  AddFunction(Words, "SUBSTR", "SII", 2, etString, SubString, "SUBS")->SetLengthRule(SubStringLength);
  AddFunction(Words, "UPPERCASE", "S", 1, etString, MapCase<os::CodePageUpperBuffer>, "UPPER")
      ->SetLengthRule(SameLengthAsFirst);
  AddFunction(Words, "LOWERCASE", "S", 1, etString, MapCase<os::CodePageLowerBuffer>, "LOWER")
      ->SetLengthRule(SameLengthAsFirst);
  AddFunction(Words, "LEFT", "SI", -1, etString, LeftText)->SetLengthRule(EndLength);
  AddFunction(Words, "RIGHT", "SI", -1, etString, RightText)->SetLengthRule(EndLength);
  AddFunction(Words, "TRIM", "S", -1, etString, TrimText<false, true>);
  AddFunction(Words, "RTRIM", "S", -1, etString, TrimText<false, true>);
  AddFunction(Words, "LTRIM", "S", -1, etString, TrimText<true, false>);
  AddFunction(Words, "ALLTRIM", "S", -1, etString, TrimText<true, true>);
  AddFunction(Words, "LEN", "S", -1, etInteger, TextLength);
  AddFunction(Words, "AT", "SS", -1, etInteger, Position<false>);
  AddFunction(Words, "RAT", "SS", -1, etInteger, Position<true>);
  AddFunction(Words, "SPACE", "I", -1, etString, Spaces)->SetLengthRule(SpaceLength);
  AddFunction(Words, "REPLICATE", "SI", -1, etString, Replicate)->SetLengthRule(ReplicateLength);
  AddFunction(Words, "STUFF", "SIIS", -1, etString, Stuff);
  AddFunction(Words, "CHR", "I", -1, etString, Character);
  AddFunction(Words, "ASC", "S", -1, etInteger, CharacterCode);
  AddFunction(Words, "PADL", "SIS", 2, etString, Pad<TPad::Left>)->SetLengthRule(PadLength);
  AddFunction(Words, "PADR", "SIS", 2, etString, Pad<TPad::Right>)->SetLengthRule(PadLength);
  AddFunction(Words, "PADC", "SIS", 2, etString, Pad<TPad::Center>)->SetLengthRule(PadLength);
  AddFunction(Words, "STRTRAN", "SSSII", 2, etString, Translate);
  AddFunction(Words, "ISALPHA", "S", -1, etBoolean, CharacterTest<TCharClass::Alpha>);
  AddFunction(Words, "ISDIGIT", "S", -1, etBoolean, CharacterTest<TCharClass::Digit>);
  AddFunction(Words, "ISUPPER", "S", -1, etBoolean, CharacterTest<TCharClass::Upper>);
  AddFunction(Words, "ISLOWER", "S", -1, etBoolean, CharacterTest<TCharClass::Lower>);
  AddFunction(Words, "DESCEND", "S", -1, etString, DescendText)->SetLengthRule(SameLengthAsFirst);
  AddFunction(Words, "DESCEND", "F", -1, etFloat, DescendNumber);
  AddFunction(Words, "DESCEND", "D", -1, etFloat, DescendDate);
}
