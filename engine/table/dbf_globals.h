#pragma once

#include <cstdint>
#include <functional>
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
  // Told whenever an opening, or the start of a change in shared use, undid a change that another
  // writer left unfinished (TDbfFile::RecoveryNote has the same words).
  using TChangeUndoneEvent = std::function<void(const std::string& Note)>;
  const TChangeUndoneEvent& OnChangeUndone() const { return FOnChangeUndone; }
  void SetOnChangeUndone(TChangeUndoneEvent Value) { FOnChangeUndone = std::move(Value); }
  // The default of every dataset's SyncChanges (on): a post, deletion, recall, bulk append, new
  // tag or emptying through a dataset is on the disk when it returns. Off, such a change survives
  // a kill of the program but not a loss of power until its files are synced (bulk work that
  // syncs once at its end, or not at all). A table file used without a dataset syncs its changes
  // only when asked (TDbfFile::SetSynchronous).
  bool DurableChanges() const { return FDurableChanges; }
  void SetDurableChanges(bool Value) { FDurableChanges = Value; }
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
  TChangeUndoneEvent FOnChangeUndone;
  bool FDurableChanges = true;
};

// The process-wide instance, created on first use.
TDbfGlobals& DbfGlobals();
