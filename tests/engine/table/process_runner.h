#pragma once

#include <string>

// A command run through the shell, with what it wrote to standard output and its exit status.
struct TProcessResult {
  std::string Out;
  int Status = -1;
};

// Runs CommandLine with /bin/sh; standard error is left to the caller's redirections.
TProcessResult RunProcess(const std::string& CommandLine);

// The path of a tool built beside the tests (PELMARIN_BIN), such as "dbftool".
std::string BuiltTool(const std::string& Name);

// The system's Python, which has the dBase oracle modules; empty when it is missing.
std::string OraclePython();

// The text quoted for the shell as one word.
std::string ShellQuoted(const std::string& Text);
