#pragma once

// The main of every benchmark program that makes its files in a folder of its own.

#include <filesystem>

#include <benchmark/benchmark.h>

// Runs the benchmarks the command line names, then takes the folder of their files away, so that
// runs of millions of records leave no gigabytes behind.
inline int RunBenchmarksThenRemove(int& Argc, char** Argv, const std::filesystem::path& Folder) {
  benchmark::Initialize(&Argc, Argv);
  if (benchmark::ReportUnrecognizedArguments(Argc, Argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder);
  return 0;
}
