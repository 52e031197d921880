// Every input the expression fuzzer kept, through its harness: a change to the compiler or a
// function that crashes on one of them (or gives a text of another length than it promised)
// fails here.
#include "tests/fuzz_corpus_replay.h"

TEST(ExpressionCorpus, EveryKeptExpressionEndsNormally) {
  // The seeds alone are a handful; the kept corpus is hundreds.
  EXPECT_GT(ReplayFuzzCorpus(PELMARIN_EXPR_CORPUS), 100u);
}
