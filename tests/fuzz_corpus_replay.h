// Runs every input a fuzzer kept through that fuzzer's own harness (linked into the test without
// libFuzzer), so that a change that crashes on one of them fails in the sanitized build and not
// only in a fuzzing run.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

// Returns how many inputs ran, so that a test can tell a kept corpus from a lost one.
inline std::size_t ReplayFuzzCorpus(const char* Folder) {
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    ++inputs;
  }
  return inputs;
}
