#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Process-wide settings of the table engine: the installed code pages, the defaults for opening
// and creating tables and the user name stamped into lock fields. Meant to be changed before
// tables are opened; read without locking afterwards.
class TDbfGlobals {
 public:
  // Takes the defaults from the system: ANSI code page for opening, the language driver of the
  // ANSI code page and the user's locale for creating, the computer name as user name.
  TDbfGlobals();

  bool CodePageInstalled(int ACodePage) const;

  const std::vector<std::uint32_t>& CodePages() const { return FCodePages; }
  bool CurrencyAsBCD() const { return FCurrencyAsBCD; }
  void SetCurrencyAsBCD(bool Value) { FCurrencyAsBCD = Value; }
  int DefaultOpenCodePage() const { return FDefaultOpenCodePage; }
  void SetDefaultOpenCodePage(int Value) { FDefaultOpenCodePage = Value; }
  // The code page the caller names for tables whose header names none (0: none named; then a
  // ".cpg" file or a Clipper index beside the table decides, else DefaultOpenCodePage).
  int NamedOpenCodePage() const { return FNamedOpenCodePage; }
  void SetNamedOpenCodePage(int Value) { FNamedOpenCodePage = Value; }
  std::uint8_t DefaultCreateLangId() const { return FDefaultCreateLangId; }
  void SetDefaultCreateLangId(std::uint8_t Value) { FDefaultCreateLangId = Value; }
  // The code page of DefaultCreateLangId; setting one picks the language driver for it and the
  // user's locale (dBase preferred).
  int DefaultCreateCodePage() const;
  void SetDefaultCreateCodePage(int Value);
  const std::string& UserName() const { return FUserName; }
  std::int32_t UserNameLen() const { return FUserNameLen; }

 private:
  std::vector<std::uint32_t> FCodePages;
  bool FCurrencyAsBCD = true;
  int FDefaultOpenCodePage = 0;
  int FNamedOpenCodePage = 0;
  std::uint8_t FDefaultCreateLangId = 0;
  std::string FUserName;
  std::int32_t FUserNameLen = 0;
};

// The process-wide instance, created on first use.
TDbfGlobals& DbfGlobals();
