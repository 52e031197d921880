/*
 * Dispatches a command line to one of the subcommands in kCommands, the table that both the lookup
 * and the help text are read from. The first argument picks the command. The rest become a list,
 * from which the options shared by the commands are taken out first, so that a command sees just
 * its own arguments. Those shared options act through process-wide settings (DbfGlobals and static
 * members of TPagedFile), so they have to be applied before the command runs. Exit status 2 stands
 * for a command line that cannot be used, 1 for an exception out of a command; otherwise the
 * command's own result is returned.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "engine/table/dbf_globals.h"
#include "engine/table/paged_file.h"
#include "platform/os/code_pages.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/expression_help.h"
#include "tools/dbftool/field_definition_text.h"

namespace {

// Every subcommand; a new one is a source file plus one line here.
constexpr TDbfToolCommand kCommands[] = {
    {"info", "FILE", "show the header and the fields of a table", RunInfoCommand},
    {"dump", "FILE [--deleted] [--order NAME [--from KEY] [--to KEY]] [--filter EXPRESSION]",
     "write the records as CSV in UTF-8 (--deleted: deleted ones too); --order NAME: in the order of a\n"
     "      tag or NDX file, --from/--to: only the records whose keys lie in that range; --filter: only\n"
     "      the records for which the dBase expression is true",
     RunDumpCommand},
    {"locate", "TABLE FIELD=VALUE[;FIELD=VALUE...] [--partial] [--case-insensitive]",
     "the first record with those values: its number and the record as CSV, found through an index\n"
     "      on the one key field when there is one, else by walking (--partial: the last value begins\n"
     "      the field's text)",
     RunLocateCommand},
    {"eval", "FILE EXPRESSION [--translated] [--case-sensitive] [--partial] [--date-format PATTERN]",
     "print the value of a dBase expression for every live record (eval --help: its options, the\n"
     "      operators and the functions)",
     RunEvalCommand},
    {"create", "FILE [--level 3|4|7|25] NAME:TYPE[:SIZE[:DECIMALS]] ...",
     "create a table (types: string memo boolean integer largeint float date datetime, or C N F L D M I)",
     RunCreateCommand},
    {"append", "FILE CSVFILE [--replace-unstorable] [--exclusive] [--ndx NDXFILE]...",
     "append one record per line of a UTF-8 CSV file whose header names the fields (each once); a line\n"
     "      with text the table cannot hold is refused unless --replace-unstorable stores a replacement;\n"
     "      every open index is kept current; while no other program has the table open it is kept for\n"
     "      the append alone and written in large pieces, else record by record; --exclusive: fail when\n"
     "      another program has it open",
     RunAppendCommand},
    {"index",
     "list|create|keys|delete|rebuild|repage|compact TABLE ... [--ndx NDXFILE]...",
     "index orders: list TABLE; create TABLE NAME EXPRESSION [--unique|--distinct] [--descending] (NAME.ndx: an NDX "
     "file, NAME.ntx: a Clipper NTX file); keys TABLE NAME [--from KEY] [--to KEY] (NAME: a tag or an index file); "
     "delete TABLE NAME; rebuild TABLE; repage TABLE [FILE]; compact TABLE [FILE]",
     RunIndexCommand},
    {"check", "TABLE [--ndx NDXFILE]...",
     "look for damage in a table's files and check every index order against its records and the soundness of its "
     "tree; prints \"ok\" and exits 0 when there is none",
     RunCheckCommand},
    {"repair", "TABLE [--no-backup] [--ndx NDXFILE]...",
     "mend the damage check finds in the table's files (needs the table to itself): the record count from the\n"
     "      records present, memo pointers that lead outside the memo file or into another record's memo dropped\n"
     "      (the record stays), damaged or stale indexes built anew from the table; reports every change and keeps\n"
     "      a copy of the files first (TABLE_n.dbf, ...) unless --no-backup",
     RunRepairCommand},
    {"pack", "TABLE [--ndx NDXFILE]...",
     "remove the deleted records; memos and every index are written anew (needs the table to itself)", RunPackCommand},
    {"zap", "TABLE --yes [--ndx NDXFILE]...", "remove every record (needs the table to itself)", RunZapCommand},
    {"restructure", "TABLE FIELD... [--ndx NDXFILE]...",
     "rebuild the table with these fields in this order, each NAME (kept as it is) or\n"
     "      NAME:TYPE[:SIZE[:DECIMALS]], with =OLDNAME to take another field's values (a field of an existing\n"
     "      name takes its values); values are kept where they fit, the old table stays as TABLE_n.dbf",
     RunRestructureCommand},
    {"copy", "SOURCE DESTINATION [--level 3|4|7|25] [--datetime-as-text]",
     "create DESTINATION with SOURCE's fields and records (date-times as text when asked)", RunCopyCommand},
    {"export", "TABLE OUT.sqlite|OUT.jsonl [--table NAME] [--order NAME [--from KEY] [--to KEY]] [--deleted]",
     "write the records into a new table of a SQLite database (one transaction; --table: its name, the\n"
     "      table's file name without extension by default) or into a JSON Lines file, one object per record;\n"
     "      text as UTF-8, numbers as integers or reals by their decimals, dates as ISO text, logicals as 0/1\n"
     "      (true/false in JSON), binary memos as blobs (hexadecimal digits in JSON), no value as NULL;\n"
     "      --order and --from/--to as with dump; --deleted: deleted records too, with a column _deleted",
     RunExportCommand},
    {"import", "SOURCE.sqlite|SOURCE.csv TABLE [--level 3|4|7|25] [--table NAME] [--replace-unstorable]",
     "create TABLE (level 4 unless --level says) from a SQLite table (--table: which, when the database\n"
     "      holds several) or a UTF-8 CSV file with a header line; field types and sizes are chosen from\n"
     "      the data (text lengths in the table's code page, number widths and decimals, dates, date-times,\n"
     "      logicals, memos for long text and blobs); text the code page cannot hold stops the import\n"
     "      unless --replace-unstorable stores a replacement",
     RunImportCommand},
};

// "--codepage N" names the code page of tables whose header names none, for every command.
bool TakeCodePageOption(std::vector<std::string>& Args) {
  // The option may stand anywhere after the command name. Only its first occurrence is taken; a
  // repeated one stays in the list and reaches the command as an ordinary argument.
  const auto option = std::find(Args.begin(), Args.end(), std::string("--codepage"));
  if (option == Args.end()) return true;
  std::int32_t codePage = 0;
  // The test for the end comes first, because the next element may be read only when there is one.
  // Zero is refused although it is a number.
  if (option + 1 == Args.end() || !ParseCount(*(option + 1), codePage) || codePage == 0) {
    std::cerr << "dbftool: --codepage needs a code page number, such as --codepage 850\n";
    return false;
  }
  // Checked here, so that an unusable number ends the run before a command has opened or created
  // anything.
  if (!os::CodePageInstalled(static_cast<std::uint32_t>(codePage))) {
    std::cerr << "dbftool: code page " << codePage << " is not installed\n";
    return false;
  }
  // Set for the whole process rather than passed on: the commands have no parameter for it.
  DbfGlobals().SetNamedOpenCodePage(codePage);
  // Option and value go together. With "info --codepage 850 a.dbf" the list is {--codepage, 850,
  // a.dbf} on entry and {a.dbf} afterwards, which is what the command expects to count.
  Args.erase(option, option + 2);
  return true;
}

// "--lock-wait SECONDS": how long a lock another program holds is waited for, for every command.
bool TakeLockWaitOption(std::vector<std::string>& Args) {
  // Same contract as TakeCodePageOption: true when the option is absent or was applied and
  // removed, false once a message has been written, in which case main stops with status 2.
  const auto option = std::find(Args.begin(), Args.end(), std::string("--lock-wait"));
  if (option == Args.end()) return true;
  std::int32_t seconds = 0;
  // A day is more than anyone waits at a terminal; beyond it the count is a typing error.
  if (option + 1 == Args.end() || !ParseCount(*(option + 1), seconds) || seconds < 0 || seconds > 86400) {
    // Reached for a missing value, for text that is no number and for a number out of range. Both
    // ends are allowed: 0 and 86400 (24 * 60 * 60) pass, 86401 does not.
    std::cerr << "dbftool: --lock-wait needs a number of seconds from 0 to 86400, such as --lock-wait 30\n";
    return false;
  }
  // Not called when the option is absent, so the default that TPagedFile already has stays in
  // force.
  TPagedFile::SetDefaultLockWait(std::chrono::seconds(seconds));
  Args.erase(option, option + 2);
  return true;
}

// "--no-sync": no change and no file of the command is synced (bulk work whose result a loss
// of power may take); a kill still leaves the tables whole.
void TakeNoSyncOption(std::vector<std::string>& Args) {
  // A bare switch without a value: nothing in it can be mistyped, hence no result to test, and a
  // single element is erased below.
  const auto option = std::find(Args.begin(), Args.end(), std::string("--no-sync"));
  if (option == Args.end()) return;
  // Two settings are needed: this one covers the single changes to a table, the next one the files
  // as they are closed. Leaving out either would keep part of the syncing.
  DbfGlobals().SetDurableChanges(false);
  TPagedFile::SetSyncOnClose(false);
  Args.erase(option);
}

// The stream is a parameter because the same text serves as an answer on standard output and as a
// complaint on standard error.
void PrintHelp(std::ostream& Out) {
  Out << "Usage: dbftool COMMAND [ARGUMENTS]\n\nCommands:\n";
  // Only the first line of a summary is indented here. Further lines of a summary in kCommands
  // therefore carry their own six spaces after the line break.
  for (const TDbfToolCommand& command : kCommands)
    Out << "  " << command.Name << ' ' << command.Usage << "\n      " << command.Summary << '\n';
  Out << "\n  --codepage N\n      with any command: the code page of tables whose header names none (language driver 0);\n"
         "      without it a .cpg file beside the table decides, then a Clipper index (.ntx) beside it (the OEM\n"
         "      code page), then the ANSI code page\n";
  // The default wait named in this text is not set by main; it is TPagedFile's own, and the two
  // have to be kept in step by hand.
  Out << "\n  --lock-wait SECONDS\n      with any command: how long to wait for a lock another program holds on the table or an\n"
         "      index before giving up with \"the table is in use by another program\" (5 seconds unless set)\n";
  Out << "\n  --no-sync\n      with any command: do not sync what it writes to the disk. Without it every change (each\n"
         "      record appended one by one, a whole bulk append, a rebuild) is on the disk when it ends, and\n"
         "      everything the command wrote when it ends; with it a kill still leaves the tables whole, but a\n"
         "      loss of power may take or damage what the command wrote (for bulk work that can be redone); a\n"
         "      rebuild (pack, restructure) still syncs its new files before it puts them in place\n";
  Out << "\n  --help\n      show this help\n\n";
  PrintExpressionHelp(Out);
}

}  // namespace

// The order matters: the note handler and the sync default are set first, then the shared options
// may change settings, and only then does the command run.
int main(int argc, char** argv) {
  // No command at all is a usage error, so the help goes to standard error with status 2. Past
  // this point argv[1] exists and argv + 2 is at most the end of the array.
  if (argc < 2) {
    PrintHelp(std::cerr);
    return 2;
  }
  // The command must come first: in "dbftool --codepage 850 info a.dbf" the option itself would be
  // looked up as a command and reported as unknown.
  const std::string name = argv[1];
  // Only the first argument is tested. In "dbftool eval --help" the word is passed on, and the
  // command answers it.
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(std::cout);
    return 0;
  }
  // A change another program left unfinished is undone when a command opens the table: say so.
  DbfGlobals().SetOnChangeUndone([](const std::string& Note) { std::cerr << "dbftool: note: " << Note << '\n'; });
  // What a command wrote is on the disk when it ends (unless --no-sync).
  TPagedFile::SetSyncOnClose(true);
  // A linear search by exact name. Every path inside the match returns, so the code after the loop
  // is reached only when no name matched.
  for (const TDbfToolCommand& command : kCommands) {
    if (name != command.Name) continue;
    std::vector<std::string> args(argv + 2, argv + argc);
    // If the code page option is wrong, the lock wait is not looked at: one message is written,
    // not two.
    if (!TakeCodePageOption(args) || !TakeLockWaitOption(args)) return 2;
    // Has to follow SetSyncOnClose(true) above, which would otherwise switch the syncing on again.
    TakeNoSyncOption(args);
    try {
      // The command gets its streams from here and its result becomes the exit status unchanged;
      // RunRepairCommand, for one, returns 1 when damage is left.
      return command.Run(args, std::cout, std::cerr);
    } catch (const std::exception& error) {
      // Commands may simply throw for failures they do not handle, as TSqliteDatabase does; the
      // text of the exception is the whole message the user sees.
      std::cerr << "dbftool: " << error.what() << '\n';
      return 1;
    }
  }
  std::cerr << "dbftool: unknown command \"" << name << "\"; see dbftool --help\n";
  return 2;
}
