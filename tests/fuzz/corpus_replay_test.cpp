// Every input one fuzzer kept, through that fuzzer's harness (linked in without libFuzzer): a
// change that crashes on one of them fails here, in the sanitized build. The folder and the
// least number of inputs it must hold come from the build, one test program per fuzzer.
#include "tests/fuzz_corpus_replay.h"

// The suite takes the fuzzer's name (PELMARIN_CORPUS_SUITE), expanded before TEST pastes it.
#define PELMARIN_CORPUS_TEST(Suite) TEST(Suite, EveryKeptInputEndsNormally)

PELMARIN_CORPUS_TEST(PELMARIN_CORPUS_SUITE) {
  EXPECT_GE(ReplayFuzzCorpus(PELMARIN_CORPUS), static_cast<std::size_t>(PELMARIN_CORPUS_LEAST));
}
