// Every input the expression fuzzer kept runs through the fuzzer's own harness in the sanitized
// build, so that a change to the compiler or a function that crashes on one of them (or gives a
// text of another length than it promised) fails here and not only in a fuzzing run.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

TEST(ExpressionCorpus, EveryKeptExpressionEndsNormally) {
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PELMARIN_EXPR_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    ++inputs;
  }
  // The seeds alone are a handful; the kept corpus is hundreds.
  EXPECT_GT(inputs, 100u);
}
