#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// One subcommand of dbftool: its name, its argument synopsis, one line of help and the function
// that runs it with the arguments after the name; it answers the exit status.
struct TDbfToolCommand {
  const char* Name;
  const char* Usage;
  const char* Summary;
  int (*Run)(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
};

// The subcommands, one per source file.
int RunInfoCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunEvalCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunDumpCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunCreateCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunIndexCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunCheckCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunLocateCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunAppendCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunPackCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunZapCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunRestructureCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunExportCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunImportCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunRepairCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
int RunCopyCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
