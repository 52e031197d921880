// Every input the index file fuzzer kept (damaged headers, tag tables, tag headers and nodes)
// runs through the fuzzer's own harness in the sanitized build, so that a change to the index
// engine that crashes on one of them fails here and not only in a fuzzing run.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

TEST(IndexFileCorpus, EveryKeptDamagedFileEndsNormally) {
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PELMARIN_INDEX_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    ++inputs;
  }
  // The seeds alone are six; the kept corpus is hundreds.
  EXPECT_GT(inputs, 100u);
}
