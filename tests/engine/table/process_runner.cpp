/*
 * Starts shell commands for tests and collects their standard output and exit status, with helpers
 * that find programs and quote arguments for the command line.
 */
#include "tests/engine/table/process_runner.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

TProcessResult RunProcess(const std::string& CommandLine) {
  TProcessResult result;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(CommandLine.c_str(), "r"), pclose);
  if (!pipe) return result;
  char chunk[4096];
  std::size_t read = 0;
  while ((read = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) result.Out.append(chunk, read);
  // release() takes the pipe from the smart pointer, which would otherwise close it a second time;
  // the pointer still closes it if append throws.
  const int status = pclose(pipe.release());
  // A command ended by a signal has no exit code and reports -1.
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string BuiltTool(const std::string& Name) {
  const char* bin = std::getenv("PELMARIN_BIN");
  // Run by hand, the tools sit beside the test program.
  const std::filesystem::path folder =
      bin != nullptr ? std::filesystem::path(bin) : std::filesystem::read_symlink("/proc/self/exe").parent_path();
  return (folder / Name).string();
}

std::string OraclePython() {
  // The Debian packages of the oracles install into the system's Python only.
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "";
}

std::string ShellQuoted(const std::string& Text) {
  std::string quoted = "'";
  for (char c : Text) {
    // A quote cannot be escaped inside single quotes, so it's becomes 'it'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}
